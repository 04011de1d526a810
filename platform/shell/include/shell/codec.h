// Turning the page's JSON arguments into C++ values and results back into
// JSON, with the refusal texts. Arguments decode the way Go's encoding/json
// decodes them: integers only from literals without fraction or exponent,
// null leaves the zero value, record members match by JSON key exactly or else
// regardless of case, the later duplicate wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/result.h"
#include "shell/context.h"
#include "shell/json.h"
#include "shell/record.h"

namespace shell {

// Every refusal of the page's arguments starts with this.
inline constexpr std::string_view kArgumentRefusal = "error parsing arguments: ";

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
platform::Error refusal(const JsonValue& v, std::string_view target, const Where& where, std::string_view detail = {});

// The refusal of a wrong argument count, prefix included.
std::string countRefusal(std::size_t received, std::string_view callName, std::size_t expected);

// Member-name match regardless of case (ASCII and the simple folds Go applies).
bool equalFold(std::string_view a, std::string_view b);

template <class T, class = void>
struct IsRecord : std::false_type {};
template <class T>
struct IsRecord<T, std::void_t<decltype(Record<T>::name), decltype(Record<T>::fields())>> : std::true_type {};

}  // namespace detail

template <class T, class = void>
struct Codec {
    static_assert(sizeof(T) == 0,
                  "unsupported bound type: use int64_t, std::string, bool, std::vector<T> or a "
                  "record with a shell::Record specialisation");
};

template <>
struct Codec<int64_t> {
    static TypeDesc describe() { return {TypeDesc::Kind::Integer, {}, {}, {}}; }
    static platform::Result<> decode(const JsonValue& v, int64_t& out, const detail::Where& w);
    static nlohmann::ordered_json encode(int64_t v) { return v; }
};

template <>
struct Codec<std::string> {
    static TypeDesc describe() { return {TypeDesc::Kind::String, {}, {}, {}}; }
    static platform::Result<> decode(const JsonValue& v, std::string& out, const detail::Where& w);
    static nlohmann::ordered_json encode(const std::string& v) { return v; }
};

template <>
struct Codec<bool> {
    static TypeDesc describe() { return {TypeDesc::Kind::Boolean, {}, {}, {}}; }
    static platform::Result<> decode(const JsonValue& v, bool& out, const detail::Where& w);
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
    static platform::Result<> decode(const JsonValue& v, std::vector<T>& out, const detail::Where& w) {
        if (v.kind == JsonValue::Kind::Null) return {};  // leaves the list as it is
        if (v.kind != JsonValue::Kind::Array) return detail::refusal(v, "a list", w);
        std::vector<T> result;
        result.reserve(v.items.size());
        for (std::size_t i = 0; i < v.items.size(); ++i) {
            const detail::Where here{detail::Where::Kind::Element, i + 1, {}, {}, {}, &w};
            T element{};
            if (auto r = Codec<T>::decode(v.items[i], element, here); !r) return r;
            result.push_back(std::move(element));
        }
        out = std::move(result);
        return {};
    }
    static nlohmann::ordered_json encode(const std::vector<T>& v) {
        nlohmann::ordered_json a = nlohmann::ordered_json::array();
        for (const T& e : v) a.push_back(Codec<T>::encode(e));
        return a;
    }
};

template <class T>
struct Codec<T, std::enable_if_t<detail::IsRecord<T>::value>> {
    static TypeDesc describe() {
        TypeDesc d{TypeDesc::Kind::Record, std::string(Record<T>::name), {}, {}};
        std::apply(
            [&](const auto&... f) {
                (d.fields.push_back(FieldDesc{std::string(f.name), std::string(f.jsonKey),
                                              Codec<memberType<decltype(f)>>::describe()}),
                 ...);
            },
            Record<T>::fields());
        return d;
    }

    static platform::Result<> decode(const JsonValue& v, T& out, const detail::Where& w) {
        if (v.kind == JsonValue::Kind::Null) return {};  // zero value stays
        if (v.kind != JsonValue::Kind::Object) {
            return detail::refusal(v, std::string("a ") + std::string(Record<T>::name) + " record", w);
        }
        const auto fields = Record<T>::fields();
        for (const JsonMember& m : v.members) {
            platform::Result<> outcome;
            bool matched = false;
            // An exact key wins over a match regardless of case.
            std::apply(
                [&](const auto&... f) { ((matched || (matched = assignIf(f, m, out, w, outcome, false))), ...); },
                fields);
            if (!matched) {
                std::apply(
                    [&](const auto&... f) { ((matched || (matched = assignIf(f, m, out, w, outcome, true))), ...); },
                    fields);
            }
            if (!outcome) return outcome;
        }
        return {};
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

    // True when the member names this field; then outcome holds the decoding's.
    template <class F>
    static bool assignIf(const F& f, const JsonMember& m, T& out, const detail::Where& w, platform::Result<>& outcome,
                         bool fold) {
        const bool hit = fold ? detail::equalFold(f.jsonKey, m.key) : f.jsonKey == m.key;
        if (!hit) return false;
        if (m.value.kind == JsonValue::Kind::Null) return true;  // leaves the field as it is
        const detail::Where here{detail::Where::Kind::Field, 0, Record<T>::name, f.jsonKey, {}, &w};
        outcome = Codec<memberType<F>>::decode(m.value, out.*(f.member), here);
        return true;
    }
};

}  // namespace shell
