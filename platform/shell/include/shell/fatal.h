// The shell's fatal paths end the process here.
#pragma once

#include <string_view>

namespace shell {

// Writes text (a whole line, or nothing) to the standard error stream, flushes
// both streams and ends the process with status, without exit handlers: they
// could wait for the very thread this runs on, or run while the browser
// engine's threads still draw.
[[noreturn]] void fatal(std::string_view text, int status);

}  // namespace shell
