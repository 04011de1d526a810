#include "shell/page_runtime.h"

#include "shell/json.h"
#include "shell/log_text.h"

namespace shell {

std::string configuredRuntime(std::string_view runtimeJs, const Dispatcher& dispatcher, const AppOptions& options) {
    const nlohmann::json config = {{"calls", dispatcher.callNames()},
                                   {"dragProperty", options.CSSDragProperty},
                                   {"dragValue", options.CSSDragValue}};
    std::string s(runtimeJs);
    const std::string token = "__LOOM_CONFIG__";
    if (auto at = s.find(token); at != std::string::npos) s.replace(at, token.size(), dumpJson(config));
    return s;
}

std::string runtimeCall(std::string_view call) {
    return "window.loom&&window.loom._runtime&&window.loom._runtime." + std::string(call);
}

std::string eventScript(const std::string& name, const std::optional<nlohmann::json>& data) {
    nlohmann::json args = nlohmann::json::array();
    if (data) args.push_back(*data);
    return runtimeCall("emit(" + dumpJson(nlohmann::json(name)) + "," + dumpJson(args) + ")");
}

platform::Result<std::string> answerCall(const Dispatcher& dispatcher, std::string_view message) {
    platform::Result<CallMessage> call = dispatcher.parse(message);
    if (!call) return platform::fail("dropped a message from the page: " + call.error());
    // The dispatcher catches what the operation throws.
    platform::Result<Reply> reply = dispatcher.run(*call);
    if (!reply) return platform::fail(printable(call->name) + ": " + reply.error());
    const platform::Result<std::string>& result = reply->result;
    return runtimeCall("settle(" + dumpJson(nlohmann::json(reply->id)) + "," +
                       (result ? *result : std::string("null")) + "," +
                       dumpJson(nlohmann::json(result ? std::string() : result.error())) + ")");
}

}  // namespace shell
