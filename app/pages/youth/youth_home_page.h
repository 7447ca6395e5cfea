#pragma once

// The youth home tab of the main window. It shows the home view (top bar, banners,
// venue types, content tabs, filters, content cards and the pager), driven by a
// YouthHomeLogic, or the venue browser in the same place, and owns the flows between
// the youth dialogs: content to venue and back, the rights after a claim, the
// notifications' unread dot, the region. Nothing is requested before the tab is first
// chosen; the page lives on while another tab shows.

#include "entity/youth_home/youth_city_entity.h"
#include "entity/youth_home/youth_content_summary_entity.h"
#include "entity/youth_home/youth_home_banner_entity.h"
#include "entity/youth_home/youth_home_entity.h"
#include "event/event_bus.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class AccountRefreshBinding;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class YouthBannerCarousel;
class YouthContentCard;
class YouthFilterAction;
class YouthHomeContentTab;
class YouthHomeLogic;
class YouthHomeTileFlow;
class YouthHomeTopBar;
class YouthPager;
class YouthStateView;
class YouthTextAction;
class YouthVenueBrowser;

class YouthHomePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTabIndex = 5;
    static constexpr int kMaxContentWidth = 980;
    static constexpr int kStateHeight = 260;

    enum class View { home, venues };
    enum class Body { notLoaded, loading, error, content };

    explicit YouthHomePage(QWidget *parent = nullptr);
    ~YouthHomePage() override;

    YouthHomeLogic *logic() const { return m_logic.get(); }

    // ---- State ----
    bool loaded() const { return m_loaded; }
    View view() const { return m_view; }
    Body body() const { return m_body; }
    const std::optional<qint64> &browserTypeId() const { return m_browserTypeId; }
    const QString &browserTitle() const { return m_browserTitle; }
    int browserKey() const { return m_browserKey; }
    bool reloadOnReturn() const { return m_reloadOnReturn; }

    // ---- Views ----
    YouthHomeTopBar *topBar() const { return m_topBar; }
    YouthStateView *bodyState() const { return m_bodyState; }
    QScrollArea *homeScroll() const { return m_scroll; }
    YouthBannerCarousel *carousel() const { return m_carousel; }
    YouthTextAction *viewAllAction() const { return m_viewAll; }
    YouthHomeTileFlow *venueTiles() const { return m_tiles; }
    QWidget *venueFallback() const { return m_venueFallback; }
    QList<YouthHomeContentTab *> contentTabs() const { return m_tabs; }
    YouthFilterAction *sortFilter() const { return m_sortFilter; }
    // Hidden without a city.
    YouthFilterAction *districtFilter() const { return m_districtFilter; }
    YouthFilterAction *venueTypeFilter() const { return m_venueTypeFilter; }
    YouthTextAction *clearFiltersAction() const { return m_clearFilters; }
    QWidget *progressLine() const { return m_progress; }
    YouthStateView *contentState() const { return m_contentState; }
    QList<YouthContentCard *> cards() const { return m_cards; }
    YouthPager *pager() const { return m_pager; }
    YouthVenueBrowser *venueBrowser() const { return m_browser; }

    // ---- Flows (the callbacks handed to the browser and the dialogs) ----
    void ensureLoaded();
    void openContent(qint64 contentId, bool fromVenue = false);
    void openVenue(qint64 venueId);
    void openBanner(const YouthHomeBannerEntity &banner);
    void openVenues(std::optional<qint64> typeId = std::nullopt, std::optional<QString> title = std::nullopt);
    void closeVenueBrowser();
    void handleVenueBrowserRegionChanged(std::optional<YouthCityEntity> city);
    void showSearch();
    void showFollows();
    void showRights();
    void showNotifications();
    void showRegion();
    void showSortChoice();
    void showDistrictChoice();
    void showVenueTypeChoice();
    // Closes the open youth dialogs one after another, then shows the rights.
    QCoro::Task<> openRightsFromFlow();

    // The eight youth dialog tags, in the order the rights flow closes them.
    static const QStringList &flowDialogTags();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    // Callbacks for the dialogs opened from the home that open a content's detail (as one
    // reached from a venue when `fromVenue`) or a venue's, while the page lives.
    std::function<void(qint64)> contentOpener(bool fromVenue);
    std::function<void(qint64)> venueOpener();
    friend struct YouthHomePageRuns;
    void apply();
    void applyTopBar();
    void applyHomeStructure(const YouthHomeEntity &home);
    void applyFilters();
    void applyContents();
    void showView();
    template<typename T>
    void spawn(QCoro::Task<T> &&task, const QString &where);

    std::shared_ptr<YouthHomeLogic> m_logic;
    AccountRefreshBinding *m_binding = nullptr;
    std::vector<EventSubscription> m_subscriptions;
    bool m_loaded = false;
    View m_view = View::home;
    Body m_body = Body::notLoaded;
    std::optional<qint64> m_browserTypeId;
    QString m_browserTitle = QStringLiteral("全部场所");
    int m_browserKey = 0;
    bool m_reloadOnReturn = false;

    QStackedLayout *m_views = nullptr;
    QWidget *m_homeView = nullptr;
    YouthHomeTopBar *m_topBar = nullptr;
    QStackedLayout *m_bodies = nullptr;
    YouthStateView *m_bodyState = nullptr;
    QWidget *m_contentView = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_column = nullptr;
    YouthBannerCarousel *m_carousel = nullptr;
    YouthTextAction *m_viewAll = nullptr;
    YouthHomeTileFlow *m_tiles = nullptr;
    QWidget *m_venueFallback = nullptr;
    QWidget *m_tabRow = nullptr;
    QList<YouthHomeContentTab *> m_tabs;
    QWidget *m_filterRow = nullptr;
    YouthFilterAction *m_sortFilter = nullptr;
    YouthFilterAction *m_districtFilter = nullptr;
    YouthFilterAction *m_venueTypeFilter = nullptr;
    YouthTextAction *m_clearFilters = nullptr;
    QWidget *m_progress = nullptr;
    YouthStateView *m_contentState = nullptr;
    QWidget *m_cardBox = nullptr;
    QVBoxLayout *m_cardList = nullptr;
    QList<YouthContentCard *> m_cards;
    YouthPager *m_pager = nullptr;
    QWidget *m_browserHost = nullptr;
    YouthVenueBrowser *m_browser = nullptr;

    std::optional<YouthHomeEntity> m_shownHome;
    bool m_structureBuilt = false;
    std::optional<QList<YouthContentSummaryEntity>> m_shownContents;
};
