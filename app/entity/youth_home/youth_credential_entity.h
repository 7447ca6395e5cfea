#pragma once

// The one-time credential of a right. It is secret to its holder: this record has no text form of its own and is never logged.

#include "core/json/json_fields.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct YouthCredentialEntity {
    static constexpr const char *jsonTypeName = "YouthCredentialEntity";

    qint64 rightId = 0;
    QString businessNo;
    QString qrPayload;
    QString backupCode;
    std::optional<QDateTime> issuedAt;

    static const core::JsonFields<YouthCredentialEntity> &jsonFields();
    // Throws core::JsonListError for a list that is not an array or holds a null or an
    // element that does not convert.
    static YouthCredentialEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const YouthCredentialEntity &other) const = default;
};
