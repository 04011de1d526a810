// The entry table and the free functions of tray.h over a Backend.
#include "tray/facility.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "icon_file.h"
#include "tray/systray.h"

namespace tray::detail {
namespace {

constexpr const char* kNotReady = "the tray is not ready (its registration failed or never ran)";

// Every entry ever made stays here until the process ends, so an entry is
// kept small: hidden ones are most of the table after many camera lists.
struct Entry {
    explicit Entry(uint32_t id) : item(id) {}
    MenuItem item;  // its id is the entry id
    uint32_t parent = 0;
    bool separator = false;
    bool hidden = false;
    bool submenu = false;   // header of a submenu
    bool inMenu = false;    // placed; false after a failed add
    bool exported = false;  // the backend holds it
    std::string title;
    std::unique_ptr<std::string> tooltip;  // null when empty, as for camera entries
    std::function<void()> action;
};

// Holds every entry and the one backend behind a single lock. Calls into the backend are made
// after the lock is released: they can wait for the UI thread, whose menu clicks come back through
// activate and take the same lock.
class Facility {
public:
    void registerWith(const BackendFactory& make, std::function<void()> onReady, std::function<void()> onExit);
    MenuItem* add(const MenuItem* parent, bool sub, std::string_view title, std::string_view tooltip);
    void addSeparator();
    void setAction(const MenuItem* item, std::function<void()> action);
    void hide(const MenuItem* item);
    void setIcon(std::string_view bytes);
    void setTooltip(std::string_view text);
    void quit();
    void activate(uint32_t id);
    void runExit();

    std::optional<EntryInfo> info(uint32_t id) const;
    std::vector<uint32_t> menu(uint32_t parent) const;
    size_t count() const;

private:
    Backend* backend() const {
        std::lock_guard<std::mutex> g(lock_);
        return backend_;
    }
    // Ids start at 1 and index the deque at id - 1. So id 3 is entries_[2], and id 0, which means
    // "no parent", finds nothing.
    Entry* find(uint32_t id) { return id >= 1 && id <= entries_.size() ? &entries_[id - 1] : nullptr; }
    const Entry* find(uint32_t id) const { return id >= 1 && id <= entries_.size() ? &entries_[id - 1] : nullptr; }
    // The entry behind a handle of this table (not of an earlier test table), or null.
    Entry* of(const MenuItem* item) {
        Entry* e = item ? find(item->id()) : nullptr;
        // Also refuses separators, so a separator can never be given an action or be hidden
        // through a handle.
        return e && &e->item == item && !e->separator ? e : nullptr;
    }
    Entry& make(bool separator);  // under lock_
    // Whether the entry and every header above it are held by the backend.
    bool exportedLocked(const Entry& e) const;

    mutable std::mutex lock_;
    std::deque<Entry> entries_;   // at entry id - 1; a deque never moves its elements
    bool registered_ = false;     // registration attempted
    Backend* backend_ = nullptr;  // set by a successful registration, never freed
    std::function<void()> onExit_;
    std::atomic<bool> quitAsked_{false};
    std::atomic<bool> exited_{false};
};

// resetForTest swaps in a fresh table and does not free the old one, so handles into it still
// point at live memory, which of() then rejects.
std::atomic<Facility*> current{new Facility};

Facility& facility() { return *current.load(std::memory_order_acquire); }

// Turns any exception from a backend or a user callback into one log line, so none escapes into
// the caller or the UI thread's loop.
template <class F>
void guarded(const std::string& step, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        logFailure(step, e.what());
    } catch (...) {
        logFailure(step, "unknown exception");
    }
}

// Only the first call counts. registered_ is set before the factory runs, so a failed registration
// is not retried. The factory itself runs outside the lock.
void Facility::registerWith(const BackendFactory& make, std::function<void()> onReady, std::function<void()> onExit) {
    {
        std::lock_guard<std::mutex> g(lock_);
        if (registered_) {
            logFailure("register", "already registered");
            return;
        }
        registered_ = true;
        onExit_ = std::move(onExit);
    }
    // Starts as a failure, so if make() throws, guarded logs the exception and this text is what
    // remains.
    platform::Result<std::unique_ptr<Backend>> made = platform::fail("the backend could not be made");
    guarded("register", [&] { made = make(); });
    if (!made || !*made) {
        logFailure("register", made ? "the backend could not be made" : made.error());
        return;
    }
    {
        std::lock_guard<std::mutex> g(lock_);
        backend_ = made->release();
    }
    // onReady runs on a detached thread of its own, so registration returns without waiting for
    // it.
    if (onReady) std::thread([f = std::move(onReady)] { guarded("ready callback", f); }).detach();
}

Entry& Facility::make(bool separator) {
    // Ids are handed out in order of creation, never reused: the third entry ever made, separators
    // included, gets id 3.
    Entry& e = entries_.emplace_back(static_cast<uint32_t>(entries_.size() + 1));
    e.separator = separator;
    return e;
}

// Walks up through the parents. For entry 5 under 3 under 1, it is true only if all three are held
// by the backend, so one hidden header hides everything below it.
bool Facility::exportedLocked(const Entry& e) const {
    for (const Entry* x = &e; x; x = x->parent ? find(x->parent) : nullptr)
        if (!x->exported) return false;
    return true;
}

// Always makes and returns an entry, even when the add fails, so the caller holds a valid handle.
// The failure is only logged. The decision is taken under the lock and the backend is called
// afterwards.
MenuItem* Facility::add(const MenuItem* parent, bool sub, std::string_view title, std::string_view tooltip) {
    uint32_t id = 0, parentId = 0;
    MenuItem* item = nullptr;
    Backend* backend = nullptr;
    std::string step, error;
    {
        std::lock_guard<std::mutex> g(lock_);
        Entry& e = make(false);
        id = e.item.id();
        item = &e.item;
        e.title.assign(title);
        if (!tooltip.empty()) e.tooltip = std::make_unique<std::string>(tooltip);
        step = (sub ? "add sub-entry " : "add entry ") + std::to_string(id);
        Entry* p = nullptr;
        // A top-level add ignores parent; only a sub-entry looks it up.
        if (sub && parent) {
            p = of(parent);
        }
        if (title.find('\0') != std::string_view::npos)
            error = "the title holds a NUL character";
        else if (!backend_)
            error = kNotReady;
        else if (sub && parent && !p)
            error = "the parent is not an entry of this tray";
        else if (p && !p->inMenu)
            error = "the parent entry " + std::to_string(p->item.id()) + " is not in the menu";
        if (!error.empty()) {
            // Even a failed sub-entry records its intended parent, for info(), while inMenu stays
            // false.
            if (p) e.parent = p->item.id();
        } else {
            if (p) {
                e.parent = p->item.id();
                p->submenu = true;
            }
            e.inMenu = true;
            parentId = e.parent;
            // Under a hidden header it stays in the table and shows nowhere.
            if (!p || exportedLocked(*p)) {
                e.exported = true;
                backend = backend_;
            }
        }
    }
    if (!error.empty()) {
        logFailure(step, error);
        return item;
    }
    if (!backend) return item;
    platform::Result<> done;
    guarded(step, [&] { done = backend->addEntry(id, parentId, std::string(title)); });
    // On failure the entry is no longer held. If its header was hidden after the lock was
    // released, the failure is expected and not logged.
    if (!done) {
        std::lock_guard<std::mutex> g(lock_);
        Entry* e = find(id);
        e->exported = false;
        const Entry* p = parentId ? find(parentId) : nullptr;
        if (p && !exportedLocked(*p)) return item;  // the header was hidden meanwhile
        e->inMenu = false;
        logFailure(step, done.error());
    }
    return item;
}

void Facility::addSeparator() {
    uint32_t id = 0;
    Backend* backend = nullptr;
    {
        std::lock_guard<std::mutex> g(lock_);
        Entry& e = make(true);
        id = e.item.id();
        backend = backend_;
        // Separators sit only in the root menu. Before a backend exists, one is still recorded,
        // though never placed.
        e.inMenu = e.exported = backend != nullptr;
    }
    const std::string step = "add separator " + std::to_string(id);
    if (!backend) return logFailure(step, kNotReady);
    platform::Result<> done;
    guarded(step, [&] { done = backend->addSeparator(id); });
    if (!done) {
        logFailure(step, done.error());
        std::lock_guard<std::mutex> g(lock_);
        // find(id) cannot be null here: entries are never removed from the table.
        find(id)->inMenu = find(id)->exported = false;
    }
}

void Facility::setAction(const MenuItem* item, std::function<void()> action) {
    std::lock_guard<std::mutex> g(lock_);
    Entry* e = of(item);
    if (!e) {
        logFailure("set action", "not an entry of this tray");
        return;
    }
    e->action.swap(action);  // the old one is destroyed after the lock is released
}

// Hiding is one-way and repeat calls do nothing. Clearing exported also makes exportedLocked false
// for every entry below, so hiding a child after its header makes no backend call.
void Facility::hide(const MenuItem* item) {
    uint32_t id = 0;
    Backend* backend = nullptr;
    {
        std::lock_guard<std::mutex> g(lock_);
        Entry* e = of(item);
        if (!e) {
            logFailure("hide entry", "not an entry of this tray");
            return;
        }
        id = e->item.id();
        if (e->hidden) return;
        e->hidden = true;
        const bool shown = exportedLocked(*e);
        e->exported = false;
        if (!shown) return;  // never shown, or gone with its header: nothing to take away
        backend = backend_;
    }
    const std::string step = "hide entry " + std::to_string(id);
    platform::Result<> done;
    guarded(step, [&] { done = backend->removeEntry(id); });
    if (!done) logFailure(step, done.error());
}

// The bytes are written to a file before readiness is checked, so a storage failure is reported
// even before registration.
void Facility::setIcon(std::string_view bytes) {
    const platform::Result<std::string> path = storeIconFile(bytes);
    if (!path) return logFailure("set icon", path.error());
    Backend* b = backend();
    if (!b) return logFailure("set icon", kNotReady);
    platform::Result<> done;
    guarded("set icon", [&] { done = b->setIcon(*path); });
    if (!done) logFailure("set icon", done.error());
}

void Facility::setTooltip(std::string_view text) {
    Backend* b = backend();
    if (!b) return logFailure("set tooltip", kNotReady);
    // The tooltip is a C string on every platform: it ends at a NUL.
    const std::string copy(text.substr(0, text.find('\0')));
    platform::Result<> done;
    guarded("set tooltip", [&] { done = b->setTooltip(copy); });
    if (!done) logFailure("set tooltip", done.error());
}

void Facility::quit() {
    // Only the first Quit acts. Later ones return silently, even when the first found no backend.
    if (quitAsked_.exchange(true)) return;
    Backend* b = backend();
    if (!b) return logFailure("quit", kNotReady);
    guarded("quit", [&] { b->quit(); });
}

// Reached from the backend's UI thread with a menu id. Unknown ids, hidden entries and separators
// are ignored.
void Facility::activate(uint32_t id) {
    std::function<void()> action;
    {
        std::lock_guard<std::mutex> g(lock_);
        const Entry* e = find(id);
        if (!e || e->hidden || e->separator) return;
        // Running a copy outside the lock lets the action call tray functions, which take the
        // lock, and lets setAction replace it meanwhile.
        action = e->action;  // run on a copy, without the lock
    }
    if (action) guarded("action of entry " + std::to_string(id), action);
}

void Facility::runExit() {
    // The exit callback runs at most once, whichever path reaches here first, such as the Win32
    // window's destruction and a session ending.
    if (exited_.exchange(true)) return;
    std::function<void()> onExit;
    {
        std::lock_guard<std::mutex> g(lock_);
        onExit = onExit_;
    }
    if (onExit) guarded("exit callback", onExit);
}

// A copy of the entry taken under the lock. The tooltip stays empty when none was set.
std::optional<EntryInfo> Facility::info(uint32_t id) const {
    std::lock_guard<std::mutex> g(lock_);
    const Entry* e = find(id);
    if (!e) return std::nullopt;
    EntryInfo out;
    out.id = e->item.id();
    out.parent = e->parent;
    out.separator = e->separator;
    out.title = e->title;
    if (e->tooltip) out.tooltip = *e->tooltip;
    out.hidden = e->hidden;
    out.submenu = e->submenu;
    out.inMenu = e->inMenu;
    out.hasAction = bool(e->action);
    return out;
}

// A scan of the whole table in id order, with parent 0 for the root. That matches the id order
// both backends use when placing entries.
std::vector<uint32_t> Facility::menu(uint32_t parent) const {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<uint32_t> out;
    for (const Entry& e : entries_)
        if (e.parent == parent && e.inMenu && !e.hidden) out.push_back(e.item.id());
    return out;
}

size_t Facility::count() const {
    std::lock_guard<std::mutex> g(lock_);
    return entries_.size();
}

}  // namespace

// Prints the loop-ended error only the first time it is seen; every other failure gets its own
// line.
void logFailure(const std::string& step, const std::string& error) {
    // Once the loop has ended every later change fails alike: one line says it.
    static std::atomic<bool> loopEndSaid{false};
    if (error == kLoopEnded && loopEndSaid.exchange(true)) return;
    // One write, so lines from several threads never interleave.
    const std::string line = "tray: " + step + ": " + error + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void registerWith(const BackendFactory& make, std::function<void()> onReady, std::function<void()> onExit) {
    facility().registerWith(make, std::move(onReady), std::move(onExit));
}
void activate(uint32_t id) { facility().activate(id); }
void runExit() { facility().runExit(); }
std::optional<EntryInfo> entryInfo(uint32_t id) { return facility().info(id); }
std::vector<uint32_t> menuEntries(uint32_t parent) { return facility().menu(parent); }
size_t entryCount() { return facility().count(); }
// Gives a fresh table and a fresh, not yet registered state.
void resetForTest() { current.store(new Facility, std::memory_order_release); }

}  // namespace tray::detail

namespace tray {

// The public calls forward to whichever table is current when they run.
void MenuItem::SetAction(std::function<void()> action) { detail::facility().setAction(this, std::move(action)); }
void MenuItem::Hide() { detail::facility().hide(this); }

void SetIcon(std::string_view iconFileBytes) { detail::facility().setIcon(iconFileBytes); }
void SetTooltip(std::string_view text) { detail::facility().setTooltip(text); }
MenuItem* AddMenuItem(std::string_view title, std::string_view tooltip) {
    return detail::facility().add(nullptr, false, title, tooltip);
}
MenuItem* AddSubMenuItem(MenuItem* parent, std::string_view title, std::string_view tooltip) {
    return detail::facility().add(parent, true, title, tooltip);
}
void AddSeparator() { detail::facility().addSeparator(); }
void Quit() { detail::facility().quit(); }

}  // namespace tray
