// What camera-list refreshes cost the host with the real tray backend on the
// session bus: memory growth over many small refreshes, the time of one large
// rebuild, and the layout updates a rebuild sends. Prints figures; run it in
// a desktop:  tests/desktop.sh --watcher build/tests/tray/sni_watcher -- build/bench/tray/bench_tray
#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app.h"
#include "qtplatform/application.h"
#include "tray.h"
#include "tray/facility.h"
#include "tray/systray.h"

namespace {

constexpr int kRefreshes = 5000;
constexpr int kLargeList = 4000;
constexpr int kLargeRounds = 5;

// A camera as the browser reports one: a 64-digit device id and a short label.
std::vector<Camera> cameras(int n, int salt) {
    std::vector<Camera> out;
    for (int i = 0; i < n; ++i) {
        char id[65];
        for (int k = 0; k < 64; ++k) id[k] = "0123456789abcdef"[(i * 7 + k * 13 + salt) & 15];
        id[64] = '\0';
        out.push_back(Camera{id, "fake_device_" + std::to_string(i)});
    }
    return out;
}

long rssKb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

double heapMb() { return double(mallinfo2().uordblks) / (1024.0 * 1024.0); }

// Counts the menu's LayoutUpdated signals, as a panel's connection sees them.
class UpdateCounter : public QObject {
    Q_OBJECT
public:
    std::atomic<int> count{0};
public Q_SLOTS:
    void layoutUpdated(uint, int) { ++count; }
};

// Runs work on a task of its own, as the shell runs a bound call, while the
// UI thread serves the bus; returns when it is done.
template <class F>
void onTask(F work) {
    QEventLoop loop;
    std::thread t([&] {
        work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    t.join();
}

void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main() {
    auto made = qtplatform::ensureApplication();
    if (!made) {
        std::fprintf(stderr, "bench_tray: %s\n", made.error().c_str());
        return 1;
    }
    tray::Register([] {}, [] {});
    std::unique_ptr<App> app = NewApp();
    onTask([&] { setupTray(*app); });

    QDBusConnection panel =
        QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), "bench-panel");
    UpdateCounter updates;
    const QString item = QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(::getpid());
    if (!panel.connect(item, "/MenuBar", "com.canonical.dbusmenu", "LayoutUpdated", &updates,
                       SLOT(layoutUpdated(uint, int))))
        std::fprintf(stderr, "bench_tray: cannot listen to the menu's updates\n");

    // Small refreshes: after a warm-up, the growth over kRefreshes of them.
    onTask([&] {
        for (int i = 0; i < 100; ++i) updateCameraMenu(*app, cameras(2, i));
    });
    settle(300);
    malloc_trim(0);
    const long rssBefore = rssKb();
    const double heapBefore = heapMb();
    QElapsedTimer clock;
    clock.start();
    onTask([&] {
        for (int i = 0; i < kRefreshes; ++i) updateCameraMenu(*app, cameras(2, i));
    });
    const double refreshMs = double(clock.nsecsElapsed()) / 1e6;
    settle(300);
    malloc_trim(0);
    std::printf("%d refreshes of a 2-camera list: %.1f ms in all, host memory +%.2f MB RSS, +%.2f MB heap\n",
                kRefreshes, refreshMs, double(rssKb() - rssBefore) / 1024.0, heapMb() - heapBefore);

    // Large rebuilds: each hides the last list and adds kLargeList cameras.
    std::vector<double> times;
    std::vector<int> sent;
    for (int round = 0; round < kLargeRounds; ++round) {
        const std::vector<Camera> list = cameras(kLargeList, round);
        const int before = updates.count;
        onTask([&] {
            QElapsedTimer t;
            t.start();
            updateCameraMenu(*app, list);
            times.push_back(double(t.nsecsElapsed()) / 1e6);
        });
        settle(500);
        sent.push_back(updates.count - before);
    }
    std::sort(times.begin(), times.end());
    std::printf("rebuild of %d cameras: median %.1f ms (fastest %.1f, slowest %.1f) over %d rounds\n", kLargeList,
                times[times.size() / 2], times.front(), times.back(), kLargeRounds);
    std::printf("layout updates sent per rebuild:");
    for (int n : sent) std::printf(" %d", n);
    std::printf("\n");

    // The time of a rebuild grows with its own list, not with the entries made before.
    std::printf("rebuild time per camera:");
    for (int n : {1000, 4000, 16000}) {
        const std::vector<Camera> list = cameras(n, n);
        double ms = 0;
        onTask([&] {
            QElapsedTimer t;
            t.start();
            updateCameraMenu(*app, list);
            ms = double(t.nsecsElapsed()) / 1e6;
        });
        settle(300);
        std::printf(" %d cameras %.2f us;", n, ms * 1000.0 / n);
    }
    std::printf(" %zu entries made in all\n", tray::detail::entryCount());
    return 0;
}

#include "bench_tray.moc"
