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
    void emit(const std::string& name, const std::optional<nlohmann::json>& data) override {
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
    if (!std::strcmp(op, "WindowSetSize"))
        shell::WindowSetSize(none, 150, 150);
    else if (!std::strcmp(op, "WindowFullscreen"))
        shell::WindowFullscreen(none);
    else if (!std::strcmp(op, "WindowUnfullscreen"))
        shell::WindowUnfullscreen(none);
    else if (!std::strcmp(op, "Quit"))
        shell::Quit(none);
    else if (!std::strcmp(op, "EventsEmit"))
        shell::EventsEmit(none, "set-fullscreen", true);
    else if (!std::strcmp(op, "EventsEmitNoData"))
        shell::EventsEmit(none, "toggle-mirror");
    else if (!std::strcmp(op, "RunOnUiThread"))
        shell::RunOnUiThread(none, [] {});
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
        shell::WindowSetSize(ctx, 350, 200);
        shell::WindowFullscreen(ctx);
        shell::WindowUnfullscreen(ctx);
        shell::EventsEmit(ctx, "set-fullscreen", false);
        shell::EventsEmit(ctx, "toggle-mirror");
        bool ran = false;
        shell::RunOnUiThread(ctx, [&] { ran = true; });
        shell::Quit(ctx);
        QVERIFY(ran);
        QCOMPARE(rt->log, QStringList({"setSize 350 200", "fullscreen", "unfullscreen", "emit set-fullscreen false",
                                       "emit toggle-mirror", "ui", "quit"}));
    }

    void withoutContext_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("named");
        for (const char* op :
             {"WindowSetSize", "WindowFullscreen", "WindowUnfullscreen", "Quit", "EventsEmit", "RunOnUiThread"})
            QTest::newRow(op) << op << op;
        QTest::newRow("EventsEmit without data") << "EventsEmitNoData"
                                                 << "EventsEmit";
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
