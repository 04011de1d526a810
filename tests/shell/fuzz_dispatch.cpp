// libFuzzer target over the channel message parser and the argument decoder:
// no input may crash, and every answered refusal is an argument error text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "probe.h"
#include "shell/bind.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Probe probe;
    static const shell::Dispatcher dispatcher({probe.binding()});
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string why;
    const auto call = dispatcher.parse(text, &why);
    if (!call) {
        if (why.empty() || why.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    const auto reply = dispatcher.run(*call, &why);
    if (!reply) {
        if (why.empty()) std::abort();
        return 0;
    }
    if (reply->id != call->id) std::abort();
    if (reply->error.empty() == reply->resultJson.empty()) std::abort();
    if (!reply->error.empty() && reply->error.rfind("error parsing arguments: ", 0) != 0) std::abort();
    // A result is always JSON that reads back.
    if (!reply->resultJson.empty() && !shell::parseJson(reply->resultJson, 1000, nullptr)) std::abort();
    return 0;
}
