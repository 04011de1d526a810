// Two starts of the real program without a camera: the icon's copy in the
// user's runtime folder, "Select Camera" while no list ever came, and the ends by
// a close request to the window and by the tray.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>

#include <signal.h>
#include <sys/stat.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>

#include "orbel_run.h"

using namespace orbeltest;

class HostLifecycle : public QObject {
    Q_OBJECT
    traypanel::Panel panel;
    QString iconCopy;
    QByteArray iconBytes;
    struct stat firstCopy {};

    bool statCopy(struct stat* st) { return ::stat(QFile::encodeName(iconCopy).constData(), st) == 0; }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(panel.watcherPresent());
        QFile ico(qEnvironmentVariable("ORBEL_SOURCE_DIR") + "/resources/orbel.ico");
        QVERIFY(ico.open(QIODevice::ReadOnly));
        iconBytes = ico.readAll();
        iconCopy =
            QDir(qEnvironmentVariable("XDG_RUNTIME_DIR"))
                .filePath("orbel-tray-icon-" + QCryptographicHash::hash(iconBytes, QCryptographicHash::Md5).toHex());
        QVERIFY(!QFile::exists(iconCopy));  // the desktop's runtime folder starts empty
    }

    void closeRequestQuits() {
        OrbelRun orbel;
        QString why;
        QVERIFY2(orbel.start(panel, -1, &why), qPrintable(why));

        QFile copy(iconCopy);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), iconBytes);
        QVERIFY(statCopy(&firstCopy));

        // No camera, so no list: "Select Camera" stays a plain entry that does nothing.
        QTRY_VERIFY(orbel
                        .eval("!document.getElementById('placeholder').classList.contains('hidden') && "
                              "document.getElementById('placeholder').textContent.includes('\\u26A0')")
                        .toBool());
        QVERIFY(orbel.recordEvents());
        const traypanel::MenuNode root = orbel.item.menu();
        const traypanel::MenuNode* select = root.find("Select Camera");
        QVERIFY(select && !select->submenu && select->children.isEmpty());
        const QRect before = orbel.geometry();
        QVERIFY(orbel.item.click(select->id));
        QCOMPARE(orbel.events(0), QJsonArray{});
        QCOMPARE(orbel.geometry(), before);
        QVERIFY(orbel.program->running());

        QVERIFY(xdotool({"windowactivate", "--sync", QString::number(orbel.window)}));
        QVERIFY(xdotool({"key", "alt+F4"}));
        QVERIFY(orbel.endedWithZero());
        // The program leaves the item alone; it goes with the process's bus connection.
        QVERIFY(panel.waitForGone(orbel.item, 10000));
        const QString err = orbel.program->stderrText();
        QVERIFY2(!err.contains("tray: "), qPrintable(err));
    }

    void secondStartReusesTheIconCopy() {
        OrbelRun orbel;
        QString why;
        QVERIFY2(orbel.start(panel, -1, &why), qPrintable(why));
        QVERIFY(!orbel.item.iconPixmaps().isEmpty());
        struct stat st {};
        QVERIFY(statCopy(&st));
        QCOMPARE(st.st_ino, firstCopy.st_ino);
        QCOMPARE(st.st_mtim.tv_sec, firstCopy.st_mtim.tv_sec);
        QCOMPARE(st.st_mtim.tv_nsec, firstCopy.st_mtim.tv_nsec);
        QCOMPARE(QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).entryList({"orbel-tray-icon-*"}, QDir::Files),
                 QStringList{QFileInfo(iconCopy).fileName()});

        // The panel side restarts (a new watcher): the item registers again with
        // its tooltip, icon and menu.
        const uint watcherPid =
            QDBusConnection::sessionBus().interface()->servicePid("org.kde.StatusNotifierWatcher").value();
        QVERIFY(watcherPid > 0);
        QCOMPARE(::kill(pid_t(watcherPid), SIGTERM), 0);
        QTRY_VERIFY(!panel.watcherPresent());
        QProcess watcher;
        watcher.start(qEnvironmentVariable("ORBEL_DESKTOP_WATCHER"));
        QVERIFY(watcher.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(panel.registrations().contains(orbel.item.registration()), 10000);
        QCOMPARE(orbel.item.toolTip().title, QString("Orbel Floating Camera"));
        QVERIFY(!orbel.item.iconPixmaps().isEmpty());
        QVERIFY(orbel.item.menu().find("Troubleshoot Camera"));

        QVERIFY(orbel.click("Quit"));
        QVERIFY(panel.waitForGone(orbel.item, 10000));
        QVERIFY(orbel.endedWithZero());
        watcher.terminate();
        watcher.waitForFinished();
    }
};

QTEST_MAIN(HostLifecycle)
#include "tst_host_lifecycle.moc"
