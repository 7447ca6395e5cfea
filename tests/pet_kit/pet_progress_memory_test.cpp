// The pet's memory of what it already told: the first record is silent, reward bits and
// milestones are news once, old milestones and a new day's first bits behave as their
// rules say, an expired boarding is told once; the stored form, a stored memory that is
// not one, and a failed write. And the pet's feeling.

#include "await.h"
#include "log_capture.h"
#include "virtual_time.h"

#include "entity/pet/pet_home_entity.h"
#include "pages/pet/courtyard/pet_line.h"
#include "pages/pet/coordinator/pet_progress_memory.h"
#include "utils/hive_util.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

constexpr qint64 kNoon = 1767600000000;  // 2026-01-05 16:00 in UTC+8
constexpr qint64 kNextDay = kNoon + 86400000;

PetHomeEntity home(qint64 serverTime, qint64 mask, core::Json milestones = core::Json::object(), QString status = "healthy")
{
    PetHomeEntity h;
    h.status = status;
    h.serverTime = serverTime;
    h.todayRewardMask = mask;
    h.pet.hatchedAt = kNoon - 86400000LL * 30;
    h.pet.milestones = std::move(milestones);
    return h;
}

PetHomeEntity boarding(qint64 serverTime, bool active, QString reason)
{
    PetHomeEntity h = home(serverTime, 0);
    h.boarding.id = QStringLiteral("b1");
    h.boarding.active = active;
    h.boarding.endReason = reason;
    return h;
}

} // namespace

TEST(PetFeeling, Table)
{
    auto pet = [](QString status, double satiety, double mood) {
        PetHomeEntity h;
        h.status = status;
        h.pet.satiety = satiety;
        h.pet.mood = mood;
        return std::optional<PetHomeEntity>(h);
    };
    EXPECT_EQ(petFeeling(std::nullopt), std::nullopt);
    EXPECT_EQ(petFeeling(pet("healthy", 39.5, 10)), QStringLiteral("hungry"));
    EXPECT_EQ(petFeeling(pet("healthy", 40, 39)), QStringLiteral("low_mood"));
    EXPECT_EQ(petFeeling(pet("healthy", 40, 40)), QStringLiteral("well"));
    EXPECT_EQ(petFeeling(pet("sick", 100, 100)), QStringLiteral("sick"));
    EXPECT_EQ(petFeeling(pet("egg", 0, 0)), QStringLiteral("egg"));
    EXPECT_EQ(petFeeling(pet("dead", 100, 100)), QStringLiteral("dead"));
    EXPECT_EQ(petFeeling(pet("critical", 100, 100)), QStringLiteral("critical"));
}

TEST(PetProgressMemoryRecord, NewsOnceAndOnlyWhenFresh)
{
    const QString writingLine = petLine(QStringLiteral("writing"), QStringLiteral("2026-01-05:3"));
    struct Step {
        const char *name;
        PetHomeEntity home;
        std::optional<QString> news;
    };
    const Step steps[] = {
        {"first record is silent", home(kNoon, 1), std::nullopt},
        {"the same mask again", home(kNoon, 1), std::nullopt},
        {"1 to 3 on the same day", home(kNoon, 3), QStringLiteral("写作加成到账啦\n") + writingLine},
        {"a new day's first bit", home(kNextDay, 1),
         QStringLiteral("今日基础照料完成啦\n") + petLine(QStringLiteral("writing"), QStringLiteral("2026-01-06:1"))},
        {"a milestone three minutes old", home(kNextDay, 1, {{"stage_2", kNextDay - 180000}}), std::nullopt},
        {"writing_7_days alone", home(kNextDay, 1, {{"stage_2", kNextDay - 180000}, {"writing_7_days", kNextDay - 60000}}),
         QStringLiteral("连续码字七天")},
        {"writing_7_days with another",
         home(kNextDay + 1000, 1,
              {{"stage_2", 1}, {"writing_7_days", 1}, {"writing_30_days", kNextDay}, {"stage_3", kNextDay}}),
         QStringLiteral("记下了新的回忆")},
        {"hatched and revived never count", home(kNextDay + 2000, 1, {{"hatched", kNextDay}, {"revived", kNextDay}}),
         std::nullopt},
    };
    PetProgressMemory memory;
    EXPECT_FALSE(memory.initialised());
    for (const Step &s : steps) {
        EXPECT_EQ(memory.record(s.home), s.news) << s.name;
        EXPECT_TRUE(memory.initialised());
    }
    EXPECT_FALSE(memory.stageReached());
    // The last step with "stage_3" reached: the stage is marked.
    PetProgressMemory staged;
    staged.record(home(kNoon, 0));
    EXPECT_EQ(staged.record(home(kNoon, 0, {{"stage_1", kNoon - 1000}})), QStringLiteral("记下了新的回忆"));
    EXPECT_TRUE(staged.stageReached());
    EXPECT_FALSE(staged.record(home(kNoon, 0, {{"stage_1", kNoon - 1000}})).has_value());
    EXPECT_FALSE(staged.stageReached());

    // A dead or unhatched pet hears nothing; a pet that needs care hears nothing new.
    PetProgressMemory quiet;
    quiet.record(home(kNoon, 0));
    EXPECT_FALSE(quiet.record(home(kNoon, 1, {}, QStringLiteral("dead"))).has_value());
    EXPECT_FALSE(quiet.record(home(kNoon, 3, {}, QStringLiteral("sick"))).has_value());
}

TEST(PetProgressMemoryRecord, BoardingThatExpiredIsToldOnce)
{
    PetProgressMemory memory;
    memory.record(boarding(kNoon, true, {}));
    EXPECT_EQ(memory.record(boarding(kNoon + 1000, false, QStringLiteral("expired"))), QStringLiteral("托管结束啦"));
    EXPECT_EQ(memory.record(boarding(kNoon + 2000, false, QStringLiteral("expired"))), std::nullopt);
    PetProgressMemory ended;
    ended.record(boarding(kNoon, true, {}));
    EXPECT_EQ(ended.record(boarding(kNoon + 1000, false, QStringLiteral("user"))), std::nullopt);
    // While boarding nothing else is news.
    PetProgressMemory away;
    away.record(boarding(kNoon, true, {}));
    PetHomeEntity rewarded = boarding(kNoon, true, {});
    rewarded.todayRewardMask = 1;
    EXPECT_EQ(away.record(rewarded), std::nullopt);
}

TEST(PetProgressMemoryStore, StoredFormRestoreAndFailures)
{
    testenv::await(HiveUtil::init());
    const qint64 user = 7;
    PetProgressMemory memory;
    memory.record(boarding(kNoon, true, {}));
    memory.record(home(kNoon, 3, {{"stage_1", 5}, {"hatched", 4}}));
    const core::Json stored = memory.preferences();
    EXPECT_EQ(stored.dump(),
              R"({"day":"2026-01-05","rewardMask":3,"milestones":["stage_1","hatched"],"boardingId":"","wasBoarding":false})");
    PetProgressMemory back;
    back.restore(stored);
    EXPECT_EQ(back.preferences(), stored);
    EXPECT_TRUE(back.initialised());
    EXPECT_THROW(back.restore(core::Json::parse(R"({"day":"x","rewardMask":"3","milestones":[]})")), std::invalid_argument);
    EXPECT_THROW(back.restore(core::Json::parse(R"({"day":"x","rewardMask":3,"milestones":[1]})")), std::invalid_argument);

    // Loading with nothing stored takes the home as a baseline: its bits are not news.
    PetProgressStore store;
    store.load(user, home(kNoon, 1));
    EXPECT_TRUE(store.memory().initialised());
    EXPECT_EQ(store.record(home(kNoon, 1)), std::nullopt);
    EXPECT_EQ(HiveUtil().getString(PetProgressStore::key(user)), store.storedText());
    EXPECT_EQ(store.record(home(kNoon, 3)).value_or(QString()).section('\n', 0, 0), QStringLiteral("写作加成到账啦"));

    // A stored memory is restored: the same bits again are not news.
    PetProgressStore reopened;
    reopened.load(user, home(kNoon, 3));
    EXPECT_EQ(reopened.memory().rewardMask(), 3);
    EXPECT_EQ(reopened.record(home(kNoon, 3)), std::nullopt);

    // A stored "rewardMask" that is text: dropped silently, a baseline of the home instead.
    testenv::await(HiveUtil().setString(PetProgressStore::key(user),
                                        QStringLiteral(R"({"day":"2026-01-05","rewardMask":"1","milestones":[]})")));
    PetProgressStore broken;
    broken.load(user, home(kNoon, 3));
    EXPECT_TRUE(broken.storedText().isEmpty());
    EXPECT_EQ(broken.memory().rewardMask(), 3);
    EXPECT_EQ(broken.record(home(kNoon, 3)), std::nullopt);
    // Not JSON at all: the same.
    testenv::await(HiveUtil().setString(PetProgressStore::key(user), QStringLiteral("{not json")));
    PetProgressStore garbled;
    garbled.load(user, std::nullopt);
    EXPECT_FALSE(garbled.memory().initialised());

    // Nobody logged in: nothing is stored.
    PetProgressStore guest;
    guest.load(std::nullopt, home(kNoon, 1));
    const QString before = HiveUtil().getString(PetProgressStore::key(user));
    guest.record(home(kNoon, 3));
    EXPECT_EQ(HiveUtil().getString(PetProgressStore::key(user)), before);

    // A write that fails is logged; the memory in use keeps what it recorded.
    testenv::LogCapture logs;
    PetProgressStore failing;
    failing.load(user, home(kNoon, 1));
    failing.setWriter([](QString, QString) -> QCoro::Task<> {
        throw HiveError(QStringLiteral("磁盘已满"));
        co_return;
    });
    EXPECT_TRUE(failing.record(home(kNoon, 3)).has_value());
    EXPECT_TRUE(logs.contains(QStringLiteral("保存宠物反馈阅读位置失败")));
    EXPECT_EQ(failing.memory().rewardMask(), 3);
}

TEST(PetLines, EightShortLinesPerSituation)
{
    const char *kinds[] = {"hatch", "stroke", "food", "toy", "medicine", "revive", "sleep", "wake", "idle", "writing"};
    for (const char *kind : kinds) {
        QStringList lines;
        for (int variant = 0; variant < 8; ++variant) lines << petLine(QString::fromLatin1(kind), QString(), variant);
        lines.removeDuplicates();
        EXPECT_EQ(lines.size(), 8) << kind;
        for (const QString &line : lines) {
            EXPECT_GE(line.size(), 2) << kind;
            EXPECT_LE(line.size(), 9) << kind;
            for (const QChar c : line) EXPECT_FALSE(c.isDigit()) << kind;
        }
        EXPECT_EQ(petLine(QString::fromLatin1(kind), QString(), 8), lines.first()) << "the position wraps";
    }
    EXPECT_EQ(petLine(QStringLiteral("hatch"), QStringLiteral("abc")), QStringLiteral("这里暖暖的"));
    EXPECT_EQ(petLine(QStringLiteral("unknown"), QString(), 9), QStringLiteral("这一页慢慢写"));
    // A long seed keeps to 31 bits and still picks the same line every time.
    const QString seed(200, QChar(0x9FA5));
    EXPECT_EQ(petLine(QStringLiteral("writing"), seed), petLine(QStringLiteral("writing"), seed));
}
