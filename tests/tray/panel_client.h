// The panel side of a tray, for tests: finds the items registered with the
// StatusNotifierWatcher, reads their StatusNotifierItem properties, reads and
// clicks their com.canonical.dbusmenu menu, and notices an item leaving.
// Synchronous calls on the session bus; waits spin the caller's event loop.
#pragma once

#include <functional>

#include <QDBusConnection>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace traypanel {

// A dbusmenu label as a panel shows it: "__" is one '_', a single '_' marks
// the next character as the mnemonic and is not shown.
QString renderLabel(const QString& label);

// One node of a dbusmenu layout.
struct MenuNode {
    int id = 0;
    QString label;           // as a panel shows it (see renderLabel)
    bool separator = false;  // "type" is "separator"
    bool visible = true;
    bool enabled = true;
    bool submenu = false;  // "children-display" is "submenu"
    QVariantMap properties;
    QList<MenuNode> children;

    // The first node below this one (depth first) with this label, or null.
    const MenuNode* find(const QString& label) const;
    // The children a panel would show: visible ones only.
    QList<MenuNode> shown() const;
};

struct IconPixmap {
    int width = 0, height = 0;
    QByteArray argb;  // ARGB32, network byte order, as on the bus
    QImage image() const;
};

struct ToolTip {
    QString iconName;
    QList<IconPixmap> iconPixmaps;
    QString title;
    QString text;
};

// One registered item, "service/path" as the watcher lists it.
class Item {
public:
    Item() = default;
    Item(QDBusConnection bus, const QString& registration);

    bool isValid() const { return !service_.isEmpty(); }
    QString registration() const { return service_ + path_; }
    QString service() const { return service_; }
    QString path() const { return path_; }

    // A StatusNotifierItem property; an invalid QVariant when it cannot be read.
    QVariant property(const QString& name, QString* error = nullptr) const;
    QString title() const;
    QString status() const;
    QString iconName() const;
    QList<IconPixmap> iconPixmaps() const;
    ToolTip toolTip() const;
    QString menuPath() const;  // the "Menu" object path

    // GetLayout(0, -1, []) of the item's menu. Sets *ok false (and *error) on failure.
    MenuNode menu(bool* ok = nullptr, QString* error = nullptr) const;
    // Event(id, "clicked", 0, timestamp) to the item's menu.
    bool click(int id, QString* error = nullptr) const;
    // The item's Activate(x, y): a left click on the icon.
    bool activate(int x, int y, QString* error = nullptr) const;

private:
    QDBusConnection bus_{QString()};
    QString service_, path_;
};

class Panel : public QObject {
    Q_OBJECT
public:
    explicit Panel(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // Whether a watcher owns org.kde.StatusNotifierWatcher.
    bool watcherPresent() const;
    // The watcher's RegisteredStatusNotifierItems.
    QStringList registrations() const;
    // Waits until an item is registered (one not in `besides`) and returns it.
    Item waitForItem(int timeoutMs = 10000, const QStringList& besides = {});
    // Waits until the item's registration is gone from the watcher.
    bool waitForGone(const Item& item, int timeoutMs = 10000);
    // Waits until the menu satisfies pred; returns the last layout read.
    template <class Pred>
    MenuNode waitForMenu(const Item& item, Pred pred, int timeoutMs = 5000);

signals:
    void itemRegistered(const QString& registration);
    void itemUnregistered(const QString& registration);

private slots:
    void onRegistered(const QString& registration);
    void onUnregistered(const QString& registration);

private:
    bool spinUntil(const std::function<bool()>& done, int timeoutMs);
    QDBusConnection bus_;
    QStringList gone_;
};

template <class Pred>
MenuNode Panel::waitForMenu(const Item& item, Pred pred, int timeoutMs) {
    MenuNode last;
    spinUntil(
        [&] {
            bool ok = false;
            last = item.menu(&ok);
            return ok && pred(last);
        },
        timeoutMs);
    return last;
}

}  // namespace traypanel
