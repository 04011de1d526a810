// A running test host with DevTools attached and its window found.
#pragma once

#include <memory>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "support.h"

struct Hosted {
    std::unique_ptr<orbeltest::Program> program;
    orbeltest::DevTools devtools;
    unsigned long window = 0;

    // Starts the host and waits for its window and its page script.
    bool start(QProcessEnvironment env = {}, QStringList args = {}) {
        const quint16 port = orbeltest::freePort();
        const QProcessEnvironment dt = orbeltest::devToolsEnvironment(port);
        for (const QString& k : dt.keys()) env.insert(k, dt.value(k));
        program = std::make_unique<orbeltest::Program>(QStringLiteral(SHELL_TEST_HOST), args, env);
        if (!program->start()) return false;
        window = orbeltest::findWindow(QStringLiteral("Orbel"));
        if (!window) return false;
        if (!devtools.connect(port)) return false;
        return orbeltest::waitFor([&] { return eval("window.pageReady === true").toBool(); }, 15000);
    }

    QJsonValue eval(const QString& js, bool awaitPromise = false) { return devtools.evaluate(js, awaitPromise); }

    // Runs a bound call and gives {"ok": result} or {"err": reason}.
    QJsonObject call(const QString& expr) {
        return eval(QStringLiteral("(%1).then(v => ({ok: v}), e => ({err: e}))").arg(expr), true).toObject();
    }

    QRect geometry() const { return orbeltest::windowGeometry(window); }

    // Asks the host to quit and waits; true when it ended with status 0.
    bool quit() {
        eval(QStringLiteral("window.loom.main.App.Quit(), 1"));
        return program->waitForExit(20000) && !program->crashed() && program->exitCode() == 0;
    }
};
