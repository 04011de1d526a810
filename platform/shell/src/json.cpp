// The JSON parser: nlohmann's SAX events into our own value tree.
#include "shell/json.h"

#include <exception>

#include "shell/log_text.h"

namespace shell {

namespace {

using json = nlohmann::json;

// Builds our own value tree from nlohmann's SAX events: the DOM it offers
// would lose member order among duplicates and the spelling of numbers.
class TreeBuilder : public nlohmann::json_sax<json> {
public:
    explicit TreeBuilder(int maxDepth) : maxDepth_(maxDepth) {}

    bool null() override { return add(JsonValue{}); }
    bool boolean(bool b) override {
        JsonValue v;
        v.kind = JsonValue::Kind::Boolean;
        v.boolean = b;
        return add(std::move(v));
    }
    bool number_integer(number_integer_t n) override {
        JsonValue v;
        v.kind = JsonValue::Kind::Integer;
        v.integer = n;
        return add(std::move(v));
    }
    bool number_unsigned(number_unsigned_t n) override {
        JsonValue v;
        v.kind = JsonValue::Kind::Unsigned;
        v.unsignedInteger = n;
        return add(std::move(v));
    }
    bool number_float(number_float_t, const string_t& literal) override {
        JsonValue v;
        v.kind = JsonValue::Kind::Float;
        v.text = literal;
        return add(std::move(v));
    }
    bool string(string_t& s) override {
        JsonValue v;
        v.kind = JsonValue::Kind::String;
        v.text = std::move(s);
        return add(std::move(v));
    }
    bool binary(binary_t&) override {
        why_ = "binary values are not JSON";
        return false;
    }
    bool start_object(std::size_t) override { return open(JsonValue::Kind::Object); }
    bool key(string_t& k) override {
        stack_.back()->members.push_back(JsonMember{std::move(k), {}});
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(JsonValue::Kind::Array); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override {
        if (why_.empty()) why_ = "not valid JSON at byte " + std::to_string(position) + ": " + e.what();
        return false;
    }

    JsonValue& root() { return root_; }
    const std::string& why() const { return why_; }

private:
    // The open containers are each the last element of their parent, and a
    // parent takes no new element while a child is open, so these pointers
    // stay valid.
    JsonValue* place() {
        if (stack_.empty()) return &root_;
        JsonValue* top = stack_.back();
        if (top->kind == JsonValue::Kind::Array) {
            top->items.emplace_back();
            return &top->items.back();
        }
        return &top->members.back().value;
    }
    bool add(JsonValue v) {
        *place() = std::move(v);
        return true;
    }
    bool open(JsonValue::Kind kind) {
        if (static_cast<int>(stack_.size()) >= maxDepth_) {
            why_ = "nesting deeper than " + std::to_string(maxDepth_) + " levels";
            return false;
        }
        JsonValue* v = place();
        v->kind = kind;
        stack_.push_back(v);
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }

    int maxDepth_;
    JsonValue root_;
    std::vector<JsonValue*> stack_;
    std::string why_;
};

int hexValue(std::string_view text, std::size_t at) {
    if (at + 4 > text.size()) return -1;
    int v = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        v <<= 4;
        if (c >= '0' && c <= '9')
            v |= c - '0';
        else if (c >= 'a' && c <= 'f')
            v |= c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v |= c - 'A' + 10;
        else
            return -1;
    }
    return v;
}

bool isHigh(int u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(int u) { return u >= 0xDC00 && u <= 0xDFFF; }

// A \u escape of half a surrogate pair becomes \uFFFD, as browsers' and most
// decoders do, instead of failing the whole message. A backslash can only
// stand inside a string in valid JSON, so every one starts an escape.
std::string replaceLoneSurrogates(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        if (text[i + 1] != 'u') {
            out.append(text.substr(i, 2));
            ++i;
            continue;
        }
        const int u = hexValue(text, i + 2);
        const bool pairs =
            isHigh(u) && i + 12 <= text.size() && text.substr(i + 6, 2) == "\\u" && isLow(hexValue(text, i + 8));
        if (pairs) {
            out.append(text.substr(i, 12));
            i += 11;
        } else if (isHigh(u) || isLow(u)) {
            out += "\\uFFFD";
            i += 5;
        } else {
            out.append(text.substr(i, 2));
            ++i;
        }
    }
    return out;
}

}  // namespace

platform::Result<JsonValue> parseJson(std::string_view original, int maxDepth) {
    const std::string fixed =
        original.find("\\u") == std::string_view::npos ? std::string() : replaceLoneSurrogates(original);
    const std::string_view text = fixed.empty() ? original : std::string_view(fixed);
    TreeBuilder builder(maxDepth);
    bool ok = false;
    try {
        ok = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true, false);
    } catch (const std::exception& e) {
        return platform::fail(printable(std::string("not valid JSON: ") + e.what()));
    }
    if (!ok) return platform::fail(printable(builder.why().empty() ? "not valid JSON" : builder.why()));
    return std::move(builder.root());
}

}  // namespace shell
