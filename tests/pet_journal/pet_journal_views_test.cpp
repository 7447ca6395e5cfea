// The journal's blocks as the author sees them: the weekly agreement's texts and day
// cells, the keepsake rewards' header, filters, batches and reveal, the chapter list's
// batches and which chapters open, and the detail of a memory or a day.

#include "pet_journal_scene_fixture.h"

#include "pages/pet/journal/pet_journal_views.h"
#include "pages/pet/journal/pet_story_views.h"

namespace {

// Adds nothing to the fixture but the suite's name. The blocks are built straight from entities,
// without opening the journal panel or scripting service pages.
class PetJournalViewsTest : public pettest::PetJournalSceneFixture {};

// A week in which every part agrees; tests copy it and change just the field they are about. With
// 500 words a day asked for, 800 and 650 pass and 20 does not.
PetWeeklyWritingEntity weeklyOf()
{
    PetWeeklyWritingEntity w;
    w.available = true;
    w.weekStart = QStringLiteral("01-05");
    w.weekEnd = QStringLiteral("01-11");
    w.todayIndex = 2;
    w.dailyWords = 500;
    w.requiredDays = 4;
    // Binary 101: bits 0 and 2 are set, for Monday and Wednesday. The count of completed days
    // below has to match the set bits.
    w.qualifiedMask = 5;
    // Three entries for a seven-day week. The days without an entry are part of the test and have
    // to read as zero words.
    w.dayWords = {800, 20, 650};
    w.completedDays = 2;
    w.completedWeeks = 6;
    w.rewardName = QStringLiteral("小鱼干");
    w.rewardQuantity = 2;
    return w;
}

// A grantedAt of 0 means the reward is still pending, and other values mean it was received. The
// key is also part of the title, so rows can be told apart in failure output.
PetKeepsakeRewardEntity rewardOf(const QString &key, double progress, qint64 grantedAt = 0)
{
    PetKeepsakeRewardEntity r;
    r.key = key;
    r.title = QStringLiteral("小礼") + key;
    r.requirement = QStringLiteral("连续写作");
    r.itemName = QStringLiteral("花环");
    r.quantity = 1;
    r.progress = progress;
    r.grantedAt = grantedAt;
    return r;
}

} // namespace

TEST_F(PetJournalViewsTest, TheWeeklyAgreementShowsItsWeekDaysAndRules)
{
    PetWeeklyWritingEntity off = weeklyOf();
    off.available = false;
    PetWeeklyWritingPanel hidden(off);
    // An agreement that is not available leaves the panel empty: no heading and no day cells, even
    // though the rest of the week is filled in.
    EXPECT_TRUE(visibleTexts(&hidden).isEmpty());
    EXPECT_TRUE(hidden.cells().isEmpty());

    PetWeeklyWritingPanel panel(weeklyOf());
    const QStringList texts = visibleTexts(&panel);
    EXPECT_EQ(texts.first(), QStringLiteral("每周写作约定"));
    // The numbers come from weeklyOf(): 4 is requiredDays, 500 is dailyWords, 6 is completedWeeks
    // and ×2 is the reward quantity. Printing the line tells which one is missing.
    for (const char *line : {"01-05 — 01-11 · 北京时间", "本周已达标 2 天 · 累计 6 周",
                             "周内写满 4 天，每天完成首档（当前 500 字）。不要求连续。", "完成自动送 小鱼干 ×2",
                             "累计达标周不会因中断清零。托管、待复活期间的有效码字也计入。"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(line))) << line;
    // No milestones, no last week: neither row.
    EXPECT_FALSE(texts.contains(QStringLiteral("坚持的小礼")));
    EXPECT_EQ(panel.milestoneToggle(), nullptr);
    for (const QString &t : texts) EXPECT_FALSE(t.startsWith(QStringLiteral("上周")));

    // Stops the test before the index into the cells below could run past the end.
    ASSERT_EQ(panel.cells().size(), 7);
    QStringList marks;
    QList<bool> filled, today;
    for (PetWeeklyDayCell *cell : panel.cells()) {
        marks << cell->mark();
        filled << cell->filled();
        today << cell->today();
        EXPECT_GE(cell->width(), 34);
    }
    // Mask 5 marks the first and third day; the mark and the filled state have to tell the same
    // story for each cell.
    EXPECT_EQ(marks, (QStringList{"已写", "—", "已写", "—", "—", "—", "—"}));
    EXPECT_EQ(filled, (QList<bool>{true, false, true, false, false, false, false}));
    EXPECT_EQ(today, (QList<bool>{false, false, true, false, false, false, false}));
    // Index 3 lies past the three entries of dayWords, so the cell must fall back to 0 words and
    // not read beyond the list.
    EXPECT_EQ(panel.cells()[3]->accessibleName(), QStringLiteral("周四，未达标，0 字"));

    // A day index outside the week borders no cell.
    PetWeeklyWritingEntity outside = weeklyOf();
    // Valid indexes run from 0 to 6, so 9 matches no cell and the panel is still built.
    outside.todayIndex = 9;
    PetWeeklyWritingPanel none(outside);
    for (PetWeeklyDayCell *cell : none.cells()) EXPECT_FALSE(cell->today());
}

TEST_F(PetJournalViewsTest, TheMilestoneGiftsOpenAndCloseWithTheirRow)
{
    PetWeeklyWritingEntity w = weeklyOf();
    // Either last week's count or its grant time is missing from weeklyOf(), so both are set here
    // to bring up the line about last week.
    w.previousCompletedDays = 3;
    w.previousGrantedAt = 1;
    PetKeepsakeRewardEntity pending;
    pending.title = QStringLiteral("坚持四周");
    pending.progressText = QStringLiteral("还差 1 周");
    pending.itemName = QStringLiteral("暖暖帽");
    pending.quantity = 1;
    pending.fallback = true;
    pending.replacementNote = QStringLiteral("已拥有，换成积分");
    // A copy of the pending gift, replacement note included. Only the cleared fallback flag keeps
    // that note out of its row.
    PetKeepsakeRewardEntity granted = pending;
    granted.title = QStringLiteral("坚持两周");
    granted.grantedAt = 7;
    granted.fallback = false;
    w.milestones = {pending, granted};
    PetWeeklyWritingPanel panel(w);
    EXPECT_TRUE(visibleTexts(&panel).contains(QStringLiteral("上周写作 3 天 · 补给已送达")));
    ASSERT_NE(panel.milestoneToggle(), nullptr);
    EXPECT_EQ(panel.milestoneToggle()->accessibleName(), QStringLiteral("坚持的小礼，展开"));
    // Closed, the section shows its toggle but none of the gifts.
    EXPECT_FALSE(visibleTexts(&panel).contains(QStringLiteral("坚持四周")));
    panel.milestoneToggle()->tap();
    EXPECT_TRUE(panel.expanded());
    // The texts are read again after the tap, since an earlier list would not contain the rows
    // that opened.
    const QStringList texts = visibleTexts(&panel);
    EXPECT_TRUE(texts.contains(QStringLiteral("收起")));
    EXPECT_TRUE(texts.contains(QStringLiteral("还差 1 周")));
    EXPECT_TRUE(texts.contains(QStringLiteral("暖暖帽 ×1 · 已拥有，换成积分")));
    EXPECT_TRUE(texts.contains(QStringLiteral("已送达")));
    // QStringList compares whole strings, so the line with the replacement note cannot satisfy
    // this check. It has to come from the granted gift.
    EXPECT_TRUE(texts.contains(QStringLiteral("暖暖帽 ×1")));
    EXPECT_EQ(panel.milestoneToggle()->accessibleName(), QStringLiteral("坚持的小礼，收起"));
}

TEST_F(PetJournalViewsTest, KeepsakeRewardsFilterInBatchesOfSix)
{
    QList<PetKeepsakeRewardEntity> rewards;
    // Progress falls from 0.9 for p0 to 0.2 for p7, so the order of the list is also the order by
    // progress.
    for (int i = 0; i < 8; ++i) rewards << rewardOf(QStringLiteral("p%1").arg(i), 0.9 - i * 0.1);
    rewards << rewardOf(QStringLiteral("g"), 1.0, 55);
    // p2 lies within the first batch of six and is the one reward that should lead to the
    // wardrobe.
    rewards[2].missingCodes = {QStringLiteral("hat")};
    QList<PetKeepsakeRewardEntity> opened;
    // Held outside the block, so the filter, the batch size and the open state outlive it when it
    // is rebuilt.
    auto state = std::make_shared<PetKeepsakeRewardsState>();
    auto block = std::make_unique<PetKeepsakeRewards>(
        rewards, [&](const PetKeepsakeRewardEntity &r) { opened << r; }, std::nullopt, state);
    EXPECT_EQ(PetKeepsakeRewards::headerText(rewards, false), QStringLiteral("1/9 · 查看"));
    EXPECT_EQ(block->header()->accessibleName(), QStringLiteral("相伴小礼，已送达 1 份，展开"));
    EXPECT_TRUE(block->shownKeys().isEmpty());
    block->header()->tap();
    EXPECT_TRUE(state->expanded);
    // The first filter leaves out the received "g". Of the eight pending rewards the first six
    // appear.
    EXPECT_EQ(block->shownKeys(), (QStringList{"p0", "p1", "p2", "p3", "p4", "p5"}));
    ASSERT_NE(block->moreButton(), nullptr);
    // The label names the size of a batch, not what is left: only p6 and p7 are still to come.
    EXPECT_EQ(block->moreButton()->labelWidget()->text(), QStringLiteral("再看 6 项"));
    block->moreButton()->pressable()->tap();
    // The second batch raises the limit to 12, which covers all eight, so the button goes away.
    EXPECT_EQ(block->shownKeys().size(), 8);
    EXPECT_EQ(block->moreButton(), nullptr);

    // Only a pending reward with missing outfits leads to the wardrobe.
    QList<PetGameButton *> wardrobe;
    for (PetGameButton *b : kitChildren<PetGameButton>(block.get()))
        if (b->labelWidget()->text() == QStringLiteral("查看缺少的外观")) wardrobe << b;
    ASSERT_EQ(wardrobe.size(), 1) << visibleTexts(block.get()).join(QLatin1Char('|')).toStdString();
    wardrobe[0]->pressable()->tap();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].key, QStringLiteral("p2"));

    block->selectFilter(QStringLiteral("received"));
    EXPECT_EQ(block->shownKeys(), QStringList{"g"});
    // Changing the filter starts again at one batch, although the tap above had raised the limit.
    EXPECT_EQ(state->shown, 6);
    // None of these rewards belongs to this filter, so the open block shows its empty text.
    block->selectFilter(QStringLiteral("collection"));
    EXPECT_TRUE(visibleTexts(block.get()).contains(QStringLiteral("这里还没有记录")));

    // The block is rebuilt by the journal: what the author chose stays.
    block = std::make_unique<PetKeepsakeRewards>(rewards, nullptr, std::nullopt, state);
    // These values were not given to the new block directly; they reach it through the shared
    // state.
    EXPECT_TRUE(block->state().expanded);
    EXPECT_EQ(block->state().filter, QStringLiteral("collection"));

    // Without rewards the block draws nothing, not even its header. A null callback and a null
    // state are both accepted.
    PetKeepsakeRewards empty({}, nullptr, std::nullopt, nullptr);
    EXPECT_TRUE(visibleTexts(&empty).isEmpty());
}

TEST_F(PetJournalViewsTest, ARevealedRewardOpensItsFilterOnce)
{
    QList<PetKeepsakeRewardEntity> rewards;
    // The grant times fall from 100 to 92, so newest first is the same as list order and g7 is the
    // eighth received reward.
    for (int i = 0; i < 9; ++i) rewards << rewardOf(QStringLiteral("g%1").arg(i), 1.0, 100 - i);
    rewards << rewardOf(QStringLiteral("p"), 0.5);
    auto state = std::make_shared<PetKeepsakeRewardsState>();
    PetKeepsakeRewards block(rewards, nullptr, QStringLiteral("g7"), state);
    EXPECT_TRUE(state->expanded);
    EXPECT_EQ(state->filter, QStringLiteral("received"));
    // At index 7, g7 lies beyond the first six, so the limit has to grow by one batch to 12 for
    // its row to exist.
    EXPECT_EQ(state->shown, 12);
    ASSERT_NE(block.anchorRow(), nullptr);
    EXPECT_TRUE(block.shownKeys().contains(QStringLiteral("g7")));
    // Once per block: a later build with the key changes nothing the author chose since.
    block.selectFilter(QStringLiteral("all"));
    // This is a new block with the same key, so the fact that the reveal has been done must be
    // kept in the shared state. If it were kept in the block, the author's "all" would be
    // overwritten here.
    PetKeepsakeRewards again(rewards, nullptr, QStringLiteral("g7"), state);
    EXPECT_EQ(state->filter, QStringLiteral("all"));

    // A key no reward has: nothing opens.
    auto fresh = std::make_shared<PetKeepsakeRewardsState>();
    // A fresh state is needed: the one above has already had its reveal and could not show whether
    // the unknown key was ignored.
    PetKeepsakeRewards unknown(rewards, nullptr, QStringLiteral("nope"), fresh);
    EXPECT_FALSE(fresh->expanded);
    EXPECT_EQ(unknown.anchorRow(), nullptr);
}

TEST_F(PetJournalViewsTest, NineChaptersShowSixAndOnlyReadOnesOpen)
{
    QList<PetStoryChapterEntity> chapters;
    for (int i = 0; i < 9; ++i) {
        PetStoryChapterEntity c;
        c.code = QStringLiteral("c%1").arg(i);
        c.title = QStringLiteral("第%1章").arg(i + 1);
        c.unlocked = true;
        c.total = 3;
        // Chapters with an odd index have one of three pieces read, the others none. No chapter is
        // finished, so all nine pass the first filter.
        c.completed = i % 2;
        chapters << c;
    }
    QStringList openedCodes;
    auto state = std::make_shared<PetStoryChaptersState>();
    PetStoryChapters list(chapters, [&](const PetStoryChapterEntity &c) { openedCodes << c.code; }, state);
    EXPECT_TRUE(visibleTexts(&list).contains(QStringLiteral("每个达标写作日留下一篇，每天最多遇见一篇。")));
    EXPECT_EQ(list.shownCodes().size(), 6);
    ASSERT_NE(list.moreButton(), nullptr);
    // As with the rewards, the label gives the batch size, although only three chapters remain.
    EXPECT_EQ(list.moreButton()->labelWidget()->text(), QStringLiteral("再看 6 章"));
    EXPECT_EQ(list.blocks()[1]->accessibleName(), QStringLiteral("第2章，已读 1 / 3 篇"));
    list.blocks()[0]->tap();
    list.blocks()[1]->tap();
    // The tap on c0 comes first and leaves no trace: an unlocked chapter in which nothing has been
    // read does not reach the callback.
    EXPECT_EQ(openedCodes, QStringList{"c1"});
    list.moreButton()->pressable()->tap();
    EXPECT_EQ(list.shownCodes().size(), 9);
    EXPECT_EQ(list.moreButton(), nullptr);
    list.selectFilter(QStringLiteral("read"));
    // The filter asks for at least one piece read, not for a finished chapter. The limit goes back
    // to six here too.
    EXPECT_EQ(list.shownCodes(), (QStringList{"c1", "c3", "c5", "c7"}));
    EXPECT_EQ(state->shown, 6);

    // Unlike the rewards block, an empty chapter list still says something. It too accepts a null
    // callback and a null state.
    PetStoryChapters none({}, nullptr, nullptr);
    EXPECT_TRUE(visibleTexts(&none).contains(QStringLiteral("暂无未完成的已开放章节")));
}

TEST_F(PetJournalViewsTest, DetailsAlignTheirBodyAndShowServiceTextsPlain)
{
    PetMemoryEntity memory;
    memory.id = 4;
    // QLabel's default text format would recognise these tags and render them. The title and
    // caption carry them so that a label not set to plain text is caught.
    memory.title = QStringLiteral("<i>初见</i>");
    memory.caption = QStringLiteral("<a href='x'>那天</a>阳光很好。");
    memory.name = QStringLiteral("小墨");
    memory.occurredAt = 1767574800000;
    // The flag selects left-aligned body lines; the day detail below passes false and gets centred
    // ones. The title stays centred here regardless.
    PetJournalDetail plain(memory, true);
    // No story text: no story and no choice line.
    ASSERT_EQ(plain.bodyLines().size(), 1);
    EXPECT_TRUE(plain.bodyLines()[0]->alignment() & Qt::AlignLeft);
    EXPECT_EQ(plain.bodyLines()[0]->textFormat(), Qt::PlainText);
    EXPECT_EQ(plain.titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(plain.titleLabel()->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(visibleTexts(&plain).contains(QStringLiteral("2026-01-05 · 小墨")));

    PetDiaryDayEntity day;
    day.day = QStringLiteral("2026-01-04");
    day.words = 300;
    // A change this small gets no line of its own, while the mood of 1.5 is shown with its sign,
    // so two lines are expected in all.
    day.health = 0.05;
    day.mood = 1.5;
    PetJournalDetail detail(day, false);
    QStringList lines;
    for (QLabel *l : detail.bodyLines()) {
        lines << l->text();
        EXPECT_TRUE(l->alignment() & Qt::AlignHCenter);
    }
    EXPECT_EQ(lines, (QStringList{"写下 300 字", "心情 +1.5"}));

    PetDiaryDayEntity quiet;
    quiet.day = QStringLiteral("2026-01-03");
    PetDiaryDayTile tile(quiet, nullptr);
    // A day with nothing but its date gets a general phrase in place of an empty line.
    EXPECT_EQ(visibleTexts(&tile), (QStringList{"2026-01-03", "陪伴的一天"}));
    PetMemoryTile row(memory, nullptr);
    // The tags stay in the accessible name unchanged, since the title is passed on as it came.
    EXPECT_EQ(row.pressable()->accessibleName(), QStringLiteral("2026-01-05，<i>初见</i>"));
}
