#pragma once

// The community's messages and daily check-in on the fake service.
//
// Messages of each user, newest first; the unread counts a ReminderService answers
// follow every read:
//   GET  /app/circle/message/list ?page&pageSize[&type]   (signed in)
//   POST /app/circle/message/<id>/read                     (signed in)
//   POST /app/circle/message/read-all [?type]              (signed in)
// Check-in, on the status of a CircleWorld (`checkInStatus`):
//   POST /app/circle/check-in          today's check-in: checkedIn, days + 1, gold + reward
//   POST /app/circle/check-in/makeup   {date}: the date leaves missedDates, gold - cost
//   GET  /app/circle/check-in/rank ?rankType   `ranks[rankType]` as it is

#include "fake_service/fake_account.h"
#include "fake_service/fake_circle.h"
#include "fake_service/fake_reminders.h"
#include "fake_service/fake_service.h"

#include <QHash>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace fake {

class CircleInboxWorld {
public:
    using Json = nlohmann::ordered_json;

    CircleInboxWorld(Service &service, AccountService &accounts, CircleWorld &world, ReminderService *reminders = nullptr);

    // ---- messages ----
    static Json message(qint64 id, int messageType, const QString &actionType, bool read, std::optional<qint64> postId = 7,
                        const QString &title = {});
    void addMessage(qint64 userId, Json message);
    QList<Json> messagesOf(qint64 userId) const { return m_messages.value(userId); }
    // Updates the reminder's counts from the messages.
    void syncCounts(qint64 userId);
    bool holdReads = false;
    std::optional<int> readFailStatus;
    std::optional<int> listFailStatus;
    QList<qint64> readRequests;                  // message ids, in arrival order
    QList<std::optional<int>> readAllRequests;   // the "type" of each, none without
    QList<std::optional<int>> listRequests;      // the "type" of each list request

    // ---- check-in ----
    QHash<QString, Json> ranks;       // by rankType
    QList<QString> rankRequests;      // the rankType of each request
    bool holdCheckIn = false;
    bool holdRanks = false;
    std::optional<int> checkInFailStatus;
    qint64 reward = 5;
    QList<Json> makeupBodies;
    static Json rankItem(qint64 rank, qint64 userId, const QString &nick, qint64 continuous, qint64 total);

    Reply answerNow(const Request &request);

private:
    Reply list(const Request &request);
    Reply read(const Request &request, qint64 id);
    Reply readAll(const Request &request);
    Reply checkIn(const Request &request, bool makeup);
    Reply rank(const Request &request);

    Service &m_service;
    AccountService &m_accounts;
    CircleWorld &m_world;
    ReminderService *m_reminders;
    QHash<qint64, QList<Json>> m_messages;
};

} // namespace fake
