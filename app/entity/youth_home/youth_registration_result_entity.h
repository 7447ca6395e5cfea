#pragma once

// The state of one registration (the reply of registering and of the registration request).

#include "core/json/json_fields.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct YouthRegistrationResultEntity {
    static constexpr const char *jsonTypeName = "YouthRegistrationResultEntity";

    qint64 registrationId = 0;
    QString registrationNo;
    QString status;
    QString statusText;
    std::optional<qint64> rightId;
    QString businessNo;
    qint64 pointsCost = 0;
    std::optional<qint64> pointsBalance;
    QString reviewReason;
    bool quotaRestored = false;
    bool pointsRefunded = false;
    std::optional<QDateTime> submittedAt;
    std::optional<QDateTime> reviewedAt;
    bool duplicateRequest = false;

    static const core::JsonFields<YouthRegistrationResultEntity> &jsonFields();
    // Throws core::JsonListError for a list that is not an array or holds a null or an
    // element that does not convert.
    static YouthRegistrationResultEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const YouthRegistrationResultEntity &other) const = default;
};
