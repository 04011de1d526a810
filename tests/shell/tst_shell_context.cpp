// Shell operations: forwarded to the runtime with a context; without one the
// process ends with status 1 and one line naming the operation.
#include <QtTest>

#include <cstring>

#include "shell/context.h"

namespace {

class RecordingRuntime : public shell::Runtime {
public:
    QStringList log;
    void setSize(int64_t w, int64_t h) override { log << QString("setSize %1 %2").arg(w).arg(h); }
    void fullscreen() override { log << "fullscreen"; }
    void unfullscreen() override { log << "unfullscreen"; }
    void quit() override { log << "quit"; }
    void emitEvent(const std::string& name, const std::optional<nlohmann::json>& data) override {
        log << QString::fromStdString("emit " + name + (data ? " " + data->dump() : ""));
    }
    void runOnUiThread(const std::function<void()>& fn) override {
        log << "ui";
        fn();
    }
};

// Runs one operation with an empty context; used in a child process.
int runWithoutContext(const char* op) {
    const shell::Context none;
    if (!std::strcmp(op, "setWindowSize"))
        shell::setWindowSize(none, 150, 150);
    else if (!std::strcmp(op, "enterFullscreen"))
        shell::enterFullscreen(none);
    else if (!std::strcmp(op, "leaveFullscreen"))
        shell::leaveFullscreen(none);
    else if (!std::strcmp(op, "quit"))
        shell::quit(none);
    else if (!std::strcmp(op, "emitEvent"))
        shell::emitEvent(none, "set-fullscreen", true);
    else if (!std::strcmp(op, "emitEventNoData"))
        shell::emitEvent(none, "toggle-mirror");
    else if (!std::strcmp(op, "runOnUiThread"))
        shell::runOnUiThread(none, [] {});
    else
        return 3;
    return 0;  // not reached: the operation ends the process
}

}  // namespace

class TestContext : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void forwards() {
        auto rt = std::make_shared<RecordingRuntime>();
        const shell::Context ctx(rt);
        QVERIFY(bool(ctx));
        QVERIFY(!shell::Context());
        shell::setWindowSize(ctx, 350, 200);
        shell::enterFullscreen(ctx);
        shell::leaveFullscreen(ctx);
        shell::emitEvent(ctx, "set-fullscreen", false);
        shell::emitEvent(ctx, "toggle-mirror");
        bool ran = false;
        shell::runOnUiThread(ctx, [&] { ran = true; });
        shell::quit(ctx);
        QVERIFY(ran);
        QCOMPARE(rt->log, QStringList({"setSize 350 200", "fullscreen", "unfullscreen", "emit set-fullscreen false",
                                       "emit toggle-mirror", "ui", "quit"}));
    }

    void withoutContext_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("named");
        for (const char* op :
             {"setWindowSize", "enterFullscreen", "leaveFullscreen", "quit", "emitEvent", "runOnUiThread"})
            QTest::newRow(op) << op << op;
        QTest::newRow("emitEvent without data") << "emitEventNoData"
                                                << "emitEvent";
    }

    void withoutContext() {
        QFETCH(QString, op);
        QFETCH(QString, named);
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--without-context", op});
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 1);
        QCOMPARE(QString::fromUtf8(child.readAllStandardError()),
                 named + ": invalid context (no shell context was passed)\n");
        QCOMPARE(child.readAllStandardOutput(), QByteArray());
    }
};

int main(int argc, char** argv) {
    if (argc == 3 && !std::strcmp(argv[1], "--without-context")) return runWithoutContext(argv[2]);
    QCoreApplication app(argc, argv);
    TestContext t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_shell_context.moc"
