// The real tray backend in a program of its own (tray_harness), read and
// clicked through the session bus the way a panel does.
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include "panel_client.h"

using traypanel::Item;
using traypanel::MenuNode;
using traypanel::Panel;

namespace {

// One run of the harness: commands to its input, lines from its output.
class Harness {
public:
    struct Options {
        bool display = true;
        bool captureErrors = false;  // else forwarded to the test's own
        bool linger = false;         // stays after its loop, until its input ends
        bool runtimeDir = true;      // XDG_RUNTIME_DIR is the run's folder too, else unset
        QString bus;                 // a session bus of its own
    };
    explicit Harness(const QString& tmpdir, const Options& o) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", tmpdir);
        if (o.runtimeDir)
            env.insert("XDG_RUNTIME_DIR", tmpdir);
        else
            env.remove("XDG_RUNTIME_DIR");
        if (!o.display) {
            env.remove("DISPLAY");
            env.remove("WAYLAND_DISPLAY");
        }
        if (!o.bus.isEmpty()) env.insert("DBUS_SESSION_BUS_ADDRESS", o.bus);
        proc_.setProcessEnvironment(env);
        const bool capture = o.captureErrors || !o.display;
        proc_.setProcessChannelMode(capture ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
        proc_.start(QStringLiteral(TRAY_HARNESS), o.linger ? QStringList{"--linger"} : QStringList{});
    }
    explicit Harness(const QString& tmpdir) : Harness(tmpdir, Options{}) {}
    ~Harness() {
        if (proc_.state() != QProcess::NotRunning) {
            proc_.kill();
            proc_.waitForFinished(5000);
        }
    }
    void send(const QString& line) { proc_.write((line + "\n").toUtf8()); }
    // Sends a command and waits for its reply ("done ..."); returns the reply.
    QString run(const QString& line) {
        send(line);
        return expect("done " + line.section(' ', line.startsWith("ui ") ? 1 : 0, line.startsWith("ui ") ? 1 : 0));
    }
    // Waits for the next line that starts with prefix; empty on timeout.
    QString expect(const QString& prefix, int timeoutMs = 10000) {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            read();
            for (qsizetype i = 0; i < lines_.size(); ++i)
                if (lines_[i].startsWith(prefix)) return lines_.takeAt(i);
            if (deadline.hasExpired() || proc_.state() == QProcess::NotRunning) return {};
            QTest::qWait(10);
        }
    }
    // Lines not taken so far.
    QStringList pending() {
        read();
        return lines_;
    }
    void closeInput() { proc_.closeWriteChannel(); }
    bool running() const { return proc_.state() == QProcess::Running; }
    QStringList errorLines() { return QString::fromUtf8(proc_.readAllStandardError()).split('\n', Qt::SkipEmptyParts); }
    bool finish(int* status) {
        if (proc_.state() != QProcess::NotRunning && !proc_.waitForFinished(10000)) return false;
        read();
        *status = proc_.exitStatus() == QProcess::NormalExit ? proc_.exitCode() : -1;
        return true;
    }

private:
    void read() {
        buffer_ += proc_.readAllStandardOutput();
        qsizetype nl;
        while ((nl = buffer_.indexOf('\n')) >= 0) {
            lines_ << QString::fromUtf8(buffer_.left(nl));
            buffer_.remove(0, nl + 1);
        }
    }
    QProcess proc_;
    QByteArray buffer_;
    QStringList lines_;
};

QStringList labels(const QList<MenuNode>& nodes) {
    QStringList out;
    for (const MenuNode& n : nodes) out << (n.separator ? QStringLiteral("---") : n.label);
    return out;
}

QString writeIcon(const QString& dir, const QString& name, QColor colour) {
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(colour);
    const QString path = dir + "/" + name;
    QImageWriter w(path, "ico");
    return w.write(img) ? path : QString();
}

QString iconCopy(const QString& tmpdir, const QString& iconPath) {
    QFile f(iconPath);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return tmpdir + "/orbel-tray-icon-" + QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex();
}

// A session bus of its own, for a desktop whose panel has not started yet.
class PrivateBus {
public:
    PrivateBus() {
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        if (daemon_.waitForStarted() && daemon_.waitForReadyRead(5000))
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        QDBusConnection::disconnectFromBus(kName);
        daemon_.terminate();
        daemon_.waitForFinished();
    }
    QString address() const { return address_; }
    QDBusConnection connection() const { return QDBusConnection::connectToBus(address_, kName); }

private:
    static constexpr const char* kName = "private-bus";
    QProcess daemon_;
    QString address_;
};

const QStringList kRoot = {"Size",          "Toggle Fullscreen",   "Select Camera", "---",
                           "Toggle Mirror", "Troubleshoot Camera", "---",           "Quit"};

}  // namespace

class TrayPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void menuReadBack();
    void picksRunOnTheUiThread();
    void quitRemovesTheItem();
    void titlesShownExactly();
    void latePanelGetsTheItem();
    void xembedTrayWithoutWatcher();
    void iconFileReusedAcrossRuns();
    void plantedIconEntries_data();
    void plantedIconEntries();
    void withoutDisplay();

private:
    Item startTray(Harness& h);
    QTemporaryDir icons_, tmp_;
    Panel panel_;
    QString red_, green_;
};

void TrayPanel::initTestCase() {
    QVERIFY(panel_.watcherPresent());
    red_ = writeIcon(icons_.path(), "red.ico", Qt::red);
    green_ = writeIcon(icons_.path(), "green.ico", Qt::green);
    QVERIFY(!red_.isEmpty() && !green_.isEmpty());
}

// Registers a harness with the fixed menu, its icon and tooltip.
Item TrayPanel::startTray(Harness& h) {
    const QStringList before = panel_.registrations();
    if (h.expect("ready").isEmpty()) return {};
    h.run("icon " + red_);
    h.run("tooltip Orbel Floating Camera");
    h.run("fixed");
    return panel_.waitForItem(10000, before);
}

void TrayPanel::menuReadBack() {
    Harness h(tmp_.path());
    const Item item = startTray(h);
    QVERIFY(item.isValid());

    bool ok = false;
    QString error;
    const MenuNode root = item.menu(&ok, &error);
    QVERIFY2(ok, qPrintable(error));
    QCOMPARE(labels(root.shown()), kRoot);
    const MenuNode* size = root.find("Size");
    QVERIFY(size && size->submenu);
    QCOMPARE(labels(size->shown()), QStringList({"Small (150px)", "Medium (220px)", "Large (350px)"}));
    QVERIFY(!root.find("Select Camera")->submenu);

    QCOMPARE(item.toolTip().title, QString("Orbel Floating Camera"));
    const QList<traypanel::IconPixmap> pixmaps = item.iconPixmaps();
    QVERIFY(!pixmaps.isEmpty());
    QCOMPARE(pixmaps.first().image().pixelColor(16, 16), QColor(Qt::red));
    QCOMPARE(item.status(), QString("Active"));

    // Entries added from a task show at once, in ascending id within their menu:
    // the first camera (12) turns "Select Camera" into a submenu; a root entry
    // added later lands after "Quit". The same from the UI thread itself.
    QCOMPARE(h.run("sub 6 fake_device_0"), QString("done sub 12"));
    QCOMPARE(h.run("add Later"), QString("done add 13"));
    QCOMPARE(h.run("ui sub 6 fake_device_1"), QString("done sub 14"));
    MenuNode now = item.menu();
    QCOMPARE(labels(now.shown()), kRoot + QStringList{"Later"});
    QVERIFY(now.find("Select Camera")->submenu);
    QCOMPARE(labels(now.find("Select Camera")->shown()), QStringList({"fake_device_0", "fake_device_1"}));

    // Hidden entries leave their menu; an emptied submenu stays a submenu.
    h.run("hide 12");
    h.run("ui hide 14");
    h.run("hide 13");
    now = item.menu();
    QCOMPARE(labels(now.shown()), kRoot);
    QVERIFY(now.find("Select Camera")->submenu);
    QVERIFY(now.find("Select Camera")->shown().isEmpty());

    // Threads adding and hiding at once: the menu still reads in ascending id.
    const QStringList expected = h.run("burst 6").section(' ', 2).split(' ');
    QCOMPARE(expected.size(), 6 * 13);
    QCOMPARE(labels(item.menu().find("Select Camera")->shown()), expected);

    // Long tooltips are cut to 127 UTF-16 units.
    h.run("tooltip " + QString(200, 'x'));
    QCOMPARE(item.toolTip().title, QString(127, 'x'));
}

void TrayPanel::picksRunOnTheUiThread() {
    Harness h(tmp_.path());
    const Item item = startTray(h);
    QVERIFY(item.isValid());
    const MenuNode root = item.menu();

    // Each entry with an action: its action, once, on the UI thread.
    const QList<QPair<QString, int>> picks = {{"Small (150px)", 2}, {"Medium (220px)", 3},
                                              {"Large (350px)", 4}, {"Toggle Fullscreen", 5},
                                              {"Toggle Mirror", 8}, {"Troubleshoot Camera", 9}};
    for (const auto& [label, id] : picks) {
        const MenuNode* node = root.find(label);
        QVERIFY2(node, qPrintable(label));
        QVERIFY(item.click(node->id));
        QCOMPARE(h.expect("picked"), QString("picked %1 ui=1").arg(id));
    }
    QVERIFY(item.click(root.find("Toggle Mirror")->id));
    QCOMPARE(h.expect("picked"), QString("picked 8 ui=1"));

    // Nothing happens for: an entry without action, a submenu header, a left
    // click on the icon, an entry whose action comes after it was hidden.
    QCOMPARE(h.run("sub 6 fake_device_0"), QString("done sub 12"));
    const int camera = item.menu().find("fake_device_0")->id;
    h.run("action 12");
    h.run("hide 12");
    QVERIFY(item.click(root.find("Select Camera")->id));
    QVERIFY(item.click(root.find("Size")->id));
    QVERIFY(item.activate(10, 10));
    item.click(camera);  // may be refused as unknown: the entry has left the menu
    QTest::qWait(300);
    QCOMPARE(h.pending().filter("picked"), QStringList());
}

void TrayPanel::quitRemovesTheItem() {
    Harness h(tmp_.path(), Harness::Options{.linger = true});
    const Item item = startTray(h);
    QVERIFY(item.isValid());
    QVERIFY(item.click(item.menu().find("Quit")->id));
    // Called on the UI thread, the tray's quit has ended the tray (and run the
    // exit callback, once) before it returns.
    QTRY_VERIFY(h.pending().contains("loop ended 0"));
    const QStringList lines = h.pending();
    QCOMPARE(lines.filter(QRegularExpression("^(picked|exit|quit|loop)")),
             QStringList({"picked quit ui=1", "exit ui=1", "quit returned", "loop ended 0"}));
    // The item has left the panel because of the quit, not because the process ended.
    QTRY_VERIFY(!panel_.registrations().contains(item.registration()));
    QVERIFY(h.running());
    h.closeInput();
    int status = -1;
    QVERIFY(h.finish(&status));
    QCOMPARE(status, 0);
}

// Titles reach the panel character for character: dbusmenu's '_' mnemonic
// mark is escaped, '&' is no mark there at all.
void TrayPanel::titlesShownExactly() {
    const QStringList titles = {"_",
                                "__",
                                "&",
                                "&&",
                                "Mic &",
                                "R&D",
                                "A && B",
                                "Logitech C920 & Mic",
                                "Integrated_Webcam_HD",
                                "_x",
                                "x_",
                                QString::fromUtf8("Kamera für Büro – 日本 📷"),
                                QString("a_&b").repeated(250)};
    Harness h(tmp_.path());
    const Item item = startTray(h);
    QVERIFY(item.isValid());
    for (const QString& t : titles) QVERIFY(h.run("sub 6 " + t).startsWith("done sub"));
    const MenuNode root = item.menu();
    const MenuNode* cameras = root.find("Select Camera");
    QVERIFY(cameras);
    QCOMPARE(labels(cameras->shown()), titles);
}

// No watcher and no XEmbed tray at start: one line, the table works on; a
// watcher that comes 3 s later gets the item with its icon, tooltip and menu.
void TrayPanel::latePanelGetsTheItem() {
    PrivateBus bus;
    QVERIFY(!bus.address().isEmpty());
    Harness h(tmp_.path(), Harness::Options{.captureErrors = true, .bus = bus.address()});
    QVERIFY(!h.expect("ready").isEmpty());
    h.run("icon " + red_);
    h.run("tooltip Orbel Floating Camera");
    h.run("fixed");
    QCOMPARE(h.run("sub 6 fake_device_0"), QString("done sub 12"));
    QTest::qWait(3000);

    QProcess watcher;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    watcher.setProcessEnvironment(env);
    watcher.start(QStringLiteral(SNI_WATCHER), {});
    QVERIFY(watcher.waitForStarted());
    {
        Panel panel(bus.connection());
        const Item item = panel.waitForItem(10000);
        QVERIFY(item.isValid());
        const MenuNode root = item.menu();
        QCOMPARE(labels(root.shown()), kRoot);
        QCOMPARE(labels(root.find("Size")->shown()), QStringList({"Small (150px)", "Medium (220px)", "Large (350px)"}));
        QCOMPARE(labels(root.find("Select Camera")->shown()), QStringList{"fake_device_0"});
        QCOMPARE(item.toolTip().title, QString("Orbel Floating Camera"));
        QCOMPARE(item.iconPixmaps().first().image().pixelColor(16, 16), QColor(Qt::red));
        QVERIFY(item.click(root.find("Toggle Mirror")->id));
        QCOMPARE(h.expect("picked"), QString("picked 8 ui=1"));
    }
    h.send("quit");
    int status = -1;
    QVERIFY(h.finish(&status));
    QCOMPARE(status, 0);
    const QStringList err = h.errorLines().filter(QRegularExpression("^tray: "));
    QCOMPARE(err.size(), 1);
    QVERIFY2(err[0].startsWith("tray: show icon: no panel"), qPrintable(err[0]));
    watcher.terminate();
    watcher.waitForFinished();
}

// No watcher but an XEmbed tray: Qt's own icon docks there, and no line says
// that there is no panel.
void TrayPanel::xembedTrayWithoutWatcher() {
    PrivateBus bus;
    QVERIFY(!bus.address().isEmpty());
    QProcess xembed;
    xembed.start(QStringLiteral(XEMBED_TRAY), {});
    QVERIFY(xembed.waitForStarted() && xembed.waitForReadyRead(5000));
    QCOMPARE(xembed.readLine().trimmed(), QByteArray("tray ready"));

    Harness h(tmp_.path(), Harness::Options{.captureErrors = true, .bus = bus.address()});
    QVERIFY(!h.expect("ready").isEmpty());
    h.run("icon " + red_);
    h.run("tooltip Orbel Floating Camera");
    h.run("fixed");
    QByteArray seen;
    QTRY_VERIFY_WITH_TIMEOUT((seen += xembed.readAll()).contains("dock "), 5000);
    h.send("quit");
    int status = -1;
    QVERIFY(h.finish(&status));
    QCOMPARE(status, 0);
    QCOMPARE(h.errorLines().filter(QRegularExpression("^tray: ")), QStringList());
    xembed.kill();
    xembed.waitForFinished();
}

void TrayPanel::iconFileReusedAcrossRuns() {
    QTemporaryDir tmp;
    const QString copy = iconCopy(tmp.path(), red_);
    struct stat first {};
    for (int run = 0; run < 2; ++run) {
        Harness h(tmp.path());
        const Item item = startTray(h);
        QVERIFY(item.isValid());
        QVERIFY(!item.iconPixmaps().isEmpty());
        QFile f(copy), original(red_);
        QVERIFY(f.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), original.readAll());
        struct stat st {};
        QCOMPARE(stat(QFile::encodeName(copy).constData(), &st), 0);
        if (run == 0) {
            first = st;
            QTest::qWait(20);
        } else {  // found, not written again
            QCOMPARE(st.st_ino, first.st_ino);
            QCOMPARE(st.st_mtim.tv_sec, first.st_mtim.tv_sec);
            QCOMPARE(st.st_mtim.tv_nsec, first.st_mtim.tv_nsec);
        }
        h.run("icon " + green_);
        QCOMPARE(item.iconPixmaps().first().image().pixelColor(16, 16), QColor(Qt::green));
        h.send("quit");
        int status = -1;
        QVERIFY(h.finish(&status));
        QCOMPARE(status, 0);
    }
    QStringList names = QDir(tmp.path()).entryList(QDir::Files);
    names.sort();
    QStringList expected{QFileInfo(copy).fileName(), QFileInfo(iconCopy(tmp.path(), green_)).fileName()};
    expected.sort();
    QCOMPARE(names, expected);
}

// Another local user may have planted something at the icon's name, or the
// folder itself: start-up completes and the tray shows the real icon.
void TrayPanel::plantedIconEntries_data() {
    QTest::addColumn<QString>("plant");
    QTest::addColumn<bool>("runtimeDir");  // else the folder of our own in TMPDIR
    QTest::newRow("FIFO") << "fifo" << true;
    QTest::newRow("symlink to another file") << "symlink" << true;
    QTest::newRow("a wrong image") << "wrong" << true;
    QTest::newRow("the right bytes of another owner") << "owner" << true;
    QTest::newRow("a folder open to others") << "open folder" << false;
    QTest::newRow("a folder of another owner") << "foreign folder" << false;
}

void TrayPanel::plantedIconEntries() {
    QFETCH(QString, plant);
    QFETCH(bool, runtimeDir);
    const bool root = ::geteuid() == 0;
    if ((plant == "owner" || plant == "foreign folder") && !root) QSKIP("making another user's file needs root");
    QTemporaryDir tmp;
    const QString folder = runtimeDir ? tmp.path() : tmp.filePath("orbel-" + QString::number(::geteuid()));
    if (!runtimeDir) QVERIFY(QDir().mkdir(folder));
    const QString name = QFileInfo(iconCopy(folder, red_)).fileName(), copy = folder + "/" + name;
    const QByteArray path = QFile::encodeName(copy);
    QFile greenFile(green_), redFile(red_);
    QVERIFY(greenFile.open(QIODevice::ReadOnly) && redFile.open(QIODevice::ReadOnly));
    const QByteArray green = greenFile.readAll(), red = redFile.readAll();
    auto write = [&](const QByteArray& bytes) {
        QFile f(copy);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    if (plant == "fifo") {
        QCOMPARE(::mkfifo(path.constData(), 0666), 0);
    } else if (plant == "symlink") {
        QVERIFY(QFile::link(green_, copy));
    } else if (plant == "wrong") {
        QVERIFY(write(green));
    } else if (plant == "owner") {
        QVERIFY(write(red));
        QCOMPARE(::chown(path.constData(), 65534, 65534), 0);
    } else if (plant == "open folder") {
        QVERIFY(write(green));
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    } else if (plant == "foreign folder") {
        QVERIFY(write(green));
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    }

    Harness h(tmp.path(), Harness::Options{.runtimeDir = runtimeDir});
    const Item item = startTray(h);
    QVERIFY(item.isValid());
    QCOMPARE(item.iconPixmaps().first().image().pixelColor(16, 16), QColor(Qt::red));
    if (runtimeDir) {  // the entry has been replaced by the real copy, the link's target left alone
        struct stat st {};
        QCOMPARE(::lstat(path.constData(), &st), 0);
        QVERIFY(S_ISREG(st.st_mode));
        QCOMPARE(st.st_uid, ::geteuid());
        QFile f(copy);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), red);
        QFile g(green_);
        QVERIFY(g.open(QIODevice::ReadOnly));
        QCOMPARE(g.readAll(), green);
    } else {  // the planted folder is not used
        QFile f(copy);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), green);
    }
    h.send("quit");
    int status = -1;
    QVERIFY(h.finish(&status));
    QCOMPARE(status, 0);
}

// No application can be made: one line at registration, the ready callback
// never runs, every later call logs that the tray is not ready and still
// returns its entry, and the icon's copy is written all the same.
void TrayPanel::withoutDisplay() {
    QTemporaryDir tmp;
    Harness h(tmp.path(), Harness::Options{.display = false});
    h.run("icon " + red_);
    h.run("tooltip Orbel Floating Camera");
    QCOMPARE(h.run("add Size"), QString("done add 1"));
    QCOMPARE(h.run("sub 1 Small (150px)"), QString("done sub 2"));
    h.run("sep");
    QCOMPARE(h.run("add Quit"), QString("done add 4"));
    h.run("hide 2");
    h.closeInput();
    QCOMPARE(h.expect("no application"), QString("no application"));
    int status = -1;
    QVERIFY(h.finish(&status));
    QCOMPARE(status, 0);
    QCOMPARE(h.pending().filter("ready"), QStringList());

    const QStringList err = h.errorLines().filter(QRegularExpression("^tray: "));
    QCOMPARE(err.size(), 7);
    QVERIFY2(err[0].startsWith("tray: register: "), qPrintable(err[0]));
    const QStringList steps = {"set icon",        "set tooltip",     "add entry 1",
                               "add sub-entry 2", "add separator 3", "add entry 4"};
    for (int i = 0; i < steps.size(); ++i)
        QVERIFY2(err[i + 1].startsWith("tray: " + steps[i] + ": the tray is not ready"), qPrintable(err[i + 1]));
    QVERIFY(QFile::exists(iconCopy(tmp.path(), red_)));
}

QTEST_MAIN(TrayPanel)
#include "tst_tray_panel.moc"
