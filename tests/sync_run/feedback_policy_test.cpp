// The failure kinds and user texts of sync failures.

#include "data/http/http_settings.h"
#include "data/sync/sync_enums.h"
#include "data/sync/sync_feedback_policy.h"
#include "event/app_events.h"
#include "utils/hive_util.h"

#include "await.h"

#include <gtest/gtest.h>

namespace {

using K = HttpFailureKind;
using E = SyncErrorKind;

const QString kSaved = QStringLiteral("；本地内容已保存，可稍后重试");
const QString kNotSaved = QStringLiteral("，请稍后重试");

} // namespace

TEST(SyncFeedbackPolicy, TheFirstMatchingRuleDecidesTheKind)
{
    struct Case {
        const char *name;
        K failure;
        int status;
        const char *message;
        E kind;
    };
    const Case cases[] = {
        // The road first, then the status, then the words.
        {"no network", K::noNetwork, 600, "无网络连接", E::network},
        {"connection", K::connection, -1, "", E::network},
        {"timeout with a 500", K::timeout, 500, "服务器错误", E::network},
        {"certificate", K::certificate, -1, "网络", E::security},
        {"server unavailable", K::serverUnavailable, 503, "", E::server},
        {"invalid response", K::invalidResponse, 500, "服务器响应格式异常", E::server},
        {"401 with a conflict", K::none, 401, "数据冲突", E::authentication},
        {"5xx", K::none, 502, "设备已失效", E::server},
        {"cancelled goes on to the words", K::canceled, -1, "请求取消", E::unknown},
        {"unknown goes on to the status", K::unknown, 401, "", E::authentication},
        // The words, in the order of their lists.
        {"storage before login", K::none, 400, "同步空间容量不足，token 无效", E::storage},
        {"storage only as written", K::none, 400, "同步空间容量不足", E::storage},
        {"login", K::none, 200, "登录失效", E::authentication},
        {"token in capitals", K::none, 200, "TOKEN expired", E::authentication},
        {"conflict", K::none, 409, "章节内容冲突", E::conflict},
        {"character outline", K::none, 400, "角色大纲绑定无效", E::localData},
        {"transaction", K::none, 200, "事务操作失败", E::localData},
        {"local data", K::none, -1, "本地数据保存失败，请稍后重试", E::localData},
        {"this machine", K::none, -1, "本机内容保存失败，已停止应用云端变更，请重试", E::localData},
        {"file missing", K::none, -1, "图片文件缺失", E::localData},
        {"device", K::none, 403, "当前设备已被禁用", E::device},
        {"handshake", K::none, -1, "TLS Handshake error", E::security},
        {"host lookup in capitals", K::unknown, -1, "Failed host lookup: api.example.com", E::network},
        {"client error type", K::unknown, -1, "HttpClientException[unknown]: broken", E::network},
        {"socket error type", K::unknown, -1, "QNetworkReply::UnknownNetworkError", E::network},
        {"network word", K::none, 400, "网络异常", E::network},
        {"server word", K::none, 400, "服务异常", E::server},
        {"object storage", K::none, 400, "QNY upload failed", E::server},
        {"nothing matches", K::none, 400, "书籍状态检查未完成，请重试同步", E::unknown},
        {"empty", K::none, 400, "", E::unknown},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SyncFeedbackPolicy::classify(c.failure, c.status, QString::fromUtf8(c.message)), c.kind);
    }
}

TEST(SyncFeedbackPolicy, TheUserReadsAFixedSentenceForTheRoadAndTheServersOwnWordsOtherwise)
{
    struct Case {
        const char *name;
        E kind;
        K failure;
        bool saved;
        QString message;
        QString text;
    };
    const Case cases[] = {
        {"no network", E::network, K::noNetwork, true, QStringLiteral("无网络连接"),
         QStringLiteral("当前无网络，云同步已暂停") + kSaved},
        {"no network by its words", E::network, K::none, false, QStringLiteral("当前无网络"),
         QStringLiteral("当前无网络，云同步已暂停") + kNotSaved},
        {"unsteady network", E::network, K::timeout, false, QStringLiteral("请求超时，请稍后再试"),
         QStringLiteral("网络暂时不稳定，云同步未完成") + kNotSaved},
        {"host lookup in capitals", E::network, K::unknown, true, QStringLiteral("FAILED HOST LOOKUP"),
         QStringLiteral("网络暂时不稳定，云同步未完成") + kSaved},
        {"storage after saving", E::storage, K::none, true, QStringLiteral("同步空间容量不足"),
         QStringLiteral("云同步空间不足，本机内容已保存，尚未上传的修改仍保留在本机")},
        {"storage before saving", E::storage, K::none, false, QStringLiteral("同步空间容量不足"),
         QStringLiteral("云同步空间不足，请清理云端碎片")},
        {"server unavailable", E::server, K::serverUnavailable, false, QStringLiteral("服务暂时不可用，请稍后再试"),
         QStringLiteral("云同步服务暂时不可用") + kNotSaved},
        {"server says why", E::server, K::none, true, QStringLiteral("服务异常"), QStringLiteral("服务异常")},
        {"server without words", E::server, K::none, true, QString(), QStringLiteral("云同步服务暂时不可用") + kSaved},
        {"unknown plain words", E::unknown, K::none, true, QStringLiteral("书籍状态检查未完成，请重试同步"),
         QStringLiteral("书籍状态检查未完成，请重试同步")},
        {"unknown technical", E::unknown, K::unknown, false, QStringLiteral("HttpClientException[unknown]: x"),
         QStringLiteral("云同步未完成") + kNotSaved},
        {"unknown empty", E::unknown, K::none, true, QString(), QStringLiteral("云同步未完成") + kSaved},
        {"local data", E::localData, K::none, true, QStringLiteral("事务操作失败"), QStringLiteral("事务操作失败")},
        {"device", E::device, K::none, true, QStringLiteral("设备已失效"), QStringLiteral("设备已失效")},
        {"empty of another kind", E::authentication, K::none, true, QString(),
         QStringLiteral("云同步未完成，请稍后重试")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SyncFeedbackPolicy::userMessage(c.kind, c.failure, c.saved, c.message), c.text);
    }
}

TEST(SyncFeedbackPolicy, TheConfiguredApiHostIsATechnicalDetail)
{
    testenv::await(HiveUtil::init());
    testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey),
                                        QStringLiteral("https://Sync.Example.com:8443/base")));
    const QString raw = QStringLiteral("连接 sync.example.com 失败");
    EXPECT_TRUE(SyncFeedbackPolicy::_containsTechnicalDetail(raw));
    EXPECT_TRUE(SyncFeedbackPolicy::_containsTechnicalDetail(QStringLiteral("SYNC.EXAMPLE.COM refused")));
    EXPECT_FALSE(SyncFeedbackPolicy::_containsTechnicalDetail(QStringLiteral("章节标题过长")));
    EXPECT_EQ(SyncFeedbackPolicy::userMessage(E::unknown, K::none, false, raw), QStringLiteral("云同步未完成") + kNotSaved);
    // The words alone do not make it a network failure.
    EXPECT_EQ(SyncFeedbackPolicy::classify(K::none, 400, raw), E::unknown);
}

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
        const E kind = SyncFeedbackPolicy::classify(K::none, 400, QString::fromUtf8(c.message));
        EXPECT_EQ(SyncEnums::canRetry(kind), c.retry);
        EXPECT_EQ(SyncEnums::requiresInteraction(kind), c.interaction);
    }
}
