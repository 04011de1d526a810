// The channel object's slots, forwarded to the shell on the UI thread.
#include "bridge.h"

#include "shell.h"

namespace shell::qt {

void Bridge::call(const QString& message) { shell_.handleCall(message); }
void Bridge::startMove() { shell_.handleMove(); }
void Bridge::startResize(const QString& edge) { shell_.handleResize(edge); }

}  // namespace shell::qt
