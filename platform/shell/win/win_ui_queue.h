// The UI-thread queue of the Windows shell: one first-in, first-out queue of
// work for the main thread, carried by messages to a message-only window, so
// it runs inside modal loops (menus, message boxes) too. Work handed over on
// the main thread runs at once; once closed, work is dropped and waiters go free.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace shell::win {

class UiQueue {
public:
    // Made on the main thread, which becomes the UI thread.
    UiQueue();
    ~UiQueue();
    UiQueue(const UiQueue&) = delete;
    UiQueue& operator=(const UiQueue&) = delete;

    bool onUiThread() const { return GetCurrentThreadId() == uiThread_; }
    void dispatch(std::function<void()> fn);
    // As dispatch; from another thread the caller waits until fn has run or
    // has been dropped.
    void runAndWait(const std::function<void()>& fn);
    void close();

private:
    struct Waiter {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        void release();
    };
    struct Item {
        std::function<void()> fn;
        std::shared_ptr<Waiter> waiter;
    };

    static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    bool enqueue(Item item);
    void drainOne();
    bool closed() const;

    const DWORD uiThread_;
    HWND hwnd_ = nullptr;
    mutable std::mutex mutex_;
    std::deque<Item> items_;
    bool closed_ = false;
};

}  // namespace shell::win
