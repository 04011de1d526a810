// The structures that StatusNotifierItem and com.canonical.dbusmenu put on
// the bus, with their Qt D-Bus marshalling.
#pragma once

#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tray::qt {

// (iiay): width, height, ARGB32 pixels in network byte order.
struct DbusImage {
    int width = 0;
    int height = 0;
    QByteArray pixels;
};
using DbusImageList = QList<DbusImage>;

// (sa(iiay)ss)
struct DbusToolTip {
    QString iconName;
    DbusImageList images;
    QString title;
    QString text;
};

// (ia{sv}av): a menu node with its children, each wrapped in a variant.
struct DbusMenuLayout {
    int id = 0;
    QVariantMap properties;
    QList<DbusMenuLayout> children;
};

// (ia{sv})
struct DbusMenuItem {
    int id = 0;
    QVariantMap properties;
};
using DbusMenuItemList = QList<DbusMenuItem>;

// (ias)
struct DbusMenuItemKeys {
    int id = 0;
    QStringList names;
};
using DbusMenuItemKeysList = QList<DbusMenuItemKeys>;

// (isvu)
struct DbusMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using DbusMenuEventList = QList<DbusMenuEvent>;

// Registers every type above with Qt D-Bus; once, before the first export.
void registerDbusTypes();

QDBusArgument& operator<<(QDBusArgument& arg, const DbusImage& v);
const QDBusArgument& operator>>(const QDBusArgument& arg, DbusImage& v);
QDBusArgument& operator<<(QDBusArgument& arg, const DbusToolTip& v);
const QDBusArgument& operator>>(const QDBusArgument& arg, DbusToolTip& v);
QDBusArgument& operator<<(QDBusArgument& arg, const DbusMenuLayout& v);
const QDBusArgument& operator>>(const QDBusArgument& arg, DbusMenuLayout& v);
QDBusArgument& operator<<(QDBusArgument& arg, const DbusMenuItem& v);
const QDBusArgument& operator>>(const QDBusArgument& arg, DbusMenuItem& v);
QDBusArgument& operator<<(QDBusArgument& arg, const DbusMenuItemKeys& v);
const QDBusArgument& operator>>(const QDBusArgument& arg, DbusMenuItemKeys& v);
QDBusArgument& operator<<(QDBusArgument& arg, const DbusMenuEvent& v);
const QDBusArgument& operator>>(const QDBusArgument& arg, DbusMenuEvent& v);

}  // namespace tray::qt

Q_DECLARE_METATYPE(tray::qt::DbusImage)
Q_DECLARE_METATYPE(tray::qt::DbusToolTip)
Q_DECLARE_METATYPE(tray::qt::DbusMenuLayout)
Q_DECLARE_METATYPE(tray::qt::DbusMenuItem)
Q_DECLARE_METATYPE(tray::qt::DbusMenuItemKeys)
Q_DECLARE_METATYPE(tray::qt::DbusMenuEvent)
