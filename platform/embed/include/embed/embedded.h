// A file built into the program at build time.
#pragma once

#include <span>
#include <string_view>

struct EmbeddedFile {
    std::string_view path;  // relative to the embedding's base folder, with '/'
    std::string_view data;
};
