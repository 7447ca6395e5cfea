#pragma once

// What every community record shares: its name in the converter's registry, one field
// descriptor (the JSON keys in the order they are written), a reader, a writer and
// value equality.
//
// Reading follows the converter: a scalar key that is missing, null or does not
// convert leaves its field absent; a nested record read through a scalar key that
// fails only goes absent; a list key that holds no array, or an element that does not
// convert, fails the record that owns the list (core::JsonListError). Writing puts
// every key of the descriptor, absent fields as null, lists as arrays.

#include "core/json/json_fields.h"

#include <QList>
#include <QString>

#include <optional>

#define SORV_CIRCLE_RECORD(Type)                                                                             \
    static constexpr const char *jsonTypeName = #Type;                                                       \
    static const core::JsonFields<Type> &jsonFields();                                                       \
    static Type fromJson(const core::Json &map);                                                             \
    core::Json toJson() const;                                                                               \
    bool operator==(const Type &other) const = default;

// The reader and writer of a record that has nothing of its own beyond its fields.
#define SORV_CIRCLE_RECORD_IO(Type)                                                                          \
    Type Type::fromJson(const core::Json &map)                                                               \
    {                                                                                                        \
        Type record;                                                                                         \
        jsonFields().read(record, map);                                                                      \
        return record;                                                                                       \
    }                                                                                                        \
    core::Json Type::toJson() const { return jsonFields().write(*this); }
