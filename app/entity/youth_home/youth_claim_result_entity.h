#pragma once

// The reply of claiming a service item or voucher.

#include "core/json/json_fields.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct YouthClaimResultEntity {
    static constexpr const char *jsonTypeName = "YouthClaimResultEntity";

    qint64 rightId = 0;
    QString businessNo;
    QString contentType;
    qint64 pointsCost = 0;
    std::optional<qint64> pointsBalance;
    QString status;
    bool duplicateRequest = false;

    static const core::JsonFields<YouthClaimResultEntity> &jsonFields();
    // Throws core::JsonListError for a list that is not an array or holds a null or an
    // element that does not convert.
    static YouthClaimResultEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const YouthClaimResultEntity &other) const = default;
};
