// Making page text safe to log.
#include "shell/log_text.h"

namespace shell {

std::string printable(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b >= 0x7F) c = '?';
    }
    return out;
}

}  // namespace shell
