#pragma once

// What every writing pet record shares: the type name it is registered under, its
// field descriptor (the order of its JSON keys), a strict reader and a writer.
//
// The reader of a pet record fails as a whole (core::JsonRecordError) when a list
// is not a list or holds an element that does not convert, when a required object
// is missing, or when it is given something other than an object; every other value
// that does not convert leaves its field at the default, and a nested record that
// fails leaves the default record. A failed read never hands out a partly filled
// record: the caller keeps what it had.

#include "core/json/json_fields.h"

#define SORV_PET_RECORD(Type)                                                                              \
    static constexpr const char *jsonTypeName = #Type;                                                     \
    static const core::JsonFields<Type> &jsonFields();                                                     \
    /* Throws core::JsonRecordError for a value it must not take. */                                       \
    static Type fromJson(const core::Json &map);                                                           \
    core::Json toJson() const;                                                                             \
    bool operator==(const Type &) const = default;

namespace petrecord {

template<typename T>
T read(const core::Json &map)
{
    if (!map.is_object()) throw core::JsonRecordError(std::string(T::jsonTypeName) + " 不是对象");
    T record;
    T::jsonFields().read(record, map);
    return record;
}

} // namespace petrecord

// The reader and writer of a record whose descriptor says everything; registered with
// the converter under its type name.
#define SORV_PET_RECORD_DEFINE(Type)                                                                       \
    Type Type::fromJson(const core::Json &map) { return petrecord::read<Type>(map); }                      \
    core::Json Type::toJson() const { return jsonFields().write(*this); }                                  \
    SORV_REGISTER_JSON_RECORD(Type)
