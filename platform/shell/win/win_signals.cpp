#include "win_signals.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace shell::win {
namespace {

std::mutex lock;
std::function<void()> handler;
std::atomic<bool> seen{false};

BOOL WINAPI onConsoleEvent(DWORD) {
    std::function<void()> fn;
    {
        std::lock_guard g(lock);
        fn = handler;
    }
    if (!fn) return FALSE;
    if (!seen.exchange(true)) {
        std::fputs("\nCtrl+C detected. Shutting down...\n", stderr);
        std::fflush(stderr);
        fn();
    }
    return TRUE;
}

}  // namespace

void installQuitSignals(std::function<void()> onFirst) {
    std::lock_guard g(lock);
    const bool first = !handler && onFirst;
    handler = std::move(onFirst);
    if (first) SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

}  // namespace shell::win
