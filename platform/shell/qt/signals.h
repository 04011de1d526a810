// Interrupt and termination signals, turned into a call on the UI thread.
#pragma once

#include <functional>

namespace shell::qt {

// Installs SIGINT and SIGTERM handlers; onFirst runs on the UI thread for the
// first signal only. Call on the UI thread, once.
void installQuitSignals(std::function<void()> onFirst);

}  // namespace shell::qt
