// Decoding of the page's argument values, member-name folding, refusal texts.
#include "shell/codec.h"

#include <limits>

namespace shell {

namespace {

// One code point from UTF-8; invalid bytes come back one by one, offset.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0x110000 + b;
    }
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c >> 6) != 0x2) {
            ++i;
            return 0x110000 + b;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += len;
    return cp;
}

// Simple case folding for the scripts a member name is likely to use, plus
// the two non-ASCII letters that fold onto ASCII ones (KELVIN SIGN, LONG S).
char32_t fold(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c == 0x212A) return 'k';
    if (c == 0x017F) return 's';
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

std::string describeValue(const JsonValue& v) {
    switch (v.kind) {
        case JsonValue::Kind::Null:
            return "null";
        case JsonValue::Kind::Boolean:
            return v.boolean ? "boolean true" : "boolean false";
        case JsonValue::Kind::Integer:
            return "number " + std::to_string(v.integer);
        case JsonValue::Kind::Unsigned:
            return "number " + std::to_string(v.unsignedInteger);
        case JsonValue::Kind::Float:
            return "number " + v.text;
        case JsonValue::Kind::String:
            return "string";
        case JsonValue::Kind::Array:
            return "array";
        case JsonValue::Kind::Object:
            return "object";
    }
    return "value";
}

std::string describeWhere(const detail::Where& w) {
    std::string out;
    for (const detail::Where* p = &w; p; p = p->parent) {
        if (!out.empty()) out += " of ";
        switch (p->kind) {
            case detail::Where::Kind::Argument:
                out += "argument " + std::to_string(p->index) + " of " + std::string(p->callName);
                break;
            case detail::Where::Kind::Element:
                out += "element " + std::to_string(p->index);
                break;
            case detail::Where::Kind::Field:
                out += "field " + std::string(p->record) + "." + std::string(p->key);
                break;
        }
    }
    return out;
}

}  // namespace

namespace detail {

platform::Error refusal(const JsonValue& v, std::string_view target, const Where& where, std::string_view detail) {
    std::string out =
        std::string(kArgumentRefusal) + "cannot decode " + describeValue(v) + " into " + std::string(target);
    if (!detail.empty()) out += ", " + std::string(detail);
    out += " (" + describeWhere(where) + ")";
    return platform::fail(std::move(out));
}

std::string countRefusal(std::size_t received, std::string_view callName, std::size_t expected) {
    return std::string(kArgumentRefusal) + "received " + std::to_string(received) + " arguments to method '" +
           std::string(callName) + "', expected " + std::to_string(expected);
}

bool equalFold(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (fold(nextCodePoint(a, i)) != fold(nextCodePoint(b, j))) return false;
    }
    return i == a.size() && j == b.size();
}

}  // namespace detail

using detail::refusal;

platform::Result<> Codec<int64_t>::decode(const JsonValue& v, int64_t& out, const detail::Where& w) {
    switch (v.kind) {
        case JsonValue::Kind::Null:
            return {};
        case JsonValue::Kind::Integer:
            out = v.integer;
            return {};
        case JsonValue::Kind::Unsigned:
            if (v.unsignedInteger <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
                out = static_cast<int64_t>(v.unsignedInteger);
                return {};
            }
            return refusal(v, "a signed 64-bit integer", w, "out of range");
        case JsonValue::Kind::Float: {
            const bool integral = v.text.find_first_of(".eE") == std::string::npos;
            return refusal(v, "a signed 64-bit integer", w, integral ? "out of range" : std::string_view{});
        }
        default:
            return refusal(v, "a signed 64-bit integer", w);
    }
}

platform::Result<> Codec<std::string>::decode(const JsonValue& v, std::string& out, const detail::Where& w) {
    if (v.kind == JsonValue::Kind::Null) return {};
    if (v.kind != JsonValue::Kind::String) return refusal(v, "a string", w);
    out = v.text;
    return {};
}

platform::Result<> Codec<bool>::decode(const JsonValue& v, bool& out, const detail::Where& w) {
    if (v.kind == JsonValue::Kind::Null) return {};
    if (v.kind != JsonValue::Kind::Boolean) return refusal(v, "a boolean", w);
    out = v.boolean;
    return {};
}

}  // namespace shell
