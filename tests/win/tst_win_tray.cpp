// The tray's Win32 backend under Wine, against a notification area of our
// own: a window of the taskbar's class that receives what Shell_NotifyIconW
// sends (Wine's shell32 passes each call as WM_COPYDATA to "Shell_TrayWnd").
// The popup menu is read from the real menu window.
#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "orbel/app_icon.h"
#include "tray/systray.h"
#include "wintest.h"

namespace {

// One Shell_NotifyIconW call as Wine's shell32 hands it over.
struct NotifyCall {
    ULONG_PTR message;  // NIM_ADD, NIM_MODIFY, NIM_DELETE
    HWND hwnd;
    UINT flags, callback;
    std::wstring tip;
};
std::vector<NotifyCall> calls;

LRESULT CALLBACK taskbarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COPYDATA) {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        const auto* p = static_cast<const unsigned char*>(cds->lpData);
        NotifyCall c{};
        c.message = cds->dwData;
        c.hwnd = reinterpret_cast<HWND>(static_cast<LONG_PTR>(*reinterpret_cast<const LONG*>(p)));
        c.flags = *reinterpret_cast<const UINT*>(p + 8);
        c.callback = *reinterpret_cast<const UINT*>(p + 12);
        c.tip = reinterpret_cast<const wchar_t*>(p + 16);
        calls.push_back(c);
        return TRUE;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

// Runs fn on a task, as the host's start-up task calls the tray, while this
// (the UI) thread keeps its messages moving.
template <class F>
void onTask(F fn) {
    std::atomic<bool> done{false};
    std::thread t([&] {
        fn();
        done = true;
    });
    wintest::pumpUntil([&] { return done.load(); }, 10000);
    t.join();
}

struct Shown {
    std::wstring text;  // "-" for a separator
    std::vector<Shown> sub;
    bool operator==(const Shown&) const = default;
};

std::vector<Shown> readMenu(HMENU m) {
    std::vector<Shown> out;
    for (int i = 0; i < GetMenuItemCount(m); ++i) {
        MENUITEMINFOW mi{};
        wchar_t buf[256] = {};
        mi.cbSize = sizeof mi;
        mi.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_SUBMENU;
        mi.dwTypeData = buf;
        mi.cch = 255;
        GetMenuItemInfoW(m, static_cast<UINT>(i), TRUE, &mi);
        Shown s{(mi.fType & MFT_SEPARATOR) ? L"-" : buf, {}};
        if (mi.hSubMenu) s.sub = readMenu(mi.hSubMenu);
        out.push_back(s);
    }
    return out;
}

// Releases the right button over the icon and reads the menu that opens,
// then closes it; empty when no menu opened.
std::vector<Shown> openMenu(HWND trayWindow, UINT callback, UINT mouse = WM_RBUTTONUP) {
    std::vector<Shown> seen;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        const ULONGLONG end = GetTickCount64() + 1500;
        while (GetTickCount64() < end) {
            HWND popup = FindWindowW(L"#32768", nullptr);
            if (popup && IsWindowVisible(popup)) {
                if (auto menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0))) seen = readMenu(menu);
                PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
                break;
            }
            Sleep(20);
        }
        done = true;
    });
    PostMessageW(trayWindow, callback, 1, mouse);
    wintest::pumpUntil([&] { return done.load(); }, 5000);
    reader.join();
    wintest::pumpUntil(
        [] { return !FindWindowW(L"#32768", nullptr) || !IsWindowVisible(FindWindowW(L"#32768", nullptr)); }, 1000);
    return seen;
}

}  // namespace

int main() {
    const DWORD uiThread = GetCurrentThreadId();
    WNDCLASSW wc{};
    wc.lpfnWndProc = taskbarProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"Shell_TrayWnd";
    RegisterClassW(&wc);
    HWND taskbar =
        CreateWindowExW(0, L"Shell_TrayWnd", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance, nullptr);
    if (FindWindowW(L"Shell_TrayWnd", nullptr) != taskbar) {
        std::puts("FAIL: the test's taskbar is not the one Shell_NotifyIconW finds");
        return 1;
    }

    std::atomic<int> exits{0};
    std::atomic<DWORD> exitThread{0};
    std::atomic<bool> ready{false};
    tray::Register([&] { ready = true; },
                   [&] {
                       ++exits;
                       exitThread = GetCurrentThreadId();
                   });

    // Registered: the icon is there, without image or tooltip.
    CHECK(!calls.empty());
    if (calls.empty()) return 1;
    const NotifyCall added = calls.front();
    CHECK_EQ(added.message, ULONG_PTR(NIM_ADD));
    CHECK_EQ(added.flags & (NIF_ICON | NIF_TIP), 0u);
    CHECK(added.flags & NIF_MESSAGE);
    CHECK(wintest::pumpUntil([&] { return ready.load(); }, 2000));
    const HWND trayWindow = added.hwnd;
    const UINT callback = added.callback;

    // What the host's setupTray does, from its task.
    tray::MenuItem *small = nullptr, *selectCamera = nullptr, *quit = nullptr, *camera = nullptr;
    std::atomic<DWORD> actionThread{0};
    std::atomic<int> smallRuns{0}, cameraRuns{0};
    onTask([&] {
        tray::SetIcon(orbel::appIcon());
        tray::SetTooltip("Orbel Floating Camera");
        tray::MenuItem* size = tray::AddMenuItem("Size", "Change window size");
        small = tray::AddSubMenuItem(size, "Small (150px)", "Set size to 150px");
        tray::AddSubMenuItem(size, "Medium (220px)", "Set size to 220px");
        selectCamera = tray::AddMenuItem("Select Camera", "Choose which camera to display");
        tray::AddSeparator();
        quit = tray::AddMenuItem("Quit", "Exit Orbel");
        camera = tray::AddSubMenuItem(selectCamera, "Front Camera", "");
        small->SetAction([&] {
            ++smallRuns;
            actionThread = GetCurrentThreadId();
        });
        camera->SetAction([&] { ++cameraRuns; });
        quit->SetAction([] { tray::Quit(); });
    });
    const NotifyCall& tip = calls.back();
    CHECK_EQ(tip.message, ULONG_PTR(NIM_MODIFY));
    CHECK_EQ(tip.tip, std::wstring(L"Orbel Floating Camera"));
    bool iconSet = false;
    for (const NotifyCall& c : calls) iconSet = iconSet || (c.message == NIM_MODIFY && (c.flags & NIF_ICON));
    CHECK(iconSet);

    // The menu as built, in the order of the entry ids.
    const std::vector<Shown> full = {
        {L"Size", {{L"Small (150px)", {}}, {L"Medium (220px)", {}}}},
        {L"Select Camera", {{L"Front Camera", {}}}},
        {L"-", {}},
        {L"Quit", {}},
    };
    CHECK(openMenu(trayWindow, callback) == full);
    // Left and double clicks open nothing.
    CHECK(openMenu(trayWindow, callback, WM_LBUTTONUP).empty());
    CHECK(openMenu(trayWindow, callback, WM_LBUTTONDBLCLK).empty());

    // A pick runs the entry's action on the UI thread.
    SendMessageW(trayWindow, WM_COMMAND, small->id(), 0);
    CHECK_EQ(smallRuns.load(), 1);
    CHECK_EQ(actionThread.load(), uiThread);

    // A hidden entry leaves the menu, and a late pick of it does nothing.
    onTask([&] { camera->Hide(); });
    const std::vector<Shown> hidden = {
        {L"Size", {{L"Small (150px)", {}}, {L"Medium (220px)", {}}}},
        {L"Select Camera", {}},
        {L"-", {}},
        {L"Quit", {}},
    };
    CHECK(openMenu(trayWindow, callback) == hidden);
    SendMessageW(trayWindow, WM_COMMAND, camera->id(), 0);
    CHECK_EQ(cameraRuns.load(), 0);

    // A restarted taskbar gets the icon again, with its image and tooltip.
    calls.clear();
    SendMessageW(trayWindow, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    CHECK_EQ(calls.size(), size_t(1));
    if (!calls.empty()) {
        CHECK_EQ(calls[0].message, ULONG_PTR(NIM_ADD));
        CHECK_EQ(calls[0].flags & (NIF_ICON | NIF_TIP), UINT(NIF_ICON | NIF_TIP));
        CHECK_EQ(calls[0].tip, std::wstring(L"Orbel Floating Camera"));
    }

    // Tooltips keep 127 code units and the terminator.
    onTask([] { tray::SetTooltip(std::string(200, 'x')); });
    CHECK_EQ(calls.back().tip, std::wstring(127, L'x'));

    // Quit through the entry: the icon goes, the exit callback runs once on
    // the UI thread, and the loop is told to end.
    calls.clear();
    SendMessageW(trayWindow, WM_COMMAND, quit->id(), 0);
    onTask([] { tray::Quit(); });
    CHECK(wintest::pumpUntil([] { return wintest::quitSeen; }, 3000));
    CHECK_EQ(exits.load(), 1);
    CHECK_EQ(exitThread.load(), uiThread);
    CHECK(!IsWindow(trayWindow));
    CHECK(!calls.empty() && calls.back().message == NIM_DELETE);

    std::printf("%s: %d failure(s)\n", wintest::failures ? "FAILED" : "passed", wintest::failures);
    return wintest::failures ? 1 : 0;
}
