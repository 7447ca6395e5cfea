// The failure kinds and user texts of sync failures.

#include "data/http/http_settings.h"
#include "data/sync/sync_enums.h"
#include "data/sync/sync_feedback_policy.h"
#include "event/app_events.h"
#include "utils/hive_util.h"

#include "await.h"

#include <gtest/gtest.h>

namespace {

using PolicyHttp = HttpFailureKind;
using PolicyKind = SyncErrorKind;

// Checks how a sync failure is turned into a kind and then into a sentence for the user, without
// running a sync. Tables feed classify a transport failure, a status and a message, and feed
// userMessage a kind, a failure, a saved flag and a message. The kind is the link between them: it
// selects the sentence, and it also answers whether a retry or the user's action is wanted. The
// two suffixes below end many of the expected sentences, picked by the saved flag. The API host
// test needs the settings store, so it initialises that before writing its key.
const QString kPolicySavedSuffix = QStringLiteral("；本地内容已保存，可稍后重试");
const QString kPolicyUnsavedSuffix = QStringLiteral("，请稍后重试");

} // namespace

// Many rows carry input that fits two rules, because such rows pin down the order. Status 401 with
// "数据冲突" must give authentication, so the status is looked at before the words; a message with
// both "同步空间容量不足" and "token" must give storage, so the storage words come before the login words.
// Moving a rule in classify shows up here first.
TEST(SyncFeedbackPolicy, TheFirstMatchingRuleDecidesTheKind)
{
    struct Case {
        const char *name;
        PolicyHttp failure;
        int status;
        const char *message;
        PolicyKind kind;
    };
    // A cancelled request matches no transport rule, its status -1 matches no status rule and
    // "请求取消" matches no word, so it ends as unknown. A certificate failure stays security although
    // its message says "网络".
    const Case cases[] = {
        // The road first, then the status, then the words.
        {"no network", PolicyHttp::noNetwork, 600, "无网络连接", PolicyKind::network},
        {"connection", PolicyHttp::connection, -1, "", PolicyKind::network},
        {"timeout with a 500", PolicyHttp::timeout, 500, "服务器错误", PolicyKind::network},
        {"certificate", PolicyHttp::certificate, -1, "网络", PolicyKind::security},
        {"server unavailable", PolicyHttp::serverUnavailable, 503, "", PolicyKind::server},
        {"invalid response", PolicyHttp::invalidResponse, 500, "服务器响应格式异常", PolicyKind::server},
        {"401 with a conflict", PolicyHttp::none, 401, "数据冲突", PolicyKind::authentication},
        {"5xx", PolicyHttp::none, 502, "设备已失效", PolicyKind::server},
        {"cancelled goes on to the words", PolicyHttp::canceled, -1, "请求取消", PolicyKind::unknown},
        {"unknown goes on to the status", PolicyHttp::unknown, 401, "", PolicyKind::authentication},
        // The words, in the order of their lists.
        {"storage before login", PolicyHttp::none, 400, "同步空间容量不足，token 无效", PolicyKind::storage},
        {"storage only as written", PolicyHttp::none, 400, "同步空间容量不足", PolicyKind::storage},
        {"login", PolicyHttp::none, 200, "登录失效", PolicyKind::authentication},
        {"token in capitals", PolicyHttp::none, 200, "TOKEN expired", PolicyKind::authentication},
        {"conflict", PolicyHttp::none, 409, "章节内容冲突", PolicyKind::conflict},
        {"character outline", PolicyHttp::none, 400, "角色大纲绑定无效", PolicyKind::localData},
        {"transaction", PolicyHttp::none, 200, "事务操作失败", PolicyKind::localData},
        {"local data", PolicyHttp::none, -1, "本地数据保存失败，请稍后重试", PolicyKind::localData},
        {"this machine", PolicyHttp::none, -1, "本机内容保存失败，已停止应用云端变更，请重试", PolicyKind::localData},
        {"file missing", PolicyHttp::none, -1, "图片文件缺失", PolicyKind::localData},
        {"device", PolicyHttp::none, 403, "当前设备已被禁用", PolicyKind::device},
        {"handshake", PolicyHttp::none, -1, "TLS Handshake error", PolicyKind::security},
        {"host lookup in capitals", PolicyHttp::unknown, -1, "Failed host lookup: api.example.com", PolicyKind::network},
        {"client error type", PolicyHttp::unknown, -1, "HttpClientException[unknown]: broken", PolicyKind::network},
        {"socket error type", PolicyHttp::unknown, -1, "QNetworkReply::UnknownNetworkError", PolicyKind::network},
        {"network word", PolicyHttp::none, 400, "网络异常", PolicyKind::network},
        {"server word", PolicyHttp::none, 400, "服务异常", PolicyKind::server},
        {"object storage", PolicyHttp::none, 400, "QNY upload failed", PolicyKind::server},
        {"nothing matches", PolicyHttp::none, 400, "书籍状态检查未完成，请重试同步", PolicyKind::unknown},
        {"empty", PolicyHttp::none, 400, "", PolicyKind::unknown},
    };
    for (const Case &c : cases) {
        // The trace names the row in a failure report, and EXPECT rather than ASSERT lets the rows
        // after a mismatch still run.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SyncFeedbackPolicy::classify(c.failure, c.status, QString::fromUtf8(c.message)), c.kind);
    }
}

// A network failure hides the incoming message behind a fixed sentence. For the kinds server and
// unknown a plain message is passed on unchanged, while an empty or technical one is replaced.
// Example: network, noNetwork and saved give "当前无网络，云同步已暂停" plus the saved suffix, whatever the
// message said.
TEST(SyncFeedbackPolicy, TheUserReadsAFixedSentenceForTheRoadAndTheServersOwnWordsOtherwise)
{
    struct Case {
        const char *name;
        PolicyKind kind;
        PolicyHttp failure;
        // Picks the suffix for most fixed sentences; for storage it switches the whole sentence,
        // since the advice differs once the local content is saved.
        bool saved;
        QString message;
        QString text;
    };
    // Two rows reach "当前无网络" by different ways: one by the failure noNetwork, the other by the
    // message alone with failure none. The last row ends with "请稍后重试" although saved is true, so
    // the fallback for an empty message of such a kind does not follow the flag.
    const Case cases[] = {
        {"no network", PolicyKind::network, PolicyHttp::noNetwork, true, QStringLiteral("无网络连接"),
         QStringLiteral("当前无网络，云同步已暂停") + kPolicySavedSuffix},
        {"no network by its words", PolicyKind::network, PolicyHttp::none, false, QStringLiteral("当前无网络"),
         QStringLiteral("当前无网络，云同步已暂停") + kPolicyUnsavedSuffix},
        {"unsteady network", PolicyKind::network, PolicyHttp::timeout, false, QStringLiteral("请求超时，请稍后再试"),
         QStringLiteral("网络暂时不稳定，云同步未完成") + kPolicyUnsavedSuffix},
        {"host lookup in capitals", PolicyKind::network, PolicyHttp::unknown, true, QStringLiteral("FAILED HOST LOOKUP"),
         QStringLiteral("网络暂时不稳定，云同步未完成") + kPolicySavedSuffix},
        {"storage after saving", PolicyKind::storage, PolicyHttp::none, true, QStringLiteral("同步空间容量不足"),
         QStringLiteral("云同步空间不足，本机内容已保存，尚未上传的修改仍保留在本机")},
        {"storage before saving", PolicyKind::storage, PolicyHttp::none, false, QStringLiteral("同步空间容量不足"),
         QStringLiteral("云同步空间不足，请清理云端碎片")},
        {"server unavailable", PolicyKind::server, PolicyHttp::serverUnavailable, false, QStringLiteral("服务暂时不可用，请稍后再试"),
         QStringLiteral("云同步服务暂时不可用") + kPolicyUnsavedSuffix},
        {"server says why", PolicyKind::server, PolicyHttp::none, true, QStringLiteral("服务异常"), QStringLiteral("服务异常")},
        {"server without words", PolicyKind::server, PolicyHttp::none, true, QString(), QStringLiteral("云同步服务暂时不可用") + kPolicySavedSuffix},
        {"unknown plain words", PolicyKind::unknown, PolicyHttp::none, true, QStringLiteral("书籍状态检查未完成，请重试同步"),
         QStringLiteral("书籍状态检查未完成，请重试同步")},
        {"unknown technical", PolicyKind::unknown, PolicyHttp::unknown, false, QStringLiteral("HttpClientException[unknown]: x"),
         QStringLiteral("云同步未完成") + kPolicyUnsavedSuffix},
        {"unknown empty", PolicyKind::unknown, PolicyHttp::none, true, QString(), QStringLiteral("云同步未完成") + kPolicySavedSuffix},
        {"local data", PolicyKind::localData, PolicyHttp::none, true, QStringLiteral("事务操作失败"), QStringLiteral("事务操作失败")},
        {"device", PolicyKind::device, PolicyHttp::none, true, QStringLiteral("设备已失效"), QStringLiteral("设备已失效")},
        {"empty of another kind", PolicyKind::authentication, PolicyHttp::none, true, QString(),
         QStringLiteral("云同步未完成，请稍后重试")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SyncFeedbackPolicy::userMessage(c.kind, c.failure, c.saved, c.message), c.text);
    }
}

// The host is read from the settings at run time, so a message that names it counts as technical
// even though no word list contains it.
TEST(SyncFeedbackPolicy, TheConfiguredApiHostIsATechnicalDetail)
{
    // The store must be open before the key can be written; the policy then finds the host under
    // the same key.
    testenv::await(HiveUtil::init());
    // The value has a scheme, capitals, a port and a path, while the messages below hold just the
    // host. A match therefore needs the bare host "sync.example.com" cut out of the URL and
    // compared without regard to case.
    testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey),
                                        QStringLiteral("https://Sync.Example.com:8443/base")));
    const QString raw = QStringLiteral("连接 sync.example.com 失败");
    EXPECT_TRUE(SyncFeedbackPolicy::_containsTechnicalDetail(raw));
    EXPECT_TRUE(SyncFeedbackPolicy::_containsTechnicalDetail(QStringLiteral("SYNC.EXAMPLE.COM refused")));
    EXPECT_FALSE(SyncFeedbackPolicy::_containsTechnicalDetail(QStringLiteral("章节标题过长")));
    // The consequence for the user: the kind is unknown and the message technical, so the general
    // sentence replaces it and the host name is not shown.
    EXPECT_EQ(SyncFeedbackPolicy::userMessage(PolicyKind::unknown, PolicyHttp::none, false, raw), QStringLiteral("云同步未完成") + kPolicyUnsavedSuffix);
    // The words alone do not make it a network failure.
    EXPECT_EQ(SyncFeedbackPolicy::classify(PolicyHttp::none, 400, raw), PolicyKind::unknown);
}

// Retry and interaction are separate answers, and all four combinations occur: "证书无效" gives both,
// "登录过期" neither, "服务异常" retry alone and "冲突" interaction alone. Neither can be computed from the
// other.
TEST(SyncFeedbackPolicy, TheKindDecidesRetryAndInteraction)
{
    struct Case {
        const char *message;
        bool retry;
        bool interaction;
    };
    // (Through the kinds the messages classify to.)
    const Case cases[] = {
        {"事务操作失败", false, true},
        {"书籍状态检查未完成，请重试同步", true, false},
        {"服务异常", true, false},
        {"证书无效", true, true},
        {"设备已失效", false, true},
        {"冲突", false, true},
        {"登录过期", false, false},
        {"同步空间容量不足", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // Failure none and status 400 match no earlier rule, so the words alone decide the kind. A
        // change to the word lists can therefore break this test too.
        const PolicyKind kind = SyncFeedbackPolicy::classify(PolicyHttp::none, 400, QString::fromUtf8(c.message));
        EXPECT_EQ(SyncEnums::canRetry(kind), c.retry);
        EXPECT_EQ(SyncEnums::requiresInteraction(kind), c.interaction);
    }
}
