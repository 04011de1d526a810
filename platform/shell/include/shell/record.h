// How a record type is made known to the shell, and the type descriptions the
// stub generator reads. Specialise Record<T> with a name and the fields:
//
//   template <> struct shell::Record<Camera> {
//       static constexpr std::string_view name = "Camera";
//       static auto fields() { return std::make_tuple(shell::field("ID", "id", &Camera::ID), ...); }
//   };
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct FieldDesc;

struct TypeDesc {
    enum class Kind { Void, Integer, String, Boolean, List, Record, Context };
    Kind kind = Kind::Void;
    std::string recordName;                   // Record
    std::vector<FieldDesc> fields;            // Record, in declared order
    std::shared_ptr<const TypeDesc> element;  // List
};

struct FieldDesc {
    std::string name;     // "ID", the field's own name
    std::string jsonKey;  // "id"
    TypeDesc type;
};

template <class T>
struct Record;

template <class C, class M>
struct Field {
    std::string_view name;
    std::string_view jsonKey;
    M C::*member;
};

template <class C, class M>
constexpr Field<C, M> field(std::string_view name, std::string_view jsonKey, M C::*member) {
    return {name, jsonKey, member};
}

}  // namespace shell
