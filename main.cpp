// Orbel: a floating, circular webcam window for screen recordings.
#include <cstdio>

#include "app.h"
#include "embed/embedded.h"
#include "shell/options.h"
#include "tray.h"
#include "tray/systray.h"

namespace orbel {
std::span<const EmbeddedFile> pageFiles();  // built in at build time
}

static shell::AssetTree pageFiles() {
    shell::AssetTree tree;
    for (const EmbeddedFile& f : orbel::pageFiles()) tree.files.emplace(std::string(f.path), f.data);
    return tree;
}

int main() {
    std::unique_ptr<App> app = NewApp();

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
    options.Fullscreen = false;
    options.StartHidden = false;
    options.HideWindowOnClose = false;
    options.Assets = pageFiles();
    App* a = app.get();
    options.OnStartup = [a](const shell::Context& ctx) {
        a->startup(ctx);
        setupTray(*a);
    };
    options.OnShutdown = [a](const shell::Context& ctx) { a->shutdown(ctx); };
    options.Bind = {a->binding()};

    auto mac = std::make_shared<shell::MacOptions>();
    mac->TitleBar.TitlebarAppearsTransparent = true;
    mac->TitleBar.HideTitle = true;
    mac->TitleBar.HideTitleBar = false;
    mac->TitleBar.FullSizeContent = true;
    mac->TitleBar.UseToolbar = true;
    mac->TitleBar.HideToolbarSeparator = true;
    mac->Appearance = "NSAppearanceNameAqua";
    mac->WebviewIsTransparent = true;
    mac->WindowIsTranslucent = true;
    options.Mac = mac;

    auto windows = std::make_shared<shell::WindowsOptions>();
    windows->WebviewIsTransparent = true;
    windows->WindowIsTranslucent = true;
    windows->DisablePinchZoom = true;
    windows->DisableWindowIcon = false;
    windows->DisableFramelessWindowDecorations = true;
    windows->BackdropType = 1;
    options.Windows = windows;

    tray::Register([] {}, [] {});

    if (const platform::Result<> run = shell::run(std::move(options)); !run)
        std::fprintf(stderr, "Error: %s\n", run.error().c_str());
    return 0;
}
