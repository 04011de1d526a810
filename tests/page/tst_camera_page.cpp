// The camera page inside the real program, with Chromium's fake cameras: the
// picture in the circle, the tray's camera list read over the session bus,
// the host events sent the way a user sends them (tray clicks over the bus)
// or, where no tray entry can send them, through the page runtime's own
// delivery function, which is what the host's scripts call.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "panel_client.h"
#include "support.h"

using namespace orbeltest;
using traypanel::Item;
using traypanel::MenuNode;
using traypanel::Panel;

namespace {

const QString kWarning = QStringLiteral("\u26A0\uFE0F");

QString fakeCameras(int count) {
    return QStringLiteral("--use-fake-device-for-media-stream=device-count=%1").arg(count);
}

// One run of build/orbel with DevTools attached and its tray item found.
class Orbel {
public:
    bool start(const QString& chromiumFlags) {
        const quint16 port = freePort();
        QProcessEnvironment env = devToolsEnvironment(port);
        env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), orbeltest::chromiumFlags(chromiumFlags));
        program_ = std::make_unique<Program>(qEnvironmentVariable("ORBEL_BINARY"), QStringList{}, env);
        if (!program_->start()) return fail("the program did not start");
        window_ = findWindow(QStringLiteral("Orbel"), 30000);
        if (!window_) return fail("no window titled Orbel");
        if (!devtools_.connect(port)) return fail("DevTools: " + devtools_.lastError());
        item_ = panel_.waitForItem(10000);
        if (!item_.isValid()) return fail("no tray item registered");
        // The page's script has run once its first request has settled one way or the other.
        if (!waitFor(
                [&] {
                    return js("!!document.getElementById('camera-feed').srcObject || "
                              "document.getElementById('placeholder').textContent === '" +
                              kWarning + "'")
                        .toBool();
                },
                20000))
            return fail("the page never settled its first camera request");
        return true;
    }

    QString error() const { return error_; }
    unsigned long window() const { return window_; }
    QString stderrText() { return program_->stderrText(); }

    QJsonValue js(const QString& expression, bool awaitPromise = false) {
        return devtools_.evaluate(expression, awaitPromise);
    }

    // A host event, delivered the way the host's script delivers it.
    void deliver(const QString& name, const QJsonArray& data = {}) {
        const QString args = QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact));
        js(QStringLiteral("window.loom&&window.loom._runtime&&window.loom._runtime.emit(\"%1\",%2)").arg(name, args));
    }

    MenuNode menu() {
        bool ok = false;
        const MenuNode m = item_.menu(&ok);
        return ok ? m : MenuNode();
    }
    // The "Select Camera" node as a panel sees it.
    MenuNode selectCamera() {
        const MenuNode m = menu();
        const MenuNode* n = m.find(QStringLiteral("Select Camera"));
        return n ? *n : MenuNode();
    }
    QList<MenuNode> cameraEntries() { return selectCamera().shown(); }
    // Waits until the shown camera entries satisfy pred.
    template <class Pred>
    QList<MenuNode> waitForCameraEntries(Pred pred, int timeoutMs = 10000) {
        QList<MenuNode> last;
        waitFor([&] { return pred(last = cameraEntries()); }, timeoutMs);
        return last;
    }

    // Clicks the shown entry with this label: a fixed entry or a camera entry.
    bool click(const QString& label) {
        const MenuNode m = menu();
        const MenuNode* n = m.find(label);
        if (n && !n->visible) {
            // A hidden camera entry of an older list may carry the same label.
            for (const MenuNode& c : selectCamera().shown())
                if (c.label == label) return item_.click(c.id);
            return false;
        }
        return n && item_.click(n->id);
    }

private:
    bool fail(const QString& why) {
        error_ = why + (program_ ? "\n" + program_->stderrText() : QString());
        return false;
    }

    std::unique_ptr<Program> program_;
    DevTools devtools_;
    Panel panel_;
    Item item_;
    unsigned long window_ = 0;
    QString error_;
};

QStringList labelsOf(const QList<MenuNode>& entries) {
    QStringList out;
    for (const MenuNode& e : entries) out << e.label;
    return out;
}

QList<int> ids(const QList<MenuNode>& entries) {
    QList<int> out;
    for (const MenuNode& e : entries) out << e.id;
    return out;
}

bool disjoint(const QList<int>& a, const QList<int>& b) {
    for (int x : a)
        if (b.contains(x)) return false;
    return true;
}

// Page snippets.
const char* kDeviceId = "document.getElementById('camera-feed').srcObject.getVideoTracks()[0].getSettings().deviceId";
const char* kPlaceholderHidden = "document.getElementById('placeholder').classList.contains('hidden')";
const char* kPlaceholderText = "document.getElementById('placeholder').textContent";
const char* kUnmirrored = "document.getElementById('camera-feed').classList.contains('unmirrored')";
const char* kFullscreenClass = "document.body.classList.contains('is-fullscreen')";

// Counts SetCameras calls and keeps their lists, still forwarding them.
const char* kRecordSetCameras = R"(
(() => {
    const app = window.loom.main.App;
    const real = app.SetCameras;
    window.sentLists = [];
    app.SetCameras = (list) => { window.sentLists.push(JSON.parse(JSON.stringify(list))); return real(list); };
    return true;
})())";

// The device id the browser lists under a label.
QString idOf(Orbel& o, const QString& label) {
    return o
        .js(QStringLiteral("navigator.mediaDevices.enumerateDevices().then(ds => "
                           "(ds.find(d => d.kind === 'videoinput' && d.label === '%1') || {}).deviceId)")
                .arg(label),
            true)
        .toString();
}

bool isRed(const QColor& c) { return near(c, QColor(255, 0, 0), 50); }
bool isBlue(const QColor& c) { return near(c, QColor(0, 0, 255), 50); }

// Pixels that differ between two images inside a rectangle.
int changedPixels(const QImage& a, const QImage& b, const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (!near(a.pixelColor(x, y), b.pixelColor(x, y), 24)) ++n;
    return n;
}

QString savePath(const char* name) { return QDir::current().filePath(QStringLiteral("page-%1.png").arg(name)); }

}  // namespace

class CameraPage : public QObject {
    Q_OBJECT

private slots:
    void clipCamera();
    void switchingCameras();
    void noCamera();
    void unknownDevice();
    void labels();
    void rapidRestarts();

private:
    QTemporaryDir tmp_;
};

// A clip whose left half is red and right half blue, with a bouncing ball in
// the middle, so mirroring and motion both show in the pixels.
static QString makeClip(const QString& dir) {
    const QString file = dir + "/halves.y4m";
    const QString caps = QStringLiteral("video/x-raw,width=160,height=180,framerate=10/1");
    QProcess gst;
    gst.start("gst-launch-1.0",
              {"-q", "compositor", "name=m", "background=black", "sink_1::xpos=160", "sink_2::xpos=136",
               "sink_2::ypos=66", "!", "video/x-raw,format=I420,width=320,height=180,framerate=10/1", "!", "y4menc",
               "!", "filesink", "location=" + file,
               // the three sources
               "videotestsrc", "num-buffers=30", "pattern=solid-color", "foreground-color=0xffff0000", "!", caps, "!",
               "m.sink_0", "videotestsrc", "num-buffers=30", "pattern=solid-color", "foreground-color=0xff0000ff", "!",
               caps, "!", "m.sink_1", "videotestsrc", "num-buffers=30", "pattern=ball", "!",
               "video/x-raw,width=48,height=48,framerate=10/1", "!", "m.sink_2"});
    if (!gst.waitForFinished(30000) || gst.exitCode() != 0) {
        qWarning().noquote() << "gst-launch-1.0 failed:" << gst.readAllStandardError();
        return {};
    }
    return file;
}

void CameraPage::clipCamera() {
    const QString clip = makeClip(tmp_.path());
    QVERIFY(!clip.isEmpty());
    Orbel o;
    QVERIFY2(o.start(fakeCameras(1) + " --use-file-for-fake-video-capture=" + clip), qPrintable(o.error()));
    QVERIFY(o.js(kPlaceholderHidden).toBool());
    QVERIFY(!o.js(kUnmirrored).toBool());
    // The tray lists the one camera under the label the browser gives it.
    QTRY_COMPARE_WITH_TIMEOUT(labelsOf(o.cameraEntries()), QStringList{clip}, 10000);

    const QRect g = windowGeometry(o.window());
    QCOMPARE(g.size(), QSize(220, 220));
    const QPoint c = g.center();
    const QPoint screenLeft = c - QPoint(60, 0), screenRight = c + QPoint(60, 0);
    const QColor root(qEnvironmentVariable("ORBEL_DESKTOP_COLOUR", "#3366cc"));

    // Mirrored: the camera's left half (red) shows on the right.
    QImage shot;
    QVERIFY2(
        waitFor([&] {
            shot = screenshot();
            return isBlue(pixel(shot, screenLeft)) && isRed(pixel(shot, screenRight));
        }),
        qPrintable(
            QStringLiteral("left %1, right %2").arg(pixel(shot, screenLeft).name(), pixel(shot, screenRight).name())));
    shot.save(savePath("circle"));
    // A circle: the window's corners show the desktop, and the shadow darkens
    // the desktop below the circle more than above it.
    for (const QPoint corner : {g.topLeft() + QPoint(2, 2), g.topRight() + QPoint(-2, 2),
                                g.bottomLeft() + QPoint(2, -2), g.bottomRight() + QPoint(-2, -2)})
        QVERIFY2(near(pixel(shot, corner), root, 16), qPrintable(pixel(shot, corner).name()));
    const QColor belowLeft = pixel(shot, c + QPoint(-80, 100)), aboveLeft = pixel(shot, c + QPoint(-80, -100));
    QVERIFY2(belowLeft.blue() < root.blue() - 10, qPrintable(belowLeft.name()));
    QVERIFY2(belowLeft.blue() < aboveLeft.blue(), qPrintable(belowLeft.name() + " " + aboveLeft.name()));
    // Nothing of the page outside the window.
    QVERIFY(near(pixel(shot, g.topLeft() - QPoint(40, 40)), root, 2));

    // The picture moves: the ball in the middle changes between screenshots.
    const QRect middle(c - QPoint(28, 28), QSize(56, 56));
    QVERIFY(waitFor([&] { return changedPixels(shot, screenshot(), middle) > 20; }, 5000));

    // Toggle Mirror once: the picture as the camera delivers it.
    QVERIFY(o.click("Toggle Mirror"));
    QTRY_VERIFY(o.js(kUnmirrored).toBool());
    QVERIFY(waitFor([&] {
        shot = screenshot();
        return isRed(pixel(shot, screenLeft)) && isBlue(pixel(shot, screenRight));
    }));
    // Twice: mirrored again, no class left.
    QVERIFY(o.click("Toggle Mirror"));
    QTRY_VERIFY(!o.js(kUnmirrored).toBool());
    QVERIFY(waitFor([&] {
        shot = screenshot();
        return isBlue(pixel(shot, screenLeft)) && isRed(pixel(shot, screenRight));
    }));

    // Full screen: a rectangle filling the screen, no curve, no shadow.
    const QRect screen = screenGeometry();
    QVERIFY(o.click("Toggle Fullscreen"));
    QTRY_VERIFY(o.js(kFullscreenClass).toBool());
    QTRY_COMPARE_WITH_TIMEOUT(windowGeometry(o.window()), screen, 10000);
    QCOMPARE(o.js("getComputedStyle(document.getElementById('camera-container')).boxShadow").toString(),
             QStringLiteral("none"));
    QVERIFY(waitFor([&] {
        shot = screenshot();
        return isBlue(pixel(shot, {3, 3})) && isBlue(pixel(shot, {3, screen.height() - 4})) &&
               isRed(pixel(shot, {screen.width() - 4, 3})) &&
               isRed(pixel(shot, {screen.width() - 4, screen.height() - 4}));
    }));
    shot.save(savePath("fullscreen"));

    // And back: the circle where it was, the desktop in the corners again.
    QVERIFY(o.click("Toggle Fullscreen"));
    QTRY_VERIFY(!o.js(kFullscreenClass).toBool());
    QTRY_COMPARE_WITH_TIMEOUT(windowGeometry(o.window()), g, 10000);
    QVERIFY(waitFor([&] {
        shot = screenshot();
        return near(pixel(shot, g.topLeft() + QPoint(2, 2)), root, 16) && isBlue(pixel(shot, screenLeft)) &&
               isRed(pixel(shot, screenRight));
    }));
    shot.save(savePath("back"));
}

void CameraPage::switchingCameras() {
    Orbel o;
    QVERIFY2(o.start(fakeCameras(2)), qPrintable(o.error()));
    QVERIFY(o.js(kPlaceholderHidden).toBool());
    QList<MenuNode> first = o.waitForCameraEntries([](const QList<MenuNode>& e) { return e.size() == 2; });
    QCOMPARE(labelsOf(first), (QStringList{"fake_device_0", "fake_device_1"}));

    const QString defaultId = o.js(kDeviceId).toString();
    const QString secondId = idOf(o, "fake_device_1");
    QVERIFY(!defaultId.isEmpty());
    QVERIFY(!secondId.isEmpty());
    QVERIFY(defaultId != secondId);

    // The second entry: exactly that device, the old tracks stopped, a fresh list.
    QVERIFY(o.js("window.before = document.getElementById('camera-feed').srcObject, true").toBool());
    QVERIFY(o.click("fake_device_1"));
    QTRY_COMPARE_WITH_TIMEOUT(o.js(kDeviceId).toString(), secondId, 5000);
    QVERIFY(o.js("window.before.getTracks().every(t => t.readyState === 'ended')").toBool());
    QVERIFY(o.js(kPlaceholderHidden).toBool());
    QList<MenuNode> second =
        o.waitForCameraEntries([&](const QList<MenuNode>& e) { return e.size() == 2 && disjoint(ids(e), ids(first)); });
    QCOMPARE(labelsOf(second), labelsOf(first));
    QVERIFY(disjoint(ids(second), ids(first)));

    // Troubleshoot Camera: back to the default device, and the list once more.
    QVERIFY(o.click("Troubleshoot Camera"));
    QTRY_COMPARE_WITH_TIMEOUT(o.js(kDeviceId).toString(), defaultId, 5000);
    QList<MenuNode> third = o.waitForCameraEntries(
        [&](const QList<MenuNode>& e) { return e.size() == 2 && disjoint(ids(e), ids(second)); });
    QCOMPARE(labelsOf(third), labelsOf(first));
    QVERIFY(disjoint(ids(third), ids(second)));
    QCOMPARE(o.js("document.getElementById('camera-feed').srcObject.getTracks()"
                  ".filter(t => t.readyState === 'live').length")
                 .toInt(),
             1);
}

void CameraPage::noCamera() {
    Orbel o;
    QVERIFY2(o.start(fakeCameras(0)), qPrintable(o.error()));
    QCOMPARE(o.js(kPlaceholderText).toString(), kWarning);
    QVERIFY(!o.js(kPlaceholderHidden).toBool());
    QVERIFY(o.js("document.getElementById('camera-feed').srcObject === null").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(o.stderrText().contains("js: Camera error:"), 5000);
    // The retry from the tray fails the same way, and neither start sent a list.
    QVERIFY(o.js(kRecordSetCameras).toBool());
    QVERIFY(o.click("Troubleshoot Camera"));
    QTRY_COMPARE_WITH_TIMEOUT(o.stderrText().count("js: Camera error:"), 2, 5000);
    QCOMPARE(o.js(kPlaceholderText).toString(), kWarning);
    QTest::qWait(1000);
    QCOMPARE(o.js("window.sentLists.length").toInt(), 0);
    // "Select Camera" stays a plain entry without children.
    const MenuNode select = o.selectCamera();
    QCOMPARE(select.label, QStringLiteral("Select Camera"));
    QVERIFY(select.children.isEmpty());
    QVERIFY(!select.submenu);
}

void CameraPage::unknownDevice() {
    Orbel o;
    QVERIFY2(o.start(fakeCameras(2)), qPrintable(o.error()));
    const QList<MenuNode> before = o.waitForCameraEntries([](const QList<MenuNode>& e) { return e.size() == 2; });
    QCOMPARE(before.size(), 2);
    QVERIFY(o.js(kRecordSetCameras).toBool());
    QVERIFY(o.js("window.before = document.getElementById('camera-feed').srcObject, true").toBool());
    QVERIFY(!o.stderrText().contains("Camera error:"));

    o.deliver("select-camera", {"no-such-device"});
    QTRY_COMPARE_WITH_TIMEOUT(o.js(kPlaceholderText).toString(), kWarning, 5000);
    QVERIFY(!o.js(kPlaceholderHidden).toBool());
    QVERIFY(o.js("window.before.getTracks().every(t => t.readyState === 'ended')").toBool());
    // The video keeps the stopped stream.
    QVERIFY(o.js("document.getElementById('camera-feed').srcObject === window.before").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(o.stderrText().contains("js: Camera error:"), 5000);

    // No list: nothing handed to SetCameras, and the tray keeps its entries.
    QTest::qWait(1000);
    QCOMPARE(o.js("window.sentLists.length").toInt(), 0);
    const QList<MenuNode> after = o.cameraEntries();
    QCOMPARE(ids(after), ids(before));
    QCOMPARE(labelsOf(after), labelsOf(before));
}

void CameraPage::labels() {
    Orbel o;
    QVERIFY2(o.start(fakeCameras(2)), qPrintable(o.error()));
    const QList<MenuNode> before = o.waitForCameraEntries([](const QList<MenuNode>& e) { return e.size() == 2; });
    QCOMPARE(before.size(), 2);
    QVERIFY(o.js(kRecordSetCameras).toBool());
    QVERIFY(o.js(R"(
        navigator.mediaDevices.enumerateDevices = async () => [
            { kind: 'audioinput', deviceId: 'mic', label: '', groupId: 'g1' },
            { kind: 'videoinput', deviceId: 'cam-a', label: 'Desk Camera', groupId: 'g2' },
            { kind: 'videoinput', deviceId: 'cam-b', label: '', groupId: 'g3' },
        ], true)")
                .toBool());

    QVERIFY(o.click("Troubleshoot Camera"));
    QTRY_COMPARE_WITH_TIMEOUT(o.js("window.sentLists.length").toInt(), 1, 10000);
    const QJsonArray expected = QJsonDocument::fromJson(R"([{"id":"cam-a","label":"Desk Camera"},
                                                             {"id":"cam-b","label":"Camera 2"}])")
                                    .array();
    QCOMPARE(o.js("window.sentLists[0]").toArray(), expected);
    const QList<MenuNode> after = o.waitForCameraEntries(
        [&](const QList<MenuNode>& e) { return e.size() == 2 && disjoint(ids(e), ids(before)); });
    QCOMPARE(labelsOf(after), (QStringList{"Desk Camera", "Camera 2"}));
}

void CameraPage::rapidRestarts() {
    Orbel o;
    QVERIFY2(o.start(fakeCameras(2)), qPrintable(o.error()));
    QVERIFY(o.waitForCameraEntries([](const QList<MenuNode>& e) { return e.size() == 2; }).size() == 2);
    const QString id0 = idOf(o, "fake_device_0"), id1 = idOf(o, "fake_device_1");
    QVERIFY(!id0.isEmpty() && !id1.isEmpty() && id0 != id1);
    QVERIFY(o.js(kRecordSetCameras).toBool());
    // Every stream that getUserMedia hands out from now on, and the one running now.
    QVERIFY(o.js(R"(
        (() => {
            const md = navigator.mediaDevices;
            const real = md.getUserMedia.bind(md);
            window.streams = [document.getElementById('camera-feed').srcObject];
            window.requests = 0;
            window.settled = 0;
            window.failureDelay = 0;
            md.getUserMedia = (c) => {
                window.requests++;
                return real(c).then(s => { window.streams.push(s); window.settled++; return s; },
                                    e => new Promise((_, reject) => setTimeout(() => {
                                        window.settled++;
                                        reject(e);
                                    }, window.failureDelay)));
            };
            return true;
        })())")
                .toBool());

    // Ten deliveries in one go, alternating, the last one for the second device.
    QVERIFY(o.js(QStringLiteral(R"(
        (() => {
            for (let i = 0; i < 10; i++)
                window.loom._runtime.emit('select-camera', [i % 2 ? '%1' : '%2']);
            return window.requests;
        })())")
                     .arg(id1, id0))
                .toInt() == 10);

    QVERIFY(waitFor([&] { return o.js("window.settled").toInt() == 10; }, 15000));
    QVERIFY(waitFor([&] { return o.js("window.sentLists.length").toInt() > 0; }, 5000));
    QTest::qWait(500);
    const QString live =
        QStringLiteral("window.streams.flatMap(s => s.getTracks()).filter(t => t.readyState === 'live')");
    QCOMPARE(o.js(live + ".length").toInt(), 1);
    QVERIFY(o.js(live + "[0] === document.getElementById('camera-feed').srcObject.getTracks()[0]").toBool());
    QCOMPARE(o.js(kDeviceId).toString(), id1);
    QVERIFY(o.js(kPlaceholderHidden).toBool());
    QCOMPARE(o.js("window.sentLists.length").toInt(), 1);

    // A superseded request that fails, after the newer one has succeeded,
    // leaves the placeholder to the newer one.
    o.js(QStringLiteral("window.failureDelay = 700,"
                        "window.loom._runtime.emit('select-camera', ['no-such-device']),"
                        "window.loom._runtime.emit('select-camera', ['%1'])")
             .arg(id0));
    QVERIFY(waitFor([&] { return o.js("window.settled").toInt() == 12; }, 10000));
    QVERIFY(waitFor([&] { return o.js("window.sentLists.length").toInt() == 2; }, 5000));
    QVERIFY(o.js(kPlaceholderHidden).toBool());
    QCOMPARE(o.js(kDeviceId).toString(), id0);
    QCOMPARE(o.js(live + ".length").toInt(), 1);
}

QTEST_GUILESS_MAIN(CameraPage)
#include "tst_camera_page.moc"
