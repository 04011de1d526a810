// The runtime behind the shell context: the shell operations, handed to the UI
// thread through the queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/context.h"
#include "ui_queue.h"

namespace shell::qt {

class Shell;

// Safe to call from any thread, and after the run has ended (then it does
// nothing).
class QtRuntime : public Runtime {
public:
    explicit QtRuntime(std::shared_ptr<UiQueue> queue) : queue_(std::move(queue)) {}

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

}  // namespace shell::qt
