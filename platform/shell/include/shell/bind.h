// The binding table: a record's operations made callable from the page under
// "<scope>.<record>.<operation>", with the type descriptions the stub
// generator reads. Plain C++, no Qt.
//
//   shell::Binding b = shell::bindRecord("main", "App", app).method("SetSize", &App::SetSize);
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/result.h"
#include "shell/codec.h"
#include "shell/json.h"
#include "shell/record.h"

namespace shell {

struct Method {
    std::string name;  // "SetSize"
    std::vector<TypeDesc> params;
    TypeDesc result;
    // Decodes the arguments and runs the operation: the result as JSON text,
    // or the refusal of the arguments. A fault inside the operation comes
    // back as an exception.
    std::function<platform::Result<std::string>(const std::vector<JsonValue>& args, std::string_view callName)> invoke;
};

struct Binding {
    std::string scope;            // "main"
    std::string record;           // "App"
    std::vector<Method> methods;  // in the order declared

    std::string callName(const Method& m) const { return scope + "." + record + "." + m.name; }
};

namespace detail {

template <class T>
using Decayed = std::remove_cv_t<std::remove_reference_t<T>>;

template <class Ret, class... Args, class Call, std::size_t... I>
platform::Result<std::string> invokeWith(const std::vector<JsonValue>& args, std::string_view callName, Call&& call,
                                         std::index_sequence<I...>) {
    constexpr std::size_t n = sizeof...(Args);
    if (args.size() != n) return platform::fail(countRefusal(args.size(), callName, n));
    std::tuple<Decayed<Args>...> values{};
    // The first refusal stops the decoding.
    platform::Result<> decoded;
    const bool allDecoded =
        ((decoded = Codec<Decayed<Args>>::decode(args[I], std::get<I>(values),
                                                 Where{Where::Kind::Argument, I + 1, {}, {}, callName, nullptr}))
             .ok() &&
         ...);
    if (!allDecoded) return platform::fail(decoded.error());
    if constexpr (std::is_void_v<Ret>) {
        call(std::forward<Args>(std::get<I>(values))...);
        return std::string("null");
    } else {
        const auto result = call(std::forward<Args>(std::get<I>(values))...);
        return dumpJson(Codec<Decayed<Ret>>::encode(result));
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
    RecordBinder(std::string scope, std::string record, R& object) : object_(&object) {
        binding_.scope = std::move(scope);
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
RecordBinder<R> bindRecord(std::string scope, std::string record, R& object) {
    return RecordBinder<R>(std::move(scope), std::move(record), object);
}

}  // namespace shell
