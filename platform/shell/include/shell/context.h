// The shell context: an opaque handle the host passes back to every shell
// operation. Plain C++; a backend provides the Runtime behind it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace shell {

// What a backend does for the shell operations. Window operations run on the
// UI thread; called from elsewhere, the backend hands them over and waits.
class Runtime {
public:
    virtual ~Runtime() = default;
    virtual void setSize(int64_t width, int64_t height) = 0;
    virtual void fullscreen() = 0;
    virtual void unfullscreen() = 0;
    virtual void quit() = 0;
    // Zero or one data value; delivered in order through the UI-thread queue.
    virtual void emitEvent(const std::string& name, const std::optional<nlohmann::json>& data) = 0;
    // Runs fn on the UI thread: at once when already there, otherwise queued
    // and the caller waits for it to finish.
    virtual void runOnUiThread(const std::function<void()>& fn) = 0;
};

class Context {
public:
    Context() = default;
    explicit Context(std::shared_ptr<Runtime> runtime) : runtime_(std::move(runtime)) {}
    explicit operator bool() const { return runtime_ != nullptr; }
    Runtime* runtime() const { return runtime_.get(); }

private:
    std::shared_ptr<Runtime> runtime_;
};

// Shell operations. Each needs a context: called with an empty one, it writes
// a line naming itself to the standard error stream and ends the process with
// status 1.
void setWindowSize(const Context& ctx, int64_t width, int64_t height);
void enterFullscreen(const Context& ctx);
void leaveFullscreen(const Context& ctx);
void quit(const Context& ctx);
void emitEvent(const Context& ctx, const std::string& name);
void emitEvent(const Context& ctx, const std::string& name, const nlohmann::json& data);
void runOnUiThread(const Context& ctx, const std::function<void()>& fn);

}  // namespace shell
