// The tray-icon facility: a notification-area icon with a popup menu. Every
// operation may be called from any thread. A failed operation writes one line
// to the standard error stream and the caller carries on.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace tray {

// A menu entry. Entries live until the process ends, hidden ones included,
// so a pointer to one stays valid for the whole run.
class MenuItem {
public:
    // Shared by entries and separators, from 1, never reused.
    uint32_t id() const { return id_; }
    // The function the facility runs on the UI thread when the user picks the
    // entry. Before it is set, picking the entry does nothing.
    void SetAction(std::function<void()> action);
    // Leaves its menu for good; the entry stays in the facility's table.
    void Hide();

    explicit MenuItem(uint32_t id) : id_(id) {}
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

private:
    uint32_t id_;
};

// Registration for a message loop that is not the facility's own (the shell
// runs it on this thread). Sets up the icon entry, without image or tooltip,
// and the empty root menu. onReady runs on a task of its own after a
// successful registration; onExit runs on the UI thread when the tray ends.
void Register(std::function<void()> onReady, std::function<void()> onExit);

// Icon from the bytes of an icon file. The bytes are copied to a folder only
// the user can enter, under a name made from their MD5 digest, reused while
// that file holds exactly these bytes, never deleted, and loaded from there.
void SetIcon(std::string_view iconFileBytes);
void SetTooltip(std::string_view text);

// A new entry at the end of the root menu.
MenuItem* AddMenuItem(std::string_view title, std::string_view tooltip);
// A new entry at the end of parent's submenu (the root menu when parent is
// null); parent becomes a submenu header with its first sub-entry.
MenuItem* AddSubMenuItem(MenuItem* parent, std::string_view title, std::string_view tooltip);
// A separator at the end of the root menu.
void AddSeparator();

// Ends the tray on its first call: removes the icon, runs onExit and ends the
// UI thread's message loop. On the UI thread all of it is done when Quit
// returns; from another thread it is handed to the UI thread and waited for.
// Later calls do nothing.
void Quit();

}  // namespace tray
