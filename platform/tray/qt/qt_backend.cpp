// The tray's Qt backend: QSystemTrayIcon with a QMenu, which Qt exports over
// StatusNotifierItem and dbusmenu (or an XEmbed tray).
#include "qt_backend.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSemaphore>
#include <QSystemTrayIcon>
#include <QThread>

#include <memory>

namespace tray::qt {
namespace {

constexpr const char* kIdProperty = "orbelTrayId";
constexpr qsizetype kTooltipUnits = 127;  // 128 with the terminator, as the Windows field

}  // namespace

QtBackend::QtBackend() {
    root_ = new QMenu();
    icon_ = new QSystemTrayIcon(this);
    icon_->setContextMenu(root_);
    // Left and double clicks do nothing: activated() stays unconnected.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { loopEnded_ = true; });
}

void QtBackend::show() {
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

platform::Result<> QtBackend::setIcon(const std::string& path) {
    return onUi([this, path]() -> platform::Result<> {
        QIcon icon(QString::fromStdString(path));
        if (icon.isNull() || icon.availableSizes().isEmpty()) return platform::fail("cannot load an icon from " + path);
        icon_->setIcon(icon);
        return {};
    });
}

platform::Result<> QtBackend::setTooltip(const std::string& text) {
    return onUi([this, text]() -> platform::Result<> {
        QString t = QString::fromStdString(text);
        if (t.size() > kTooltipUnits) {
            qsizetype cut = kTooltipUnits;
            if (t.at(cut - 1).isHighSurrogate()) --cut;  // no half characters
            t.truncate(cut);
        }
        icon_->setToolTip(t);
        return {};
    });
}

platform::Result<> QtBackend::addEntry(uint32_t id, uint32_t parent, const std::string& title) {
    return onUi([this, id, parent, title]() -> platform::Result<> {
        QMenu* menu = root_;
        if (parent) {
            auto it = actions_.find(parent);
            if (it == actions_.end())
                return platform::fail("the parent entry " + std::to_string(parent) + " is not in the menu");
            QAction* header = it->second;
            menu = header->menu();
            if (!menu) {
                menu = new QMenu(root_);
                header->setMenu(menu);
            }
        }
        auto* action = new QAction(QString::fromStdString(title), menu);
        connect(action, &QAction::triggered, this, [id] { detail::activate(id); });
        place(menu, action, id);
        return {};
    });
}

platform::Result<> QtBackend::addSeparator(uint32_t id) {
    return onUi([this, id]() -> platform::Result<> {
        auto* action = new QAction(root_);
        action->setSeparator(true);
        place(root_, action, id);
        return {};
    });
}

platform::Result<> QtBackend::removeEntry(uint32_t id) {
    return onUi([this, id]() -> platform::Result<> {
        auto it = actions_.find(id);
        if (it == actions_.end()) return platform::fail("entry " + std::to_string(id) + " is not in the menu");
        // The action stays alive, out of every menu, so that sub-entries
        // added under a hidden header still find their (unreachable) menu.
        for (QObject* owner : it->second->associatedObjects())
            if (auto* menu = qobject_cast<QMenu*>(owner)) menu->removeAction(it->second);
        return {};
    });
}

void QtBackend::quit() {
    if (loopEnded()) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            icon_->hide();
            detail::runExit();
            QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
}

// Inserts action into menu before the first action of a higher id.
void QtBackend::place(QMenu* menu, QAction* action, uint32_t id) {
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

bool QtBackend::loopEnded() const { return loopEnded_ || QCoreApplication::closingDown(); }

// Runs f on the UI thread and waits for it, like a blocking queued call,
// but gives up once the UI thread's loop has ended, so a task never hangs
// at shutdown. f holds copies only: a late run harms nothing.
template <class F>
platform::Result<> QtBackend::onUi(F f) {
    if (QThread::currentThread() == thread()) return f();
    if (loopEnded()) return platform::fail("the UI thread's loop has ended");
    struct Outcome {
        QSemaphore done;
        platform::Result<> result;
    };
    auto outcome = std::make_shared<Outcome>();
    QMetaObject::invokeMethod(
        this,
        [f = std::move(f), outcome]() mutable {
            outcome->result = f();
            outcome->done.release();
        },
        Qt::QueuedConnection);
    while (!outcome->done.tryAcquire(1, 20))
        if (loopEnded()) return platform::fail("the UI thread's loop has ended");
    return outcome->result;
}

}  // namespace tray::qt
