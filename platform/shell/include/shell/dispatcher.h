// The dispatcher: reads one channel message from the page and runs the bound
// call it names. Plain C++, no Qt.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.h"
#include "shell/bind.h"
#include "shell/json.h"

namespace shell {

// Limits on one channel message.
inline constexpr std::size_t kMaxMessageBytes = 1u << 20;
inline constexpr int kMaxNesting = 64;

// One channel message, read.
struct CallMessage {
    std::string id;
    std::string name;
    std::shared_ptr<const std::vector<JsonValue>> args;
};

// The answer to one call: the result as JSON text ("null" for operations
// without one), or the refusal text the page's promise rejects with.
struct Reply {
    std::string id;
    platform::Result<std::string> result;
};

class Dispatcher {
public:
    explicit Dispatcher(std::vector<Binding> bindings);

    // "main.App.Ctx", ... in binding order.
    std::vector<std::string> callNames() const;

    // Reads one channel message from the page:
    //   {"id":"main.App.SetSize-123","name":"main.App.SetSize","args":[...]}
    // Fails with one line when it is malformed (not JSON, not an object,
    // missing or ill-typed members, args not an array, over kMaxMessageBytes,
    // nesting deeper than kMaxNesting, invalid UTF-8).
    platform::Result<CallMessage> parse(std::string_view message) const;

    // Runs the call on the calling thread. Fails, and then there is no
    // answer, for an unknown name or a fault inside the operation (caught).
    // Refused arguments are an answer: a Reply whose result is the refusal.
    platform::Result<Reply> run(const CallMessage& call) const;

    const std::vector<Binding>& bindings() const { return bindings_; }

private:
    std::vector<Binding> bindings_;
    std::map<std::string, std::pair<std::size_t, std::size_t>, std::less<>> index_;
};

}  // namespace shell
