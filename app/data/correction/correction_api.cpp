/*
 * Turns each correction call into one HTTP request and its reply into a typed record, and keeps a
 * pending submission in a key-value store. Every call but balance goes through request, which
 * picks the verb, refuses unusable paths and throws on an unsuccessful reply; the reply's shape is
 * checked afterwards by the calling method. The store works apart from the calls: save links each
 * write behind the one before through completers, while read parses whatever the reader returns at
 * that moment.
 */
#include "data/correction/correction_api.h"

#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "utils/hive_util.h"

namespace {

const char *const kCorrectionUnknownCode = "UNKNOWN";
const char *const kCorrectionReplyMalformed = "纠错服务返回数据格式错误";

// Gives an empty string for any non-string value instead of letting the JSON conversion throw.
QString correctionJsonText(const core::Json &value)
{
    if (!value.is_string()) return QString();
    return QString::fromStdString(value.get<std::string>());
}

const core::Json &correctionRequireMap(const core::Json &data)
{
    if (!data.is_object()) throw CorrectionFormatError(QString::fromUtf8(kCorrectionReplyMalformed));
    return data;
}

// A record from a success reply; a list field that cannot be read is a format error too.
template<typename Record>
Record correctionRecordFrom(const core::Json &data)
{
    // The object check comes first, so fromJson is never given an array, a string or null.
    correctionRequireMap(data);
    try {
        return Record::fromJson(data);
    } catch (const core::JsonListError &) {
        // Only a list error is translated here; any other exception from fromJson passes through
        // unchanged.
        throw CorrectionFormatError(QString::fromUtf8(kCorrectionReplyMalformed));
    }
}

} // namespace

// The base class is initialised before the members, so the what() text is built while code and
// message still hold their values; only then are they moved.
CorrectionApiError::CorrectionApiError(QString code, QString message, std::optional<CorrectionTaskEntity> task,
                                       qint64 retryForSeconds)
    : std::runtime_error((code + QStringLiteral(": ") + message).toStdString()), code(std::move(code)),
      message(std::move(message)), task(std::move(task)), retryForSeconds(retryForSeconds)
{
}

// Reads each field on its own, so one missing or mistyped field does not cost the others. An empty
// or non-string code stays UNKNOWN, and a retry value of 30.5 or "30" is no JSON integer and
// leaves the default of 75.
CorrectionApiError CorrectionApiError::fromResponse(const ResponseEntity &reply)
{
    QString code = QString::fromLatin1(kCorrectionUnknownCode);
    std::optional<CorrectionTaskEntity> task;
    qint64 retry = kDefaultRetrySeconds;
    if (reply.data.is_object()) {
        const auto codeIt = reply.data.find("code");
        if (codeIt != reply.data.end() && codeIt->is_string() && !codeIt->get<std::string>().empty())
            code = correctionJsonText(*codeIt);
        const auto taskIt = reply.data.find("task");
        if (taskIt != reply.data.end() && taskIt->is_object()) task = CorrectionTaskEntity::fromJson(*taskIt);
        const auto retryIt = reply.data.find("retryForSeconds");
        if (retryIt != reply.data.end() && retryIt->is_number_integer()) retry = retryIt->get<qint64>();
    }
    CorrectionApiError error(code, reply.message, std::move(task), retry);
    error.transport = reply.failureKind != HttpFailureKind::none;
    return error;
}

core::Json CorrectionSubmitBody::toJson() const
{
    core::Json body = core::Json::object();
    body["clientRequestId"] = clientRequestId.toStdString();
    body["quoteId"] = quoteId.toStdString();
    body["tierId"] = tierId.toStdString();
    body["text"] = text.toStdString();
    body["bookId"] = bookId.toStdString();
    body["chapterId"] = chapterId.toStdString();
    return body;
}

QCoro::Task<core::Json> CorrectionApi::request(QList<PathSegment> segments, core::Json body, core::Json query)
{
    // The body alone decides the verb: null means get, and anything else, even an empty object,
    // means post.
    const QString method = body.is_null() ? QStringLiteral("get") : QStringLiteral("post");
    API api = API::correctionV2(segments, method);
    // An identifier that cannot stay one path segment never leaves the machine.
    if (api.isRefused()) throw CorrectionApiError(QString::fromLatin1(kCorrectionUnknownCode), api.refusal);
    // The session is captured before the first suspension, so the request carries the one that was
    // current when the call was made.
    HttpRequest request{WriterSession::capture()};
    request.data = std::move(body);
    request.queryParameters = std::move(query);
    QCoro::Task<ResponseEntity> sending = Http::instance().request(std::move(api), std::move(request));
    const ResponseEntity reply = co_await std::move(sending);
    if (!reply.isSuccess()) throw CorrectionApiError::fromResponse(reply);
    co_return reply.data;
}

QCoro::Task<QList<CorrectionTierEntity>> CorrectionApi::catalog()
{
    QCoro::Task<core::Json> asking = request({PathSegment("catalog")}, nullptr, nullptr);
    const core::Json data = co_await std::move(asking);
    // An empty array is a valid catalogue and gives an empty list, but one entry of the wrong
    // shape fails the whole call.
    if (!data.is_array()) throw CorrectionFormatError(QString::fromUtf8(kCorrectionReplyMalformed));
    QList<CorrectionTierEntity> tiers;
    for (const core::Json &entry : data) tiers.append(correctionRecordFrom<CorrectionTierEntity>(entry));
    co_return tiers;
}

QCoro::Task<CorrectionQuoteEntity> CorrectionApi::quote(QString tierId, QString text)
{
    core::Json body = core::Json::object();
    body["tierId"] = tierId.toStdString();
    body["text"] = text.toStdString();
    QCoro::Task<core::Json> asking = request({PathSegment("quotes")}, std::move(body), nullptr);
    const core::Json data = co_await std::move(asking);
    co_return correctionRecordFrom<CorrectionQuoteEntity>(data);
}

QCoro::Task<CorrectionTaskEntity> CorrectionApi::submit(CorrectionSubmitBody body)
{
    QCoro::Task<core::Json> asking = request({PathSegment("tasks")}, body.toJson(), nullptr);
    const core::Json data = co_await std::move(asking);
    co_return correctionRecordFrom<CorrectionTaskEntity>(data);
}

QCoro::Task<CorrectionTaskEntity> CorrectionApi::task(QString taskId)
{
    QCoro::Task<core::Json> asking = request({PathSegment("tasks"), PathSegment(taskId)}, nullptr, nullptr);
    const core::Json data = co_await std::move(asking);
    co_return correctionRecordFrom<CorrectionTaskEntity>(data);
}

QCoro::Task<CorrectionTaskEntity> CorrectionApi::byRequest(QString clientRequestId, QString quoteId)
{
    core::Json query = nullptr;
    // With an empty quoteId the query stays null, so the lookup rests on the request id in the
    // path alone.
    if (!quoteId.isEmpty()) query = core::Json{{"quoteId", quoteId.toStdString()}};
    QCoro::Task<core::Json> asking =
        request({PathSegment("tasks"), PathSegment("by-request"), PathSegment(clientRequestId)}, nullptr,
                std::move(query));
    const core::Json data = co_await std::move(asking);
    co_return correctionRecordFrom<CorrectionTaskEntity>(data);
}

QCoro::Task<CorrectionResultEntity> CorrectionApi::result(QString taskId)
{
    QCoro::Task<core::Json> asking =
        request({PathSegment("tasks"), PathSegment(taskId), PathSegment("result")}, nullptr, nullptr);
    const core::Json data = co_await std::move(asking);
    co_return correctionRecordFrom<CorrectionResultEntity>(data);
}

QCoro::Task<CorrectionTaskEntity> CorrectionApi::cancel(QString taskId)
{
    // The empty object is needed although it carries no fields: a null body would turn this call
    // into a get.
    QCoro::Task<core::Json> asking =
        request({PathSegment("tasks"), PathSegment(taskId), PathSegment("cancel")}, core::Json::object(), nullptr);
    const core::Json data = co_await std::move(asking);
    co_return correctionRecordFrom<CorrectionTaskEntity>(data);
}

// Sends its own request instead of going through request, because the path is not a correction
// one. A failed reply and a reply without an integer gold end in the same error, so the service's
// own code and message are not passed on.
QCoro::Task<qint64> CorrectionApi::balance()
{
    HttpRequest request{WriterSession::capture()};
    QCoro::Task<ResponseEntity> sending = Http::instance().request(API::getUserInfo(), std::move(request));
    const ResponseEntity reply = co_await std::move(sending);
    if (reply.isSuccess() && reply.data.is_object()) {
        const auto gold = reply.data.find("gold");
        if (gold != reply.data.end() && gold->is_number_integer()) co_return gold->get<qint64>();
    }
    throw CorrectionApiError(QStringLiteral("BALANCE_UNAVAILABLE"), QString::fromUtf8(kBalanceUnavailable));
}

// ---- the store ----

CorrectionCurrentTaskStore::CorrectionCurrentTaskStore(Reader reader, Writer writer)
    : m_reader(std::move(reader)), m_writer(std::move(writer))
{
}

CorrectionCurrentTaskStore CorrectionCurrentTaskStore::forSettings()
{
    const QString key = QString::fromLatin1(kKey);
    // Both lambdas hold their own copy of the key, so the returned store does not depend on this
    // function's locals.
    return CorrectionCurrentTaskStore(
        [key] {
            const HiveUtil hive;
            const auto stored = hive.value(key);
            // A missing value and one of another type both count as empty text, which read turns
            // into no record. The type test must come before std::get, which throws on a mismatch.
            if (!stored || stored->type() != HiveValue::Type::String) return QString();
            return std::get<QString>(stored->storage());
        },
        [key](QString text) { return HiveUtil().setBool(key, text); });
}

namespace {

// Does one write of the chain. Everything it uses is passed by value, so a write under way does
// not need the store to stay alive. Each path must settle mine, because both save and the next
// write wait on it; leaving it open would stall all later writes.
QCoro::Task<> correctionStoreWriteAfter(std::optional<core::Completer<void>> previous,
                                        core::Completer<void> mine, CorrectionCurrentTaskStore::Writer writer,
                                        QString text)
{
    if (previous) {
        try {
            co_await *previous;
        } catch (...) {
            // The write before failed; this one goes ahead all the same.
        }
    }
    try {
        QCoro::Task<> writing = writer(text);
        co_await std::move(writing);
    } catch (...) {
        // The failure is handed to mine instead of leaving this coroutine: the save that issued
        // the write rethrows it, and the next write in the chain swallows it.
        mine.fail(std::current_exception());
        co_return;
    }
    mine.complete();
}

} // namespace

QCoro::Task<> CorrectionCurrentTaskStore::save(std::optional<CorrectionPendingEntity> pending)
{
    const QString text = pending ? QString::fromStdString(pending->toJson().dump()) : QString();
    // The chain is extended before this coroutine first suspends, so writes keep the
    // order in which they were issued.
    std::optional<core::Completer<void>> previous = m_lastWrite;
    // The copies of this completer stand for one completion, shared by the chain, the detached
    // write and this call. With saves A, B and C issued in a row, B waits for A's and C for B's;
    // if A fails, B and C still run, and C's text is written last.
    core::Completer<void> mine;
    m_lastWrite = mine;
    core::spawnDetached(correctionStoreWriteAfter(std::move(previous), mine, m_writer, text),
                        QStringLiteral("CorrectionCurrentTaskStore.save"));
    co_await mine;
}

std::optional<CorrectionPendingEntity> CorrectionCurrentTaskStore::read() const
{
    // A reader that throws, text that is not JSON and fields that fromJson rejects by throwing all
    // come out as no record, so callers need no error handling of their own.
    try {
        const QString text = m_reader();
        if (text.isEmpty()) return std::nullopt;
        const core::Json map = core::Json::parse(text.toStdString());
        if (!map.is_object()) return std::nullopt;
        return CorrectionPendingEntity::fromJson(map);
    } catch (...) {
        return std::nullopt;
    }
}
