// What the window needs to know from X11 that Qt does not tell: whether a
// compositing manager runs. Over Qt's own X connection.
#pragma once

#include <optional>

class QWindow;

namespace shell::qt::x11 {

// Whether a compositing manager owns the screen the window is on (the
// _NET_WM_CM_Sn selection); none when not on X11 or without a native window.
std::optional<bool> compositing(const QWindow* window);

}  // namespace shell::qt::x11
