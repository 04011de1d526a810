/*
 * Creates and runs the shell's top-level Win32 window, sized in device-independent pixels. create
 * registers the class once, passes the new Window through CreateWindowExW, and proc stores that
 * pointer at WM_NCCREATE so later messages reach handle. Sizes go through clampToLimits, then
 * toPhysical at the window's current DPI, and WM_GETMINMAXINFO holds the limits during user
 * sizing. enterFullscreen saves the style, extended style and rectangle that leaveFullscreen
 * restores, and fullscreen_ lifts the limits in between. The destructor detaches the pointer
 * before destroying the window so no message reaches a half-destroyed object.
 */
#include "win_window.h"

#include <dwmapi.h>

#include <algorithm>
#include <utility>

namespace shell::win {
namespace {

constexpr wchar_t kClassName[] = L"LoomWindow";
// Clamping to this before multiplying keeps the product small: at 192 DPI the largest value
// becomes 200000 pixels.
constexpr int64_t kLargest = 100000;  // far beyond any monitor, and no overflow

// The real build number: GetVersionEx reports what the manifest declares.
DWORD windowsBuild() {
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    // The static lambda runs once per process, on the first call. Later calls return the cached
    // build, which is 0 when RtlGetVersion is missing or fails.
    static const DWORD build = [] {
        OSVERSIONINFOW v{};
        v.dwOSVersionInfoSize = sizeof v;
        auto fn = reinterpret_cast<RtlGetVersionFn>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
        // RtlGetVersion returns 0 on success. Build 0 is below 22621, so applyTranslucency then
        // takes the accent path.
        return fn && fn(&v) == 0 ? v.dwBuildNumber : 0;
    }();
    return build;
}

// The undocumented composition attribute that gives windows before build
// 22621 their blur.
struct AccentPolicy {
    int state, flags, colour, animation;
};
struct CompositionData {
    int attribute;
    void* data;
    SIZE_T size;
};
constexpr int kAccentPolicyAttribute = 19;
constexpr int kAccentBlurBehind = 3;
constexpr DWORD kSystemBackdropTypeAttribute = 38;

// The static caches the first attempt's result, failure included, so a failed registration is not
// retried. A class that already exists counts as success.
bool registerClass(HINSTANCE instance, WNDPROC proc) {
    static const bool ok = [&] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = proc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kClassName;
        // hbrBackground stays null, so the default erase paints nothing and the WM_ERASEBKGND case
        // in handle does all the filling with brush_.
        return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return ok;
}

// MONITOR_DEFAULTTOPRIMARY falls back to the primary monitor when the window is on none. If
// GetMonitorInfoW fails, the primary screen's full size is used whatever work asks for.
RECT monitorRect(HWND hwnd, bool work) {
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    HMONITOR m = MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY);
    if (!GetMonitorInfoW(m, &mi)) return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return work ? mi.rcWork : mi.rcMonitor;
}

}  // namespace

// Example: 800 at 144 DPI is 800*144/96 = 1200. 333 at 120 DPI is 416.25, truncated to 416. A
// negative input becomes 0.
int Window::toPhysical(int64_t dip, UINT dpi) {
    dip = std::clamp<int64_t>(dip, 0, kLargest);
    return static_cast<int>(dip * static_cast<int64_t>(dpi) / 96);
}

// Example: lo 500, hi 400, v 300 gives 500 after the first step and 400 after the second. A limit
// of 0 or below is skipped.
int64_t Window::clampToLimits(int64_t v, int lo, int hi) {
    if (lo > 0 && v < lo) v = lo;
    if (hi > 0 && v > hi) v = hi;
    return v;
}

platform::Result<std::unique_ptr<Window>> Window::create(const WindowParams& params, Events events) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!registerClass(instance, &Window::proc))
        return platform::fail("cannot register the window class (" + std::to_string(GetLastError()) + ")");

    // Uses new rather than make_unique because the constructor is private.
    std::unique_ptr<Window> w(new Window(params, std::move(events)));
    // WS_CLIPCHILDREN keeps the parent's painting out of the areas covered by child windows.
    DWORD style = WS_CLIPCHILDREN;
    // Frameless windows are popups that keep the minimize box, and keep the sizing frame only when
    // resizable. WM_NCCALCSIZE hides that frame inside the client area.
    if (params.frameless)
        style |= WS_POPUP | (params.resizable ? WS_THICKFRAME : 0) | WS_MINIMIZEBOX;
    else
        style |= params.resizable ? WS_OVERLAPPEDWINDOW : (WS_OVERLAPPEDWINDOW & ~(WS_THICKFRAME | WS_MAXIMIZEBOX));
    DWORD exStyle = 0;
    if (params.alwaysOnTop) exStyle |= WS_EX_TOPMOST;
    // With no redirection surface, WM_ERASEBKGND skips the fill.
    if (params.translucent) exStyle |= WS_EX_NOREDIRECTIONBITMAP;

    // The window starts at 1×1 and gets its real size only after the DPI is known. w.get() reaches
    // proc as lpCreateParams.
    HWND hwnd = CreateWindowExW(exStyle, kClassName, params.title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT, 1, 1,
                                nullptr, nullptr, instance, w.get());
    if (!hwnd) return platform::fail("cannot create the window (" + std::to_string(GetLastError()) + ")");

    // May be null; WM_ERASEBKGND checks it before filling.
    w->brush_ = CreateSolidBrush(params.background);
    if (params.icon) {
        // At the system's icon size the group's best fit; small icon only.
        w->icon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(3), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
        if (w->icon_) SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(w->icon_));
    }
    w->applyTranslucency();
    if (params.frameless && params.frameDecorations) {
        const MARGINS m{1, 1, 1, 1};
        // A one-pixel frame extension lets DWM keep drawing the shadow and border that the
        // frameless style would otherwise lose.
        DwmExtendFrameIntoClientArea(hwnd, &m);
    }

    // Size for the DPI of the monitor it opens on, centred on its work area.
    const UINT dpi = w->dpi();
    // Example: width 800 with maxWidth 600 gives 600, and at 120 DPI that is 750 pixels.
    const int width = toPhysical(clampToLimits(params.width, params.minWidth, params.maxWidth), dpi);
    const int height = toPhysical(clampToLimits(params.height, params.minHeight, params.maxHeight), dpi);
    const RECT work = monitorRect(hwnd, true);
    // Example: a 1920-wide work area and a 1200-pixel window give left = 360. SWP_FRAMECHANGED
    // resends WM_NCCALCSIZE, so the frameless client area takes effect.
    SetWindowPos(hwnd, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return w;
}

Window::~Window() {
    if (hwnd_) {
        // Clearing the pointer first makes WM_DESTROY and later messages go to DefWindowProcW
        // instead of handle.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    if (brush_) DeleteObject(brush_);
    if (icon_) DestroyIcon(icon_);
}

UINT Window::dpi() const {
    const UINT d = hwnd_ ? GetDpiForWindow(hwnd_) : 0;
    // GetDpiForWindow yields 0 for an invalid handle; 96 makes toPhysical the identity.
    return d ? d : 96;
}

// Return values are ignored, so a refused attribute leaves the window without a backdrop and
// reports nothing.
void Window::applyTranslucency() {
    if (!params_.translucent) return;
    // On build 22621 and later, the documented DWM attribute carries the caller's backdropType as
    // given.
    if (windowsBuild() >= 22621) {
        const int type = params_.backdropType;
        DwmSetWindowAttribute(hwnd_, kSystemBackdropTypeAttribute, &type, sizeof type);
        return;
    }
    using SetAttributeFn = BOOL(WINAPI*)(HWND, CompositionData*);
    // The export is looked up at run time; when it is absent the window simply gets no blur.
    auto set = reinterpret_cast<SetAttributeFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetWindowCompositionAttribute")));
    if (!set) return;
    AccentPolicy accent{kAccentBlurBehind, 0, 0, 0};
    CompositionData data{kAccentPolicyAttribute, &accent, sizeof accent};
    set(hwnd_, &data);
}

void Window::show() {
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    UpdateWindow(hwnd_);
}

void Window::setSize(int64_t width, int64_t height) {
    // In full screen all four limits become 0, meaning none apply.
    const int lo_w = fullscreen_ ? 0 : params_.minWidth, hi_w = fullscreen_ ? 0 : params_.maxWidth;
    const int lo_h = fullscreen_ ? 0 : params_.minHeight, hi_h = fullscreen_ ? 0 : params_.maxHeight;
    const UINT d = dpi();
    // std::max keeps at least one pixel: a width of -5 clamps to 0 and then becomes 1.
    const int w = std::max(1, toPhysical(clampToLimits(width, lo_w, hi_w), d));
    const int h = std::max(1, toPhysical(clampToLimits(height, lo_h, hi_h), d));
    SetWindowPos(hwnd_, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Repaints without erasing (FALSE).
    InvalidateRect(hwnd_, nullptr, FALSE);
}

// Works in physical pixels from the current rectangle and moves only when a side changes. DPI
// changes are ignored in full screen, so the restored rectangle can be in another scale's pixels.
void Window::clampToLimitsNow() {
    RECT r{};
    GetWindowRect(hwnd_, &r);
    const UINT d = dpi();
    auto fit = [&](int v, int lo, int hi) {
        const int plo = lo > 0 ? toPhysical(lo, d) : 0, phi = hi > 0 ? toPhysical(hi, d) : 0;
        return static_cast<int>(clampToLimits(v, plo, phi));
    };
    const int w = fit(r.right - r.left, params_.minWidth, params_.maxWidth);
    const int h = fit(r.bottom - r.top, params_.minHeight, params_.maxHeight);
    if (w != r.right - r.left || h != r.bottom - r.top)
        SetWindowPos(hwnd_, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Window::enterFullscreen() {
    if (fullscreen_) return;
    // Set before the SetWindowPos below, whose WM_GETMINMAXINFO would otherwise cap the size at
    // the maximum.
    fullscreen_ = true;  // lifts the limits (WM_GETMINMAXINFO)
    savedStyle_ = GetWindowLongPtrW(hwnd_, GWL_STYLE);
    savedExStyle_ = GetWindowLongPtrW(hwnd_, GWL_EXSTYLE);
    GetWindowRect(hwnd_, &savedRect_);
    const RECT m = monitorRect(hwnd_, false);
    // Masking WS_OVERLAPPEDWINDOW also drops the system menu and the minimize and maximize boxes.
    SetWindowLongPtrW(hwnd_, GWL_STYLE, (savedStyle_ & ~(WS_CAPTION | WS_THICKFRAME | WS_OVERLAPPEDWINDOW)) | WS_POPUP);
    SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, savedExStyle_ | WS_EX_TOPMOST);
    SetWindowPos(hwnd_, HWND_TOPMOST, m.left, m.top, m.right - m.left, m.bottom - m.top,
                 SWP_FRAMECHANGED | SWP_NOACTIVATE);
}

void Window::leaveFullscreen() {
    if (!fullscreen_) return;
    // Cleared first so the limits apply again during the restoring SetWindowPos.
    fullscreen_ = false;
    SetWindowLongPtrW(hwnd_, GWL_STYLE, savedStyle_);
    SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, savedExStyle_);
    // The window stays topmost afterwards only if its saved extended style had WS_EX_TOPMOST.
    SetWindowPos(hwnd_, (savedExStyle_ & WS_EX_TOPMOST) ? HWND_TOPMOST : HWND_NOTOPMOST, savedRect_.left,
                 savedRect_.top, savedRect_.right - savedRect_.left, savedRect_.bottom - savedRect_.top,
                 SWP_FRAMECHANGED | SWP_NOACTIVATE);
    clampToLimitsNow();
}

// Compares against the whole monitor rather than the work area, so a window that merely fills the
// screen also refuses move and resize.
bool Window::coversMonitor() const {
    RECT r{};
    GetWindowRect(hwnd_, &r);
    const RECT m = monitorRect(hwnd_, false);
    return EqualRect(&r, &m) != 0;
}

bool Window::buttonDown() const {
    // GetAsyncKeyState reads physical buttons; with swapped buttons the primary one is the right
    // button.
    const int vk = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

bool Window::startMove() {
    // A request after the button went up would stick the window to the pointer.
    if (fullscreen_ || coversMonitor() || !buttonDown()) return false;
    // Releasing the page's capture before the posted press lets DefWindowProcW start the move loop
    // as if the caption were pressed. The point is in screen coordinates.
    ReleaseCapture();
    POINT p{};
    GetCursorPos(&p);
    PostMessageW(hwnd_, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(p.x, p.y));
    return true;
}

bool Window::startResize(std::string_view edge) {
    // Names must match exactly. An unknown edge returns false without touching the capture.
    if (!params_.resizable || fullscreen_ || coversMonitor() || !buttonDown()) return false;
    static constexpr std::pair<std::string_view, WPARAM> kEdges[] = {
        {"left", HTLEFT},
        {"right", HTRIGHT},
        {"top", HTTOP},
        {"bottom", HTBOTTOM},
        {"top-left", HTTOPLEFT},
        {"top-right", HTTOPRIGHT},
        {"bottom-left", HTBOTTOMLEFT},
        {"bottom-right", HTBOTTOMRIGHT},
    };
    for (const auto& [name, hit] : kEdges) {
        if (name != edge) continue;
        ReleaseCapture();
        POINT p{};
        GetCursorPos(&p);
        PostMessageW(hwnd_, WM_NCLBUTTONDOWN, hit, MAKELPARAM(p.x, p.y));
        return true;
    }
    return false;
}

LRESULT CALLBACK Window::proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Messages that arrive before WM_NCCREATE, such as WM_GETMINMAXINFO, find no pointer and go to
    // DefWindowProcW.
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return self ? self->handle(msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT Window::handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_NCCALCSIZE:
            // Frameless: the client area is the whole window, the sizing
            // frame included.
            if (wp && params_.frameless) return 0;
            break;
        case WM_GETMINMAXINFO: {
            // In full screen the defaults apply, so a monitor-sized window is not capped.
            if (fullscreen_) break;
            auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
            const UINT d = dpi();
            // Where the two cross, the maximum wins.
            auto lo = [](int min, int max) { return max > 0 ? std::min(min, max) : min; };
            if (params_.minWidth > 0) mm->ptMinTrackSize.x = toPhysical(lo(params_.minWidth, params_.maxWidth), d);
            if (params_.minHeight > 0) mm->ptMinTrackSize.y = toPhysical(lo(params_.minHeight, params_.maxHeight), d);
            if (params_.maxWidth > 0) mm->ptMaxTrackSize.x = toPhysical(params_.maxWidth, d);
            if (params_.maxHeight > 0) mm->ptMaxTrackSize.y = toPhysical(params_.maxHeight, d);
            return 0;
        }
        case WM_DPICHANGED: {
            // The system's suggestion keeps the size in device-independent pixels.
            const RECT* r = reinterpret_cast<const RECT*>(lp);
            // In full screen the suggestion is ignored so the window stays exactly over its
            // monitor.
            if (!fullscreen_)
                SetWindowPos(hwnd_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                             SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SIZE:
            if (events_.onSize) {
                RECT c{};
                GetClientRect(hwnd_, &c);
                // The client rectangle is in physical pixels; it is empty while the window is
                // minimized.
                events_.onSize(c);
            }
            return 0;
        case WM_ERASEBKGND:
            // Without a redirection surface there is nothing to fill.
            if (!params_.translucent && brush_) {
                RECT c{};
                GetClientRect(hwnd_, &c);
                FillRect(reinterpret_cast<HDC>(wp), &c, brush_);
            }
            // Returning 1 reports the background as erased, translucent or not.
            return 1;
        case WM_CLOSE:
            // WM_CLOSE is not passed on, so the window survives unless onClose destroys it.
            if (events_.onClose) events_.onClose();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

}  // namespace shell::win
