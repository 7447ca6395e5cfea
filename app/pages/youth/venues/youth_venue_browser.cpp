/*
 * Lists the venues of the current region, filtered by type, district and opening state, one page
 * at a time. A filter tap changes the pending filters and starts a load; the committed filters
 * follow only when a page arrives, so a failed change can be undone. Every load or region change
 * takes a new m_loadId, and a coroutine whose number is no longer current leaves the widget alone.
 * Results and errors end in rebuild, which sets all controls from the member state and the youth
 * home session.
 */
#include "pages/youth/venues/youth_venue_browser.h"

#include "core/async.h"
#include "pages/learning/learning_style.h"
#include "pages/youth/data/youth_home_repository.h"
#include "pages/youth/home/youth_top_bars.h"
#include "pages/youth/kit/youth_cards.h"
#include "pages/youth/kit/youth_dialog_frame.h"
#include "pages/youth/kit/youth_layout.h"
#include "pages/youth/kit/youth_pager.h"
#include "pages/youth/kit/youth_svg_icon.h"
#include "pages/youth/kit/youth_tags.h"
#include "pages/youth/region/youth_home_session.h"
#include "pages/youth/region/youth_region_dialog.h"
#include "utils/theme_util.h"
#include "widget/hud_util.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kYouthBrowserStripHeight = 72;
constexpr int kYouthBrowserFilterHeight = 48;
constexpr int kYouthTypeIconSize = 18;

} // namespace

// ---- Type tile ------------------------------------------------------------------

YouthVenueTypeTile::YouthVenueTypeTile(std::optional<YouthVenueTypeEntity> type, QWidget *parent)
    : YouthDesktopAction(YouthDesktopAction::Params{type ? type->typeName : QStringLiteral("全部场所类型")}, parent),
      m_type(std::move(type))
{
    // The base class is built before m_type, so the type's name is read before the type is moved
    // from.
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString YouthVenueTypeTile::label() const
{
    // A tile without a type stands for "all types"; its visible label is shorter than the one
    // given to the base class.
    return m_type ? m_type->typeName : QStringLiteral("全部");
}

void YouthVenueTypeTile::setState(bool selected, std::function<void()> onTap)
{
    // Starting from the current parameters keeps the ones not named here, such as the label set in
    // the constructor.
    YouthDesktopAction::Params params = actionParams();
    const bool widthChanges = params.selected != selected;
    params.selected = selected;
    params.onTap = std::move(onTap);
    setActionParams(std::move(params));
    if (widthChanges) updateGeometry();
    update();
}

QSize YouthVenueTypeTile::sizeHint() const
{
    // Measured in bold even when the tile is not selected, so that selecting it, which paints the
    // text bold, doesn't make it too narrow.
    const QFont font = youth_paint::font(13.5, QFont::Bold);
    const bool icon = m_type && YouthSvgIcon::isDrawable(m_type->appIconSvg);
    // With an icon, a 60 pixel label needs 60 + 24 + 28 = 112 pixels. A 40 pixel label needs 92
    // and is raised to the minimum of 104.
    const int content = QFontMetrics(font).horizontalAdvance(label()) + (icon ? kYouthTypeIconSize + 6 : 0) + 2 * 14;
    const int minimum = m_type ? 104 : 92;
    return {std::clamp(content, minimum, kMaxWidth), kHeight};
}

void YouthVenueTypeTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool selected = actionParams().selected;
    QPainterPath path;
    // The half-pixel inset centres the one pixel outline on whole pixels and keeps it inside the
    // widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    if (selected)
        p.fillPath(path, youth_paint::withAlpha(youth_paint::accent(), youth_paint::pick(0.12, 0.055)));
    else if (hovered())
        p.fillPath(path, LearningStyle::hoverColor());
    p.setPen(QPen(selected ? youth_paint::withAlpha(youth_paint::accent(), 0.35) : ThemeUtil::containerSeparatorColor(), 1));
    p.drawPath(path);
    const QColor ink = selected ? youth_paint::accent() : ThemeUtil::titleColor();
    const bool icon = m_type && YouthSvgIcon::isDrawable(m_type->appIconSvg);
    const QFont font = youth_paint::font(13.5, selected ? QFont::Bold : QFont::Normal);
    // The margin here is 12 a side against 14 in sizeHint, so a tile at its natural width has four
    // pixels to spare and its label isn't elided. Only a label cut by kMaxWidth, or a tile made
    // narrower, loses text.
    const int room = width() - 2 * 12 - (icon ? kYouthTypeIconSize + 6 : 0);
    const QString text = youth_paint::elided(label(), font, std::max(0, room));
    const int textWidth = QFontMetrics(font).horizontalAdvance(text);
    const int total = textWidth + (icon ? kYouthTypeIconSize + 6 : 0);
    // Icon and text are centred as one group. In a tile 112 wide with a 60 pixel label and an
    // icon, the group takes 84 and starts at 14.
    int x = (width() - total) / 2;
    if (icon) {
        YouthSvgIcon::paint(p, QRectF(x, (height() - kYouthTypeIconSize) / 2.0, kYouthTypeIconSize, kYouthTypeIconSize), m_type->appIconSvg, ink);
        x += kYouthTypeIconSize + 6;
    }
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
}

// ---- Requests ---------------------------------------------------------------------

struct YouthVenueBrowserRuns {
    // The filters as they were when the request started. The pending ones may change while it
    // runs, and the reply must be committed with the values it was asked for.
    struct Filters {
        std::optional<qint64> typeId;
        std::optional<YouthDistrictEntity> district;
        bool openOnly = false;
    };

    // Fetches one page and either commits its filters and shows it, or reports the failure. The
    // region code is passed in as well, so the request doesn't depend on what the session holds
    // later.
    static QCoro::Task<> load(QPointer<YouthVenueBrowser> self, int loadId, int page, Filters filters,
                              QString regionCode, bool restoreFiltersOnError)
    {
        std::optional<QString> districtCode;
        if (filters.district) districtCode = filters.district->districtCode;
        std::exception_ptr failure;
        std::optional<YouthPage<YouthVenueSummaryEntity>> reply;
        try {
            QCoro::Task<YouthPage<YouthVenueSummaryEntity>> sending = YouthHomeRepository::instance().getVenues(
                filters.openOnly, page, regionCode, filters.typeId, districtCode);
            reply = co_await std::move(sending);
        } catch (...) {
            failure = std::current_exception();
        }
        // After the wait the browser may be gone or a newer request may have started. In the
        // second case m_loading belongs to that request, so even the loading flag must stay
        // untouched.
        if (!self || self->m_loadId != loadId) co_return;
        if (reply) {
            // Committed before takePage, which rebuilds the view.
            self->m_committedTypeId = filters.typeId;
            self->m_committedDistrict = filters.district;
            self->m_committedOpenOnly = filters.openOnly;
            self->takePage(reply->list, reply->currentPage, reply->totalPage, reply->totalCount);
            co_return;
        }
        // Must come before fail, whose rebuild draws the controls from the pending filters;
        // otherwise they would go on showing the choice that failed.
        if (restoreFiltersOnError) self->restoreFilters();
        self->m_loading = false;
        self->fail(YouthApiException::describe(failure));
    }

    // Asks for the first page of the new region before anything is changed. If that fails, the old
    // region, filters and venues all stay as they were.
    static QCoro::Task<> changeRegion(QPointer<YouthVenueBrowser> self, int loadId, std::optional<YouthCityEntity> city,
                                      QString regionCode, std::optional<qint64> keptType, bool openOnly)
    {
        std::exception_ptr failure;
        std::optional<YouthPage<YouthVenueSummaryEntity>> reply;
        try {
            // No district is sent, because a district belongs to the city being left.
            QCoro::Task<YouthPage<YouthVenueSummaryEntity>> sending =
                YouthHomeRepository::instance().getVenues(openOnly, 1, regionCode, keptType, std::nullopt);
            reply = co_await std::move(sending);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || self->m_loadId != loadId) co_return;
        if (reply) {
            // The page records the region for the whole youth home; only now.
            if (self->m_params.onRegionChanged) self->m_params.onRegionChanged(city);
            // The callback runs code from outside, which may destroy this browser or start another
            // request, so the check is repeated.
            if (!self || self->m_loadId != loadId) co_return;
            // Only type and district need setting. The opening filter can't have changed since the
            // request was sent, as toggleOpenOnly and clearFilters return early while
            // m_changingRegion is set.
            self->m_pendingTypeId = keptType;
            self->m_pendingDistrict.reset();
            self->commitFilters();
            self->m_changingRegion = false;
            self->takePage(reply->list, reply->currentPage, reply->totalPage, reply->totalCount);
            co_return;
        }
        // Cleared before fail, so that its rebuild makes the controls usable again.
        self->m_changingRegion = false;
        self->m_loading = false;
        self->fail(YouthApiException::describe(failure));
    }

    // Loads the region catalogue and then shows the chooser. No load number is involved, so a
    // venue request running meanwhile is not disturbed.
    static QCoro::Task<> showRegion(QPointer<YouthVenueBrowser> self)
    {
        std::optional<YouthRegionCatalogEntity> catalogue;
        std::exception_ptr failure;
        try {
            QCoro::Task<YouthRegionCatalogEntity> loading = YouthHomeSession::instance().ensureRegionCatalog();
            catalogue = co_await std::move(loading);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) co_return;
        // Reset on success and failure alike; left set, it would keep the region control busy and
        // showRegion would return early from then on.
        self->m_openingRegion = false;
        self->rebuild();
        if (!catalogue) {
            core::spawnDetached(HUDUtil::showToast(QStringLiteral("地区加载失败：") + YouthApiException::describe(failure)),
                                QStringLiteral("YouthVenueBrowser.showRegion"));
            co_return;
        }
        YouthRegionDialog dialog;
        dialog.catalogue = *catalogue;
        dialog.currentCity = YouthHomeSession::instance().city();
        // The choice may come after the browser is gone, hence the QPointer in the capture.
        dialog.onChosen = [self](std::optional<YouthCityEntity> city) {
            if (self) self->changeRegion(std::move(city));
        };
        dialog.show();
    }
};

// ---- Browser ------------------------------------------------------------------------

YouthVenueBrowser::YouthVenueBrowser(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    m_pendingTypeId = m_params.initialTypeId;
    // The district starts from the session, so the first request is already narrowed to it.
    m_pendingDistrict = YouthHomeSession::instance().district();

    auto *column = youthColumn(this);

    const auto &session = YouthHomeSession::instance();
    YouthVenueTopBar::Params top;
    top.title = m_params.title;
    top.regionName = session.city() ? session.city()->cityName : QStringLiteral("全国");
    top.onBack = m_params.onBack;
    top.onRegion = [this] { showRegion(); };
    m_topBar = new YouthVenueTopBar(std::move(top), this);
    column->addWidget(m_topBar);

    auto *strip = new YouthBand(this);
    strip->setFixedHeight(kYouthBrowserStripHeight);
    auto *stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(0, 0, 0, 1);
    auto *stripScroll = new QScrollArea(strip);
    stripScroll->setFrameShape(QFrame::NoFrame);
    stripScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stripScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    stripScroll->setWidgetResizable(true);
    stripScroll->viewport()->setAutoFillBackground(false);
    stripScroll->setAutoFillBackground(false);
    auto *tiles = new QWidget;
    tiles->setAutoFillBackground(false);
    auto *tileRow = youthRow(tiles, {22, 10, 22, 10}, 8);
    // The "all types" tile comes first and has no type, which rebuild matches with an empty type
    // filter.
    m_tiles.append(new YouthVenueTypeTile(std::nullopt, tiles));
    for (const YouthVenueTypeEntity &type : m_params.venueTypes) m_tiles.append(new YouthVenueTypeTile(type, tiles));
    for (YouthVenueTypeTile *tile : m_tiles) tileRow->addWidget(tile);
    tileRow->addStretch(1);
    stripScroll->setWidget(tiles);
    // setWidget turns the fill on: the band's own colour shows through instead.
    tiles->setAutoFillBackground(false);
    stripRow->addWidget(stripScroll);
    column->addWidget(strip);

    m_filterBar = new YouthBand(this);
    m_filterBar->setFixedHeight(kYouthBrowserFilterHeight);
    auto *filters = youthRow(m_filterBar, {22, 0, 22, 1}, 10);
    m_district = new YouthFilterAction(YouthFilterAction::Params{}, m_filterBar);
    filters->addWidget(m_district);
    m_openOnly = new YouthTextAction(YouthTextAction::Params{QStringLiteral("仅看营业中")}, m_filterBar);
    filters->addWidget(m_openOnly);
    filters->addStretch(1);
    m_clear = new YouthTextAction(YouthTextAction::Params{QStringLiteral("清除筛选")}, m_filterBar);
    filters->addWidget(m_clear);
    column->addWidget(m_filterBar);

    m_body = YouthPagedList::addTo(column, this, {22, 16, 22, 16});

    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] { update(); });
    // Pending and committed filters start out equal. If the first filter change fails, the restore
    // therefore brings back the initial type and district.
    commitFilters();
    rebuild();
    load(1);
}

YouthVenueBrowser::~YouthVenueBrowser()
{
    // A request still running writes nothing.
    ++m_loadId;
}

bool YouthVenueBrowser::hasFilters() const
{
    // Looks at the pending filters, so the clear action appears as soon as a choice is made,
    // before its page arrives.
    return m_pendingDistrict.has_value() || m_pendingOpenOnly || m_pendingTypeId.has_value();
}

void YouthVenueBrowser::commitFilters()
{
    // Pending filters are what the controls show and the next request sends; committed ones are
    // those a failed change goes back to.
    m_committedTypeId = m_pendingTypeId;
    m_committedDistrict = m_pendingDistrict;
    m_committedOpenOnly = m_pendingOpenOnly;
}

void YouthVenueBrowser::restoreFilters()
{
    m_pendingTypeId = m_committedTypeId;
    m_pendingDistrict = m_committedDistrict;
    m_pendingOpenOnly = m_committedOpenOnly;
}

void YouthVenueBrowser::load(int page, bool restoreFiltersOnError)
{
    // Taking a new number makes the replies of all earlier requests stale, so of several quick
    // taps only the last one fills the list.
    const int loadId = ++m_loadId;
    YouthVenueBrowserRuns::Filters filters{m_pendingTypeId, m_pendingDistrict, m_pendingOpenOnly};
    m_loading = true;
    // An old error is dropped before the rebuild.
    m_error.reset();
    rebuild();
    core::spawnDetached(YouthVenueBrowserRuns::load(this, loadId, page, std::move(filters),
                                                    YouthHomeSession::instance().regionCode(), restoreFiltersOnError),
                        QStringLiteral("YouthVenueBrowser.load"));
}

void YouthVenueBrowser::fail(const QString &message)
{
    // With venues on screen the list stays and a toast reports the failure. With an empty list the
    // message takes its place, together with a reload action.
    if (!m_venues.isEmpty()) {
        core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("YouthVenueBrowser.fail"));
    } else {
        m_error = message;
    }
    rebuild();
}

void YouthVenueBrowser::selectType(std::optional<qint64> typeId)
{
    // A tap on the tile already selected sends nothing.
    if (m_changingRegion || typeId == m_pendingTypeId) return;
    m_pendingTypeId = typeId;
    // A new filter starts at page 1, since the old page number may not exist in the new result.
    // The flag asks for the committed filters back if the request fails.
    load(1, true);
}

void YouthVenueBrowser::toggleOpenOnly()
{
    if (m_changingRegion) return;
    m_pendingOpenOnly = !m_pendingOpenOnly;
    load(1, true);
}

void YouthVenueBrowser::showDistricts()
{
    const auto &session = YouthHomeSession::instance();
    // Without a city the whole country is shown and there are no districts to choose from.
    if (m_changingRegion || !session.city()) return;
    // Copied so that the dialog's callback looks the code up in the same list that was offered,
    // whatever the session holds by then.
    const QList<YouthDistrictEntity> districts = session.city()->districts;
    QList<YouthChoice<QString>> choices{{std::nullopt, QStringLiteral("全部区县")}};
    for (const YouthDistrictEntity &district : districts) choices.append({district.districtCode, district.districtName});
    std::optional<QString> selected;
    if (m_pendingDistrict) selected = m_pendingDistrict->districtCode;
    QPointer<YouthVenueBrowser> self(this);
    YouthChoiceDialog<QString>::show(
        choices,
        [self, districts](std::optional<QString> code) {
            // The dialog can outlast the browser, and a region change may have begun while it was
            // open.
            if (!self || self->m_changingRegion) return;
            // Stays empty for the "all districts" choice, and also for a code that isn't in the
            // list.
            std::optional<YouthDistrictEntity> found;
            if (code) {
                for (const YouthDistrictEntity &district : districts)
                    if (district.districtCode == *code) found = district;
            }
            // Districts are compared by code, so choosing the current one again sends no request.
            const std::optional<QString> current =
                self->m_pendingDistrict ? std::optional<QString>(self->m_pendingDistrict->districtCode) : std::nullopt;
            const std::optional<QString> next = found ? std::optional<QString>(found->districtCode) : std::nullopt;
            if (next == current) return;
            self->m_pendingDistrict = found;
            self->load(1, true);
        },
        selected, QStringLiteral("youth_venue_district_choice"), QStringLiteral("筛选区县"));
}

void YouthVenueBrowser::clearFilters()
{
    // The three filters are reset together and cost a single request.
    if (m_changingRegion || !hasFilters()) return;
    m_pendingTypeId.reset();
    m_pendingDistrict.reset();
    m_pendingOpenOnly = false;
    load(1, true);
}

void YouthVenueBrowser::showRegion()
{
    // m_openingRegion covers the time the catalogue is loading, so a second tap can't open a
    // second chooser. m_changingRegion covers the request that follows a choice.
    if (m_changingRegion || m_openingRegion) return;
    m_openingRegion = true;
    rebuild();
    core::spawnDetached(YouthVenueBrowserRuns::showRegion(this), QStringLiteral("YouthVenueBrowser.showRegion"));
}

void YouthVenueBrowser::changeRegion(std::optional<YouthCityEntity> city)
{
    if (m_changingRegion) return;
    // The code is worked out for the chosen city, because the session still holds the old one
    // until the new page has arrived.
    const QString regionCode = YouthHomeSession::instance().regionCodeFor(city);
    // The type filter survives only if its id is among the offered types. With types 1 and 2 on
    // offer, a pending 2 is kept while a pending 7 is dropped, as no tile could show it as
    // selected.
    std::optional<qint64> keptType;
    if (m_pendingTypeId) {
        for (const YouthVenueTypeEntity &type : m_params.venueTypes)
            if (type.id == *m_pendingTypeId) keptType = m_pendingTypeId;
    }
    // Shares its counter with load, so a page still on its way for the old region is discarded.
    const int loadId = ++m_loadId;
    m_changingRegion = true;
    m_loading = true;
    m_error.reset();
    rebuild();
    core::spawnDetached(YouthVenueBrowserRuns::changeRegion(this, loadId, std::move(city), regionCode, keptType,
                                                            m_pendingOpenOnly),
                        QStringLiteral("YouthVenueBrowser.changeRegion"));
}

void YouthVenueBrowser::takePage(QList<YouthVenueSummaryEntity> venues, int page, int totalPages, int total)
{
    m_venues = std::move(venues);
    m_page = page;
    // A reply without any venue may report zero pages; the pager is still given at least one.
    m_totalPages = totalPages > 0 ? totalPages : 1;
    m_total = total;
    m_error.reset();
    m_loading = false;
    // Must be set before rebuild, or the cards of the previous page would remain.
    m_cardsStale = true;
    rebuild();
    scrollToTop();
}

void YouthVenueBrowser::scrollToTop()
{
    m_body.scrollToTop();
}

void YouthVenueBrowser::rebuildCards()
{
    // rebuild runs on every change of state, such as the start of a load. The flag keeps the
    // existing cards in place unless a new page has been taken.
    if (!m_cardsStale) return;
    m_cardsStale = false;
    m_body.replaceRows(m_cards, m_venues, [this](const YouthVenueSummaryEntity &venue, QWidget *list) {
        // The tap keeps only the id, and onOpenVenue is looked up when the tap happens.
        const qint64 id = venue.id;
        return new YouthVenueCard(YouthVenueCard::Params{venue, [this, id] {
                                      if (m_params.onOpenVenue) m_params.onOpenVenue(id);
                                  }},
                                  list);
    });
}

// Brings every control in line with the current state. It starts no request itself, so it can be
// called after any change of the members.
void YouthVenueBrowser::rebuild()
{
    const auto &session = YouthHomeSession::instance();
    // During a region change the filter controls get an empty callback, in addition to the early
    // returns in their handlers.
    const bool usable = !m_changingRegion;

    if (auto *region = m_topBar->regionControl()) {
        YouthRegionControl::Params params = region->params();
        params.regionName = session.city() ? session.city()->cityName : QStringLiteral("全国");
        params.busy = m_changingRegion || m_openingRegion;
        // Both branches are spelled out as std::function, because the conditional operator needs a
        // common type.
        params.onTap = params.busy ? std::function<void()>{} : std::function<void()>([this] { showRegion(); });
        region->setParams(std::move(params));
    }

    for (YouthVenueTypeTile *tile : m_tiles) {
        const std::optional<qint64> id = tile->type() ? std::optional<qint64>(tile->type()->id) : std::nullopt;
        // Two empty optionals compare equal, so the "all types" tile is selected exactly when no
        // type is pending.
        const bool selected = id == m_pendingTypeId;
        std::function<void()> tap;
        if (usable) tap = [this, id] { selectType(id); };
        tile->setState(selected, std::move(tap));
    }

    // Hidden without a city, matching the early return in showDistricts.
    m_district->setVisible(session.city().has_value());
    m_district->setParams(YouthFilterAction::Params{
        m_pendingDistrict ? m_pendingDistrict->districtName : QStringLiteral("全部区县"),
        usable ? std::function<void()>([this] { showDistricts(); }) : std::function<void()>{},
        m_pendingDistrict.has_value()});
    m_openOnly->setParams(YouthTextAction::Params{
        QStringLiteral("仅看营业中"), usable ? std::function<void()>([this] { toggleOpenOnly(); }) : std::function<void()>{},
        m_pendingOpenOnly});
    m_clear->setVisible(hasFilters());
    m_clear->setParams(YouthTextAction::Params{
        QStringLiteral("清除筛选"), usable ? std::function<void()>([this] { clearFilters(); }) : std::function<void()>{}});

    rebuildCards();
    YouthStateView::Params state;
    // The order decides which text wins: loading before an error, an error before the hint about
    // filters. The last two cases differ in that only active filters offer a way to clear them.
    if (m_loading) {
        state.loading = true;
        state.message = QStringLiteral("正在加载场所");
    } else if (m_error) {
        state.message = *m_error;
        state.actionLabel = QStringLiteral("重新加载");
        state.onAction = [this] { load(m_page); };
    } else if (hasFilters()) {
        state.message = QStringLiteral("当前条件下暂无场所\n可以清除筛选或切换地区后再试");
        state.actionLabel = QStringLiteral("清除筛选");
        state.onAction = [this] { clearFilters(); };
    } else {
        state.message = QStringLiteral("当前地区暂无可展示的场所");
    }
    // The state is filled in even when there are venues; the first argument tells the body whether
    // it has rows to show.
    m_body.show(!m_venues.isEmpty(), std::move(state));
    m_body.pager->setParams(
        YouthPager::Params{m_page, m_totalPages, m_total, m_loading, [this](int page) { load(page); }});
}

void YouthVenueBrowser::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeUtil::pageBgColor());
}
