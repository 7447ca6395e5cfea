#pragma once

// The venue list of the youth home's current region, ten a page, with filters of its
// own: venue type, district (only with a city; never written back to the region
// state) and "open now". A filter change shows at once and loads page 1; when that
// load fails the controls go back to the filters of the venues still on screen. The
// browser can change the region itself: the new region's first page is fetched first
// and the change is reported only when that succeeded. Only the newest request
// writes, across loads and region changes; nothing writes once the browser is gone.

#include "entity/youth_home/youth_city_entity.h"
#include "entity/youth_home/youth_district_entity.h"
#include "entity/youth_home/youth_venue_summary_entity.h"
#include "entity/youth_home/youth_venue_type_entity.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_pager.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class YouthFilterAction;
class YouthTextAction;
class YouthVenueCard;
class YouthVenueTopBar;

// One entry of the venue type strip: the type's icon and name ("全部" for all types).
class YouthVenueTypeTile : public YouthDesktopAction {
    Q_OBJECT
public:
    static constexpr int kHeight = 52;
    static constexpr int kMaxWidth = 148;

    YouthVenueTypeTile(std::optional<YouthVenueTypeEntity> type, QWidget *parent = nullptr);
    const std::optional<YouthVenueTypeEntity> &type() const { return m_type; }
    QString label() const;
    bool isSelected() const { return actionParams().selected; }
    // Selected, and the tap action (none: disabled).
    void setState(bool selected, std::function<void()> onTap);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::optional<YouthVenueTypeEntity> m_type;
};

class YouthVenueBrowser : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;

    struct Params {
        QList<YouthVenueTypeEntity> venueTypes;
        std::optional<qint64> initialTypeId;
        QString title;
        std::function<void()> onBack{};
        // A region change succeeded (absent: nationwide).
        std::function<void(std::optional<YouthCityEntity>)> onRegionChanged{};
        std::function<void(qint64 venueId)> onOpenVenue{};
    };

    explicit YouthVenueBrowser(Params params, QWidget *parent = nullptr);
    ~YouthVenueBrowser() override;

    // ---- State ----
    const QList<YouthVenueSummaryEntity> &venues() const { return m_venues; }
    int page() const { return m_page; }
    int totalPages() const { return m_totalPages; }
    int total() const { return m_total; }
    const std::optional<qint64> &pendingTypeId() const { return m_pendingTypeId; }
    const std::optional<YouthDistrictEntity> &pendingDistrict() const { return m_pendingDistrict; }
    bool pendingOpenOnly() const { return m_pendingOpenOnly; }
    const std::optional<qint64> &committedTypeId() const { return m_committedTypeId; }
    const std::optional<YouthDistrictEntity> &committedDistrict() const { return m_committedDistrict; }
    bool loading() const { return m_loading; }
    bool changingRegion() const { return m_changingRegion; }
    bool openingRegion() const { return m_openingRegion; }
    const std::optional<QString> &error() const { return m_error; }
    bool hasFilters() const;

    // ---- Operations (what the controls do) ----
    void load(int page, bool restoreFiltersOnError = false);
    void selectType(std::optional<qint64> typeId);
    void toggleOpenOnly();
    void showDistricts();
    void clearFilters();
    void showRegion();
    void changeRegion(std::optional<YouthCityEntity> city);
    // Shows a page of venues as the newest load's reply (`totalPages` below 1 counts as 1).
    void takePage(QList<YouthVenueSummaryEntity> venues, int page, int totalPages, int total);

    // ---- Views ----
    YouthVenueTopBar *topBar() const { return m_topBar; }
    QList<YouthVenueTypeTile *> typeTiles() const { return m_tiles; }
    YouthFilterAction *districtFilter() const { return m_district; }
    YouthTextAction *openOnlyAction() const { return m_openOnly; }
    YouthTextAction *clearAction() const { return m_clear; }
    YouthStateView *stateView() const { return m_body.state; }
    QScrollArea *listArea() const { return m_body.scroll; }
    QList<YouthVenueCard *> cards() const { return m_cards; }
    YouthPager *pager() const { return m_body.pager; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    friend struct YouthVenueBrowserRuns;
    void commitFilters();
    void restoreFilters();
    void rebuild();
    void rebuildCards();
    void scrollToTop();
    void fail(const QString &message);

    Params m_params;
    QList<YouthVenueSummaryEntity> m_venues;
    int m_page = 1;
    int m_totalPages = 1;
    int m_total = 0;
    std::optional<qint64> m_pendingTypeId;
    std::optional<YouthDistrictEntity> m_pendingDistrict;
    bool m_pendingOpenOnly = false;
    std::optional<qint64> m_committedTypeId;
    std::optional<YouthDistrictEntity> m_committedDistrict;
    bool m_committedOpenOnly = false;
    bool m_loading = true;
    bool m_changingRegion = false;
    bool m_openingRegion = false;
    std::optional<QString> m_error;
    int m_loadId = 0;
    bool m_cardsStale = true;

    YouthVenueTopBar *m_topBar = nullptr;
    QList<YouthVenueTypeTile *> m_tiles;
    QWidget *m_filterBar = nullptr;
    YouthFilterAction *m_district = nullptr;
    YouthTextAction *m_openOnly = nullptr;
    YouthTextAction *m_clear = nullptr;
    YouthPagedList m_body;
    QList<YouthVenueCard *> m_cards;
};
