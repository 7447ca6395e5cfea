/*
 * Keeps the chosen region and the catalogue in a State behind one process-wide instance. The first
 * catalogue request goes through a shared operation, and its result is stored in the State, which
 * answers later calls directly.
 */
#include "pages/youth/region/youth_home_session.h"

#include "core/async.h"
#include "core/singletons.h"
#include "pages/youth/data/youth_home_repository.h"

struct YouthHomeSession::State {
    std::optional<YouthRegionCatalogEntity> catalog;
    std::optional<YouthCityEntity> city;
    std::optional<YouthDistrictEntity> district;
    core::SharedOperation<YouthRegionCatalogEntity> catalogRequest;
};

namespace {

std::unique_ptr<YouthHomeSession> &youthSessionSlot()
{
    static std::unique_ptr<YouthHomeSession> slot;
    // Registered on the first use of the slot; the reset destroys the session, and the next
    // instance() call builds an empty one.
    static const bool registered = core::registerSingletonReset([] { youthSessionSlot().reset(); });
    Q_UNUSED(registered);
    return slot;
}

// Loads the catalogue and keeps it in `state` while that state still exists.
QCoro::Task<YouthRegionCatalogEntity> fetchYouthCatalog(std::weak_ptr<YouthHomeSession::State> state)
{
    QCoro::Task<YouthRegionCatalogEntity> loading = YouthHomeRepository::instance().getRegions();
    YouthRegionCatalogEntity catalog = co_await std::move(loading);
    if (const auto alive = state.lock()) alive->catalog = catalog;
    co_return catalog;
}

} // namespace

YouthHomeSession::YouthHomeSession() : m_state(std::make_shared<State>()) {}

YouthHomeSession &YouthHomeSession::instance()
{
    auto &slot = youthSessionSlot();
    if (!slot) slot.reset(new YouthHomeSession);
    return *slot;
}

const std::optional<YouthRegionCatalogEntity> &YouthHomeSession::regionCatalog() const
{
    return m_state->catalog;
}

const std::optional<YouthCityEntity> &YouthHomeSession::city() const
{
    return m_state->city;
}

const std::optional<YouthDistrictEntity> &YouthHomeSession::district() const
{
    return m_state->district;
}

void YouthHomeSession::selectCity(std::optional<YouthCityEntity> city)
{
    m_state->city = std::move(city);
    // The district goes even when the same city is chosen again, so setDistrict() has to follow
    // selectCity().
    m_state->district.reset();
}

void YouthHomeSession::setDistrict(std::optional<YouthDistrictEntity> district)
{
    m_state->district = std::move(district);
}

QString YouthHomeSession::regionCodeFor(const std::optional<YouthCityEntity> &city) const
{
    // A city with an empty code counts as no city here and falls through to the national code.
    if (city && !city->cityCode.isEmpty()) return city->cityCode;
    if (m_state->catalog && !m_state->catalog->nationalCode.isEmpty()) return m_state->catalog->nationalCode;
    return QString::fromLatin1(kDefaultNationalCode);
}

QCoro::Task<YouthRegionCatalogEntity> YouthHomeSession::ensureRegionCatalog()
{
    if (m_state->catalog) {
        YouthRegionCatalogEntity cached = *m_state->catalog;
        co_return cached;
    }
    // The strong pointer keeps the State and its shared operation alive across the await, even if
    // the session is reset meanwhile. The fetch gets a weak one, so that the request does not keep
    // its own owner alive.
    std::shared_ptr<State> state = m_state;
    std::weak_ptr<State> weak = state;
    QCoro::Task<YouthRegionCatalogEntity> joined = state->catalogRequest.run([weak] { return fetchYouthCatalog(weak); });
    YouthRegionCatalogEntity catalog = co_await std::move(joined);
    co_return catalog;
}
