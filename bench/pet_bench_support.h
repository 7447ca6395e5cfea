/*
 * Builds a fixed home reply as JSON and offers a coordinator stub that views can read without a
 * network or a store. The two are not joined here: a bench that wants a filled view turns the JSON
 * into a PetHomeEntity itself and assigns it to the stub's value. Every number and text comes from
 * literals or a loop index, so repeated calls give equal documents and timings can be compared
 * between runs. A CPU clock for the whole process stands beside them, for work that spreads over
 * several threads.
 */
#pragma once

// A catalogue-size home snapshot of the writing pet, as the service sends it: 500 shop
// goods, 300 outfits, 100 nests, 200 history entries and 60 story chapters, beside a
// full pet, rules, progress, weekly agreement and social summary.

#include "core/json/json.h"
#include "entity/pet/pet_action_feedback_entity.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"

#include <ctime>
#include <string>

namespace petbench {

// The process's CPU time in milliseconds (every thread).
inline double processCpuMs()
{
    // The reading is a running total, so only the difference between two calls means anything.
    // Threads that are busy side by side add up, which can make that difference larger than the
    // wall time, while sleeping threads add nothing.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A coordinator that is ready with a fixed home and sends nothing: the views under measure
// read it. `catalog` says whether the shop's catalogue counts as loaded, `mode` is the
// floating pet's overlay mode.
class StillCoordinator : public PetCoordinatorApi {
public:
    // Empty until the bench assigns it, while ready() answers true regardless; set it before
    // showing a view that expects a home. home() returns a reference to this very member, so a
    // later assignment changes what holders of that reference see, and listeners are not told of
    // it.
    std::optional<PetHomeEntity> value;
    bool catalog = false;
    QString mode = QStringLiteral("shown");
    bool ready() const override { return true; }
    const std::optional<PetHomeEntity> &home() const override { return value; }
    bool loading() const override { return false; }
    bool acting() const override { return false; }
    bool stale() const override { return false; }
    QString error() const override { return {}; }
    bool hasPendingAction() const override { return false; }
    QString clockNotice() const override { return {}; }
    QString overlayMode() const override { return mode; }
    bool catalogLoaded() const override { return catalog; }
    // Finishes without suspending and leaves value as it was, so a view that refreshes itself adds
    // no waiting and no new data to the measurement.
    QCoro::Task<bool> refresh() override { co_return true; }
    // Both arguments are dropped and the empty optional means no feedback, so an action started by
    // a view leaves the home unchanged.
    QCoro::Task<std::optional<PetActionFeedbackEntity>> act(QString, core::Json) override { co_return std::nullopt; }
    QCoro::Task<> markJournalRead(qint64) override { co_return; }
    PetChangeNotifier::Subscription listen(std::function<void()> listener) override
    {
        return changes.listen(std::move(listener));
    }
    // Holds the listeners registered through listen(). No method of this class notifies them; the
    // member is public, so a bench can reach it to do so.
    PetChangeNotifier changes;
};

inline core::Json catalogueHomeJson()
{
    using core::Json;
    // Picked by i % 6 here and i % 3 for itemTypes below. The divisors are the array lengths
    // written out by hand, so shortening an array without changing them would read past its end.
    const char *themes[] = {"paper", "bamboo", "rain", "star", "autumn", "festival"};
    const char *itemTypes[] = {"pet_food", "pet_toy", "pet_medicine"};
    Json home = Json::object();
    // The numbers agree with one another: of the dayWords, 620 and 800 reach the dailyWords of 500
    // and 0 does not, which gives completedDays 2 and a qualifiedMask of 5 (bits 0 and 2).
    home["weeklyWriting"] = {{"writingDays", 3},     {"available", true},     {"weekStart", "2026-01-05"},
                             {"weekEnd", "2026-01-11"}, {"todayIndex", 2},     {"dailyWords", 500},
                             {"requiredDays", 4},    {"qualifiedMask", 5},    {"dayWords", {620, 0, 800}},
                             {"completedDays", 2},   {"completedWeeks", 9},   {"grantedAt", 0},
                             {"rewardName", "小鱼干"}, {"rewardQuantity", 2}, {"previousCompletedDays", 4},
                             {"previousGrantedAt", 1767000000000LL}, {"milestones", Json::array()}};
    // The extra level of braces in choices matters: a list made only of string-and-value pairs
    // becomes an object, so each choice is an object and the list around the two is an array.
    home["pendingStory"] = {{"code", "story_12"},
                            {"title", "雨夜来信"},
                            {"text", "窗外下着小雨，奎洛把一封信推到你面前。"},
                            {"art", "writing"},
                            {"choices", {{{"code", "a"}, {"text", "拆开看看"}}, {{"code", "b"}, {"text", "明天再说"}}}}};
    Json rewards = Json::array();
    // Every third reward, from 0 on, is in the collection group: 14 of the 40. The same remainder
    // picks itemType, so those are also the pet_food ones. Progress 0.75 matches current 3 of
    // target 4 and the 3/4 in the text.
    for (int i = 0; i < 40; ++i)
        rewards.push_back({{"key", "reward_" + std::to_string(i)}, {"title", "纪念品 " + std::to_string(i)},
                           {"requirement", "连续码字 " + std::to_string(i) + " 周"}, {"progressText", "已完成 3/4\n继续加油"},
                           {"code", "outfit_" + std::to_string(i)}, {"group", i % 3 ? "growth" : "collection"},
                           {"theme", themes[i % 6]}, {"missingCodes", {"outfit_1", "nest_2"}}, {"progress", 0.75},
                           {"current", 3}, {"target", 4}, {"requiredDays", 28}, {"ageDays", 12}, {"fallback", false},
                           {"itemType", itemTypes[i % 3]}, {"itemName", "小鱼干"}, {"quantity", 2}, {"effectValue", 10},
                           {"grantedAt", 0}});
    home["keepsakeRewards"] = rewards;
    // Full copies of the first two rewards, so the same keys occur in both lists and later changes
    // to one list do not reach the other.
    home["upcomingGoals"] = Json::array({rewards[0], rewards[1]});
    Json chapters = Json::array();
    // The remainder keeps completed between 0 and 3, so no chapter reaches its total of 4. The
    // halving is integer division: chapter 7 gets writingDays 3.
    for (int i = 0; i < 60; ++i)
        chapters.push_back({{"requiredWritingDays", i}, {"writingDays", i / 2}, {"code", "chapter_" + std::to_string(i)},
                            {"title", "第 " + std::to_string(i) + " 章 小院的春天"}, {"theme", themes[i % 6]},
                            {"completed", i % 4}, {"total", 4}, {"days", i * 3}, {"unlocked", i % 2 == 0},
                            {"current", i == 7}});
    home["storyChapters"] = chapters;
    home["returnGreeting"] = "欢迎回来，今天也一起写吧！";
    home["storyHint"] = "再写 300 字就有新故事";
    home["nest"] = {{"code", "paper-nest"}, {"version", 3}};
    Json nests = Json::array();
    // Nests 0 to 4 are owned and nest 0 alone is selected, so the selected one is also an owned
    // one. Prices run from 120 to 219 gold.
    for (int i = 0; i < 100; ++i)
        nests.push_back({{"requiredWritingWeeks", i % 5}, {"unlockHint", "坚持码字 4 周解锁"},
                         {"code", "nest_" + std::to_string(i)}, {"name", "小窝 " + std::to_string(i)},
                         {"unlockType", i % 3 == 0 ? "points" : "growth"}, {"stageName", "初见"}, {"source", "shop"},
                         {"theme", themes[i % 6]}, {"orderNo", ""}, {"requiredStage", i % 4}, {"priceGold", 120 + i},
                         {"sort", i}, {"paidGold", 0}, {"acquiredAt", 0}, {"unlocked", i % 2 == 0},
                         {"available", true}, {"owned", i < 5}, {"selected", i == 0}});
    home["nests"] = nests;
    // Derived fields are written out and must be changed together: remaining 260 is nextGrowth 600
    // less growth 340, and unreadCount 8 is latestId 48 less readId 40.
    home["progress"] = {{"stage", 2},          {"stageName", "相识"},  {"growth", 340},     {"stageFloor", 300},
                        {"nextGrowth", 600},   {"remaining", 260},     {"nextName", "相知"}, {"companionWords", 123456},
                        {"memoryCount", 48},   {"latestId", 48},       {"readId", 40},      {"unreadCount", 8},
                        {"stages", {"初见", "相识", "相知", "相伴", "相守"}}};
    home["boarding"] = {{"id", "b1"},       {"active", false}, {"startedAt", 0}, {"durationMillis", 0},
                        {"remainingMillis", 0}, {"expectedEndAt", 0}, {"endedAt", 0}, {"endReason", ""}};
    Json plans = Json::array();
    // Starts at 1 so that no plan lasts zero days. The LL factor makes the product 64-bit: three
    // days give 259200000 milliseconds.
    for (int i = 1; i <= 3; ++i)
        plans.push_back({{"code", "plan_" + std::to_string(i)}, {"name", std::to_string(i) + " 天寄养"}, {"days", i},
                         {"durationMillis", i * 86400000LL}, {"priceGold", 50 * i}, {"available", true}});
    home["boardingPlans"] = plans;
    Json outfits = Json::array();
    // Outfit 9 is the only one equipped. It is owned, since 9 % 9 is 0, and goes on the head,
    // since 9 is odd, which is what the equipment below names. Changing either remainder or the
    // index means changing the equipment too.
    for (int i = 0; i < 300; ++i)
        outfits.push_back({{"requiredWritingWeeks", i % 7}, {"unlockHint", i % 4 ? "" : "连续码字 6 周获得"},
                           {"code", "outfit_" + std::to_string(i)}, {"name", "装扮 " + std::to_string(i)},
                           {"slot", i % 2 ? "head" : "chest"}, {"theme", themes[i % 6]}, {"priceGold", 80 + i},
                           {"available", true}, {"owned", i % 9 == 0}, {"equipped", i == 9}, {"purchasedAt", 0},
                           {"paidGold", 0}, {"orderNo", ""}});
    home["outfits"] = outfits;
    home["equipment"] = {{"head", "outfit_9"}, {"chest", ""}, {"version", 4}};
    home["social"] = {{"allowGifts", true}, {"giftWeeklyLimit", 5}, {"giftsRemaining", 3}, {"allowVisits", true},
                      {"allowFeed", true},  {"noticeEnabled", true}, {"unreadVisitors", 2},  {"readCursor", 17},
                      {"freeDailyLimit", 3}, {"freeFeeds", 2},       {"paidFeeds", 5},       {"playRemaining", 1},
                      {"feedGold", 10},     {"feedAmount", 8},       {"feedWords", 500},     {"snackAvailable", true}};
    // A constant in place of the clock keeps the document the same on every run. The pet's own
    // time stamp further down lies 100 seconds before it.
    home["serverTime"] = 1767574800000LL;
    home["stateVersion"] = 812;
    home["ruleVersion"] = 3;
    home["assetVersion"] = "quillo-v02";
    home["status"] = "healthy";
    home["rules"] = {{"firstTierMood", 16}, {"growthByTier", {10, 3, 2}}, {"hatchWords", 5000}, {"feedWords", 500},
                     {"moodWords", 1500},   {"growthWords", 3000},        {"dailySatiety", 40}, {"dailyMood", 10},
                     {"strokeMood", 8},     {"reviveGold", 300},          {"reviveWords", 500}, {"reviveDays", 3}};
    // Unlike the empty array under weeklyWriting, milestones is an object here: each inner list is
    // a name with its time, so the braces turn into keys.
    home["pet"] = {{"name", "奎洛"},        {"at", 1767574700000LL}, {"hatchedAt", 1760000000000LL}, {"diedAt", 0},
                   {"health", 86.5},        {"satiety", 72.25},      {"mood", 91.0},                 {"growth", 340},
                   {"companionWords", 123456}, {"protectedUntil", 0}, {"strokeDay", "2026-01-05"},   {"taskStartedAt", 0},
                   {"taskDays", 0},         {"taskWords", 0},        {"taskRequiredDays", 0},        {"taskDayWords", 0},
                   {"taskWordDay", ""},     {"taskLastDay", ""},
                   {"milestones", {{"stage_1", 1761000000000LL}, {"writing_7_days", 1762000000000LL}}}};
    home["hatchWords"] = 5000;
    home["todayWords"] = 1320;
    home["todayCareWords"] = 1320;
    home["todayProcessedMask"] = 1;
    home["todayRewardMask"] = 1;
    // Equal to moodWords in the rules, the first of the word thresholds 500, 1500 and 3000 that
    // today's 1320 words have not reached.
    home["nextGoal"] = 1500;
    home["gold"] = 2480;
    Json inventory = Json::array();
    // Ids start at 9000, clear of the goods' 100 to 599, so an id belongs to one list only.
    // Quantities go from 1 to 4, never 0.
    for (int i = 0; i < 20; ++i)
        inventory.push_back({{"giftableQuantity", i % 3}, {"id", 9000 + i}, {"itemType", itemTypes[i % 3]},
                             {"name", "小鱼干"}, {"effectValue", 10 + i}, {"quantity", 1 + i % 4}, {"priceGold", 0},
                             {"stock", -1}, {"orderNo", "o" + std::to_string(i)}});
    home["inventory"] = inventory;
    Json goods = Json::array();
    // Every seventh good has a counted stock and the rest have -1. Good 49 gets 49 % 40 = 9, while
    // goods 0 and 280 come out at 0, so the list holds sold-out entries too.
    // BM_PetAcceptCatalogueHome checks for exactly 500 goods, so this count has to change together
    // with it.
    for (int i = 0; i < 500; ++i)
        goods.push_back({{"giftableQuantity", 0}, {"id", 100 + i}, {"itemType", itemTypes[i % 3]},
                         {"name", "商品 " + std::to_string(i)}, {"effectValue", 5 + i % 30}, {"quantity", 1},
                         {"priceGold", 20 + i % 50}, {"stock", i % 7 ? -1 : i % 40}, {"orderNo", ""}});
    home["goods"] = goods;
    Json history = Json::array();
    // Events run from oldest to newest, one minute apart, and all lie before serverTime. Each has
    // its own eventId.
    for (int i = 0; i < 200; ++i)
        history.push_back({{"eventId", "evt_" + std::to_string(i)}, {"kind", i % 2 ? "feed" : "stroke"},
                           {"occurredAt", 1767000000000LL + i * 60000LL},
                           {"detail", {{"words", 500 + i}, {"tier", i % 3}, {"note", "喂了一条小鱼干"}}}});
    home["history"] = history;
    return home;
}

} // namespace petbench
