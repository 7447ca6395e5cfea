/*
 * Builds a community user's profile as a dialog: a top bar, a side panel with the person's data
 * and an activity list, plus small cards for statistics and further actions. The content widget
 * creates a logic object, gives it callbacks and starts it; state changes come back through
 * onRebuild to apply(), which refreshes the three areas. The side panel is replaced as a whole
 * when a signature of its inputs changes. User actions go the other way, mostly through callbacks
 * that hold the logic weakly. Object names and properties set while building let the lookup
 * methods read the panel back.
 */
#include "pages/circle/profile/circle_user_profile_dialog.h"

#include "core/async.h"
#include "data/account/account.h"
#include "pages/circle/circle_community_dialogs.h"
#include "pages/circle/profile/circle_user_profile_logic.h"
#include "pages/circle/kit/circle_dialog_kit.h"
#include "pages/circle/kit/circle_hover.h"
#include "pages/circle/kit/circle_layout.h"
#include "pages/circle/kit/circle_user_identity.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_action_button.h"
#include "pages/circle/kit/circle_author_avatar.h"
#include "pages/circle/kit/circle_author_badge_icon.h"
#include "pages/circle/kit/circle_labels.h"
#include "pages/circle/kit/circle_paged_list_dialog.h"
#include "pages/circle/kit/circle_panel_card.h"
#include "pages/circle/kit/circle_svg_icon.h"
#include "pages/learning/learning_style.h"
#include "utils/theme_util.h"
#include "widget/account/account_refresh_binding.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/empty_data_placeholder.h"
#include "widget/plain_text_label.h"
#include "widget/separator_line.h"
#include "widget/user/user_nickname.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

const QString kPersonIcon = QStringLiteral("assets/svgs/person.svg");
const QString kPeopleIcon = QStringLiteral("assets/svgs/circle_people.svg");
const QString kMedalIcon = QStringLiteral("assets/svgs/circle_medal.svg");
const QString kSparkleIcon = QStringLiteral("assets/svgs/sparkle.svg");

// Starts the dismissal as a detached task, so the caller goes on before the dialog has closed. A
// tag that is not showing is ignored.
void closeProfileDialog(const QString &tag)
{
    if (DialogLayer::isShowing(tag)) core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("CircleUserProfile"));
}

// A clickable strip with a hover fill: the relation rows, the more-actions tiles, the
// comment cards.
class ProfileTapRow : public CircleHoverable<QWidget> {
public:
    ProfileTapRow(std::function<void()> onTap, QColor hover, double radius, bool bordered, QWidget *parent = nullptr)
        : CircleHoverable<QWidget>(parent), m_onTap(std::move(onTap)), m_hoverColour(hover), m_radius(radius), m_bordered(bordered)
    {
        setCursor(Qt::PointingHandCursor);
        // With this attribute Qt repaints the widget when the pointer enters or leaves, which the
        // hover fill depends on.
        setAttribute(Qt::WA_Hover);
    }
    void tap()
    {
        if (m_onTap) m_onTap();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Without hover and border nothing is drawn, and the background behind the row shows
        // through.
        if (!hovered() && !m_bordered) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(m_bordered ? QPen(CircleStyle::borderColor(), 1) : Qt::NoPen);
        p.setBrush(hovered() ? m_hoverColour : QColor(Qt::transparent));
        // The half-pixel inset keeps a border one pixel wide inside the widget: at a width of 100
        // the outline runs from 0.5 to 99.5, so neither edge is clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
        QWidget::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onTap;
    QColor m_hoverColour;
    double m_radius;
    bool m_bordered;
};

// A small tinted label; none when its trimmed text is empty.
QWidget *profileChip(const QString &text, bool primary)
{
    // Callers have to expect null. profileBlock() relies on it to leave out the role and gender
    // chips when there is no text for them.
    if (text.trimmed().isEmpty()) return nullptr;
    const QColor key = primary ? CircleDialogKit::accentBlue() : CircleStyle::secondaryTextColor();
    auto *chip = CircleLabels::clearText(text.trimmed(), 11.5, key, QFont::Medium);
    QColor wash = key;
    wash.setAlphaF(primary ? 0.12 : 0.10);
    chip->setObjectName(QStringLiteral("circle_profile_chip"));
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    chip->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 4px; padding: 2px 6px; color: %2; }")
                            .arg(wash.name(QColor::HexArgb), key.name(QColor::HexArgb)));
    return chip;
}

} // namespace

// ---- dialog ----------------------------------------------------------------------------

CircleUserProfileDialog::CircleUserProfileDialog(std::shared_ptr<CircleCommunityDialogs> dialogs, qint64 userId,
                                                 std::function<void()> onChanged, TopicCallback onTopicSelected)
    : dialogs(std::move(dialogs)), userId(userId), onChanged(std::move(onChanged)), onTopicSelected(std::move(onTopicSelected))
{
}

// One tag per user: for id 7 it is the prefix followed by "7". show() opens the dialog under this
// tag and buildFrame() passes the same one as the close tag, so both must go through this method.
QString CircleUserProfileDialog::tagFor(qint64 userId)
{
    return QString::fromLatin1(CircleUserProfileLogic::kDialogTagPrefix) + QString::number(userId);
}

DialogHandle CircleUserProfileDialog::show() const
{
    // The builder captures a copy of the parameters, so it does not depend on how long the object
    // show() was called on lives.
    const CircleUserProfileDialog params = *this;
    return circleShowCentred(
        tagFor(userId), [params](const DialogHandle &) -> QWidget * { return new CircleUserProfileContent(params); },
        QColor(0, 0, 0, 66)); // black at 26 %
}

// Trims and ignores case, so " Male " and "1" both give "男". Any other value gives an empty text,
// for which profileChip() makes no chip.
QString CircleUserProfileDialog::_genderText(const std::optional<QString> &gender)
{
    const QString g = gender.value_or(QString()).trimmed().toLower();
    if (g == QLatin1String("1") || g == QLatin1String("male")) return QStringLiteral("男");
    if (g == QLatin1String("2") || g == QLatin1String("female")) return QStringLiteral("女");
    return {};
}

QString CircleUserProfileDialog::_bioText(const std::optional<QString> &bio)
{
    // A bio made of blanks counts as missing and is replaced by the placeholder text.
    const QString text = bio.value_or(QString()).trimmed();
    return text.isEmpty() ? QString::fromUtf8(kEmptyBio) : text;
}

QString CircleUserProfileDialog::relationCount(std::optional<qint64> count)
{
    // Missing, zero and negative counts all show "-". The dereference is reached when the count is
    // above zero, which implies that it has a value.
    return count.value_or(0) > 0 ? CircleStyle::formatCount(*count) : QStringLiteral("-");
}

// ---- info card -----------------------------------------------------------------------

QWidget *CircleProfileInfoDialog::build() const
{
    auto *box = new QWidget;
    box->setFixedWidth(CircleDialogKit::panelSize(360, 10, 0.82, 1.0).width());
    QVBoxLayout *column = circlePanelColumn(box, 8, QMargins(16, 10, 10, 14), 6);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *glyph = CircleSvgIcon::squared(icon, 18, CircleDialogKit::accentBlue());
    header->addWidget(glyph);
    header->addWidget(CircleLabels::clearText(title, 15.5, ThemeUtil::titleColor(), QFont::DemiBold), 1);
    auto *close = new CircleDialogIconButton(QStringLiteral("assets/svgs/close.svg"), QStringLiteral("关闭"), 30);
    // The tag is copied into a local so that the click handler captures the text and not this
    // object, which is a value that need not outlive the card.
    const QString tag = dialogTag;
    QObject::connect(close, &QAbstractButton::clicked, close, [tag] { closeProfileDialog(tag); });
    header->addWidget(close);
    column->addLayout(header);
    if (rows)
        for (QWidget *row : rows()) column->addWidget(row);
    // The width is fixed above; the height follows from the rows, so the box is sized once they
    // are all in.
    box->adjustSize();
    return box;
}

DialogHandle CircleProfileInfoDialog::show() const
{
    // Captures the whole card by value, including its rows function, since callers create the card
    // as a local variable and return right after show().
    const CircleProfileInfoDialog card = *this;
    return circleShowCentred(dialogTag,
                             [card](const DialogHandle &) -> QWidget * { return card.build(); },
                             QColor(0, 0, 0, 56)); // black at 22 %
}

// ---- content -------------------------------------------------------------------------

CircleUserProfileContent::CircleUserProfileContent(const CircleUserProfileDialog &params, QWidget *parent)
    : QWidget(parent), m_userId(params.userId)
{
    // The logic comes first, because the frame's button handlers and apply() use it.
    m_logic = CircleUserProfileLogic::create(this, params.userId, params.onChanged, params.onTopicSelected, params.dialogs);
    setFixedSize(CircleDialogKit::panelSize(1040, 720, 0.90, 0.88));
    QVBoxLayout *column = buildFrame();

    const CircleSplitPanes panes = CircleSplitPanes::build(column, 290, QMargins(18, 14, 12, 0), 12);
    m_panelHost = panes.side;
    m_tabRow = panes.tabs;
    m_listHost = panes.content;
    m_list = circleDialogList(this);
    m_listHost->addWidget(m_list, 1);

    // The logic's callbacks check this pointer before touching the widget. In the other direction
    // the list holds the logic weakly, so neither callback keeps its target alive.
    const QPointer<CircleUserProfileContent> self(this);
    m_logic->onRebuild = [self] {
        if (self) self->apply();
    };
    m_logic->onScrollToTop = [self] {
        if (self) self->m_list->scrollToTop();
    };
    const std::weak_ptr<CircleUserProfileLogic> weak = m_logic;
    m_list->onScrolled = [weak](int value, int maximum) {
        if (auto l = weak.lock()) l->_handleScroll(value, maximum);
    };
    // The callbacks and the list are in place before the logic starts, so a rebuild it asks for
    // from here on finds what it needs. The apply() after it draws the first state in any case.
    m_logic->initState();
    apply();
}

CircleUserProfileContent::~CircleUserProfileContent()
{
    // The list is a child widget and is destroyed by the QWidget base after this body, when the
    // row methods of this class can no longer be called. Detaching the rows first keeps the list
    // from asking for them.
    if (m_list) m_list->setRows(nullptr);
    // Cleared before dispose(), because the QPointer in the callback is still set while this body
    // runs; a late notification would otherwise rebuild a widget that is being torn down.
    m_logic->onRebuild = nullptr;
    m_logic->dispose();
}

// Can be called as often as needed. The panel, the filter bar and the footer compare signatures
// and are rebuilt when theirs changed; the top bar just switches one button's visibility.
void CircleUserProfileContent::apply()
{
    applyTopBar();
    applyPanel();
    applyActivity();
}

// ---- top bar --------------------------------------------------------------------------

QVBoxLayout *CircleUserProfileContent::buildFrame()
{
    CircleDialogFrameParams params;
    params.icon = kPersonIcon;
    params.titleLabel = CircleLabels::clearText(QStringLiteral("个人主页"), 16.5, ThemeUtil::titleColor(), QFont::DemiBold);
    params.makeTall();
    params.buttonSpacing = 4;
    params.radius = 10;
    params.onRefresh = [this] { m_logic->_refreshAll(); };
    params.closeTag = CircleUserProfileDialog::tagFor(m_userId);
    params.name = QStringLiteral("CircleUserProfile");
    const CircleDialogFrame frame = CircleDialogFrame::build(this, params);
    auto *more = new CircleDialogIconButton(QStringLiteral("assets/svgs/more.svg"), QStringLiteral("更多"));
    connect(more, &QAbstractButton::clicked, this, [this] { _showMoreActions(); });
    m_more = more;
    // Index 1 puts the button second in the row the frame has already filled. The row is kept in
    // m_topButtons, which topBarButton() searches.
    frame.buttons->insertWidget(1, more);
    m_topButtons = frame.buttons;
    return frame.column;
}

void CircleUserProfileContent::applyTopBar()
{
    const auto &profile = m_logic ? m_logic->profile() : std::nullopt;
    // Hidden until a profile has loaded and on the user's own profile. A missing self flag counts
    // as someone else's profile.
    m_more->setVisible(profile.has_value() && !profile->self.value_or(false));
}

QWidget *CircleUserProfileContent::topBarButton(const QString &label) const
{
    for (int i = 0; i < m_topButtons->count(); ++i) {
        QWidget *w = m_topButtons->itemAt(i)->widget();
        // Layout items that are spacers have no widget, hence the null test. Visibility is taken
        // relative to this widget, so a button is found even before the dialog is on screen.
        if (w && w->accessibleName() == label && w->isVisibleTo(this)) return w;
    }
    return nullptr;
}

// ---- profile panel --------------------------------------------------------------------

QString CircleUserProfileContent::panelSignature() const
{
    const CircleUserProfileLogic &l = *m_logic;
    QString s = QStringLiteral("%1|%2|%3|%4|").arg(l.profileLoading()).arg(l.followBusy()).arg(Account::instance().isLogin())
                    .arg(ThemeUtil::isDarkMode());
    if (l.profile()) s += QString::fromStdString(CircleUserProfileEntity(*l.profile()).toJson().dump());
    return s;
}

void CircleUserProfileContent::applyPanel()
{
    const QString signature = panelSignature();
    // The test of m_panel covers the first call, when there is no panel yet, whatever the
    // signature says.
    if (signature == m_panelSignature && m_panel) return;
    m_panelSignature = signature;
    // Read before makePanel(), which resets m_panelScroll; afterwards the old position could not
    // be reached.
    const int kept = m_panelScroll ? m_panelScroll->verticalScrollBar()->value() : 0;
    if (m_panel) {
        // Hidden at once but deleted later: the rebuild can start from a click on the follow
        // button inside this very panel, and deleting it directly would destroy a widget whose
        // event is still being handled.
        m_panel->hide();
        m_panel->deleteLater();
    }
    m_panel = makePanel();
    m_panelHost->addWidget(m_panel);
    if (m_panelScroll) m_panelScroll->verticalScrollBar()->setValue(kept);
}

QWidget *CircleUserProfileContent::makePanel()
{
    // Stays null when there is no profile, so applyPanel() does not set a scroll position on the
    // loading or unavailable box.
    m_panelScroll = nullptr;
    const CircleUserProfileLogic &l = *m_logic;
    if (!l.profile()) {
        auto *box = new QWidget;
        auto *centre = new QVBoxLayout(box);
        centre->setContentsMargins(12, 12, 12, 12);
        CircleListStateSlot::fillLoadingOrEmpty(centre, l.profileLoading(),
                                                QString::fromUtf8(CircleUserProfileDialog::kUnavailable), 24);
        return box;
    }
    QScrollArea *scroll = circleClearScroll();
    auto *content = profileBlock();
    // QScrollArea::setWidget() switches on background filling for its widget, so the block first
    // takes over the scroll area's palette and is filled in the same colour.
    content->setPalette(scroll->palette());
    scroll->setWidget(content);
    m_panelScroll = scroll;
    return scroll;
}

// Needs a loaded profile, which makePanel() checks before calling; the dereference below relies on
// it. The user inside the profile may still be missing, so each of its fields has a fallback.
QWidget *CircleUserProfileContent::profileBlock()
{
    CircleUserProfileLogic &l = *m_logic;
    const CircleUserProfileEntity &profile = *l.profile();
    const std::optional<CircleAuthorEntity> &user = profile.user;
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("circle_profile_panel"));
    QVBoxLayout *column = circleColumn(block, QMargins(18, 18, 14, 16), 12);

    // 1. Avatar, nickname with badges, chips.
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(new CircleAuthorAvatar(user, 62, {}, nullptr, 1.18), 0, Qt::AlignTop);
    auto *identity = new QVBoxLayout;
    identity->setSpacing(6);
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(5);
    UserNickname::Params nick = circleNickname(user, 17);
    // Without an id in the reply, the id the dialog was opened for is used, here and for the ID
    // chip.
    nick.userId = user && user->id ? user->id : std::optional<qint64>(m_userId);
    nick.currentUser = l.isSelf();
    auto *name = new UserNickname(nick);
    name->setObjectName(QStringLiteral("circle_profile_nick"));
    // The nickname's own width is ignored and the stretch gives it what the badge leaves over, so
    // a long name cannot widen the panel.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    nameLine->addWidget(name, 1);
    nameLine->addWidget(new CircleAuthorBadgeIcon(user, 17));
    identity->addLayout(nameLine);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    const qint64 shownId = user && user->id ? *user->id : m_userId;
    const QString role = user ? user->communityRole.value_or(QString()) : QString();
    // Chips without text come back as null and are skipped. For id 42 with role "2" and no gender,
    // the line shows "ID 42" and "版主". A role other than "1" or "2" gets no chip.
    for (QWidget *chip :
         {profileChip(QStringLiteral("ID ") + QString::number(shownId), false),
          profileChip(role == QLatin1String("1") ? QStringLiteral("管理员")
                                                  : (role == QLatin1String("2") ? QStringLiteral("版主") : QString()),
                      true),
          profileChip(CircleUserProfileDialog::_genderText(user ? user->gender : std::nullopt), false)})
        if (chip) chips->addWidget(chip);
    chips->addStretch(1);
    identity->addLayout(chips);
    identity->addStretch(1);
    head->addLayout(identity, 1);
    column->addLayout(head);

    // 2. Joined days; 3. region.
    column->addWidget(CircleLabels::clearText(QStringLiteral("加入Sorvantine %1 天").arg(profile.joinedDays.value_or(0)), 12.5,
                                  CircleStyle::secondaryTextColor()));
    const QString region = user ? user->provinceCity.value_or(QString()).trimmed() : QString();
    if (!region.isEmpty()) column->addWidget(CircleLabels::clearText(region, 12.5, CircleStyle::secondaryTextColor()));

    // 4. Bio.
    QWidget *bioBox = CircleLabels::styledBox(QStringLiteral("circle_profile_bio"),
                                              QStringLiteral("border: 1px solid %1; border-radius: 8px;")
                                                  .arg(CircleStyle::borderColor().name(QColor::HexArgb)));
    QVBoxLayout *bioColumn = circleColumn(bioBox, QMargins(12, 10, 12, 10), 4);
    bioColumn->addWidget(CircleLabels::clearText(QStringLiteral("个人简介"), 12.5, ThemeUtil::titleColor(), QFont::DemiBold));
    const QFont bioFont = CircleLabels::font(12.5);
    const QString bio = CircleUserProfileDialog::_bioText(user ? user->bio : std::nullopt);
    auto *bioText = CircleLabels::clearText(bio, 12.5, CircleStyle::secondaryTextColor());
    bioText->setWordWrap(true);
    // Limits the bio to about four lines: with a line spacing of 17 the maximum is 17 * 4 + 2 = 70
    // pixels. bioFont must have the size of the label's text, or the limit falls in the middle of
    // a line.
    bioText->setMaximumHeight(QFontMetrics(bioFont).lineSpacing() * 4 + 2);
    bioText->setObjectName(QStringLiteral("circle_profile_bio_text"));
    bioColumn->addWidget(bioText);
    column->addWidget(bioBox);

    // 5. The follow button.
    if (Account::instance().isLogin() && !l.isSelf()) {
        const bool followed = profile.followed.value_or(false);
        // An ongoing request hides the followed state behind "处理中". The button's style still
        // follows the last known state.
        const QString label = l.followBusy() ? QStringLiteral("处理中") : (followed ? QStringLiteral("已关注")
                                                                                   : QStringLiteral("关注"));
        auto *follow = new CircleActionButton(followed ? CircleActionButton::Kind::outline : CircleActionButton::Kind::primary,
                                              label);
        follow->setObjectName(QStringLiteral("circle_profile_follow"));
        follow->setFixedHeight(34);
        // While busy no click handler is connected, so a second click sends nothing. followBusy()
        // is part of the panel signature, so its end brings a new button with a handler.
        if (l.followBusy()) {
            follow->setCursor(Qt::ArrowCursor);
        } else {
            const std::weak_ptr<CircleUserProfileLogic> weak = m_logic;
            connect(follow, &QAbstractButton::clicked, follow, [weak] {
                if (auto logic = weak.lock()) logic->_toggleFollow();
            });
        }
        column->addWidget(follow);
    }

    // 6. Counter tiles, two per row.
    const QList<QPair<QString, qint64>> metrics{
        {QStringLiteral("帖子"), profile.postCount.value_or(0)},
        {QStringLiteral("评论"), profile.commentCount.value_or(0)},
        {QStringLiteral("获赞"), profile.receivedLikeCount.value_or(0)},
        {QStringLiteral("收藏"), profile.receivedFavoriteCount.value_or(0)},
    };
    for (int pair = 0; pair < 2; ++pair) {
        auto *line = new QHBoxLayout;
        line->setSpacing(10);
        // Pair 0 covers entries 0 and 1, pair 1 covers 2 and 3. The loops assume exactly four
        // metrics; a fifth would not appear, and with three the index would run past the end.
        for (int i = pair * 2; i < pair * 2 + 2; ++i) {
            QWidget *tile = CircleLabels::styledBox(QStringLiteral("circle_profile_metric"), CircleLabels::softTileRule());
            tile->setProperty("metricLabel", metrics[i].first);
            QVBoxLayout *tileColumn = circleColumn(tile, QMargins(10, 8, 10, 8), 2);
            auto *number = CircleLabels::clearText(CircleStyle::formatCount(metrics[i].second), 17, ThemeUtil::titleColor(), QFont::DemiBold);
            number->setObjectName(QStringLiteral("metricValue"));
            tileColumn->addWidget(number, 0, Qt::AlignHCenter);
            tileColumn->addWidget(CircleLabels::clearText(metrics[i].first, 12, CircleStyle::secondaryTextColor()), 0, Qt::AlignHCenter);
            line->addWidget(tile, 1);
        }
        column->addLayout(line);
    }

    // 7. Relation rows.
    const std::weak_ptr<CircleUserProfileLogic> weak = m_logic;
    const qint64 id = m_userId;
    auto *relations = new QVBoxLayout;
    relations->setSpacing(2);
    relations->addWidget(makeRelationRow(kPersonIcon, QStringLiteral("关注"), profile.followingCount, [weak, id] {
        if (auto logic = weak.lock())
            logic->_showUserList(QStringLiteral("关注"), API::getCircleUserFollowing(id), QStringLiteral("暂无关注"));
    }));
    relations->addWidget(makeRelationRow(kPeopleIcon, QStringLiteral("粉丝"), profile.followerCount, [weak, id] {
        if (auto logic = weak.lock())
            logic->_showUserList(QStringLiteral("粉丝"), API::getCircleUserFollowers(id), QStringLiteral("暂无粉丝"));
    }));
    // The fourth row depends on whose profile it is: friends on the user's own, badges on
    // another's. tapRelationRow() therefore finds "好友" or "徽章", not both.
    if (l.isSelf()) {
        relations->addWidget(makeRelationRow(kPeopleIcon, QStringLiteral("好友"), profile.friendCount, [weak, id] {
            if (auto logic = weak.lock())
                logic->_showUserList(QStringLiteral("好友"), API::getCircleUserFriends(id), QStringLiteral("暂无好友"));
        }));
    } else {
        relations->addWidget(makeRelationRow(kMedalIcon, QStringLiteral("徽章"), profile.badgeCount, [weak] {
            if (auto logic = weak.lock()) logic->_showBadgeList();
        }));
    }
    // The statistics card is opened by this widget and not by the logic, so its callback guards
    // the widget.
    const QPointer<CircleUserProfileContent> self(this);
    relations->addWidget(makeRelationRow(kSparkleIcon, QStringLiteral("获赞与收藏"), profile.receivedInteractionCount, [self] {
        if (self) self->_showReceivedStats();
    }));
    column->addLayout(relations);

    // 8. The closing note, at the bottom when there is room.
    column->addStretch(1);
    auto *note = CircleLabels::clearText(QString::fromUtf8(CircleUserProfileDialog::kClosingNote), 11.5, CircleStyle::mutedTextColor());
    note->setWordWrap(true);
    column->addWidget(note);
    return block;
}

QWidget *CircleUserProfileContent::makeRelationRow(const QString &icon, const QString &label, std::optional<qint64> count,
                                                   std::function<void()> action)
{
    // Below 100, darker() makes a colour lighter. In dark mode 80 raises a brightness of 40 to 50;
    // in light mode 104 lowers 250 to about 240. The hover fill thus stands out from the container
    // in both themes.
    auto *row = new ProfileTapRow(std::move(action), ThemeUtil::containerColor().darker(ThemeUtil::isDarkMode() ? 80 : 104),
                                  8, false);
    // relationRows() and tapRelationRow() find the rows by this name and property.
    // tapRelationRow() also casts each match to ProfileTapRow, so no other kind of widget in the
    // panel may carry the name.
    row->setObjectName(QStringLiteral("circle_profile_relation"));
    row->setProperty("relationLabel", label);
    row->setFixedHeight(40);
    row->setAccessibleName(label);
    QHBoxLayout *line = circleRow(row, QMargins(8, 0, 8, 0), 10);
    auto *glyph = CircleSvgIcon::squared(icon, 17, ThemeUtil::titleColor());
    line->addWidget(glyph);
    line->addWidget(CircleLabels::clearText(label, 13.5, ThemeUtil::titleColor(), QFont::Medium), 1);
    auto *value = CircleLabels::clearText(CircleUserProfileDialog::relationCount(count), 13, CircleStyle::secondaryTextColor());
    value->setObjectName(QStringLiteral("relationCount"));
    line->addWidget(value);
    auto *chevron = CircleSvgIcon::squared(QStringLiteral("assets/svgs/chevron_right.svg"), 14, CircleStyle::mutedTextColor());
    line->addWidget(chevron);
    return row;
}

// ---- the small dialogs ----------------------------------------------------------------

void CircleUserProfileContent::_showReceivedStats()
{
    const auto &profile = m_logic->profile();
    if (!profile) return;
    // The counts are copied now, so the card shows the numbers from the moment of the click and
    // does not depend on the profile afterwards.
    const QList<QPair<QString, qint64>> counts{
        {QStringLiteral("帖子获赞"), profile->receivedLikeCount.value_or(0)},
        {QStringLiteral("帖子被收藏"), profile->receivedFavoriteCount.value_or(0)},
        {QStringLiteral("评论获支持"), profile->receivedCommentSupportCount.value_or(0)},
    };
    CircleProfileInfoDialog card;
    card.title = QStringLiteral("获赞与收藏");
    card.icon = kSparkleIcon;
    card.dialogTag = QString::fromLatin1(CircleUserProfileDialog::kStatsTagPrefix) + QString::number(m_userId);
    // Runs when the card is built, not here. It captures plain values, so neither this widget nor
    // the logic has to be alive.
    card.rows = [counts] {
        QList<QWidget *> rows;
        for (const auto &[label, count] : counts) {
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("circle_profile_info_row"));
            row->setFixedHeight(40);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(2, 0, 6, 0);
            line->addWidget(CircleLabels::clearText(label, 13.5, ThemeUtil::titleColor()), 1);
            line->addWidget(CircleLabels::clearText(CircleStyle::formatCount(count), 14, ThemeUtil::titleColor(), QFont::DemiBold));
            rows << row;
        }
        return rows;
    };
    card.show();
}

// A guest is sent to the login and gets no card. Without a loaded profile, or on the user's own,
// nothing opens.
void CircleUserProfileContent::_showMoreActions()
{
    CircleUserProfileLogic &l = *m_logic;
    if (!Account::instance().isLogin()) {
        l.dialogs().openLogin();
        return;
    }
    const auto &profile = l.profile();
    if (!profile || l.isSelf()) return;
    const QString tag = QString::fromLatin1(CircleUserProfileLogic::kMoreActionsTagPrefix) + QString::number(m_userId);
    struct Tile {
        QString icon;
        QString label;
        bool danger;
        bool busy;
        // The action receives the logic as an argument and captures nothing, so a stored tile does
        // not prolong the logic's life. The row locks the weak pointer at the moment of the tap.
        std::function<void(CircleUserProfileLogic &)> action;
    };
    const bool followed = profile->followed.value_or(false);
    const bool blocked = profile->blocked.value_or(false);
    // Labels, colours and spinners reflect the state at opening; an open card does not follow
    // later changes. Blocking is drawn in red, while undoing a block uses the normal colour.
    const QList<Tile> tiles{
        {kPersonIcon, followed ? QStringLiteral("取消关注") : QStringLiteral("关注用户"), false, l.followBusy(),
         [](CircleUserProfileLogic &logic) { logic._toggleFollow(); }},
        {QStringLiteral("assets/svgs/warning.svg"), QStringLiteral("投诉用户"), false, false,
         [](CircleUserProfileLogic &logic) { logic._reportUser(); }},
        {QStringLiteral("assets/svgs/block.svg"), blocked ? QStringLiteral("取消拉黑") : QStringLiteral("拉黑用户"), !blocked,
         l.blockBusy(), [](CircleUserProfileLogic &logic) { logic._toggleBlock(); }},
    };
    const std::weak_ptr<CircleUserProfileLogic> weak = m_logic;
    CircleProfileInfoDialog card;
    card.title = QStringLiteral("更多操作");
    card.icon = QStringLiteral("assets/svgs/more.svg");
    card.dialogTag = tag;
    card.rows = [tiles, weak, tag] {
        QList<QWidget *> rows;
        for (const Tile &tile : tiles) {
            // Copied because the row's handler runs after the loop, when the reference `tile` is
            // gone.
            const auto action = tile.action;
            auto *row = new ProfileTapRow(
                [weak, tag, action] {
                    // The card's closing is started before the action, so an action that opens
                    // another dialog does not wait on this card. It closes even when the logic no
                    // longer exists.
                    closeProfileDialog(tag);
                    if (auto logic = weak.lock()) action(*logic);
                },
                LearningStyle::hoverColor(), 8, false);
            row->setObjectName(QStringLiteral("circle_profile_action_tile"));
            row->setAccessibleName(tile.label);
            row->setFixedHeight(44);
            QHBoxLayout *line = circleRow(row, QMargins(8, 0, 8, 0), 10);
            const QColor colour = tile.danger ? CircleDialogKit::red() : ThemeUtil::titleColor();
            auto *glyph = CircleSvgIcon::squared(tile.icon, 18, colour);
            line->addWidget(glyph);
            line->addWidget(CircleLabels::clearText(tile.label, 14, colour, QFont::Medium), 1);
            if (tile.busy) line->addWidget(new CircleSpinner(16, CircleDialogKit::accentBlue()));
            rows << row;
        }
        return rows;
    };
    card.show();
}

// ---- introspection ---------------------------------------------------------------------

QWidget *CircleUserProfileContent::followButton() const
{
    // Null for a guest, on the user's own profile and before a profile has loaded, since
    // profileBlock() adds the button in none of these cases.
    return m_panel ? m_panel->findChild<QWidget *>(QStringLiteral("circle_profile_follow")) : nullptr;
}

QString CircleUserProfileContent::followButtonText() const
{
    // qobject_cast accepts null, so a missing button simply gives an empty text.
    auto *button = qobject_cast<QAbstractButton *>(followButton());
    return button ? button->text() : QString();
}

// Reads label and value back from the widgets with the given object name: the label from a dynamic
// property, the value from the text of a named child. A renamed property gives empty labels, and a
// missing child an empty value.
QList<QPair<QString, QString>> CircleUserProfileContent::panelPairs(const QString &name, const char *labelProperty,
                                                                    const QString &valueName) const
{
    QList<QPair<QString, QString>> pairs;
    if (!m_panel) return pairs;
    for (QWidget *w : m_panel->findChildren<QWidget *>(name)) {
        const auto *value = w->findChild<QLabel *>(valueName);
        pairs.append({w->property(labelProperty).toString(), value ? value->text() : QString()});
    }
    return pairs;
}

QList<QPair<QString, QString>> CircleUserProfileContent::relationRows() const
{
    return panelPairs(QStringLiteral("circle_profile_relation"), "relationLabel", QStringLiteral("relationCount"));
}

QList<QPair<QString, QString>> CircleUserProfileContent::metricTiles() const
{
    return panelPairs(QStringLiteral("circle_profile_metric"), "metricLabel", QStringLiteral("metricValue"));
}

QStringList CircleUserProfileContent::panelTexts() const
{
    QStringList texts;
    if (!m_panel) return texts;
    for (QLabel *label : m_panel->findChildren<QLabel *>()) texts << label->text();
    // These widgets are gathered in a second pass, so the result is grouped by kind and does not
    // follow the order on screen.
    for (QWidget *w : m_panel->findChildren<QWidget *>()) {
        if (auto *nick = dynamic_cast<UserNickname *>(w)) texts << nick->text();
        if (auto *empty = dynamic_cast<EmptyDataPlaceholder *>(w)) texts << empty->text();
    }
    return texts;
}

bool CircleUserProfileContent::tapRelationRow(const QString &label)
{
    if (!m_panel) return false;
    for (QWidget *w : m_panel->findChildren<QWidget *>(QStringLiteral("circle_profile_relation")))
        if (w->property("relationLabel").toString() == label) {
            // Runs the same action as a mouse click. The method returns straight after it, so the
            // list of found widgets is not walked further once the action may have changed the
            // panel.
            static_cast<ProfileTapRow *>(w)->tap();
            return true;
        }
    return false;
}
