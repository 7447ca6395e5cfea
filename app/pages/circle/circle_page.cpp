/*
 * Builds the top bar and the feed panel once, then copies the state held by m_logic into those
 * widgets whenever it changes. Input runs one way: clicks, scrolling and the search field's
 * filtered events call m_logic. State comes back through onChanged, which scheduleApply() gathers
 * into one queued apply(). The topic banner is the exception to reuse: it is deleted and built
 * anew when the signature of what it shows changes. Construction order matters: m_logic first,
 * then the widgets, the callbacks, a first apply(), and start() last. The destructor undoes the
 * links before it disposes the logic.
 */
#include "pages/circle/circle_page.h"

#include "data/account/account.h"
#include "pages/circle/circle_community_dialogs.h"
#include "pages/circle/circle_page_logic.h"
#include "pages/circle/promotion/circle_promotion_controller.h"
#include "pages/circle/kit/circle_layout.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_action_button.h"
#include "pages/circle/kit/circle_panel_card.h"
#include "utils/theme_util.h"
#include "widget/count_badge.h"
#include "widget/plain_text_label.h"
#include "widget/text_block.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

namespace {

QLabel *circlePageLabel(const QString &text, int px, QFont::Weight weight, const QColor &colour, QWidget *parent = nullptr)
{
    return PlainTextLabel::create(text, ThemeUtil::uiFont(px, weight), colour, parent);
}

// A row of the banner: grey label, a blank and a bold value, on a soft chip.
QWidget *circleTopicStatChip(const QString &label, const QString &value)
{
    // Made without a parent; it gets one when the layout it is added to belongs to a widget.
    auto *chip = new QWidget;
    QHBoxLayout *row = circleRow(chip, QMargins(10, 4, 10, 4), 4);
    row->addWidget(circlePageLabel(label, 12, QFont::Normal, CircleStyle::mutedTextColor()));
    row->addWidget(circlePageLabel(value, 12, QFont::Bold, ThemeUtil::titleColor()));
    // A plain QWidget paints no background of its own, so the chip's colour needs both the auto
    // fill and the Window role set below.
    chip->setAutoFillBackground(true);
    QPalette palette = chip->palette();
    palette.setColor(QPalette::Window, ThemeUtil::pageBgColor());
    chip->setPalette(palette);
    return chip;
}

} // namespace

// ---- pure rules --------------------------------------------------------------------

QString CirclePage::sortLabel(const QString &sortType)
{
    // Any other value, the empty string included, falls through to the default label, so an
    // unknown sort type still gives readable text.
    if (sortType == QLatin1String("replyTime")) return QStringLiteral("回复时间");
    if (sortType == QLatin1String("publishTime")) return QStringLiteral("发布时间");
    return QStringLiteral("默认排序");
}

QString CirclePage::subtitleText(const std::optional<CircleTopicEntity> &topic, const QString &keyword, bool loggedIn,
                                 qsizetype postCount, const QString &sortType)
{
    // The first match wins: topic, then keyword, then the logged-out hint, then the count. With a
    // topic set, the keyword is not mentioned even if there is one. Logged in with 12 posts sorted
    // by "replyTime" and neither topic nor keyword, the result is "12 条帖子 · 回复时间".
    if (topic) return QStringLiteral("正在查看话题 #") + topic->name.value_or(QString());
    if (!keyword.isEmpty()) return QStringLiteral("搜索：") + keyword;
    if (!loggedIn) return QStringLiteral("未登录也可浏览公开内容");
    return QString::number(postCount) + QStringLiteral(" 条帖子 · ") + sortLabel(sortType);
}

QList<CirclePage::PostPtr> CirclePage::pinnedPosts(const QList<PostPtr> &announcements, const QList<PostPtr> &tops)
{
    QList<PostPtr> rows;
    // Shared by both calls of the lambda below, so a top post that is also an announcement appears
    // once, in the announcement's place.
    QSet<qint64> taken;
    const auto take = [&](const QList<PostPtr> &from, int limit) {
        // The limit counts positions in the source list, not rows added: a null or repeated post
        // uses up its place and nothing further down moves up. With six tops of which the first is
        // already an announcement, positions 0 to 4 are read and four rows are added.
        for (qsizetype i = 0; i < from.size() && i < limit; ++i) {
            const PostPtr &post = from[i];
            if (!post) continue;
            if (post->id) {
                if (taken.contains(*post->id)) continue;
                taken.insert(*post->id);
            }
            rows.append(post);
        }
    };
    // Announcements go first, which puts them on top and lets them claim their ids before the tops
    // are read. The result has at most 3 + 5 = 8 rows.
    take(announcements, 3);
    take(tops, 5);
    return rows;
}

QString CirclePage::rowHeatText(const CircleTopicEntity &topic)
{
    // Tests whether the value is present, not whether it is above zero: a heat of 0 is shown as 0
    // and does not fall back to the ranking heat.
    return CircleStyle::formatCount(topic.heatValue ? *topic.heatValue : topic.rankHeatValue.value_or(0));
}

QString CirclePage::bannerHeatText(const CircleTopicEntity &topic)
{
    // With heat 50 and ranking heat 80 the banner formats 80 while the topic's row formats 50, so
    // the two can differ for one topic.
    return CircleStyle::formatCount(topic.rankHeatValue ? *topic.rankHeatValue : topic.heatValue.value_or(0));
}

// ---- the page ----------------------------------------------------------------------

CirclePage::CirclePage(std::shared_ptr<CircleCommunityDialogs> dialogs, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CirclePage"));
    setAutoFillBackground(true);
    // Comes before the builders because the handlers they connect go through m_logic, and the list
    // is given this page as its row source while the feed panel is built.
    m_logic = CirclePageLogic::create(this, std::move(dialogs));

    QVBoxLayout *outer = circleColumn(this, QMargins(20, 18, 20, 0), 14);
    outer->addWidget(buildTopBar());
    auto *body = new QHBoxLayout;
    body->setSpacing(16);
    body->addWidget(buildFeedPanel(), 1);
    body->addWidget(buildSidePanel());
    outer->addLayout(body, 1);

    // Applied on the next turn of the event loop, once for a burst of changes: a change
    // often starts from a button that the new state replaces.
    m_logic->onChanged = [this] { scheduleApply(); };
    // Runs at once, unlike onChanged, so it acts on the rows the list holds at that moment.
    m_logic->onScrollToTop = [this] {
        if (m_list) m_list->scrollToTop();
    };
    // Colours are fixed when the banner is built, and its signature holds no colour. Without
    // clearing it, applyBanner() would find nothing changed and keep the old theme's widgets.
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] {
        m_headerSignature.clear();
        m_footerSignature.clear();
        m_sideSignature.clear();
        m_bannerSignature.clear();
        if (m_list) m_list->invalidateHeights();
        apply();
        update();
    });
    // Fills the widgets from the logic's initial state, so the page has content before start()
    // brings any change.
    apply();
    m_logic->start();
}

CirclePage::~CirclePage()
{
    // Both callbacks capture this page, and m_logic is shared, so it can outlive the page. They
    // are cleared before dispose() so that nothing it does can call back into a page being
    // destroyed.
    m_logic->onChanged = nullptr;
    m_logic->onScrollToTop = nullptr;
    // The list is a child widget and is deleted by ~QWidget, after this class's members and its
    // CircleRetainedRows base are gone. Taking the row source away here keeps the list from asking
    // a dead object for rows.
    if (m_list) m_list->setRows(nullptr);
    m_logic->dispose();
}

CircleActionButton *CirclePage::toolbarButton(const QString &label) const
{
    // Compares the button's whole text with the label, so the caller must pass it exactly as in
    // the toolbar entries; no match gives null.
    for (CircleActionButton *button : m_toolbar)
        if (button->text() == label) return button;
    return nullptr;
}

QWidget *CirclePage::buildTopBar()
{
    auto *bar = new CirclePanelCard;
    m_topBar = bar;
    m_topRow = new QHBoxLayout(bar);
    m_topRow->setContentsMargins(22, 16, 22, 16);
    m_topRow->setSpacing(10);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    m_title = circlePageLabel(QStringLiteral("网文社区"), 24, QFont::DemiBold, ThemeUtil::titleColor());
    m_subtitle = circlePageLabel(QString(), 13, QFont::Normal, CircleStyle::secondaryTextColor());
    m_subtitle->setMinimumWidth(40);
    // The subtitle's own text width is ignored, so a long keyword or topic name cannot widen the
    // bar. The label takes the room the layout leaves, at least 40 px, and applyTopBar() cuts the
    // text to that.
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    m_topRow->addLayout(titles, 1);

    m_search = new QLineEdit(bar);
    // The field only displays the search text. Typing happens in the search dialog, which
    // eventFilter() opens on a click or on Enter and Space.
    m_search->setReadOnly(true);
    m_search->setCursor(Qt::PointingHandCursor);
    m_search->setAccessibleName(QStringLiteral("搜索帖子"));
    m_search->installEventFilter(this);
    // Sits inside the field as its child; applyTopBar() shows it only while there is search text.
    auto *clear = new CircleActionButton(CircleActionButton::Kind::text, QStringLiteral("清除搜索"),
                                         QStringLiteral("assets/svgs/close.svg"), m_search);
    clear->setCompact(true);
    clear->setFixedSize(28, 28);
    connect(clear, &QAbstractButton::clicked, this, [this] { m_logic->clearSearch(); });
    m_searchClear = clear;
    m_topRow->addWidget(m_search);

    struct ToolbarEntry {
        CircleActionButton::Kind kind;
        const char *label;
        const char *glyph;
        std::function<void()> action;
    };
    // The order is relied on elsewhere: applyTopBar() names entries 0 and 1 by position, and the
    // unread badge is placed at entry 1. An entry inserted before "互动" would move the badge to the
    // wrong button unless those indexes change too.
    const QList<ToolbarEntry> entries = {
        {CircleActionButton::Kind::primary, "发布帖子", "assets/svgs/edit.svg", [this] { m_logic->showPublishDialog(); }},
        {CircleActionButton::Kind::outline, "互动", "assets/svgs/circle_mail.svg", [this] { m_logic->showMessageDialog(); }},
        {CircleActionButton::Kind::outline, "签到", "assets/svgs/redeem.svg", [this] { m_logic->handleCheckInAction(); }},
        {CircleActionButton::Kind::outline, "热门话题", "assets/svgs/circle_flame.svg", [this] { m_logic->focusTopicPanel(); }},
        {CircleActionButton::Kind::outline, "个人主页", "assets/svgs/person.svg", [this] { m_logic->showMyProfileDialog(); }},
    };
    for (const ToolbarEntry &entry : entries) {
        auto *button = new CircleActionButton(entry.kind, QString::fromUtf8(entry.label), QString::fromLatin1(entry.glyph), bar);
        button->setToolTip(QString::fromUtf8(entry.label));
        connect(button, &QAbstractButton::clicked, this, entry.action);
        m_toolbar << button;
        m_topRow->addWidget(button);
    }
    // The unread count reaches 5 px beyond the "互动" button's corner.
    m_badge = new CountBadge({}, bar);
    // The badge overlaps the button's corner, so clicks on it must pass through to what lies
    // beneath.
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The badge is in no layout, so nothing moves it along with its button. Watching the bar and
    // the button lets eventFilter() place it again whenever either is moved, resized or laid out.
    m_topBar->installEventFilter(this);
    m_toolbar[1]->installEventFilter(this);
    return bar;
}

QWidget *CirclePage::buildFilterBar()
{
    auto *bar = new CirclePanelCard;
    QHBoxLayout *row = circleRow(bar, QMargins(14, 10, 14, 10), 10);
    auto *chipsBox = new QWidget;
    QHBoxLayout *chips = circleRow(chipsBox, QMargins(0, 0, 0, 0), 8);
    const auto &tabs = CirclePageLogic::tabs();
    // Chip i stands for tab i: the click passes the index to selectTab(), and applyFilterBar()
    // compares the same index with selectedTab(). The chips must therefore keep the order of
    // tabs().
    for (int i = 0; i < tabs.size(); ++i) {
        auto *chip = new CircleActionButton(CircleActionButton::Kind::chip, tabs[i].label);
        connect(chip, &QAbstractButton::clicked, this, [this, i] {
            m_logic->selectTab(i);
            applyFilterBar(); // a tap on the selected chip leaves it selected
        });
        m_chips << chip;
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    // The chips scroll sideways when they do not fit.
    auto *scroll = new QScrollArea;
    scroll->setWidget(chipsBox);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Read after all chips are in, since the hint of an empty box would be too low. The vertical
    // bar is off, so a row taller than this would be clipped.
    scroll->setFixedHeight(chipsBox->sizeHint().height() + 2);
    scroll->viewport()->setAutoFillBackground(false);
    chipsBox->setAutoFillBackground(false);
    row->addWidget(scroll, 1);
    m_filter = new CircleActionButton(CircleActionButton::Kind::outline, QStringLiteral("筛选"), QStringLiteral("assets/svgs/sort.svg"));
    m_filter->setFixedHeight(34);
    connect(m_filter, &QAbstractButton::clicked, this, [this] { m_logic->showFilterMenu(m_filter); });
    row->addWidget(m_filter);
    auto *refresh = new CircleActionButton(CircleActionButton::Kind::icon, QStringLiteral("刷新"),
                                           QStringLiteral("assets/svgs/reference_refresh.svg"));
    refresh->setFixedSize(34, 34);
    connect(refresh, &QAbstractButton::clicked, this, [this] { m_logic->refreshAll(); });
    row->addWidget(refresh);
    return bar;
}

QWidget *CirclePage::buildFeedPanel()
{
    auto *panel = new QWidget;
    m_feedColumn = new QVBoxLayout(panel);
    m_feedColumn->setContentsMargins(0, 0, 0, 0);
    m_feedColumn->setSpacing(12);
    // The filter bar must stay at index 0 of this column, because applyBanner() inserts the banner
    // at index 1, between it and the list.
    m_feedColumn->addWidget(buildFilterBar());
    m_list = new CircleRetainedSliverList;
    m_list->setRetention(false);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setInsets(QMargins(0, 0, 0, 12), QMargins(0, 0, 0, 0), QMargins(0, 0, 0, 12));
    // The page itself supplies the rows through its private CircleRetainedRows base. The list gets
    // a plain pointer to it, which the destructor takes back.
    m_list->setRows(this);
    m_list->onScrolled = [this](int value, int maximum) { m_logic->handleScroll(value, maximum); };
    m_feedColumn->addWidget(m_list, 1);
    return panel;
}

void CirclePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateCompact();
    scheduleApply(); // the subtitle is cut to the new width
}

bool CirclePage::eventFilter(QObject *watched, QEvent *event)
{
    // The release of any mouse button is consumed here, but only the left one opens the dialog;
    // the line edit itself never sees the release.
    if (watched == m_search && event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) m_logic->showSearchDialog();
        return true;
    }
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Makes the field usable from the keyboard like a button. Other keys, such as Tab, go on
        // to the line edit.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            m_logic->showSearchDialog();
            return true;
        }
    }
    // The search field is filtered before the toolbar is filled, and it already gets events then,
    // for instance when its clear button is added. The empty test keeps the index from reaching
    // into an empty list.
    if ((watched == m_topBar || (!m_toolbar.isEmpty() && watched == m_toolbar[1]))
        && (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::LayoutRequest)) {
        if (watched == m_topBar && event->type() == QEvent::Resize) updateCompact();
        if (m_badge && m_toolbar.size() > 1) {
            const QRect button = m_toolbar[1]->geometry();
            const QSize size = m_badge->sizeHint();
            // QRect::right() is the last pixel inside, hence the + 1 before the 5 px overhang. For
            // a button at x 600, 80 wide, right() is 679; a badge 18 wide starts at 667 and ends
            // at 685, 5 px past the button's edge at 680. Both widgets are children of the bar, so
            // the coordinates match.
            m_badge->setGeometry(button.right() + 1 + 5 - size.width(), button.top() - 5, size.width(), size.height());
            m_badge->raise();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Decides by the width between the bar's margins, not by the page's width. With margins of 22 px
// on each side, a bar of 1023 px leaves 979 and is compact, while one of 1024 px leaves 980 and is
// not.
void CirclePage::updateCompact()
{
    if (!m_topBar) return;
    const QMargins margins = m_topRow->contentsMargins();
    const int content = m_topBar->width() - margins.left() - margins.right();
    const bool compact = content < kCompactWidth;
    if (compact == m_compact && m_search->width() > 0) return;
    m_compact = compact;
    m_search->setFixedSize(compact ? 210 : 270, 36);
    for (CircleActionButton *button : m_toolbar) {
        button->setCompact(compact);
        // The hint is read after the mode is set, so that the fixed size belongs to the new mode.
        button->setFixedSize(button->sizeHint());
    }
}

// ---- applying state ----------------------------------------------------------------

void CirclePage::scheduleApply()
{
    if (m_applyPending) return;
    m_applyPending = true;
    // The page is the context object, so a call still queued when the page is destroyed is dropped
    // by Qt and does not run on a dead page.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Reset before apply(), so a change reported while applying queues another round and
            // is not lost.
            m_applyPending = false;
            apply();
        },
        Qt::QueuedConnection);
}

// Can be run as often as wanted: it reads the whole state anew and does not depend on knowing what
// changed. Theme changes call it directly, other changes through scheduleApply().
void CirclePage::apply()
{
    applyTopBar();
    applyFilterBar();
    applyBanner();
    applyList();
    applySidePanel();
}

void CirclePage::applyTopBar()
{
    const CirclePageLogic &logic = *m_logic;
    QString subtitle = subtitleText(logic.activeTopic(), logic.keyword(), Account::instance().isLogin(),
                                    logic.posts().size(), logic.sortType());
    // A feed that did not load has no count to tell.
    if (logic.posts().isEmpty() && !logic.loadError().isEmpty() && !logic.activeTopic() && logic.keyword().isEmpty()
        && Account::instance().isLogin())
        subtitle = QString::fromUtf8(kLoadErrorTitle) + QStringLiteral(" · ") + sortLabel(logic.sortType());
    m_subtitle->setText(subtitle);
    // The tool tip gets the whole line, because the label's text is cut to its width further down.
    m_subtitle->setToolTip(PlainTextLabel::toolTip(subtitle));
    const bool hasText = !logic.searchText().isEmpty();
    const auto decoration = CircleStyle::singleLineInputDecoration(QStringLiteral("搜索帖子"), 13, 36, 12,
                                                                   QStringLiteral("assets/svgs/full_search.svg"), hasText);
    CircleStyle::applyInputDecoration(m_search, decoration, 36, hasText ? m_searchClear : nullptr);
    m_searchClear->setVisible(hasText);
    // Set only on a difference, because setText() also moves the cursor and drops any selection.
    if (m_search->text() != logic.searchText()) m_search->setText(logic.searchText());
    const int unread = logic.messageUnreadCount();
    m_badge->setBadgeCount(unread);
    m_badge->setVisible(unread > 0);
    if (unread > 0) {
        // The badge's width can change with the number, and a new count alone need not move the
        // button or the bar. So it is placed here as well, by the same sum as in eventFilter().
        const QRect button = m_toolbar[1]->geometry();
        const QSize size = m_badge->sizeHint();
        m_badge->setGeometry(button.right() + 1 + 5 - size.width(), button.top() - 5, size.width(), size.height());
        m_badge->raise();
    }
    m_toolbar[0]->setAccessibleName(QStringLiteral("发布帖子"));
    // The badge is a separate widget, so the count is put into the button's name for screen
    // readers.
    m_toolbar[1]->setAccessibleName(unread > 0 ? QStringLiteral("互动，%1条未读").arg(CountBadge::textFor(unread))
                                               : QStringLiteral("互动"));
    // The labels are made once and keep the colours they were created with. Setting the palettes
    // on each pass is what makes them follow a theme change.
    m_title->setPalette([&] {
        QPalette p = m_title->palette();
        p.setColor(QPalette::WindowText, ThemeUtil::titleColor());
        return p;
    }());
    QPalette sub = m_subtitle->palette();
    sub.setColor(QPalette::WindowText, CircleStyle::secondaryTextColor());
    m_subtitle->setPalette(sub);
    // The subtitle is one line, cut with "…".
    const QFontMetrics metrics(m_subtitle->font());
    // Before the first layout the label's width says little; the floor of 40 matches its minimum
    // width and keeps the cut from working with less. A resize schedules another apply(), which
    // cuts again from the full subtitle.
    const int room = std::max(40, m_subtitle->width());
    m_subtitle->setText(metrics.elidedText(subtitle, Qt::ElideRight, room));
    QPalette page = palette();
    page.setColor(QPalette::Window, ThemeUtil::pageBgColor());
    setPalette(page);
}

void CirclePage::applyFilterBar()
{
    const bool topic = m_logic->activeTopic().has_value();
    for (int i = 0; i < m_chips.size(); ++i) {
        // While a topic is open no chip is checked, since the feed then belongs to the topic and
        // not to a tab. The tab's index is kept in the logic and shows again when the topic is
        // left.
        m_chips[i]->setChecked(!topic && i == m_logic->selectedTab());
        m_chips[i]->update();
    }
}

void CirclePage::applyBanner()
{
    const auto &topic = m_logic->activeTopic();
    QString signature;
    if (topic) {
        // Holds every value the banner displays, the spinner's loading flag included. Anything new
        // shown in the banner must be added here, or a change in it would not rebuild the banner.
        signature = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                        .arg(topic->id.value_or(0))
                        .arg(topic->name.value_or(QString()), topic->rankTag.value_or(QString()), bannerHeatText(*topic))
                        .arg(topic->postCount.value_or(0))
                        .arg(topic->description.value_or(QString()), m_logic->sortType())
                        .arg(m_logic->topicDetailLoading());
    }
    // Without a topic the signature is empty, and with one it never is, as the separators remain.
    // The second test also covers a banner that was deleted elsewhere: the QPointer is then null
    // and it is built again.
    if (signature == m_bannerSignature && (m_banner != nullptr) == topic.has_value()) return;
    m_bannerSignature = signature;
    // Deleting the widget also takes it out of the feed column and turns the QPointer null. The
    // banner's own buttons can cause this rebuild, so state changes must arrive through the queued
    // apply(); a direct one could delete a button during its click.
    delete m_banner;
    if (!topic) return;

    auto *banner = new CirclePanelCard;
    QVBoxLayout *column = circleColumn(banner, QMargins(16, 14, 16, 14), 10);
    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    auto *tag = new CircleActionButton(CircleActionButton::Kind::icon, QStringLiteral("话题"), QStringLiteral("assets/svgs/circle_tag.svg"));
    tag->setFixedSize(26, 26);
    // Serves as a picture only, so it is disabled and takes no clicks.
    tag->setEnabled(false);
    first->addWidget(tag);
    auto *name = circlePageLabel(QStringLiteral("#") + topic->name.value_or(QString()), 16, QFont::DemiBold, ThemeUtil::titleColor());
    // As with the subtitle, a long topic name gives way to the tag and buttons beside it and does
    // not widen the page.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    first->addWidget(name, 1);
    // Trimmed first, so a tag of blanks counts as none and leaves no empty coloured chip.
    const QString rankTag = topic->rankTag.value_or(QString()).trimmed();
    if (!rankTag.isEmpty()) {
        auto *rank = circlePageLabel(rankTag, 11, QFont::DemiBold, QColor::fromRgba(0xFFFF9100));
        rank->setContentsMargins(8, 2, 8, 2);
        rank->setAutoFillBackground(true);
        QPalette palette = rank->palette();
        QColor fill = QColor::fromRgba(0xFFFF9100);
        fill.setAlphaF(0.12);
        palette.setColor(QPalette::Window, fill);
        rank->setPalette(palette);
        first->addWidget(rank);
    }
    if (m_logic->topicDetailLoading()) first->addWidget(new CircleSpinner(16, QColor::fromRgba(0xFF0099FF)));
    auto *reload = new CircleActionButton(CircleActionButton::Kind::text, QStringLiteral("刷新"));
    connect(reload, &QAbstractButton::clicked, this, [this] { m_logic->loadActiveTopicDetail(); });
    first->addWidget(reload);
    auto *leave = new CircleActionButton(CircleActionButton::Kind::text, QStringLiteral("退出话题"));
    connect(leave, &QAbstractButton::clicked, this, [this] { m_logic->clearTopic(); });
    first->addWidget(leave);
    column->addLayout(first);
    auto *stats = new QHBoxLayout;
    stats->setSpacing(8);
    stats->addWidget(circleTopicStatChip(QStringLiteral("热度"), bannerHeatText(*topic)));
    stats->addWidget(circleTopicStatChip(QStringLiteral("帖子"),
                                         CircleStyle::formatCount(topic->postCount.value_or(0)) + QStringLiteral("篇")));
    stats->addWidget(circleTopicStatChip(QStringLiteral("排序"), sortLabel(m_logic->sortType())));
    stats->addStretch(1);
    column->addLayout(stats);
    const QString description = topic->description.value_or(QString()).trimmed();
    if (!description.isEmpty()) {
        auto *text = circlePageLabel(description, 13, QFont::Normal, CircleStyle::secondaryTextColor());
        text->setWordWrap(true);
        column->addWidget(text);
    }
    m_banner = banner;
    // Index 1 lies just below the filter bar. The list, at index 1 while there is no banner, moves
    // to 2.
    m_feedColumn->insertWidget(1, banner);
}
