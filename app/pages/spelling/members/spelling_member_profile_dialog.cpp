/*
 * Builds two dialogs: a room member's profile and the question asked before the member is removed.
 * The profile view keeps no state of its own about the member: it draws what the shared logic
 * object holds, and each change there comes back through onChanged and rebuilds the whole body.
 * Button presses go the other way, as detached coroutines on the logic. A removal passes through
 * both dialogs: the view hands the logic a function that opens the question, and the logic awaits
 * its answer before it sends anything.
 */
#include "pages/spelling/members/spelling_member_profile_dialog.h"

#include "core/async.h"
#include "pages/circle/kit/circle_author_avatar.h"
#include "pages/circle/kit/circle_panel_card.h"
#include "pages/spelling/kit/room_dialog_options.h"
#include "pages/spelling/members/spelling_member_profile_logic.h"
#include "utils/theme_util.h"
#include "widget/desktop_dialog_action_button.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/plain_text_label.h"
#include "widget/user/user_nickname.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The label column is fixed at 70 px so that the values of all rows start at the same x. It is
// aligned to the top because a long value wraps and the label should stay beside its first line.
QWidget *profileDetailRow(const QString &label, const QString &value)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel *name = PlainTextLabel::create(label, ThemeUtil::uiFont(13), ThemeUtil::subtitleColor());
    name->setFixedWidth(70);
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(name);
    QLabel *text = PlainTextLabel::create(value, ThemeUtil::uiFont(13), ThemeUtil::titleColor());
    text->setWordWrap(true);
    layout->addWidget(text, 1);
    return row;
}

// Trimming serves the test alone: a text of spaces gives the fallback, while " abc " comes back
// with its spaces.
QString nonBlankOr(const std::optional<QString> &text, const QString &fallback)
{
    return text && !text->trimmed().isEmpty() ? *text : fallback;
}

} // namespace

// The logic is shared by the dialog's callbacks, the view and any running request, so it lives
// until the last of them lets go.
DialogHandle SpellingMemberProfileDialog::show(const RoomUserEntity &member)
{
    auto logic = std::make_shared<SpellingMemberProfileLogic>(member);
    DialogOptions options = roomPopupOptions(kTag);
    options.onDismiss = [logic] { logic->close(); };
    options.builder = [logic](const DialogHandle &handle) -> QWidget * {
        const DialogHandle self = handle;
        // Gives the logic an awaitable way to close this dialog, set here because the handle first
        // exists in the builder. A successful kick awaits it before showing its toast and
        // refreshing the room.
        logic->closeDialog = [self]() -> QCoro::Task<> { return self.dismiss(); };
        auto *view = new SpellingMemberProfileView(logic);
        // Without a host the height limit is worked out from a window 800 high, which gives about
        // 656 for the frame.
        const QSize window = DialogLayer::host() ? DialogLayer::host()->size() : QSize(1150, 800);
        auto *frame = new StandardDialogFrame({.title = QStringLiteral("成员资料"),
                                               .content = view,
                                               .onClose = [self] { self.close(); },
                                               .windowFit = StandardDialogFrame::WindowFit{
                                                   .width = 400, .maxHeight = int(window.height() * 0.82)}});
        frame->setObjectName(QStringLiteral("spellingMemberProfileDialog"));
        return frame;
    };
    const DialogHandle handle = DialogLayer::show(std::move(options));
    // Loading starts after show(). If the view exists by then, the first changed() in load() turns
    // it to the spinner; if not, the view's constructor reads the loading state itself.
    core::spawnDetached(logic->load(), QStringLiteral("SpellingMemberProfile.load"));
    return handle;
}

SpellingMemberProfileView::SpellingMemberProfileView(std::shared_ptr<SpellingMemberProfileLogic> logic, QWidget *parent)
    : QWidget(parent), m_logic(std::move(logic))
{
    setObjectName(QStringLiteral("spellingMemberProfileView"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 8);
    m_logic->onChanged = [this] { apply(); };
    apply();
}

// The logic can outlive the view, since a running request holds it, while onChanged captures this
// view as a bare pointer. The logic's coroutines look at m_closed after a reply before they call
// onChanged again.
SpellingMemberProfileView::~SpellingMemberProfileView()
{
    m_logic->close();
}

// Rebuilds the body from the logic's present state: an error comes first, then loading, then the
// profile. load() clears the old error before it reports a change, so a reload shows the spinner
// and not the old message.
void SpellingMemberProfileView::apply()
{
    // The old body must not be deleted at once: a press on one of its buttons starts a coroutine
    // that calls apply() before its first wait, so that button's handler is still running. It is
    // hidden meanwhile so that it doesn't show beside the new body.
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = new QWidget;
    auto *layout = new QVBoxLayout(m_body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // The button callbacks hold the logic weakly, so they neither prolong its life nor touch it
    // once it is gone.
    const std::weak_ptr<SpellingMemberProfileLogic> weak = m_logic;
    if (m_logic->errorMessage()) {
        layout->addWidget(PlainTextLabel::create(*m_logic->errorMessage(), ThemeUtil::uiFont(13), ThemeUtil::subtitleColor()));
        layout->addWidget(new DesktopDialogActionButton({.label = QStringLiteral("重新加载"), .onPressed = [weak] {
            if (const auto logic = weak.lock()) core::spawnDetached(logic->load(), QStringLiteral("SpellingMemberProfile.reload"));
        }}));
    } else if (m_logic->isLoading()) {
        m_body->setMinimumHeight(250);
        auto *spinner = new CircleSpinner(22, ThemeUtil::titleColor());
        spinner->setObjectName(QStringLiteral("spellingMemberProfileSpinner"));
        layout->addWidget(spinner, 1, Qt::AlignCenter);
    } else {
        const auto user = m_logic->user();
        auto *head = new QHBoxLayout;
        head->setSpacing(12);
        head->addWidget(new CircleAuthorAvatar(user, 50));
        auto *names = new QVBoxLayout;
        UserNickname::Params nick;
        nick.text = m_logic->displayName();
        // The member record from the room fills in where the profile brought no user or a user
        // without an id.
        nick.userId = user && user->id ? user->id : m_logic->member().userId;
        // A loaded user decides the level alone: no vip record, or one without a level, gives 0.
        // The member's own vipActive flag is used only when there is no user.
        if (user) nick.vipLevel = user->vip ? user->vip->level.value_or(0) : 0;
        else nick.vipActive = m_logic->member().vipActive;
        auto *nameLine = new QHBoxLayout;
        nameLine->addWidget(new UserNickname(nick), 1);
        if (m_logic->profile() && m_logic->profile()->owner == true)
            nameLine->addWidget(PlainTextLabel::create(QStringLiteral("房主"), ThemeUtil::uiFont(12), ThemeUtil::featuredColor()));
        names->addLayout(nameLine);
        names->addWidget(PlainTextLabel::create(m_logic->relationText(), ThemeUtil::uiFont(12), ThemeUtil::subtitleColor()));
        head->addLayout(names, 1);
        // No follow button on the user's own profile, nor without a loaded user, whose id
        // toggleFollow() needs.
        if (user && user->self != true) {
            const bool followed = user->followedByMe == true;
            head->addWidget(new DesktopDialogActionButton(
                {.label = followed ? QStringLiteral("已关注") : QStringLiteral("关注"),
                 .onPressed = [weak] {
                     const auto logic = weak.lock();
                     if (logic && !logic->isBusy()) core::spawnDetached(logic->toggleFollow(), QStringLiteral("SpellingMemberProfile.follow"));
                 },
                 .style = followed ? DesktopDialogActionStyle::secondary : DesktopDialogActionStyle::primary}));
        }
        layout->addLayout(head);
        layout->addWidget(profileDetailRow(QStringLiteral("当前状态"),
                                           SpellingMemberProfileLogic::statusText(m_logic->profile() ? m_logic->profile()->roomUserStatus
                                                                                                   : std::nullopt)));
        layout->addWidget(profileDetailRow(QStringLiteral("所在地区"), nonBlankOr(user ? user->provinceCity : std::nullopt, QStringLiteral("未填写"))));
        layout->addWidget(profileDetailRow(QStringLiteral("个人简介"),
                                           nonBlankOr(user ? user->bio : std::nullopt, QStringLiteral("这个人很安静，还没有留下简介。"))));
        // canKick() decides only whether the button is shown. confirmKick() applies the stricter
        // accessAllowed() before it asks and again after the answer.
        if (m_logic->canKick()) {
            layout->addWidget(new DesktopDialogActionButton(
                {.label = m_logic->isBusy() ? QStringLiteral("正在移出") : QStringLiteral("移出房间"),
                 .onPressed = [weak] {
                     const auto logic = weak.lock();
                     if (!logic || logic->isBusy()) return;
                     SpellingMemberProfileLogic::ConfirmKick confirm = [](QString name, bool ready, bool running) {
                         return SpellingKickMemberDialog::show(std::move(name), ready, running);
                     };
                     core::spawnDetached(logic->confirmKick(confirm), QStringLiteral("SpellingMemberProfile.kick"));
                 },
                 .style = DesktopDialogActionStyle::destructive}));
        }
    }
    m_column->addWidget(m_body);
}

// ---- the removal dialog ------------------------------------------------------------------

QString SpellingKickMemberDialog::message(const QString &name, bool memberReady, bool roomRunning)
{
    // A running room is tested first, so a member who is also marked ready gets the forfeit text
    // and not the one about losing readiness.
    if (roomRunning)
        return QStringLiteral("确定将「%1」移出本场拼字吗？移出后按弃权处理且不能重新加入，不会额外扣除主动退出积分。").arg(name);
    if (memberReady) return QStringLiteral("「%1」已经准备。移出后，该成员的准备状态和本次参赛资格将被取消。").arg(name);
    return QStringLiteral("确定将「%1」移出当前房间吗？").arg(name);
}

// Opens the question and waits until it is closed. In a running room confirming gives true;
// otherwise it gives the state of the check box, so an unticked box yields false, which differs
// from the empty answer of a cancel.
QCoro::Task<std::optional<bool>> SpellingKickMemberDialog::show(QString name, bool memberReady, bool roomRunning)
{
    // Both values are shared because the builder and the button callbacks capture copies: the
    // pointers are copied, yet all reach the same answer that the coroutine reads at the end.
    auto result = std::make_shared<std::optional<bool>>();
    // Starts as true to match the ticked box below. The box is ticked before its signal is
    // connected, so the two starting values must be kept in step by hand.
    auto forbid = std::make_shared<bool>(true);
    DialogOptions options;
    options.tag = QString::fromLatin1(kTag);
    options.clickMaskDismiss = false;
    options.backDismiss = false;
    options.onBackRequest = [] {};
    options.animation = DialogAnimation::Fade;
    options.builder = [=](const DialogHandle &handle) -> QWidget * {
        const DialogHandle self = handle;
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        QLabel *text = PlainTextLabel::create(message(name, memberReady, roomRunning), ThemeUtil::uiFont(14), ThemeUtil::titleColor());
        text->setWordWrap(true);
        column->addWidget(text);
        // A running room offers no choice about rejoining, as its message already says that the
        // member can't come back.
        if (!roomRunning) {
            auto *option = new QCheckBox(QStringLiteral("禁止再次加入本房间"));
            option->setObjectName(QStringLiteral("spellingKickForbid"));
            option->setChecked(true);
            option->setAccessibleDescription(QStringLiteral("勾选后，对方无法重新申请或通过邀请加入"));
            QObject::connect(option, &QCheckBox::toggled, option, [forbid](bool on) { *forbid = on; });
            column->addWidget(option);
            column->addWidget(PlainTextLabel::create(QStringLiteral("勾选后，对方无法重新申请或通过邀请加入。"), ThemeUtil::uiFont(12),
                                                     ThemeUtil::subtitleColor()));
        }
        auto *cancel = new DesktopDialogActionButton(
            {.label = QStringLiteral("取消"), .onPressed = [self] { self.close(); }, .style = DesktopDialogActionStyle::secondary});
        auto *confirm = new DesktopDialogActionButton({.label = QStringLiteral("确认移出"), .onPressed = [self, result, forbid, roomRunning] {
            // The answer is written before closing, since the coroutine reads it once the dialog
            // has closed. The first press settles it, and a further press during the closing
            // changes nothing.
            if (!result->has_value()) *result = roomRunning ? true : *forbid;
            self.close();
        }});
        auto *frame = new StandardDialogFrame({.title = QStringLiteral("移出成员"),
                                               .content = content,
                                               .onClose = [self] { self.close(); },
                                               .actions = {cancel, confirm}});
        frame->setObjectName(QStringLiteral("spellingKickMemberDialog"));
        return frame;
    };
    const DialogHandle handle = DialogLayer::show(std::move(options));
    QCoro::Task<> closed = handle.closed();
    co_await std::move(closed);
    // Still empty when the dialog was closed by cancel or the frame's close, which the caller
    // takes as no.
    co_return *result;
}
