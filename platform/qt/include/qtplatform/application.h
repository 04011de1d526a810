// The one Qt application object of the process, shared by the shell and the
// tray backends. Whoever needs it first makes it, on the main thread.
#pragma once

#include <functional>

class QApplication;

namespace qtplatform {

// Runs before the application object exists (scheme registration, engine
// attributes). Hooks added after the application exists run never.
void addPreApplicationHook(std::function<void()> hook);

// Makes the application object on first call (running the hooks first) and
// returns it; must be called on the main thread. Null when none can be made,
// e.g. when the X display cannot be opened; every later call gives the same.
QApplication* tryEnsureApplication();

// As tryEnsureApplication, for callers that cannot go on without one: when
// none can be made it writes one line to the standard error stream and ends
// the process with status 1.
QApplication& ensureApplication();

// True while the application object exists and its event loop may still run
// queued work; false once the loop has ended for good.
bool applicationAlive();

}  // namespace qtplatform
