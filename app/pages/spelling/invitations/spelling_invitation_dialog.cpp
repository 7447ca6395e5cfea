/*
 * Builds the invitation dialog and runs the user's answer to it. show() wraps a
 * SpellingInvitationView in a frame; the view keeps its state in m_busy and m_errorText and
 * redraws through apply(), after each tick that finds time left and around each answer. answer()
 * starts the accept or decline callback in a detached coroutine, whose result comes back only if
 * the view still exists. The view does not close the dialog itself: that is left to the holder of
 * the handle and to the callbacks.
 */
#include "pages/spelling/invitations/spelling_invitation_dialog.h"

#include "core/async.h"
#include "core/clock.h"
#include "pages/spelling/invitations/room_invitation_logic.h"
#include "utils/theme_util.h"
#include "widget/avatar_with_frame.h"
#include "widget/desktop_dialog_action_button.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/plain_text_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

// Defined here so that the header need not include the clock. The view's destructor must stay in
// this file as well, because unique_ptr needs the complete type to delete it.
struct SpellingInvitationView::Ticker {
    core::TimerHandle timer;
};

namespace {

// Text of blanks only counts as missing, but other text is returned untrimmed: "  " gives the
// fallback, " A " stays " A ".
QString orDefault(const std::optional<QString> &text, const QString &fallback)
{
    return text && !text->trimmed().isEmpty() ? *text : fallback;
}

QLabel *invitationValue(const QString &text)
{
    QLabel *label = PlainTextLabel::create(text, ThemeUtil::uiFont(13), ThemeUtil::titleColor());
    label->setWordWrap(true);
    // Caps the value at two lines, so a long remark cannot stretch the dialog: a line spacing of
    // 17 gives 2 * 17 + 2 = 36 pixels.
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * 2 + 2);
    return label;
}

QCoro::Task<> runAnswer(SpellingInvitationDialog::Answer answer, std::weak_ptr<bool> alive, QPointer<SpellingInvitationView> view,
                        std::function<void(const std::optional<QString> &)> done)
{
    // The callback is a copy held in this coroutine's frame, so whatever it captured stays alive
    // until its task ends, even if the view goes first.
    QCoro::Task<std::optional<QString>> running = answer();
    const std::optional<QString> result = co_await std::move(running);
    // The view may have been destroyed during the wait, and done holds a bare pointer to it, so it
    // must not be called then.
    if (alive.expired() || !view) co_return;
    done(result);
}

} // namespace

QString SpellingInvitationDialog::countdownText(qint64 remainingMs)
{
    // Whole seconds, rounded down: 59999 ms shows "00:59", 3725000 ms is 3725 s and shows "62:05",
    // and a negative time shows "00:00".
    const qint64 seconds = std::max<qint64>(0, remainingMs) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

DialogHandle SpellingInvitationDialog::show(const RoomInvitationEntity &invitation, Answer accept, Answer decline,
                                            std::function<void()> expired)
{
    DialogOptions options;
    options.tag = QString::fromLatin1(RoomInvitationLogic::kDialogTag);
    options.maskColor = QColor(0, 0, 0, 64);
    options.clickMaskDismiss = false;
    options.backDismiss = false;
    options.onBackRequest = [] {};
    options.permanent = true;
    options.bindPage = false;
    options.animation = DialogAnimation::Fade;
    // The builder owns copies of the invitation and the callbacks, so it does not depend on the
    // caller's reference staying valid.
    options.builder = [invitation, accept, decline, expired](const DialogHandle &) -> QWidget * {
        auto *view = new SpellingInvitationView(invitation, accept, decline, expired);
        auto *frame = new StandardDialogFrame({.title = QStringLiteral("好友拼字邀请"),
                                               .content = view,
                                               .windowFit = StandardDialogFrame::WindowFit{.width = kWidth, .maxHeight = 600}});
        frame->setObjectName(QStringLiteral("globalRoomInvitationDialog"));
        // Only an answer, the expiry, a withdrawal or a logout closes an invitation: no
        // close control that would leave it neither answered nor closed.
        if (QWidget *close = frame->closeButton()) {
            // The hidden button keeps its space, so the rest of the title bar does not shift.
            QSizePolicy keepPlace = close->sizePolicy();
            keepPlace.setRetainSizeWhenHidden(true);
            close->setSizePolicy(keepPlace);
            close->hide();
        }
        return frame;
    };
    return DialogLayer::show(std::move(options));
}

SpellingInvitationView::SpellingInvitationView(RoomInvitationEntity invitation, SpellingInvitationDialog::Answer accept,
                                               SpellingInvitationDialog::Answer decline, std::function<void()> expired,
                                               QWidget *parent)
    : QWidget(parent), m_invitation(std::move(invitation)), m_accept(std::move(accept)), m_decline(std::move(decline)),
      m_expired(std::move(expired)), m_ticker(std::make_unique<Ticker>())
{
    setObjectName(QStringLiteral("spellingInvitationView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 8);
    column->setSpacing(12);

    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    // Only an explicit false marks the avatar as unavailable; an unset value counts as available.
    head->addWidget(new AvatarWithFrame({.avatarUrl = m_invitation.inviterAvatar.value_or(QString()),
                                         .avatarAvailable = m_invitation.inviterAvatarAvailable != false,
                                         .avatarFrame = m_invitation.inviterAvatarFrame(),
                                         .size = 50,
                                         .frameScale = 1.18}));
    QLabel *who = PlainTextLabel::create(
        QStringLiteral("「%1」邀请你一起拼字").arg(orDefault(m_invitation.inviterNick, QStringLiteral("好友"))),
        ThemeUtil::uiFont(15, QFont::Medium), ThemeUtil::titleColor());
    who->setWordWrap(true);
    head->addWidget(who, 1);
    column->addLayout(head);

    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("spellingInvitationBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    // The selector names the box, so the background and the rounded corners do not spread to the
    // labels inside it.
    box->setStyleSheet(QStringLiteral("#spellingInvitationBox{background:%1;border-radius:8px;}").arg(ThemeUtil::pageBgColor().name()));
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(12, 10, 12, 10);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    // Mode "2" counts the target in minutes, any other or missing mode in characters. Mode "2"
    // with target 30 and 2 of 4 members reads "30分钟 · 2/4人"; missing numbers show as 0.
    const QString unit = m_invitation.roomMode == QLatin1String("2") ? QStringLiteral("分钟") : QStringLiteral("字");
    const QString target = QStringLiteral("%1%2 · %3/%4人")
                               .arg(m_invitation.roomTarget.value_or(0))
                               .arg(unit)
                               .arg(m_invitation.currentUserCount.value_or(0))
                               .arg(m_invitation.maxUserCount.value_or(0));
    const QList<QPair<QString, QString>> rows{
        {QStringLiteral("房间"), orDefault(m_invitation.roomName, QStringLiteral("未命名房间"))},
        {QStringLiteral("简介"), orDefault(m_invitation.roomRemark, QStringLiteral("一起专注完成今天的写作目标"))},
        {QStringLiteral("目标"), target}};
    for (int i = 0; i < rows.size(); ++i) {
        QLabel *label = PlainTextLabel::create(rows[i].first, ThemeUtil::uiFont(13), ThemeUtil::subtitleColor());
        label->setFixedWidth(42);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(label, i, 0);
        grid->addWidget(invitationValue(rows[i].second), i, 1);
    }
    column->addWidget(box);
    if (m_invitation.passwordProtected == true)
        column->addWidget(PlainTextLabel::create(QStringLiteral("通过好友邀请加入，无需输入房间密码"), ThemeUtil::uiFont(12),
                                                 ThemeUtil::featuredColor()));
    m_countdown = PlainTextLabel::create(QString(), ThemeUtil::uiFont(12), ThemeUtil::subtitleColor());
    column->addWidget(m_countdown);
    m_error = PlainTextLabel::create(QString(), ThemeUtil::uiFont(12), ThemeUtil::errorColor());
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    column->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_decline_button = new DesktopDialogActionButton({.label = QStringLiteral("暂不加入"), .style = DesktopDialogActionStyle::secondary});
    m_join = new DesktopDialogActionButton({.label = QStringLiteral("加入房间")});
    buttons->addWidget(m_decline_button);
    buttons->addWidget(m_join);
    column->addLayout(buttons);

    m_ticker->timer = core::Scheduler::instance().every(1000, [this] { tick(); }, this);
    // Must come last, since apply() writes to the labels and buttons created above; it also fills
    // in the countdown without waiting for a tick.
    apply();
}

SpellingInvitationView::~SpellingInvitationView()
{
    *m_alive = false;
}

// A missing or unreadable expiry gives 0, and a past one a negative number: expiry 5000 at time
// 8000 gives -3000. Callers therefore test for <= 0 or clamp.
qint64 SpellingInvitationView::remainingMs() const
{
    try {
        if (const auto expiry = m_invitation.expiration()) return expiry->toMSecsSinceEpoch() - core::Clock::instance().nowMs();
    } catch (const RoomInvitationExpiryError &) {
    }
    return 0;
}

void SpellingInvitationView::tick()
{
    const qint64 remaining = remainingMs();
    if (remaining <= 0) {
        // The timer is stopped before the callback, so later ticks cannot report the expiry again.
        // The callback may close the dialog and destroy the view, so nothing here touches a member
        // after it.
        m_ticker->timer.cancel();
        if (m_expired) m_expired();
        return;
    }
    apply();
}

void SpellingInvitationView::apply()
{
    const qint64 remaining = remainingMs();
    m_countdown->setText(QStringLiteral("邀请将在 %1 后失效").arg(SpellingInvitationDialog::countdownText(remaining)));
    m_error->setText(m_errorText);
    m_error->setVisible(!m_errorText.isEmpty());
    // While an answer runs both buttons get an empty handler, so neither can start a second one;
    // the next apply() with m_busy false puts the handlers back.
    m_decline_button->setOnPressed(m_busy ? std::function<void()>{} : [this] { answer(false); });
    m_join->setOnPressed(m_busy ? std::function<void()>{} : [this] { answer(true); });
    m_join->setLabel(m_busy ? QStringLiteral("正在加入") : QStringLiteral("加入房间"));
}

void SpellingInvitationView::answer(bool accepting)
{
    if (m_busy) return;
    const SpellingInvitationDialog::Answer run = accepting ? m_accept : m_decline;
    // Tested before m_busy is set: with no callback there would be no result to clear the flag
    // again.
    if (!run) return;
    // Must be set before the coroutine starts. A QCoro task runs at once up to its first
    // suspension, so an answer that does not wait may already call done inside spawnDetached().
    m_busy = true;
    m_errorText.clear();
    apply();
    QPointer<SpellingInvitationView> view(this);
    // No value means the answer succeeded, and the error line is then emptied and hidden. Either
    // way the buttons work again, so after a failure the user can retry in the same dialog.
    auto done = [this](const std::optional<QString> &error) {
        m_busy = false;
        m_errorText = error.value_or(QString());
        apply();
    };
    core::spawnDetached(runAnswer(run, m_alive, view, done), QStringLiteral("SpellingInvitation.answer"));
}
