// The tray's Qt backend: a QSystemTrayIcon with a QMenu, touched on the UI
// thread only; other threads hand their change over and wait.
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "tray/facility.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace tray::qt {

class QtBackend final : public QObject, public detail::Backend {
public:
    QtBackend();

    // Shows the entry, still without an image.
    void show();

    platform::Result<> setIcon(const std::string& path) override;
    platform::Result<> setTooltip(const std::string& text) override;
    platform::Result<> addEntry(uint32_t id, uint32_t parent, const std::string& title) override;
    platform::Result<> addSeparator(uint32_t id) override;
    platform::Result<> removeEntry(uint32_t id) override;
    void quit() override;

private:
    void place(QMenu* menu, QAction* action, uint32_t id);
    bool loopEnded() const;
    template <class F>
    platform::Result<> onUi(F f);

    QSystemTrayIcon* icon_ = nullptr;
    QMenu* root_ = nullptr;  // lives until the process ends
    std::map<uint32_t, QAction*> actions_;
    std::atomic<bool> loopEnded_{false};
};

}  // namespace tray::qt
