// The camera page inside the real program, with Chromium's fake cameras: the
// picture in the circle, the tray's camera list read over the session bus,
// the host events sent the way a user sends them (tray clicks over the bus)
// or, where no tray entry can send them, through the page runtime's own
// delivery function, which is what the host's scripts call.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "orbel_run.h"

using namespace orbeltest;
using traypanel::MenuNode;
using traypanel::Panel;

namespace {

const QString kWarning = QStringLiteral("\u26A0\uFE0F");

// The program with these engine switches, once its page has settled its
// first camera request.
bool startPage(OrbelRun& o, Panel& panel, const QString& switches, QString* why) {
    return o.start(panel, switches, why) && o.cameraSettled(why);
}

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
QString idOf(OrbelRun& o, const QString& label) {
    return o
        .eval(QStringLiteral("navigator.mediaDevices.enumerateDevices().then(ds => "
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
    void cameraFault();
    void cameraStops();

private:
    QTemporaryDir tmp_;
    Panel panel_;
};

// Runs a GStreamer pipeline to its end; false (with its errors logged) when it failed.
static bool gstLaunch(const QStringList& args) {
    QProcess gst;
    gst.start("gst-launch-1.0", args);
    if (gst.waitForFinished(30000) && gst.exitCode() == 0) return true;
    qWarning().noquote() << "gst-launch-1.0 failed:" << gst.readAllStandardError();
    return false;
}

// The switches for one fake camera that plays this clip.
static QString fileCamera(const QString& clip) { return fakeCameras(1) + " --use-file-for-fake-video-capture=" + clip; }

// A clip whose left half is red and right half blue, with a bouncing ball in
// the middle, so mirroring and motion both show in the pixels.
static QString makeClip(const QString& dir) {
    QString file = dir + "/halves.y4m";
    const QString caps = QStringLiteral("video/x-raw,width=160,height=180,framerate=10/1");
    const bool made =
        gstLaunch({"-q", "compositor", "name=m", "background=black", "sink_1::xpos=160", "sink_2::xpos=136",
                   "sink_2::ypos=66", "!", "video/x-raw,format=I420,width=320,height=180,framerate=10/1", "!", "y4menc",
                   "!", "filesink", "location=" + file,
                   // the three sources
                   "videotestsrc", "num-buffers=30", "pattern=solid-color", "foreground-color=0xffff0000", "!", caps,
                   "!", "m.sink_0", "videotestsrc", "num-buffers=30", "pattern=solid-color",
                   "foreground-color=0xff0000ff", "!", caps, "!", "m.sink_1", "videotestsrc", "num-buffers=30",
                   "pattern=ball", "!", "video/x-raw,width=48,height=48,framerate=10/1", "!", "m.sink_2"});
    return made ? file : QString();
}

void CameraPage::clipCamera() {
    const QString clip = makeClip(tmp_.path());
    QVERIFY(!clip.isEmpty());
    OrbelRun o;
    QString why;
    QVERIFY2(startPage(o, panel_, fileCamera(clip), &why), qPrintable(why));
    QVERIFY(o.eval(kPlaceholderHidden).toBool());
    QVERIFY(!o.eval(kUnmirrored).toBool());
    // The tray lists the one camera under the label the browser gives it.
    QTRY_COMPARE_WITH_TIMEOUT(labelsOf(o.cameraEntries()), QStringList{clip}, 10000);

    const QRect g = windowGeometry(o.window);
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
    QTRY_VERIFY(o.eval(kUnmirrored).toBool());
    QVERIFY(waitFor([&] {
        shot = screenshot();
        return isRed(pixel(shot, screenLeft)) && isBlue(pixel(shot, screenRight));
    }));
    // Twice: mirrored again, no class left.
    QVERIFY(o.click("Toggle Mirror"));
    QTRY_VERIFY(!o.eval(kUnmirrored).toBool());
    QVERIFY(waitFor([&] {
        shot = screenshot();
        return isBlue(pixel(shot, screenLeft)) && isRed(pixel(shot, screenRight));
    }));

    // Full screen: a rectangle filling the screen, no curve, no shadow.
    const QRect screen = screenGeometry();
    QVERIFY(o.click("Toggle Fullscreen"));
    QTRY_VERIFY(o.eval(kFullscreenClass).toBool());
    QTRY_COMPARE_WITH_TIMEOUT(windowGeometry(o.window), screen, 10000);
    QCOMPARE(o.eval("getComputedStyle(document.getElementById('camera-container')).boxShadow").toString(),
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
    QTRY_VERIFY(!o.eval(kFullscreenClass).toBool());
    QTRY_COMPARE_WITH_TIMEOUT(windowGeometry(o.window), g, 10000);
    QVERIFY(waitFor([&] {
        shot = screenshot();
        return near(pixel(shot, g.topLeft() + QPoint(2, 2)), root, 16) && isBlue(pixel(shot, screenLeft)) &&
               isRed(pixel(shot, screenRight));
    }));
    shot.save(savePath("back"));
}

void CameraPage::switchingCameras() {
    OrbelRun o;
    QString why;
    QVERIFY2(startPage(o, panel_, fakeCameras(2), &why), qPrintable(why));
    QVERIFY(o.eval(kPlaceholderHidden).toBool());
    QList<MenuNode> first = o.waitForCameraEntries([](const QList<MenuNode>& e) { return e.size() == 2; });
    QCOMPARE(labelsOf(first), (QStringList{"fake_device_0", "fake_device_1"}));

    const QString defaultId = o.eval(kDeviceId).toString();
    const QString secondId = idOf(o, "fake_device_1");
    QVERIFY(!defaultId.isEmpty());
    QVERIFY(!secondId.isEmpty());
    QVERIFY(defaultId != secondId);

    // The second entry: exactly that device, the old tracks stopped, a fresh list.
    QVERIFY(o.eval("window.before = document.getElementById('camera-feed').srcObject, true").toBool());
    QVERIFY(o.click("fake_device_1"));
    QTRY_COMPARE_WITH_TIMEOUT(o.eval(kDeviceId).toString(), secondId, 5000);
    QVERIFY(o.eval("window.before.getTracks().every(t => t.readyState === 'ended')").toBool());
    QVERIFY(o.eval(kPlaceholderHidden).toBool());
    QList<MenuNode> second =
        o.waitForCameraEntries([&](const QList<MenuNode>& e) { return e.size() == 2 && disjoint(ids(e), ids(first)); });
    QCOMPARE(labelsOf(second), labelsOf(first));
    QVERIFY(disjoint(ids(second), ids(first)));

    // Troubleshoot Camera: back to the default device, and the list once more.
    QVERIFY(o.click("Troubleshoot Camera"));
    QTRY_COMPARE_WITH_TIMEOUT(o.eval(kDeviceId).toString(), defaultId, 5000);
    QList<MenuNode> third = o.waitForCameraEntries(
        [&](const QList<MenuNode>& e) { return e.size() == 2 && disjoint(ids(e), ids(second)); });
    QCOMPARE(labelsOf(third), labelsOf(first));
    QVERIFY(disjoint(ids(third), ids(second)));
    QCOMPARE(o.eval("document.getElementById('camera-feed').srcObject.getTracks()"
                    ".filter(t => t.readyState === 'live').length")
                 .toInt(),
             1);
}

void CameraPage::noCamera() {
    OrbelRun o;
    QString why;
    QVERIFY2(startPage(o, panel_, fakeCameras(0), &why), qPrintable(why));
    QCOMPARE(o.eval(kPlaceholderText).toString(), kWarning);
    QVERIFY(!o.eval(kPlaceholderHidden).toBool());
    QVERIFY(o.eval("document.getElementById('camera-feed').srcObject === null").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(o.stderrText().contains("js: Camera error:"), 5000);
    // The retry from the tray fails the same way, and neither start sent a list.
    QVERIFY(o.eval(kRecordSetCameras).toBool());
    QVERIFY(o.click("Troubleshoot Camera"));
    QTRY_COMPARE_WITH_TIMEOUT(o.stderrText().count("js: Camera error:"), 2, 5000);
    QCOMPARE(o.eval(kPlaceholderText).toString(), kWarning);
    QTest::qWait(1000);
    QCOMPARE(o.eval("window.sentLists.length").toInt(), 0);
    // "Select Camera" stays a plain entry without children.
    const MenuNode select = o.selectCamera();
    QCOMPARE(select.label, QStringLiteral("Select Camera"));
    QVERIFY(select.children.isEmpty());
    QVERIFY(!select.submenu);
}

void CameraPage::unknownDevice() {
    OrbelRun o;
    QString why;
    QVERIFY2(startPage(o, panel_, fakeCameras(2), &why), qPrintable(why));
    const QList<MenuNode> before = o.waitForCameraEntries([](const QList<MenuNode>& e) { return e.size() == 2; });
    QCOMPARE(before.size(), 2);
    QVERIFY(o.eval(kRecordSetCameras).toBool());
    QVERIFY(o.eval("window.before = document.getElementById('camera-feed').srcObject, true").toBool());
    QVERIFY(!o.stderrText().contains("Camera error:"));

    o.deliver("select-camera", {"no-such-device"});
    QTRY_COMPARE_WITH_TIMEOUT(o.eval(kPlaceholderText).toString(), kWarning, 5000);
    QVERIFY(!o.eval(kPlaceholderHidden).toBool());
    QVERIFY(o.eval("window.before.getTracks().every(t => t.readyState === 'ended')").toBool());
    // The video keeps the stopped stream.
    QVERIFY(o.eval("document.getElementById('camera-feed').srcObject === window.before").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(o.stderrText().contains("js: Camera error:"), 5000);

    // No list: nothing handed to SetCameras, and the tray keeps its entries.
    QTest::qWait(1000);
    QCOMPARE(o.eval("window.sentLists.length").toInt(), 0);
    const QList<MenuNode> after = o.cameraEntries();
    QCOMPARE(ids(after), ids(before));
    QCOMPARE(labelsOf(after), labelsOf(before));
}

void CameraPage::labels() {
    OrbelRun o;
    QString why;
    QVERIFY2(startPage(o, panel_, fakeCameras(2), &why), qPrintable(why));
    const QList<MenuNode> before = o.waitForCameraEntries([](const QList<MenuNode>& e) { return e.size() == 2; });
    QCOMPARE(before.size(), 2);
    QVERIFY(o.eval(kRecordSetCameras).toBool());
    QVERIFY(o.eval(R"(
        navigator.mediaDevices.enumerateDevices = async () => [
            { kind: 'audioinput', deviceId: 'mic', label: '', groupId: 'g1' },
            { kind: 'videoinput', deviceId: 'cam-a', label: 'Desk Camera', groupId: 'g2' },
            { kind: 'videoinput', deviceId: 'cam-b', label: '', groupId: 'g3' },
        ], true)")
                .toBool());

    QVERIFY(o.click("Troubleshoot Camera"));
    QTRY_COMPARE_WITH_TIMEOUT(o.eval("window.sentLists.length").toInt(), 1, 10000);
    const QJsonArray expected = QJsonDocument::fromJson(R"([{"id":"cam-a","label":"Desk Camera"},
                                                             {"id":"cam-b","label":"Camera 2"}])")
                                    .array();
    QCOMPARE(o.eval("window.sentLists[0]").toArray(), expected);
    const QList<MenuNode> after = o.waitForCameraEntries(
        [&](const QList<MenuNode>& e) { return e.size() == 2 && disjoint(ids(e), ids(before)); });
    QCOMPARE(labelsOf(after), (QStringList{"Desk Camera", "Camera 2"}));
}

void CameraPage::rapidRestarts() {
    OrbelRun o;
    QString why;
    QVERIFY2(startPage(o, panel_, fakeCameras(2), &why), qPrintable(why));
    QVERIFY(o.waitForCameraEntries([](const QList<MenuNode>& e) { return e.size() == 2; }).size() == 2);
    const QString id0 = idOf(o, "fake_device_0"), id1 = idOf(o, "fake_device_1");
    QVERIFY(!id0.isEmpty() && !id1.isEmpty() && id0 != id1);
    QVERIFY(o.eval(kRecordSetCameras).toBool());
    // Every stream that getUserMedia hands out from now on, and the one running now.
    QVERIFY(o.eval(R"(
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
    QVERIFY(o.eval(QStringLiteral(R"(
        (() => {
            for (let i = 0; i < 10; i++)
                window.loom._runtime.emit('select-camera', [i % 2 ? '%1' : '%2']);
            return window.requests;
        })())")
                       .arg(id1, id0))
                .toInt() == 10);

    QVERIFY(waitFor([&] { return o.eval("window.settled").toInt() == 10; }, 15000));
    QVERIFY(waitFor([&] { return o.eval("window.sentLists.length").toInt() > 0; }, 5000));
    QTest::qWait(500);
    const QString live =
        QStringLiteral("window.streams.flatMap(s => s.getTracks()).filter(t => t.readyState === 'live')");
    QCOMPARE(o.eval(live + ".length").toInt(), 1);
    QVERIFY(o.eval(live + "[0] === document.getElementById('camera-feed').srcObject.getTracks()[0]").toBool());
    QCOMPARE(o.eval(kDeviceId).toString(), id1);
    QVERIFY(o.eval(kPlaceholderHidden).toBool());
    QCOMPARE(o.eval("window.sentLists.length").toInt(), 1);

    // A superseded request that fails, after the newer one has succeeded,
    // leaves the placeholder to the newer one.
    o.eval(QStringLiteral("window.failureDelay = 700,"
                          "window.loom._runtime.emit('select-camera', ['no-such-device']),"
                          "window.loom._runtime.emit('select-camera', ['%1'])")
               .arg(id0));
    QVERIFY(waitFor([&] { return o.eval("window.settled").toInt() == 12; }, 10000));
    QVERIFY(waitFor([&] { return o.eval("window.sentLists.length").toInt() == 2; }, 5000));
    QVERIFY(o.eval(kPlaceholderHidden).toBool());
    QCOMPARE(o.eval(kDeviceId).toString(), id0);
    QCOMPARE(o.eval(live + ".length").toInt(), 1);
}

// A clip cut off inside its first frame makes the engine's capture code fail
// hard: that ends the camera's process and its stream, never the program.
void CameraPage::cameraFault() {
    const QString clip = makeClip(tmp_.path());
    QVERIFY(!clip.isEmpty());
    const QString cut = tmp_.path() + "/cut.y4m";
    {
        QFile in(clip), out(cut);
        QVERIFY(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
        const QByteArray head = in.readLine();  // the stream header, then half a frame
        out.write(head + in.read(320 * 180 * 3 / 4));
    }
    OrbelRun o;
    QString why;
    QVERIFY2(startPage(o, panel_, fileCamera(cut), &why), qPrintable(why));
    const QString ended = QStringLiteral(
        "(() => { const s = document.getElementById('camera-feed').srcObject;"
        "  return !s || s.getVideoTracks().every(t => t.readyState === 'ended'); })()");
    QVERIFY2(waitFor([&] { return o.eval(ended).toBool(); }, 15000), qPrintable(o.stderrText()));
    // Give a fault that would take the program down the time to do so.
    QTest::qWait(2000);
    QVERIFY2(o.program->running(), qPrintable(o.stderrText()));
    QCOMPARE(o.eval("1 + 1").toInt(), 2);
    QCOMPARE(findWindow(QStringLiteral("Orbel"), 1000), o.window);
    // The tray still answers, and a restart from it leaves the program running.
    QVERIFY(o.click("Troubleshoot Camera"));
    QTest::qWait(2000);
    QVERIFY2(o.program->running(), qPrintable(o.stderrText()));
    QVERIFY(o.entry("Select Camera") >= 0);
}

// A motion-JPEG clip that plays for about four seconds and then turns to
// bytes that are no picture: the fake camera then fails and ends its track,
// as a camera does when it is unplugged.
static QString makeFailingClip(const QString& dir) {
    QString file = dir + "/fails.mjpeg";
    if (!gstLaunch({"-q", "videotestsrc", "num-buffers=120", "pattern=smpte", "!",
                    "video/x-raw,width=160,height=120,framerate=30/1", "!", "jpegenc", "!", "filesink",
                    "location=" + file}))
        return {};
    QFile f(file);
    if (!f.open(QIODevice::Append) || f.write(QByteArray(4096, '\0')) != 4096) return {};
    return file;
}

void CameraPage::cameraStops() {
    const QString clip = makeFailingClip(tmp_.path());
    QVERIFY(!clip.isEmpty());
    OrbelRun o;
    QString why;
    QVERIFY2(startPage(o, panel_, fileCamera(clip), &why), qPrintable(why));
    const char* kTrackState = "document.getElementById('camera-feed').srcObject.getVideoTracks()[0].readyState";
    // A new frame of the shown stream within 3 s.
    const char* kNewFrame =
        "new Promise(r => { const v = document.getElementById('camera-feed');"
        "  v.requestVideoFrameCallback(() => r(true)); setTimeout(() => r(false), 3000); })";
    QVERIFY(o.eval(kPlaceholderHidden).toBool());
    QVERIFY(o.eval("window.first = document.getElementById('camera-feed').srcObject, true").toBool());

    // The track ends by itself: the warning sign within a second, one line logged.
    QVERIFY(waitFor([&] { return o.eval(kTrackState).toString() == "ended"; }, 20000));
    QElapsedTimer sinceEnd;
    sinceEnd.start();
    QVERIFY(waitFor([&] { return !o.eval(kPlaceholderHidden).toBool(); }, 1000));
    QVERIFY2(sinceEnd.elapsed() <= 1000, qPrintable(QString::number(sinceEnd.elapsed())));
    QCOMPARE(o.eval(kPlaceholderText).toString(), kWarning);
    QTRY_COMPARE_WITH_TIMEOUT(o.stderrText().count("js: Camera stopped:"), 1, 5000);
    QVERIFY(!o.stderrText().contains("Camera error:"));
    // Nothing retries by itself, and the rest keeps working.
    QTest::qWait(1000);
    QVERIFY(o.eval("document.getElementById('camera-feed').srcObject === window.first").toBool());
    QVERIFY(o.program->running());
    QVERIFY(o.click("Toggle Mirror"));
    QTRY_VERIFY(o.eval(kUnmirrored).toBool());

    // "Troubleshoot Camera" brings the picture back.
    QVERIFY(o.click("Troubleshoot Camera"));
    QTRY_VERIFY_WITH_TIMEOUT(o.eval("document.getElementById('camera-feed').srcObject !== window.first").toBool(),
                             5000);
    QCOMPARE(o.eval(kTrackState).toString(), QStringLiteral("live"));
    QVERIFY(o.eval(kPlaceholderHidden).toBool());
    QVERIFY(o.eval(kNewFrame, true).toBool());
    QCOMPARE(o.stderrText().count("js: Camera stopped:"), 1);
}

QTEST_GUILESS_MAIN(CameraPage)
#include "tst_camera_page.moc"
