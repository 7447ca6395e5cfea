/*
 * Builds the invitation dialog with its three tabs, the user's code, the invited users and the
 * rewards, on top of an InviteLogic that holds the data and runs the requests. Buttons call the
 * logic or switch the tab; a change reported through onChanged requests a rebuild, and apply()
 * then clears the tab row and the body and builds them anew from the logic's state. The code field
 * alone survives these rebuilds and must leave the layout before each of them. Button callbacks
 * reach the content through a QPointer and the logic through a weak_ptr, as either may be gone by
 * then.
 */
#include "pages/invite/invite_dialog.h"

#include "core/async.h"
#include "pages/circle/circle_community_dialog_openers.h"
#include "pages/invite/invite_poster_dialog.h"
#include "pages/invite/invite_rules.h"
#include "pages/points/points_parts.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/avatar_with_frame.h"
#include "widget/decoration/user_center_parts.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/empty_data_placeholder.h"
#include "widget/hud_util.h"
#include "widget/user/user_nickname.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

void inviteToast(const QString &message)
{
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("InviteDialog.toast"));
}

// The bordered box behind the figures, the code, the inviter and the reward stages. It paints the
// frame only; whoever creates one adds the layout and its margins.
class InviteCard : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ThemeUtil::containerSeparatorColor(), 1));
        p.setBrush(ThemeUtil::pageBgColor());
        // Inset by half the pen width, so the 1-pixel border isn't cut at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

// A flat bar for a share from 0 to 1. The value is fixed at construction; new progress appears as
// a new bar in the next rebuild.
class InviteProgressBar : public QWidget {
public:
    InviteProgressBar(double value, QColor colour) : m_value(value), m_colour(colour) { setFixedHeight(6); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeUtil::containerSeparatorColor());
        p.drawRoundedRect(QRectF(rect()), 3, 3);
        p.setBrush(m_colour);
        // The clamp keeps the fill inside the track: on a bar 300 wide, 0.4 fills 120, and 7 of 5
        // invited (1.4) fills 300 and no more.
        p.drawRoundedRect(QRectF(0, 0, width() * std::clamp(m_value, 0.0, 1.0), height()), 3, 3);
    }

private:
    double m_value;
    QColor m_colour;
};

// The flag chooses only the look; onTap is handed over in both cases, so whether an inactive
// button reacts is up to PointsActionButton.
QWidget *inviteButton(const QString &label, const QString &name, bool enabled, std::function<void()> onTap, int width = 96)
{
    auto *button = new PointsActionButton(label, QSize(width, 30),
                                          enabled ? PointsActionButton::Look::tappable : PointsActionButton::Look::inactive,
                                          std::move(onTap));
    button->setObjectName(name);
    return button;
}

} // namespace

void InviteDialog::show()
{
    const QString tag = QString::fromLatin1(kTag);
    // One dialog at a time: a second call while the tag is showing does nothing.
    if (DialogLayer::isShowing(tag)) return;
    // Links two callbacks that run at different times: the builder stores the content here and
    // onDismiss reads it later. The inner QPointer turns null if the content is destroyed first,
    // and the dismissal then has nothing left to close.
    auto shown = std::make_shared<QPointer<InviteDialogContent>>();
    DialogLayer::show({.builder = [shown](const DialogHandle &) -> QWidget * {
                           auto *content = new InviteDialogContent;
                           *shown = content;
                           return content;
                       },
                       .alignment = Qt::AlignCenter,
                       .maskColor = QColor(0, 0, 0, 87),
                       .tag = tag,
                       .clickMaskDismiss = true,
                       .onDismiss = [shown] {
                           // The logic is closed on dismissal, without waiting for the widget to
                           // be destroyed. The destructor closes it again, so close() has to
                           // accept a second call.
                           if (*shown) (*shown)->logic()->close();
                       }});
}

InviteDialogContent::InviteDialogContent(QWidget *parent) : DialogCard(InviteDialog::kWidth, parent)
{
    setObjectName(QStringLiteral("inviteDialog"));
    const QSize window = PcScreenUtil::instance().windowSize();
    // The fixed size, or 88 % of the window if that is less: for a window 500 wide the limit is
    // 440. A window size of 0 would shrink the dialog to nothing, so the constants are then used
    // as they are.
    const int width = window.width() > 0 ? std::min(InviteDialog::kWidth, int(window.width() * 0.88)) : InviteDialog::kWidth;
    const int height = window.height() > 0 ? std::min(InviteDialog::kHeight, int(window.height() * 0.88)) : InviteDialog::kHeight;
    setMaxCardWidth(width);
    // The margin is added on both sides, so that width and height hold for the card inside it.
    setFixedSize(width + 2 * shadowMargin(), height + 2 * shadowMargin());

    // These hooks capture nothing of the dialog, so the logic can still call them when a running
    // coroutine has kept it alive past the dialog's end.
    m_logic = InviteLogic::create({.toast = [](QString m) { inviteToast(m); },
                                   .showLoading = [](QString m) {
                                       core::spawnDetached(HUDUtil::showLoading(m), QStringLiteral("InviteDialog.loading"));
                                   },
                                   .dismissLoading = [] {
                                       core::spawnDetached(HUDUtil::dismiss(), QStringLiteral("InviteDialog.loading"));
                                   }});
    QPointer<InviteDialogContent> self(this);
    // Both sources of change, the logic and selectTab(), go through this one object, which calls
    // apply().
    m_rebuild = std::make_unique<DeferredRebuild>(this, [self] {
        if (self) self->apply();
    });
    // Guarded because the logic can outlive the dialog: bind() hands a shared_ptr to its
    // coroutine, and a change reported after that must not reach a destroyed widget.
    m_logic->onChanged = [self] {
        if (self) self->m_rebuild->request();
    };

    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);
    const QString tag = QString::fromLatin1(InviteDialog::kTag);
    const DialogCloser close = closeOnceThen(tag, QStringLiteral("InviteDialog"));
    // Held weakly, so a button doesn't prolong the life of the logic; a tap that comes too late
    // finds nothing and does nothing.
    const std::weak_ptr<InviteLogic> weak = m_logic;
    column->addWidget(pointsTopBar(QStringLiteral("邀请有礼"), [close] { close(nullptr); },
                                   {pointsLink(QStringLiteral("刷新"), QStringLiteral("inviteRefresh"), [weak] {
                                       if (const auto logic = weak.lock())
                                           core::spawnDetached(logic->refreshAll(), QStringLiteral("InviteDialog.refresh"));
                                   })}));

    // The field outlives the rebuilds of the code tab, so what is typed stays.
    m_codeField = new QLineEdit;
    m_codeField->setObjectName(QStringLiteral("inviteCodeField"));
    m_codeField->setPlaceholderText(QStringLiteral("输入对方邀请码"));
    m_codeField->setFont(ThemeUtil::uiFont(14));
    m_codeField->setAlignment(Qt::AlignCenter);
    m_codeField->setFixedHeight(34);
    m_codeField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; border: 1px solid %2; border-radius: 6px; }")
                                   .arg(ThemeUtil::titleColor().name(QColor::HexArgb),
                                        ThemeUtil::containerSeparatorColor().name(QColor::HexArgb)));
    // textEdited is sent for the user's typing and not for setText(), so writing the filtered text
    // back doesn't call this again. The comparison matters too: setText() moves the cursor to the
    // end, which would disturb typing in the middle of a valid code.
    QObject::connect(m_codeField, &QLineEdit::textEdited, m_codeField, [field = m_codeField](const QString &text) {
        const QString kept = InviteRules::filterInviteCode(text);
        if (kept != text) field->setText(kept);
    });
    QObject::connect(m_codeField, &QLineEdit::returnPressed, this, [self] {
        if (self) self->bind();
    });
    // Parked hidden on the dialog until buildCodeTab() puts it into a row. With the dialog as its
    // parent it is also deleted along with it.
    m_codeField->hide();
    m_codeField->setParent(this);

    auto *tabs = new QWidget;
    m_tabs = tabs;
    // This layout and m_body last as long as the dialog; apply() replaces only what is inside
    // them.
    m_tabRow = new QVBoxLayout(tabs);
    m_tabRow->setContentsMargins(24, 0, 24, 8);
    column->addWidget(tabs);
    m_spinner = pointsLabel(QStringLiteral("加载中…"), 12, QFont::Normal, ThemeUtil::subtitleColor());
    m_spinner->setObjectName(QStringLiteral("inviteLoading"));
    // The cast holds only while m_spinner is filled with the label made just above; another kind
    // of widget here would break it.
    static_cast<QLabel *>(m_spinner)->setAlignment(Qt::AlignCenter);
    column->addWidget(m_spinner, 1);
    auto *inner = new QWidget;
    m_body = new QVBoxLayout(inner);
    m_body->setContentsMargins(24, 4, 24, 24);
    m_body->setSpacing(12);
    m_scroll = pointsScrollArea(inner);
    // Has the same stretch as the loading line; apply() shows one of the two at a time, so they
    // take turns in the same space.
    column->addWidget(m_scroll, 1);

    // Gives the dialog a complete first state before the loads start. onChanged is already set at
    // this point, so a load that reports at once is heard as well.
    apply();
    core::spawnDetached(m_logic->loadHome(), QStringLiteral("InviteDialog.home"));
    // Invited users are fetched right away and not on opening their tab. The button for more calls
    // the same method with false.
    core::spawnDetached(m_logic->loadInvitees(true), QStringLiteral("InviteDialog.invitees"));
}

InviteDialogContent::~InviteDialogContent()
{
    // Closed explicitly, because dropping m_logic isn't enough: a coroutine may still hold a
    // shared_ptr to it.
    m_logic->close();
}

void InviteDialogContent::selectTab(Tab tab)
{
    if (m_tab == tab) return;
    m_tab = tab;
    // Requested and not run directly: apply() clears the row holding the chip whose click is being
    // handled right now.
    m_rebuild->request();
}

void InviteDialogContent::bind()
{
    // A guarded pointer, because the coroutine below looks at the field again after the request,
    // when the dialog may be closed.
    QPointer<QLineEdit> field = m_codeField;
    field->clearFocus();
    const auto logic = m_logic;
    // The lambda captures nothing on purpose. Parameters are copied into the coroutine's frame and
    // live as long as it does, while captures belong to the lambda object, which is gone when
    // bind() returns.
    auto run = [](std::shared_ptr<InviteLogic> l, QPointer<QLineEdit> f, QString code) -> QCoro::Task<> {
        QCoro::Task<bool> binding = l->bindInviteCode(code);
        const bool bound = co_await std::move(binding);
        // Only a successful binding empties the field; after a failure the code stays there to be
        // corrected.
        if (bound && f) f->clear();
    };
    // The text is read now, so typing during the request doesn't change the code being sent.
    core::spawnDetached(run(logic, field, field->text()), QStringLiteral("InviteDialog.bind"));
}

void InviteDialogContent::apply()
{
    // The loading line is for a load without any home data yet. A refresh that still has the
    // earlier data keeps the tabs on screen.
    const bool spinning = m_logic->isHomeLoading() && !m_logic->home();
    m_spinner->setVisible(spinning);
    m_scroll->setVisible(!spinning);
    m_tabs->setVisible(!spinning);
    // Keep the field: it leaves the layout before the widgets around it go.
    m_codeField->setParent(this);
    // Stays hidden unless buildCodeTab() shows it again, which happens only on the code tab of a
    // user who can still enter a code.
    m_codeField->hide();
    clearLayoutWidgets(m_tabRow);
    clearLayoutWidgets(m_body);
    // Returns after the clearing, not before it, so no outdated widgets remain in the hidden
    // areas.
    if (spinning) return;
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    // The labels hold Chinese text and are read as UTF-8 below; the object names are plain ASCII,
    // for which Latin-1 is enough.
    const struct {
        Tab tab;
        const char *label;
        const char *name;
    } tabs[] = {{Tab::code, "邀请码", "inviteCodeTab"}, {Tab::invitees, "邀请用户", "inviteUsersTab"}, {Tab::rewards, "奖励", "inviteRewardsTab"}};
    QPointer<InviteDialogContent> self(this);
    for (const auto &t : tabs) {
        // A copy for the callback, since t refers to the local table, which is gone once apply()
        // returns.
        const Tab tab = t.tab;
        auto *chip = new PointsActionButton(QString::fromUtf8(t.label), QSize(96, 32),
                                            m_tab == tab ? PointsActionButton::Look::tappable : PointsActionButton::Look::framed,
                                            [self, tab] {
                                                if (self) self->selectTab(tab);
                                            });
        chip->setObjectName(QString::fromLatin1(t.name));
        line->addWidget(chip);
    }
    line->addStretch(1);
    m_tabRow->addWidget(row);
    // Only the selected pane is built. Switching tabs discards it, so anything that must last
    // belongs in the logic or, like the code field, in the dialog.
    switch (m_tab) {
    case Tab::code: m_body->addWidget(buildCodeTab()); break;
    case Tab::invitees: m_body->addWidget(buildInviteesTab()); break;
    case Tab::rewards: m_body->addWidget(buildRewardsTab()); break;
    }
    // Takes up the free height, so a short pane stays at the top.
    m_body->addStretch(1);
}

QWidget *InviteDialogContent::buildCodeTab()
{
    // May be empty, for example after a failed load; the figures then read 0 and the code "-".
    const std::optional<InviteHomeEntity> &home = m_logic->home();
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("inviteCodePane"));
    auto *column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *metrics = new QHBoxLayout;
    metrics->setSpacing(12);
    const QList<InviteRewardStageEntity> stages = home ? home->rewardStages : QList<InviteRewardStageEntity>();
    // With 3 people invited and 4 stages, 1 of them claimable, the cards read 3 人, 1 项 and 4 个.
    const struct {
        QString value;
        const char *label;
        QRgb colour;
    } cards[] = {{QStringLiteral("%1 人").arg(home ? home->invitedCount.value_or(0) : 0), "已邀请", 0xFF0099FF},
                 {QStringLiteral("%1 项").arg(InviteRules::claimableCount(stages)), "待领取奖励", 0xFFFFA33A},
                 {QStringLiteral("%1 个").arg(stages.size()), "奖励阶段", 0xFF18A67A}};
    for (const auto &c : cards) {
        auto *card = new InviteCard;
        card->setObjectName(QStringLiteral("inviteMetric"));
        auto *inner = new QVBoxLayout(card);
        inner->setContentsMargins(16, 12, 16, 12);
        auto *value = pointsLabel(c.value, 22, QFont::Bold, QColor::fromRgba(c.colour));
        value->setObjectName(QStringLiteral("inviteMetricValue"));
        inner->addWidget(value);
        inner->addWidget(pointsLabel(QString::fromUtf8(c.label), 12, QFont::Normal, ThemeUtil::subtitleColor()));
        metrics->addWidget(card, 1);
    }
    column->addLayout(metrics);

    // Missing home data and a missing field both end as an empty string, so the copy callbacks
    // have a single case to test.
    const QString code = home ? home->inviteCode.value_or(QString()) : QString();
    const QString url = home ? home->inviteUrl.value_or(QString()) : QString();
    auto *codeCard = new InviteCard;
    auto *codeColumn = new QVBoxLayout(codeCard);
    codeColumn->setContentsMargins(18, 14, 18, 14);
    codeColumn->setSpacing(8);
    codeColumn->addWidget(pointsLabel(QStringLiteral("我的邀请码"), 14, QFont::Medium, ThemeUtil::titleColor()));
    auto *codeLine = new QHBoxLayout;
    auto *codeText = pointsLabel(code.isEmpty() ? QStringLiteral("-") : code, 26, QFont::Bold, ThemeUtil::titleColor());
    codeText->setObjectName(QStringLiteral("inviteCodeText"));
    codeText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    codeLine->addWidget(codeText, 1);
    codeLine->addWidget(inviteButton(QStringLiteral("复制邀请码"), QStringLiteral("inviteCopyCode"), true, [code] {
        // Nothing to copy: the clipboard keeps its content and no toast claims otherwise.
        if (code.isEmpty()) return;
        QApplication::clipboard()->setText(code);
        inviteToast(QStringLiteral("已复制邀请码"));
    }));
    // home is a reference into the logic, but the capture copies the entity, so the poster shows
    // the data this tab was built from even if a refresh replaces it before the tap.
    codeLine->addWidget(inviteButton(QStringLiteral("生成图片"), QStringLiteral("invitePoster"), true, [home] {
        if (home) core::spawnDetached(InvitePosterDialog::show(*home), QStringLiteral("InviteDialog.poster"));
    }));
    codeColumn->addLayout(codeLine);
    auto *note = pointsLabel(QStringLiteral("好友安装并登录后，在邀请页填写你的邀请码，即会计入你的邀请人数。"), 12, QFont::Normal,
                             ThemeUtil::subtitleColor());
    note->setWordWrap(true);
    codeColumn->addWidget(note);
    auto *copyLink = new PointsActionButton(QStringLiteral("复制邀请链接"), QSize(120, 30), PointsActionButton::Look::framed, [url] {
        if (url.isEmpty()) return;
        // What is copied is the text shareText() makes from the link, not the link alone.
        QApplication::clipboard()->setText(InviteRules::shareText(url));
        inviteToast(QStringLiteral("已复制邀请链接"));
    });
    copyLink->setObjectName(QStringLiteral("inviteCopyLink"));
    codeColumn->addWidget(copyLink, 0, Qt::AlignLeft);
    column->addWidget(codeCard);

    auto *relation = new InviteCard;
    auto *relationColumn = new QVBoxLayout(relation);
    relationColumn->setContentsMargins(18, 14, 18, 14);
    relationColumn->setSpacing(8);
    // The entry field is offered only for an explicit true; any other value, or no home data,
    // leads to the inviter card.
    if (home && home->canBindInviteCode == true) {
        relation->setObjectName(QStringLiteral("inviteBindCard"));
        relationColumn->addWidget(pointsLabel(QStringLiteral("填写邀请人的邀请码"), 14, QFont::Medium, ThemeUtil::titleColor()));
        auto *bindLine = new QHBoxLayout;
        // Undoes the hide() in apply(). Adding the field to this row makes the card its parent,
        // which is why apply() has to take it back before clearing: otherwise it would be deleted
        // with the card, along with the typed text.
        m_codeField->show();
        bindLine->addWidget(m_codeField, 1);
        QPointer<InviteDialogContent> self(this);
        // While a binding runs, the button reads 提交中 and looks inactive; a later rebuild brings
        // the normal one back.
        bindLine->addWidget(inviteButton(m_logic->isBinding() ? QStringLiteral("提交中") : QStringLiteral("提交"),
                                         QStringLiteral("inviteBindButton"), !m_logic->isBinding(), [self] {
                                             if (self) self->bind();
                                         }, 76));
        relationColumn->addLayout(bindLine);
        auto *bindNote = pointsLabel(QStringLiteral("每个账号只能填写一次。填写后会成为对方的被邀请用户，后续不可自行修改。"), 12,
                                     QFont::Normal, ThemeUtil::subtitleColor());
        bindNote->setWordWrap(true);
        relationColumn->addWidget(bindNote);
    } else {
        relation->setObjectName(QStringLiteral("inviterCard"));
        relationColumn->addWidget(pointsLabel(QStringLiteral("我的邀请人"), 14, QFont::Medium, ThemeUtil::titleColor()));
        // Without inviter data a plain sentence takes the place of the avatar, name and time.
        if (home && home->inviter) {
            const InviteUserEntity &inviter = *home->inviter;
            auto *line = new QHBoxLayout;
            line->setSpacing(10);
            // An unset avatarAvailable counts as true and an unset nick gets a fixed fallback
            // name, here and in the list of invited users.
            line->addWidget(new AvatarWithFrame({.avatarUrl = inviter.avatar.value_or(QString()),
                                                 .avatarAvailable = inviter.avatarAvailable.value_or(true),
                                                 .avatarFrame = inviter.avatarFrame(),
                                                 .size = 42,
                                                 .frameScale = 1.18}));
            auto *texts = new QVBoxLayout;
            texts->addWidget(new UserNickname({.text = inviter.nick.value_or(QStringLiteral("Sorvantine用户")),
                                               .userId = inviter.userId,
                                               .vipActive = inviter.vipActive}));
            texts->addWidget(pointsLabel(QStringLiteral("绑定时间 ") + InviteRules::timeText(inviter.bindAt), 12, QFont::Normal,
                                         ThemeUtil::subtitleColor()));
            line->addLayout(texts, 1);
            relationColumn->addLayout(line);
        } else {
            relationColumn->addWidget(pointsLabel(QStringLiteral("已填写过邀请码，当前邀请关系已由后台处理。"), 12, QFont::Normal,
                                                  ThemeUtil::subtitleColor()));
        }
    }
    column->addWidget(relation);
    return tab;
}

QWidget *InviteDialogContent::buildInviteesTab()
{
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("inviteUsersPane"));
    auto *column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // A reference into the logic's list, good for this build only. The row callbacks run later and
    // therefore copy their user.
    const QList<InviteUserEntity> &users = m_logic->invitees();
    if (users.isEmpty()) {
        // An empty list has two meanings: a load still running, or nobody invited. The placeholder
        // must not appear during the first.
        if (m_logic->isInviteesLoading()) {
            column->addWidget(pointsLabel(QStringLiteral("加载中…"), 12, QFont::Normal, ThemeUtil::subtitleColor()));
        } else {
            auto *empty = new EmptyDataPlaceholder(QStringLiteral("暂无邀请用户"));
            empty->setObjectName(QStringLiteral("inviteUsersEmpty"));
            empty->setFixedHeight(220);
            column->addWidget(empty);
        }
        return tab;
    }
    for (const InviteUserEntity &user : users) {
        auto *row = new UserCenterTapWidget([user] {
            // An invitee with a community account opens that user's profile.
            if (user.hasProfile()) std::make_shared<CircleCommunityDialogOpeners>()->openUserProfile(*user.userId, {}, {});
        });
        row->setObjectName(QStringLiteral("inviteUserRow"));
        row->setFixedHeight(54);
        // The hand cursor follows the same test as the callback, so a row that opens nothing
        // doesn't look clickable. hasProfile() must imply a set userId, because the callback
        // dereferences it.
        if (user.hasProfile()) row->setCursor(Qt::PointingHandCursor);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(4, 4, 4, 4);
        line->setSpacing(10);
        line->addWidget(new AvatarWithFrame({.avatarUrl = user.avatar.value_or(QString()),
                                             .avatarAvailable = user.avatarAvailable.value_or(true),
                                             .avatarFrame = user.avatarFrame(),
                                             .size = 38,
                                             .frameScale = 1.18}));
        line->addWidget(new UserNickname({.text = user.nick.value_or(QStringLiteral("Sorvantine用户")),
                                          .userId = user.userId,
                                          .vipActive = user.vipActive}),
                        1);
        line->addWidget(pointsLabel(InviteRules::timeText(user.bindAt), 12, QFont::Normal, ThemeUtil::subtitleColor()));
        column->addWidget(row);
    }
    // Reached only with at least one user in the list; the empty case has returned above.
    if (m_logic->hasMore()) {
        const std::weak_ptr<InviteLogic> weak = m_logic;
        // Text and look follow the same loading flag, so the button can't say 加载中 and still look
        // ready.
        auto *more = new PointsActionButton(m_logic->isInviteesLoading() ? QStringLiteral("加载中") : QStringLiteral("加载更多"),
                                            QSize(120, 30),
                                            m_logic->isInviteesLoading() ? PointsActionButton::Look::inactive
                                                                         : PointsActionButton::Look::framed,
                                            [weak] {
                                                if (const auto logic = weak.lock())
                                                    core::spawnDetached(logic->loadInvitees(false), QStringLiteral("InviteDialog.more"));
                                            });
        more->setObjectName(QStringLiteral("inviteMore"));
        column->addWidget(more, 0, Qt::AlignHCenter);
    } else {
        column->addSpacing(6);
    }
    return tab;
}

QWidget *InviteDialogContent::buildRewardsTab()
{
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("inviteRewardsPane"));
    auto *column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const std::optional<InviteHomeEntity> &home = m_logic->home();
    // Past this test home can be dereferenced, and there is at least one stage to show.
    if (!home || home->rewardStages.isEmpty()) {
        auto *empty = new EmptyDataPlaceholder(QStringLiteral("暂无邀请奖励"));
        empty->setObjectName(QStringLiteral("inviteRewardsEmpty"));
        empty->setFixedHeight(220);
        column->addWidget(empty);
        return tab;
    }
    column->addWidget(pointsLabel(QStringLiteral("当前已邀请 %1 人，达到阶段门槛后可手动领取一次积分奖励。").arg(home->invitedCount.value_or(0)),
                                  12, QFont::Normal, ThemeUtil::subtitleColor()));
    // Read once for the whole list. The chip fills keep this theme until the next rebuild, whereas
    // InviteCard asks for its colours at each paint.
    const bool dark = ThemeUtil::isDarkMode();
    const std::weak_ptr<InviteLogic> weak = m_logic;
    for (const InviteRewardStageEntity &stage : home->rewardStages) {
        auto *card = new InviteCard;
        card->setObjectName(QStringLiteral("inviteStage"));
        auto *inner = new QVBoxLayout(card);
        inner->setContentsMargins(18, 12, 18, 12);
        inner->setSpacing(6);
        auto *top = new QHBoxLayout;
        top->addWidget(pointsLabel(stage.stageName.value_or(QStringLiteral("邀请奖励")), 14, QFont::Medium, ThemeUtil::titleColor()), 1);
        // One state decides the chip's text, colour and fill and the colour of the bar, so these
        // can't contradict each other.
        const InviteRules::StageState state = InviteRules::stageState(stage);
        auto *chip = pointsLabel(InviteRules::chipText(state), 11, QFont::Medium, InviteRules::chipColor(state));
        chip->setObjectName(QStringLiteral("inviteStageChip"));
        chip->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 9px; padding: 1px 8px; }")
                                .arg(InviteRules::chipFill(state, dark).name(QColor::HexArgb)));
        top->addWidget(chip);
        inner->addLayout(top);
        inner->addWidget(pointsLabel(InviteRules::stageDescription(stage), 12, QFont::Normal, ThemeUtil::subtitleColor()));
        const InviteRules::StageProgress progress = InviteRules::stageProgress(stage, home->invitedCount);
        // Both numbers are converted before the division, since 3 / 5 in whole numbers would be 0
        // and not 0.6. Blue marks a stage in progress, green any other state.
        inner->addWidget(new InviteProgressBar(double(progress.progress) / double(progress.required),
                                               state == InviteRules::StageState::inProgress ? QColor::fromRgba(0xFF0099FF)
                                                                                            : QColor::fromRgba(0xFF18A67A)));
        auto *bottom = new QHBoxLayout;
        bottom->addWidget(pointsLabel(InviteRules::progressText(progress), 12, QFont::Normal, ThemeUtil::subtitleColor()), 1);
        // isClaiming() isn't tied to a stage: the same flag goes into the rules for each button,
        // so one running claim can affect them all.
        auto *claim = inviteButton(InviteRules::claimButtonText(stage, m_logic->isClaiming()), QStringLiteral("inviteClaim"),
                                   InviteRules::claimButtonEnabled(stage, m_logic->isClaiming()), [weak, stage] {
                                       // The callback works on its own copy of the stage, because
                                       // the list it came from may be replaced before the tap.
                                       if (const auto logic = weak.lock())
                                           core::spawnDetached(logic->claimReward(stage), QStringLiteral("InviteDialog.claim"));
                                   }, 76);
        bottom->addWidget(claim);
        inner->addLayout(bottom);
        column->addWidget(card);
    }
    return tab;
}
