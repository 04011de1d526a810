#include "qtplatform/application.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QByteArray>

#include <xcb/xcb.h>

#include "embed/embedded.h"

namespace qtplatform {
std::span<const EmbeddedFile> engineSwitchesFile();  // engine-switches.txt, built in

namespace {

std::mutex hooksMutex;
std::vector<std::function<void()>>& hooks() {
    static std::vector<std::function<void()>> h;
    return h;
}

bool made = false;               // main thread only
QApplication* theApp = nullptr;  // main thread only
std::atomic<bool> alive{false};

// The program reads no settings of its own; Qt's own variables still apply,
// so the display probe only runs when Qt would pick the X11 platform.
bool platformIsXcb() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    return platform.isEmpty() || platform.startsWith("xcb");
}

// Qt aborts when xcb cannot connect; find that out first.
bool displayReachable() {
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    const bool ok = c && xcb_connection_has_error(c) == 0;
    if (c) xcb_disconnect(c);
    return ok;
}

}  // namespace

void addPreApplicationHook(std::function<void()> hook) {
    std::lock_guard lock(hooksMutex);
    hooks().push_back(std::move(hook));
}

QApplication* tryEnsureApplication() {
    if (made) return theApp;
    made = true;
    if (platformIsXcb() && !displayReachable()) return nullptr;

    std::vector<std::function<void()>> toRun;
    {
        std::lock_guard lock(hooksMutex);
        toRun.swap(hooks());
    }
    for (auto& h : toRun) h();

    // Qt keeps references to these for the application's whole life. The
    // engine takes the Chromium switches that follow --webEngineArgs.
    static std::vector<std::string> args = [] {
        std::vector<std::string> a{"orbel", "--webEngineArgs"};
        for (const EmbeddedFile& f : engineSwitchesFile()) {
            std::string_view text = f.data;
            while (!text.empty()) {
                const size_t eol = std::min(text.find('\n'), text.size());
                std::string_view line = text.substr(0, eol);
                text.remove_prefix(std::min(eol + 1, text.size()));
                while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
                if (!line.empty() && line.front() != '#') a.emplace_back(line);
            }
        }
        return a;
    }();
    static std::vector<char*> argv = [] {
        std::vector<char*> v;
        for (std::string& a : args) v.push_back(a.data());
        v.push_back(nullptr);
        return v;
    }();
    static int argc = int(argv.size()) - 1;
    theApp = new QApplication(argc, argv.data());
    alive.store(true);
    QObject::connect(theApp, &QCoreApplication::aboutToQuit, [] { alive.store(false); });
    QObject::connect(theApp, &QObject::destroyed, [] { alive.store(false); });
    return theApp;
}

QApplication& ensureApplication() {
    QApplication* app = tryEnsureApplication();
    if (!app) {
        std::fputs("cannot open display\n", stderr);
        std::fflush(stderr);
        std::exit(1);
    }
    return *app;
}

bool applicationAlive() { return alive.load(); }

}  // namespace qtplatform
