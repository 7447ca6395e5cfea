#pragma once

// The learning tab: a top bar (title, search box, "我的收藏", "刷新"), the section rail
// on the left and, on the right, the home view (banners, section cards, newest articles
// per section) or the view of one section (channel filter, books, standalone articles
// with a pager). The state lives in LearningPageLogic; the page re-applies it on every
// change and on a change of appearance.

#include "entity/learning/learning_entities.h"

#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class EmptyDataPlaceholder;
class LearningArticleListItem;
class LearningBannerCarousel;
class LearningChannelFilter;
class LearningPageLogic;
class LearningPageTopBar;
class LearningPager;
class LearningPanel;
class LearningPrimaryButton;
class QLabel;
class LearningRailItem;
class LearningSectionCardGrid;
class LearningSpinner;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

class LearningPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRailWidth = 236;
    static constexpr int kEmptyArticlesHeight = 220;
    static constexpr int kSectionSpinnerHeight = 260;

    // error: the home could not be had (its reason and "重新加载").
    enum class ContentView { spinner, empty, error, home, section };

    explicit LearningPage(QWidget *parent = nullptr);
    ~LearningPage() override;

    LearningPageLogic *logic() const { return m_logic.get(); }

    // What the page shows now.
    ContentView contentView() const { return m_view; }
    QString subtitleText() const;
    LearningPageTopBar *topBar() const { return m_topBar; }
    bool railShowsSpinner() const;
    const QList<LearningRailItem *> &railItems() const { return m_railItems; }
    LearningBannerCarousel *carousel() const { return m_carousel; }
    LearningSectionCardGrid *sectionCards() const { return m_cards; }
    // The newest-article blocks and their "查看更多".
    const QList<LearningPanel *> &latestBlocks() const { return m_latestBlocks; }
    QScrollArea *homeScroll() const { return m_homeScroll; }
    QWidget *homeFailure() const { return m_homeFailure; }
    QLabel *homeFailureReason() const { return m_homeFailureReason; }
    LearningPrimaryButton *homeRetry() const { return m_homeRetry; }
    LearningChannelFilter *channelFilter() const { return m_filter; }
    // The thin bar "正在加载当前栏目" (null when not shown).
    QWidget *sectionProgress() const { return m_progress; }
    LearningPanel *booksPanel() const { return m_booksPanel; }
    LearningPanel *articlesPanel() const { return m_articlesPanel; }
    EmptyDataPlaceholder *emptyArticles() const { return m_emptyArticles; }
    QWidget *sectionSpinnerArea() const { return m_sectionSpinner; }
    const QList<LearningArticleListItem *> &articleRows() const { return m_articleRows; }
    LearningPager *pager() const { return m_pager; }

    // A banner: an article with a target opens it, a book its detail; anything else nothing.
    void handleBannerTap(const LearningBannerEntity &banner);
    // "查看更多" of a newest-article block: the first section with its code, if any.
    void showMoreOf(const LearningSectionArticlesEntity &block);

protected:
    void showEvent(QShowEvent *) override;

private:
    void apply();
    void applyRail();
    void applyHome();
    void applyHomeFailure(const QString &reason);
    void applySection();
    void buildSectionFrame();
    void rebuildSectionBody();
    void openBook(qint64 bookId);
    void openArticle(const LearningArticleSummaryEntity &article);
    void forceRebuild();

    std::shared_ptr<LearningPageLogic> m_logic;
    ContentView m_view = ContentView::spinner;

    LearningPageTopBar *m_topBar = nullptr;
    QWidget *m_rail = nullptr;
    QStackedLayout *m_railStack = nullptr;
    LearningSpinner *m_railSpinner = nullptr;
    QScrollArea *m_railScroll = nullptr;
    QVBoxLayout *m_railList = nullptr;
    QList<LearningRailItem *> m_railItems;
    QString m_railKey;

    QStackedLayout *m_content = nullptr;
    LearningSpinner *m_contentSpinner = nullptr;
    EmptyDataPlaceholder *m_homeEmpty = nullptr;
    QWidget *m_homeFailure = nullptr;
    QLabel *m_homeFailureReason = nullptr;
    LearningPrimaryButton *m_homeRetry = nullptr;
    QScrollArea *m_homeScroll = nullptr;
    std::optional<LearningHomeEntity> m_shownHome;
    bool m_homeBuilt = false;
    LearningBannerCarousel *m_carousel = nullptr;
    LearningSectionCardGrid *m_cards = nullptr;
    QList<LearningPanel *> m_latestBlocks;

    QWidget *m_sectionFrame = nullptr;
    QScrollArea *m_sectionScroll = nullptr;
    QVBoxLayout *m_sectionColumn = nullptr;
    QString m_sectionKey;
    bool m_sectionKeyValid = false;
    LearningChannelFilter *m_filter = nullptr;
    QWidget *m_progressStrip = nullptr;
    QWidget *m_progress = nullptr;
    QWidget *m_sectionBody = nullptr;
    QString m_sectionBodyKey;
    LearningPanel *m_booksPanel = nullptr;
    LearningPanel *m_articlesPanel = nullptr;
    EmptyDataPlaceholder *m_emptyArticles = nullptr;
    QWidget *m_sectionSpinner = nullptr;
    QList<LearningArticleListItem *> m_articleRows;
    LearningPager *m_pager = nullptr;
};
