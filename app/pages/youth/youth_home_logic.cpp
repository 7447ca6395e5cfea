/*
 * Holds what the youth home shows: the home itself, a page of contents with its query, and the
 * unread mark. Content loads capture a Query, take a number from startBusy(), await the
 * repository, write only while that number is the newest, then release the busy flag and emit
 * changed(). City and district live in the shared YouthHomeSession, the other filters here.
 * m_committedQuery remembers the query behind the contents on screen, so a failed filter change
 * can be undone. Coroutines keep the object alive through a shared_ptr, and dispose() stops them
 * from writing results.
 */
#include "pages/youth/youth_home_logic.h"

#include "core/async.h"
#include "data/account/account.h"
#include "pages/youth/data/youth_home_repository.h"
#include "pages/youth/region/youth_home_session.h"
#include "widget/hud_util.h"

namespace {

// Lets changeRegion() compare by code: two absent cities are equal, and so are two with the same
// code whatever their other fields hold.
std::optional<QString> youthCityCodeOf(const std::optional<YouthCityEntity> &city)
{
    return city ? std::optional<QString>(city->cityCode) : std::nullopt;
}

std::optional<QString> youthDistrictCodeOf(const std::optional<YouthDistrictEntity> &district)
{
    return district ? std::optional<QString>(district->districtCode) : std::nullopt;
}

// Takes the query by value, so the coroutine owns its copy and later filter changes cannot alter a
// request under way.
QCoro::Task<YouthPage<YouthContentSummaryEntity>> fetchYouthContents(YouthHomeLogic::Query query, int page)
{
    QCoro::Task<YouthPage<YouthContentSummaryEntity>> loading = YouthHomeRepository::instance().getContents(
        query.contentType, youthDistrictCodeOf(query.district), page, query.regionCode, query.sort, query.venueTypeId);
    YouthPage<YouthContentSummaryEntity> reply = co_await std::move(loading);
    co_return reply;
}

} // namespace

// The coroutines call shared_from_this(), which works only on an object already owned by a
// shared_ptr.
std::shared_ptr<YouthHomeLogic> YouthHomeLogic::create()
{
    return std::shared_ptr<YouthHomeLogic>(new YouthHomeLogic);
}

YouthHomeLogic::YouthHomeLogic() = default;
YouthHomeLogic::~YouthHomeLogic() = default;

// ---- Getters ----------------------------------------------------------------

bool YouthHomeLogic::hasFilters() const
{
    // "comprehensive" is the neutral sort that clearFilters() goes back to. The content type is
    // not counted as a filter, and neither is the city.
    return m_sort != QLatin1String("comprehensive") || m_venueTypeId.has_value()
           || YouthHomeSession::instance().district().has_value();
}

QString YouthHomeLogic::venueTypeLabel() const
{
    if (m_home && m_venueTypeId) {
        for (const YouthVenueTypeEntity &type : m_home->venueTypes)
            if (type.id == *m_venueTypeId) return type.typeName;
    }
    return QStringLiteral("场所类型");
}

QString YouthHomeLogic::regionName() const
{
    const auto &city = YouthHomeSession::instance().city();
    return city ? city->cityName : QStringLiteral("全国");
}

std::optional<QString> YouthHomeLogic::districtCode() const
{
    return youthDistrictCodeOf(YouthHomeSession::instance().district());
}

// Keeps the current type if the home lists it, else takes the first tab: with tabs A and B, a
// current C becomes A. With no tabs there is no first one to take, so the current type stays.
QString YouthHomeLogic::supportedContentType(const YouthHomeEntity &home, const QString &current)
{
    if (home.contentTabs.isEmpty()) return current;
    for (const YouthContentTabEntity &tab : home.contentTabs)
        if (tab.contentType == current) return current;
    return home.contentTabs.first().contentType;
}

// Unlike the content type this filter may be absent, so an id the home no longer lists is dropped
// and not replaced by another.
std::optional<qint64> YouthHomeLogic::supportedVenueTypeId(const YouthHomeEntity &home,
                                                           const std::optional<qint64> &current)
{
    if (!current) return current;
    for (const YouthVenueTypeEntity &type : home.venueTypes)
        if (type.id == *current) return current;
    return std::nullopt;
}

// ---- Helpers ----------------------------------------------------------------

void YouthHomeLogic::emitChanged()
{
    if (m_active) emit changed();
}

void YouthHomeLogic::toast(const QString &text) const
{
    // A handler in m_toast takes the text in place of the HUD.
    if (m_toast) m_toast(text);
    else core::spawnDetached(HUDUtil::showToast(text), QStringLiteral("YouthHomeLogic.toast"));
}

YouthHomeLogic::Query YouthHomeLogic::captureQuery() const
{
    const YouthHomeSession &session = YouthHomeSession::instance();
    return Query{m_contentType, m_sort, m_venueTypeId, session.district(), session.regionCode()};
}

// Writes the district into the shared session but not the region code, so restoring a query never
// moves the user to another city.
void YouthHomeLogic::applyQuery(const Query &query)
{
    m_contentType = query.contentType;
    m_sort = query.sort;
    m_venueTypeId = query.venueTypeId;
    YouthHomeSession::instance().setDistrict(query.district);
}

void YouthHomeLogic::ensureCommittedQuery()
{
    // Keeps an existing one. When the sort goes from A to B and on to C before a page arrives, the
    // fallback stays A, the query of the contents still on screen.
    if (!m_committedQuery) m_committedQuery = captureQuery();
}

void YouthHomeLogic::restoreCommittedQuery()
{
    if (m_committedQuery) applyQuery(*m_committedQuery);
}

void YouthHomeLogic::replaceContents(const YouthPage<YouthContentSummaryEntity> &reply)
{
    m_contents = reply.list;
    m_page = reply.currentPage;
    // An empty result may report 0 pages. It counts as 1, because loadPage() refuses pages above
    // m_totalPages and page 1 must stay loadable.
    m_totalPages = reply.totalPage > 0 ? reply.totalPage : 1;
    m_total = reply.totalCount;
}

// The query has to be the one the reply was fetched with, not the current fields, which may have
// changed during the wait.
void YouthHomeLogic::commitContents(const Query &query, const YouthPage<YouthContentSummaryEntity> &reply)
{
    replaceContents(reply);
    m_committedQuery = query;
    m_contentError.reset();
}

// Taking a new number makes the requests before it stale, whichever flag they hold. The owner
// records which request set the flag, so that release() can tell them apart.
int YouthHomeLogic::startBusy(bool &flag, int &owner)
{
    const int request = ++m_requestId;
    flag = true;
    owner = request;
    emitChanged();
    return request;
}

// A stale request may still own its flag. If page load 5 is overtaken by region change 6, load 5
// writes no contents but still clears m_loadingContents. If it is overtaken by page load 6, the
// owner is 6 and load 5 leaves the flag set.
bool YouthHomeLogic::release(bool &flag, int &owner, int request)
{
    // Worked out before the flag is cleared, since the result depends on it.
    const bool owned = flag && owner == request;
    if (m_active && owned) flag = false;
    return owned;
}

// Home replies have their own numbers, apart from the content requests. If home 3 is held, a late
// reply 2 is refused. An equal number passes, because refresh() may keep the same home twice.
bool YouthHomeLogic::keepHome(int number, const YouthHomeEntity &home)
{
    if (!m_active || number < m_homeHeldId) return false;
    m_homeHeldId = number;
    m_home = home;
    m_homeError.reset();
    return true;
}

// ---- Loading ----------------------------------------------------------------

QCoro::Task<bool> YouthHomeLogic::loadContentsPage(bool showErrorInline, int request, int page, Query query)
{
    QCoro::Task<YouthFetched<YouthPage<YouthContentSummaryEntity>>> fetching = youthFetch(fetchYouthContents(query, page));
    const YouthFetched<YouthPage<YouthContentSummaryEntity>> fetched = co_await std::move(fetching);
    // An overtaken request ends silently: no contents, no error and no toast.
    if (!isCurrent(request)) co_return false;
    if (fetched.value) {
        commitContents(query, *fetched.value);
        co_return true;
    }
    const QString error = YouthApiException::describe(fetched.failure);
    if (showErrorInline) m_contentError = error;
    else toast(error);
    co_return false;
}

QCoro::Task<> YouthHomeLogic::initialize()
{
    // A second call during the first load returns at once.
    if (m_initializing || !m_active) co_return;
    auto self = shared_from_this();
    m_homeError.reset();
    const int request = startBusy(m_initializing, m_initializingOwner);

    // Numbered apart from request, so the home can still be kept when its contents have been
    // overtaken.
    const int homeNumber = ++m_homeRequestId;
    std::optional<YouthHomeEntity> home;
    QString homeError;
    try {
        QCoro::Task<YouthHomeEntity> loading = YouthHomeRepository::instance().getHome();
        home = co_await std::move(loading);
    } catch (...) {
        homeError = YouthApiException::describe(std::current_exception());
    }
    // Kept even when a region change or a reload has overtaken the contents.
    const bool kept = home && keepHome(homeNumber, *home);
    if (isCurrent(request)) {
        if (kept) {
            // Done before captureQuery() below, so the first page is not asked for with a type the
            // home does not offer.
            m_contentType = supportedContentType(*home, m_contentType);
            m_venueTypeId = supportedVenueTypeId(*home, m_venueTypeId);
        }
        if (home) core::spawnDetached(loadUnreadState(), QStringLiteral("YouthHomeLogic.unread"));
        // Runs even when the home failed: the contents are fetched with the filters as they stand.
        QCoro::Task<bool> first = loadContentsPage(true, request, 1, captureQuery());
        co_await std::move(first);
    } else if (home && m_active) {
        core::spawnDetached(loadUnreadState(), QStringLiteral("YouthHomeLogic.unread"));
    }
    // The error is set only while no home is held; one brought by a refresh in the meantime stays
    // on screen without it.
    if (!home && m_active && !m_home) m_homeError = homeError;
    const bool current = isCurrent(request);
    const bool owned = release(m_initializing, m_initializingOwner, request);
    if (m_active && (current || owned || kept || !home)) emitChanged();
}

QCoro::Task<> YouthHomeLogic::loadPage(int page)
{
    // Page 0 or a page past the known count is ignored, and nothing loads while the region is
    // changing.
    if (!m_active || m_changingRegion || page < 1 || page > m_totalPages) co_return;
    auto self = shared_from_this();
    const Query query = captureQuery();
    m_contentError.reset();
    const int request = startBusy(m_loadingContents, m_loadingOwner);

    // With nothing on screen an error takes the place of the list; otherwise the list stays and
    // the error is a toast.
    QCoro::Task<bool> loading = loadContentsPage(m_contents.isEmpty(), request, page, query);
    co_await std::move(loading);
    const bool current = isCurrent(request);
    const bool owned = release(m_loadingContents, m_loadingOwner, request);
    if (current || owned) emitChanged();
}

QCoro::Task<bool> YouthHomeLogic::reloadAfterQueryChange()
{
    auto self = shared_from_this();
    const Query query = captureQuery();
    m_contentError.reset();
    const int request = startBusy(m_loadingContents, m_loadingOwner);

    QCoro::Task<bool> loading = loadContentsPage(m_contents.isEmpty(), request, 1, query);
    const bool loaded = co_await std::move(loading);
    const bool current = isCurrent(request);
    // Only the newest reload may undo the filters. An older one would wipe out the choice made
    // after it.
    if (current && !loaded) restoreCommittedQuery();
    const bool owned = release(m_loadingContents, m_loadingOwner, request);
    if (current || owned) emitChanged();
    co_return loaded && current;
}

// Shared by the filter setters; the caller works out whether anything changes.
QCoro::Task<bool> YouthHomeLogic::changeQuery(bool unchanged, std::function<void()> change)
{
    if (!m_active || m_changingRegion || unchanged) co_return false;
    auto self = shared_from_this();
    // Must come before change(), or the fallback would hold the new filters and a failed load
    // would have nothing to go back to.
    ensureCommittedQuery();
    change();
    QCoro::Task<bool> reloading = reloadAfterQueryChange();
    const bool loaded = co_await std::move(reloading);
    co_return loaded;
}

QCoro::Task<bool> YouthHomeLogic::selectContentType(QString type)
{
    return changeQuery(type == m_contentType, [this, type] { m_contentType = type; });
}

QCoro::Task<bool> YouthHomeLogic::selectSort(QString sort)
{
    return changeQuery(sort == m_sort, [this, sort] { m_sort = sort; });
}

QCoro::Task<bool> YouthHomeLogic::selectVenueType(std::optional<qint64> id)
{
    return changeQuery(id == m_venueTypeId, [this, id] { m_venueTypeId = id; });
}

QCoro::Task<bool> YouthHomeLogic::selectDistrict(std::optional<YouthDistrictEntity> district)
{
    // Compared by code, so the same district with other fields changed does not cause a reload.
    const bool unchanged = youthDistrictCodeOf(district) == youthDistrictCodeOf(YouthHomeSession::instance().district());
    return changeQuery(unchanged, [district] { YouthHomeSession::instance().setDistrict(district); });
}

QCoro::Task<bool> YouthHomeLogic::clearFilters()
{
    // All three are reset in one change, so one request is sent and a failure brings all three
    // back.
    return changeQuery(!hasFilters(), [this] {
        m_sort = QStringLiteral("comprehensive");
        m_venueTypeId.reset();
        YouthHomeSession::instance().setDistrict(std::nullopt);
    });
}

QCoro::Task<> YouthHomeLogic::refresh()
{
    if (!m_active || m_changingRegion) co_return;
    auto self = shared_from_this();
    m_contentError.reset();
    const int request = startBusy(m_loadingContents, m_loadingOwner);

    const int homeNumber = ++m_homeRequestId;
    std::optional<YouthHomeEntity> home;
    std::optional<YouthPage<YouthContentSummaryEntity>> reply;
    Query query;
    QString error;
    bool kept = false;
    try {
        QCoro::Task<YouthHomeEntity> loadingHome = YouthHomeRepository::instance().getHome();
        home = co_await std::move(loadingHome);
        // With no home held yet (a first load that failed) the home stands on its own
        // and is kept whatever becomes of the contents; a home on screen is replaced
        // only together with its page.
        if (!m_home) kept = keepHome(homeNumber, *home);
        const YouthHomeSession &session = YouthHomeSession::instance();
        // Built after the home has arrived, because the new home may no longer offer the current
        // content type or venue type. The fields themselves are left alone until the contents are
        // there too.
        query = Query{supportedContentType(*home, m_contentType), m_sort, supportedVenueTypeId(*home, m_venueTypeId),
                      session.district(), session.regionCode()};
        QCoro::Task<YouthPage<YouthContentSummaryEntity>> loading = fetchYouthContents(query, 1);
        reply = co_await std::move(loading);
    } catch (...) {
        error = YouthApiException::describe(std::current_exception());
    }
    const bool current = isCurrent(request);
    if (current) {
        // Home, filters and contents are replaced together. If either fetch failed, the list on
        // screen stays and the error is a toast.
        if (home && reply) {
            keepHome(homeNumber, *home);
            applyQuery(query);
            commitContents(query, *reply);
            core::spawnDetached(loadUnreadState(), QStringLiteral("YouthHomeLogic.unread"));
        } else {
            toast(error);
        }
    }
    const bool owned = release(m_loadingContents, m_loadingOwner, request);
    // kept counts as well: an overtaken refresh may have brought the first home, which has to be
    // shown.
    if (m_active && (current || owned || kept)) emitChanged();
}

// ---- Region -----------------------------------------------------------------

QCoro::Task<bool> YouthHomeLogic::changeRegion(std::optional<YouthCityEntity> city)
{
    if (!m_active || m_changingRegion) co_return false;
    YouthHomeSession &session = YouthHomeSession::instance();
    // Choosing the current city again succeeds without a request, unless a district is set: then
    // the city is loaded anew without the district.
    if (youthCityCodeOf(city) == youthCityCodeOf(session.city()) && !session.district()) co_return true;
    auto self = shared_from_this();
    // Content type and sort carry over; venue type and district start empty. The session is not
    // touched yet, so a failure leaves the old region as it was.
    const Query query{m_contentType, m_sort, std::nullopt, std::nullopt, session.regionCodeFor(city)};
    const int request = startBusy(m_changingRegion, m_changingOwner);

    QCoro::Task<YouthFetched<YouthPage<YouthContentSummaryEntity>>> fetching = youthFetch(fetchYouthContents(query, 1));
    const YouthFetched<YouthPage<YouthContentSummaryEntity>> fetched = co_await std::move(fetching);
    const std::optional<YouthPage<YouthContentSummaryEntity>> &reply = fetched.value;
    const bool current = isCurrent(request);
    if (current) {
        if (reply) {
            // The session moves to the city first, then applyQuery() clears the district and the
            // venue type filter to match the contents about to be shown.
            YouthHomeSession::instance().selectCity(city);
            applyQuery(query);
            commitContents(query, *reply);
        } else {
            toast(QStringLiteral("地区切换失败：") + YouthApiException::describe(fetched.failure));
        }
    }
    const bool owned = release(m_changingRegion, m_changingOwner, request);
    if (current || owned) emitChanged();
    co_return current && reply.has_value();
}

// Takes over a region whose change has already been settled elsewhere: it empties the list and
// loads nothing itself.
void YouthHomeLogic::commitRegion(std::optional<YouthCityEntity> city)
{
    if (!m_active) return;
    YouthHomeSession::instance().selectCity(std::move(city));
    // A load still running was asked for the old region: its reply must not land here.
    ++m_requestId;
    m_venueTypeId.reset();
    m_contents.clear();
    m_page = 1;
    m_totalPages = 1;
    m_total = 0;
    m_contentError.reset();
    // The old query belongs to the former region, so a later failure must not bring its filters
    // back.
    m_committedQuery.reset();
    emitChanged();
}

QCoro::Task<bool> YouthHomeLogic::ensureRegionCatalog()
{
    YouthHomeSession &session = YouthHomeSession::instance();
    if (session.regionCatalog()) co_return true;
    // Also false while another call is loading the catalog, so false does not always mean a
    // failure.
    if (m_loadingRegions || !m_active) co_return false;
    auto self = shared_from_this();
    // Uses no request number, so loading the catalog does not overtake a content load.
    m_loadingRegions = true;
    emitChanged();
    bool loaded = false;
    QString error;
    try {
        QCoro::Task<YouthRegionCatalogEntity> loading = session.ensureRegionCatalog();
        co_await std::move(loading);
        loaded = true;
    } catch (...) {
        error = YouthApiException::describe(std::current_exception());
    }
    if (!m_active) co_return loaded;
    m_loadingRegions = false;
    if (!loaded) toast(QStringLiteral("地区加载失败：") + error);
    emitChanged();
    co_return loaded;
}

// ---- Unread mark and account ------------------------------------------------

QCoro::Task<> YouthHomeLogic::loadUnreadState()
{
    if (!m_active) co_return;
    auto self = shared_from_this();
    // Of several overlapping checks only the last may set the mark.
    const int number = ++m_unreadRequestId;
    const std::shared_ptr<Account> account = Account::instancePtr();
    // Remembered to spot a logout or a change of account during the wait; the count would then
    // belong to another session.
    const qint64 generation = account->sessionGeneration();
    if (!account->isLogin()) {
        m_hasUnread = false;
        emitChanged();
        co_return;
    }
    std::optional<YouthPage<YouthNotificationEntity>> reply;
    try {
        QCoro::Task<YouthPage<YouthNotificationEntity>> loading =
            YouthHomeRepository::instance().getNotifications(1, 1, true);
        reply = co_await std::move(loading);
    } catch (...) {
        // The mark is a hint: a failed check leaves it as it was.
    }
    if (!reply || !m_active || number != m_unreadRequestId || account->sessionGeneration() != generation
        || !account->isReadyForGeneration(generation))
        co_return;
    // The total count alone decides, not the list in the reply.
    m_hasUnread = reply->totalCount > 0;
    emitChanged();
}

void YouthHomeLogic::invalidateAccount()
{
    if (!m_active) return;
    // A check still running would otherwise light the mark again for the account that has gone.
    ++m_unreadRequestId;
    m_hasUnread = false;
    emitChanged();
}

void YouthHomeLogic::dispose()
{
    // Running coroutines still hold the object and finish later. The flag and the raised numbers
    // stop their results, and the disconnect drops the listeners of changed().
    m_active = false;
    ++m_requestId;
    ++m_unreadRequestId;
    disconnect(this, &YouthHomeLogic::changed, nullptr, nullptr);
}
