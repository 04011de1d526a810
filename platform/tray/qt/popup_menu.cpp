// A QMenu over the shown menu, rebuilt on opening; picks run the facility's action.
#include "popup_menu.h"

#include <QAction>
#include <QMenu>

#include "tray/facility.h"

namespace tray::qt {

PopupMenu::PopupMenu(const MenuModel& model, QObject* parent)
    : QObject(parent), model_(model), root_(std::make_unique<QMenu>()) {
    connect(root_.get(), &QMenu::aboutToShow, this, [this] { fill(root_.get(), 0); });
}

PopupMenu::~PopupMenu() = default;

void PopupMenu::popupAt(QPoint point) {
    fill(root_.get(), 0);
    root_->popup(point - QPoint(0, root_->sizeHint().height()));
}

void PopupMenu::fill(QMenu* menu, uint32_t id) {
    // Submenus of the last opening are children of this menu: go with them.
    for (QMenu* old : menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) old->deleteLater();
    menu->clear();
    MenuModel::Item item;
    if (!model_.snapshot(id, 1, &item)) return;
    for (const MenuModel::Item& child : item.children) {
        if (child.separator) {
            menu->addSeparator();
            continue;
        }
        // '&' marks a mnemonic in a QMenu: a real one is doubled.
        const QString text = QString::fromStdString(child.title).replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction* action = menu->addAction(text);
        const uint32_t childId = child.id;
        if (child.submenu) {
            auto* sub = new QMenu(menu);
            connect(sub, &QMenu::aboutToShow, this, [this, sub, childId] { fill(sub, childId); });
            action->setMenu(sub);
        } else {
            connect(action, &QAction::triggered, this, [childId] { detail::activate(childId); });
        }
    }
}

}  // namespace tray::qt
