// The real program's tray menu, read and clicked through the session bus as a
// panel does, with two fake cameras; what each click does is measured on the
// window and seen by the page.
#include <QTest>

#include "orbel_run.h"

using namespace orbeltest;
using traypanel::MenuNode;

namespace {

QStringList labels(const QList<MenuNode>& nodes) {
    QStringList out;
    for (const MenuNode& n : nodes) out << (n.separator ? QStringLiteral("---") : n.label);
    return out;
}

QList<int> ids(const QList<MenuNode>& nodes) {
    QList<int> out;
    for (const MenuNode& n : nodes) out << n.id;
    return out;
}

const QStringList kCameras{"fake_device_0", "fake_device_1"};

}  // namespace

class HostTray : public QObject {
    Q_OBJECT
    traypanel::Panel panel;
    OrbelRun orbel;
    QList<int> cameraIds;

    // The camera entries once the page's list has arrived (different ids
    // from `besides`).
    QList<MenuNode> cameraEntries(const QList<int>& besides = {}) {
        const MenuNode root = panel.waitForMenu(
            orbel.item,
            [&](const MenuNode& m) {
                const MenuNode* s = m.find("Select Camera");
                return s && s->submenu && labels(s->shown()) == kCameras && ids(s->shown()) != besides;
            },
            10000);
        const MenuNode* s = root.find("Select Camera");
        return s ? s->shown() : QList<MenuNode>{};
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(panel.watcherPresent());
        QString why;
        QVERIFY2(orbel.start(panel, 2, &why), qPrintable(why));
        QVERIFY(orbel.recordEvents());
        // Room below and to the right, so no size pushes the window off screen.
        QVERIFY(xdotool({"windowmove", QString::number(orbel.window), "40", "30"}));
        QTRY_COMPARE(orbel.geometry(), QRect(40, 30, 220, 220));
    }

    void menuAsAPanelReadsIt() {
        bool ok = false;
        QString error;
        const MenuNode root = orbel.item.menu(&ok, &error);
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(labels(root.shown()), (QStringList{"Size", "Toggle Fullscreen", "Select Camera", "---",
                                                    "Toggle Mirror", "Troubleshoot Camera", "---", "Quit"}));
        QCOMPARE(ids(root.shown()), (QList<int>{1, 5, 6, 7, 8, 9, 10, 11}));
        const MenuNode* size = root.find("Size");
        QVERIFY(size && size->submenu);
        QCOMPARE(labels(size->shown()), (QStringList{"Small (150px)", "Medium (220px)", "Large (350px)"}));
        QCOMPARE(ids(size->shown()), (QList<int>{2, 3, 4}));

        QCOMPARE(orbel.item.toolTip().title, QString("Orbel Floating Camera"));
        const QList<traypanel::IconPixmap> pixmaps = orbel.item.iconPixmaps();
        QVERIFY(!pixmaps.isEmpty());
        QImage icon;
        for (const traypanel::IconPixmap& p : pixmaps)
            if (p.width > icon.width()) icon = p.image();
        QVERIFY(!icon.isNull());
        icon.save("orbel-host-tray-icon.png");  // beside the test, to look at
        // The dark teal-green square around a transparent circle.
        int green = 0, clear = 0;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x) {
                const QColor c = icon.pixelColor(x, y);
                if (c.alpha() == 255 && c.green() > c.red() && c.green() < 140) ++green;
                if (c.alpha() == 0) ++clear;
            }
        const int all = icon.width() * icon.height();
        QVERIFY2(green > all / 5 && clear > all / 10,
                 qPrintable(QString("%1 %2 of %3").arg(green).arg(clear).arg(all)));
    }

    void cameraListFillsSelectCamera() {
        const QList<MenuNode> cameras = cameraEntries();
        QCOMPARE(labels(cameras), kCameras);
        QCOMPARE(ids(cameras), (QList<int>{12, 13}));
        cameraIds = ids(cameras);
        QCOMPARE(orbel.takeEvents(), QJsonArray{});
    }

    // Size entries outside full screen: the size, the same top-left, no event.
    void sizeEntries() {
        const QPoint topLeft = orbel.geometry().topLeft();
        for (const auto& [label, side] :
             {std::pair{"Small (150px)", 150}, std::pair{"Large (350px)", 350}, std::pair{"Medium (220px)", 220}}) {
            QVERIFY(orbel.click(label));
            QTRY_COMPARE(orbel.geometry(), QRect(topLeft, QSize(side, side)));
        }
        QCOMPARE(orbel.events(0), QJsonArray{});
    }

    void fullscreenOnAndOff() {
        const QRect before = orbel.geometry();
        QVERIFY(orbel.click("Toggle Fullscreen"));
        QCOMPARE(orbel.events(1), (QJsonArray{QJsonArray{"set-fullscreen", true}}));
        QTRY_COMPARE(orbel.geometry(), screenGeometry());
        QVERIFY(orbel.eval("document.body.classList.contains('is-fullscreen')").toBool());
        screenshot("orbel-host-fullscreen.png");

        QVERIFY(orbel.click("Toggle Fullscreen"));
        QCOMPARE(orbel.events(1), (QJsonArray{QJsonArray{"set-fullscreen", false}}));
        QTRY_COMPARE(orbel.geometry(), before);
        QVERIFY(!orbel.eval("document.body.classList.contains('is-fullscreen')").toBool());
    }

    // In full screen a size entry leaves it first, then sizes the restored window.
    void sizeEntryInFullscreen() {
        const QRect before = orbel.geometry();
        QVERIFY(orbel.click("Toggle Fullscreen"));
        QTRY_COMPARE(orbel.geometry(), screenGeometry());
        QVERIFY(orbel.click("Small (150px)"));
        QCOMPARE(orbel.events(2),
                 (QJsonArray{QJsonArray{"set-fullscreen", true}, QJsonArray{"set-fullscreen", false}}));
        QTRY_COMPARE(orbel.geometry(), QRect(before.topLeft(), QSize(150, 150)));
        QVERIFY(orbel.click("Medium (220px)"));
        QTRY_COMPARE(orbel.geometry(), before);
    }

    // One event per click, without data; the page acts on each.
    void mirrorAndTroubleshoot() {
        QVERIFY(orbel.click("Toggle Mirror"));
        QCOMPARE(orbel.events(1), QJsonArray{QJsonArray{"toggle-mirror"}});
        QVERIFY(orbel.eval("document.getElementById('camera-feed').classList.contains('unmirrored')").toBool());
        QVERIFY(orbel.click("Toggle Mirror"));
        QCOMPARE(orbel.events(1), QJsonArray{QJsonArray{"toggle-mirror"}});
        QVERIFY(!orbel.eval("document.getElementById('camera-feed').classList.contains('unmirrored')").toBool());

        QVERIFY(orbel.click("Troubleshoot Camera"));
        QCOMPARE(orbel.events(1), QJsonArray{QJsonArray{"refresh-camera"}});
        // The restarted camera sends its list again: the same titles, new entries.
        const QList<MenuNode> fresh = cameraEntries(cameraIds);
        QCOMPARE(labels(fresh), kCameras);
        QCOMPARE(ids(fresh), (QList<int>{14, 15}));
        cameraIds = ids(fresh);
    }

    void cameraEntrySendsItsId() {
        const QString id = orbel
                               .eval(
                                   "navigator.mediaDevices.enumerateDevices().then(ds => "
                                   "ds.find(d => d.label === 'fake_device_1').deviceId)",
                                   true)
                               .toString();
        QVERIFY(!id.isEmpty());
        QVERIFY(orbel.item.click(cameraIds.last()));
        QCOMPARE(orbel.events(1), (QJsonArray{QJsonArray{"select-camera", id}}));
        QTRY_COMPARE(orbel
                         .eval("document.getElementById('camera-feed').srcObject?.getVideoTracks()[0]"
                               "?.getSettings().deviceId")
                         .toString(),
                     id);
        cameraIds = ids(cameraEntries(cameraIds));  // listed again after the switch
        QCOMPARE(cameraIds, (QList<int>{16, 17}));
    }

    void quitFromTheTray() {
        QVERIFY(orbel.click("Quit"));
        QVERIFY(panel.waitForGone(orbel.item, 10000));
        QVERIFY(orbel.endedWithZero());
    }
};

QTEST_MAIN(HostTray)
#include "tst_host_tray.moc"
