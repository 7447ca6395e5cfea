/*
 * Shows the section rail beside one of five views: spinner, empty, load failure, home or a
 * section. Taps go to LearningPageLogic or open a dialog; the logic's changed signal then runs
 * apply(), which reads the state and updates top bar, rail and content. Rail, home and section
 * each remember the data they were built from and stay standing while it is unchanged.
 * forceRebuild() forgets those marks so that a theme change reaches colours fixed at construction.
 * Callbacks hold a QPointer to the page, because a dialog may answer after the page has gone.
 */
#include "pages/learning/learning_page.h"

#include "pages/learning/books/learning_book_detail_dialog.h"
#include "pages/learning/books/learning_book_list_dialog.h"
#include "pages/learning/kit/learning_dialog_kit.h"
#include "pages/learning/favourites/learning_favorite_dialog.h"
#include "pages/learning/search/learning_search_dialog.h"
#include "pages/learning/learning_page_logic.h"
#include "pages/learning/learning_style.h"
#include "pages/learning/article/learning_article_action_util.h"
#include "pages/learning/kit/learning_display_util.h"
#include "pages/learning/article/learning_article_rows.h"
#include "pages/learning/home/learning_banner_carousel.h"
#include "pages/learning/kit/learning_buttons.h"
#include "pages/learning/books/learning_book_views.h"
#include "pages/learning/kit/learning_channel_filter.h"
#include "pages/learning/home/learning_page_parts.h"
#include "pages/learning/kit/learning_pager.h"
#include "utils/theme_util.h"
#include "widget/empty_data_placeholder.h"
#include "widget/plain_text_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// The thin bar over a section's old content while it reloads.
class LearningSectionProgressBar : public QWidget {
public:
    explicit LearningSectionProgressBar(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(2);
        setAccessibleName(QStringLiteral("正在加载当前栏目"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QColor track = LearningStyle::accentColor();
        track.setAlphaF(0.18);
        p.fillRect(rect(), track);
        // The filled part is a fixed two fifths, 200 of 500 pixels for example: it says that
        // loading goes on, not how far it has come.
        p.fillRect(QRect(0, 0, width() * 2 / 5, height()), LearningStyle::accentColor());
    }
};

QScrollArea *learningPageScroll(QWidget *parent, Qt::ScrollBarPolicy vertical)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(vertical);
    // The viewport and the style sheet are both made see-through, so the colour behind the scroll
    // area shows.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    return scroll;
}

// Serialises the whole record, so a change in any field that toJson() writes gives a different key
// and causes a rebuild.
QString sectionIdentity(const LearningSectionEntity &section)
{
    return QString::fromStdString(section.toJson().dump());
}

// The rail entry of a section is the entry of that section after a refresh changed its
// other fields: told by its code, else by its id, else by the whole record.
bool isSameRailSection(const LearningSectionEntity &a, const LearningSectionEntity &b)
{
    // Two codes settle the matter: when they differ, equal ids are not looked at. Ids count only
    // if a code is missing on either side.
    if (a.sectionCode && b.sectionCode) return *a.sectionCode == *b.sectionCode;
    if (a.id && b.id) return *a.id == *b.id;
    return a == b;
}

} // namespace

LearningPage::LearningPage(QWidget *parent) : QWidget(parent)
{
    // Makes Qt paint the palette's Window colour, which apply() and forceRebuild() keep in step
    // with the theme.
    setAutoFillBackground(true);
    // Created before the widgets, since apply() and their callbacks read m_logic.
    m_logic = LearningPageLogic::create(this);
    QPointer<LearningPage> self(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 14, 20, 16);
    column->setSpacing(14);
    // Search opens for anyone; favourites belong to an account and pass the login gate first.
    m_topBar = new LearningPageTopBar({.onSearch = [] { LearningSearchDialog{}.show(); },
                                       .onFavorites = [] { requireLearningLogin([] { LearningFavoriteDialog{}.show(); }); },
                                       .onRefresh =
                                           [self] {
                                               if (self) self->m_logic->startRefresh();
                                           }},
                                      this);
    column->addWidget(m_topBar);
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    column->addLayout(row, 1);

    m_rail = new LearningPanel(QString(), QString(), {}, this);
    m_rail->setFixedWidth(kRailWidth);
    auto *railHolder = new QWidget(m_rail);
    m_railStack = new QStackedLayout(railHolder);
    m_railSpinner = new LearningSpinner(24, railHolder);
    m_railStack->addWidget(m_railSpinner);
    m_railScroll = learningPageScroll(railHolder, Qt::ScrollBarAsNeeded);
    auto *railBody = new QWidget;
    m_railList = new QVBoxLayout(railBody);
    m_railList->setContentsMargins(0, 0, 0, 0);
    m_railList->setSpacing(4);
    // This stretch stays the last item and holds the entries at the top; applyRail() inserts in
    // front of it.
    m_railList->addStretch(1);
    m_railScroll->setWidget(railBody);
    // The scroll view fills what it is given; its body lets the panel show through.
    railBody->setAutoFillBackground(false);
    m_railStack->addWidget(m_railScroll);
    static_cast<LearningPanel *>(m_rail)->body()->addWidget(railHolder, 1);
    row->addWidget(m_rail);

    auto *content = new QWidget(this);
    m_content = new QStackedLayout(content);
    m_contentSpinner = new LearningSpinner(28, content);
    m_content->addWidget(m_contentSpinner);
    m_homeEmpty = new EmptyDataPlaceholder(QStringLiteral("暂无学习资料"), content);
    m_content->addWidget(m_homeEmpty);
    m_homeFailure = new QWidget(content);
    m_homeFailure->setObjectName(QStringLiteral("LearningHomeLoadError"));
    // The layout is kept in no member; applyHomeFailure() fetches it back through layout() and
    // fills it.
    new QVBoxLayout(m_homeFailure);
    m_content->addWidget(m_homeFailure);
    // The bar is always on, so the home's width does not change with the length of its content.
    m_homeScroll = learningPageScroll(content, Qt::ScrollBarAlwaysOn);
    m_content->addWidget(m_homeScroll);
    m_sectionFrame = new QWidget(content);
    auto *frame = new QVBoxLayout(m_sectionFrame);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    // The pager outlives a change of section. buildSectionFrame() later puts the scroll area above
    // it at index 0.
    m_pager = new LearningPager({.onPageChanged = [self](int page) {
                                    if (self) self->m_logic->startLoadArticles(page);
                                }},
                                m_sectionFrame);
    frame->addWidget(m_pager);
    m_content->addWidget(m_sectionFrame);
    row->addWidget(content, 1);

    // From here on each state change redraws through apply(). The explicit call at the end shows
    // the state the logic starts with.
    connect(m_logic.get(), &LearningPageLogic::changed, this, [this] { apply(); });
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] { forceRebuild(); });
    apply();
}

LearningPage::~LearningPage()
{
    m_logic->dispose();
}

void LearningPage::showEvent(QShowEvent *)
{
    // Brings the page up to date whenever it is shown. Parts whose data did not change are left as
    // they are, so this costs little.
    apply();
}

void LearningPage::forceRebuild()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ThemeUtil::pageBgColor());
    setPalette(pal);
    // Clearing these marks makes apply() rebuild the rail, the home and the section body when it
    // next reaches them. m_sectionKey is left alone, so the section's scroll area and channel
    // filter survive a theme change.
    m_railKey.clear();
    m_homeBuilt = false;
    m_sectionBodyKey.clear();
    apply();
    update();
}

QString LearningPage::subtitleText() const
{
    // A chosen section wins over the count. With none chosen, three loaded sections read "3 个版块 ·
    // 书籍与独立文章", and an absent or empty list gives the general text.
    if (const auto &section = m_logic->selectedSection())
        return section->sectionName.value_or(QString()) + QStringLiteral(" · 书籍与独立文章");
    const auto &home = m_logic->home();
    const qsizetype n = home && home->sections ? home->sections->size() : 0;
    if (n == 0) return QStringLiteral("资料库 · 书籍与独立文章");
    return QString::number(n) + QStringLiteral(" 个版块 · 书籍与独立文章");
}

bool LearningPage::railShowsSpinner() const
{
    const auto &home = m_logic->home();
    // The spinner is for a rail with nothing to show; during a refresh the entries already there
    // stay usable.
    return m_logic->homeLoading() && !(home && home->sections && !home->sections->isEmpty());
}

void LearningPage::apply()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ThemeUtil::pageBgColor());
    setPalette(pal);
    m_topBar->setSubtitle(subtitleText());
    applyRail();
    const auto &logic = *m_logic;
    // The first load comes before the other cases. Once a home exists, a refresh no longer leads
    // here and the current view stays up.
    if (logic.homeLoading() && !logic.home()) {
        m_view = ContentView::spinner;
        m_content->setCurrentWidget(m_contentSpinner);
    } else if (!logic.selectedSection()) {
        applyHome();
    } else {
        m_view = ContentView::section;
        // The section is brought up to date before its frame becomes current, so the previous
        // section's content is not shown first.
        applySection();
        m_content->setCurrentWidget(m_sectionFrame);
    }
}

void LearningPage::applyHomeFailure(const QString &reason)
{
    // Rebuilt each time, so the colours follow the appearance.
    auto *column = static_cast<QVBoxLayout *>(m_homeFailure->layout());
    // takeAt() gives up the layout item, not its widget, so both are disposed of. deleteLater()
    // keeps the old retry button alive until control is back in the event loop, in case this runs
    // inside its own press.
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *widget = item->widget()) widget->deleteLater();
        delete item;
    }
    // The widgets behind these pointers are going. The reason label may not be made again, so its
    // pointer has to be null by then.
    m_homeFailureReason = nullptr;
    m_homeRetry = nullptr;
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(8);
    column->addStretch(1);
    auto *title = PlainTextLabel::create(QString::fromUtf8(LearningPageLogic::kHomeLoadFailed),
                                         ThemeUtil::uiFont(15, QFont::DemiBold), ThemeUtil::titleColor(), m_homeFailure);
    column->addWidget(title, 0, Qt::AlignHCenter);
    // The reason is shown only when it adds something: a reason equal to the title would put the
    // same sentence on screen twice.
    if (reason != QString::fromUtf8(LearningPageLogic::kHomeLoadFailed)) {
        m_homeFailureReason = PlainTextLabel::create(reason, ThemeUtil::uiFont(13), LearningStyle::secondaryTextColor(),
                                                     m_homeFailure);
        m_homeFailureReason->setWordWrap(true);
        m_homeFailureReason->setAlignment(Qt::AlignCenter);
        column->addWidget(m_homeFailureReason, 0, Qt::AlignHCenter);
    }
    column->addSpacing(8);
    QPointer<LearningPage> self(this);
    m_homeRetry = new LearningPrimaryButton({.text = QStringLiteral("重新加载"), .onPressed = [self] {
                                                 if (self) self->m_logic->startRefresh();
                                             }},
                                            m_homeFailure);
    column->addWidget(m_homeRetry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    m_homeFailure->setAccessibleName(QString::fromUtf8(LearningPageLogic::kHomeLoadFailed) + QStringLiteral("：") + reason);
}

void LearningPage::applyRail()
{
    // Leaves m_railKey and the entries untouched, so the same list can come back afterwards
    // without being rebuilt.
    if (railShowsSpinner()) {
        m_railStack->setCurrentWidget(m_railSpinner);
        return;
    }
    m_railStack->setCurrentWidget(m_railScroll);
    const auto &home = m_logic->home();
    const QList<LearningSectionEntity> sections =
        home ? home->sections.value_or(QList<LearningSectionEntity>()) : QList<LearningSectionEntity>();
    const auto &selected = m_logic->selectedSection();
    // The key joins the selection and the sections in order: for sections A and B it is "-|A|B"
    // with none chosen and "A|A|B" with A chosen. A new selection therefore rebuilds the rail,
    // which moves the highlight.
    QString key = selected ? sectionIdentity(*selected) : QStringLiteral("-");
    for (const LearningSectionEntity &s : sections) key += QLatin1Char('|') + sectionIdentity(s);
    if (key == m_railKey) return;
    m_railKey = key;
    // Entries are hidden at once because their deletion is deferred. It is deferred because a tap
    // on an entry changes the selection and can lead here while that entry is still handling it.
    for (LearningRailItem *item : m_railItems) {
        item->hide();
        m_railList->removeWidget(item);
        item->deleteLater();
    }
    m_railItems.clear();
    QPointer<LearningPage> self(this);
    const auto add = [&](LearningRailItem *item) {
        // The last item is the stretch, so count() - 1 appends each entry just above it.
        m_railList->insertWidget(m_railList->count() - 1, item);
        m_railItems.append(item);
    };
    // Stands for no selection: it is highlighted when no section is chosen, and tapping it clears
    // the choice, which leads back to the home.
    add(new LearningRailItem(QStringLiteral("assets/svgs/learning_dashboard.svg"), QStringLiteral("全部内容"),
                             ThemeUtil::titleColor(), !selected, [self] {
                                 if (self) self->m_logic->selectSection(std::nullopt);
                             }));
    for (int i = 0; i < sections.size(); ++i) {
        // Copied because the tap callback keeps its own section and must not depend on the local
        // list, which ends with this function.
        const LearningSectionEntity section = sections.at(i);
        // A section without a code or id is told by its whole record, so it is not
        // highlighted together with "全部内容".
        const bool isSelected = selected && isSameRailSection(*selected, section);
        // The index picks the fallback accent for a section without a readable colour; the palette
        // repeats after five, so index 5 looks like index 0.
        add(new LearningRailItem(learningSectionIconAsset(section), section.sectionName.value_or(QString()),
                                 learningSectionAccentColor(section, i), isSelected, [self, section] {
                                     if (self) self->m_logic->selectSection(section);
                                 }));
    }
}

void LearningPage::applyHome()
{
    const auto &home = m_logic->home();
    // A failure fills the view only when there is no home to show. If a refresh fails while an
    // earlier home is held, that home stays.
    if (!home && m_logic->homeError()) {
        m_view = ContentView::error;
        applyHomeFailure(*m_logic->homeError());
        m_content->setCurrentWidget(m_homeFailure);
        return;
    }
    if (!home) {
        m_view = ContentView::empty;
        m_content->setCurrentWidget(m_homeEmpty);
        return;
    }
    m_view = ContentView::home;
    m_content->setCurrentWidget(m_homeScroll);
    // Skips the rebuild for an equal home. m_homeBuilt is tested as well, so forceRebuild() can
    // demand new widgets for unchanged data.
    if (m_homeBuilt && m_shownHome == home) return;
    m_homeBuilt = true;
    m_shownHome = home;
    QPointer<LearningPage> self(this);
    // A home built again (a refresh after a favourite, a theme switch) stays where the
    // author had scrolled, and its carousel goes on with the slide it shows.
    const int scrolledTo = m_homeScroll->verticalScrollBar()->value();
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 12, 0);
    column->setSpacing(16);
    const QList<LearningBannerEntity> banners = home->banners.value_or(QList<LearningBannerEntity>());
    // The carousel is moved into the new body before the old one is deleted; as a child of the old
    // body it would be destroyed with it.
    if (m_carousel) {
        m_carousel->setParent(body);
        m_carousel->setBanners(banners);
        m_carousel->show();
    } else {
        m_carousel = new LearningBannerCarousel(banners, [self](const LearningBannerEntity &banner) {
            if (self) self->handleBannerTap(banner);
        }, body);
    }
    column->addWidget(m_carousel);
    // The old grid goes with the old body, so the pointer is cleared first and stays null when the
    // new home has no sections.
    m_cards = nullptr;
    const QList<LearningSectionEntity> sections = home->sections.value_or(QList<LearningSectionEntity>());
    if (!sections.isEmpty()) {
        auto *panel = new LearningPanel(QString(), QString(), {}, body);
        m_cards = new LearningSectionCardGrid(sections, [self](const LearningSectionEntity &section) {
            if (self) self->m_logic->selectSection(section);
        }, panel);
        panel->body()->addWidget(m_cards);
        column->addWidget(panel);
    }
    m_latestBlocks.clear();
    for (const LearningSectionArticlesEntity &block : home->latestSections.value_or(QList<LearningSectionArticlesEntity>())) {
        const QList<LearningArticleSummaryEntity> articles = block.articles.value_or(QList<LearningArticleSummaryEntity>());
        // A block without articles gets no panel, so m_latestBlocks can be shorter than the list
        // of latest sections.
        if (articles.isEmpty()) continue;
        auto *panel = new LearningPanel(block.sectionName.value_or(QString()), QStringLiteral("查看更多"), [self, block] {
            if (self) self->showMoreOf(block);
        }, body);
        for (const LearningArticleSummaryEntity &article : articles) {
            // Left empty for an article that belongs to no book. Otherwise the id is copied out,
            // so the callback does not depend on the loop's variable.
            std::function<void()> onBook;
            if (article.bookId) {
                const qint64 bookId = *article.bookId;
                onBook = [self, bookId] {
                    if (self) self->openBook(bookId);
                };
            }
            panel->body()->addWidget(new LearningArticleListItem(article, [self, article] {
                if (self) self->openArticle(article);
            }, onBook, panel));
        }
        column->addWidget(panel);
        m_latestBlocks.append(panel);
    }
    column->addStretch(1);
    // Taken out before the new body goes in, because QScrollArea deletes its present widget when
    // given another. The old body may hold the row or card whose tap led here, so it is deleted
    // later instead.
    QWidget *old = m_homeScroll->takeWidget();
    m_homeScroll->setWidget(body);
    // The scroll view fills what it is given; its body lets the panel show through.
    body->setAutoFillBackground(false);
    // Lays the body out first, because a scroll bar clamps its value to its current range. If the
    // new home is shorter, the view ends at its bottom.
    column->activate();
    m_homeScroll->verticalScrollBar()->setValue(scrolledTo);
    if (old) {
        old->hide();
        old->deleteLater();
    }
}

// Builds the parts that last as long as one section record: the scroll area, channel filter and
// progress strip. The changing part, books and articles, is left to rebuildSectionBody(). A
// section must be selected, because the optional is read without a test.
void LearningPage::buildSectionFrame()
{
    const auto &section = *m_logic->selectedSection();
    if (m_sectionScroll) {
        m_sectionFrame->layout()->removeWidget(m_sectionScroll);
        m_sectionScroll->hide();
        m_sectionScroll->deleteLater();
    }
    // These widgets lived inside the old scroll area and go with it, so no pointer to them may
    // remain.
    m_filter = nullptr;
    m_progress = nullptr;
    m_progressStrip = nullptr;
    m_sectionBody = nullptr;
    m_booksPanel = nullptr;
    m_articlesPanel = nullptr;
    m_emptyArticles = nullptr;
    m_sectionSpinner = nullptr;
    m_articleRows.clear();
    // Forces a new body even if the next section has equal content, since the old body belonged to
    // the scroll area just dropped.
    m_sectionBodyKey.clear();
    // Each section starts scrolled to the top.
    // Always there, so a bar that comes and goes never changes the width the grid was measured at.
    m_sectionScroll = learningPageScroll(m_sectionFrame, Qt::ScrollBarAlwaysOn);
    m_sectionScroll->setObjectName(QStringLiteral("learning-section-content-") + section.sectionCode.value_or(QString()));
    auto *body = new QWidget;
    m_sectionColumn = new QVBoxLayout(body);
    m_sectionColumn->setContentsMargins(0, 0, 12, 0);
    m_sectionColumn->setSpacing(0);
    const QList<LearningChannelEntity> channels = section.channels.value_or(QList<LearningChannelEntity>());
    QPointer<LearningPage> self(this);
    // A section without channels has no filter, and applySection() takes the null m_filter as the
    // sign of that.
    if (!channels.isEmpty()) {
        m_filter = new LearningChannelFilter({.channels = channels,
                                              .selectedChannelId = m_logic->selectedChannelId(),
                                              .onChanged =
                                                  [self](std::optional<qint64> id) {
                                                      if (self) self->m_logic->changeChannel(id);
                                                  }},
                                             body);
        m_filter->setObjectName(QStringLiteral("learning-channel-filter-") + section.sectionCode.value_or(QString()));
        m_sectionColumn->addWidget(m_filter);
    }
    m_progressStrip = new QWidget(body);
    auto *strip = new QVBoxLayout(m_progressStrip);
    strip->setContentsMargins(0, 5, 0, 5);
    m_progress = new LearningSectionProgressBar(m_progressStrip);
    strip->addWidget(m_progress);
    // The height is 5 + 2 + 5: the bar with its margins. It is fixed, so hiding the bar inside
    // does not change the strip.
    m_progressStrip->setFixedHeight(12);
    m_sectionColumn->addWidget(m_progressStrip);
    // The stretch stays last and holds short content at the top; the section body is inserted just
    // before it.
    m_sectionColumn->addStretch(1);
    m_sectionScroll->setWidget(body);
    // The scroll view fills what it is given; its body lets the panel show through.
    body->setAutoFillBackground(false);
    // Goes above the pager and takes the spare height, so the pager stays at the bottom while the
    // content scrolls.
    static_cast<QVBoxLayout *>(m_sectionFrame->layout())->insertWidget(0, m_sectionScroll, 1);
}

void LearningPage::applySection()
{
    const auto &logic = *m_logic;
    const LearningSectionEntity &section = *logic.selectedSection();
    const QString key = sectionIdentity(section);
    // The flag covers the time before any section was shown. After a refresh that altered the
    // record, such as its channels, the key differs and the frame is built again.
    if (!m_sectionKeyValid || key != m_sectionKey) {
        m_sectionKey = key;
        m_sectionKeyValid = true;
        buildSectionFrame();
    }
    // The new parameters replace the old ones, so the filter's own handler is read back and passed
    // in again.
    if (m_filter)
        m_filter->setParams({.channels = section.channels.value_or(QList<LearningChannelEntity>()),
                             .selectedChannelId = logic.selectedChannelId(),
                             .onChanged = m_filter->params().onChanged});
    const bool hasContent = logic.sectionHasContent();
    // Loading looks different in two cases: with content the old rows stay under the thin bar,
    // without content rebuildSectionBody() shows a spinner in their place.
    const bool showProgress = logic.sectionLoading() && hasContent;
    m_progress->setVisible(showProgress);
    // Without channels the strip is there only while the bar shows.
    m_progressStrip->setVisible(m_filter || showProgress);
    rebuildSectionBody();
    // Runs on each update, even when the body was left alone, because loading alone switches the
    // pager's controls. Its page handler is carried over in the same way as the filter's.
    m_pager->setParams({.page = logic.articlePage(), .loading = logic.sectionLoading(),
                        .onPageChanged = m_pager->params().onPageChanged});
}

void LearningPage::rebuildSectionBody()
{
    const auto &logic = *m_logic;
    const bool hasContent = logic.sectionHasContent();
    const bool spinnerOnly = logic.sectionLoading() && !hasContent;
    // The snapshot holds just what the body shows. Reloading with content present leaves it
    // unchanged, so the rows are not rebuilt for the start of a load.
    core::Json snapshot = core::Json::object();
    snapshot["spinner"] = spinnerOnly;
    core::Json books = core::Json::array();
    for (const auto &b : logic.sectionBooks()) books.push_back(b.toJson());
    core::Json articles = core::Json::array();
    for (const auto &a : logic.sectionArticles()) articles.push_back(a.toJson());
    snapshot["books"] = books;
    snapshot["articles"] = articles;
    const QString key = QString::fromStdString(snapshot.dump());
    // The body is tested too, as there is nothing to keep before the first one is built.
    if (key == m_sectionBodyKey && m_sectionBody) return;
    m_sectionBodyKey = key;
    // The old body is hidden and taken out of the column at once, so old and new never show
    // together; deletion waits in case one of its rows started this update.
    if (m_sectionBody) {
        m_sectionBody->hide();
        m_sectionColumn->removeWidget(m_sectionBody);
        m_sectionBody->deleteLater();
    }
    // Each branch below creates some of these and not others. Clearing them first leaves null for
    // whatever this body does not contain.
    m_booksPanel = nullptr;
    m_articlesPanel = nullptr;
    m_emptyArticles = nullptr;
    m_sectionSpinner = nullptr;
    m_articleRows.clear();
    m_sectionBody = new QWidget(m_sectionScroll->widget());
    auto *column = new QVBoxLayout(m_sectionBody);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    QPointer<LearningPage> self(this);
    if (spinnerOnly) {
        m_sectionSpinner = new LearningSpinner(22, m_sectionBody);
        m_sectionSpinner->setFixedHeight(kSectionSpinnerHeight);
        column->addWidget(m_sectionSpinner);
    } else {
        if (!logic.sectionBooks().isEmpty()) {
            m_booksPanel = new LearningPanel(QStringLiteral("书籍"), QStringLiteral("全部书籍"), [self] {
                // The section and channel are read when the button is tapped, not when the panel
                // is built, so a later change of channel is respected. A tap after the selection
                // was cleared does nothing.
                if (!self || !self->m_logic->selectedSection()) return;
                QPointer<LearningPage> page = self;
                LearningBookListDialog{.section = *self->m_logic->selectedSection(),
                                       .channelId = self->m_logic->selectedChannelId(),
                                       .onChanged = [page] {
                                           if (page) page->m_logic->startRefresh();
                                       }}
                    .show();
            }, m_sectionBody);
            m_booksPanel->body()->addWidget(new LearningBookGrid(logic.sectionBooks(), [self](const LearningBookSummaryEntity &book) {
                // A book without an id cannot be looked up, so its tap is ignored.
                if (self && book.id) self->openBook(*book.id);
            }, m_booksPanel));
            column->addWidget(m_booksPanel);
        }
        m_articlesPanel = new LearningPanel(QStringLiteral("独立文章"), QString(), {}, m_sectionBody);
        // The article panel is there even with no articles and then holds a placeholder of fixed
        // height, while the book panel is left out when there are no books.
        if (logic.sectionArticles().isEmpty()) {
            m_emptyArticles = new EmptyDataPlaceholder(QStringLiteral("暂无文章"), m_articlesPanel);
            m_emptyArticles->setFixedHeight(kEmptyArticlesHeight);
            m_articlesPanel->body()->addWidget(m_emptyArticles);
        } else {
            for (const LearningArticleSummaryEntity &article : logic.sectionArticles()) {
                // No book callback is passed here, unlike on the home: these rows stand under the
                // heading of articles outside books.
                auto *row = new LearningArticleListItem(article, [self, article] {
                    if (self) self->openArticle(article);
                }, {}, m_articlesPanel);
                m_articlesPanel->body()->addWidget(row);
                m_articleRows.append(row);
            }
        }
        column->addWidget(m_articlesPanel);
    }
    // Inserting before the stretch puts the body below the filter and the progress strip,
    // whichever of them exist.
    m_sectionColumn->insertWidget(m_sectionColumn->count() - 1, m_sectionBody);
    // Qt does not show a child at once when it is created under a visible parent, so the new body
    // is shown explicitly.
    m_sectionBody->show();
}

void LearningPage::openBook(qint64 bookId)
{
    QPointer<LearningPage> self(this);
    // A change made in the dialog, which can affect lists on this page, starts a refresh; the
    // result comes back through the changed signal.
    LearningBookDetailDialog{.bookId = bookId, .onChanged = [self] {
                                 if (self) self->m_logic->startRefresh();
                             }}
        .show();
}

void LearningPage::openArticle(const LearningArticleSummaryEntity &article)
{
    QPointer<LearningPage> self(this);
    // Taps from the home, a section and a banner meet here, so each of them refreshes the page in
    // the same way after a change.
    handleLearningArticleTap(article, {.onChanged = [self] {
                                 if (self) self->m_logic->startRefresh();
                             }});
}

void LearningPage::handleBannerTap(const LearningBannerEntity &banner)
{
    // A banner without a target is a picture alone. A target type other than "article" or "book"
    // does nothing either.
    if (!banner.targetId) return;
    if (banner.targetType == QStringLiteral("article")) {
        // A banner carries just an id and a title for its article, so the other fields of this
        // summary stay at their defaults.
        LearningArticleSummaryEntity article;
        article.id = banner.targetId;
        article.title = banner.title;
        openArticle(article);
    } else if (banner.targetType == QStringLiteral("book")) {
        openBook(*banner.targetId);
    }
}

void LearningPage::showMoreOf(const LearningSectionArticlesEntity &block)
{
    const auto &home = m_logic->home();
    if (!home) return;
    // The block names its section by code, but selectSection() takes the full record, so it is
    // looked up in the home held now. If a refresh has removed that section, the tap does nothing.
    const auto match = learningFirstWhereOrNull(home->sections.value_or(QList<LearningSectionEntity>()),
                                                [&](const LearningSectionEntity &s) { return s.sectionCode == block.sectionCode; });
    if (match) m_logic->selectSection(*match);
}
