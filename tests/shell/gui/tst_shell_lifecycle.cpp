// How a run of the shell starts and ends: exit statuses and their texts.
#include <csignal>

#include <QElapsedTimer>
#include <QTest>

#include "fixture.h"

using namespace orbeltest;

class ShellLifecycleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void noIndexEndsWithStatusOne() {
        // Runs the host with --no-index and expects status 1, not a crash, with a message naming
        // index.html; the absence of "host: started" shows that the run ends before the host
        // starts.
        Program p(SHELL_TEST_HOST, {"--no-index"});
        QVERIFY(p.start());
        QVERIFY(p.waitForExit());
        QVERIFY(!p.crashed());
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(p.stderrText().contains("index.html"), qPrintable(p.stderrText()));
        QVERIFY(!p.stderrText().contains("host: started"));
    }

    void noDisplayIsAnErrorWithStatusZero() {
        QProcessEnvironment env;
        // DISPLAY is set to the empty string, so no X display can be opened.
        env.insert("DISPLAY", "");
        Program p(SHELL_TEST_HOST, {}, env);
        QVERIFY(p.start());
        QVERIFY(p.waitForExit());
        QVERIFY(!p.crashed());
        QCOMPARE(p.exitCode(), 0);
        // The whole of stderr is compared, so the run may print nothing but this single error
        // line, and it still ends with status 0.
        QCOMPARE(p.stderrText(), QString("Error: cannot open display\n"));
    }

    void interruptQuitsWithStatusZero() {
        Hosted host;
        QVERIFY2(host.start(), qPrintable(host.devtools.lastError()));
        // The interrupt goes straight to the host process, just as a terminal's Ctrl+C would.
        host.program->signal(SIGINT);
        QVERIFY(host.program->waitForExit());
        QVERIFY(!host.program->crashed());
        QCOMPARE(host.program->exitCode(), 0);
        const QString err = host.program->stderrText();
        QVERIFY2(err.contains("\nCtrl+C detected. Shutting down...\n"), qPrintable(err));
        // If "host: shutdown" were missing, its indexOf would be -1 and this order check would
        // fail too.
        QVERIFY(err.indexOf("Ctrl+C") < err.indexOf("host: shutdown"));
        // Exactly one close request is logged, even though the quit starts from a signal.
        QCOMPARE(err.count("host: close asked"), 1);  // one quit, once
        // The browser profile lives in the XDG data folder, named after the executable.
        QVERIFY(QDir(qEnvironmentVariable("XDG_DATA_HOME") + "/shell_test_host").exists());
    }

    void closeCommandQuits() {
        Hosted host;
        QVERIFY2(host.start(), qPrintable(host.devtools.lastError()));
        // With --sync, activation is finished before alt+F4 is sent, so the key reaches the host
        // window and the window manager turns it into a close request.
        QVERIFY(xdotool({"windowactivate", "--sync", QString::number(host.window)}));
        QVERIFY(xdotool({"key", "alt+F4"}));
        QVERIFY(host.program->waitForExit());
        QCOMPARE(host.program->exitCode(), 0);
        QVERIFY(host.program->stderrText().contains("host: shutdown"));
        // The close is logged exactly once.
        QCOMPARE(host.program->stderrText().count("host: close asked"), 1);
    }

    // Calls still running, or waiting for the UI thread, never hold up the end.
    void quitWhileCallsRunEndsPromptly() {
        Hosted host;
        QVERIFY2(host.start(), qPrintable(host.devtools.lastError()));
        // Starts a Slow(30000) call and twenty SetSize calls without awaiting any of them; the
        // trailing 1 gives eval a plain value to return.
        host.eval(
            "window.loom.main.App.Slow(30000); "
            "for (let i = 0; i < 20; i++) window.loom.main.App.SetSize(100 + i, 100 + i); 1");
        QElapsedTimer t;
        t.start();
        QVERIFY(host.quit());
        // The quit must end within 15000 ms, which is less than the 30000 passed to Slow.
        QVERIFY2(t.elapsed() < 15000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(host.program->stderrText().count("host: close asked"), 1);
    }

    void renderProcessKilledEndsWith255AfterTheMessage() {
        Hosted host;
        QVERIFY2(host.start(), qPrintable(host.devtools.lastError()));
        // Finds the host's child processes whose command line holds --type=renderer; exactly one
        // renderer is expected.
        const QList<qint64> renderers = descendants(host.program->pid(), {"--type=renderer"});
        QCOMPARE(renderers.size(), 1);
        ::kill(pid_t(renderers.first()), SIGKILL);
        // After the renderer is killed, a window titled "Error" has to appear within 15000 ms; a
        // result of 0 means none was found.
        const unsigned long box = findWindow("Error", 15000);
        QVERIFY(box);
        QVERIFY(host.program->running());  // waits for the user
        screenshot("orbel-shell-crash-message.png");
        QVERIFY(xdotool({"windowactivate", "--sync", QString::number(box)}));
        // Return dismisses the box. The program then exits normally with status 255 rather than
        // crashing.
        QVERIFY(xdotool({"key", "Return"}));
        QVERIFY(host.program->waitForExit());
        QVERIFY(!host.program->crashed());
        QCOMPARE(host.program->exitCode(), 255);
    }

    void scaleFactorScalesTheWindow() {
        QProcessEnvironment env;
        // With a scale factor of 1.5, the 220 by 220 logical window is 330 by 330 on screen (220 ×
        // 1.5 = 330), yet the page still reports 220 by 220.
        env.insert("QT_SCALE_FACTOR", "1.5");
        Hosted host;
        QVERIFY2(host.start(env), qPrintable(host.devtools.lastError()));
        QTRY_COMPARE(host.geometry().size(), QSize(330, 330));
        QCOMPARE(host.eval("[innerWidth, innerHeight]").toArray(), (QJsonArray{220, 220}));
        QVERIFY(host.quit());
    }
};

QTEST_GUILESS_MAIN(ShellLifecycleTest)
#include "tst_shell_lifecycle.moc"
