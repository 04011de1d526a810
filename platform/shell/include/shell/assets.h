// Built-in page files and how the shell serves them. Plain C++, no I/O.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace shell {

// A read-only tree of files: path below the tree's top ("frontend/index.html")
// to the file's bytes, which live for the whole run.
struct AssetTree {
    std::map<std::string, std::string_view> files;
};

// The folder served as the start origin's root: the folder of the index
// document ("index.html") with the shortest path; "" for the top of the tree.
// Fails when the tree holds no index document.
platform::Result<std::string> resolveRoot(const AssetTree& tree);

struct Response {
    int status = 200;         // 200, 404 or 405
    std::string contentType;  // empty unless status is 200
    std::string body;
};

// Answers one request for `urlPath` (the URL's path, still percent-encoded)
// from the tree below `root`. Paths that leave the tree, hold encoded slashes
// or NULs, or name no file are 404; methods other than GET are 405. The
// index document gets the two shell scripts inserted into its head.
Response serve(const AssetTree& tree, const std::string& root, std::string_view method, std::string_view urlPath,
               std::string_view channelScriptSrc, std::string_view runtimeScriptSrc);

// Content type for a file name, by extension; text types carry charset=utf-8.
std::string contentTypeFor(std::string_view fileName);

// The document with one <script src=...> per given source inserted, in order,
// as the first children of its head; nothing else changes.
std::string insertHeadScripts(std::string_view html, std::string_view firstSrc, std::string_view secondSrc);

}  // namespace shell
