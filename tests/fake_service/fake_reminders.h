#pragma once

// The service's personal reminder routes: each account's unread message counts
// (GET /app/circle/message/unread-counts, signed) and reward tasks (GET /app/task/list),
// with faults for the client's guards.
//
//   fake::ReminderService reminders(service, accounts);
//   reminders.setCounts(7, {{"user", 3}, {"system", 2}});
//   reminders.addTask(7, {{"taskName", "签到"}, {"count", 1}, {"currentCount", 0}, {"redDotRemind", true}});
//   reminders.holdCounts = true;   // answered when the test releases service.heldReplies()

#include "fake_service/fake_account.h"
#include "fake_service/fake_service.h"

#include <QHash>

namespace fake {

class ReminderService {
public:
    static constexpr const char *kCountsPath = "/app/circle/message/unread-counts";
    static constexpr const char *kTasksPath = "/app/task/list";

    ReminderService(Service &service, AccountService &accounts);

    // The "data" of the counts reply, as sent (any JSON, so malformed ones can be tried).
    void setCounts(qint64 userId, nlohmann::ordered_json data);
    void addTask(qint64 userId, nlohmann::ordered_json task);
    void clearTasks(qint64 userId);
    // The "data" of the task reply in place of the user's list (a malformed one).
    void setTaskData(qint64 userId, nlohmann::ordered_json data);

    // What the routes answer to `request` (also for a held one).
    Reply countsReply(const Request &request) const;
    Reply tasksReply(const Request &request) const;

    int countRequests() const;
    int taskRequests() const;

    bool holdCounts = false;
    bool holdTasks = false;
    // A status other than 200 answers with that status and "服务繁忙".
    int countsStatus = 200;
    int tasksStatus = 200;

private:
    int requestsTo(const char *path) const;

    Service &m_service;
    AccountService &m_accounts;
    QHash<qint64, nlohmann::ordered_json> m_counts;
    QHash<qint64, nlohmann::ordered_json> m_tasks;
};

} // namespace fake
