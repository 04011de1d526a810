// A JSON value as the page wrote it (member order, duplicates and the literal
// form of numbers kept), its parser, and the one way the shell writes JSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/result.h"

namespace shell {

struct JsonMember;

struct JsonValue {
    enum class Kind : uint8_t { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    int64_t integer = 0;              // Integer (negative literals)
    uint64_t unsignedInteger = 0;     // Unsigned (non-negative literals)
    std::string text;                 // String: the decoded text; Float: the literal as written
    std::vector<JsonValue> items;     // Array
    std::vector<JsonMember> members;  // Object, in text order
};

struct JsonMember {
    std::string key;
    JsonValue value;
};

// Parses one JSON text into a value tree. Refuses invalid JSON, invalid UTF-8,
// trailing content and nesting deeper than maxDepth, with one line saying why.
platform::Result<JsonValue> parseJson(std::string_view text, int maxDepth);

// Compact JSON text; invalid UTF-8 in strings becomes U+FFFD.
template <class Json>
std::string dumpJson(const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace shell
