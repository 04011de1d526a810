// The shell operations over the context's runtime.
#include "shell/context.h"

#include <string>

#include "shell/fatal.h"

namespace shell {

namespace {

// Reached only through a programming error.
[[noreturn]] void invalidContext(const char* operation) {
    fatal(std::string(operation) + ": invalid context (no shell context was passed)\n", 1);
}

Runtime& need(const Context& ctx, const char* operation) {
    if (!ctx) invalidContext(operation);
    return *ctx.runtime();
}

}  // namespace

void setWindowSize(const Context& ctx, int64_t width, int64_t height) {
    need(ctx, "setWindowSize").setSize(width, height);
}

void enterFullscreen(const Context& ctx) { need(ctx, "enterFullscreen").fullscreen(); }

void leaveFullscreen(const Context& ctx) { need(ctx, "leaveFullscreen").unfullscreen(); }

void quit(const Context& ctx) { need(ctx, "quit").quit(); }

void emitEvent(const Context& ctx, const std::string& name) { need(ctx, "emitEvent").emitEvent(name, std::nullopt); }

void emitEvent(const Context& ctx, const std::string& name, const nlohmann::json& data) {
    need(ctx, "emitEvent").emitEvent(name, data);
}

void runOnUiThread(const Context& ctx, const std::function<void()>& fn) {
    need(ctx, "runOnUiThread").runOnUiThread(fn);
}

}  // namespace shell
