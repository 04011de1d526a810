// Parses the built-in engine switch list once.
#include "qtplatform/engine_switches.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "embed/embedded.h"

namespace qtplatform {
std::span<const EmbeddedFile> engineSwitchesFile();  // engine-switches.txt, built in

namespace {

std::string_view trimmed(std::string_view s) {
    constexpr std::string_view space = " \t\r";
    const size_t first = s.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

}  // namespace

const std::vector<std::string>& engineSwitches() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> out;
        for (const EmbeddedFile& f : engineSwitchesFile()) {
            std::string_view text = f.data;
            while (!text.empty()) {
                const size_t eol = std::min(text.find('\n'), text.size());
                const std::string_view line = trimmed(text.substr(0, eol));
                text.remove_prefix(std::min(eol + 1, text.size()));
                if (!line.empty() && line.front() != '#') out.emplace_back(line);
            }
        }
        return out;
    }();
    return list;
}

}  // namespace qtplatform
