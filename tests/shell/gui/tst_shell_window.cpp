// The window as the X server, the window manager and the compositor show it.
#include <unistd.h>

#include <QTest>

#include "fixture.h"

using namespace orbeltest;

// All slots share one Hosted, started in initTestCase and quit in cleanupTestCase, so each test
// sees what earlier tests left behind; tests that change the size set it back to 220 by 220.
class ShellWindowTest : public QObject {
    Q_OBJECT
    Hosted host;

private Q_SLOTS:
    void initTestCase() { QVERIFY2(host.start(), qPrintable(host.devtools.lastError())); }
    void cleanupTestCase() { QVERIFY(host.quit()); }

    // The default window is 220 by 220, centred on the screen, undecorated, and kept above other
    // windows through _NET_WM_STATE_ABOVE.
    void centredFramelessOnTop() {
        const QRect screen = screenGeometry();
        QTRY_COMPARE(host.geometry().size(), QSize(220, 220));
        QCOMPARE(host.geometry().center(), screen.center());
        QVERIFY(undecorated(host.window));
        QVERIFY(netWmState(host.window).contains("_NET_WM_STATE_ABOVE"));
    }

    void headStartsWithTheShellScripts() {
        // Collects the tag name, src and attribute count of the first two head children; a count
        // of 1 means src is the only attribute, with no type, defer or async.
        const QJsonArray srcs = host.eval(
                                        "[...document.head.children].slice(0, 2).map("
                                        "e => [e.tagName, e.getAttribute('src'), e.attributes.length])")
                                    .toArray();
        QCOMPARE(srcs.size(), 2);
        QCOMPARE(srcs[0].toArray(), (QJsonArray{"SCRIPT", "/loom/channel.js", 1}));
        QCOMPARE(srcs[1].toArray(), (QJsonArray{"SCRIPT", "/loom/runtime.js", 1}));
        // The page's own head follows unchanged.
        QCOMPARE(host.eval("document.head.children[2].outerHTML").toString(), QString("<meta charset=\"UTF-8\">"));
    }

    void pageIsSecureOnTheStartOrigin() {
        // navigator.mediaDevices is exposed only in secure contexts, so its type being object
        // confirms the isSecureContext check above.
        QCOMPARE(host.eval("location.origin").toString(), QString("loom://orbel"));
        QCOMPARE(host.eval("window.isSecureContext").toBool(), true);
        QCOMPARE(host.eval("typeof navigator.mediaDevices").toString(), QString("object"));
    }

    // XMLHttpRequest: Qt 6.4 cannot answer with a status of our choosing, so
    // a missing file and a refused method fail the request.
    void requestsAreServedOrFail() {
        // Runs five requests one after another; each resolves to [status, content type, non-empty
        // body] on load, or to 'failed' on error.
        const QJsonValue got = host.eval(R"((async () => {
            const xhr = (method, path) => new Promise(r => {
                const x = new XMLHttpRequest();
                x.open(method, path);
                x.onload = () => r([x.status, x.getResponseHeader('content-type'), x.responseText.length > 0]);
                x.onerror = () => r('failed');
                x.send();
            });
            return [await xhr('GET', '/main.js'), await xhr('GET', '/missing.js'),
                    await xhr('POST', '/main.js'), await xhr('GET', '/../../etc/passwd'),
                    await xhr('GET', '/loom/runtime.js')];
        })())",
                                         true);
        // Only the GETs for files that exist succeed, the page's own file and the shell's runtime
        // script; the missing file, the POST and the path that climbs out all fail.
        QCOMPARE(got.toArray(), (QJsonArray{QJsonArray{200, "text/javascript; charset=utf-8", true}, "failed", "failed",
                                            "failed", QJsonArray{200, "text/javascript; charset=utf-8", true}}));
    }

    void navigationStaysOnTheStartOrigin() {
        host.eval("location.href = 'https://example.invalid/'");
        host.eval("window.open('loom://orbel/other.html')");
        QTest::qWait(500);
        QCOMPARE(host.eval("location.href").toString(), QString("loom://orbel/"));
        QCOMPARE(host.eval("window.pageReady").toBool(), true);
    }

    // The page can neither leave the start origin, about:blank included, nor
    // read local files by any route.
    void pageStaysAndReadsNoFiles() {
        // Entries that contain '(' are JavaScript expressions and are inserted unquoted; the rest
        // become string literals. For example, about:blank becomes location.href = 'about:blank',
        // while the Blob entry assigns the result of URL.createObjectURL.
        for (const QString& to :
             {"about:blank", "about:srcdoc", "file:///etc/passwd", "file:///etc/", "data:text/html,<p>x</p>",
              "loom://other/", "URL.createObjectURL(new Blob(['<p>x</p>'], {type: 'text/html'}))"}) {
            host.eval(QString(to.contains('(') ? "location.href = %1" : "location.href = '%1'").arg(to));
            QTest::qWait(400);
            // href and pageReady are read together in one eval, so a single comparison covers
            // both.
            QTRY_COMPARE(host.eval("location.href + ' ' + window.pageReady").toString(), QString("loom://orbel/ true"));
        }
        const QString png = QDir::temp().filePath("page-probe.png");
        // A real 4 by 4 PNG is written, so the image probe points at a file that exists and can be
        // decoded.
        QImage(4, 4, QImage::Format_RGB32).save(png);
        // Five probes: XHR, where open itself may throw; fetch; an Image; and an iframe whose
        // location is read after 500 ms. A cross-origin read throws and gives 'elsewhere'.
        const QJsonValue got = host.eval(QString(R"((async () => {
            const xhr = url => new Promise(r => {
                const x = new XMLHttpRequest();
                try { x.open('GET', url); } catch (e) { return r('refused'); }
                x.onload = () => r('read ' + x.responseText.length);
                x.onerror = () => r('refused');
                x.send();
            });
            const fetched = url => fetch(url).then(r => r.text()).then(t => 'read ' + t.length, () => 'refused');
            const image = url => new Promise(r => {
                const i = new Image();
                i.onload = () => r('read');
                i.onerror = () => r('refused');
                i.src = url;
            });
            const frame = url => new Promise(r => {
                const f = document.createElement('iframe');
                f.src = url;
                document.body.append(f);
                setTimeout(() => {
                    let where;
                    try { where = f.contentWindow.location.href; } catch (e) { where = 'elsewhere'; }
                    f.remove();
                    r(where);
                }, 500);
            });
            return [await xhr('file:///etc/passwd'), await xhr('file:///etc/'), await fetched('file:///etc/passwd'),
                    await image('file://%1'), await frame('file:///etc/passwd')];
        })())")
                                             .arg(png),
                                         true);
        // Every read is refused, and the iframe ends at about:blank rather than at the file.
        QCOMPARE(got.toArray(), (QJsonArray{"refused", "refused", "refused", "refused", "about:blank"}));
        // The refused move to about:blank leaves this exact line on the host's stderr.
        QVERIFY(host.program->stderrText().contains("loom: the page may not leave the start origin for about:blank\n"));
    }

    // The program's own geometry comes back after a burst of toggles, however
    // far behind the window manager falls.
    void fullscreenBurstsEndWhereTheyStarted() {
        // A size and position that differ from the defaults give the burst a distinct geometry to
        // come back to.
        QVERIFY(host.call("window.loom.main.App.SetSize(150, 150)").contains("ok"));
        QVERIFY(xdotool({"windowmove", QString::number(host.window), "700", "400"}));
        QTRY_COMPARE(host.geometry(), QRect(700, 400, 150, 150));
        // A window manager that falls behind: ours, stopped and resumed.
        const QList<qint64> wm = descendants(getppid(), {"openbox"});
        QCOMPARE(wm.size(), 1);
        QProcess lag;
        // Repeatedly stops the window manager for 50 ms, then lets it run for 20 ms. The TERM trap
        // resumes it before exiting, so terminating this shell never leaves it stopped.
        lag.start("sh", {"-c", QString("trap 'kill -CONT %1; exit' TERM; "
                                       "while :; do kill -STOP %1; sleep 0.05; kill -CONT %1; sleep 0.02; done")
                                   .arg(wm[0])});
        QVERIFY(lag.waitForStarted());
        // Makes 200 alternating awaited calls: even i enters full screen and odd i leaves it, so
        // the last call (i = 199) is Unfullscreen. The pauses cycle through 0, 2, 10, 30 and 70
        // ms.
        const QJsonValue done = host.devtools.evaluate(R"((async () => {
            const app = window.loom.main.App;
            const pause = ms => new Promise(r => setTimeout(r, ms));
            for (let i = 0; i < 200; ++i) {
                await (i % 2 ? app.Unfullscreen() : app.Fullscreen());
                await pause([0, 2, 10, 30, 70][i % 5]);
            }
            return true;
        })())",
                                                       true, 90000);
        // The lag loop is ended first, so the window manager runs normally while the geometry is
        // checked.
        lag.terminate();
        QVERIFY(lag.waitForFinished());
        QVERIFY(done.toBool());
        // Waits up to 5 s for the geometry to return, then holds for another second to catch any
        // late change.
        QTRY_COMPARE_WITH_TIMEOUT(host.geometry(), QRect(700, 400, 150, 150), 5000);
        QTest::qWait(1000);
        QCOMPARE(host.geometry(), QRect(700, 400, 150, 150));
        QVERIFY(!netWmState(host.window).contains("_NET_WM_STATE_FULLSCREEN"));
        // Restores the default size for the tests that follow.
        host.call("window.loom.main.App.SetSize(220, 220)");
    }

    // A page that paints only a circle: the corners show the root's colour.
    void cornersAreTransparent() {
        // The expected root colour comes from the environment, with #3366cc as the default.
        const QColor root(qEnvironmentVariable("ORBEL_DESKTOP_COLOUR", "#3366cc"));
        const QRect g = host.geometry();
        QImage shot;
        // Takes screenshots until the centre pixel is near red, which shows the page has painted,
        // for up to 10 s.
        QTRY_VERIFY_WITH_TIMEOUT((shot = screenshot(), near(pixel(shot, g.center()), QColor(255, 0, 0))), 10000);
        shot.save("orbel-shell-transparency.png");  // beside the test, to look at
        // Each sample lies one twentieth of the way from a corner towards the centre; for a 220 by
        // 220 window that is 109 / 20 = 5 px inward on each axis.
        for (QPoint corner : {g.topLeft(), g.topRight(), g.bottomLeft(), g.bottomRight()})
            QVERIFY2(near(pixel(shot, corner + (g.center() - corner) / 20), root),
                     qPrintable(pixel(shot, corner).name()));
    }

    void setSizeKeepsWithinLimitsAndTopLeft() {
        // Room below and to the right, so the window manager never pushes
        // the window back onto the screen.
        QVERIFY(xdotool({"windowmove", QString::number(host.window), "40", "30"}));
        // Waits until the window manager has applied the move before recording the top-left.
        QTRY_COMPARE(host.geometry().topLeft(), QPoint(40, 30));
        const QPoint topLeft = host.geometry().topLeft();
        struct Case {
            int w, h;
            QSize want;
        };
        // Cases in order: 350 by 350 is kept; (50, 0) becomes 100 by 100, a minimum of 100 per
        // side; (-20, 1000) becomes 100 by 600, a maximum of 600; (9000, 150) becomes 600 by 150;
        // the last case restores 220 by 220.
        for (const Case& c : {Case{350, 350, {350, 350}}, Case{50, 0, {100, 100}}, Case{-20, 1000, {100, 600}},
                              Case{9000, 150, {600, 150}}, Case{220, 220, {220, 220}}}) {
            // QJsonObject::value returns Undefined for a missing key, so this passes only when
            // "ok" is present and null.
            QCOMPARE(host.call(QString("window.loom.main.App.SetSize(%1, %2)").arg(c.w).arg(c.h)).value("ok"),
                     QJsonValue(QJsonValue::Null));
            QTRY_COMPARE(host.geometry().size(), c.want);
            // Resizing keeps the top-left where it was, and the page's inner size follows the
            // clamped size.
            QCOMPARE(host.geometry().topLeft(), topLeft);
            QTRY_COMPARE(host.eval("[innerWidth, innerHeight]").toArray(),
                         (QJsonArray{c.want.width(), c.want.height()}));
        }
    }

    void fullscreenAndBack() {
        // The geometry from before full screen is saved, so the test can check that leaving
        // restores it exactly.
        const QRect before = host.geometry();
        QVERIFY(host.call("window.loom.main.App.Fullscreen()").contains("ok"));
        // In full screen the window covers the whole screen and carries _NET_WM_STATE_FULLSCREEN.
        QTRY_COMPARE(host.geometry(), screenGeometry());
        QTRY_VERIFY(netWmState(host.window).contains("_NET_WM_STATE_FULLSCREEN"));
        // A second request changes nothing.
        QVERIFY(host.call("window.loom.main.App.Fullscreen()").contains("ok"));
        QVERIFY(host.call("window.loom.main.App.Unfullscreen()").contains("ok"));
        QTRY_COMPARE(host.geometry(), before);
        QVERIFY(!netWmState(host.window).contains("_NET_WM_STATE_FULLSCREEN"));
        // Limits are back in force after leaving.
        host.call("window.loom.main.App.SetSize(1000, 1000)");
        // 1000 by 1000 is clamped to 600 by 600, the same upper limit as before full screen.
        QTRY_COMPARE(host.geometry().size(), QSize(600, 600));
        host.call("window.loom.main.App.SetSize(220, 220)");
        QTRY_COMPARE(host.geometry().size(), QSize(220, 220));
    }
};

QTEST_GUILESS_MAIN(ShellWindowTest)
#include "tst_shell_window.moc"
