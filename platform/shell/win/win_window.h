// The Win32 window of the shell, without the browser control: creation from
// the window description, sizes in device-independent pixels within limits,
// full screen over the monitor and back, and the system move and size loops.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace shell::win {

struct WindowParams {
    std::wstring title;
    int width = 0, height = 0;                                     // device-independent pixels
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;  // 0: no limit
    bool frameless = false;
    bool alwaysOnTop = false;
    bool resizable = true;
    bool translucent = false;      // no redirection surface; backdrop or blur accent
    bool frameDecorations = true;  // a frameless window keeps the system's shadow and border
    int backdropType = 0;          // the system backdrop type, build 22621 and later
    bool icon = true;              // icon group 3 of the executable as the small icon
    COLORREF background = RGB(255, 255, 255);
};

class Window {
public:
    struct Events {
        std::function<void()> onClose;            // a close request (Alt+F4, WM_CLOSE)
        std::function<void(RECT client)> onSize;  // the client area changed
    };

    // Creates the window hidden at its size, centred on the work area of its
    // monitor.
    static platform::Result<std::unique_ptr<Window>> create(const WindowParams& params, Events events);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HWND hwnd() const { return hwnd_; }
    UINT dpi() const;

    void show();
    // Within the limits (outside full screen), scaled by the window's DPI,
    // the top-left corner kept.
    void setSize(int64_t width, int64_t height);
    void enterFullscreen();
    void leaveFullscreen();
    bool isFullscreen() const { return fullscreen_; }
    // True while the window lies exactly over its monitor.
    bool coversMonitor() const;

    // The system's move or size loop, as a press in the page asks; refused in
    // full screen and once the button is up. Edge: "left", "top-right", ...
    bool startMove();
    bool startResize(std::string_view edge);

    // dip × dpi / 96, truncated.
    static int toPhysical(int64_t dip, UINT dpi);
    // Brings v within [lo, hi]: the minimum first, so the maximum wins; 0 is
    // no limit.
    static int64_t clampToLimits(int64_t v, int lo, int hi);

private:
    Window(const WindowParams& params, Events events) : params_(params), events_(std::move(events)) {}
    static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);
    void applyTranslucency();
    void clampToLimitsNow();
    bool buttonDown() const;

    WindowParams params_;
    Events events_;
    HWND hwnd_ = nullptr;
    HBRUSH brush_ = nullptr;
    HICON icon_ = nullptr;
    bool fullscreen_ = false;
    LONG_PTR savedStyle_ = 0, savedExStyle_ = 0;
    RECT savedRect_{};
};

}  // namespace shell::win
