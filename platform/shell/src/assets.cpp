// Serving the built-in page files: paths, content types, the inserted scripts.
#include "shell/assets.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace shell {

namespace {

constexpr std::string_view kIndex = "index.html";

bool isIndexPath(std::string_view path) {
    if (path == kIndex) return true;
    return path.size() > kIndex.size() && path.ends_with(kIndex) && path[path.size() - kIndex.size() - 1] == '/';
}

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool startsWithNoCase(std::string_view s, std::size_t at, std::string_view prefix) {
    if (at + prefix.size() > s.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(s[at + i]) != lower(prefix[i])) return false;
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decodes a URL path. Refuses invalid escapes and anything that could
// name a place outside the tree: encoded separators, backslashes, NULs.
platform::Result<std::string> decodePath(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '%') {
            if (i + 2 >= in.size()) return platform::fail("not a plain path");
            const int hi = hexValue(in[i + 1]), lo = hexValue(in[i + 2]);
            if (hi < 0 || lo < 0) return platform::fail("not a plain path");
            c = static_cast<char>(hi * 16 + lo);
            if (c == '/' || c == '\\') return platform::fail("not a plain path");
            i += 2;
        } else if (c == '\\') {
            return platform::fail("not a plain path");
        }
        if (c == '\0') return platform::fail("not a plain path");
        out.push_back(c);
    }
    return out;
}

// The end of the tag that starts at `lt` (just past its '>'), honouring
// quoted attribute values; npos when it never ends.
std::size_t tagEnd(std::string_view html, std::size_t lt) {
    char quote = 0;
    for (std::size_t i = lt + 1; i < html.size(); ++i) {
        const char c = html[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

// Where the first start tag named `name` ends, skipping comments; npos when
// there is none.
std::size_t afterStartTag(std::string_view html, std::string_view name) {
    std::size_t i = 0;
    while ((i = html.find('<', i)) != std::string_view::npos) {
        if (html.compare(i, 4, "<!--") == 0) {
            const std::size_t close = html.find("-->", i + 4);
            if (close == std::string_view::npos) return std::string_view::npos;
            i = close + 3;
            continue;
        }
        if (startsWithNoCase(html, i + 1, name)) {
            const std::size_t next = i + 1 + name.size();
            if (next < html.size()) {
                const char c = html[next];
                if (c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f')
                    return tagEnd(html, i);
            }
        }
        ++i;
    }
    return std::string_view::npos;
}

std::string scriptElement(std::string_view src) {
    std::string out = "<script src=\"";
    for (const char c : src) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    out += "\"></script>";
    return out;
}

Response refuse(int status) {
    Response r;
    r.status = status;
    return r;
}

}  // namespace

platform::Result<std::string> resolveRoot(const AssetTree& tree) {
    std::optional<std::string_view> best;
    for (const auto& [path, data] : tree.files) {
        if (!isIndexPath(path)) continue;
        // The map iterates in byte order, so the first of the shortest wins ties.
        if (!best || path.size() < best->size()) best = path;
    }
    if (!best) return platform::fail("the page files hold no index.html");
    std::string root(best->substr(0, best->size() - kIndex.size()));
    if (!root.empty()) root.pop_back();  // the '/'
    return root;
}

std::string contentTypeFor(std::string_view fileName) {
    const std::size_t slash = fileName.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const std::size_t dot = base.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    std::string ext(base.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(), lower);
    static const std::pair<std::string_view, std::string_view> types[] = {
        {"html", "text/html;charset=utf-8"},
        {"htm", "text/html;charset=utf-8"},
        {"css", "text/css;charset=utf-8"},
        {"js", "text/javascript;charset=utf-8"},
        {"mjs", "text/javascript;charset=utf-8"},
        {"json", "application/json;charset=utf-8"},
        {"map", "application/json;charset=utf-8"},
        {"ts", "text/plain;charset=utf-8"},  // also .d.ts: read by editors, never run
        {"txt", "text/plain;charset=utf-8"},
        {"svg", "image/svg+xml;charset=utf-8"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"ico", "image/x-icon"},
        {"woff2", "font/woff2"},
        {"wasm", "application/wasm"},
    };
    for (const auto& [e, type] : types)
        if (ext == e) return std::string(type);
    return "application/octet-stream";
}

std::string insertHeadScripts(std::string_view html, std::string_view firstSrc, std::string_view secondSrc) {
    std::size_t at = afterStartTag(html, "head");
    if (at == std::string_view::npos) at = afterStartTag(html, "html");
    if (at == std::string_view::npos) {
        // No head or html tag: at the start, but after a byte-order mark and a
        // doctype, so the document keeps its rendering mode.
        at = html.starts_with("\xEF\xBB\xBF") ? 3 : 0;
        std::size_t k = at;
        while (k < html.size() && std::isspace(static_cast<unsigned char>(html[k]))) ++k;
        if (startsWithNoCase(html, k, "<!doctype")) {
            const std::size_t end = tagEnd(html, k);
            if (end != std::string_view::npos) at = end;
        }
    }
    std::string out;
    out.reserve(html.size() + firstSrc.size() + secondSrc.size() + 64);
    out.append(html.substr(0, at));
    out += scriptElement(firstSrc);
    out += scriptElement(secondSrc);
    out.append(html.substr(at));
    return out;
}

Response serve(const AssetTree& tree, const std::string& root, std::string_view method, std::string_view urlPath,
               std::string_view channelScriptSrc, std::string_view runtimeScriptSrc) {
    if (method != "GET") return refuse(405);

    // A query or fragment never names a file.
    if (const std::size_t q = urlPath.find_first_of("?#"); q != std::string_view::npos) urlPath = urlPath.substr(0, q);
    platform::Result<std::string> decoded = decodePath(urlPath);
    if (!decoded) return refuse(404);
    std::string_view path = *decoded;
    if (path.starts_with('/')) path.remove_prefix(1);

    // Every segment must be a plain name: no "", ".", "..".
    std::string relative(path);
    if (relative.empty() || relative.ends_with('/')) relative += kIndex;
    for (std::size_t start = 0;;) {
        const std::size_t end = relative.find('/', start);
        const std::string_view segment =
            std::string_view(relative).substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (segment.empty() || segment == "." || segment == "..") return refuse(404);
        if (end == std::string::npos) break;
        start = end + 1;
    }

    const std::string key = root.empty() ? relative : root + "/" + relative;
    const auto it = tree.files.find(key);
    if (it == tree.files.end()) return refuse(404);

    Response r;
    r.contentType = contentTypeFor(relative);
    if (isIndexPath(relative))
        r.body = insertHeadScripts(it->second, channelScriptSrc, runtimeScriptSrc);
    else
        r.body.assign(it->second);
    return r;
}

}  // namespace shell
