// The fallback for a desktop with an XEmbed system tray but no
// StatusNotifierWatcher: Qt's QSystemTrayIcon, made only when needed, so that
// Qt never exports an item of its own beside ours.
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace tray::qt {

class XembedIcon : public QObject {
public:
    XembedIcon(QMenu* menu, QObject* parent = nullptr);
    ~XembedIcon() override;

    // Whether the X display has a system tray (_NET_SYSTEM_TRAY_S0 has an owner).
    static bool trayPresent();

    void setIcon(const QIcon& icon);
    void setToolTip(const QString& text);
    void show();
    void hide();

private:
    std::unique_ptr<QSystemTrayIcon> icon_;
    bool shown_ = false;  // asked to show; waits for its image
};

}  // namespace tray::qt
