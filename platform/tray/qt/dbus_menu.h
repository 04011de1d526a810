// The menu exported as com.canonical.dbusmenu, read from the MenuModel. Lives
// on the UI thread; changes from any thread are announced in one
// LayoutUpdated once they have settled, so a rebuild costs one update.
#pragma once

#include <QDBusContext>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>

#include "dbus_types.h"
#include "menu_model.h"

namespace tray::qt {

class DbusMenu : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    explicit DbusMenu(const MenuModel& model, QObject* parent = nullptr);

    // The label as dbusmenu carries it: '_' marks a mnemonic, so a real one is doubled.
    static QString escapeLabel(const QString& title);

    // Any thread: the model has changed; id's own properties too, when not 0.
    void changed(uint32_t propertiesOf = 0);

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public Q_SLOTS:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames, DbusMenuLayout& layout);
    DbusMenuItemList GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const DbusMenuEventList& events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

Q_SIGNALS:
    void ItemsPropertiesUpdated(const DbusMenuItemList& updatedProps, const DbusMenuItemKeysList& removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    QVariantMap properties(const MenuModel::Item& item, const QStringList& names) const;
    DbusMenuLayout layout(const MenuModel::Item& item, const QStringList& names) const;
    bool shown(int id) const;
    bool handleEvent(int id, const QString& eventId);
    void flush();

    const MenuModel& model_;
    QTimer timer_;
    std::mutex pendingLock_;
    bool pending_ = false;
    std::chrono::steady_clock::time_point firstChange_, lastChange_;
    std::set<uint32_t> propertiesChanged_;
};

}  // namespace tray::qt
