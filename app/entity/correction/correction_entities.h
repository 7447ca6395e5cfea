#pragma once

// The records of AI correction as the correction service sends them, and the one
// in-flight submission the client keeps on disk. Characters (actualChars, maxChars,
// free quotas) are Unicode code points; edit offsets are UTF-16 code units of the
// submitted text.

#include "core/json/json_fields.h"

#include <QList>
#include <QString>

#include <optional>

// One tier of the catalogue.
struct CorrectionTierEntity {
    static constexpr const char *jsonTypeName = "CorrectionTierEntity";

    QString tierId;
    QString name;
    qint64 sortOrder = 0;
    qint64 pricePer1000 = 0;
    qint64 totalFreeChars = 0;
    qint64 remainingFreeChars = 0;
    qint64 maxChars = 0;
    bool available = false;

    static const core::JsonFields<CorrectionTierEntity> &jsonFields();
    static CorrectionTierEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const CorrectionTierEntity &other) const = default;
};

// The price of checking one text with one tier.
struct CorrectionQuoteEntity {
    static constexpr const char *jsonTypeName = "CorrectionQuoteEntity";

    QString quoteId;
    QString tierId;
    QString originalHash;
    qint64 actualChars = 0;
    qint64 freeChars = 0;
    qint64 paidChars = 0;
    qint64 units = 0;
    qint64 pricePer1000 = 0;
    // Points the check reserves; 0 is a free check.
    qint64 gold = 0;
    // End of validity, milliseconds since the epoch.
    qint64 expiresAt = 0;

    static const core::JsonFields<CorrectionQuoteEntity> &jsonFields();
    static CorrectionQuoteEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const CorrectionQuoteEntity &other) const = default;
};

// The state of one submitted check.
struct CorrectionTaskEntity {
    static constexpr const char *jsonTypeName = "CorrectionTaskEntity";

    static constexpr const char *kQueued = "QUEUED";
    static constexpr const char *kRunning = "RUNNING";
    static constexpr const char *kSucceeded = "SUCCEEDED";
    static constexpr const char *kFailed = "FAILED";
    static constexpr const char *kCancelled = "CANCELLED";
    static constexpr const char *kQueueExpired = "QUEUE_EXPIRED";

    QString taskId;
    QString clientRequestId;
    QString tierId;
    QString bookId;
    QString chapterId;
    QString originalHash;
    QString status;
    QString accountingStatus;
    std::optional<QString> failureCode;
    qint64 actualChars = 0;
    qint64 freeChars = 0;
    qint64 paidChars = 0;
    qint64 units = 0;
    qint64 pricePer1000 = 0;
    qint64 gold = 0;
    qint64 createdAt = 0;
    std::optional<qint64> queueAhead;
    std::optional<qint64> queueWaitSeconds;

    // SUCCEEDED, FAILED, CANCELLED or QUEUE_EXPIRED.
    bool isTerminal() const;
    bool hasStatus(const char *value) const { return status == QLatin1String(value); }
    // One of the six statuses the service uses.
    static bool isKnownStatus(const QString &value);

    static const core::JsonFields<CorrectionTaskEntity> &jsonFields();
    static CorrectionTaskEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const CorrectionTaskEntity &other) const = default;
};

// One suggested edit over [start, end) of the checked text; start == end inserts.
struct CorrectionEditEntity {
    static constexpr const char *jsonTypeName = "CorrectionEditEntity";

    QString id;
    qint64 start = 0;
    qint64 end = 0;
    QString original;
    QString replacement;
    QString type;

    static const core::JsonFields<CorrectionEditEntity> &jsonFields();
    static CorrectionEditEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const CorrectionEditEntity &other) const = default;
};

// The result of a succeeded task. Reading raises when `edits` is not a list or one of
// its elements cannot be read as an edit.
struct CorrectionResultEntity {
    static constexpr const char *jsonTypeName = "CorrectionResultEntity";

    QString taskId;
    QString chapterId;
    QString originalHash;
    QString offsetEncoding;
    QList<CorrectionEditEntity> edits;

    static const core::JsonFields<CorrectionResultEntity> &jsonFields();
    static CorrectionResultEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const CorrectionResultEntity &other) const = default;
};

// The one in-flight submission of this device, kept in the settings store; never sent.
struct CorrectionPendingEntity {
    static constexpr const char *jsonTypeName = "CorrectionPendingEntity";

    qint64 userId = 0;
    // A record with an empty request id is never restored.
    QString clientRequestId;
    // Empty when the record was rebuilt from a task.
    QString quoteId;
    // Empty until the service has answered.
    QString taskId;
    QString bookId;
    QString chapterId;
    QString originalHash;
    bool cancelRequested = false;

    static const core::JsonFields<CorrectionPendingEntity> &jsonFields();
    static CorrectionPendingEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const CorrectionPendingEntity &other) const = default;
};
