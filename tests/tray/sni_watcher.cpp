// A StatusNotifierWatcher for the test desktop: owns org.kde.StatusNotifierWatcher
// on the session bus and keeps the list of registered items and hosts, as a
// panel's watcher does. It reports a host as present from the start, since
// Qt exports its tray icon over StatusNotifierItem only when a host is there.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QStringList>

#include <cstdio>

class Watcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    explicit Watcher(const QDBusConnection& bus) : bus_(bus), names_(this) {
        names_.setConnection(bus_);
        names_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        connect(&names_, &QDBusServiceWatcher::serviceUnregistered, this, &Watcher::nameGone);
    }

    QStringList items() const { return items_; }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public slots:
    // service: a bus name (the item at /StatusNotifierItem) or an object path
    // on the caller's own connection.
    void RegisterStatusNotifierItem(const QString& service) {
        QString name = service, path = QStringLiteral("/StatusNotifierItem");
        if (service.startsWith(QLatin1Char('/'))) {
            name = message().service();
            path = service;
        }
        if (name.isEmpty() || !bus_.interface()->isServiceRegistered(name)) {
            sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such service: ") + service);
            return;
        }
        const QString id = name + path;
        if (items_.contains(id)) return;
        items_.append(id);
        names_.addWatchedService(name);
        std::printf("item registered: %s\n", qPrintable(id));
        std::fflush(stdout);
        emit StatusNotifierItemRegistered(id);
    }

    void RegisterStatusNotifierHost(const QString& service) {
        if (hosts_.contains(service)) return;
        hosts_.append(service);
        names_.addWatchedService(service);
        emit StatusNotifierHostRegistered();
    }

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    void nameGone(const QString& name) {
        for (qsizetype i = items_.size() - 1; i >= 0; --i) {
            const QString id = items_.at(i);
            if (id.left(id.indexOf(QLatin1Char('/'))) != name) continue;
            items_.removeAt(i);
            std::printf("item unregistered: %s\n", qPrintable(id));
            std::fflush(stdout);
            emit StatusNotifierItemUnregistered(id);
        }
        if (hosts_.removeAll(name) > 0) emit StatusNotifierHostUnregistered();
        names_.removeWatchedService(name);
    }

    QDBusConnection bus_;
    QDBusServiceWatcher names_;
    QStringList items_, hosts_;
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "sni_watcher: no session bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    Watcher watcher(bus);
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties)) {
        std::fprintf(stderr, "sni_watcher: cannot export the watcher object\n");
        return 1;
    }
    if (!bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        std::fprintf(stderr, "sni_watcher: cannot own org.kde.StatusNotifierWatcher: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    return app.exec();
}

#include "sni_watcher.moc"
