/*
 * Keeps message counts and tasks per user id and answers two routes for the user that the account
 * service finds in the request. The hold flags come before all checks; a test can call
 * countsReply() or tasksReply() later with the held request, and gets the data and status of that
 * moment.
 */
#include "fake_service/fake_reminders.h"

namespace fake {

ReminderService::ReminderService(Service &service, AccountService &accounts) : m_service(service), m_accounts(accounts)
{
    // The handlers keep this object's address, so it must not move or go away while the service
    // can call them.
    m_service.route("GET", QString::fromLatin1(kCountsPath), [this](const Request &request) {
        if (holdCounts) return Reply::hold();
        return countsReply(request);
    });
    m_service.route("GET", QString::fromLatin1(kTasksPath), [this](const Request &request) {
        if (holdTasks) return Reply::hold();
        return tasksReply(request);
    });
}

void ReminderService::setCounts(qint64 userId, nlohmann::ordered_json data)
{
    m_counts.insert(userId, std::move(data));
}

void ReminderService::addTask(qint64 userId, nlohmann::ordered_json task)
{
    nlohmann::ordered_json &list = m_tasks[userId];
    // The first task of a user finds a null value here and starts a list. Data from setTaskData()
    // that is not an array is dropped in the same way.
    if (!list.is_array()) list = nlohmann::ordered_json::array();
    list.push_back(std::move(task));
}

void ReminderService::clearTasks(qint64 userId)
{
    m_tasks.insert(userId, nlohmann::ordered_json::array());
}

void ReminderService::setTaskData(qint64 userId, nlohmann::ordered_json data)
{
    m_tasks.insert(userId, std::move(data));
}

Reply ReminderService::countsReply(const Request &request) const
{
    const auto user = m_accounts.userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("请先登录"));
    if (!request.hasHeader("X-SIGNATURE")) return Reply::envelope(403, QStringLiteral("签名校验失败"));
    // Comes after login and signature, so with countsStatus at 500 an unsigned request still gets
    // 403.
    if (countsStatus != 200) return Reply::envelope(countsStatus, QStringLiteral("服务繁忙"));
    // A user without set counts gets zeros, not an error.
    return Reply::envelope(200, QStringLiteral("ok"),
                           m_counts.value(*user, nlohmann::ordered_json{{"user", 0}, {"system", 0}}));
}

Reply ReminderService::tasksReply(const Request &request) const
{
    const auto user = m_accounts.userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("请先登录"));
    // Unlike the counts, this route asks for no signature.
    if (tasksStatus != 200) return Reply::envelope(tasksStatus, QStringLiteral("服务繁忙"));
    return Reply::envelope(200, QStringLiteral("ok"), m_tasks.value(*user, nlohmann::ordered_json::array()));
}

int ReminderService::requestsTo(const char *path) const
{
    int count = 0;
    // Only the path is compared, so method, query and login make no difference to the count.
    for (const Request &request : m_service.requests())
        if (request.path == QLatin1String(path)) ++count;
    return count;
}

int ReminderService::countRequests() const
{
    return requestsTo(kCountsPath);
}

int ReminderService::taskRequests() const
{
    return requestsTo(kTasksPath);
}

} // namespace fake
