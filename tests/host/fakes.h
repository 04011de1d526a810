// The two true edges of the host, faked for display-free tests: the tray's
// toolkit (a backend that keeps its menus the way a toolkit does) and the
// shell's runtime (window operations and events written to a log, UI-thread
// work run on one thread of its own).
#pragma once

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/context.h"
#include "tray/facility.h"

namespace hostfake {

// What the fakes were asked, in order, from every thread.
class Log {
public:
    void add(std::string line, bool onUi) {
        std::lock_guard<std::mutex> g(m_);
        lines_.push_back(std::move(line));
        if (!onUi) offUi_.push_back(lines_.back());
    }
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> g(m_);
        return std::exchange(lines_, {});
    }
    // Lines that should have come from the UI thread but did not.
    std::vector<std::string> offUi() {
        std::lock_guard<std::mutex> g(m_);
        return offUi_;
    }

private:
    std::mutex m_;
    std::vector<std::string> lines_, offUi_;
};

// The UI thread: one thread that runs posted work in order.
class UiThread {
public:
    UiThread() : thread_([this] { loop(); }) {}
    ~UiThread() {
        {
            std::lock_guard<std::mutex> g(m_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    bool here() const { return std::this_thread::get_id() == thread_.get_id(); }

    // Runs fn there and waits; at once when already there.
    void run(const std::function<void()>& fn) {
        if (here()) return fn();
        std::mutex doneLock;
        std::condition_variable doneCv;
        bool done = false;
        {
            std::lock_guard<std::mutex> g(m_);
            queue_.push_back([&] {
                fn();
                std::lock_guard<std::mutex> d(doneLock);
                done = true;
                doneCv.notify_all();
            });
        }
        cv_.notify_all();
        std::unique_lock<std::mutex> d(doneLock);
        doneCv.wait(d, [&] { return done; });
    }

private:
    void loop() {
        std::unique_lock<std::mutex> g(m_);
        for (;;) {
            cv_.wait(g, [&] { return stop_ || !queue_.empty(); });
            if (queue_.empty()) return;
            auto fn = std::move(queue_.front());
            queue_.pop_front();
            g.unlock();
            fn();
            g.lock();
        }
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    bool stop_ = false;
    std::thread thread_;
};

// The shell's runtime as the host sees it: "setSize 150 150", "fullscreen",
// "unfullscreen", "quit", "emit <name>" or "emit <name> <data as JSON>".
class Runtime : public shell::Runtime {
public:
    Runtime(UiThread& ui, Log& log) : ui_(ui), log_(log) {}
    void setSize(int64_t w, int64_t h) override {
        log_.add("setSize " + std::to_string(w) + " " + std::to_string(h), ui_.here());
    }
    void fullscreen() override { log_.add("fullscreen", ui_.here()); }
    void unfullscreen() override { log_.add("unfullscreen", ui_.here()); }
    // The real quit may come from any thread (it is queued); the log only
    // needs the order.
    void quit() override { log_.add("quit", true); }
    void emitEvent(const std::string& name, const std::optional<nlohmann::json>& data) override {
        // Events may be emitted from a task too; the shell queues them.
        log_.add("emit " + name + (data ? " " + data->dump() : std::string()), true);
    }
    void runOnUiThread(const std::function<void()>& fn) override { ui_.run(fn); }

private:
    UiThread& ui_;
    Log& log_;
};

// A toolkit menu: each menu holds its entries in ascending id, as placed.
class Backend : public tray::detail::Backend {
public:
    using Done = platform::Result<>;
    explicit Backend(Log& log) : log_(log) {}
    Done setIcon(const std::string& path) override {
        std::lock_guard<std::mutex> g(m_);
        iconPath_ = path;
        return {};
    }
    Done setTooltip(const std::string& text) override {
        std::lock_guard<std::mutex> g(m_);
        tooltip_ = text;
        return {};
    }
    Done addEntry(uint32_t id, uint32_t parent, const std::string& title) override {
        std::lock_guard<std::mutex> g(m_);
        auto& ids = menus_[parent];
        ids.insert(std::upper_bound(ids.begin(), ids.end(), id), id);
        titles_[id] = title;
        return {};
    }
    Done addSeparator(uint32_t id) override {
        std::lock_guard<std::mutex> g(m_);
        auto& ids = menus_[0];
        ids.insert(std::upper_bound(ids.begin(), ids.end(), id), id);
        titles_[id] = "---";
        return {};
    }
    Done removeEntry(uint32_t id) override {
        std::lock_guard<std::mutex> g(m_);
        for (auto& [parent, ids] : menus_) {
            auto it = std::find(ids.begin(), ids.end(), id);
            if (it != ids.end()) {
                ids.erase(it);
                return {};
            }
        }
        return platform::fail("entry " + std::to_string(id) + " is in no menu");
    }
    void quit() override { log_.add("tray quit", true); }

    // The titles of a menu as the toolkit shows it.
    std::vector<std::string> shown(uint32_t parent) {
        std::lock_guard<std::mutex> g(m_);
        std::vector<std::string> out;
        for (uint32_t id : menus_[parent]) out.push_back(titles_[id]);
        return out;
    }
    std::string iconPath() {
        std::lock_guard<std::mutex> g(m_);
        return iconPath_;
    }
    std::string tooltip() {
        std::lock_guard<std::mutex> g(m_);
        return tooltip_;
    }

private:
    Log& log_;
    std::mutex m_;
    std::map<uint32_t, std::vector<uint32_t>> menus_;
    std::map<uint32_t, std::string> titles_;
    std::string iconPath_, tooltip_;
};

}  // namespace hostfake
