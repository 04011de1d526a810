// A small host for the shell's GUI tests: the shell with a test page and a
// test binding, started the way the real program starts.
//   shell_test_host [--no-index]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "embed/embedded.h"
#include "shell/bind.h"
#include "shell/options.h"

namespace testhost {
std::span<const EmbeddedFile> pageFiles();
}

struct Item {
    std::string Name;
    int64_t Size = 0;
};

template <>
struct shell::Record<Item> {
    static constexpr std::string_view name = "Item";
    static auto fields() {
        return std::make_tuple(shell::field("Name", "name", &Item::Name), shell::field("Size", "size", &Item::Size));
    }
};

class TestApp {
public:
    shell::Context ctx;

    shell::Context Ctx() const { return ctx; }
    int64_t Echo(int64_t n) { return n; }
    int64_t Count(std::vector<Item> items) {
        int64_t total = 0;
        for (const Item& i : items) total += i.Size;
        return total;
    }
    void Nothing() {}
    // Answers after ms milliseconds, so two calls can be answered out of order.
    int64_t Slow(int64_t ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return ms;
    }
    // Emits "ping" with n before its own reply.
    int64_t Ping(int64_t n) {
        shell::emitEvent(ctx, "ping", n);
        return n;
    }
    // Emits "ping" on the UI thread with the wall-clock time in microseconds.
    void PingFromUi() {
        shell::runOnUiThread(ctx, [this] {
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
            shell::emitEvent(ctx, "ping", int64_t(us));
        });
    }
    void SetSize(int64_t w, int64_t h) { shell::setWindowSize(ctx, w, h); }
    void Fullscreen() {
        shell::enterFullscreen(ctx);
        shell::emitEvent(ctx, "set-fullscreen", true);
    }
    void Unfullscreen() {
        shell::leaveFullscreen(ctx);
        shell::emitEvent(ctx, "set-fullscreen", false);
    }
    void Quit() { shell::quit(ctx); }
    void Fail() { throw std::runtime_error("a test fault"); }

    shell::Binding binding() {
        return shell::bindRecord("main", "App", *this)
            .method("Count", &TestApp::Count)
            .method("Ctx", &TestApp::Ctx)
            .method("Echo", &TestApp::Echo)
            .method("Fail", &TestApp::Fail)
            .method("Fullscreen", &TestApp::Fullscreen)
            .method("Nothing", &TestApp::Nothing)
            .method("Ping", &TestApp::Ping)
            .method("PingFromUi", &TestApp::PingFromUi)
            .method("Quit", &TestApp::Quit)
            .method("SetSize", &TestApp::SetSize)
            .method("Slow", &TestApp::Slow)
            .method("Unfullscreen", &TestApp::Unfullscreen);
    }
};

int main(int argc, char** argv) {
    const bool noIndex = argc > 1 && std::strcmp(argv[1], "--no-index") == 0;
    static TestApp app;

    shell::AppOptions options;
    options.Title = "Orbel";
    options.Width = 220;
    options.Height = 220;
    options.MinWidth = 100;
    options.MinHeight = 100;
    options.MaxWidth = 600;
    options.MaxHeight = 600;
    options.Frameless = true;
    options.AlwaysOnTop = true;
    options.BackgroundColour = shell::RGBA{0, 0, 0, 0};
    for (const EmbeddedFile& f : testhost::pageFiles()) {
        if (noIndex && f.path.ends_with("index.html")) continue;
        // The page's folder is the root; the page-side wrapper sits below it.
        std::string path(f.path);
        if (path.starts_with("tests/shell/gui/"))
            path.erase(0, std::strlen("tests/shell/gui/"));
        else if (path.starts_with("frontend/"))
            path = "page/" + path.substr(std::strlen("frontend/"));
        options.Assets.files.emplace(path, f.data);
    }
    options.OnStartup = [](const shell::Context& ctx) {
        app.ctx = ctx;
        std::fputs("host: started\n", stderr);
    };
    options.OnShutdown = [](const shell::Context&) { std::fputs("host: shutdown\n", stderr); };
    // Vetoes nothing; says each time it is asked, so tests can count the quits.
    options.OnBeforeClose = [](const shell::Context&) {
        std::fputs("host: close asked\n", stderr);
        return false;
    };
    options.Bind = {app.binding()};

    if (const platform::Result<> run = shell::run(std::move(options)); !run)
        std::fprintf(stderr, "Error: %s\n", run.error().c_str());
    return 0;
}
