#include "pages/learning/article/learning_article_action_util.h"

#include "core/async.h"
#include "core/singletons.h"
#include "data/account/account_request_guard.h"
#include "pages/learning/article/learning_article_detail_dialog.h"
#include "pages/learning/kit/learning_request_util.h"
#include "widget/hud_util.h"

#include <optional>

namespace {

// One article opens at a time: the taps that come while it loads are dropped, so a slow
// reply never turns into several requests and several dialogs.
bool &learningArticleOpeningFlag()
{
    static bool opening = false;
    static const bool registered = core::registerSingletonReset([] { learningArticleOpeningFlag() = false; });
    Q_UNUSED(registered);
    return opening;
}

struct LearningArticleOpeningScope {
    LearningArticleOpeningScope() { learningArticleOpeningFlag() = true; }
    ~LearningArticleOpeningScope() { learningArticleOpeningFlag() = false; }
    LearningArticleOpeningScope(const LearningArticleOpeningScope &) = delete;
    LearningArticleOpeningScope &operator=(const LearningArticleOpeningScope &) = delete;
};

void learningArticleToast(const QString &text)
{
    core::spawnDetached(HUDUtil::showToast(text), QStringLiteral("LearningArticle.open"));
}

QCoro::Task<> openLearningArticle(qint64 id, LearningArticleTapOptions options)
{
    const LearningArticleOpeningScope opening;
    AccountRequestGuard guard;
    const AccountRequestGuard::Check check = guard.start();
    // Busy at once: the click is seen, and the indicator blocks the lists below.
    core::spawnDetached(HUDUtil::showLoading(QString::fromUtf8(kLearningArticleOpeningText)),
                        QStringLiteral("LearningArticle.busy"));
    std::optional<ResponseEntity> reply;
    try {
        QCoro::Task<ResponseEntity> sending = sendLearningRequest(API::getLearningArticle(id), nullptr);
        reply = co_await std::move(sending);
    } catch (...) {
        core::spawnDetached(HUDUtil::dismiss(), QStringLiteral("LearningArticle.busy"));
        throw;
    }
    if (!check()) {
        core::spawnDetached(HUDUtil::dismiss(), QStringLiteral("LearningArticle.busy"));
        co_return;
    }
    if (!reply->isSuccess()) {
        learningArticleToast(reply->message); // the toast closes the indicator first
        co_return;
    }
    std::optional<LearningArticleDetailEntity> detail;
    if (reply->hasData() && reply->data.is_object()) {
        try {
            detail = LearningArticleDetailEntity::fromJson(reply->data);
        } catch (const std::exception &) {
        }
    }
    if (!detail) {
        learningArticleToast(QStringLiteral("服务器响应格式异常"));
        co_return;
    }
    core::spawnDetached(HUDUtil::dismiss(), QStringLiteral("LearningArticle.busy"));
    if (options.onOpen) {
        options.onOpen(*detail);
        co_return;
    }
    LearningArticleDetailDialog{.article = *detail, .onChanged = options.onChanged}.show();
}

} // namespace

bool learningArticleOpening()
{
    return learningArticleOpeningFlag();
}

void handleLearningArticleTap(const LearningArticleSummaryEntity &article, LearningArticleTapOptions options)
{
    if (!article.id || learningArticleOpening()) return;
    core::spawnDetached(openLearningArticle(*article.id, std::move(options)), QStringLiteral("LearningArticle.tap"));
}
