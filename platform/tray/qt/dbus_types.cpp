// Marshalling of the tray's D-Bus structures.
#include "dbus_types.h"

#include <QDBusMetaType>

namespace tray::qt {

void registerDbusTypes() {
    static const bool once = [] {
        qDBusRegisterMetaType<DbusImage>();
        qDBusRegisterMetaType<DbusImageList>();
        qDBusRegisterMetaType<DbusToolTip>();
        qDBusRegisterMetaType<DbusMenuLayout>();
        qDBusRegisterMetaType<DbusMenuItem>();
        qDBusRegisterMetaType<DbusMenuItemList>();
        qDBusRegisterMetaType<DbusMenuItemKeys>();
        qDBusRegisterMetaType<DbusMenuItemKeysList>();
        qDBusRegisterMetaType<DbusMenuEvent>();
        qDBusRegisterMetaType<DbusMenuEventList>();
        // The exported classes name these types without their namespace.
        qRegisterMetaType<DbusImage>("DbusImage");
        qRegisterMetaType<DbusImageList>("DbusImageList");
        qRegisterMetaType<DbusToolTip>("DbusToolTip");
        qRegisterMetaType<DbusMenuLayout>("DbusMenuLayout");
        qRegisterMetaType<DbusMenuItem>("DbusMenuItem");
        qRegisterMetaType<DbusMenuItemList>("DbusMenuItemList");
        qRegisterMetaType<DbusMenuItemKeys>("DbusMenuItemKeys");
        qRegisterMetaType<DbusMenuItemKeysList>("DbusMenuItemKeysList");
        qRegisterMetaType<DbusMenuEvent>("DbusMenuEvent");
        qRegisterMetaType<DbusMenuEventList>("DbusMenuEventList");
        return true;
    }();
    (void)once;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DbusImage& v) {
    arg.beginStructure();
    arg << v.width << v.height << v.pixels;
    arg.endStructure();
    return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, DbusImage& v) {
    arg.beginStructure();
    arg >> v.width >> v.height >> v.pixels;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DbusToolTip& v) {
    arg.beginStructure();
    arg << v.iconName << v.images << v.title << v.text;
    arg.endStructure();
    return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, DbusToolTip& v) {
    arg.beginStructure();
    arg >> v.iconName >> v.images >> v.title >> v.text;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DbusMenuLayout& v) {
    arg.beginStructure();
    arg << v.id << v.properties;
    arg.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const DbusMenuLayout& child : v.children) arg << QDBusVariant(QVariant::fromValue(child));
    arg.endArray();
    arg.endStructure();
    return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, DbusMenuLayout& v) {
    arg.beginStructure();
    arg >> v.id >> v.properties;
    v.children.clear();
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        DbusMenuLayout node;
        child.variant().value<QDBusArgument>() >> node;
        v.children << node;
    }
    arg.endArray();
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DbusMenuItem& v) {
    arg.beginStructure();
    arg << v.id << v.properties;
    arg.endStructure();
    return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, DbusMenuItem& v) {
    arg.beginStructure();
    arg >> v.id >> v.properties;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DbusMenuItemKeys& v) {
    arg.beginStructure();
    arg << v.id << v.names;
    arg.endStructure();
    return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, DbusMenuItemKeys& v) {
    arg.beginStructure();
    arg >> v.id >> v.names;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DbusMenuEvent& v) {
    arg.beginStructure();
    arg << v.id << v.eventId << v.data << v.timestamp;
    arg.endStructure();
    return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, DbusMenuEvent& v) {
    arg.beginStructure();
    arg >> v.id >> v.eventId >> v.data >> v.timestamp;
    arg.endStructure();
    return arg;
}

}  // namespace tray::qt
