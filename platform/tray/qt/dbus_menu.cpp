// com.canonical.dbusmenu over the shown menu; picks run the facility's action.
#include "dbus_menu.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include "tray/facility.h"

namespace tray::qt {
namespace {

using Clock = std::chrono::steady_clock;
// An update goes out once the model has been still this long, or at the
// latest this long after the first change of a burst.
constexpr auto kQuiet = std::chrono::milliseconds(10);
// Without this cap, changes every 5 ms would keep pushing kQuiet away forever; the burst is
// flushed 200 ms after its first change.
constexpr auto kLatest = std::chrono::milliseconds(200);

// Rounds up to whole milliseconds, with at least 1, so a deadline already past still gives a valid
// timer interval.
int msUntil(Clock::time_point t) {
    return int(std::max<int64_t>(1, std::chrono::ceil<std::chrono::milliseconds>(t - Clock::now()).count()));
}

}  // namespace

DbusMenu::DbusMenu(const MenuModel& model, QObject* parent) : QObject(parent), model_(model) {
    registerDbusTypes();
    timer_.setSingleShot(true);
    // The timer is single-shot; flush restarts it itself while the burst continues.
    connect(&timer_, &QTimer::timeout, this, &DbusMenu::flush);
}

// Example: "Save_As" becomes "Save__As".
QString DbusMenu::escapeLabel(const QString& title) {
    QString out = title;
    return out.replace(QLatin1Char('_'), QLatin1String("__"));
}

// Only the first change of a burst schedules the timer; later ones just move lastChange_ and add
// ids under the lock. The start is queued because the timer belongs to this object's thread.
void DbusMenu::changed(uint32_t propertiesOf) {
    std::lock_guard<std::mutex> g(pendingLock_);
    lastChange_ = Clock::now();
    if (propertiesOf) propertiesChanged_.insert(propertiesOf);
    if (pending_) return;
    pending_ = true;
    firstChange_ = lastChange_;
    QMetaObject::invokeMethod(
        this, [this] { timer_.start(msUntil(Clock::now() + kQuiet)); }, Qt::QueuedConnection);
}

void DbusMenu::flush() {
    std::set<uint32_t> props;
    {
        std::lock_guard<std::mutex> g(pendingLock_);
        const Clock::time_point settled = lastChange_ + kQuiet, latest = firstChange_ + kLatest;
        // Example: with changes at 0, 5, 10 ms and onward, settled stays ahead, so the timer
        // re-arms for the earlier deadline until latest, at 200 ms.
        if (Clock::now() < settled && Clock::now() < latest) {
            timer_.start(msUntil(std::min(settled, latest)));
            return;
        }
        pending_ = false;
        // The ids are swapped out under the lock and the signals go out after it is released, so
        // changed() can run meanwhile and start a new burst.
        props.swap(propertiesChanged_);
    }
    DbusMenuItemList updated;
    for (uint32_t id : props) {
        MenuModel::Item item;
        // Ids no longer shown fail the snapshot and are dropped.
        if (model_.snapshot(id, 0, &item)) updated << DbusMenuItem{int(id), properties(item, {})};
    }
    if (!updated.isEmpty()) Q_EMIT ItemsPropertiesUpdated(updated, {});
    // Sent on every flush, for the whole menu (parent 0), even when only properties changed.
    Q_EMIT LayoutUpdated(model_.revision(), 0);
}

QVariantMap DbusMenu::properties(const MenuModel::Item& item, const QStringList& names) const {
    QVariantMap p;
    // The root (id 0) gets no label, type, visible or enabled, only children-display when it has
    // children.
    if (item.id != 0) {
        if (item.separator) {
            p.insert(QStringLiteral("type"), QStringLiteral("separator"));
        } else {
            p.insert(QStringLiteral("label"), escapeLabel(QString::fromStdString(item.title)));
        }
        p.insert(QStringLiteral("visible"), true);
        p.insert(QStringLiteral("enabled"), true);
    }
    if (item.submenu) p.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    if (names.isEmpty()) return p;
    QVariantMap asked;
    // Requested names the entry lacks are left out silently.
    for (const QString& n : names)
        if (p.contains(n)) asked.insert(n, p.value(n));
    return asked;
}

DbusMenuLayout DbusMenu::layout(const MenuModel::Item& item, const QStringList& names) const {
    DbusMenuLayout out;
    out.id = int(item.id);
    out.properties = properties(item, names);
    out.children.reserve(qsizetype(item.children.size()));
    for (const MenuModel::Item& child : item.children) out.children << layout(child, names);
    return out;
}

bool DbusMenu::shown(int id) const {
    MenuModel::Item item;
    return id >= 0 && model_.snapshot(uint32_t(id), 0, &item);
}

uint DbusMenu::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames, DbusMenuLayout& out) {
    MenuModel::Item item;
    // Any negative depth is passed on as -1. The returned revision lets the client match it
    // against LayoutUpdated.
    if (parentId < 0 || !model_.snapshot(uint32_t(parentId), recursionDepth < 0 ? -1 : recursionDepth, &item)) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no menu entry %1").arg(parentId));
        return 0;
    }
    out = layout(item, propertyNames);
    return model_.revision();
}

DbusMenuItemList DbusMenu::GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames) {
    QList<int> wanted = ids;
    // An empty id list asks for every id in the model.
    if (wanted.isEmpty())
        for (uint32_t id : model_.ids()) wanted << int(id);
    DbusMenuItemList out;
    for (int id : wanted) {
        MenuModel::Item item;
        if (id >= 0 && model_.snapshot(uint32_t(id), 0, &item))
            out << DbusMenuItem{id, properties(item, propertyNames)};
    }
    return out;
}

QDBusVariant DbusMenu::GetProperty(int id, const QString& name) {
    MenuModel::Item item;
    if (id < 0 || !model_.snapshot(uint32_t(id), 0, &item)) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no menu entry %1").arg(id));
        return {};
    }
    const QVariantMap p = properties(item, {});
    if (!p.contains(name)) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no property %1 on entry %2").arg(name).arg(id));
        return {};
    }
    return QDBusVariant(p.value(name));
}

// A click runs the entry's action on the UI thread once the panel has had
// its answer, as after a menu has closed.
bool DbusMenu::handleEvent(int id, const QString& eventId) {
    if (!shown(id)) return false;
    // The root and events other than "clicked" are accepted but run nothing. The queued call lets
    // this reply go out before the action runs.
    if (eventId == QLatin1String("clicked") && id > 0)
        QMetaObject::invokeMethod(
            this, [id] { detail::activate(uint32_t(id)); }, Qt::QueuedConnection);
    return true;
}

void DbusMenu::Event(int id, const QString& eventId, const QDBusVariant&, uint) {
    if (!handleEvent(id, eventId)) sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no menu entry %1").arg(id));
}

QList<int> DbusMenu::EventGroup(const DbusMenuEventList& events) {
    QList<int> errors;
    for (const DbusMenuEvent& e : events)
        if (!handleEvent(e.id, e.eventId)) errors << e.id;
    // An error reply goes only when every event failed; otherwise the failed ids are just
    // returned.
    if (!events.isEmpty() && errors.size() == events.size())
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no menu entry of the group is shown"));
    return errors;
}

bool DbusMenu::AboutToShow(int id) {
    if (!shown(id)) sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no menu entry %1").arg(id));
    // False means no layout update is needed; only an unknown id brings an error reply.
    return false;  // the layout is always current
}

QList<int> DbusMenu::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    for (int id : ids)
        if (!shown(id)) idErrors << id;
    // No entry needs an update; unknown ids are reported only through idErrors.
    return {};
}

}  // namespace tray::qt
