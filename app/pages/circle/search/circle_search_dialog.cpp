/*
 * Shows a dialog that searches posts, topics and users, and turns the state of CircleSearchLogic
 * into widgets. show() hands a copy of its parameters to a CircleSearchContent, which creates the
 * logic, builds the bars and then follows the logic through onRebuild. A rebuild runs apply(),
 * which refreshes the bars and the result area: posts and users come from the row methods that
 * feed the list, topics from a scroll area of their own. Clicks and typing go the other way, into
 * the logic, whose next rebuild shows their effect.
 */
#include "pages/circle/search/circle_search_dialog.h"

#include "core/async.h"
#include "pages/circle/search/circle_search_logic.h"
#include "pages/circle/kit/circle_dialog_kit.h"
#include "pages/circle/kit/circle_layout.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_action_button.h"
#include "pages/circle/kit/circle_author_avatar.h"
#include "pages/circle/kit/circle_author_badge_icon.h"
#include "pages/circle/feed/circle_card_revision.h"
#include "pages/circle/kit/circle_labels.h"
#include "pages/circle/kit/circle_paged_list_dialog.h"
#include "pages/circle/feed/circle_feed_filter_menu.h"
#include "pages/circle/kit/circle_panel_card.h"
#include "pages/circle/feed/circle_post_list_item.h"
#include "pages/circle/kit/circle_svg_icon.h"
#include "pages/circle/profile/circle_user_list_dialog.h"
#include "pages/learning/learning_style.h"
#include "utils/theme_util.h"
#include "widget/centered_single_line_text_field.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/plain_text_label.h"
#include "widget/separator_line.h"
#include "widget/user/user_nickname.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using SearchType = CircleSearchLogic::Type;

// A topic result.
class SearchTopicRow : public CircleHoverable<QWidget> {
public:
    SearchTopicRow(const CircleTopicEntity &topic, std::function<void()> onTap, QWidget *parent = nullptr)
        : CircleHoverable<QWidget>(parent), m_onTap(std::move(onTap))
    {
        // topicRows() finds the rows by this object name, so the two strings must stay equal.
        setObjectName(QStringLiteral("circle_search_topic"));
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("#") + topic.name.value_or(QString()));
        QHBoxLayout *row = circleRow(this, QMargins(14, 10, 12, 10), 10);
        auto *tag = CircleSvgIcon::squared(QStringLiteral("assets/svgs/circle_tag.svg"), 18, CircleDialogKit::accentBlue());
        row->addWidget(tag);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = CircleLabels::styledText(QStringLiteral("#") + topic.name.value_or(QString()), 14.5, ThemeUtil::titleColor(), QFont::DemiBold);
        name->setObjectName(QStringLiteral("name"));
        texts->addWidget(name);
        // Trimmed before the test, so a description of blanks adds no second line and the name
        // stays centred alone beside the icon.
        const QString description = topic.description.value_or(QString()).trimmed();
        if (!description.isEmpty()) {
            auto *line = CircleLabels::styledText(description, 12.5, CircleStyle::secondaryTextColor());
            line->setObjectName(QStringLiteral("description"));
            texts->addWidget(line);
        }
        row->addLayout(texts, 1);
        // A rank heat that is present wins even when it is zero: rank heat 0 with heat 50 shows 0.
        // The plain heat counts only when the rank heat is absent, and 0 stands in when both are.
        const qint64 heat = topic.rankHeatValue ? *topic.rankHeatValue : topic.heatValue.value_or(0);
        auto *meta = CircleLabels::styledText(QStringLiteral("热度 %1 · %2篇")
                                    .arg(CircleStyle::formatCount(heat), CircleStyle::formatCount(topic.postCount.value_or(0))),
                                12, CircleStyle::mutedTextColor());
        meta->setObjectName(QStringLiteral("meta"));
        row->addWidget(meta);
        auto *chevron = CircleSvgIcon::squared(QStringLiteral("assets/svgs/chevron_right.svg"), 14, CircleStyle::mutedTextColor());
        row->addWidget(chevron);
    }
    void tap()
    {
        if (m_onTap) m_onTap();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        circlePaintCard(p, QRectF(rect()), hovered());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A tap counts on release and only inside the row, so pressing and then dragging off
        // before letting go cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
        QWidget::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

// ---- dialog ----------------------------------------------------------------------------

CircleSearchDialog::CircleSearchDialog(std::shared_ptr<CircleCommunityDialogs> dialogs, QString initialKeyword,
                                       std::function<void(const QString &)> onApplyKeyword, TopicCallback onTopicSelected,
                                       std::function<void()> onRefreshAll)
    : dialogs(std::move(dialogs)), initialKeyword(std::move(initialKeyword)), onApplyKeyword(std::move(onApplyKeyword)),
      onTopicSelected(std::move(onTopicSelected)), onRefreshAll(std::move(onRefreshAll))
{
}

DialogHandle CircleSearchDialog::show() const
{
    // The builder captures this copy by value, so it doesn't depend on the CircleSearchDialog
    // object, which may be a temporary that is gone once show() returns.
    const CircleSearchDialog params = *this;
    return circleShowCentred(QString::fromLatin1(CircleSearchLogic::kDialogTag),
                             [params](const DialogHandle &) -> QWidget * { return new CircleSearchContent(params); },
                             QColor(0, 0, 0, 66)); // black at 26 %
}

// ---- user row --------------------------------------------------------------------------

CircleSearchUserItem::CircleSearchUserItem(QWidget *parent)
    : CirclePlacedRow<CircleHoverable<QWidget>>(parent)
{
    // The height is fixed because measureRow() answers kHeight for a user without looking at the
    // widget; the two must agree.
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    auto *follow = new CircleUserActionButton(this);
    connect(follow, &QAbstractButton::clicked, this, [this] {
        // The click is passed on only while the button reports itself actionable and a callback is
        // bound. Before the first bind() m_onFollow is empty and a click does nothing.
        if (static_cast<CircleUserActionButton *>(m_follow)->actionable() && m_onFollow) m_onFollow();
    });
    m_follow = follow;
    // The "自己" label takes the place of the follow button on the user's own row. It belongs to no
    // layout, so it gets its parent by hand and its position from placeChildren(); bind() decides
    // which of the two is visible.
    m_self = CircleLabels::styledText(QStringLiteral("自己"), 12, ThemeUtil::placeholderColor());
    m_self->setParent(this);
    m_self->setAlignment(Qt::AlignCenter);
    m_self->hide();
}

// Maps three spellings of the role to one tag text. Any other role, or none, gives an empty
// string, which placeChildren() and paintEvent() read as "no tag".
QString CircleSearchUserItem::_roleTag(const CircleAuthorEntity &user)
{
    const QString role = user.communityRole.value_or(QString());
    return role == QLatin1String("1") || role == QLatin1String("manager") || role == QLatin1String("admin")
               ? QStringLiteral("管理")
               : QString();
}

// Builds the grey line under the name from the parts that exist. User 42 with region "浙江-杭州", who
// follows the viewer and has no bio, gives "ID 42 · 浙江 杭州 · 关注了你"; a missing id shows as "ID -".
QString CircleSearchUserItem::_userMeta(const CircleAuthorEntity &user)
{
    QStringList parts{QStringLiteral("ID ") + (user.id ? QString::number(*user.id) : QStringLiteral("-"))};
    const QString region = user.provinceCity.value_or(QString()).replace(QLatin1Char('-'), QLatin1Char(' ')).trimmed();
    if (!region.isEmpty()) parts << region;
    // Mutual following is tested first, so a user with both flags set gets one relation text and
    // not two.
    if (user.friend_.value_or(false)) parts << QStringLiteral("互相关注");
    else if (user.followsMe.value_or(false)) parts << QStringLiteral("关注了你");
    const QString bio = user.bio.value_or(QString()).trimmed();
    if (!bio.isEmpty()) parts << bio;
    return parts.join(QStringLiteral(" · "));
}

QString CircleSearchUserItem::followLabel(const CircleAuthorEntity &user, bool busy)
{
    // Shares the wording with the user list dialog, so a change of the labels there also changes
    // this row.
    return CircleUserListDialog::followLabel(user, busy);
}

// Points the row at a user and overwrites what an earlier bind() left: texts, callbacks,
// visibility and accessible name. The role and the identity must be set before placeChildren(),
// which measures the role and places the identity.
void CircleSearchUserItem::bind(const CircleAuthorEntity &user, bool busy, std::function<void()> onOpen,
                                std::function<void()> onFollow)
{
    m_user = user;
    m_meta = _userMeta(user);
    m_role = _roleTag(user);
    m_onOpen = std::move(onOpen);
    m_onFollow = std::move(onFollow);
    UserNickname::Params nick = circleNickname(user);
    CircleUserIdentity::Params look;
    look.avatarSide = 40;
    m_identity.bind(this, user, nick, look);
    const QString label = followLabel(user, busy);
    const bool self = user.self.value_or(false);
    m_self->setVisible(self);
    // Exactly one of the label and the button is visible. For the own row the button keeps its
    // former look, which doesn't matter while it is hidden.
    m_follow->setVisible(!self);
    if (!self) {
        static_cast<CircleUserActionButton *>(m_follow)
            ->setLook(label, user.followedByMe.value_or(false) ? CircleUserActionButton::Style::selected
                                                               : CircleUserActionButton::Style::plain,
                      !busy);
        m_follow->setAccessibleName(label + QLatin1Char(' ') + nick.text);
        // A disabled button emits no clicks, so a second follow request can't start from this row
        // until it is bound again with busy false.
        m_follow->setEnabled(!busy);
    }
    setAccessibleName(QStringLiteral("用户 ") + nick.text + QStringLiteral("，ID ")
                      + (user.id ? QString::number(*user.id) : QString()));
    // Called by hand because a new name or role can change the positions while the size of the row
    // stays the same, in which case no resize would trigger it.
    placeChildren();
    update();
}

QString CircleSearchUserItem::buttonText() const
{
    // isVisibleTo(this) asks whether the button would show if the row did, so the answer is right
    // even while the dialog itself isn't on screen.
    return m_follow->isVisibleTo(this) ? m_follow->text() : QString();
}

bool CircleSearchUserItem::selfShown() const
{
    return m_self->isVisibleTo(this);
}

void CircleSearchUserItem::open()
{
    if (m_onOpen) m_onOpen();
}

// Lays out the children by fixed distances, with the last 8 pixels of the height left as the gap
// to the next card. With a width of 600 the button starts at 600 - 12 - 72 = 516, and the identity
// may reach 506. A role text 20 wide needs 20 + 12 for the tag and 6 for its gap, which moves that
// limit to 468.
void CircleSearchUserItem::placeChildren()
{
    const int card = height() - 8;
    const int right = width() - 12 - 72;
    m_follow->setGeometry(right, (card - 30) / 2, std::max(72, m_follow->sizeHint().width()), 30);
    m_self->setGeometry(right, (card - 30) / 2, 72, 30);
    const int left = 12 + 48 + 12;
    const int roleWidth = m_role.isEmpty() ? 0 : QFontMetrics(CircleLabels::font(10, QFont::Medium)).horizontalAdvance(m_role) + 12;
    m_identity.place(12, card, left, right - 10 - (roleWidth ? roleWidth + 6 : 0), 13);
}

// Paints what isn't a child widget: the card, the role tag and the meta line. The distances and
// the role font repeat those of placeChildren() and must change together with them, or the tag no
// longer fits the space kept for it.
void CircleSearchUserItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    circlePaintCard(p, QRectF(0, 0, width(), height() - 8), hovered());
    const int left = 12 + 48 + 12;
    const int right = width() - 12 - 72 - 10;
    // The tag hangs on the badge's geometry, so it needs placeChildren() to have run and is left
    // out when there is no badge. A badge at x 200 that is 16 wide has right() 215, since QRect
    // counts the last pixel, and the tag starts at 221.
    if (!m_role.isEmpty() && m_identity.badge()) {
        const QFont roleFont = CircleLabels::font(10, QFont::Medium);
        const int roleWidth = QFontMetrics(roleFont).horizontalAdvance(m_role) + 12;
        const QRect badge = m_identity.badge()->geometry();
        const QRectF tag(badge.right() + 6, 14, roleWidth, 18);
        QColor wash = CircleDialogKit::accentBlue();
        wash.setAlphaF(0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(wash);
        p.drawRoundedRect(tag, 5, 5);
        p.setFont(roleFont);
        p.setPen(CircleDialogKit::accentBlue());
        p.drawText(tag, Qt::AlignCenter, m_role);
    }
    const QFont font = CircleLabels::font(12);
    p.setFont(font);
    p.setPen(CircleStyle::secondaryTextColor());
    // The width is held at zero or more for narrow rows: with a width of 150, right is 56 and left
    // is 72, which would otherwise give -16.
    p.drawText(QRect(left, 37, std::max(0, right - left), 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(font).elidedText(m_meta, Qt::ElideRight, std::max(0, right - left)));
}

void CircleSearchUserItem::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
    QWidget::mouseReleaseEvent(event);
}

// ---- content ---------------------------------------------------------------------------

CircleSearchContent::CircleSearchContent(const CircleSearchDialog &params, QWidget *parent) : QWidget(parent)
{
    // Created before the widgets because the search field takes its first text from the logic and
    // the handlers below need a pointer to it.
    m_logic = CircleSearchLogic::create(this, params.initialKeyword,
                                        {params.onApplyKeyword, params.onTopicSelected, params.onRefreshAll}, params.dialogs);
    setFixedSize(CircleDialogKit::panelSize(860, 720, 0.88, 0.86));
    CircleDialogFrameParams frameParams;
    frameParams.icon = QStringLiteral("assets/svgs/full_search.svg");
    frameParams.titleLabel = CircleLabels::styledText(QStringLiteral("搜索网文社区"), 17, ThemeUtil::titleColor(), QFont::DemiBold);
    frameParams.makeTall();
    frameParams.closeTag = QString::fromLatin1(CircleSearchLogic::kDialogTag);
    frameParams.name = QStringLiteral("CircleSearch");
    QVBoxLayout *column = CircleDialogFrame::build(this, frameParams).column;

    // Search bar.
    auto *searchBar = new QWidget;
    searchBar->setFixedHeight(58);
    QHBoxLayout *bar = circleRow(searchBar, QMargins(18, 0, 18, 0), 10);
    QWidget *box = CircleLabels::styledBox(
        QStringLiteral("circle_search_box"),
        QStringLiteral("background: %1; border: 1px solid %2; border-radius: 8px;")
            .arg(ThemeUtil::pageBgColor().name(QColor::HexArgb), CircleStyle::borderColor().name(QColor::HexArgb)));
    box->setFixedHeight(40);
    QHBoxLayout *boxRow = circleRow(box, QMargins(10, 0, 8, 0), 6);
    auto *lens = CircleSvgIcon::squared(QStringLiteral("assets/svgs/full_search.svg"), 16, CircleStyle::mutedTextColor());
    boxRow->addWidget(lens);
    // Handlers take this weak pointer, so a callback that outlives the logic finds nothing to
    // call, and no widget keeps the logic alive.
    const std::weak_ptr<CircleSearchLogic> weak = m_logic;
    CenteredSingleLineTextField::Params field;
    field.text = m_logic->keywordField;
    field.hintText = QStringLiteral("搜索帖子、话题或用户");
    field.height = 38;
    field.fontSize = 13;
    field.horizontalPadding = 2;
    field.autofocus = true;
    // Typing stores the text and refreshes the bars only. It starts no search and leaves the
    // results alone; pressing Enter or the search button does that through _submitSearch().
    field.onChanged = [this](const QString &text) {
        m_logic->keywordField = text;
        applyBars();
    };
    field.onSubmitted = [weak](const QString &) {
        if (auto logic = weak.lock()) logic->_submitSearch();
    };
    m_field = new CenteredSingleLineTextField(field);
    boxRow->addWidget(m_field, 1);
    auto *clear = new CircleDialogIconButton(QStringLiteral("assets/svgs/close.svg"), QStringLiteral("清空搜索"), 24);
    connect(clear, &QAbstractButton::clicked, this, [this] {
        // apply() never writes the text of the field, so the line edit has to be emptied here as
        // well as the logic's own state.
        m_field->lineEdit()->clear();
        m_logic->_clearSearch();
    });
    m_clear = clear;
    boxRow->addWidget(clear);
    bar->addWidget(box, 1);
    // "搜索" and "筛选帖子流", each calling the logic while it lives.
    const auto barButton = [this, bar, weak](CircleActionButton::Kind kind, const QString &label,
                                             void (CircleSearchLogic::*action)()) {
        auto *button = new CircleActionButton(kind, label);
        button->setFixedHeight(38);
        connect(button, &QAbstractButton::clicked, this, [weak, action] {
            if (auto logic = weak.lock()) ((*logic).*action)();
        });
        bar->addWidget(button);
        return button;
    };
    m_search = barButton(CircleActionButton::Kind::primary, QStringLiteral("搜索"), &CircleSearchLogic::_submitSearch);
    m_apply = barButton(CircleActionButton::Kind::outline, QStringLiteral("筛选帖子流"), &CircleSearchLogic::_applyKeywordToFeed);
    column->addWidget(searchBar);
    column->addWidget(separatorLine(nullptr));

    // Tab bar.
    auto *tabBar = new QWidget;
    tabBar->setFixedHeight(48);
    m_tabRow = new QHBoxLayout(tabBar);
    m_tabRow->setContentsMargins(18, 0, 18, 0);
    m_tabRow->setSpacing(8);
    // The index of a label is cast to the search type, so this order must match the enum: posts,
    // topics, users. The texts for empty results in applyArea() rely on the same order.
    const QStringList labels{QStringLiteral("帖子"), QStringLiteral("话题"), QStringLiteral("用户")};
    for (int i = 0; i < 3; ++i) {
        auto *chip = new CircleActionButton(CircleActionButton::Kind::chip, labels[i]);
        chip->setAccessibleName(labels[i] + QStringLiteral("搜索"));
        connect(chip, &QAbstractButton::clicked, this, [this, i] {
            m_logic->selectType(static_cast<SearchType>(i));
            // Brings the checked chips back in line with the logic straight away, whether or not
            // selectType() asked for a rebuild, as when the active tab is clicked again.
            applyBars();
        });
        m_tabRow->addWidget(chip);
        m_tabs << chip;
    }
    m_tabRow->addStretch(1);
    m_keywordLabel = CircleLabels::styledText(QString(), 12, CircleStyle::mutedTextColor());
    m_keywordLabel->setMaximumWidth(320);
    m_tabRow->addWidget(m_keywordLabel);
    auto *filter = new CircleActionButton(CircleActionButton::Kind::outline, QStringLiteral("筛选"), QStringLiteral("assets/svgs/sort.svg"));
    filter->setObjectName(QStringLiteral("circle_search_filter"));
    connect(filter, &QAbstractButton::clicked, this, [this] { showFilterMenu(); });
    m_filter = filter;
    m_tabRow->addWidget(filter);
    column->addWidget(tabBar);
    column->addWidget(separatorLine(nullptr));

    // Result area.
    auto *area = new QWidget;
    m_area = new QVBoxLayout(area);
    m_area->setContentsMargins(18, 10, 12, 0);
    m_area->setSpacing(6);
    // The list is given this object as the source of its rows and calls rowCount(), createRow(),
    // bindRow() and the other row methods on it.
    m_list = circleDialogList(this);
    m_list->onScrolled = [weak](int value, int maximum) {
        if (auto logic = weak.lock()) logic->_handleScroll(value, maximum);
    };
    m_area->addWidget(m_list, 1);
    column->addWidget(area, 1);

    // The guarded pointer turns a rebuild request that arrives after the widget is destroyed into
    // a no-op.
    const QPointer<CircleSearchContent> self(this);
    m_logic->onRebuild = [self] {
        if (self) self->apply();
    };
    // Runs after onRebuild is set, so a rebuild asked for during initState() is not lost, and
    // after all widgets exist, because apply() uses them without null checks. The apply() that
    // follows draws the first state even if no rebuild was asked for.
    m_logic->initState();
    apply();
}

CircleSearchContent::~CircleSearchContent()
{
    // The list is a child widget and is deleted by the QWidget destructor, when the row methods of
    // this class are already gone. Detaching the rows first keeps the list from calling them.
    if (m_list) m_list->setRows(nullptr);
    // Cleared before dispose(), since the guarded pointer in the callback is still set during this
    // destructor and a rebuild would run apply() on a dialog being torn down.
    m_logic->onRebuild = nullptr;
    m_logic->dispose();
}

// Does the full refresh, at construction and on each rebuild. It can run often: the topic rows and
// the footer are kept while their signatures are unchanged.
void CircleSearchContent::apply()
{
    ++m_revision;
    applyBars();
    applyArea();
}

// Refreshes the bars alone, cheap enough to run on each change of the field. The clear button
// follows the text in the field, while the apply button and the keyword label follow keyword().
void CircleSearchContent::applyBars()
{
    const CircleSearchLogic &l = *m_logic;
    m_clear->setVisible(!l.keywordField.isEmpty());
    m_apply->setEnabled(!l.keyword().trimmed().isEmpty());
    m_apply->setCursor(m_apply->isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    for (int i = 0; i < m_tabs.size(); ++i) m_tabs[i]->setChecked(static_cast<int>(l.activeType()) == i);
    const bool showKeyword = l.hasSearched() && !l.keyword().isEmpty();
    m_keywordLabel->setVisible(showKeyword);
    if (showKeyword) {
        const QString text = QStringLiteral("关键词：") + l.keyword();
        // The 320 equals the maximum width set on the label in the constructor. The text is cut to
        // it with an ellipsis, and the tooltip carries it whole.
        m_keywordLabel->setText(QFontMetrics(m_keywordLabel->font()).elidedText(text, Qt::ElideRight, 320));
        m_keywordLabel->setToolTip(PlainTextLabel::toolTip(text));
    }
    m_filter->setVisible(l.activeType() == SearchType::posts);
}

// Picks one state for the area: intro, spinner, empty, or an empty string that means results. The
// order of the tests matters: an empty tab still loading shows the spinner and not "nothing
// found", and a tab with results keeps them while it loads.
void CircleSearchContent::applyArea()
{
    const CircleSearchLogic &l = *m_logic;
    QString state;
    if (!l.hasSearched()) state = QStringLiteral("intro");
    else if (l.loading() && l._activeResultIsEmpty()) state = QStringLiteral("spinner");
    else if (l._activeResultIsEmpty()) state = QStringLiteral("empty:%1").arg(static_cast<int>(l.activeType()));
    m_state.show(
        state, m_area,
        [&](QVBoxLayout *centre) {
            if (state == QLatin1String("intro")) {
                centre->addStretch(1);
                auto *icon = CircleSvgIcon::squared(QStringLiteral("assets/svgs/full_search.svg"), 44, CircleDialogKit::accentBlue());
                centre->addWidget(icon, 0, Qt::AlignHCenter);
                centre->addSpacing(8);
                centre->addWidget(CircleLabels::styledText(QStringLiteral("搜索帖子、话题或用户"), 16, ThemeUtil::titleColor(),
                                                           QFont::DemiBold),
                                  0, Qt::AlignHCenter);
                centre->addWidget(CircleLabels::styledText(QStringLiteral("输入关键词后按 Enter"), 13,
                                                           CircleStyle::secondaryTextColor()),
                                  0, Qt::AlignHCenter);
                centre->addStretch(1);
                return;
            }
            // Indexed by the search type, in the same order as the tab labels.
            const char *texts[] = {"没有找到相关帖子", "没有找到相关话题", "没有找到相关用户"};
            const bool spinner = state == QLatin1String("spinner");
            CircleListStateSlot::fillLoadingOrEmpty(
                centre, spinner, spinner ? QString() : QString::fromUtf8(texts[static_cast<int>(l.activeType())]), 26);
        },
        QMargins(0, 0, 0, 12));
    const bool results = state.isEmpty();
    // "正在更新搜索结果" over results being fetched anew.
    const bool updating = results && l.loading();
    if (updating && !m_updating) {
        m_updating = new QWidget;
        m_updating->setFixedHeight(30);
        QHBoxLayout *row = circleRow(m_updating, QMargins(0, 0, 0, 0), 8);
        row->addWidget(new CircleSpinner(14, CircleDialogKit::accentBlue()));
        row->addWidget(CircleLabels::styledText(QStringLiteral("正在更新搜索结果"), 12, CircleStyle::secondaryTextColor()));
        row->addStretch(1);
        // Goes in at index 0, above the results, which stay visible below it while the new ones
        // are fetched.
        m_area->insertWidget(0, m_updating);
    } else if (!updating && m_updating) {
        // deleteLater() acts only once control is back in the event loop. Hiding the strip first
        // frees its space in the layout at once; the topic area below is removed in the same way.
        m_updating->hide();
        m_updating->deleteLater();
        m_updating = nullptr;
    }
    const bool topics = results && l.activeType() == SearchType::topics;
    QString topicSignature;
    if (topics) {
        // The signature holds the theme and the full content of the topics, so the rows are
        // rebuilt only when something they show may have changed. A rebuild for another reason
        // keeps the scroll position.
        topicSignature = QString::number(ThemeUtil::isDarkMode());
        for (const CircleTopicEntity &t : l.topics()) topicSignature += QString::fromStdString(t.toJson().dump());
    }
    // On the topics tab the signature has at least the theme digit, so leaving the tab changes it
    // to an empty string and the old area is dropped. The second test ties the existence of
    // m_topics to the tab itself.
    if (topicSignature != m_topicSignature || (topics != (m_topics != nullptr))) {
        m_topicSignature = topicSignature;
        if (m_topics) {
            m_topics->hide();
            m_topics->deleteLater();
            m_topics = nullptr;
        }
        if (topics) {
            m_topics = makeTopics();
            m_area->addWidget(m_topics, 1);
        }
    }
    m_list->setVisible(results && !topics);
    // The footer is replaced only when one of these four values changes. "0|1|0|2" stands for not
    // loading more, more pages to come, light theme, users tab.
    const QString footer = QStringLiteral("%1|%2|%3|%4")
                               .arg(l.loadingMore())
                               .arg(l.hasMorePages())
                               .arg(ThemeUtil::isDarkMode())
                               .arg(static_cast<int>(l.activeType()));
    if (footer != m_footerSignature) {
        m_footerSignature = footer;
        m_list->setFooter(makeFooter());
    }
    // Runs on each refresh, even with the same footer and visibility, because the rows in the
    // logic may have changed. It comes last so that the list measures itself with the new footer.
    m_list->relayout();
}

QWidget *CircleSearchContent::makeTopics()
{
    const CircleClearScrollList clear = circleClearScrollList(QMargins(0, 0, 6, 12), 8, true);
    QScrollArea *scroll = clear.scroll;
    scroll->setObjectName(QStringLiteral("circle_search_topics"));
    QWidget *list = clear.list;
    QVBoxLayout *rows = clear.rows;
    const std::weak_ptr<CircleSearchLogic> weak = m_logic;
    // The handler holds its own copy of the topic, so it stays valid if the logic replaces its
    // topics while this row still exists.
    for (const CircleTopicEntity &topic : m_logic->topics())
        rows->addWidget(new SearchTopicRow(topic, [weak, topic] {
            if (auto logic = weak.lock()) logic->_handleTopicSelected(topic);
        }));
    // Takes the spare height, so a few rows stay together at the top and aren't spread over the
    // area.
    rows->addStretch(1);
    scroll->setWidget(list);
    return scroll;
}

// Fixes the loading and paging state at the moment of creation. The footer isn't updated
// afterwards; applyArea() swaps in a new one when its signature changes.
QWidget *CircleSearchContent::makeFooter()
{
    const std::weak_ptr<CircleSearchLogic> weak = m_logic;
    const auto loadMore = [weak] {
        if (auto logic = weak.lock()) logic->_search(false);
    };
    return circleListFooter({m_logic->loadingMore(), m_logic->hasMorePages(), loadMore, 46, 46, 44, true});
}

void CircleSearchContent::showFilterMenu()
{
    const std::weak_ptr<CircleSearchLogic> weak = m_logic;
    // The lambda captures nothing and takes all it needs as parameters. A coroutine keeps copies
    // of its parameters, but captures live in the lambda object, which is gone when
    // showFilterMenu() returns while the menu is still open.
    auto run = [](std::weak_ptr<CircleSearchLogic> weak, QPointer<QWidget> anchor, QString sort, bool simple) -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> showing = CircleFeedFilterMenu::show(anchor.data(), sort, simple);
        const std::optional<QString> chosen = co_await std::move(showing);
        // Locked only after the wait, so an open menu doesn't keep the logic alive. If the dialog
        // was closed in the meantime, or nothing was chosen, the result is dropped.
        auto logic = weak.lock();
        if (chosen && logic && anchor) logic->_onFilterMenuSelected(*chosen);
    };
    QCoro::Task<> running = run(weak, QPointer<QWidget>(m_filter), m_logic->sortType(), m_logic->simpleMode());
    core::spawnDetached(std::move(running), QStringLiteral("CircleSearch.filterMenu"));
}

// ---- rows --------------------------------------------------------------------------------

int CircleSearchContent::rowCount() const
{
    const CircleSearchLogic &l = *m_logic;
    if (!l.hasSearched()) return 0;
    if (l.activeType() == SearchType::posts) return int(l.posts().size());
    if (l.activeType() == SearchType::users) return int(l.users().size());
    // Topics have no rows in the list; makeTopics() shows them, and applyArea() hides the list on
    // that tab.
    return 0;
}

std::optional<QString> CircleSearchContent::rowKey(int row) const
{
    const CircleSearchLogic &l = *m_logic;
    if (l.activeType() == SearchType::users) {
        // value() gives a null pointer for an index out of range, so a row that no longer exists
        // yields no key and not an invalid access. User 7 gets the key "u7".
        const auto user = l.users().value(row);
        return user && user->id ? std::optional<QString>(QStringLiteral("u") + QString::number(*user->id)) : std::nullopt;
    }
    return CirclePostListItem::keyOf(l.posts().value(row).get());
}

// One tab shows one kind of row, so the index isn't needed. The strings must match those in
// createRow(), because bindRow() casts the widget by the active tab without a check.
QString CircleSearchContent::rowKind(int) const
{
    return m_logic->activeType() == SearchType::users ? QStringLiteral("user") : QStringLiteral("post");
}

// Packs what can change on a bound user row into bits: 1 followed, 2 mutual, 4 request running, 8
// dark theme. A followed user with a running request in the light theme gives 1 + 4 = 5. Posts use
// the card revision, which also depends on simple mode.
qint64 CircleSearchContent::rowRevision(int row) const
{
    const CircleSearchLogic &l = *m_logic;
    if (l.activeType() == SearchType::users) {
        const auto user = l.users().value(row);
        if (!user) return 0;
        return (user->followedByMe.value_or(false) ? 1 : 0) | (user->friend_.value_or(false) ? 2 : 0)
               | (user->id && l.followBusyUserIds().contains(*user->id) ? 4 : 0) | (ThemeUtil::isDarkMode() ? 8 : 0);
    }
    const auto post = l.posts().value(row);
    return post ? circleCardRevision(*post, l.simpleMode()) : 0;
}

// Returns a blank widget; its content and callbacks come from bindRow().
QWidget *CircleSearchContent::createRow(const QString &kind)
{
    if (kind == QLatin1String("user")) return new CircleSearchUserItem;
    return new CirclePostListItem;
}

void CircleSearchContent::bindRow(QWidget *widget, int row)
{
    const CircleSearchLogic &l = *m_logic;
    const std::weak_ptr<CircleSearchLogic> weak = m_logic;
    if (l.activeType() == SearchType::users) {
        const auto user = l.users().value(row);
        if (!user) return;
        widget->setObjectName(QStringLiteral("circle_search_user_%1").arg(user->id.value_or(0)));
        static_cast<CircleSearchUserItem *>(widget)->bind(
            *user, user->id && l.followBusyUserIds().contains(*user->id),
            [weak, user] {
                if (auto logic = weak.lock()) logic->_openUserProfile(user);
            },
            [weak, user] {
                if (auto logic = weak.lock()) logic->_toggleUserFollow(user);
            });
        return;
    }
    const auto post = l.posts().value(row);
    if (!post) return;
    widget->setObjectName(QStringLiteral("circle_search_post_%1").arg(post->id.value_or(0)));
    CirclePostListItemOptions options;
    options.post = post;
    options.simpleMode = l.simpleMode();
    options.onTap = [weak, post] {
        if (auto logic = weak.lock()) logic->_openDetail(post);
    };
    options.onComment = [weak, post] {
        if (auto logic = weak.lock()) logic->_openDetail(post, true);
    };
    options.onLike = [weak, post] {
        if (auto logic = weak.lock()) logic->_togglePostLike(post);
    };
    // Without an author id there is no profile to open, so the callback stays unset.
    if (post->author && post->author->id)
        options.onAuthorTap = [weak, post] {
            if (auto logic = weak.lock()) logic->_openAuthorProfile(post);
        };
    options.onImagePreview = [weak](const QList<CirclePostImageEntity> &images, int index) {
        if (auto logic = weak.lock()) logic->_previewImage(images, index);
    };
    options.onTopicTap = [weak](const CircleTopicEntity &topic) {
        if (auto logic = weak.lock()) logic->_handleTopicSelected(topic);
    };
    options.onMore = [weak, post](QWidget *anchor, QPoint position) {
        if (auto logic = weak.lock()) logic->_showPostMoreMenu(post, anchor, position);
    };
    static_cast<CirclePostListItem *>(widget)->setOptions(std::move(options));
}

// Gives the height without creating a widget. The simple mode used here must be the one bindRow()
// passes to the card, or the height measured and the card drawn would differ. A row that no longer
// exists measures 0.
int CircleSearchContent::measureRow(int row, int width)
{
    const CircleSearchLogic &l = *m_logic;
    if (l.activeType() == SearchType::users) return CircleSearchUserItem::kHeight;
    const auto post = l.posts().value(row);
    return post ? CirclePostCardLayout::measure(*post, width, l.simpleMode()) : 0;
}

// ---- introspection -----------------------------------------------------------------------

QString CircleSearchContent::keywordLabel() const
{
    // Returns the text as displayed, so a long keyword comes back shortened with an ellipsis.
    return m_keywordLabel->isVisibleTo(this) ? m_keywordLabel->text() : QString();
}

QList<QAbstractButton *> CircleSearchContent::tabChips() const
{
    return m_tabs;
}

QString CircleSearchContent::areaState() const
{
    // A state widget is present for intro, spinner and empty; its absence means results. The type
    // is cut off here, so "empty:1" is reported as "empty".
    if (m_state.widget()) {
        const QString state = m_state.state();
        return state.startsWith(QLatin1String("empty")) ? QStringLiteral("empty") : state;
    }
    return m_updating ? QStringLiteral("updating") : QStringLiteral("results");
}

QString CircleSearchContent::emptyText() const
{
    return m_state.emptyText();
}

QString CircleSearchContent::footerText() const
{
    // On the topics tab and in the states without results the list is hidden, and the footer
    // counts as absent even though the list still has one.
    if (!m_list->isVisibleTo(this) || !m_list->footer()) return {};
    if (circleHasLoadMore(m_list->footer())) return QStringLiteral("加载更多");
    return circleEndNote(m_list->footer());
}

QList<QWidget *> CircleSearchContent::topicRows() const
{
    // Searches the current topic area only, so rows of a replaced area that still waits for
    // deletion are not counted.
    return m_topics ? m_topics->findChildren<QWidget *>(QStringLiteral("circle_search_topic")) : QList<QWidget *>();
}
