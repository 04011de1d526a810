// The host's bound operations called from the real page through the
// generated stubs, as the page's script would call them.
#include <QImageReader>
#include <QMap>
#include <QTest>

#include "orbel_run.h"

using namespace orbeltest;

class HostPage : public QObject {
    Q_OBJECT
    traypanel::Panel panel;
    OrbelRun orbel;
    QPoint topLeft{40, 30};

private Q_SLOTS:
    void initTestCase() {
        QString why;
        QVERIFY2(orbel.start(panel, 1, &why), qPrintable(why));
        QVERIFY(orbel.recordEvents());
        // Room for 600 below and to the right.
        QVERIFY(xdotool({"windowmove", QString::number(orbel.window), "40", "30"}));
        QTRY_COMPARE(orbel.geometry(), QRect(topLeft, QSize(220, 220)));
    }

    void setSize_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("side");
        QTest::newRow("50") << "SetSize(50)" << 100;
        QTest::newRow("350") << "SetSize(350)" << 350;
        QTest::newRow("0") << "SetSize(0)" << 100;
        QTest::newRow("1000") << "SetSize(1000)" << 600;
        QTest::newRow("-20") << "SetSize(-20)" << 100;
        QTest::newRow("150 and 200 sends 150") << "SetSize(150, 200)" << 150;
        QTest::newRow("no argument sends null") << "SetSize()" << 100;
        QTest::newRow("220") << "SetSize(220)" << 220;
    }
    void setSize() {
        QFETCH(QString, call);
        QFETCH(int, side);
        QCOMPARE(orbel.stub(call), (QJsonObject{{"ok", QJsonValue::Null}}));
        QTRY_COMPARE(orbel.geometry(), QRect(topLeft, QSize(side, side)));
        QCOMPARE(orbel.takeEvents(), QJsonArray{});
    }

    void refusedSizeLeavesTheWindow() {
        const QRect before = orbel.geometry();
        for (const QString call : {"SetSize(150.5)", "SetSize('150')", "SetSize(true)"}) {
            const QString err = orbel.stub(call).value("err").toString();
            QVERIFY2(err.startsWith("error parsing arguments: ") && err.size() > 25, qPrintable(call + ": " + err));
        }
        QTest::qWait(300);
        QCOMPARE(orbel.geometry(), before);
    }

    // The listener has run by the time the call's promise resolves.
    void toggleFullscreenEventComesFirst() {
        const QJsonValue seen = orbel.eval(
            "import('/bridge/main/App.js').then(m => m.ToggleFullscreen()).then(v => [v, window.seen.splice(0)])",
            true);
        QCOMPARE(seen.toArray(), (QJsonArray{QJsonValue::Null, QJsonArray{QJsonArray{"set-fullscreen", true}}}));
        QTRY_COMPARE(orbel.geometry(), screenGeometry());
    }

    // From full screen: "set-fullscreen" false first, then 350 at the
    // restored top-left.
    void setSizeInFullscreen() {
        QCOMPARE(orbel.geometry(), screenGeometry());
        const QJsonValue seen = orbel.eval(
            "import('/bridge/main/App.js').then(m => m.SetSize(350)).then(v => [v, window.seen.splice(0)])", true);
        QCOMPARE(seen.toArray(), (QJsonArray{QJsonValue::Null, QJsonArray{QJsonArray{"set-fullscreen", false}}}));
        QTRY_COMPARE(orbel.geometry(), QRect(topLeft, QSize(350, 350)));
        QVERIFY(!orbel.eval("document.body.classList.contains('is-fullscreen')").toBool());
    }

    // _NET_WM_ICON: width, height, then width × height ARGB pixels, per image.
    void windowCarriesTheIcon() {
        const QString out = orbeltest::run("xprop", {"-len", "1000000", "-id", QString::number(orbel.window), "-notype",
                                                     "-f", "_NET_WM_ICON", "32c", "=$0+", "_NET_WM_ICON"});
        const QStringList values = out.mid(out.indexOf('=') + 1).split(',', Qt::SkipEmptyParts);
        QMap<int, QImage> shown;
        for (qsizetype at = 0; at + 2 <= values.size();) {
            const int w = values[at].toInt(), h = values[at + 1].toInt();
            QImage image(w, h, QImage::Format_ARGB32);
            for (int i = 0; i < w * h && at + 2 + i < values.size(); ++i)
                image.setPixel(i % w, i / w, values[at + 2 + i].trimmed().toUInt());
            shown.insert(w, image);
            at += 2 + qsizetype(w) * h;
        }
        QImageReader ico(qEnvironmentVariable("ORBEL_SOURCE_DIR") + "/resources/orbel.ico");
        int images = 0;
        for (; ico.jumpToImage(images); ++images) {
            const QImage image = ico.read();
            QVERIFY2(shown.contains(image.width()), qPrintable(QString::number(image.width())));
            // Qt keeps the pixmap premultiplied, so compare in that form.
            QCOMPARE(shown[image.width()].convertToFormat(QImage::Format_ARGB32_Premultiplied),
                     image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
        QCOMPARE(images, 9);
        QCOMPARE(shown.size(), 9);
    }

    void ctxCarriesNothing() { QCOMPARE(orbel.stub("Ctx('extra')"), (QJsonObject{{"ok", QJsonObject{}}})); }

    // The stub sends no argument, so the call is not refused and the program quits.
    void quitWithAnArgument() {
        orbel.eval("import('/bridge/main/App.js').then(m => { m.Quit(1); return 1; })", true);
        QVERIFY(orbel.endedWithZero());
    }
};

QTEST_MAIN(HostPage)
#include "tst_host_page.moc"
