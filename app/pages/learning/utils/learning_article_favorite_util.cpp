/*
 * Switches an article's favourite mark on the server and copies the answer into the shared
 * article. The flag and count change only after a successful reply; each path that gives up
 * returns nullopt and leaves them alone.
 */
#include "pages/learning/utils/learning_article_favorite_util.h"

#include "core/async.h"
#include "data/account/account_request_guard.h"
#include "pages/learning/utils/learning_display_util.h"
#include "pages/learning/utils/learning_request_util.h"
#include "widget/hud_util.h"

void applyLearningArticleFavoriteState(LearningArticleDetailEntity &article, bool favorited)
{
    article.favorited = favorited;
    // A missing count is taken as 0, so adding gives 1 and removing stays at 0. The count moves on
    // each call, even when the flag was already the same: call this once per answered toggle.
    const qint64 count = article.favoriteCount.value_or(0);
    article.favoriteCount = favorited ? count + 1 : std::max<qint64>(0, count - 1);
}

QCoro::Task<std::optional<bool>> toggleLearningArticleDetailFavorite(std::shared_ptr<LearningArticleDetailEntity> article,
                                                                     std::function<void()> onChanged)
{
    if (!article || !article->id) co_return std::nullopt;
    if (!ensureLearningLogin()) co_return std::nullopt;
    AccountRequestGuard guard;
    const AccountRequestGuard::Check check = guard.start();
    core::Json body = learningFavoriteTogglePayload(*article->id, QStringLiteral("article"));
    QCoro::Task<ResponseEntity> sending = sendLearningRequest(API::toggleLearningFavorite(), std::move(body));
    const ResponseEntity reply = co_await std::move(sending);
    if (!check()) co_return std::nullopt;
    if (!reply.isSuccess()) {
        core::spawnDetached(HUDUtil::showToast(reply.message), QStringLiteral("LearningArticle.favorite"));
        co_return std::nullopt;
    }
    // The server's answer decides, not the old flag; data other than a JSON true counts as not
    // favourited.
    const bool favorited = reply.data.is_boolean() && reply.data.get<bool>();
    applyLearningArticleFavoriteState(*article, favorited);
    core::spawnDetached(HUDUtil::showToast(favorited ? QStringLiteral("已收藏") : QStringLiteral("已取消收藏")),
                        QStringLiteral("LearningArticle.favorite"));
    // Runs after the article is updated, so the callback reads the new state.
    if (onChanged) onChanged();
    co_return favorited;
}
