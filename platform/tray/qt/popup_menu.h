// The shown menu as a QMenu, filled from the MenuModel each time it opens: the
// XEmbed icon's context menu, and the popup a panel asks for without dbusmenu.
#pragma once

#include <QObject>
#include <QPoint>

#include <cstdint>
#include <memory>

#include "menu_model.h"

class QMenu;

namespace tray::qt {

class PopupMenu : public QObject {
public:
    explicit PopupMenu(const MenuModel& model, QObject* parent = nullptr);
    ~PopupMenu() override;

    QMenu* root() const { return root_.get(); }
    // Opens the root menu with its bottom-left corner at the point.
    void popupAt(QPoint point);

private:
    void fill(QMenu* menu, uint32_t id);

    const MenuModel& model_;
    std::unique_ptr<QMenu> root_;
};

}  // namespace tray::qt
