/*
 * Puts each call to the speech service through one guarded request: it notes the generation of the
 * account session, awaits the HTTP reply and checks that the same session is still current before
 * the data is used. catalog, create and task only prepare the path, query and body and turn the
 * returned object into a record. An error raised while the session is unchanged passes through as
 * it is; one raised after the session ended is replaced by the account-changed message.
 */
#include "data/speech/speech_api.h"

#include "data/account/account.h"
#include "data/http/api.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "utils/package_util.h"
#include "utils/state_error.h"

namespace {

const char16_t *const kLoginFirst = u"请先登录后使用语音朗读";
const char16_t *const kAccountChanged = u"账号已变更，请重新打开语音朗读";
const char16_t *const kUnavailable = u"语音服务暂不可用";
const char16_t *const kMalformed = u"语音服务返回数据格式错误";

// Turns a list error from fromJson into the malformed-reply message; other exceptions pass through
// unchanged.
template<typename Record>
Record speechRecordFrom(const core::Json &data)
{
    try {
        return Record::fromJson(data);
    } catch (const core::JsonListError &) {
        throw StateError(QString::fromUtf16(kMalformed));
    }
}

} // namespace

QString SpeechApi::clientVersion()
{
    return PackageUtil::instance().version();
}

QCoro::Task<core::Json> SpeechApi::request(QString path, core::Json body, core::Json query, bool sign)
{
    Account &account = Account::instance();
    // Taken before anything is awaited, so the check after the reply compares with the session
    // that asked and not with one that began meanwhile.
    const qint64 generation = account.sessionGeneration();
    if (!account.isLogin() || !account.isReadyForGeneration(generation)) throw StateError(QString::fromUtf16(kLoginFirst));
    // A null body means GET, which is why catalog passes nullptr; even an empty object would be
    // sent as POST.
    const QString method = body.is_null() ? QStringLiteral("get") : QStringLiteral("post");
    API api = API::forPath(QStringLiteral("/app/speech/") + path, method, sign);
    HttpRequest request{WriterSession::capture()};
    request.data = std::move(body);
    request.queryParameters = std::move(query);
    // Looks the account up again on each call and holds only the old generation, so it reports the
    // state at the time of the check.
    const auto sameSession = [generation] {
        Account &now = Account::instance();
        return now.sessionGeneration() == generation && now.isLogin() && now.isReadyForGeneration(generation);
    };
    QCoro::Task<ResponseEntity> sending = Http::instance().request(std::move(api), std::move(request));
    ResponseEntity reply;
    bool abandoned = false;
    try {
        reply = co_await std::move(sending);
    } catch (...) {
        // The client abandons a request whose session ended; anything else is its own error.
        if (sameSession()) throw;
        abandoned = true;
    }
    if (abandoned || !sameSession()) throw StateError(QString::fromUtf16(kAccountChanged));
    // The service's own message goes to the user when it has one, otherwise the general text.
    if (!reply.isSuccess())
        throw StateError(reply.message.isEmpty() ? QString::fromUtf16(kUnavailable) : reply.message);
    co_return reply.data.is_object() ? reply.data : core::Json::object();
}

QCoro::Task<SpeechCatalogEntity> SpeechApi::catalog()
{
    core::Json query = core::Json::object();
    query["platform"] = kPlatform;
    query["clientVersion"] = clientVersion().toStdString();
    QCoro::Task<core::Json> asking = request(QStringLiteral("catalog"), nullptr, std::move(query), false);
    const core::Json data = co_await std::move(asking);
    co_return speechRecordFrom<SpeechCatalogEntity>(data);
}

QCoro::Task<SpeechDownloadEntity> SpeechApi::create(core::Json task)
{
    QCoro::Task<core::Json> asking = request(QStringLiteral("downloads"), std::move(task), nullptr, true);
    const core::Json data = co_await std::move(asking);
    co_return speechRecordFrom<SpeechDownloadEntity>(data);
}

QCoro::Task<SpeechDownloadEntity> SpeechApi::task(QString orderNo, QString action, QString installationId,
                                                  std::optional<QString> error, std::optional<QString> sha256)
{
    // The order number comes from the service: it enters the path only as one encoded
    // segment, and one that cannot be ("", ".", "..", "/") fails like a malformed reply.
    const std::optional<QString> segment = PathSegment(orderNo).encoded();
    if (!segment) throw StateError(QString::fromUtf16(kMalformed));
    core::Json body = core::Json::object();
    body["installationId"] = installationId.toStdString();
    if (sha256) body["sha256"] = sha256->toStdString();
    if (error) body["error"] = error->toStdString();
    // With order number 12 and action "complete" the full path becomes
    // /app/speech/downloads/12/complete.
    QCoro::Task<core::Json> asking =
        request(QStringLiteral("downloads/") + *segment + u'/' + action, std::move(body), nullptr, false);
    const core::Json data = co_await std::move(asking);
    co_return speechRecordFrom<SpeechDownloadEntity>(data);
}
