/*
 * Plays a paid text correction service whose tiers, quotes, tasks and results live in memory,
 * while the gold balance stays with the account service. Requests under the prefix go through
 * answer(), which checks sign-in, classifies the call, and applies holds and scripted refusals
 * around the real work. A quote fixes price and text hash, submit() spends it once and creates a
 * QUEUED task, and the test then moves the task on with setStatus() or succeed(). The tamper hooks
 * alter replies only, never the stored state.
 */
#include "fake_service/fake_correction.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QUrl>

namespace fake {

namespace {

// Gives an empty string for a body that is no object, a missing key or a value of another type.
// The contains() test must come first, because operator[] on a const object requires the key to
// exist.
QString correctionText(const nlohmann::ordered_json &body, const char *key)
{
    if (!body.is_object() || !body.contains(key) || !body[key].is_string()) return QString();
    return QString::fromStdString(body[key].get<std::string>());
}

std::string stdText(const QString &text)
{
    return text.toStdString();
}

// Counts code points, not UTF-16 units: an emoji outside the basic plane counts as 1 here but 2 in
// QString::size(). Prices and length limits use this count, while the result reply declares its
// edit offsets as UTF16.
qint64 codePointCount(const QString &text)
{
    return text.toUcs4().size();
}

QString sha256Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

Reply refusedWith(int status, const char *code, const QString &message)
{
    return Reply::envelope(status, message, nlohmann::ordered_json{{"code", code}});
}

} // namespace

// The remaining free characters start equal to the total. Submitting does not lower them, so a
// partly used allowance has to be set up through setTiers().
nlohmann::ordered_json CorrectionService::tier(const QString &id, const QString &name, qint64 pricePer1000,
                                               qint64 freeChars, qint64 maxChars, bool available)
{
    return nlohmann::ordered_json{{"tierId", stdText(id)},         {"name", stdText(name)},
                                  {"sortOrder", 0},                {"pricePer1000", pricePer1000},
                                  {"totalFreeChars", freeChars},   {"remainingFreeChars", freeChars},
                                  {"maxChars", maxChars},          {"available", available}};
}

CorrectionService::CorrectionService(Service &service, AccountService &accounts)
    : m_service(service), m_accounts(accounts)
{
    // The arguments after the name are price per 1000, free characters and maximum length: basic
    // costs 2 gold per 1000 beyond 5000 free ones and takes up to 20000.
    m_tiers = nlohmann::ordered_json::array(
        {tier(QStringLiteral("basic"), QStringLiteral("基础"), 2, 5000, 20000),
         tier(QStringLiteral("pro"), QStringLiteral("专业"), 5, 2000, 10000)});
    const QString prefix = QString::fromLatin1(kPrefix);
    service.routePrefix("GET", prefix, [this](const Request &r) { return answer(r); });
    service.routePrefix("POST", prefix, [this](const Request &r) { return answer(r); });
}

void CorrectionService::setTiers(nlohmann::ordered_json tiers)
{
    // Any JSON is accepted, even a non-array; the catalog sends it as it is and tierById() then
    // finds no tier.
    m_tiers = std::move(tiers);
}

// Holds one refusal per call: a second one replaces the first instead of queueing behind it.
// Without `always` it is gone after it has been taken once.
void CorrectionService::refuseNext(Call call, Refusal refusal, bool always)
{
    m_refusals.insert(int(call), std::move(refusal));
    m_refuseAlways.insert(int(call), always);
}

std::optional<CorrectionService::Refusal> CorrectionService::takeRefusal(Call call)
{
    const auto it = m_refusals.find(int(call));
    if (it == m_refusals.end()) return std::nullopt;
    // Copied before the erase, which invalidates the iterator.
    Refusal refusal = *it;
    if (!m_refuseAlways.value(int(call))) m_refusals.erase(it);
    return refusal;
}

qint64 CorrectionService::nowMs() const
{
    return now ? now() : QDateTime::currentMSecsSinceEpoch();
}

// Splits the path before decoding it, so an encoded slash stays inside its segment: "tasks/a%2Fb"
// after the prefix gives "tasks" and "a/b".
QStringList CorrectionService::segmentsOf(const Request &request)
{
    QByteArray path = request.target;
    const qsizetype query = path.indexOf('?');
    if (query >= 0) path.truncate(query);
    const QByteArray prefix(kPrefix);
    if (!path.startsWith(prefix)) return {};
    QStringList segments;
    for (const QByteArray &part : path.mid(prefix.size()).split('/'))
        segments << QUrl::fromPercentEncoding(part);
    return segments;
}

std::optional<CorrectionService::Call> CorrectionService::callOf(const Request &request)
{
    const QStringList s = segmentsOf(request);
    const bool get = request.method == "GET";
    if (s == QStringList{QStringLiteral("catalog")} && get) return Call::catalog;
    if (s == QStringList{QStringLiteral("quotes")} && !get) return Call::quote;
    if (s == QStringList{QStringLiteral("tasks")} && !get) return Call::submit;
    // Must stand before the result check: "tasks/by-request/result" is the lookup of request id
    // "result", not the result of a task called "by-request".
    if (s.size() == 3 && s[0] == QLatin1String("tasks") && s[1] == QLatin1String("by-request") && get)
        return Call::byRequest;
    if (s.size() == 2 && s[0] == QLatin1String("tasks") && get) return Call::task;
    if (s.size() == 3 && s[0] == QLatin1String("tasks") && s[2] == QLatin1String("result") && get)
        return Call::result;
    if (s.size() == 3 && s[0] == QLatin1String("tasks") && s[2] == QLatin1String("cancel") && !get)
        return Call::cancel;
    return std::nullopt;
}

// Filters the service's request log by method and path alone, so it does not matter how a request
// was answered. Unrecognised requests have no call and never match.
QList<Request> CorrectionService::requestsOf(Call call) const
{
    QList<Request> out;
    for (const Request &request : m_service.requests())
        if (callOf(request) == call) out.append(request);
    return out;
}

Reply CorrectionService::refusalReply(const Refusal &refusal, const nlohmann::ordered_json &task) const
{
    // A plain string replaces the data object here, so code, task and retryForSeconds are dropped.
    if (refusal.dataNotMap) return Reply::envelope(refusal.status, refusal.message, "refused");
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    if (!refusal.code.isEmpty()) data["code"] = stdText(refusal.code);
    // A task scripted in the refusal wins over the real one, which is sent only with withTask and
    // if there is one.
    if (!refusal.task.is_null()) data["task"] = refusal.task;
    else if (refusal.withTask && !task.is_null()) data["task"] = task;
    if (refusal.retryForSeconds) data["retryForSeconds"] = *refusal.retryForSeconds;
    return Reply::envelope(refusal.status, refusal.message, data);
}

// Takes the task by value, so tamperTask changes what the client sees and not the stored task.
Reply CorrectionService::taskReply(nlohmann::ordered_json task) const
{
    if (tamperTask) tamperTask(task);
    return Reply::envelope(200, QStringLiteral("ok"), task);
}

nlohmann::ordered_json CorrectionService::tierById(const QString &tierId) const
{
    if (!m_tiers.is_array()) return nullptr;
    for (const auto &t : m_tiers)
        if (t.is_object() && correctionText(t, "tierId") == tierId) return t;
    return nullptr;
}

Reply CorrectionService::answer(const Request &request)
{
    const auto user = m_accounts.userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    const auto call = callOf(request);
    if (!call) return refusedWith(404, "NOT_FOUND", QStringLiteral("接口不存在"));
    // One hold covers one request, as the entry is removed whatever its count. It comes before any
    // work, so a held submission creates no task and a scripted refusal stays in place for a later
    // request.
    if (m_hold.value(int(*call)) > 0) {
        m_hold.remove(int(*call));
        return Reply::hold();
    }
    const QStringList s = segmentsOf(request);
    switch (*call) {
    case Call::catalog:
        if (auto refusal = takeRefusal(Call::catalog)) return refusalReply(*refusal, nullptr);
        return Reply::envelope(200, QStringLiteral("ok"), m_tiers);
    case Call::quote:
        return quote(request, *user);
    case Call::submit:
        return submit(request, *user);
    case Call::task:
    case Call::result:
    case Call::cancel: {
        const QString taskId = s.at(1);
        // A task of another user is treated like an unknown id, so both end in TASK_NOT_FOUND.
        const nlohmann::ordered_json found = m_taskOwner.value(taskId, -1) == *user ? m_tasks.value(taskId)
                                                                                     : nlohmann::ordered_json();
        // Taken after the lookup, because the refusal may carry the task, but before the not-found
        // answer, so a scripted refusal also works for an unknown id.
        if (auto refusal = takeRefusal(*call)) return refusalReply(*refusal, found);
        if (found.is_null()) return refusedWith(404, "TASK_NOT_FOUND", QStringLiteral("任务不存在"));
        if (*call == Call::task) return taskReply(found);
        if (*call == Call::cancel) return cancel(taskId, *user);
        // Only result requests get this far. Expiry is tested before the status, so an expired
        // result answers 410 whatever state its task is in.
        if (m_expiredResults.contains(taskId)) return refusedWith(410, "RESULT_EXPIRED", QStringLiteral("结果已过期"));
        if (correctionText(found, "status") != QLatin1String("SUCCEEDED"))
            return refusedWith(409, "RESULT_NOT_READY", QStringLiteral("结果尚未生成"));
        // A task set to SUCCEEDED through setStatus() alone has no stored edits and answers with
        // an empty array.
        nlohmann::ordered_json result{{"taskId", found["taskId"]},
                                      {"chapterId", found["chapterId"]},
                                      {"originalHash", found["originalHash"]},
                                      {"offsetEncoding", "UTF16"},
                                      {"edits", m_results.value(taskId, nlohmann::ordered_json::array())}};
        if (tamperResult) tamperResult(result);
        return Reply::envelope(200, QStringLiteral("ok"), result);
    }
    case Call::byRequest: {
        const QString requestId = s.at(2);
        const std::optional<QString> quoteId = request.queryValue(QStringLiteral("quoteId"));
        nlohmann::ordered_json found;
        // submit() creates at most one task per user and request id; the owner test keeps equal
        // ids of different users apart.
        for (auto it = m_tasks.cbegin(); it != m_tasks.cend(); ++it) {
            if (m_taskOwner.value(it.key()) != *user) continue;
            if (correctionText(*it, "clientRequestId") != requestId) continue;
            found = *it;
        }
        if (auto refusal = takeRefusal(Call::byRequest)) return refusalReply(*refusal, found);
        if (found.is_null()) return refusedWith(404, "TASK_NOT_FOUND", QStringLiteral("任务不存在"));
        Q_UNUSED(quoteId);
        return taskReply(found);
    }
    }
    return refusedWith(404, "NOT_FOUND", QStringLiteral("接口不存在"));
}

// Prices the text for one tier and remembers the offer for submit(). The tier's maxChars is not
// checked here, so an overlong text gets a quote and is refused on submission.
Reply CorrectionService::quote(const Request &request, qint64 userId)
{
    if (auto refusal = takeRefusal(Call::quote)) return refusalReply(*refusal, nullptr);
    const nlohmann::ordered_json body = request.json();
    const QString tierId = correctionText(body, "tierId");
    const QString text = correctionText(body, "text");
    const nlohmann::ordered_json t = tierById(tierId);
    if (t.is_null() || !t.value("available", false))
        return refusedWith(409, "TIER_UNAVAILABLE", QStringLiteral("档位暂不可用"));
    const qint64 count = codePointCount(text);
    const qint64 free = std::min<qint64>(t.value("remainingFreeChars", qint64(0)), count);
    const qint64 paid = count - free;
    // Every started thousand is charged. On the basic tier 6500 characters leave 5000 free and
    // 1500 paid, which makes (1500 + 999) / 1000 = 2 units and 2 * 2 = 4 gold.
    const qint64 units = (paid + 999) / 1000;
    const qint64 price = t.value("pricePer1000", qint64(0));
    const QString quoteId = QStringLiteral("q%1").arg(++m_quoteCount);
    nlohmann::ordered_json quote{{"quoteId", stdText(quoteId)}, {"tierId", stdText(tierId)},
                                 {"originalHash", stdText(sha256Hex(text))},
                                 {"actualChars", count},       {"freeChars", free},
                                 {"paidChars", paid},          {"units", units},
                                 {"pricePer1000", price},      {"gold", units * price},
                                 {"expiresAt", nowMs() + quoteValidityMs}};
    // The stored copy also notes owner and use, and is made before tamperQuote runs, so submit()
    // checks against the true figures.
    nlohmann::ordered_json kept = quote;
    kept["userId"] = userId;
    kept["used"] = false;
    m_quotes.insert(quoteId, kept);
    if (tamperQuote) tamperQuote(quote);
    return Reply::envelope(200, QStringLiteral("ok"), quote);
}

// Looks for an earlier task with the same request id first, so a retry neither charges again nor
// needs a valid quote. After that come the scripted refusal, the quote checks, the charge and the
// new task.
Reply CorrectionService::submit(const Request &request, qint64 userId)
{
    const nlohmann::ordered_json body = request.json();
    const QString requestId = correctionText(body, "clientRequestId");
    const QString quoteId = correctionText(body, "quoteId");
    const QString text = correctionText(body, "text");
    // A repeated submission answers with the task it made the first time.
    for (auto it = m_tasks.cbegin(); it != m_tasks.cend(); ++it)
        if (m_taskOwner.value(it.key()) == userId && correctionText(*it, "clientRequestId") == requestId)
            return loseSubmitAnswer ? Reply::closeConnection() : taskReply(*it);

    // A refusal without a task ends the call here. One with withTask skips the quote checks and
    // the charge but still creates the task and refuses at the end, like a server that accepted
    // the work and then reported an error. The quote must exist on that path too, since the task's
    // figures are read from it.
    auto refused = takeRefusal(Call::submit);
    if (refused && !refused->withTask) return refusalReply(*refused, nullptr);
    if (!refused) {
        // A quote of another user counts as unknown. contains() guards the operator[] calls, which
        // would insert an empty entry.
        if (!m_quotes.contains(quoteId) || m_quotes[quoteId].value("userId", qint64(-1)) != userId)
            return refusedWith(409, "QUOTE_CHANGED", QStringLiteral("报价不存在"));
        nlohmann::ordered_json &q = m_quotes[quoteId];
        if (q.value("used", false)) return refusedWith(409, "QUOTE_USED", QStringLiteral("报价已使用"));
        // The expiry moment itself is already too late: a quote made at 1000 with a validity of
        // 500 works up to 1499.
        if (nowMs() >= q.value("expiresAt", qint64(0)))
            return refusedWith(409, "QUOTE_EXPIRED", QStringLiteral("报价已过期"));
        // Ties the price to the exact text, so any edit after quoting needs a new quote.
        if (correctionText(q, "originalHash") != sha256Hex(text))
            return refusedWith(409, "QUOTE_CHANGED", QStringLiteral("正文已变化"));
        const nlohmann::ordered_json t = tierById(correctionText(body, "tierId"));
        // A text of exactly maxChars passes; a tier no longer in the list gets the same refusal as
        // a text that is too long.
        if (t.is_null() || codePointCount(text) > t.value("maxChars", qint64(0)))
            return refusedWith(409, "TEXT_TOO_LONG", QStringLiteral("正文超过档位上限"));
        const nlohmann::ordered_json account = m_accounts.user(userId);
        const qint64 gold = account.is_object() && account.contains("gold") && account["gold"].is_number_integer()
                                ? account["gold"].get<qint64>()
                                : 0;
        if (q.value("gold", qint64(0)) > gold)
            return refusedWith(409, "INSUFFICIENT_GOLD", QStringLiteral("积分不足"));
        // Set through the reference into m_quotes, and only after all checks have passed, so a
        // submission refused for lack of gold leaves the quote usable for another try.
        q["used"] = true;
        if (q.value("gold", qint64(0)) > 0)
            m_accounts.setUserField(userId, "gold", gold - q.value("gold", qint64(0)));
    }
    const QString taskId = QStringLiteral("t%1").arg(++m_taskNumber);
    const nlohmann::ordered_json q = m_quotes.value(quoteId);
    nlohmann::ordered_json task{{"taskId", stdText(taskId)},
                                {"clientRequestId", stdText(requestId)},
                                {"tierId", body.value("tierId", "")},
                                {"bookId", body.value("bookId", "")},
                                {"chapterId", body.value("chapterId", "")},
                                {"originalHash", stdText(sha256Hex(text))},
                                {"status", "QUEUED"},
                                {"accountingStatus", q.value("gold", qint64(0)) > 0 ? "CHARGED" : "FREE"},
                                {"failureCode", nullptr},
                                {"actualChars", codePointCount(text)},
                                {"freeChars", q.value("freeChars", qint64(0))},
                                {"paidChars", q.value("paidChars", qint64(0))},
                                {"units", q.value("units", qint64(0))},
                                {"pricePer1000", q.value("pricePer1000", qint64(0))},
                                {"gold", q.value("gold", qint64(0))},
                                {"createdAt", nowMs()},
                                {"queueAhead", 0},
                                {"queueWaitSeconds", 0}};
    // Stored before any of the answers below, so a task whose answer was refused or lost can still
    // be found by its request id. While loseSubmitAnswer stays set, repeated submissions lose
    // their answer as well.
    m_tasks.insert(taskId, task);
    m_taskOwner.insert(taskId, userId);
    m_lastTaskId = taskId;
    if (refused) return refusalReply(*refused, task);
    if (loseSubmitAnswer) return Reply::closeConnection();
    return taskReply(task);
}

// Changes a task only while it is QUEUED; otherwise it answers with the task as it stands. A
// second cancel therefore refunds nothing more. The caller has already checked that the task
// exists and belongs to the user.
Reply CorrectionService::cancel(const QString &taskId, qint64 userId)
{
    nlohmann::ordered_json &task = m_tasks[taskId];
    if (correctionText(task, "status") == QLatin1String("QUEUED")) {
        task["status"] = "CANCELLED";
        task["queueAhead"] = nullptr;
        const qint64 gold = task.value("gold", qint64(0));
        // Free characters alone also count as a refund: a task with 300 free characters and 0 gold
        // becomes REFUNDED while the balance stays the same.
        if (gold > 0 || task.value("freeChars", qint64(0)) > 0) {
            task["accountingStatus"] = "REFUNDED";
            const nlohmann::ordered_json account = m_accounts.user(userId);
            const qint64 balance =
                account.contains("gold") && account["gold"].is_number_integer() ? account["gold"].get<qint64>() : 0;
            if (gold > 0) m_accounts.setUserField(userId, "gold", balance + gold);
        }
    }
    return taskReply(task);
}

// Sets any status without checking the step and without moving gold. The taskId must come from a
// submission, because operator[] would otherwise create a bare entry with no owner.
void CorrectionService::setStatus(const QString &taskId, const QString &status, nlohmann::ordered_json extra)
{
    nlohmann::ordered_json &task = m_tasks[taskId];
    task["status"] = stdText(status);
    if (status != QLatin1String("QUEUED")) task["queueAhead"] = nullptr;
    // Merged last, so `extra` can override any field, including the status and queueAhead set
    // above.
    if (extra.is_object())
        for (auto it = extra.begin(); it != extra.end(); ++it) task[it.key()] = it.value();
}

// Makes the result call answer with these edits, which are stored unchecked.
void CorrectionService::succeed(const QString &taskId, nlohmann::ordered_json edits)
{
    setStatus(taskId, QStringLiteral("SUCCEEDED"));
    m_results.insert(taskId, std::move(edits));
}

// Later lookups answer TASK_NOT_FOUND, and the same request id no longer counts as a repeat. Gold
// is not returned and the quote stays used, so sending the same submission again is refused with
// QUOTE_USED.
void CorrectionService::forget(const QString &taskId)
{
    m_tasks.remove(taskId);
    m_taskOwner.remove(taskId);
    m_results.remove(taskId);
}

} // namespace fake
