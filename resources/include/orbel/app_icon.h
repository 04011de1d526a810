// The application icon file (ICO), built into the program.
#pragma once

#include <string_view>

namespace orbel {
std::string_view appIcon();
}
