// Bound operations: the table through which the shell makes a record's
// operations callable from the page, the decoding of the page's arguments and
// the type descriptions the stub generator reads. Plain C++, no Qt.
//
//   template <> struct shell::Record<Camera> {
//       static constexpr std::string_view name = "Camera";
//       static auto fields() { return std::make_tuple(shell::field("ID", "id", &Camera::ID), ...); }
//   };
//   shell::Binding b = shell::bindRecord("main", "App", app).method("SetSize", &App::SetSize);
//
// Arguments decode the way Go's encoding/json decodes them: integers only from
// literals without fraction or exponent, null leaves the zero value, record
// members match by JSON key exactly or else regardless of case, the later
// duplicate wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/context.h"

namespace shell {

// ---------------------------------------------------------------------------
// A JSON value as the page wrote it: member order, duplicates and the literal
// form of numbers are kept.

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

// Limits on one channel message.
inline constexpr std::size_t kMaxMessageBytes = 1u << 20;
inline constexpr int kMaxNesting = 64;

// Parses one JSON text into a value tree. Refuses invalid JSON, invalid UTF-8,
// trailing content and nesting deeper than maxDepth; *why says why.
std::optional<JsonValue> parseJson(std::string_view text, int maxDepth, std::string* why);

// ---------------------------------------------------------------------------
// Type descriptions, for the stub generator.

struct FieldDesc;

struct TypeDesc {
    enum class Kind { Void, Integer, String, Boolean, List, Record, Context };
    Kind kind = Kind::Void;
    std::string recordName;                   // Record
    std::vector<FieldDesc> fields;            // Record, in declared order
    std::shared_ptr<const TypeDesc> element;  // List
};

struct FieldDesc {
    std::string goName;   // "ID"
    std::string jsonKey;  // "id"
    TypeDesc type;
};

// ---------------------------------------------------------------------------
// Records: specialise Record<T> with a name and the fields.

template <class T>
struct Record;

template <class C, class M>
struct Field {
    std::string_view goName;
    std::string_view jsonKey;
    M C::*member;
};

template <class C, class M>
constexpr Field<C, M> field(std::string_view goName, std::string_view jsonKey, M C::*member) {
    return {goName, jsonKey, member};
}

// ---------------------------------------------------------------------------
// Bindings.

// The outcome of one call: error empty = the operation ran.
struct CallOutcome {
    std::string resultJson;
    std::string error;
};

struct Method {
    std::string name;  // "SetSize"
    std::vector<TypeDesc> params;
    TypeDesc result;
    // Decodes the arguments and runs the operation; a refusal comes back as
    // error, a fault inside the operation as an exception.
    std::function<CallOutcome(const std::vector<JsonValue>& args, std::string_view callName)> invoke;
};

struct Binding {
    std::string package;          // "main"
    std::string record;           // "App"
    std::vector<Method> methods;  // in the order declared

    std::string callName(const Method& m) const { return package + "." + record + "." + m.name; }
};

// ---------------------------------------------------------------------------
// Calls from the page.

// One parsed channel message.
struct CallMessage {
    std::string id;
    std::string name;
    std::shared_ptr<const std::vector<JsonValue>> args;
};
using ParsedCall = CallMessage;

struct Reply {
    std::string id;
    std::string resultJson;  // "null" for operations without a result
    std::string error;       // empty = ok
};

class Dispatcher {
public:
    explicit Dispatcher(std::vector<Binding> bindings);

    // "main.App.Ctx", ... in binding order.
    std::vector<std::string> callNames() const;

    // Parses one channel message from the page:
    //   {"id":"main.App.SetSize-123","name":"main.App.SetSize","args":[...]}
    // Malformed (not JSON, not an object, missing or ill-typed members, args
    // not an array, over kMaxMessageBytes, nesting deeper than kMaxNesting,
    // invalid UTF-8): nullopt and *why set to one line.
    std::optional<ParsedCall> parse(std::string_view message, std::string* why) const;

    // Runs the call on the calling thread. Unknown name: nullopt, *why set. A
    // fault inside the operation is caught: nullopt, *why set (no answer).
    // Refused arguments: a Reply whose error starts "error parsing arguments: ".
    std::optional<Reply> run(const ParsedCall& call, std::string* why) const;

    const std::vector<Binding>& bindings() const { return bindings_; }

private:
    std::vector<Binding> bindings_;
    std::map<std::string, std::pair<std::size_t, std::size_t>, std::less<>> index_;
};

// ---------------------------------------------------------------------------
// Implementation details of the templates.

namespace detail {

// Where a value sits, for refusal texts: "field Camera.id of element 2 of
// argument 1 of main.App.SetCameras".
struct Where {
    enum class Kind { Argument, Element, Field } kind;
    std::size_t index = 0;      // Argument, Element: from 1
    std::string_view record;    // Field
    std::string_view key;       // Field
    std::string_view callName;  // Argument
    const Where* parent = nullptr;
};

// "cannot decode <what the value is> into <target> (<where>)".
std::string refusal(const JsonValue& v, std::string_view target, const Where& where, std::string_view detail = {});

// Member-name match regardless of case (ASCII and the simple folds Go applies).
bool equalFold(std::string_view a, std::string_view b);

std::string countRefusal(std::size_t received, std::string_view callName, std::size_t expected);

std::string dumpJson(const nlohmann::ordered_json& j);

template <class T, class = void>
struct IsRecord : std::false_type {};
template <class T>
struct IsRecord<T, std::void_t<decltype(Record<T>::name), decltype(Record<T>::fields())>> : std::true_type {};

template <class T, class = void>
struct Codec {
    static_assert(sizeof(T) == 0,
                  "unsupported bound type: use int64_t, std::string, bool, std::vector<T> or a "
                  "record with a shell::Record specialisation");
};

template <>
struct Codec<int64_t> {
    static TypeDesc describe() { return {TypeDesc::Kind::Integer, {}, {}, {}}; }
    static std::optional<std::string> decode(const JsonValue& v, int64_t& out, const Where& w);
    static nlohmann::ordered_json encode(int64_t v) { return v; }
};

template <>
struct Codec<std::string> {
    static TypeDesc describe() { return {TypeDesc::Kind::String, {}, {}, {}}; }
    static std::optional<std::string> decode(const JsonValue& v, std::string& out, const Where& w);
    static nlohmann::ordered_json encode(const std::string& v) { return v; }
};

template <>
struct Codec<bool> {
    static TypeDesc describe() { return {TypeDesc::Kind::Boolean, {}, {}, {}}; }
    static std::optional<std::string> decode(const JsonValue& v, bool& out, const Where& w);
    static nlohmann::ordered_json encode(bool v) { return v; }
};

// Results only: an object that carries none of the context's values, or null.
template <>
struct Codec<Context> {
    static TypeDesc describe() { return {TypeDesc::Kind::Context, {}, {}, {}}; }
    static nlohmann::ordered_json encode(const Context& c) {
        return c ? nlohmann::ordered_json::object() : nlohmann::ordered_json(nullptr);
    }
};

template <class T>
struct Codec<std::vector<T>> {
    static TypeDesc describe() {
        TypeDesc d{TypeDesc::Kind::List, {}, {}, {}};
        d.element = std::make_shared<const TypeDesc>(Codec<T>::describe());
        return d;
    }
    static std::optional<std::string> decode(const JsonValue& v, std::vector<T>& out, const Where& w) {
        if (v.kind == JsonValue::Kind::Null) return std::nullopt;  // leaves the list as it is
        if (v.kind != JsonValue::Kind::Array) return refusal(v, "a list", w);
        std::vector<T> result;
        result.reserve(v.items.size());
        for (std::size_t i = 0; i < v.items.size(); ++i) {
            Where here{Where::Kind::Element, i + 1, {}, {}, {}, &w};
            T element{};
            if (auto err = Codec<T>::decode(v.items[i], element, here)) return err;
            result.push_back(std::move(element));
        }
        out = std::move(result);
        return std::nullopt;
    }
    static nlohmann::ordered_json encode(const std::vector<T>& v) {
        nlohmann::ordered_json a = nlohmann::ordered_json::array();
        for (const T& e : v) a.push_back(Codec<T>::encode(e));
        return a;
    }
};

template <class T>
struct Codec<T, std::enable_if_t<IsRecord<T>::value>> {
    static TypeDesc describe() {
        TypeDesc d{TypeDesc::Kind::Record, std::string(Record<T>::name), {}, {}};
        std::apply(
            [&](const auto&... f) {
                (d.fields.push_back(FieldDesc{std::string(f.goName), std::string(f.jsonKey),
                                              Codec<memberType<decltype(f)>>::describe()}),
                 ...);
            },
            Record<T>::fields());
        return d;
    }

    static std::optional<std::string> decode(const JsonValue& v, T& out, const Where& w) {
        if (v.kind == JsonValue::Kind::Null) return std::nullopt;  // zero value stays
        if (v.kind != JsonValue::Kind::Object) {
            return refusal(v, std::string("a ") + std::string(Record<T>::name) + " record", w);
        }
        const auto fields = Record<T>::fields();
        for (const JsonMember& m : v.members) {
            std::optional<std::string> err;
            bool matched = false;
            // An exact key wins over a match regardless of case.
            std::apply([&](const auto&... f) { ((matched || (matched = assignIf(f, m, out, w, err, false))), ...); },
                       fields);
            if (!matched) {
                std::apply([&](const auto&... f) { ((matched || (matched = assignIf(f, m, out, w, err, true))), ...); },
                           fields);
            }
            if (err) return err;
        }
        return std::nullopt;
    }

    static nlohmann::ordered_json encode(const T& v) {
        nlohmann::ordered_json o = nlohmann::ordered_json::object();
        std::apply(
            [&](const auto&... f) {
                ((o[std::string(f.jsonKey)] = Codec<memberType<decltype(f)>>::encode(v.*(f.member))), ...);
            },
            Record<T>::fields());
        return o;
    }

private:
    template <class F>
    using memberType =
        std::remove_cv_t<std::remove_reference_t<decltype(std::declval<T&>().*(std::declval<F>().member))>>;

    template <class F>
    static bool assignIf(const F& f, const JsonMember& m, T& out, const Where& w, std::optional<std::string>& err,
                         bool fold) {
        const bool hit = fold ? equalFold(f.jsonKey, m.key) : f.jsonKey == m.key;
        if (!hit) return false;
        if (m.value.kind == JsonValue::Kind::Null) return true;  // leaves the field as it is
        Where here{Where::Kind::Field, 0, Record<T>::name, f.jsonKey, {}, &w};
        err = Codec<memberType<F>>::decode(m.value, out.*(f.member), here);
        return true;
    }
};

template <class T>
using Decayed = std::remove_cv_t<std::remove_reference_t<T>>;

template <class Ret, class... Args, class Call, std::size_t... I>
CallOutcome invokeWith(const std::vector<JsonValue>& args, std::string_view callName, Call&& call,
                       std::index_sequence<I...>) {
    constexpr std::size_t n = sizeof...(Args);
    if (args.size() != n) return {{}, countRefusal(args.size(), callName, n)};
    std::tuple<Decayed<Args>...> values{};
    std::optional<std::string> err;
    ((err || (err = Codec<Decayed<Args>>::decode(args[I], std::get<I>(values),
                                                 Where{Where::Kind::Argument, I + 1, {}, {}, callName, nullptr}))),
     ...);
    if (err) return {{}, "error parsing arguments: " + *err};
    if constexpr (std::is_void_v<Ret>) {
        call(std::forward<Args>(std::get<I>(values))...);
        return {"null", {}};
    } else {
        const auto result = call(std::forward<Args>(std::get<I>(values))...);
        return {dumpJson(Codec<Decayed<Ret>>::encode(result)), {}};
    }
}

template <class Ret, class... Args, class Call>
Method makeMethod(std::string name, Call call) {
    Method m;
    m.name = std::move(name);
    (m.params.push_back(Codec<Decayed<Args>>::describe()), ...);
    if constexpr (!std::is_void_v<Ret>) m.result = Codec<Decayed<Ret>>::describe();
    m.invoke = [call](const std::vector<JsonValue>& args, std::string_view callName) {
        return invokeWith<Ret, Args...>(args, callName, call, std::index_sequence_for<Args...>{});
    };
    return m;
}

}  // namespace detail

// Builder over one record object; converts to a Binding.
template <class R>
class RecordBinder {
public:
    RecordBinder(std::string package, std::string record, R& object) : object_(&object) {
        binding_.package = std::move(package);
        binding_.record = std::move(record);
    }

    template <class Ret, class... Args>
    RecordBinder& method(std::string name, Ret (R::*fn)(Args...)) {
        R* o = object_;
        binding_.methods.push_back(detail::makeMethod<Ret, Args...>(
            std::move(name), [o, fn](Args... a) -> Ret { return (o->*fn)(std::forward<Args>(a)...); }));
        return *this;
    }

    template <class Ret, class... Args>
    RecordBinder& method(std::string name, Ret (R::*fn)(Args...) const) {
        R* o = object_;
        binding_.methods.push_back(detail::makeMethod<Ret, Args...>(
            std::move(name), [o, fn](Args... a) -> Ret { return (o->*fn)(std::forward<Args>(a)...); }));
        return *this;
    }

    operator Binding() const& { return binding_; }
    operator Binding() && { return std::move(binding_); }

private:
    R* object_;
    Binding binding_;
};

template <class R>
RecordBinder<R> bindRecord(std::string package, std::string record, R& object) {
    return RecordBinder<R>(std::move(package), std::move(record), object);
}

}  // namespace shell
