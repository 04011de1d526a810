// The UI-thread queue: posted events carry the work in order.
#include "ui_queue.h"

#include <cstdio>
#include <exception>

#include <QCoreApplication>
#include <QMetaObject>

namespace shell::qt {

UiQueue::UiQueue() : uiThread_(std::this_thread::get_id()) {}

void UiQueue::Waiter::release() {
    {
        std::lock_guard lock(m);
        done = true;
    }
    cv.notify_all();
}

void UiQueue::runGuarded(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "loom: work on the UI thread failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "loom: work on the UI thread failed\n");
    }
}

bool UiQueue::enqueue(Item item) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        items_.push_back(std::move(item));
    }
    // One posted event per item: Qt delivers posted events in order, and each
    // takes the oldest item, so order holds even across nested event loops.
    std::weak_ptr<UiQueue> self = weak_from_this();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self] {
            if (auto q = self.lock()) q->drainOne();
        },
        Qt::QueuedConnection);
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

bool UiQueue::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

}  // namespace shell::qt
