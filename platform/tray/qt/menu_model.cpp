// The shown menu behind the dbusmenu export and the popup menu.
#include "menu_model.h"

namespace tray::qt {

MenuModel::MenuModel() { nodes_[0].submenu = true; }

platform::Result<> MenuModel::addEntry(uint32_t id, uint32_t parent, const std::string& title, bool* madeSubmenu) {
    std::lock_guard<std::mutex> g(lock_);
    if (id == 0 || nodes_.count(id)) return platform::fail("entry " + std::to_string(id) + " is in the menu already");
    auto p = nodes_.find(parent);
    if (p == nodes_.end() || p->second.separator)
        return platform::fail("the parent entry " + std::to_string(parent) + " is not in the menu");
    *madeSubmenu = !p->second.submenu;
    p->second.submenu = true;
    p->second.children.insert(id);
    Node& n = nodes_[id];
    n.parent = parent;
    n.title = title;
    ++revision_;
    return {};
}

platform::Result<> MenuModel::addSeparator(uint32_t id) {
    std::lock_guard<std::mutex> g(lock_);
    if (id == 0 || nodes_.count(id)) return platform::fail("entry " + std::to_string(id) + " is in the menu already");
    nodes_[0].children.insert(id);
    nodes_[id].separator = true;
    ++revision_;
    return {};
}

platform::Result<> MenuModel::remove(uint32_t id) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = nodes_.find(id);
    if (id == 0 || it == nodes_.end()) return platform::fail("entry " + std::to_string(id) + " is not in the menu");
    nodes_[it->second.parent].children.erase(id);
    eraseLocked(id);
    ++revision_;
    return {};
}

void MenuModel::eraseLocked(uint32_t id) {
    auto it = nodes_.find(id);
    if (it == nodes_.end()) return;
    const std::set<uint32_t> children = std::move(it->second.children);
    nodes_.erase(it);
    for (uint32_t child : children) eraseLocked(child);
}

uint32_t MenuModel::revision() const {
    std::lock_guard<std::mutex> g(lock_);
    return revision_;
}

bool MenuModel::snapshot(uint32_t id, int depth, Item* out) const {
    std::lock_guard<std::mutex> g(lock_);
    auto it = nodes_.find(id);
    if (it == nodes_.end()) return false;
    copyLocked(id, it->second, depth, out);
    return true;
}

void MenuModel::copyLocked(uint32_t id, const Node& n, int depth, Item* out) const {
    out->id = id;
    out->separator = n.separator;
    out->submenu = n.submenu;
    out->title = n.title;
    out->children.clear();
    if (depth == 0) return;
    out->children.resize(n.children.size());
    size_t i = 0;
    for (uint32_t child : n.children)
        copyLocked(child, nodes_.at(child), depth < 0 ? -1 : depth - 1, &out->children[i++]);
}

std::vector<uint32_t> MenuModel::ids() const {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<uint32_t> out;
    out.reserve(nodes_.size());
    for (const auto& [id, n] : nodes_) out.push_back(id);
    return out;
}

}  // namespace tray::qt
