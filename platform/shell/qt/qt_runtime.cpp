// Each shell operation as work for the UI thread.
#include "qt_runtime.h"

#include "page_scripts.h"
#include "shell.h"
#include "shell/page_runtime.h"
#include "shell_window.h"

namespace shell::qt {

void QtRuntime::setSize(int64_t width, int64_t height) {
    queue_->runAndWait([this, width, height] {
        if (shell_ && shell_->window()) shell_->window()->setClampedSize(width, height);
    });
}

void QtRuntime::fullscreen() {
    // The band switch reaches the page before any event that follows.
    queue_->dispatch([this] {
        if (shell_) shell_->setBand(false);
    });
    queue_->runAndWait([this] {
        if (shell_ && shell_->window()) shell_->window()->enterFullscreen();
    });
}

void QtRuntime::unfullscreen() {
    queue_->dispatch([this] {
        if (shell_) shell_->setBand(true);
    });
    queue_->runAndWait([this] {
        if (shell_ && shell_->window()) shell_->window()->leaveFullscreen();
    });
}

void QtRuntime::quit() {
    queue_->dispatch([this] {
        if (shell_) shell_->requestQuit();
    });
}

void QtRuntime::emitEvent(const std::string& name, const std::optional<nlohmann::json>& data) {
    const QString js = QString::fromStdString(eventScript(name, data));
    queue_->dispatch([this, js] {
        if (shell_) shell_->runScript(js);
    });
}

void QtRuntime::runOnUiThread(const std::function<void()>& fn) { queue_->runAndWait(fn); }

}  // namespace shell::qt
