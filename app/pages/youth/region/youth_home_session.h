#pragma once

// The region every youth screen works in: the region catalogue (loaded once, kept for
// the life of the process) and the chosen city and district. One process-wide
// instance, shared by the home, the venue browser and the search; it survives account
// changes, since regions do not depend on the user.

#include "entity/youth_home/youth_city_entity.h"
#include "entity/youth_home/youth_district_entity.h"
#include "entity/youth_home/youth_region_catalog_entity.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class YouthHomeSession {
public:
    static constexpr const char *kDefaultNationalCode = "CN";

    static YouthHomeSession &instance();

    const std::optional<YouthRegionCatalogEntity> &regionCatalog() const;
    // Absent: nationwide.
    const std::optional<YouthCityEntity> &city() const;
    // Absent: all districts of the city.
    const std::optional<YouthDistrictEntity> &district() const;

    // Sets the city (absent for nationwide) and clears the district.
    void selectCity(std::optional<YouthCityEntity> city);
    void setDistrict(std::optional<YouthDistrictEntity> district);

    // The region code of `city`: its code, else the catalogue's national code, else "CN".
    QString regionCodeFor(const std::optional<YouthCityEntity> &city) const;
    QString regionCode() const { return regionCodeFor(city()); }

    // The catalogue, loaded at most once: callers that ask while it loads share that one
    // request; after a failure (which reaches every waiting caller) the next call tries
    // again.
    QCoro::Task<YouthRegionCatalogEntity> ensureRegionCatalog();

    struct State;

private:
    YouthHomeSession();

    std::shared_ptr<State> m_state;
};
