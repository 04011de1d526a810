// libFuzzer target over the channel message parser and the argument decoder:
// no input may crash, and every answered refusal is an argument error text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "probe.h"
#include "shell/dispatcher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Probe probe;
    static const shell::Dispatcher dispatcher({probe.binding()});
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto call = dispatcher.parse(text);
    if (!call) {
        if (call.error().empty() || call.error().find('\n') != std::string::npos) std::abort();
        return 0;
    }
    const auto reply = dispatcher.run(*call);
    if (!reply) {
        if (reply.error().empty()) std::abort();
        return 0;
    }
    if (reply->id != call->id) std::abort();
    const auto& result = reply->result;
    if (!result && result.error().rfind("error parsing arguments: ", 0) != 0) std::abort();
    // A result is always JSON that reads back.
    if (result && (result->empty() || !shell::parseJson(*result, 1000))) std::abort();
    return 0;
}
