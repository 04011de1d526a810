// org.kde.StatusNotifierItem for the tray icon.
#include "status_notifier_item.h"

#include <QGuiApplication>

namespace tray::qt {

StatusNotifierItem::StatusNotifierItem(const QString& id, const QString& menuPath, QObject* parent)
    : QObject(parent), id_(id), menuPath_(menuPath) {
    registerDbusTypes();
}

QString StatusNotifierItem::title() const { return QGuiApplication::applicationDisplayName(); }

void StatusNotifierItem::setImages(const DbusImageList& images) {
    images_ = images;
    Q_EMIT NewIcon();
}

void StatusNotifierItem::setToolTip(const QString& text) {
    toolTip_ = text;
    Q_EMIT NewToolTip();
}

void StatusNotifierItem::ContextMenu(int x, int y) {
    if (contextMenu_) contextMenu_(x, y);
}

// Left and double clicks, the middle button and the wheel do nothing.
void StatusNotifierItem::Activate(int, int) {}
void StatusNotifierItem::SecondaryActivate(int, int) {}
void StatusNotifierItem::Scroll(int, const QString&) {}

}  // namespace tray::qt
