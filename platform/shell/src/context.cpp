#include "shell/context.h"

#include <cstdio>
#include <cstdlib>

namespace shell {

namespace {

// Reached only through a programming error. The line is flushed first; the
// process then ends without running exit handlers, which could wait for the
// very worker thread this may be running on.
[[noreturn]] void invalidContext(const char* operation) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: invalid context (no shell context was passed)\n", operation);
    std::fflush(stderr);
    std::_Exit(1);
}

Runtime& need(const Context& ctx, const char* operation) {
    if (!ctx) invalidContext(operation);
    return *ctx.runtime();
}

}  // namespace

void WindowSetSize(const Context& ctx, int64_t width, int64_t height) {
    need(ctx, "WindowSetSize").setSize(width, height);
}

void WindowFullscreen(const Context& ctx) { need(ctx, "WindowFullscreen").fullscreen(); }

void WindowUnfullscreen(const Context& ctx) { need(ctx, "WindowUnfullscreen").unfullscreen(); }

void Quit(const Context& ctx) { need(ctx, "Quit").quit(); }

void EventsEmit(const Context& ctx, const std::string& name) { need(ctx, "EventsEmit").emit(name, std::nullopt); }

void EventsEmit(const Context& ctx, const std::string& name, const nlohmann::json& data) {
    need(ctx, "EventsEmit").emit(name, data);
}

void RunOnUiThread(const Context& ctx, const std::function<void()>& fn) {
    need(ctx, "RunOnUiThread").runOnUiThread(fn);
}

}  // namespace shell
