#include "panel_client.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace traypanel {
namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

QList<IconPixmap> readPixmaps(const QDBusArgument& arg) {
    QList<IconPixmap> out;
    arg.beginArray();
    while (!arg.atEnd()) {
        IconPixmap p;
        arg.beginStructure();
        arg >> p.width >> p.height >> p.argb;
        arg.endStructure();
        out << p;
    }
    arg.endArray();
    return out;
}

MenuNode readNode(const QDBusArgument& arg) {
    MenuNode n;
    arg.beginStructure();
    arg >> n.id >> n.properties;
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        n.children << readNode(child.variant().value<QDBusArgument>());
    }
    arg.endArray();
    arg.endStructure();
    n.label = renderLabel(n.properties.value(QStringLiteral("label")).toString());
    n.separator = n.properties.value(QStringLiteral("type")).toString() == QLatin1String("separator");
    n.visible = n.properties.value(QStringLiteral("visible"), true).toBool();
    n.enabled = n.properties.value(QStringLiteral("enabled"), true).toBool();
    n.submenu = n.properties.value(QStringLiteral("children-display")).toString() == QLatin1String("submenu");
    return n;
}

}  // namespace

QString renderLabel(const QString& label) {
    QString out;
    out.reserve(label.size());
    for (qsizetype i = 0; i < label.size(); ++i) {
        if (label.at(i) != QLatin1Char('_')) {
            out += label.at(i);
        } else if (i + 1 < label.size() && label.at(i + 1) == QLatin1Char('_')) {
            out += QLatin1Char('_');
            ++i;
        }
    }
    return out;
}

const MenuNode* MenuNode::find(const QString& wanted) const {
    for (const MenuNode& c : children) {
        if (!c.separator && c.label == wanted) return &c;
        if (const MenuNode* below = c.find(wanted)) return below;
    }
    return nullptr;
}

QList<MenuNode> MenuNode::shown() const {
    QList<MenuNode> out;
    for (const MenuNode& c : children)
        if (c.visible) out << c;
    return out;
}

QImage IconPixmap::image() const {
    if (width <= 0 || height <= 0 || argb.size() != qsizetype(width) * height * 4) return {};
    QImage img(width, height, QImage::Format_ARGB32);
    const auto* p = reinterpret_cast<const uchar*>(argb.constData());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, p += 4) img.setPixel(x, y, qRgba(p[1], p[2], p[3], p[0]));
    return img;
}

Item::Item(QDBusConnection bus, const QString& registration) : bus_(bus) {
    const qsizetype slash = registration.indexOf(QLatin1Char('/'));
    if (slash <= 0) return;
    service_ = registration.left(slash);
    path_ = registration.mid(slash);
}

QVariant Item::property(const QString& name, QString* error) const {
    QDBusMessage call = QDBusMessage::createMethodCall(service_, path_, kProperties, QStringLiteral("Get"));
    call << kItemInterface << name;
    const QDBusMessage reply = bus_.call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        if (error) *error = reply.errorName() + QLatin1String(": ") + reply.errorMessage();
        return {};
    }
    return reply.arguments().first().value<QDBusVariant>().variant();
}

QString Item::title() const { return property(QStringLiteral("Title")).toString(); }
QString Item::status() const { return property(QStringLiteral("Status")).toString(); }
QString Item::iconName() const { return property(QStringLiteral("IconName")).toString(); }

QList<IconPixmap> Item::iconPixmaps() const {
    const QVariant v = property(QStringLiteral("IconPixmap"));
    if (!v.canConvert<QDBusArgument>()) return {};
    return readPixmaps(v.value<QDBusArgument>());
}

ToolTip Item::toolTip() const {
    ToolTip t;
    const QVariant v = property(QStringLiteral("ToolTip"));
    if (!v.canConvert<QDBusArgument>()) return t;
    const QDBusArgument arg = v.value<QDBusArgument>();
    arg.beginStructure();
    arg >> t.iconName;
    t.iconPixmaps = readPixmaps(arg);
    arg >> t.title >> t.text;
    arg.endStructure();
    return t;
}

QString Item::menuPath() const { return property(QStringLiteral("Menu")).value<QDBusObjectPath>().path(); }

MenuNode Item::menu(bool* ok, QString* error) const {
    if (ok) *ok = false;
    const QString path = menuPath();
    if (path.isEmpty()) {
        if (error) *error = QStringLiteral("the item has no menu");
        return {};
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service_, path, kMenuInterface, QStringLiteral("GetLayout"));
    call << 0 << -1 << QStringList();
    const QDBusMessage reply = bus_.call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) {
        if (error) *error = reply.errorName() + QLatin1String(": ") + reply.errorMessage();
        return {};
    }
    if (ok) *ok = true;
    return readNode(reply.arguments().at(1).value<QDBusArgument>());
}

bool Item::click(int id, QString* error) const {
    QDBusMessage call = QDBusMessage::createMethodCall(service_, menuPath(), kMenuInterface, QStringLiteral("Event"));
    call << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(QVariant(0)))
         << uint(QDateTime::currentSecsSinceEpoch());
    const QDBusMessage reply = bus_.call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
    if (error) *error = reply.errorName() + QLatin1String(": ") + reply.errorMessage();
    return false;
}

bool Item::activate(int x, int y, QString* error) const {
    QDBusMessage call = QDBusMessage::createMethodCall(service_, path_, kItemInterface, QStringLiteral("Activate"));
    call << x << y;
    const QDBusMessage reply = bus_.call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
    if (error) *error = reply.errorName() + QLatin1String(": ") + reply.errorMessage();
    return false;
}

Panel::Panel(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(bus) {
    bus_.connect(kWatcherService, kWatcherPath, kWatcherService, QStringLiteral("StatusNotifierItemRegistered"), this,
                 SLOT(onRegistered(QString)));
    bus_.connect(kWatcherService, kWatcherPath, kWatcherService, QStringLiteral("StatusNotifierItemUnregistered"), this,
                 SLOT(onUnregistered(QString)));
}

bool Panel::watcherPresent() const { return bus_.interface()->isServiceRegistered(kWatcherService); }

QStringList Panel::registrations() const {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kProperties, QStringLiteral("Get"));
    call << kWatcherService << QStringLiteral("RegisteredStatusNotifierItems");
    const QDBusMessage reply = bus_.call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first().value<QDBusVariant>().variant().toStringList();
}

Item Panel::waitForItem(int timeoutMs, const QStringList& besides) {
    QString found;
    spinUntil(
        [&] {
            for (const QString& r : registrations())
                if (!besides.contains(r)) {
                    found = r;
                    return true;
                }
            return false;
        },
        timeoutMs);
    return found.isEmpty() ? Item() : Item(bus_, found);
}

bool Panel::waitForGone(const Item& item, int timeoutMs) {
    return spinUntil(
        [&] {
            return gone_.contains(item.registration()) || !registrations().contains(item.registration()) ||
                   !bus_.interface()->isServiceRegistered(item.service());
        },
        timeoutMs);
}

void Panel::onRegistered(const QString& registration) {
    gone_.removeAll(registration);
    emit itemRegistered(registration);
}

void Panel::onUnregistered(const QString& registration) {
    gone_ << registration;
    emit itemUnregistered(registration);
}

bool Panel::spinUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (done()) return true;
        if (deadline.hasExpired()) return false;
        QEventLoop loop;
        QTimer::singleShot(25, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

}  // namespace traypanel
