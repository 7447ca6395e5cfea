// The journal's texts and orders: a diary day's lines and gains, the weekly day cells'
// announcements, the keepsake filters and the reveal of a targeted reward, the story
// chapters' states and filters, and what a memory's art shows.

#include "pages/pet/journal/pet_journal_format.h"

#include <gtest/gtest.h>

namespace {

// The title repeats the key, and a grantedAt of 0 stands for a reward not delivered yet.
PetKeepsakeRewardEntity reward(const QString &key, double progress, qint64 grantedAt = 0,
                               const QString &group = QString())
{
    PetKeepsakeRewardEntity r;
    r.key = key;
    r.title = key;
    r.progress = progress;
    r.grantedAt = grantedAt;
    r.group = group;
    return r;
}

// Reduces a result to its keys, so one comparison checks both which rewards were kept and their
// order.
QStringList keys(const QList<PetKeepsakeRewardEntity> &rewards)
{
    QStringList out;
    for (const auto &r : rewards) out << r.key;
    return out;
}

// The last three numbers are easy to swap: writing days required, writing days done so far, then
// days together. Their default of 0 means that no such condition applies.
PetStoryChapterEntity chapter(const QString &code, qint64 completed, qint64 total, bool unlocked,
                              qint64 required = 0, qint64 writing = 0, qint64 days = 0)
{
    PetStoryChapterEntity c;
    c.code = code;
    c.title = code;
    c.completed = completed;
    c.total = total;
    c.unlocked = unlocked;
    c.requiredWritingDays = required;
    c.writingDays = writing;
    c.days = days;
    return c;
}

} // namespace

TEST(PetJournalFormat, GainsAreListedFromATenthWithADecimalOnlyWhenNeeded)
{
    // The limit is tested before rounding: 0.0999 would round to 0.1 but gives nothing. From there
    // one decimal is kept and a trailing zero dropped, so 0.96 gives "+1" and 1.04 also "+1".
    // 12.25 is an exact tie in binary and goes up to 12.3, where rounding half to even would give
    // 12.2. NaN gives an empty text.
    const struct {
        double value;
        const char *text;
    } rows[] = {{0.05, ""},    {0.0, ""},     {-1.0, ""},    {0.0999, ""}, {0.1, "+0.1"}, {0.96, "+1"},
                {1.5, "+1.5"}, {2.0, "+2"},   {1.04, "+1"},  {1.05, "+1.1"}, {12.25, "+12.3"}, {std::nan(""), ""}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(petJournalGain(row.value), QString::fromUtf8(row.text));
    }
}

TEST(PetJournalFormat, ADiaryDaySaysWhatHappenedInOrder)
{
    PetDiaryDayEntity quiet;
    quiet.day = QStringLiteral("2026-01-05");
    quiet.health = 0.05;
    // With no words written, the day line opens with a phrase about company in place of a word
    // count of 0.
    EXPECT_EQ(petDiaryDayLine(quiet), QStringLiteral("陪伴的一天"));
    EXPECT_TRUE(petDiaryActivityLine(quiet).isEmpty());
    // A gain under a tenth is not listed: no line at all.
    EXPECT_TRUE(petDiaryDetailLines(quiet).isEmpty());

    PetDiaryDayEntity care = quiet;
    care.careTiers = 2;
    EXPECT_EQ(petDiaryDayLine(care), QStringLiteral("陪伴的一天 · 照料 2 档"));

    PetDiaryDayEntity busy;
    busy.day = QStringLiteral("2026-01-04");
    busy.words = 1200;
    busy.careTiers = 3;
    busy.growth = 4;
    busy.feeds = 2;
    busy.medicines = 1;
    busy.strokes = 3;
    busy.boardingEnds = 1;
    busy.revivals = 1;
    busy.health = 0.96;
    busy.satiety = 1.5;
    // Under a tenth, so the mood is missing from the gains line while health and satiety are
    // listed there.
    busy.mood = 0.05;
    EXPECT_EQ(petDiaryDayLine(busy), QStringLiteral("写下 1200 字 · 照料 3 档"));
    // Here strokes, the end of boarding and revivals appear without a number; the detail lines
    // below give the count for each of them.
    EXPECT_EQ(petDiaryActivityLine(busy), QStringLiteral("喂食 2 次 · 用药 1 次 · 抚摸照料 · 结束托管 · 再次相逢"));
    // Growth shares a line with the care tiers, and the gains close the list as one joined line.
    EXPECT_EQ(petDiaryDetailLines(busy),
              (QStringList{"写下 1200 字", "照料 3 档 · 成长 +4", "喂食 2 次", "用药 1 次", "抚摸照料 3 次",
                           "结束托管 1 次", "再次相逢 1 次", "健康 +1 · 饱食 +1.5"}));

    // Growth alone still makes the care line.
    PetDiaryDayEntity grown;
    // With no care tiers, the growth stands alone and no separator is left in front of it.
    grown.growth = 2;
    EXPECT_EQ(petDiaryDetailLines(grown), QStringList{"成长 +2"});
}

TEST(PetJournalFormat, WeeklyDayCellsAnnounceTheirDayStateAndWords)
{
    PetWeeklyWritingEntity weekly;
    // 5 is binary 101: bits 0 and 2 are set, and bit 0 is Monday, so Monday and Wednesday qualify.
    weekly.qualifiedMask = 5;
    // Three entries for seven days: the labels of the remaining four must read as 0 words and not
    // reach past the end of the list.
    weekly.dayWords = {800, 20, 650};
    const QStringList expected = {"周一，已达标，800 字", "周二，未达标，20 字", "周三，已达标，650 字",
                                  "周四，未达标，0 字",   "周五，未达标，0 字",  "周六，未达标，0 字",
                                  "周日，未达标，0 字"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(petWeeklyDayLabel(weekly, i), expected[i]);

    weekly.rewardName = QStringLiteral("小鱼干");
    weekly.rewardQuantity = 2;
    EXPECT_EQ(petWeeklyRewardLine(weekly), QStringLiteral("完成自动送 小鱼干 ×2"));
    // Any grant time turns the promise into a delivery notice; the name and quantity stay the
    // same.
    weekly.grantedAt = 1;
    EXPECT_EQ(petWeeklyRewardLine(weekly), QStringLiteral("小鱼干 ×2 已送到背包"));

    // Last week is mentioned only when it had days, whatever was granted.
    weekly.previousGrantedAt = 5;
    EXPECT_TRUE(petWeeklyPreviousLine(weekly).isEmpty());
    weekly.previousCompletedDays = 3;
    EXPECT_EQ(petWeeklyPreviousLine(weekly), QStringLiteral("上周写作 3 天 · 补给已送达"));
    // Without a grant time the days are still told, but the part about the delivery goes.
    weekly.previousGrantedAt = 0;
    EXPECT_EQ(petWeeklyPreviousLine(weekly), QStringLiteral("上周写作 3 天"));

    PetKeepsakeRewardEntity replaced;
    replaced.itemName = QStringLiteral("暖暖帽");
    replaced.quantity = 1;
    replaced.progressText = QStringLiteral("还差 2 周");
    replaced.fallback = true;
    replaced.replacementNote = QStringLiteral("已拥有，换成积分");
    EXPECT_EQ(petWeeklyMilestoneGift(replaced), QStringLiteral("暖暖帽 ×1 · 已拥有，换成积分"));
    EXPECT_EQ(petWeeklyMilestoneState(replaced), QStringLiteral("还差 2 周"));
    // The progress text is still set, so this shows that a delivery takes precedence over it.
    replaced.grantedAt = 9;
    EXPECT_EQ(petWeeklyMilestoneState(replaced), QStringLiteral("已送达"));
}

TEST(PetJournalFormat, KeepsakeFiltersKeepAndOrderTheirRewards)
{
    const QList<PetKeepsakeRewardEntity> rewards = {
        reward("a", 0.2), reward("b", 0.9, 0, "collection"), reward("c", 1.0, 300), reward("d", 0.5),
        reward("e", 1.0, 900, "collection"), reward("f", 0.9)};
    // Delivered rewards c and e are left out and the rest go by falling progress. b and f tie at
    // 0.9 and keep their input order, so the sort has to be stable.
    EXPECT_EQ(keys(petVisibleRewards(rewards, "pending")), (QStringList{"b", "f", "d", "a"}));
    // e is in the collection group too, but it has been delivered and so does not appear.
    EXPECT_EQ(keys(petVisibleRewards(rewards, "collection")), (QStringList{"b"}));
    // The latest delivery comes first: e at 900, then c at 300.
    EXPECT_EQ(keys(petVisibleRewards(rewards, "received")), (QStringList{"e", "c"}));
    // c stands before e although e was delivered later: both have progress 1.0, and the tie keeps
    // the input order.
    EXPECT_EQ(keys(petVisibleRewards(rewards, "all")), (QStringList{"c", "e", "b", "f", "d", "a"}));
    QStringList labels;
    for (const QString &f : petKeepsakeFilters()) labels << petKeepsakeFilterLabel(f);
    EXPECT_EQ(labels, (QStringList{"近期", "收藏", "已送达", "全部"}));
}

TEST(PetJournalFormat, ARevealShowsEnoughBatchesToIncludeTheReward)
{
    QList<PetKeepsakeRewardEntity> rewards;
    // Grant times fall from 1000 to 987, so in the received list gN stands at index N.
    for (int i = 0; i < 14; ++i) rewards << reward(QStringLiteral("g%1").arg(i), 0, 1000 - i);
    for (int i = 0; i < 3; ++i) rewards << reward(QStringLiteral("p%1").arg(i), 0.5 - i * 0.1);
    // The shown count grows in steps of six. g5 is the sixth reward and fits the first batch, g6
    // is the seventh and needs 12, and g13 is the fourteenth and needs 18, which is not cut down
    // to the 14 there are. p2 is third among the pending ones.
    const struct {
        const char *key;
        std::optional<QString> filter;
        int shown;
    } rows[] = {{"g0", "received", 6}, {"g5", "received", 6}, {"g6", "received", 12},
                {"g13", "received", 18}, {"p2", "pending", 6}, {"nope", std::nullopt, 0}, {"", std::nullopt, 0}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.key);
        const auto reveal = petKeepsakeReveal(rewards, QString::fromUtf8(row.key));
        ASSERT_EQ(reveal.has_value(), row.filter.has_value());
        // An unknown or empty key has no reveal, so there is nothing to dereference below.
        if (!reveal) continue;
        EXPECT_EQ(reveal->filter, *row.filter);
        EXPECT_EQ(reveal->shown, row.shown);
    }
}

TEST(PetJournalFormat, ChapterStatesFollowTheirOrder)
{
    // The first matching state wins: something read, then unlocked, then a writing requirement,
    // then days together, then the general line. So "read-locked" can be browsed although it is
    // locked and has a requirement, and "writing" shows 1 / 3 writing days rather than just its 7
    // days.
    const struct {
        PetStoryChapterEntity chapter;
        const char *line;
    } rows[] = {
        {chapter("read", 2, 5, true), "2 / 5 篇 · 翻阅"},
        {chapter("read-locked", 1, 5, false, 3, 1, 7), "1 / 5 篇 · 翻阅"},
        {chapter("open", 0, 5, true, 3, 1, 7), "0 / 5 篇 · 写作后慢慢遇见"},
        {chapter("writing", 0, 4, false, 3, 1, 7), "0 / 4 篇 · 相伴 7 天 · 写作 1 / 3 天"},
        {chapter("young", 0, 4, false, 0, 0, 0), "0 / 4 篇 · 随成长慢慢遇见"},
        {chapter("days", 0, 4, false, 0, 0, 30), "0 / 4 篇 · 相伴 30 天后遇见"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.chapter.code.toStdString());
        EXPECT_EQ(petStoryChapterLine(row.chapter), QString::fromUtf8(row.line));
    }
}

TEST(PetJournalFormat, ChapterFiltersKeepTheHomesOrder)
{
    const QList<PetStoryChapterEntity> chapters = {chapter("done", 4, 4, true), chapter("new", 0, 3, true),
                                                   chapter("half", 1, 3, true), chapter("locked", 0, 3, false)};
    auto codes = [&](const char *filter) {
        QStringList out;
        for (const auto &c : petVisibleChapters(chapters, QString::fromUtf8(filter))) out << c.code;
        return out;
    };
    // Unlocked and not finished: "done" fails the second condition, "locked" the first. "half" is
    // also among the read chapters, so the filters overlap.
    EXPECT_EQ(codes("current"), (QStringList{"new", "half"}));
    EXPECT_EQ(codes("read"), (QStringList{"done", "half"}));
    EXPECT_EQ(codes("all"), (QStringList{"done", "new", "half", "locked"}));
    EXPECT_EQ(petStoryChapterEmptyText("current"), QStringLiteral("暂无未完成的已开放章节"));
    EXPECT_EQ(petStoryChapterEmptyText("read"), QStringLiteral("暂无读过的章节"));
    EXPECT_EQ(petStoryChapterEmptyText("all"), QStringLiteral("暂无故事章节"));
}

TEST(PetJournalFormat, AMemoryOfAnotherArtPackShowsThePlainPet)
{
    PetMemoryEntity memory;
    memory.art = QStringLiteral("happy");
    memory.head = QStringLiteral("hat");
    memory.chest = QStringLiteral("scarf");
    // A memory with no asset version set keeps its own animation and clothes.
    const PetMemoryArtChoice own = petMemoryArt(memory);
    EXPECT_EQ(own.animation, QStringLiteral("happy"));
    EXPECT_EQ(own.head, QStringLiteral("hat"));
    memory.assetVersion = QStringLiteral("quillo-v01");
    const PetMemoryArtChoice other = petMemoryArt(memory);
    // The animation and the clothes fall back together, so no hat from one pack is drawn on a pet
    // of another.
    EXPECT_EQ(other.animation, QStringLiteral("idle"));
    EXPECT_TRUE(other.head.isEmpty());
    EXPECT_TRUE(other.chest.isEmpty());
}
