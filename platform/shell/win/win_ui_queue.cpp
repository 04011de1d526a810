#include "win_ui_queue.h"

#include <cstdio>
#include <exception>

namespace shell::win {
namespace {

constexpr wchar_t kClassName[] = L"LoomUiQueue";
constexpr UINT kDrain = WM_APP + 1;

void runGuarded(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "loom: work on the UI thread failed: %s\n", e.what());
    } catch (...) {
        std::fputs("loom: work on the UI thread failed\n", stderr);
    }
}

}  // namespace

void UiQueue::Waiter::release() {
    {
        std::lock_guard lock(m);
        done = true;
    }
    cv.notify_all();
}

UiQueue::UiQueue() : uiThread_(GetCurrentThreadId()) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &UiQueue::proc;
    wc.hInstance = instance;
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);
    hwnd_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (hwnd_) SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

UiQueue::~UiQueue() {
    close();
    if (hwnd_) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

LRESULT CALLBACK UiQueue::proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kDrain) {
        if (auto* self = reinterpret_cast<UiQueue*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) self->drainOne();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

bool UiQueue::enqueue(Item item) {
    std::lock_guard lock(mutex_);
    if (closed_ || !hwnd_) return false;
    items_.push_back(std::move(item));
    // One message per item, each taking the oldest: order holds across
    // nested loops.
    PostMessageW(hwnd_, kDrain, 0, 0);
    return true;
}

void UiQueue::drainOne() {
    Item item;
    {
        std::lock_guard lock(mutex_);
        if (items_.empty()) return;
        item = std::move(items_.front());
        items_.pop_front();
    }
    runGuarded(item.fn);
    if (item.waiter) item.waiter->release();
}

bool UiQueue::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

void UiQueue::dispatch(std::function<void()> fn) {
    if (onUiThread()) {
        if (!closed()) runGuarded(fn);
        return;
    }
    enqueue(Item{std::move(fn), nullptr});
}

void UiQueue::runAndWait(const std::function<void()>& fn) {
    if (onUiThread()) {
        if (!closed()) runGuarded(fn);
        return;
    }
    auto waiter = std::make_shared<Waiter>();
    if (!enqueue(Item{fn, waiter})) return;
    std::unique_lock lock(waiter->m);
    waiter->cv.wait(lock, [&] { return waiter->done; });
}

void UiQueue::close() {
    std::deque<Item> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(items_);
    }
    for (Item& item : dropped)
        if (item.waiter) item.waiter->release();
}

}  // namespace shell::win
