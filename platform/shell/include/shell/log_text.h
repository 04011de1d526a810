// Text from the page on its way to the standard error stream.
#pragma once

#include <string>
#include <string_view>

namespace shell {

// The text as one line of plain ASCII: control bytes, non-ASCII bytes and the
// backslash become \xHH escapes, so the page cannot break or forge log lines.
std::string printable(std::string_view text);

}  // namespace shell
