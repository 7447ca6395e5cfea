// The community home's side panel: hot topics, then the check-in and personal cards for
// a signed-in user or the login guide for a guest.

#include "pages/circle/circle_page.h"

#include "data/account/account.h"
#include "pages/circle/circle_page_logic.h"
#include "pages/circle/kit/circle_hover.h"
#include "pages/circle/kit/circle_layout.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_action_button.h"
#include "pages/circle/kit/circle_load_more_button.h"
#include "pages/circle/kit/circle_panel_card.h"
#include "pages/circle/kit/circle_svg_icon.h"
#include "pages/learning/learning_style.h"
#include "utils/hive_util.h"
#include "utils/theme_util.h"
#include "widget/plain_text_label.h"
#include "widget/svg_asset_widget.h"
#include "widget/text_block.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A ranked topic: rank (1–3 orange), "#name", heat; highlighted under the pointer and
// while it is the active topic.
class CircleTopicRow : public QAbstractButton {
public:
    // Copies what it shows out of the topic, so a row doesn't follow later changes to it;
    // applySidePanel() builds new rows when its signature changes.
    CircleTopicRow(int rank, const CircleTopicEntity &topic, bool active, QWidget *parent = nullptr)
        : QAbstractButton(parent)
        , m_rank(rank)
        , m_name(QStringLiteral("#") + topic.name.value_or(QString()))
        , m_heat(CirclePage::rowHeatText(topic))
        , m_active(active)
    {
        // paintEvent() draws from m_name, not from this text; setting it gives the button a text()
        // to be read by.
        setText(m_name);
        // Name and heat go into one arg() call, which fills both places in a single pass. Chained
        // calls would take a "%3" typed in a topic's name for the heat's placeholder.
        setAccessibleName(QStringLiteral("第%1名 %2 热度%3").arg(rank).arg(m_name, m_heat));
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the row when the pointer enters or leaves; paintEvent() reads
        // underMouse() only when it runs, so the highlight would otherwise lag.
        setAttribute(Qt::WA_Hover);
        setFixedHeight(36);
    }
    bool highlighted() const { return m_active || underMouse(); }
    bool active() const { return m_active; }

protected:
    // Lays the row out from both ends: the rank from x = 8, the heat against a 10 px right margin,
    // and the name in what is left between them.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (highlighted()) circlePaintWash(p, *this, LearningStyle::hoverColor(), 8);
        const QFont rankFont = ThemeUtil::uiFont(14, QFont::Bold);
        p.setFont(rankFont);
        p.setPen(m_rank <= 3 ? QColor::fromRgba(0xFFFF9100) : CircleStyle::mutedTextColor());
        p.drawText(QRect(8, 0, 22, height()), Qt::AlignVCenter | Qt::AlignLeft, QString::number(m_rank));
        const QFont heatFont = ThemeUtil::uiFont(12);
        // Rounded up, so that a fractional text width doesn't cut the last glyph of the heat.
        const int heatWidth = qCeil(TextBlock::advance(heatFont, m_heat));
        p.setFont(heatFont);
        p.setPen(CircleStyle::mutedTextColor());
        p.drawText(QRect(width() - 10 - heatWidth, 0, heatWidth, height()), Qt::AlignVCenter | Qt::AlignRight, m_heat);
        const QFont nameFont = ThemeUtil::uiFont(13, QFont::Medium);
        const int left = 34;
        // The name's room ends 10 px before the heat. With a row 280 px wide and a heat of 40 px:
        // 280 - 10 - 40 - 10 - 34 = 186, so the name spans x = 34 to 220 and the heat starts at
        // 230. A row too narrow for both gives 0, not a negative width.
        const int room = std::max(0, width() - 10 - heatWidth - 10 - left);
        const TextBlock line(m_name, room, {nameFont, 0, 1, false});
        p.setFont(nameFont);
        p.setPen(m_active ? QColor::fromRgba(0xFF0099FF) : ThemeUtil::titleColor());
        // value(0) yields an empty string when the block has no line, where an index would be out
        // of range.
        p.drawText(QRect(left, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, line.lines().value(0));
    }

private:
    int m_rank;
    QString m_name;
    QString m_heat;
    bool m_active;
};

// Font and colour are settled here, once. A label gets no later theme update from this code, which
// is why applySidePanel() has the dark mode in its signature.
QLabel *circleSideLabel(const QString &text, int px, QFont::Weight weight, const QColor &colour)
{
    return PlainTextLabel::create(text, ThemeUtil::uiFont(px, weight), colour);
}

// A side card: header row (glyph, 15 px semi-bold title, optional action), then content.
QVBoxLayout *circleSideCard(QWidget *card, const QString &glyph, const QString &title, QWidget *action)
{
    // Returns the card's column with the header already in it, so callers append their content
    // below. An empty glyph leaves the icon out and the title moves to the left edge; a null
    // action leaves the title the whole row.
    QVBoxLayout *column = circleColumn(card, QMargins(16, 14, 16, 16), 10);
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    if (!glyph.isEmpty()) {
        auto *icon = CircleSvgIcon::squared(glyph, 18, QColor::fromRgba(0xFF0099FF));
        head->addWidget(icon);
    }
    auto *label = circleSideLabel(title, 15, QFont::DemiBold, ThemeUtil::titleColor());
    // Ignored drops the title's own width from the layout, so a long check-in task name can't
    // widen the card or push the action out. The stretch of 1 below then gives it the remaining
    // space.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    head->addWidget(label, 1);
    if (action) head->addWidget(action);
    column->addLayout(head);
    return column;
}

// A figure over its caption: 5 days labelled "连续" shows "5天" above "连续".
QWidget *circleMetricBox(const QString &label, qint64 days)
{
    auto *box = new QWidget;
    // A plain QWidget doesn't paint its palette's Window colour by itself; without this the box
    // would have no background of its own.
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, ThemeUtil::pageBgColor());
    box->setPalette(palette);
    QVBoxLayout *column = circleColumn(box, QMargins(12, 10, 12, 10), 2);
    column->addWidget(circleSideLabel(QString::number(days) + QStringLiteral("天"), 20, QFont::Bold, ThemeUtil::titleColor()));
    column->addWidget(circleSideLabel(label, 12, QFont::Normal, CircleStyle::mutedTextColor()));
    return box;
}

} // namespace

// Creates the empty scroll area only. It has to run before applySidePanel(), which puts the cards
// into m_sideScroll without checking it.
QWidget *CirclePage::buildSidePanel()
{
    m_sideScroll = new QScrollArea;
    m_sideScroll->setFixedWidth(kSidePanelWidth);
    m_sideScroll->setFrameShape(QFrame::NoFrame);
    m_sideScroll->setWidgetResizable(true);
    m_sideScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sideScroll->viewport()->setAutoFillBackground(false);
    m_sideScroll->setObjectName(QStringLiteral("CircleSidePanel"));
    return m_sideScroll;
}

// Rebuilds all cards, but only when the signature of what they show has changed, so other state
// changes leave the widgets and the pointer's hover alone. Whatever a card newly shows must also
// enter the signature, or the card stays stale. Signed in, light theme, no active topic, no
// check-in running and no failed load starts it as "1|0|-2|0|0|".
void CirclePage::applySidePanel()
{
    const CirclePageLogic &logic = *m_logic;
    const bool loggedIn = Account::instance().isLogin();
    // A failed topic load changes what the topic card says, so it is part of the key.
    QString signature = QStringLiteral("%1|%2|%3|%4|%5|")
                            .arg(loggedIn)
                            .arg(ThemeUtil::isDarkMode())
                            .arg(logic.activeTopic() ? logic.activeTopic()->id.value_or(-1) : -2)
                            .arg(logic.checkingIn())
                            .arg(logic.topicsLoadFailed());
    // Takes in the order too, since ranks come from list positions. Topics past the kTopicRows
    // shown count as well, so a change there also rebuilds.
    for (const CircleTopicEntity &topic : logic.topics())
        signature += QStringLiteral("%1:%2:%3;").arg(topic.id.value_or(0)).arg(topic.name.value_or(QString()), rowHeatText(topic));
    // Without a status nothing is added, so a loaded status with no fields set ("|0:::0:0") still
    // differs from none.
    if (const auto &status = logic.checkInStatus())
        signature += QStringLiteral("|%1:%2:%3:%4:%5")
                         .arg(status->checkedIn.value_or(false))
                         .arg(status->taskName.value_or(QString()), status->message.value_or(QString()))
                         .arg(status->continuousDays.value_or(0))
                         .arg(status->totalDays.value_or(0));
    // An equal signature isn't enough to skip: there must also be a column on show.
    if (signature == m_sideSignature && m_sideColumn) return;
    m_sideSignature = signature;

    auto *column = new QWidget;
    QVBoxLayout *cards = circleColumn(column, QMargins(0, 0, 0, 16), 14);
    cards->addWidget(makeTopicRankCard());
    if (loggedIn) {
        cards->addWidget(makeCheckInCard());
        cards->addWidget(makePersonalCard());
    } else {
        cards->addWidget(makeLoginGuideCard());
    }
    // Takes up the spare height, keeping the cards at their own size at the top.
    cards->addStretch(1);
    m_sideScroll->setWidget(column); // deletes the previous column
    // The scroll area turns the background on for its widget: off again, so the page shows
    // below the cards instead of the window colour.
    column->setAutoFillBackground(false);
    m_sideColumn = column;
}

// Shows one of three bodies under the header: the load error with a retry, the empty note, or the
// ranked rows.
QWidget *CirclePage::makeTopicRankCard()
{
    auto *card = new CirclePanelCard;
    card->setObjectName(QStringLiteral("CircleTopicRankCard"));
    auto *reload = new CircleActionButton(CircleActionButton::Kind::text, QStringLiteral("刷新"));
    connect(reload, &QAbstractButton::clicked, this, [this] { m_logic->loadTopicRank(); });
    QVBoxLayout *column = circleSideCard(card, QStringLiteral("assets/svgs/circle_flame.svg"), QStringLiteral("热门话题"), reload);
    const QList<CircleTopicEntity> &topics = m_logic->topics();
    // The error appears only with no topics to show. If a reload fails while the list still has
    // some, the rows stay, and the header's action remains the way to try again.
    if (topics.isEmpty() && m_logic->topicsLoadFailed()) {
        auto *failed = circleSideLabel(QStringLiteral("话题加载失败"), 13, QFont::Normal, CircleStyle::mutedTextColor());
        failed->setObjectName(QStringLiteral("CircleTopicLoadError"));
        column->addWidget(failed);
        // Held weakly so the button doesn't prolong the logic's life; a click after it is gone
        // does nothing.
        const std::weak_ptr<CirclePageLogic> weak = m_logic;
        auto *retry = new CircleLoadMoreButton(QString::fromUtf8(kRetryLabel), [weak] {
            if (auto l = weak.lock()) l->loadTopicRank();
        });
        retry->setObjectName(QStringLiteral("CircleTopicRetry"));
        column->addWidget(retry, 0, Qt::AlignHCenter);
        return card;
    }
    if (topics.isEmpty()) {
        column->addWidget(circleSideLabel(QStringLiteral("暂无话题"), 13, QFont::Normal, CircleStyle::mutedTextColor()));
        return card;
    }
    const auto &active = m_logic->activeTopic();
    for (int i = 0; i < topics.size() && i < kTopicRows; ++i) {
        // A copy, because the click handler below keeps it and must not depend on the logic's
        // list, which a reload may replace.
        const CircleTopicEntity topic = topics[i];
        // The active topic needs an id: two unset optionals compare equal, so without that test an
        // active topic lacking one would highlight every row lacking one.
        const bool isActive = active && active->id && topic.id == active->id;
        auto *row = new CircleTopicRow(i + 1, topic, isActive);
        const std::weak_ptr<CirclePageLogic> weak = m_logic;
        connect(row, &QAbstractButton::clicked, this, [weak, topic] {
            if (auto l = weak.lock()) l->selectTopic(topic);
        });
        column->addWidget(row);
    }
    return card;
}

// Also built before any status has arrived: default title and message, 0 days in both boxes, and
// the check-in button enabled.
QWidget *CirclePage::makeCheckInCard()
{
    const auto &status = m_logic->checkInStatus();
    auto *card = new CirclePanelCard;
    card->setObjectName(QStringLiteral("CircleCheckInCard"));
    QString title = status ? status->taskName.value_or(QString()).trimmed() : QString();
    // Tested after trimming, so a name of blanks gets the default too.
    if (title.isEmpty()) title = QStringLiteral("网文社区每日签到");
    QVBoxLayout *column = circleSideCard(card, QStringLiteral("assets/svgs/redeem.svg"), title, nullptr);
    QString message = status ? status->message.value_or(QString()).trimmed() : QString();
    if (message.isEmpty()) message = QStringLiteral("查看今日签到状态");
    auto *text = circleSideLabel(message, 13, QFont::Normal, CircleStyle::secondaryTextColor());
    // The panel has a fixed width and no horizontal scroll bar, so a long message must grow
    // downwards.
    text->setWordWrap(true);
    column->addWidget(text);
    auto *metrics = new QHBoxLayout;
    metrics->setSpacing(10);
    metrics->addWidget(circleMetricBox(QStringLiteral("连续"), status ? status->continuousDays.value_or(0) : 0), 1);
    metrics->addWidget(circleMetricBox(QStringLiteral("累计"), status ? status->totalDays.value_or(0) : 0), 1);
    column->addLayout(metrics);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    const bool done = status && status->checkedIn.value_or(false);
    auto *checkIn = new CircleActionButton(CircleActionButton::Kind::wide,
                                           done ? QStringLiteral("今日已签到") : QStringLiteral("立即签到"));
    checkIn->setFixedHeight(34);
    // Disabled while a check-in runs as well as after it. checkingIn() and checkedIn are both in
    // the signature, so the button is rebuilt when either changes.
    checkIn->setEnabled(!done && !m_logic->checkingIn());
    connect(checkIn, &QAbstractButton::clicked, this, [this] { m_logic->doCheckIn(); });
    auto *details = new CircleActionButton(CircleActionButton::Kind::wide, QStringLiteral("详情排行"));
    details->setFixedHeight(34);
    // Stays enabled in both cases, so the details can be opened after today's check-in.
    connect(details, &QAbstractButton::clicked, this, [this] { m_logic->handleCheckInAction(); });
    buttons->addWidget(checkIn, 1);
    buttons->addWidget(details, 1);
    column->addLayout(buttons);
    return card;
}

// Its content is fixed, so it adds nothing to the signature; only the login state decides whether
// it is built.
QWidget *CirclePage::makePersonalCard()
{
    auto *card = new CirclePanelCard;
    card->setObjectName(QStringLiteral("CirclePersonalCard"));
    QVBoxLayout *column = circleSideCard(card, QStringLiteral("assets/svgs/person.svg"), QStringLiteral("个人主页"), nullptr);
    auto *text = circleSideLabel(QStringLiteral("查看我的帖子、评论、收藏、赞过和关系。"), 13, QFont::Normal,
                                 CircleStyle::secondaryTextColor());
    text->setWordWrap(true);
    column->addWidget(text);
    auto *open = new CircleActionButton(CircleActionButton::Kind::wide, QStringLiteral("打开个人主页"));
    open->setFixedHeight(34);
    connect(open, &QAbstractButton::clicked, this, [this] { m_logic->showMyProfileDialog(); });
    column->addWidget(open);
    auto *blocked = new CircleActionButton(CircleActionButton::Kind::outline, QStringLiteral("黑名单管理"),
                                           QStringLiteral("assets/svgs/block.svg"));
    blocked->setFixedHeight(34);
    connect(blocked, &QAbstractButton::clicked, this, [this] { m_logic->showMyBlockListDialog(); });
    column->addWidget(blocked);
    return card;
}

// Stands in for the check-in and personal cards while signed out. After a login, the next
// applySidePanel() sees a different signature and swaps them in.
QWidget *CirclePage::makeLoginGuideCard()
{
    auto *card = new CirclePanelCard;
    card->setObjectName(QStringLiteral("CircleLoginGuideCard"));
    QVBoxLayout *column = circleSideCard(card, QString(), QStringLiteral("登录后参与社区"), nullptr);
    auto *text = circleSideLabel(QStringLiteral("发布帖子、参与互动和每日签到，也能查看自己的帖子与收藏。"), 13, QFont::Normal,
                                 CircleStyle::secondaryTextColor());
    text->setWordWrap(true);
    column->addWidget(text);
    auto *login = new CircleActionButton(CircleActionButton::Kind::wide, QStringLiteral("立即登录"));
    login->setFixedHeight(34);
    connect(login, &QAbstractButton::clicked, this, [this] { m_logic->openLogin(); });
    column->addWidget(login);
    return card;
}
