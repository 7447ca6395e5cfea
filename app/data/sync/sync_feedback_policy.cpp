/*
 * Sorts a failed request into an error kind and picks the sentence shown for it. classify tries
 * the failure kind, then the status, then words of the message; userMessage takes the resulting
 * kind and either returns a fixed sentence or passes the message on. The keyword lists are built
 * once on first use, while the API host is read afresh on each technical-detail test.
 */
#include "data/sync/sync_feedback_policy.h"

#include "data/http/http_settings.h"
#include "event/app_events.h"

#include <QUrl>

namespace {

// Decodes as UTF-8 because the lists hold Chinese words; a Latin-1 reading would give strings that
// match no message.
QStringList feedbackWords(std::initializer_list<const char *> words)
{
    QStringList out;
    for (const char *w : words) out << QString::fromUtf8(w);
    return out;
}

struct FeedbackKeywordList {
    QStringList words;
    SyncErrorKind kind;
};

// In the order they are tried; every word is compared with the lower-cased message.
const std::vector<FeedbackKeywordList> &feedbackKeywordLists()
{
    // The order decides when a message fits several lists: "本地数据冲突" holds both "本地" and "冲突" and
    // becomes conflict, since that list stands first. Latin words must be written in lower case
    // here or they cannot match.
    static const std::vector<FeedbackKeywordList> lists = {
        {feedbackWords({"登录过期", "登录失效", "未登录", "未登陆", "token"}), SyncErrorKind::authentication},
        {feedbackWords({"冲突"}), SyncErrorKind::conflict},
        {feedbackWords({"角色大纲绑定无效"}), SyncErrorKind::localData},
        {feedbackWords({"事务操作失败", "本机", "本地", "数据库", "文件缺失", "写入失败"}), SyncErrorKind::localData},
        {feedbackWords({"设备不可用", "设备已失效", "设备被禁用", "设备禁用", "当前设备"}), SyncErrorKind::device},
        {feedbackWords({"证书", "握手失败", "handshake"}), SyncErrorKind::security},
        {feedbackWords({"无网络", "网络", "连接超时", "请求超时", "响应超时", "failed host lookup",
                        SyncFeedbackPolicy::kSocketErrorTypeName, SyncFeedbackPolicy::kClientErrorTypeName}),
         SyncErrorKind::network},
        {feedbackWords({"服务器", "服务异常", "服务不可用", "响应异常", "qny"}), SyncErrorKind::server},
    };
    return lists;
}

// Each variant brings its own leading punctuation, so callers append it to a sentence without a
// closing mark.
QString feedbackSuffix(bool localDataSaved)
{
    return localDataSaved ? QStringLiteral("；本地内容已保存，可稍后重试") : QStringLiteral("，请稍后重试");
}

} // namespace

bool SyncFeedbackPolicy::_containsAny(const QString &text, const QStringList &words)
{
    for (const QString &word : words)
        if (text.contains(word)) return true;
    return false;
}

bool SyncFeedbackPolicy::_containsTechnicalDetail(const QString &message)
{
    const QString lower = message.toLower();
    QStringList markers = feedbackWords({"failed host lookup", kSocketErrorTypeName, kClientErrorTypeName});
    const QString host = QUrl(HttpSettings::apiBaseUrl().trimmed()).host().toLower();
    // A base URL without a host yields an empty string, which is contained in every text; as a
    // marker it would turn each message into a technical one.
    if (!host.isEmpty()) markers << host;
    return _containsAny(lower, markers);
}

SyncErrorKind SyncFeedbackPolicy::classify(HttpFailureKind failureKind, int status, const QString &message)
{
    switch (failureKind) {
    case HttpFailureKind::noNetwork:
    case HttpFailureKind::connection:
    case HttpFailureKind::timeout:
    // A push whose answer never came is reported like a broken connection: the run
    // ends, and the next one learns from the pull what the service kept.
    case HttpFailureKind::outcomeUnknown: return SyncErrorKind::network;
    case HttpFailureKind::certificate: return SyncErrorKind::security;
    case HttpFailureKind::serverUnavailable:
    case HttpFailureKind::invalidResponse: return SyncErrorKind::server;
    case HttpFailureKind::none:
    case HttpFailureKind::canceled:
    case HttpFailureKind::unknown: break;
    }
    // Reached only for none, canceled and unknown. The status outranks the wording: 503 with "冲突"
    // in the message is server, while 409 with the same word goes on to the lists and gives
    // conflict.
    if (status == 401) return SyncErrorKind::authentication;
    if (status >= 500 && status <= 599) return SyncErrorKind::server;

    // The storage refusal is matched as the service writes it.
    if (message.contains(QStringLiteral("同步空间容量不足"))) return SyncErrorKind::storage;
    const QString lower = message.toLower();
    for (const FeedbackKeywordList &list : feedbackKeywordLists())
        if (_containsAny(lower, list.words)) return list.kind;
    return SyncErrorKind::unknown;
}

QString SyncFeedbackPolicy::userMessage(SyncErrorKind kind, HttpFailureKind failureKind, bool localDataSaved,
                                        const QString &message)
{
    const QString suffix = feedbackSuffix(localDataSaved);
    switch (kind) {
    case SyncErrorKind::network:
        if (failureKind == HttpFailureKind::noNetwork || message.contains(QStringLiteral("无网络")))
            return QStringLiteral("当前无网络，云同步已暂停") + suffix;
        return QStringLiteral("网络暂时不稳定，云同步未完成") + suffix;
    case SyncErrorKind::storage:
        if (localDataSaved) return QStringLiteral("云同步空间不足，本机内容已保存，尚未上传的修改仍保留在本机");
        return QStringLiteral("云同步空间不足，请清理云端碎片");
    case SyncErrorKind::server:
        if (failureKind == HttpFailureKind::serverUnavailable || failureKind == HttpFailureKind::invalidResponse ||
            message.isEmpty())
            return QStringLiteral("云同步服务暂时不可用") + suffix;
        return message;
    case SyncErrorKind::unknown:
        // When the kind came from classify, the fixed markers would already have led to another
        // kind, so it is the API host that can still turn up here.
        if (message.isEmpty() || _containsTechnicalDetail(message)) return QStringLiteral("云同步未完成") + suffix;
        return message;
    case SyncErrorKind::none:
    case SyncErrorKind::authentication:
    case SyncErrorKind::device:
    case SyncErrorKind::conflict:
    case SyncErrorKind::localData:
    case SyncErrorKind::security: break;
    }
    return message.isEmpty() ? QStringLiteral("云同步未完成，请稍后重试") : message;
}
