// The menu as the panel sees it: only the entries that show, each under its
// parent in ascending id. Changed from any thread under its own lock and read
// by the exporters on the UI thread; a hidden entry leaves no trace here.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/result.h"

namespace tray::qt {

class MenuModel {
public:
    // A copy of a node and, as far as asked, the nodes below it.
    struct Item {
        uint32_t id = 0;  // 0: the root menu
        bool separator = false;
        bool submenu = false;  // a header: it has had a sub-entry
        std::string title;
        std::vector<Item> children;  // in the order shown
    };

    MenuModel();

    // Places entry id under parent (0: the root menu) among its siblings in
    // ascending id; *madeSubmenu tells whether parent has just become a header.
    platform::Result<> addEntry(uint32_t id, uint32_t parent, const std::string& title, bool* madeSubmenu);
    platform::Result<> addSeparator(uint32_t id);
    // Takes the entry and everything below it out for good.
    platform::Result<> remove(uint32_t id);

    // Bumped by every change.
    uint32_t revision() const;
    // The node id with depth levels below it (-1: all); false when id is not shown.
    bool snapshot(uint32_t id, int depth, Item* out) const;
    // Every id shown, the root's 0 included.
    std::vector<uint32_t> ids() const;

private:
    struct Node {
        uint32_t parent = 0;
        bool separator = false;
        bool submenu = false;
        std::string title;
        std::set<uint32_t> children;
    };
    void copyLocked(uint32_t id, const Node& n, int depth, Item* out) const;
    void eraseLocked(uint32_t id);

    mutable std::mutex lock_;
    std::unordered_map<uint32_t, Node> nodes_;
    uint32_t revision_ = 1;
};

}  // namespace tray::qt
