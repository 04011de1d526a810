// Inside of the tray-icon facility: the entry table behind tray.h and the
// interface of the backend that shows it. Plain C++; the backend (Qt, Win32)
// lives beside it and is the only part that touches the toolkit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace tray::detail {

// What the facility asks of the toolkit. The facility never holds its lock
// while calling these. Every call returns once its change is visible
// (or has failed); each may come from any thread.
class Backend {
public:
    virtual ~Backend() = default;
    // Loads the icon from the file at path.
    virtual platform::Result<> setIcon(const std::string& path) = 0;
    virtual platform::Result<> setTooltip(const std::string& text) = 0;
    // Places entry id in the root menu (parent 0) or in parent's submenu, made
    // on its first sub-entry, among its siblings in ascending id.
    virtual platform::Result<> addEntry(uint32_t id, uint32_t parent, const std::string& title) = 0;
    virtual platform::Result<> addSeparator(uint32_t id) = 0;
    // Takes entry id out of its menu for good.
    virtual platform::Result<> removeEntry(uint32_t id) = 0;
    // On the UI thread, before it returns (another thread waits for it):
    // removes the icon, calls runExit() and ends the UI thread's loop.
    virtual void quit() = 0;
};

// Makes the backend, on the registering thread, or tells why it cannot.
using BackendFactory = std::function<platform::Result<std::unique_ptr<Backend>>()>;

// The registration behind tray::Register: once per process. After a failure
// the table keeps working and every later call logs that the tray is not ready.
void registerWith(const BackendFactory& make, std::function<void()> onReady, std::function<void()> onExit);

// For the backend, on the UI thread: the user picked entry id; runs its action
// when it has one and is not hidden.
void activate(uint32_t id);
// For the backend, on the UI thread, when the icon has gone at quit.
void runExit();

// What a backend fails with once the UI thread's loop has ended; logged once.
inline constexpr const char* kLoopEnded = "the UI thread's loop has ended";

// One line to the standard error stream: "tray: <step>: <error>".
void logFailure(const std::string& step, const std::string& error);

// What the table holds about one entry or separator.
struct EntryInfo {
    uint32_t id = 0;
    uint32_t parent = 0;  // 0: the root menu
    bool separator = false;
    std::string title, tooltip;
    bool hidden = false;
    bool submenu = false;  // header of a submenu
    bool inMenu = false;   // placed; false after a failed add
    bool hasAction = false;
};
std::optional<EntryInfo> entryInfo(uint32_t id);
// The entries shown in a menu (0: the root menu), in the order shown.
std::vector<uint32_t> menuEntries(uint32_t parent);
// Entries and separators made so far.
size_t entryCount();

// Tests only: starts a fresh, unregistered table (ids from 1). Entries of the
// previous table stay allocated but belong to nothing.
void resetForTest();

}  // namespace tray::detail
