/*
 * Loads an article's full record when a list row is clicked, then hands it to the caller's
 * callback or opens the dialog. The click handler only starts the run and returns at once.
 */
#include "pages/learning/utils/learning_article_action_util.h"

#include "core/async.h"
#include "data/account/account_request_guard.h"
#include "pages/learning/dialogs/learning_article_detail_dialog.h"
#include "pages/learning/utils/learning_request_util.h"
#include "widget/hud_util.h"

namespace {

QCoro::Task<> openLearningArticle(qint64 id, LearningArticleTapOptions options)
{
    AccountRequestGuard guard;
    // Started before the request, so an account change during the wait makes the check fail and
    // the reply is dropped without a toast.
    const AccountRequestGuard::Check check = guard.start();
    QCoro::Task<ResponseEntity> sending = sendLearningRequest(API::getLearningArticle(id), nullptr);
    const ResponseEntity reply = co_await std::move(sending);
    if (!check()) co_return;
    if (!reply.isSuccess()) {
        core::spawnDetached(HUDUtil::showToast(reply.message), QStringLiteral("LearningArticle.open"));
        co_return;
    }
    // A success whose data is no object opens nothing and says nothing.
    if (!reply.data.is_object()) co_return;
    const LearningArticleDetailEntity detail = LearningArticleDetailEntity::fromJson(reply.data);
    if (options.onOpen) {
        options.onOpen(detail);
        co_return;
    }
    LearningArticleDetailDialog{.article = detail, .onChanged = options.onChanged}.show();
}

} // namespace

void handleLearningArticleTap(const LearningArticleSummaryEntity &article, LearningArticleTapOptions options)
{
    if (!article.id) return;
    // The id and the options go in by value, since the run outlives the caller's article
    // reference.
    core::spawnDetached(openLearningArticle(*article.id, std::move(options)), QStringLiteral("LearningArticle.tap"));
}
