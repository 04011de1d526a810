// Dragging by the drag region and resizing from the edge band, with real
// pointer input under openbox.
#include <QTest>

#include "fixture.h"

using namespace orbeltest;

class ShellDragTest : public QObject {
    Q_OBJECT
    Hosted host;

    // Presses `button` at `from` (absolute), moves by `by` in steps when
    // `by` is not zero, and releases.
    void gesture(QPoint from, QPoint by, int button = 1, bool secondOfDoubleClick = false) {
        const QString b = QString::number(button);
        pointTo(from.x(), from.y());
        QTest::qWait(150);
        if (secondOfDoubleClick) xdotool({"click", b});
        xdotool({"mousedown", b});
        QTest::qWait(150);
        if (!by.isNull()) {
            for (int i = 1; i <= 5; ++i) {
                const QPoint p = from + by * i / 5;
                pointTo(p.x(), p.y());
            }
        }
        QTest::qWait(150);
        xdotool({"mouseup", b});
        QTest::qWait(300);
    }

    void placeAt(QPoint topLeft, int size = 220) {
        host.call(QString("window.loom.main.App.SetSize(%1, %1)").arg(size));
        QVERIFY(xdotool(
            {"windowmove", QString::number(host.window), QString::number(topLeft.x()), QString::number(topLeft.y())}));
        QTRY_COMPARE(host.geometry(), QRect(topLeft, QSize(size, size)));
    }

    // Moves the pointer; no --sync, which waits forever when it is already there.
    void pointTo(int x, int y) {
        xdotool({"mousemove", QString::number(x), QString::number(y)});
        QTest::qWait(100);
    }

    QString rootCursor() { return host.eval("document.documentElement.style.cursor").toString(); }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(host.start(), qPrintable(host.devtools.lastError())); }
    void cleanupTestCase() { QVERIFY(host.quit()); }

    void pressAndMoveMovesTheWindow() {
        placeAt({200, 150});
        gesture(QPoint(310, 260), QPoint(120, 80));
        // The move starts at the first motion, so the window follows the
        // pointer from the first step on.
        QTRY_VERIFY(host.geometry().topLeft() != QPoint(200, 150));
        QTest::qWait(300);
        const QPoint moved = host.geometry().topLeft() - QPoint(200, 150);
        QVERIFY2(moved.x() >= 120 * 4 / 5 - 2 && moved.x() <= 120 && moved.y() >= 80 * 4 / 5 - 2 && moved.y() <= 80,
                 qPrintable(QString("moved by %1,%2").arg(moved.x()).arg(moved.y())));
        QCOMPARE(host.geometry().size(), QSize(220, 220));
    }

    void clicksAndOtherButtonsDoNotMove_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QPoint>("by");
        QTest::addColumn<bool>("secondPress");
        QTest::newRow("press and release") << 1 << QPoint() << false;
        QTest::newRow("right button") << 3 << QPoint(120, 80) << false;
        QTest::newRow("middle button") << 2 << QPoint(120, 80) << false;
        QTest::newRow("second press of a double click") << 1 << QPoint(120, 80) << true;
    }
    void clicksAndOtherButtonsDoNotMove() {
        QFETCH(int, button);
        QFETCH(QPoint, by);
        QFETCH(bool, secondPress);
        placeAt({200, 150});
        gesture(QPoint(310, 260), by, button, secondPress);
        QTest::qWait(300);
        QCOMPARE(host.geometry(), QRect(200, 150, 220, 220));
        // A right press opens no context menu either: nothing else maps.
        QCOMPARE(run("xdotool", {"search", "--onlyvisible", "--name", "."}).split('\n').size(), 1);
    }

    void edgeBandResizesWithinTheLimits() {
        placeAt({200, 150});
        // The cursor follows the band, in its order: corners win over edges.
        const QRect g = host.geometry();
        pointTo(g.right() - 1, g.bottom() - 1);
        QTRY_COMPARE(rootCursor(), QString("se-resize"));
        pointTo(g.left() + 2, g.center().y());
        QTRY_COMPARE(rootCursor(), QString("w-resize"));
        pointTo(g.left() + 20, g.top() + 20);
        QTRY_COMPARE(rootCursor(), QString(""));

        gesture(QPoint(g.right() - 1, g.bottom() - 1), QPoint(100, 60));
        QTRY_COMPARE(host.geometry(), QRect(200, 150, 320, 280));
        gesture(QPoint(200 + 320 - 2, 150 + 280 - 2), QPoint(600, 600));
        QTRY_COMPARE(host.geometry(), QRect(200, 150, 600, 600));
        gesture(QPoint(200 + 600 - 2, 150 + 600 - 2), QPoint(-700, -700));
        QTRY_COMPARE(host.geometry(), QRect(200, 150, 100, 100));
    }

    // Neither Ctrl with the wheel nor the zoom keys zoom the page.
    void noZoom() {
        placeAt({200, 150});
        pointTo(310, 260);
        QVERIFY(xdotool({"keydown", "ctrl"}));
        xdotool({"click", "--repeat", "3", "4"});
        xdotool({"key", "plus", "equal", "minus"});
        QVERIFY(xdotool({"keyup", "ctrl"}));
        QTest::qWait(500);
        QCOMPARE(host.eval("[innerWidth, devicePixelRatio]").toArray(), (QJsonArray{220, 1}));
    }

    void nothingMovesOrResizesInFullScreen() {
        placeAt({200, 150});
        QVERIFY(host.call("window.loom.main.App.Fullscreen()").contains("ok"));
        const QRect screen = screenGeometry();
        QTRY_COMPARE(host.geometry(), screen);
        gesture(screen.center(), QPoint(120, 80));
        pointTo(screen.right() - 1, screen.bottom() - 1);
        QTest::qWait(200);
        QCOMPARE(rootCursor(), QString(""));
        gesture(QPoint(screen.right() - 1, screen.bottom() - 1), QPoint(-300, -300));
        QCOMPARE(host.geometry(), screen);

        // Leaving turns the band back on.
        QVERIFY(host.call("window.loom.main.App.Unfullscreen()").contains("ok"));
        QTRY_COMPARE(host.geometry(), QRect(200, 150, 220, 220));
        pointTo(202, 260);
        QTRY_COMPARE(rootCursor(), QString("w-resize"));
    }
};

QTEST_GUILESS_MAIN(ShellDragTest)
#include "tst_shell_drag.moc"
