// The tray's Qt backend: QSystemTrayIcon with a QMenu, which Qt exports over
// StatusNotifierItem and dbusmenu (or an XEmbed tray). Qt objects are touched
// on the UI thread only; other threads hand their change over and wait.
#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSemaphore>
#include <QSystemTrayIcon>
#include <QThread>

#include <atomic>
#include <map>
#include <memory>

#include "qtplatform/application.h"
#include "tray/facility.h"
#include "tray/systray.h"

namespace {

using tray::detail::Error;

constexpr const char* kIdProperty = "orbelTrayId";
constexpr qsizetype kTooltipUnits = 127;  // 128 with the terminator, as the Windows field

class QtBackend final : public QObject, public tray::detail::Backend {
public:
    QtBackend() {
        root_ = new QMenu();
        icon_ = new QSystemTrayIcon(this);
        icon_->setContextMenu(root_);
        // Left and double clicks do nothing: activated() stays unconnected.
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { loopEnded_ = true; });
    }

    void show() {
        // The entry exists from registration on, still without an image; Qt
        // warns about that, and the warning would be the only line it writes.
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler([](QtMsgType t, const QMessageLogContext& c, const QString& m) {
            if (t == QtWarningMsg && m.startsWith(QLatin1String("QSystemTrayIcon::setVisible: No Icon set"))) return;
            if (previous) previous(t, c, m);
        });
        icon_->show();
        qInstallMessageHandler(previous);
    }

    Error setIcon(const std::string& path) override {
        return onUi([this, path]() -> Error {
            QIcon icon(QString::fromStdString(path));
            if (icon.isNull() || icon.availableSizes().isEmpty()) return "cannot load an icon from " + path;
            icon_->setIcon(icon);
            return std::nullopt;
        });
    }

    Error setTooltip(const std::string& text) override {
        return onUi([this, text]() -> Error {
            QString t = QString::fromStdString(text);
            if (t.size() > kTooltipUnits) {
                qsizetype cut = kTooltipUnits;
                if (t.at(cut - 1).isHighSurrogate()) --cut;  // no half characters
                t.truncate(cut);
            }
            icon_->setToolTip(t);
            return std::nullopt;
        });
    }

    Error addEntry(uint32_t id, uint32_t parent, const std::string& title) override {
        return onUi([this, id, parent, title]() -> Error {
            QMenu* menu = root_;
            if (parent) {
                auto it = actions_.find(parent);
                if (it == actions_.end()) return "the parent entry " + std::to_string(parent) + " is not in the menu";
                QAction* header = it->second;
                menu = header->menu();
                if (!menu) {
                    menu = new QMenu(root_);
                    header->setMenu(menu);
                }
            }
            auto* action = new QAction(QString::fromStdString(title), menu);
            connect(action, &QAction::triggered, this, [id] { tray::detail::activate(id); });
            place(menu, action, id);
            return std::nullopt;
        });
    }

    Error addSeparator(uint32_t id) override {
        return onUi([this, id]() -> Error {
            auto* action = new QAction(root_);
            action->setSeparator(true);
            place(root_, action, id);
            return std::nullopt;
        });
    }

    Error removeEntry(uint32_t id) override {
        return onUi([this, id]() -> Error {
            auto it = actions_.find(id);
            if (it == actions_.end()) return "entry " + std::to_string(id) + " is not in the menu";
            // The action stays alive, out of every menu, so that sub-entries
            // added under a hidden header still find their (unreachable) menu.
            for (QObject* owner : it->second->associatedObjects())
                if (auto* menu = qobject_cast<QMenu*>(owner)) menu->removeAction(it->second);
            return std::nullopt;
        });
    }

    void quit() override {
        if (loopEnded()) return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                icon_->hide();
                tray::detail::runExit();
                QCoreApplication::exit(0);
            },
            Qt::QueuedConnection);
    }

private:
    // Inserts action into menu before the first action of a higher id.
    void place(QMenu* menu, QAction* action, uint32_t id) {
        action->setProperty(kIdProperty, id);
        actions_[id] = action;
        QAction* before = nullptr;
        for (QAction* a : menu->actions())
            if (a->property(kIdProperty).toUInt() > id) {
                before = a;
                break;
            }
        menu->insertAction(before, action);
    }

    bool loopEnded() const { return loopEnded_ || QCoreApplication::closingDown(); }

    // Runs f on the UI thread and waits for it, like a blocking queued call,
    // but gives up once the UI thread's loop has ended, so a task never hangs
    // at shutdown. f holds copies only: a late run harms nothing.
    template <class F>
    Error onUi(F f) {
        if (QThread::currentThread() == thread()) return f();
        if (loopEnded()) return "the UI thread's loop has ended";
        struct Result {
            QSemaphore done;
            Error error;
        };
        auto result = std::make_shared<Result>();
        QMetaObject::invokeMethod(
            this,
            [f = std::move(f), result]() mutable {
                result->error = f();
                result->done.release();
            },
            Qt::QueuedConnection);
        while (!result->done.tryAcquire(1, 20))
            if (loopEnded()) return "the UI thread's loop has ended";
        return result->error;
    }

    QSystemTrayIcon* icon_ = nullptr;
    QMenu* root_ = nullptr;  // lives until the process ends
    std::map<uint32_t, QAction*> actions_;
    std::atomic<bool> loopEnded_{false};
};

}  // namespace

namespace tray {

void Register(std::function<void()> onReady, std::function<void()> onExit) {
    detail::registerWith(
        [](std::string* error) -> std::unique_ptr<detail::Backend> {
            if (!qtplatform::tryEnsureApplication()) {
                *error = "no application: the display cannot be opened";
                return nullptr;
            }
            auto backend = std::make_unique<QtBackend>();
            backend->show();
            return backend;
        },
        std::move(onReady), std::move(onExit));
}

}  // namespace tray
