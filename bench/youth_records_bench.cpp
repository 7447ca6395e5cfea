// The youth records read from their JSON:
//
//   a search page of 4 × 8 items (venues, services, vouchers, activities)   <= 1 ms
//   a venue with 3 × 20 contents                                            <= 1 ms
//
// Google Benchmark reports wall ("Time") and CPU time.

#include "entity/youth_home/youth_search_result_entity.h"
#include "entity/youth_home/youth_venue_detail_entity.h"

#include <benchmark/benchmark.h>

namespace {

// Makes one content item. Only the id follows i, so items differ in nothing else and each costs
// about the same to read. Between the filled fields stand an empty unavailableReason and a null
// eventStartAt, so the timed parse meets those cases too.
core::Json content(int i)
{
    return {{"id", i},          {"contentNo", "C0001"},       {"contentType", "service"}, {"contentTypeText", "服务"},
            {"title", "自习室预约"}, {"coverResourceKey", "k/1.png"}, {"operatorId", 3},        {"operatorName", "团委"},
            {"official", true},  {"venueId", 9},               {"venueName", "青年书屋"},  {"venueTypeName", "书屋"},
            {"cityName", "杭州"}, {"districtName", "西湖"},     {"address", "文三路"},     {"acquisitionType", "points"},
            {"pointsValue", 20}, {"totalQuota", 100},          {"occupiedQuota", 30},      {"remainingQuota", 70},
            {"recommended", false}, {"effectiveStatus", "available"}, {"effectiveStatusText", "可领取"},
            {"canAcquire", true}, {"unavailableReason", ""},   {"availableStartAt", "2026-12-01T09:00:00+08:00"},
            {"availableEndAt", "2026-12-31T18:00:00+08:00"}, {"eventStartAt", nullptr}};
}

// Flags come in mixed forms on purpose of coverage: official is the number 1 here but true in
// content(), followed is the text "true", and facilityTags holds an empty entry. Tidying them to
// one form would change which conversions are timed.
core::Json venue(int i)
{
    // The JSON library reads these braces as an object because each entry is a pair that starts
    // with a string. One entry of another shape would turn the whole value into an array.
    return {{"id", i}, {"venueNo", "V01"}, {"venueName", "青年书屋"}, {"operatorName", "团委"}, {"official", 1},
            {"venueTypeId", 2}, {"cityCode", "3301"}, {"cityName", "杭州"}, {"address", "文三路"},
            {"facilityTags", {"wifi", "", "空调", "饮水"}}, {"serviceCount", 20}, {"businessStatus", "open"},
            {"followed", "true"}, {"canAcquire", true}};
}

void BM_YouthSearchPage(benchmark::State &state)
{
    core::Json page = {{"keyword", "书"}, {"page", 1}, {"pageSize", 8}, {"hasMore", true}};
    core::Json venues = core::Json::array(), services = core::Json::array(), vouchers = core::Json::array(),
               activities = core::Json::array();
    for (int i = 0; i < 8; ++i) {
        venues.push_back(venue(i));
        services.push_back(content(i));
        // The offsets keep content ids apart between the lists: services 0 to 7, vouchers 100 to
        // 107, activities 200 to 207.
        vouchers.push_back(content(100 + i));
        activities.push_back(content(200 + i));
    }
    page["venues"] = venues;
    page["services"] = services;
    page["vouchers"] = vouchers;
    page["activities"] = activities;
    // The page is complete before this loop, so building the JSON is not timed.
    for (auto _ : state) {
        YouthSearchResultEntity result = YouthSearchResultEntity::fromJson(page);
        // Keeps the compiler from dropping a parse whose result is otherwise unused. The result is
        // destroyed inside the loop, so freeing it is timed as well.
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_YouthSearchPage)->Unit(benchmark::kMicrosecond);

void BM_YouthVenueDetail(benchmark::State &state)
{
    core::Json detail = venue(1);
    detail["notice"] = "周一闭馆";
    // Three plain strings make an array, not an object, and the middle one is empty.
    detail["albumResourceKeys"] = {"a.png", "", "b.png"};
    detail["customTags"] = {"安静", "空调"};
    core::Json services = core::Json::array(), vouchers = core::Json::array(), activities = core::Json::array();
    for (int i = 0; i < 20; ++i) {
        services.push_back(content(i));
        vouchers.push_back(content(100 + i));
        activities.push_back(content(200 + i));
    }
    detail["services"] = services;
    detail["vouchers"] = vouchers;
    detail["activities"] = activities;
    for (auto _ : state) {
        YouthVenueDetailEntity result = YouthVenueDetailEntity::fromJson(detail);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_YouthVenueDetail)->Unit(benchmark::kMicrosecond);

} // namespace
