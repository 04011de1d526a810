// The end of the process on the shell's fatal paths.
#include "shell/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace shell {

void fatal(std::string_view text, int status) {
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    std::_Exit(status);
}

}  // namespace shell
