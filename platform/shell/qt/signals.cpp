// SIGINT and SIGTERM through a self-pipe into the event loop.
#include "signals.h"

#include <fcntl.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace shell::qt {
namespace {

int pipeFds[2] = {-1, -1};

// Only async-signal-safe work here: one byte into the pipe.
extern "C" void onSignal(int) {
    const int saved = errno;
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(pipeFds[1], &c, 1);
    errno = saved;
}

}  // namespace

void installQuitSignals(std::function<void()> onFirst) {
    if (pipeFds[0] != -1) return;
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("loom: cannot watch for signals");
        return;
    }
    auto* notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onFirst = std::move(onFirst)] {
        static bool seen = false;
        char buf[64];
        while (::read(pipeFds[0], buf, sizeof buf) > 0) {
        }
        if (seen) return;
        seen = true;
        onFirst();
    });

    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace shell::qt
