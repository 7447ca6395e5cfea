#pragma once

// The request numbers of the youth home's exactly-once operations (a claim, a
// registration with its answers), kept in the settings store per user, kind and item.
// A number is written before its request leaves and reused until the outcome is
// known, so a repeated request confirms the same operation instead of making a second
// one. Records older than 7 days are dropped when next read. Records (a registration's
// answers hold phone numbers) are never logged.

#include "core/json/json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

struct YouthPendingOperation {
    // "app-" and a random version-4 UUID with hyphens, no braces.
    QString requestNo;
    // fieldId → answer, in the order given.
    core::Json answers = core::Json::object();
    // Local time.
    QDateTime createdAt;

    // {"requestNo","answers","createdAt"}, the date local ISO-8601 without a zone.
    core::Json toJson() const;
    // None unless an object with a non-blank requestNo and a readable createdAt.
    static std::optional<YouthPendingOperation> fromJson(const core::Json &json);
    bool operator==(const YouthPendingOperation &other) const = default;
};

class YouthPendingOperationStore {
public:
    static constexpr const char *kKeyPrefix = "youthHomePendingOperation";
    static constexpr const char *kClaim = "claim";
    static constexpr const char *kRegistration = "registration";
    static constexpr qint64 kMaxAgeSeconds = 604800;

    // Writes `text` under `key`; completes when written, throws when it could not be.
    using Writer = std::function<QCoro::Task<>(QString key, QString text)>;

    static YouthPendingOperationStore &instance();

    // A new record (nothing stored): a fresh number, a copy of `answers`, now.
    YouthPendingOperation create(core::Json answers = core::Json::object()) const;
    // `userId` absent: the logged-in user's. A record when one is stored, readable and at
    // most 7 days old (a future date counts as young); anything else stored there is
    // deleted (a deletion the store refuses is logged, and the read still gives none).
    QCoro::Task<std::optional<YouthPendingOperation>> read(qint64 id, QString kind,
                                                           std::optional<qint64> userId = std::nullopt) const;
    // Throws when the settings store could not write it.
    QCoro::Task<> save(qint64 id, YouthPendingOperation operation, QString kind,
                       std::optional<qint64> userId = std::nullopt) const;
    QCoro::Task<> clear(qint64 id, QString kind, std::optional<qint64> userId = std::nullopt) const;
    // `clear` once the service has answered; never throws. A record the store could not
    // delete is logged and left: the answer is shown all the same, and the number it
    // holds only confirms the same operation again if it is ever sent.
    QCoro::Task<> clearAfterAnswer(qint64 id, QString kind, std::optional<qint64> userId = std::nullopt) const;

    // The settings key, or none without a user, for an id below 1 or another kind.
    static std::optional<QString> key(const QString &kind, qint64 id, std::optional<qint64> userId);

    // Tests put a failing writer in place; nullptr restores the settings store.
    void setWriterForTesting(Writer writer);

private:
    YouthPendingOperationStore() = default;
    static std::optional<qint64> userOr(std::optional<qint64> userId);

    Writer m_writer;
};

// What a freshly loaded registration form starts with.
struct YouthRegistrationResumeState {
    core::Json answers = core::Json::object();
    bool dirty = false;
};

// A held record wins (its answers, not dirty); a form loaded before for another user
// starts empty; otherwise the answers and dirty flag carry over.
YouthRegistrationResumeState resolveYouthRegistrationResumeState(std::optional<qint64> userId, const core::Json &answers,
                                                                 bool dirty,
                                                                 const std::optional<YouthPendingOperation> &pending,
                                                                 std::optional<qint64> loadedUserId);
