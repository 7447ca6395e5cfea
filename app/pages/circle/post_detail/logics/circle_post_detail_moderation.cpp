// A community manager's work on a post from its detail: hiding and restoring, the five
// marks (community top, sink, essence, announcement, activity), limiting the post's
// exposure in the community feed and muting its author for a day. Every action shares
// `actionBusy` with the detail's other post actions, asks before it runs, and changes
// the held record only after the service agreed (then reloads the detail, which tells
// the opener). Hiding, sinking and limiting first ask why a running promotion ends.

#include "pages/circle/post_detail/logics/circle_post_detail_logic.h"

#include "core/async.h"
#include "data/http/account_request.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "pages/circle/circle_community_dialogs.h"
#include "pages/circle/kit/circle_send.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QStringList>

namespace {

// Treats a flag the service left out as off, so the mark rules need not tell unset from false.
bool isOn(const std::optional<bool> &flag)
{
    return flag.value_or(false);
}

} // namespace

// The tag ends in the post id, for example the prefix followed by 42 for post 42, so details of
// different posts address different dialogs.
QString CirclePostDetailLogic::manageDialogTag() const
{
    return QString::fromLatin1(kManageTagPrefix) + QString::number(m_options.postId);
}

QString CirclePostDetailLogic::muteDialogTag() const
{
    return QString::fromLatin1(kMuteTagPrefix) + QString::number(m_options.postId);
}

void CirclePostDetailLogic::closeManageDialog()
{
    // Callers need not know whether the dialog is open; when it is not, nothing is started. The
    // dismissal is detached, so the caller goes on before it has finished.
    if (DialogLayer::find(manageDialogTag()).isOpen())
        core::spawnDetached(DialogLayer::dismiss(manageDialogTag()), QStringLiteral("CirclePostDetail.closeManage"));
}

// ---- the rules of the marks ----------------------------------------------------------------

QString CirclePostDetailLogic::markLabel(const QString &markType)
{
    // The strings are the mark types sent to the service, and markRefusal and applyLocalMark
    // compare the same ones. An unknown type gives an empty label.
    if (markType == QLatin1String("top")) return QStringLiteral("社区置顶");
    if (markType == QLatin1String("bottom")) return QStringLiteral("沉底");
    if (markType == QLatin1String("essence")) return QStringLiteral("精华");
    if (markType == QLatin1String("announcement")) return QStringLiteral("公告");
    if (markType == QLatin1String("activity")) return QStringLiteral("活动");
    return {};
}

// Returns the text that explains why a mark cannot be set, or no value when it may go ahead. It
// reads the held record only and sends nothing.
std::optional<QString> CirclePostDetailLogic::markRefusal(const CirclePostEntity &post, const QString &markType, bool active,
                                                          const QString &label)
{
    // Removing a mark is never refused; otherwise a post with conflicting marks could not be
    // brought back to an allowed state.
    if (!active) return std::nullopt;
    const bool ranking = markType == QLatin1String("top") || markType == QLatin1String("bottom") || markType == QLatin1String("essence");
    const bool announcement = markType == QLatin1String("announcement");
    const bool activity = markType == QLatin1String("activity");
    // Top, sink and essence are ruled out by an announcement or activity mark. With announcement
    // on, asking for essence is refused until the announcement is removed.
    if (ranking && (isOn(post.announcement) || isOn(post.activity)))
        return QStringLiteral("公告/活动帖子不支持设置") + label + QStringLiteral("，请先取消公告或活动标记");
    if (announcement && isOn(post.activity)) return QStringLiteral("该帖子已设为活动，请先取消活动后再设为公告");
    if (activity && isOn(post.announcement)) return QStringLiteral("该帖子已设为公告，请先取消公告后再设为活动");
    // The reverse direction: an announcement or activity needs the ranking marks gone first. All
    // that are set are named in one message, so a post with top and essence yields 社区置顶、精华 rather
    // than one refusal after another.
    if (announcement || activity) {
        QStringList set;
        if (isOn(post.top)) set << QStringLiteral("社区置顶");
        if (isOn(post.bottom)) set << QStringLiteral("沉底");
        if (isOn(post.essence)) set << QStringLiteral("精华");
        if (!set.isEmpty())
            return QStringLiteral("该帖子已设置") + set.join(QStringLiteral("、")) + QStringLiteral("，请先取消这些标记后再设为") + label;
    }
    return std::nullopt;
}

QString CirclePostDetailLogic::markConfirmMessage(const CirclePostEntity &post, const QString &markType, bool active,
                                                  const QString &label)
{
    QStringList lines{QStringLiteral("确认") + (active ? QStringLiteral("设置") : QStringLiteral("取消")) + label + QStringLiteral("吗？")};
    // Removal has no side effects to warn about, so the question stands alone.
    if (!active) return lines.first();
    // Top and sink replace each other instead of being refused. These warnings announce what
    // applyLocalMark later does to the held record.
    if (markType == QLatin1String("top") && isOn(post.bottom)) lines << QStringLiteral("设置社区置顶会自动取消沉底。");
    if (markType == QLatin1String("bottom") && isOn(post.top)) lines << QStringLiteral("设置沉底会自动取消社区置顶。");
    // The limit is only announced, not counted here. If the service turns the mark down,
    // settlePostChange shows its reply.
    if (markType == QLatin1String("top"))
        lines << QStringLiteral("最多允许5个社区置顶帖。如果已经达到上限，需要先取消其他置顶帖。");
    if (markType == QLatin1String("announcement"))
        lines << QStringLiteral("最多允许3个公告帖。如果已经达到上限，需要先取消其他公告帖。");
    // Setting top on a sunk post gives three lines: the question, the note that sinking is lifted,
    // and the limit.
    return lines.join(QLatin1Char('\n'));
}

// Mirrors an accepted mark in the held record. Setting top clears bottom and the reverse, while
// removing one leaves the other as it was. An unknown type changes nothing.
void CirclePostDetailLogic::applyLocalMark(CirclePostEntity &post, const QString &markType, bool active)
{
    if (markType == QLatin1String("top")) {
        post.top = active;
        if (active) post.bottom = false;
    } else if (markType == QLatin1String("bottom")) {
        post.bottom = active;
        if (active) post.top = false;
    } else if (markType == QLatin1String("essence")) {
        post.essence = active;
    } else if (markType == QLatin1String("announcement")) {
        post.announcement = active;
    } else if (markType == QLatin1String("activity")) {
        post.activity = active;
    }
}

// ---- the shared request ----------------------------------------------------------------------

QCoro::Task<std::optional<ResponseEntity>> CirclePostDetailLogic::sendModeration(AccountRequestGuard::Check check, bool askReason,
                                                                                 API api, core::Json body)
{
    // Keeps the logic alive through both waits, the reason dialog and the request.
    auto self = shared_from_this();
    core::Json endReason = nullptr;
    if (askReason) {
        QCoro::Task<std::optional<QString>> choosing = m_dialogs->choosePromotionEndReason();
        const std::optional<QString> chosen = co_await std::move(choosing);
        // Cancelling abandons the action without a word.
        if (!chosen) co_return std::nullopt;
        endReason = chosen->toStdString();
    }
    // Tested after the dialog, since another action may have started or the detail may have gone
    // while it was open. The flag is raised just below with no wait in between, so two actions
    // cannot both pass.
    if (!self->isMounted() || !check() || m_state.actionBusy) co_return std::nullopt;
    m_state.actionBusy = true;
    changed();
    // The caller placed the key; it keeps its place.
    body["promotionEndReason"] = endReason;
    QCoro::Task<std::optional<ResponseEntity>> sending = accountRequestInSession(std::move(api), {.data = std::move(body)});
    std::optional<ResponseEntity> reply = co_await std::move(sending);
    // A stale reply is dropped whole: the account handling resets the detail.
    if (!reply || !check() || !self->isMounted()) co_return std::nullopt;
    co_return reply;
}

// Common end of an action that got a reply. On 200 it reports success, applies the local change
// and reloads; otherwise it shows the reply's text and leaves the record alone. In both cases it
// ends the busy state.
QCoro::Task<> CirclePostDetailLogic::settlePostChange(ResponseEntity reply, QString doneText, std::function<void()> applyLocal)
{
    auto self = shared_from_this();
    if (reply.status == 200) {
        toast(doneText);
        // The local change comes before the reload, so the page shows the result without waiting
        // for the second answer.
        applyLocal();
        QCoro::Task<> reloading = _loadDetail(true);
        co_await std::move(reloading);
    } else {
        toast(circleReplyText(reply));
    }
    // Comes after the awaited reload, so the actions stay blocked until the fresh record has been
    // dealt with.
    self->endAction();
}

void CirclePostDetailLogic::endAction()
{
    // The waits before this call may outlast the page; an unmounted detail is not told of changes.
    if (!isMounted()) return;
    m_state.actionBusy = false;
    changed();
}

// ---- hide and restore ----------------------------------------------------------------------

void CirclePostDetailLogic::confirmUpdatePostStatus(int status)
{
    if (!confirm) return;
    const std::weak_ptr<CirclePostDetailLogic> weak = weak_from_this();
    // Status 4 is the hiding one. Any other value takes the restore wording, sends an empty reason
    // and skips the question about the promotion.
    const bool hide = status == 4;
    const QString reason = hide ? QStringLiteral("社区管理处理") : QString();
    const auto run = [weak, status, reason] {
        if (auto self = weak.lock())
            core::spawnDetached(self->_updatePostStatus(status, reason), QStringLiteral("CirclePostDetail.manageStatus"));
    };
    if (hide)
        confirm(QStringLiteral("隐藏帖子"), QStringLiteral("隐藏后用户端不可见，作者会收到处理结果。"), QStringLiteral("隐藏"), true, run);
    else
        confirm(QStringLiteral("恢复展示"), QStringLiteral("恢复后帖子将在用户端重新展示。"), QStringLiteral("恢复"), false, run);
}

QCoro::Task<> CirclePostDetailLogic::_updatePostStatus(int status, QString reason)
{
    auto self = shared_from_this();
    const AccountRequestGuard::Check check = accountRequest();
    if (!check() || m_state.actionBusy || !m_state.post || !m_options.postId) co_return;
    // promotionEndReason is placed here as null and overwritten in sendModeration, with the chosen
    // reason or null again.
    core::Json body{{"postId", m_options.postId}, {"promotionEndReason", nullptr}, {"status", status}, {"reason", reason.toStdString()}};
    QCoro::Task<std::optional<ResponseEntity>> sending =
        sendModeration(check, status == 4, API::updateCircleManagePostStatus(), std::move(body));
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    // No reply covers a cancelled dialog, a busy detail and a dropped answer alike; none of them
    // changes the record or shows a message here.
    if (!reply) co_return;
    const QString done = status == 4 ? QStringLiteral("已隐藏帖子") : QStringLiteral("已恢复展示");
    QCoro::Task<> settling = settlePostChange(*reply, done, [this, status] {
        // The record keeps its status as text, so 4 is stored as "4".
        if (m_state.post) m_state.post->status = QString::number(status);
    });
    co_await std::move(settling);
}

// ---- marks ---------------------------------------------------------------------------------

void CirclePostDetailLogic::confirmMarkPost(const QString &markType, bool active, const QString &label)
{
    if (!m_state.post) return;
    // The refusal comes before the question, so the user is not asked to confirm a mark that the
    // held record already rules out.
    if (const std::optional<QString> refusal = markRefusal(*m_state.post, markType, active, label)) {
        toast(*refusal);
        return;
    }
    if (!confirm) return;
    const std::weak_ptr<CirclePostDetailLogic> weak = weak_from_this();
    const QString verb = active ? QStringLiteral("设置") : QStringLiteral("取消");
    // The callback runs after this method has returned, so it copies the mark type and label; the
    // references passed in may be gone by then.
    confirm(verb + label, markConfirmMessage(*m_state.post, markType, active, label), verb, false, [weak, markType, active, label] {
        if (auto self = weak.lock())
            core::spawnDetached(self->_markPost(markType, active, label), QStringLiteral("CirclePostDetail.mark"));
    });
}

QCoro::Task<> CirclePostDetailLogic::_markPost(QString markType, bool active, QString label)
{
    auto self = shared_from_this();
    const AccountRequestGuard::Check check = accountRequest();
    if (!check() || m_state.actionBusy || !m_state.post || !m_options.postId) co_return;
    // Only setting the sink mark asks why a promotion ends. Removing it, or changing any other
    // mark, goes out with a null reason.
    const bool askReason = active && markType == QLatin1String("bottom");
    core::Json body{{"postId", m_options.postId}, {"promotionEndReason", nullptr}, {"markType", markType.toStdString()}, {"active", active}};
    QCoro::Task<std::optional<ResponseEntity>> sending =
        sendModeration(check, askReason, API::markCircleManagePost(), std::move(body));
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply) co_return;
    const QString done = (active ? QStringLiteral("已设置") : QStringLiteral("已取消")) + label;
    QCoro::Task<> settling = settlePostChange(*reply, done, [this, markType, active] {
        // The post is looked up again because the request was awaited since the first test. `this`
        // stays valid through `self` in this frame.
        if (m_state.post) applyLocalMark(*m_state.post, markType, active);
        changed();
    });
    co_await std::move(settling);
}

// ---- exposure in the community feed -----------------------------------------------------------

void CirclePostDetailLogic::confirmToggleFeedVisibility()
{
    if (!confirm || !m_state.post) return;
    // Holds the wanted state: an unset or false flag gives true, so the first use limits the
    // exposure and the next one restores it.
    const bool selfOnly = !isOn(m_state.post->feedSelfOnly);
    const std::weak_ptr<CirclePostDetailLogic> weak = weak_from_this();
    const auto run = [weak, selfOnly] {
        if (auto self = weak.lock())
            core::spawnDetached(self->_updatePostFeedVisibility(selfOnly), QStringLiteral("CirclePostDetail.feedVisibility"));
    };
    if (selfOnly)
        confirm(QStringLiteral("限制社区列表曝光"),
                QStringLiteral("开启后，其他用户和游客不会在社区首页帖子列表中刷到该帖；搜索、话题、个人主页和直达详情仍可正常访问，也不会通知发帖人。"),
                QStringLiteral("限制曝光"), false, run);
    else
        confirm(QStringLiteral("恢复社区列表曝光"), QStringLiteral("恢复后，其他用户和游客可以再次在社区首页帖子列表中刷到该帖。"),
                QStringLiteral("恢复曝光"), false, run);
}

// Settles its own reply instead of using settlePostChange, because the opener's onRefresh has to
// run after the reload and before the busy flag is cleared.
QCoro::Task<> CirclePostDetailLogic::_updatePostFeedVisibility(bool selfOnly)
{
    auto self = shared_from_this();
    const AccountRequestGuard::Check check = accountRequest();
    if (!check() || m_state.actionBusy || !m_state.post || !m_options.postId) co_return;
    core::Json body{{"postId", m_options.postId}, {"promotionEndReason", nullptr}, {"selfOnly", selfOnly}};
    // Only limiting asks for the promotion's end reason; restoring passes false and sends null.
    QCoro::Task<std::optional<ResponseEntity>> sending =
        sendModeration(check, selfOnly, API::updateCircleManagePostFeedVisibility(), std::move(body));
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply) co_return;
    if (reply->status == 200) {
        toast(selfOnly ? QStringLiteral("已限制社区列表曝光") : QStringLiteral("已恢复社区列表曝光"));
        if (m_state.post) m_state.post->feedSelfOnly = selfOnly;
        QCoro::Task<> reloading = _loadDetail(true);
        co_await std::move(reloading);
        // The reload is a wait of its own, so mounting is tested again before the opener is
        // called.
        if (!self->isMounted()) co_return;
        if (m_options.onRefresh) m_options.onRefresh();
    } else {
        toast(circleReplyText(*reply));
    }
    if (!self->isMounted()) co_return;
    m_state.actionBusy = false;
    changed();
}

// ---- muting the author ---------------------------------------------------------------------

void CirclePostDetailLogic::muteAuthor(const QString &reason)
{
    core::spawnDetached(_muteAuthor(reason), QStringLiteral("CirclePostDetail.mute"));
}

QCoro::Task<> CirclePostDetailLogic::_muteAuthor(QString reason)
{
    auto self = shared_from_this();
    const AccountRequestGuard::Check check = accountRequest();
    // Muting addresses the author, so a missing author or id ends the action below without a
    // request.
    const std::optional<qint64> authorId = m_state.post && m_state.post->author ? m_state.post->author->id : std::nullopt;
    if (!check() || m_state.actionBusy || !authorId) co_return;
    // An empty reason stops before the busy flag is raised, so the user can fill it in and try
    // again at once.
    if (reason.isEmpty()) {
        toast(QStringLiteral("请填写禁言原因"));
        co_return;
    }
    m_state.actionBusy = true;
    changed();
    // The user id names who is muted and the post id where it was done. The reason type is fixed,
    // so the typed text alone tells the cases apart.
    core::Json body{{"userId", *authorId},
                    {"postId", m_options.postId},
                    {"durationMinutes", kMuteMinutes},
                    {"reasonType", "other"},
                    {"reason", reason.toStdString()}};
    QCoro::Task<std::optional<ResponseEntity>> sending = accountRequestInSession(API::muteCircleUser(), {.data = std::move(body)});
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply || !check() || !self->isMounted()) co_return;
    // Success and failure differ only in the text shown. Nothing in the held post changes, so
    // there is no local update and no reload.
    toast(reply->status == 200 ? QStringLiteral("已禁言作者（1天）") : circleReplyText(*reply));
    m_state.actionBusy = false;
    changed();
}
