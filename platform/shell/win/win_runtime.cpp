#include "win_runtime.h"

#include "shell/page_runtime.h"
#include "win_shell.h"

namespace shell::win {

std::string dumpJson(const nlohmann::json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string runtimeCall(const std::string& call) {
    return "window.loom&&window.loom._runtime&&window.loom._runtime." + call;
}

void WinRuntime::setSize(int64_t width, int64_t height) {
    queue_->runAndWait([this, width, height] {
        if (shell_ && shell_->window()) shell_->window()->setSize(width, height);
    });
}

void WinRuntime::fullscreen() {
    // The band switch reaches the page before any event that follows.
    queue_->dispatch([this] {
        if (shell_) shell_->setBand(false);
    });
    queue_->runAndWait([this] {
        if (shell_ && shell_->window()) shell_->window()->enterFullscreen();
    });
}

void WinRuntime::unfullscreen() {
    queue_->dispatch([this] {
        if (shell_) shell_->setBand(true);
    });
    queue_->runAndWait([this] {
        if (shell_ && shell_->window()) shell_->window()->leaveFullscreen();
    });
}

void WinRuntime::quit() {
    queue_->dispatch([this] {
        if (shell_) shell_->requestQuit();
    });
}

void WinRuntime::emitEvent(const std::string& name, const std::optional<nlohmann::json>& data) {
    const std::string js = eventScript(name, data);
    queue_->dispatch([this, js] {
        if (shell_) shell_->runScript(js);
    });
}

void WinRuntime::runOnUiThread(const std::function<void()>& fn) { queue_->runAndWait(fn); }

}  // namespace shell::win
