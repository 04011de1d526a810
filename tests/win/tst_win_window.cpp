// The shell's Win32 window layer under Wine, without a browser control: the
// window as the description asks for it, sizes within the limits and scaled
// for the DPI, full screen over the monitor and back.
//   tst_win_window            checks at the prefix's DPI (96), then runs
//                             itself again at 120 and 144 DPI
//   tst_win_window --dpi N    checks at N DPI
#include <windows.h>

#include <cstdlib>
#include <string>

#include "win_window.h"
#include "wintest.h"

namespace {

using shell::win::Window;

RECT windowRect(HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    return r;
}

void checkAt(UINT dpi) {
    auto px = [dpi](int dip) { return static_cast<LONG>(int64_t(dip) * dpi / 96); };
    shell::win::WindowParams params;
    params.title = L"Orbel";
    params.width = params.height = 220;
    params.minWidth = params.minHeight = 100;
    params.maxWidth = params.maxHeight = 600;
    params.frameless = true;
    params.alwaysOnTop = true;
    params.translucent = true;
    params.frameDecorations = false;
    params.backdropType = 1;
    params.icon = true;  // this program has no icon group 3: no icon, no complaint
    params.background = RGB(0, 0, 0);
    int closes = 0;
    RECT lastClient{};
    auto made = Window::create(params, {[&] { ++closes; }, [&](RECT c) { lastClient = c; }});
    CHECK(made.ok());
    if (!made) return;
    Window& w = *made.value();
    const HWND h = w.hwnd();

    // Hidden, frameless, topmost, without redirection surface, centred on
    // the work area at its size for the DPI.
    CHECK_EQ(w.dpi(), dpi);
    CHECK(!IsWindowVisible(h));
    const LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE), ex = GetWindowLongPtrW(h, GWL_EXSTYLE);
    CHECK((style & WS_POPUP) && !(style & WS_CAPTION));
    CHECK((ex & WS_EX_TOPMOST) && (ex & WS_EX_NOREDIRECTIONBITMAP));
    CHECK(!SendMessageW(h, WM_GETICON, ICON_SMALL, 0));
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const RECT start = windowRect(h);
    CHECK_EQ(start.right - start.left, px(220));
    CHECK_EQ(start.bottom - start.top, px(220));
    CHECK_EQ(start.left, work.left + (work.right - work.left - px(220)) / 2);
    CHECK_EQ(start.top, work.top + (work.bottom - work.top - px(220)) / 2);
    RECT client{};
    GetClientRect(h, &client);
    CHECK_EQ(client.right, px(220));  // no frame: the client area is the window

    // Sizes are brought within 100..600, scaled, and keep the top-left corner.
    const struct {
        int64_t asked, dips;
    } sizes[] = {{150, 150}, {350, 350}, {50, 100}, {0, 100}, {-20, 100}, {1000, 600}, {600, 600}, {220, 220}};
    for (const auto& s : sizes) {
        w.setSize(s.asked, s.asked);
        const RECT r = windowRect(h);
        CHECK_EQ(r.right - r.left, px(static_cast<int>(s.dips)));
        CHECK_EQ(r.bottom - r.top, px(static_cast<int>(s.dips)));
        CHECK(r.left == start.left && r.top == start.top);
        CHECK_EQ(lastClient.right, px(static_cast<int>(s.dips)));
    }

    // Resizing by the user stops at the limits, scaled the same way.
    MINMAXINFO mm{};
    SendMessageW(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
    CHECK(mm.ptMinTrackSize.x == px(100) && mm.ptMinTrackSize.y == px(100));
    CHECK(mm.ptMaxTrackSize.x == px(600) && mm.ptMaxTrackSize.y == px(600));

    w.show();
    CHECK(IsWindowVisible(h));

    // Full screen covers the whole monitor, above the rest, without limits;
    // leaving restores place, size and limits.
    w.setSize(150, 150);
    const RECT before = windowRect(h);
    w.enterFullscreen();
    const RECT full = windowRect(h);
    CHECK(full.left == 0 && full.top == 0);
    CHECK_EQ(full.right, GetSystemMetrics(SM_CXSCREEN));
    CHECK_EQ(full.bottom, GetSystemMetrics(SM_CYSCREEN));
    CHECK(w.isFullscreen() && w.coversMonitor());
    CHECK(!(GetWindowLongPtrW(h, GWL_STYLE) & WS_THICKFRAME));
    CHECK(GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_TOPMOST);
    MINMAXINFO open{};
    open.ptMaxTrackSize = {1 << 20, 1 << 20};
    SendMessageW(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&open));
    CHECK_EQ(open.ptMaxTrackSize.x, LONG(1 << 20));
    w.enterFullscreen();  // already there: nothing changes
    const RECT again = windowRect(h);
    CHECK(EqualRect(&full, &again));
    w.leaveFullscreen();
    const RECT back = windowRect(h);
    CHECK(EqualRect(&before, &back));
    CHECK(!w.isFullscreen() && !w.coversMonitor());
    CHECK_EQ(GetWindowLongPtrW(h, GWL_STYLE), style | WS_VISIBLE);
    w.leaveFullscreen();  // not in full screen: nothing changes
    const RECT still = windowRect(h);
    CHECK(EqualRect(&back, &still));

    // The page's move and resize requests do nothing while no button is down.
    CHECK(!w.startMove());
    CHECK(!w.startResize("bottom-right"));

    // A close request goes to the shell, which decides; the window stays.
    SendMessageW(h, WM_CLOSE, 0, 0);
    CHECK_EQ(closes, 1);
    CHECK(IsWindow(h));
}

// Runs this program again with the prefix's DPI set to dpi.
void checkInChild(UINT dpi) {
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
        wintest::fail(__FILE__, __LINE__, "cannot open the desktop settings");
        return;
    }
    DWORD old = 0, size = sizeof old;
    const bool hadOld =
        RegQueryValueExW(key, L"LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&old), &size) == ERROR_SUCCESS;
    RegSetValueExW(key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);

    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring cmd = L"\"" + std::wstring(self) + L"\" --dpi " + std::to_wstring(dpi);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    DWORD status = 1;
    if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        WaitForSingleObject(pi.hProcess, 60000);
        GetExitCodeProcess(pi.hProcess, &status);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    if (hadOld)
        RegSetValueExW(key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&old), sizeof old);
    else
        RegDeleteValueW(key, L"LogPixels");
    RegCloseKey(key);
    if (status != 0) wintest::fail(__FILE__, __LINE__, "the run at " + std::to_string(dpi) + " DPI failed");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // As the program's manifest asks.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    if (argc == 3 && std::wstring(argv[1]) == L"--dpi") {
        checkAt(static_cast<UINT>(std::wcstoul(argv[2], nullptr, 10)));
    } else {
        checkAt(96);
        for (UINT dpi : {120u, 144u}) checkInChild(dpi);
    }
    std::printf("%s: %d failure(s)\n", wintest::failures ? "FAILED" : "passed", wintest::failures);
    return wintest::failures ? 1 : 0;
}
