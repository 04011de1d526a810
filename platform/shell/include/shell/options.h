// The window description: every setting the shell understands. Plain C++.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/result.h"
#include "shell/assets.h"
#include "shell/bind.h"
#include "shell/context.h"

namespace shell {

struct RGBA {
    uint8_t R = 255, G = 255, B = 255, A = 255;
};

enum class WindowStartState { Normal, Maximised, Minimised, Fullscreen };

// Windows-only settings; kept so one description builds everywhere.
struct WindowsOptions {
    bool WebviewIsTransparent = false;
    bool WindowIsTranslucent = false;
    bool DisablePinchZoom = false;
    bool DisableWindowIcon = false;
    bool DisableFramelessWindowDecorations = false;
    int BackdropType = 0;
    bool IsZoomControlEnabled = false;
    bool ContentProtection = false;
    std::string WebviewUserDataPath;  // empty: the platform's default profile folder
};

struct MacTitleBar {
    bool TitlebarAppearsTransparent = false;
    bool HideTitle = false;
    bool HideTitleBar = false;
    bool FullSizeContent = false;
    bool UseToolbar = false;
    bool HideToolbarSeparator = false;
};

// macOS-only settings; no effect elsewhere.
struct MacOptions {
    MacTitleBar TitleBar;
    std::string Appearance;
    bool WebviewIsTransparent = false;
    bool WindowIsTranslucent = false;
    bool ContentProtection = false;
};

struct AppOptions {
    std::string Title;
    int Width = 1024;
    int Height = 768;
    int MinWidth = 0;  // 0: no limit
    int MinHeight = 0;
    int MaxWidth = 0;
    int MaxHeight = 0;
    bool Frameless = false;
    bool AlwaysOnTop = false;
    RGBA BackgroundColour;
    bool Fullscreen = false;
    bool StartHidden = false;
    bool HideWindowOnClose = false;
    AssetTree Assets;
    std::function<void(const Context&)> OnStartup;
    std::function<void(const Context&)> OnShutdown;
    // Returning true vetoes the close; unset: nothing vetoes it.
    std::function<bool(const Context&)> OnBeforeClose;
    std::vector<Binding> Bind;
    std::shared_ptr<MacOptions> Mac;
    std::shared_ptr<WindowsOptions> Windows;

    // Left at their defaults by the program; honoured where they mean something.
    bool DisableResize = false;
    WindowStartState StartState = WindowStartState::Normal;
    bool EnableDefaultContextMenu = false;
    bool EnableSwipeGestures = false;
    std::string SingleInstanceLock;                   // empty: every start is its own instance
    std::vector<std::string> BindingsAllowedOrigins;  // empty: the start origin only
    std::string CSSDragProperty = "--loom-draggable";
    std::string CSSDragValue = "drag";
};

// Runs the shell on the calling (main) thread until the window has closed and
// OnShutdown has returned. Fails with an error text when start-up failed, in
// which case no window was shown and neither callback ran.
platform::Result<> run(AppOptions options);

}  // namespace shell
