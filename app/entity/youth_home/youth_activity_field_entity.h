#pragma once

// One field of an activity's registration form; the options keep their non-blank entries. A fieldType outside the known five is kept as it is (the form shows a line of text).

#include "core/json/json_fields.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct YouthActivityFieldEntity {
    static constexpr const char *jsonTypeName = "YouthActivityFieldEntity";

    QString fieldId;
    QString label;
    QString fieldType;
    bool required = false;
    QStringList options;
    std::optional<qint64> minLength;
    std::optional<qint64> maxLength;
    qint64 sort = 0;

    static const core::JsonFields<YouthActivityFieldEntity> &jsonFields();
    // Throws core::JsonListError for a list that is not an array or holds a null or an
    // element that does not convert.
    static YouthActivityFieldEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const YouthActivityFieldEntity &other) const = default;
};
