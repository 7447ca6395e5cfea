/*
 * Sends a favourite toggle for an article and, once the service has agreed, writes the answer into
 * the shared article object. toggleLearningArticleFavorite does the work and tells an unclear
 * outcome from a plain failure; toggleLearningArticleDetailFavorite wraps it for callers that need
 * just the new state. The article is held by shared pointer across the wait, so it outlives the
 * request.
 */
#include "pages/learning/article/learning_article_favorite_util.h"

#include "core/async.h"
#include "data/account/account_request_guard.h"
#include "pages/learning/kit/learning_display_util.h"
#include "pages/learning/kit/learning_request_util.h"
#include "widget/hud_util.h"

// The count is moved locally, not read from the service: absent becomes 1 when favourited, and 0
// stays 0 when taken out. Call it once per confirmed toggle, since a second call moves the count
// again.
void applyLearningArticleFavoriteState(LearningArticleDetailEntity &article, bool favorited)
{
    article.favorited = favorited;
    const qint64 count = article.favoriteCount.value_or(0);
    article.favoriteCount = favorited ? count + 1 : std::max<qint64>(0, count - 1);
}

QCoro::Task<LearningFavoriteToggleResult> toggleLearningArticleFavorite(std::shared_ptr<LearningArticleDetailEntity> article,
                                                                        std::function<void()> onChanged)
{
    // Tested before the login check, so an article without an id never brings up the login dialog.
    if (!article || !article->id) co_return LearningFavoriteToggleResult{};
    if (!ensureLearningLogin()) co_return LearningFavoriteToggleResult{};
    AccountRequestGuard guard;
    const AccountRequestGuard::Check check = guard.start();
    core::Json body = learningFavoriteTogglePayload(*article->id, QStringLiteral("article"));
    QCoro::Task<ResponseEntity> sending = sendLearningRequest(API::toggleLearningFavorite(), std::move(body));
    const ResponseEntity reply = co_await std::move(sending);
    // Must come before the reply is used: an answer for the previous account may neither change
    // the article nor show a message.
    if (!check()) co_return LearningFavoriteToggleResult{};
    // Sent, and its answer never came: it may have been applied.
    if (reply.failureKind == HttpFailureKind::outcomeUnknown) {
        core::spawnDetached(HUDUtil::showToast(QStringLiteral("收藏结果未确认，正在刷新收藏状态")),
                            QStringLiteral("LearningArticle.favorite"));
        // No state but a raised flag, which tells the caller to read the article again; the other
        // early exits leave the flag false.
        co_return LearningFavoriteToggleResult{std::nullopt, true};
    }
    if (!reply.isSuccess()) {
        core::spawnDetached(HUDUtil::showToast(reply.message), QStringLiteral("LearningArticle.favorite"));
        co_return LearningFavoriteToggleResult{};
    }
    // The service's answer: favourited exactly when its data is true.
    const bool favorited = reply.data.is_boolean() && reply.data.get<bool>();
    applyLearningArticleFavoriteState(*article, favorited);
    core::spawnDetached(HUDUtil::showToast(favorited ? QStringLiteral("已收藏") : QStringLiteral("已取消收藏")),
                        QStringLiteral("LearningArticle.favorite"));
    // Runs after the article was updated, so the callback sees the new state and count.
    if (onChanged) onChanged();
    co_return LearningFavoriteToggleResult{favorited, false};
}

QCoro::Task<std::optional<bool>> toggleLearningArticleDetailFavorite(std::shared_ptr<LearningArticleDetailEntity> article,
                                                                     std::function<void()> onChanged)
{
    QCoro::Task<LearningFavoriteToggleResult> toggling = toggleLearningArticleFavorite(std::move(article), std::move(onChanged));
    const LearningFavoriteToggleResult result = co_await std::move(toggling);
    // The outcomeUnknown flag is dropped here; callers that must react to it need
    // toggleLearningArticleFavorite.
    co_return result.favorited;
}
