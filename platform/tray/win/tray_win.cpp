// The tray's Win32 backend: a notification-area icon over Shell_NotifyIconW
// with a hidden window of its own and a popup menu. Menus and the icon are
// changed on the UI thread only; other threads hand their change over and wait.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "tray/facility.h"
#include "tray/systray.h"

namespace {

using Done = platform::Result<>;

constexpr wchar_t kClassName[] = L"OrbelTrayWindow";
constexpr UINT kIconId = 1;
constexpr UINT kCallback = WM_APP + 1;  // mouse events on the icon
constexpr UINT kRun = WM_APP + 2;       // work handed over from another thread

std::wstring widen(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

platform::Error lastError(const std::string& what) {
    return platform::fail(what + " (" + std::to_string(GetLastError()) + ")");
}

class Win32Backend final : public tray::detail::Backend {
public:
    // On the registering thread, which runs the message loop.
    Done create() {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &Win32Backend::proc;
        wc.hInstance = instance;
        wc.lpszClassName = kClassName;
        if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            return lastError("cannot register the tray's window class");
        }
        taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
        // A hidden top-level window: it gets the TaskbarCreated broadcast,
        // which message-only windows do not.
        hwnd_ = CreateWindowExW(0, kClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, this);
        if (!hwnd_) {
            return lastError("cannot create the tray's window");
        }
        if (taskbarCreated_) ChangeWindowMessageFilterEx(hwnd_, taskbarCreated_, MSGFLT_ALLOW, nullptr);
        root_ = CreatePopupMenu();
        if (!root_) {
            return lastError("cannot create the tray's menu");
        }
        // No image or tooltip yet. A missing taskbar is no failure: its
        // TaskbarCreated adds the icon later.
        addIcon();
        return {};
    }

    Done setIcon(const std::string& path) override {
        return onUi([this, path]() -> Done {
            // The facility names the file in the system's narrow encoding.
            const std::wstring file = std::filesystem::path(path).wstring();
            HICON icon = static_cast<HICON>(
                LoadImageW(nullptr, file.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
            if (!icon) return lastError("cannot load an icon from " + path);
            HICON old = icon_;
            icon_ = icon;
            NOTIFYICONDATAW nid = data(NIF_ICON);
            const bool ok = Shell_NotifyIconW(NIM_MODIFY, &nid);
            if (old) DestroyIcon(old);
            if (!ok) return platform::fail("the notification area refused the icon");
            return {};
        });
    }

    Done setTooltip(const std::string& text) override {
        return onUi([this, text]() -> Done {
            tooltip_ = widen(text);
            NOTIFYICONDATAW nid = data(NIF_TIP);
            if (!Shell_NotifyIconW(NIM_MODIFY, &nid))
                return platform::fail("the notification area refused the tooltip");
            return {};
        });
    }

    Done addEntry(uint32_t id, uint32_t parent, const std::string& title) override {
        return onUi([this, id, parent, title]() -> Done {
            HMENU menu = root_;
            if (parent) {
                auto it = places_.find(parent);
                if (it == places_.end())
                    return platform::fail("the parent entry " + std::to_string(parent) + " is not in the menu");
                auto sub = submenus_.find(parent);
                if (sub == submenus_.end()) {
                    HMENU made = CreatePopupMenu();
                    if (!made) return lastError("cannot create a submenu");
                    // The header becomes a submenu header where it stands.
                    MENUITEMINFOW mi{};
                    mi.cbSize = sizeof mi;
                    mi.fMask = MIIM_SUBMENU;
                    mi.hSubMenu = made;
                    if (it->second && !SetMenuItemInfoW(it->second, position(it->second, parent), TRUE, &mi)) {
                        DestroyMenu(made);
                        return lastError("cannot make the entry a submenu header");
                    }
                    sub = submenus_.emplace(parent, made).first;
                }
                menu = sub->second;
            }
            std::wstring text = widen(title);
            MENUITEMINFOW mi{};
            mi.cbSize = sizeof mi;
            mi.fMask = MIIM_ID | MIIM_STRING | MIIM_FTYPE;
            mi.fType = MFT_STRING;
            mi.wID = id;
            mi.dwTypeData = text.data();
            return insert(menu, id, mi);
        });
    }

    Done addSeparator(uint32_t id) override {
        return onUi([this, id]() -> Done {
            MENUITEMINFOW mi{};
            mi.cbSize = sizeof mi;
            mi.fMask = MIIM_ID | MIIM_FTYPE;
            mi.fType = MFT_SEPARATOR;
            mi.wID = id;
            return insert(root_, id, mi);
        });
    }

    Done removeEntry(uint32_t id) override {
        return onUi([this, id]() -> Done {
            auto it = places_.find(id);
            if (it == places_.end() || !it->second)
                return platform::fail("entry " + std::to_string(id) + " is not in the menu");
            // The submenu itself stays, unreachable, so that entries added
            // under a hidden header still find it.
            MENUITEMINFOW mi{};
            mi.cbSize = sizeof mi;
            mi.fMask = MIIM_SUBMENU;
            mi.hSubMenu = nullptr;
            const UINT at = position(it->second, id);
            SetMenuItemInfoW(it->second, at, TRUE, &mi);
            if (!RemoveMenu(it->second, at, MF_BYPOSITION)) return lastError("cannot remove the entry");
            it->second = nullptr;
            return {};
        });
    }

    // Done when it returns: the window's destruction takes the icon away,
    // runs the exit callback and ends the loop.
    void quit() override {
        const Done done = onUi([this]() -> Done {
            if (hwnd_) DestroyWindow(hwnd_);
            return {};
        });
        // The tray ending while the call waits is what was asked for.
        std::lock_guard g(mutex_);
        if (!done && !closed_) tray::detail::logFailure("quit", done.error());
    }

private:
    static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_NCCREATE) {
            auto* self = static_cast<Win32Backend*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        auto* self = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        return self ? self->handle(hwnd, msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
    }

    LRESULT handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == taskbarCreated_ && taskbarCreated_) {
            addIcon();
            return 0;
        }
        switch (msg) {
            case kRun:
                runHandedOver();
                return 0;
            case kCallback:
                // Only the right button's release opens the menu.
                if (LOWORD(lp) == WM_RBUTTONUP) showMenu();
                return 0;
            case WM_COMMAND:
                if (HIWORD(wp) == 0) tray::detail::activate(LOWORD(wp));
                return 0;
            case WM_CLOSE:
                DestroyWindow(hwnd);
                return 0;
            case WM_DESTROY: {
                NOTIFYICONDATAW nid = data(0);
                Shell_NotifyIconW(NIM_DELETE, &nid);
                hwnd_ = nullptr;
                closed_ = true;
                releaseWaiters();
                tray::detail::runExit();
                PostQuitMessage(0);
                return 0;
            }
            case WM_ENDSESSION:
                if (wp) tray::detail::runExit();
                return 0;
            default:
                break;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }

    void showMenu() {
        POINT at{};
        GetCursorPos(&at);
        // Foreground first, or the menu does not close when the user clicks
        // elsewhere.
        SetForegroundWindow(hwnd_);
        const UINT id = static_cast<UINT>(
            TrackPopupMenuEx(root_, TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_LEFTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
                             at.x, at.y, hwnd_, nullptr));
        PostMessageW(hwnd_, WM_NULL, 0, 0);
        if (id) tray::detail::activate(id);
    }

    NOTIFYICONDATAW data(UINT flags) const {
        NOTIFYICONDATAW nid{};
        nid.cbSize = sizeof nid;
        nid.hWnd = hwnd_;
        nid.uID = kIconId;
        nid.uFlags = flags;
        if (flags & NIF_ICON) nid.hIcon = icon_;
        if (flags & NIF_TIP) {
            // 128 code units with the terminator; no half characters.
            size_t n = std::min<size_t>(tooltip_.size(), std::size(nid.szTip) - 1);
            if (n > 0 && n < tooltip_.size() && IS_HIGH_SURROGATE(tooltip_[n - 1])) --n;
            std::memcpy(nid.szTip, tooltip_.data(), n * sizeof(wchar_t));
            nid.szTip[n] = L'\0';
        }
        return nid;
    }

    void addIcon() {
        NOTIFYICONDATAW nid = data(NIF_MESSAGE | (icon_ ? NIF_ICON : 0) | (tooltip_.empty() ? 0 : NIF_TIP));
        nid.uCallbackMessage = kCallback;
        Shell_NotifyIconW(NIM_ADD, &nid);
    }

    // The position of entry id in menu.
    static UINT position(HMENU menu, uint32_t id) {
        const int n = GetMenuItemCount(menu);
        for (int i = 0; i < n; ++i) {
            MENUITEMINFOW mi{};
            mi.cbSize = sizeof mi;
            mi.fMask = MIIM_ID;
            if (GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &mi) && mi.wID == id) return static_cast<UINT>(i);
        }
        return static_cast<UINT>(-1);
    }

    // Before the first entry of a higher id.
    Done insert(HMENU menu, uint32_t id, MENUITEMINFOW& mi) {
        const int n = GetMenuItemCount(menu);
        int at = n;
        for (int i = 0; i < n; ++i) {
            MENUITEMINFOW other{};
            other.cbSize = sizeof other;
            other.fMask = MIIM_ID;
            if (GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &other) && other.wID > id) {
                at = i;
                break;
            }
        }
        if (!InsertMenuItemW(menu, static_cast<UINT>(at), TRUE, &mi)) return lastError("cannot add the entry");
        places_[id] = menu;
        return {};
    }

    // Work from other threads: posted to the hidden window, which runs it
    // even inside the menu's loop; the caller waits until it has run or the
    // window is gone.
    struct Work {
        std::function<Done()> fn;
        Done result;
        bool done = false;
    };

    template <class F>
    Done onUi(F f) {
        if (GetCurrentThreadId() == uiThread_) return f();
        auto work = std::make_shared<Work>();
        work->fn = std::move(f);
        {
            std::lock_guard g(mutex_);
            if (closed_ || !hwnd_) return platform::fail("the tray has ended");
            handedOver_.push_back(work);
            if (!PostMessageW(hwnd_, kRun, 0, 0)) {
                handedOver_.pop_back();
                return lastError("cannot reach the tray's window");
            }
        }
        std::unique_lock lock(mutex_);
        // Bounded: a UI thread whose loop has ended answers nothing.
        if (!cv_.wait_for(lock, std::chrono::seconds(10), [&] { return work->done || closed_; }))
            return platform::fail("the UI thread did not answer");
        if (!work->done) return platform::fail("the tray has ended");
        return work->result;
    }

    void runHandedOver() {
        std::shared_ptr<Work> work;
        {
            std::lock_guard g(mutex_);
            if (handedOver_.empty()) return;
            work = handedOver_.front();
            handedOver_.erase(handedOver_.begin());
        }
        Done r = work->fn();
        {
            std::lock_guard g(mutex_);
            work->result = std::move(r);
            work->done = true;
        }
        cv_.notify_all();
    }

    void releaseWaiters() {
        {
            std::lock_guard g(mutex_);
            closed_ = true;
            handedOver_.clear();
        }
        cv_.notify_all();
    }

    const DWORD uiThread_ = GetCurrentThreadId();
    HWND hwnd_ = nullptr;
    HMENU root_ = nullptr;
    HICON icon_ = nullptr;
    std::wstring tooltip_;
    UINT taskbarCreated_ = 0;
    std::map<uint32_t, HMENU> places_;    // entry id -> its menu; null once removed
    std::map<uint32_t, HMENU> submenus_;  // header id -> its submenu
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::shared_ptr<Work>> handedOver_;
    bool closed_ = false;
};

}  // namespace

namespace tray {

void Register(std::function<void()> onReady, std::function<void()> onExit) {
    detail::registerWith(
        []() -> platform::Result<std::unique_ptr<detail::Backend>> {
            auto backend = std::make_unique<Win32Backend>();
            if (Done made = backend->create(); !made) return platform::fail(made.error());
            return std::unique_ptr<detail::Backend>(std::move(backend));
        },
        std::move(onReady), std::move(onExit));
}

}  // namespace tray
