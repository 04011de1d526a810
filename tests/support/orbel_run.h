// One run of the real program (ORBEL_BINARY) on the test desktop: its window,
// its page through DevTools and its tray item through the session bus.
#pragma once

#include <memory>

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "panel_client.h"
#include "support.h"

struct OrbelRun {
    std::unique_ptr<orbeltest::Program> program;
    orbeltest::DevTools devtools;
    traypanel::Item item;
    unsigned long window = 0;

    // Starts the program and waits for its window, its page and its tray item.
    // cameras < 0: no fake camera (the page finds none).
    bool start(traypanel::Panel& panel, int cameras, QString* why) {
        const quint16 port = orbeltest::freePort();
        QProcessEnvironment env = orbeltest::devToolsEnvironment(port);
        if (cameras >= 0)
            env.insert(
                "QTWEBENGINE_CHROMIUM_FLAGS",
                orbeltest::chromiumFlags(QString("--use-fake-device-for-media-stream=device-count=%1").arg(cameras)));
        const QStringList before = panel.registrations();
        program = std::make_unique<orbeltest::Program>(qEnvironmentVariable("ORBEL_BINARY"), QStringList{}, env);
        if (!program->start()) return fail(why, "the program did not start");
        item = panel.waitForItem(15000, before);
        if (!item.isValid()) return fail(why, "no tray item");
        window = orbeltest::findWindow("Orbel");
        if (!window) return fail(why, "no window");
        if (!devtools.connect(port)) return fail(why, devtools.lastError());
        if (!orbeltest::waitFor(
                [&] { return eval("document.readyState === 'complete' && !!window.loom._runtime").toBool(); }, 15000))
            return fail(why, "the page did not load");
        return true;
    }

    QJsonValue eval(const QString& js, bool awaitPromise = false) { return devtools.evaluate(js, awaitPromise); }

    // A stub of the page's bridge module: {"ok": result} or {"err": text}.
    QJsonObject stub(const QString& call) {
        return eval(QString(
                        "import('/bridge/main/App.js').then(m => m.%1).then(v => ({ok: v}), e => ({err: String(e)}))")
                        .arg(call),
                    true)
            .toObject();
    }

    // Every host event the page receives from now on, kept in the page as
    // [name, ...data] through the page's own runtime wrapper.
    bool recordEvents() {
        return eval(
                   "import('/runtime/runtime.js').then(m => {"
                   "  window.seen = [];"
                   "  for (const n of ['set-fullscreen', 'select-camera', 'toggle-mirror', 'refresh-camera', "
                   "'set-size'])"
                   "    m.EventsOn(n, (...data) => window.seen.push([n, ...data]));"
                   "  return true; })",
                   true)
            .toBool();
    }
    QJsonArray takeEvents() { return eval("window.seen.splice(0)").toArray(); }

    // Waits until `count` events arrived, then a little longer for strays.
    QJsonArray events(int count) {
        orbeltest::waitFor([&] { return eval("window.seen.length").toInt() >= count; }, 5000);
        QTest::qWait(300);
        return takeEvents();
    }

    int entry(const QString& label) {
        const traypanel::MenuNode* node = nullptr;
        traypanel::MenuNode root;
        orbeltest::waitFor([&] { return (node = (root = item.menu()).find(label)) != nullptr; }, 5000);
        return node ? node->id : -1;
    }
    bool click(const QString& label) { return item.click(entry(label)); }

    QRect geometry() const { return orbeltest::windowGeometry(window); }

    bool endedWithZero(int timeoutMs = 20000) {
        return program->waitForExit(timeoutMs) && !program->crashed() && program->exitCode() == 0;
    }

private:
    static bool fail(QString* why, const QString& text) {
        if (why) *why = text;
        return false;
    }
};
