// Ctrl+C and the console's other close events: the first one quits the shell.
#pragma once

#include <functional>

namespace shell::win {

// onFirst runs once, on the console's handler thread, after the shell has
// written its line; null stops the watch.
void installQuitSignals(std::function<void()> onFirst);

}  // namespace shell::win
