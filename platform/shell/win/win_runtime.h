// The runtime behind the shell context on Windows: window operations, events
// and quit handed to the UI thread. Safe from any thread, and after the run
// has ended (then it does nothing).
#pragma once

#include <memory>

#include "shell/context.h"
#include "win_ui_queue.h"

namespace shell::win {

class Shell;

class WinRuntime : public Runtime {
public:
    explicit WinRuntime(std::shared_ptr<UiQueue> queue) : queue_(std::move(queue)) {}

    void setSize(int64_t width, int64_t height) override;
    void fullscreen() override;
    void unfullscreen() override;
    void quit() override;
    void emitEvent(const std::string& name, const std::optional<nlohmann::json>& data) override;
    void runOnUiThread(const std::function<void()>& fn) override;

    // UI thread only; null once the run has ended.
    void attach(Shell* shell) { shell_ = shell; }

private:
    std::shared_ptr<UiQueue> queue_;
    Shell* shell_ = nullptr;
};

}  // namespace shell::win
