// shell::Run for the Windows backend: the runtime check, then the window and
// the browser control on the calling thread, and its message loop.
#include <objbase.h>

#include <memory>

#include "shell/fatal.h"
#include "shell/options.h"
#include "win_requirements.h"
#include "win_shell.h"
#include "win_signals.h"

namespace shell {

platform::Result<> run(AppOptions options) {
    platform::Result<std::string> root = resolveRoot(options.Assets);
    if (!root) fatal("loom: " + root.error() + "\n", 1);
    // The browser control's callbacks arrive on this thread's message loop.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    struct ComScope {
        bool on;
        ~ComScope() {
            if (on) CoUninitialize();
        }
    } scope{SUCCEEDED(com)};

    auto loader = win::Loader::load();
    if (!loader) return platform::fail(loader.error());
    if (auto runtime = win::ensureRuntime(*loader); !runtime) return runtime;

    auto shell = std::make_unique<win::Shell>(std::move(options), *root, *loader);
    if (auto started = shell->start(); !started) {
        shell->finish();
        return started;
    }
    win::installQuitSignals([s = shell.get()] { s->queue().dispatch([s] { s->requestQuit(); }); });

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    win::installQuitSignals(nullptr);
    shell->finish();
    return {};
}

}  // namespace shell
