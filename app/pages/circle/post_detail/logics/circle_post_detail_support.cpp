// Supporting a post's author with points: the eligibility rule and the tip request.
// The service moves the points; the client sends the amount, shows the answer and then
// refreshes the user record and the post.

#include "pages/circle/post_detail/logics/circle_post_detail_logic.h"

#include "core/async.h"
#include "data/account/account.h"
#include "data/http/account_request.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "pages/circle/circle_community_dialogs.h"
#include "pages/circle/kit/circle_send.h"

bool CirclePostDetailLogic::canSupportAuthor() const
{
    return canInteract() && m_state.post && m_state.post->supportEnabled.value_or(false) && !isAuthorSelf();
}

QString CirclePostDetailLogic::supportDialogTag() const
{
    return QStringLiteral("circle_post_support_dialog_%1").arg(m_options.postId);
}

void CirclePostDetailLogic::supportAuthor(qint64 amount)
{
    if (m_disposed) return;
    core::spawnDetached(_supportAuthor(amount), QStringLiteral("CirclePostDetail.supportAuthor"));
}

QCoro::Task<> CirclePostDetailLogic::_supportAuthor(qint64 amount)
{
    auto self = shared_from_this();
    const AccountRequestGuard::Check check = accountRequest();
    if (!check()) co_return;
    if (!requireLogin()) co_return;
    // A tip on its way: a repeated confirm is the same tip, not a new one.
    if (m_state.supportingAuthor) co_return;
    if (!canSupportAuthor()) {
        toast(QString::fromUtf8(isAuthorSelf() ? kOwnPostSupport : kNotSupportable));
        co_return;
    }
    m_state.supportingAuthor = true;
    changed();
    QCoro::Task<std::optional<ResponseEntity>> sending =
        accountRequestInSession(API::supportCirclePost(m_options.postId), {.data = core::Json{{"gold", amount}}});
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply || !check() || !self->isMounted()) co_return;
    const bool unclear = circleOutcomeUnknown(*reply);
    if (reply->status == 200 || unclear) {
        // Without an answer the points may have moved: the balance and the post are read
        // again before another tip can go out.
        toast(QString::fromUtf8(unclear ? kSupportUnknown : kSupported));
        core::spawnDetached(Account::instance().updateUserInfo(), QStringLiteral("CirclePostDetail.supportGold"));
        QCoro::Task<> reloading = _loadDetail(true, false);
        co_await std::move(reloading);
    } else {
        const QString message = reply->message.trimmed();
        toast(message.isEmpty() ? QString::fromUtf8(kActionFailed) : reply->message);
    }
    if (!self->isMounted()) co_return;
    m_state.supportingAuthor = false;
    changed();
}

void CirclePostDetailLogic::showSupporterList()
{
    if (!m_state.post || !m_state.post->id) return;
    m_dialogs->openSupporterList(*m_state.post->id, topicHandOff());
}
