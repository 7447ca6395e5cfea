#pragma once

// The one-time credential of a right. It is secret to its holder: its text form names
// the right and hides both secret parts, and the record itself is never logged.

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
    // Compact JSON {"rightId","businessNo","credential":"[REDACTED]","issuedAt"}: never
    // the QR payload or the backup code.
    QString toString() const;
    bool operator==(const YouthCredentialEntity &other) const = default;
};
