// Qt's QSystemTrayIcon on an XEmbed system tray.
#include "xembed_icon.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>

#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

namespace tray::qt {

XembedIcon::XembedIcon(QMenu* menu, QObject* parent) : QObject(parent), icon_(std::make_unique<QSystemTrayIcon>()) {
    icon_->setContextMenu(menu);
    // Left and double clicks do nothing: activated() stays unconnected.
}

XembedIcon::~XembedIcon() = default;

bool XembedIcon::trayPresent() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return false;
    static const char kSelection[] = "_NET_SYSTEM_TRAY_S0";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(kSelection)), kSelection), nullptr);
    if (!atom) return false;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE) return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    if (!owner) return false;
    const bool present = owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return present;
}

void XembedIcon::setIcon(const QIcon& icon) {
    icon_->setIcon(icon);
    if (shown_) icon_->show();
}
void XembedIcon::setToolTip(const QString& text) { icon_->setToolTip(text); }

void XembedIcon::show() {
    // Shown before its image comes, Qt would warn; the image follows from set icon.
    if (!icon_->icon().isNull()) icon_->show();
    shown_ = true;
}
void XembedIcon::hide() {
    shown_ = false;
    icon_->hide();
}

}  // namespace tray::qt
