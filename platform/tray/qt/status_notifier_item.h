// The tray icon exported as org.kde.StatusNotifierItem: icon images, tooltip,
// title and the path of its dbusmenu. Lives on the UI thread. Left and
// double clicks do nothing; a panel without dbusmenu asks for the popup.
#pragma once

#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>

#include <functional>

#include "dbus_types.h"

namespace tray::qt {

class StatusNotifierItem : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ emptyText)
    Q_PROPERTY(QString IconName READ emptyText)
    Q_PROPERTY(DbusImageList IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyText)
    Q_PROPERTY(DbusImageList OverlayIconPixmap READ noImages)
    Q_PROPERTY(QString AttentionIconName READ emptyText)
    Q_PROPERTY(DbusImageList AttentionIconPixmap READ noImages)
    Q_PROPERTY(QString AttentionMovieName READ emptyText)
    Q_PROPERTY(DbusToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    StatusNotifierItem(const QString& id, const QString& menuPath, QObject* parent = nullptr);

    void setImages(const DbusImageList& images);
    void setToolTip(const QString& text);
    // What ContextMenu(x, y) runs: the popup menu at that point.
    void onContextMenu(std::function<void(int, int)> show) { contextMenu_ = std::move(show); }

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return id_; }
    QString title() const;
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString emptyText() const { return {}; }
    DbusImageList iconPixmap() const { return images_; }
    DbusImageList noImages() const { return {}; }
    DbusToolTip toolTip() const { return DbusToolTip{{}, {}, toolTip_, {}}; }
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return menuPath_; }

public Q_SLOTS:
    void ContextMenu(int x, int y);
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void Scroll(int delta, const QString& orientation);

Q_SIGNALS:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    QString id_;
    QDBusObjectPath menuPath_;
    DbusImageList images_;
    QString toolTip_;
    std::function<void(int, int)> contextMenu_;
};

}  // namespace tray::qt
