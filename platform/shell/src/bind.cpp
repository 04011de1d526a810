#include "shell/bind.h"

#include <exception>
#include <limits>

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

// One line, whatever the page sent: control and non-ASCII bytes become '?'.
void setWhy(std::string* why, std::string text) {
    if (!why) return;
    for (char& c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b >= 0x7F) c = '?';
    }
    *why = std::move(text);
}

const JsonValue* lastMember(const JsonValue& object, std::string_view key) {
    const JsonValue* found = nullptr;
    for (const JsonMember& m : object.members)
        if (m.key == key) found = &m.value;
    return found;
}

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

std::optional<JsonValue> parseJson(std::string_view text, int maxDepth, std::string* why) {
    TreeBuilder builder(maxDepth);
    bool ok = false;
    try {
        ok = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true, false);
    } catch (const std::exception& e) {
        setWhy(why, std::string("not valid JSON: ") + e.what());
        return std::nullopt;
    }
    if (!ok) {
        setWhy(why, builder.why().empty() ? "not valid JSON" : builder.why());
        return std::nullopt;
    }
    return std::move(builder.root());
}

namespace detail {

std::string refusal(const JsonValue& v, std::string_view target, const Where& where, std::string_view detail) {
    std::string out = "cannot decode " + describeValue(v) + " into " + std::string(target);
    if (!detail.empty()) out += ", " + std::string(detail);
    out += " (" + describeWhere(where) + ")";
    return out;
}

bool equalFold(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (fold(nextCodePoint(a, i)) != fold(nextCodePoint(b, j))) return false;
    }
    return i == a.size() && j == b.size();
}

std::string countRefusal(std::size_t received, std::string_view callName, std::size_t expected) {
    return "error parsing arguments: received " + std::to_string(received) + " arguments to method '" +
           std::string(callName) + "', expected " + std::to_string(expected);
}

std::string dumpJson(const nlohmann::ordered_json& j) {
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<std::string> Codec<int64_t>::decode(const JsonValue& v, int64_t& out, const Where& w) {
    switch (v.kind) {
        case JsonValue::Kind::Null:
            return std::nullopt;
        case JsonValue::Kind::Integer:
            out = v.integer;
            return std::nullopt;
        case JsonValue::Kind::Unsigned:
            if (v.unsignedInteger <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
                out = static_cast<int64_t>(v.unsignedInteger);
                return std::nullopt;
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

std::optional<std::string> Codec<std::string>::decode(const JsonValue& v, std::string& out, const Where& w) {
    if (v.kind == JsonValue::Kind::Null) return std::nullopt;
    if (v.kind != JsonValue::Kind::String) return refusal(v, "a string", w);
    out = v.text;
    return std::nullopt;
}

std::optional<std::string> Codec<bool>::decode(const JsonValue& v, bool& out, const Where& w) {
    if (v.kind == JsonValue::Kind::Null) return std::nullopt;
    if (v.kind != JsonValue::Kind::Boolean) return refusal(v, "a boolean", w);
    out = v.boolean;
    return std::nullopt;
}

}  // namespace detail

Dispatcher::Dispatcher(std::vector<Binding> bindings) : bindings_(std::move(bindings)) {
    for (std::size_t b = 0; b < bindings_.size(); ++b)
        for (std::size_t m = 0; m < bindings_[b].methods.size(); ++m)
            index_.emplace(bindings_[b].callName(bindings_[b].methods[m]), std::make_pair(b, m));
}

std::vector<std::string> Dispatcher::callNames() const {
    std::vector<std::string> names;
    for (const Binding& b : bindings_)
        for (const Method& m : b.methods) names.push_back(b.callName(m));
    return names;
}

std::optional<ParsedCall> Dispatcher::parse(std::string_view message, std::string* why) const {
    if (message.size() > kMaxMessageBytes) {
        setWhy(why, "message of " + std::to_string(message.size()) + " bytes is over the limit of " +
                        std::to_string(kMaxMessageBytes));
        return std::nullopt;
    }
    std::string err;
    std::optional<JsonValue> root = parseJson(message, kMaxNesting, &err);
    if (!root) {
        setWhy(why, "malformed message: " + err);
        return std::nullopt;
    }
    if (root->kind != JsonValue::Kind::Object) {
        setWhy(why, "malformed message: not a JSON object");
        return std::nullopt;
    }
    const JsonValue* id = lastMember(*root, "id");
    const JsonValue* name = lastMember(*root, "name");
    const JsonValue* args = lastMember(*root, "args");
    if (!id || id->kind != JsonValue::Kind::String) {
        setWhy(why, "malformed message: \"id\" missing or not a string");
        return std::nullopt;
    }
    if (!name || name->kind != JsonValue::Kind::String) {
        setWhy(why, "malformed message: \"name\" missing or not a string");
        return std::nullopt;
    }
    if (!args || args->kind != JsonValue::Kind::Array) {
        setWhy(why, "malformed message: \"args\" missing or not an array");
        return std::nullopt;
    }
    ParsedCall call;
    call.id = id->text;
    call.name = name->text;
    // The root is ours alone; take the arguments out of it rather than copy.
    for (JsonMember& m : root->members) {
        if (m.key == "args" && &m.value == args) {
            call.args = std::make_shared<const std::vector<JsonValue>>(std::move(m.value.items));
            break;
        }
    }
    return call;
}

std::optional<Reply> Dispatcher::run(const ParsedCall& call, std::string* why) const {
    const auto it = index_.find(call.name);
    if (it == index_.end()) {
        setWhy(why, "unknown bound call '" + call.name + "'");
        return std::nullopt;
    }
    const Method& method = bindings_[it->second.first].methods[it->second.second];
    static const std::vector<JsonValue> none;
    try {
        CallOutcome out = method.invoke(call.args ? *call.args : none, call.name);
        return Reply{call.id, std::move(out.resultJson), std::move(out.error)};
    } catch (const std::exception& e) {
        setWhy(why, "fault in " + call.name + ": " + e.what());
    } catch (...) {
        setWhy(why, "fault in " + call.name + ": unknown exception");
    }
    return std::nullopt;
}

}  // namespace shell
