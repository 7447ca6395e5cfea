// Screenshots of the journal, light and dark (build/shots/pet_journal_<name>_<light|dark>.png):
// the memories section, the keepsake rewards opened on a received gift, the chapter list,
// an open chapter, the diary, a memory's detail, a day's detail, and the story dialog
// before and after a choice.

#include "pet_journal_scene_fixture.h"

#include "pages/pet/journal/pet_story_dialog.h"
#include "pages/pet/journal/pet_journal_logic.h"
#include "pages/pet/journal/pet_story_logic.h"
#include "pages/pet/journal/pet_journal_panel.h"
#include "pages/pet/journal/pet_journal_views.h"
#include "pages/pet/journal/pet_story_views.h"

#include <QCoreApplication>
#include <QDir>

namespace {

using Json = nlohmann::ordered_json;
using J = fake::PetJournalService;

// The single test walks through the screens and saves a picture at each stop. What can fail is the
// way there or the saving of an image; the pictures themselves are not compared with anything, so
// a change in looks has to be judged by eye.
class PetJournalScreensTest : public pettest::PetJournalSceneFixture {
protected:
    // Built anew for each appearance, so what one pass does to the home cannot show in the next.
    // The values have to agree with each other, because the screens draw them as given.
    static PetHomeEntity richHome()
    {
        PetHomeEntity home = FakePetCoordinator::hatched(420);
        home.pet.name = QStringLiteral("小墨");
        home.progress.stageName = QStringLiteral("相识");
        home.progress.companionWords = 38200;
        home.progress.nextGrowth = 120;
        home.progress.remaining = 45;
        home.progress.nextName = QStringLiteral("相知");
        home.progress.stages = {QStringLiteral("初见"), QStringLiteral("相识"), QStringLiteral("相知"), QStringLiteral("长伴")};
        // A zero-based index into stages: 1 is 相识, which matches stageName above, and the entry
        // after it matches nextName.
        home.progress.stage = 1;
        PetWeeklyWritingEntity &w = home.weeklyWriting;
        w.available = true;
        w.weekStart = QStringLiteral("01-05");
        w.weekEnd = QStringLiteral("01-11");
        w.todayIndex = 2;
        // One bit per day, lowest bit first: 5 is binary 101, so days 0 and 2 qualify. That agrees
        // with completedDays of 2 and with the 820 and 640 words below, while day 1 stays out with
        // 120.
        w.qualifiedMask = 5;
        w.dayWords = {820, 120, 640};
        w.completedDays = 2;
        w.completedWeeks = 6;
        w.rewardName = QStringLiteral("团圆点心盒");
        w.rewardQuantity = 1;
        w.previousCompletedDays = 4;
        w.previousGrantedAt = 1;
        PetKeepsakeRewardEntity m;
        m.title = QStringLiteral("坚持八周");
        m.progressText = QStringLiteral("还差 2 周");
        m.itemName = QStringLiteral("星星发卡");
        m.quantity = 1;
        w.milestones = {m};
        const char *titles[] = {"第一次一起写满三千字", "连续七天的陪伴", "收下第一件新衣", "深夜的灵感", "雨天的故事",
                                "第一百篇章节", "一起过的新年", "三十天不间断"};
        // The index spreads the rows over the cases worth seeing: progress falls from 1.0 to 0.3
        // and the quantity cycles through 1, 2 and 3.
        for (int i = 0; i < 8; ++i) {
            PetKeepsakeRewardEntity r;
            r.key = QStringLiteral("k%1").arg(i);
            r.title = QString::fromUtf8(titles[i]);
            r.requirement = QStringLiteral("首次达成");
            r.itemName = i % 2 ? QStringLiteral("墨香小饼") : QStringLiteral("小花环");
            r.quantity = 1 + i % 3;
            r.progress = 1.0 - i * 0.1;
            r.progressText = QStringLiteral("已完成 %1%").arg(100 - i * 10);
            // Rewards 0 to 4 count as received and 5 to 7 keep 0, which means still pending. The
            // test later opens k3, so that index has to stay among the received ones.
            r.grantedAt = i < 5 ? 1767000000000 + i : 0;
            // Index 6 is pending, and a pending reward with missing outfits is the case that gets
            // the wardrobe button.
            if (i == 6) r.missingCodes = {QStringLiteral("scarf")};
            if (i == 2) {
                r.fallback = true;
                r.replacementNote = QStringLiteral("已拥有这件外观，换成 30 积分");
            }
            home.keepsakeRewards << r;
        }
        // Four of the arguments are plain qint64 counts in a row or around the flag, so a swapped
        // pair would compile without a warning. The order is completed, total, unlocked, required
        // writing days, writing days, days.
        auto chapter = [](const char *code, const char *title, qint64 completed, qint64 total, bool unlocked,
                          qint64 required, qint64 writing, qint64 days) {
            PetStoryChapterEntity c;
            c.code = QString::fromLatin1(code);
            c.title = QString::fromUtf8(title);
            c.completed = completed;
            c.total = total;
            c.unlocked = unlocked;
            c.requiredWritingDays = required;
            c.writingDays = writing;
            c.days = days;
            return c;
        };
        // Two open and two locked chapters: spring is partly read (2 of 5), summer is untouched,
        // autumn has 1 of 3 writing days, and winter carries only a day count of 30.
        home.storyChapters = {chapter("spring", "春日篇", 2, 5, true, 0, 0, 0),
                              chapter("summer", "夏夜篇", 0, 4, true, 0, 0, 0),
                              chapter("autumn", "秋叶篇", 0, 4, false, 3, 1, 7),
                              chapter("winter", "冬雪篇", 0, 4, false, 0, 0, 30)};
        home.pendingStory.code = QStringLiteral("rain");
        home.pendingStory.title = QStringLiteral("雨天的小院");
        home.pendingStory.text = QStringLiteral("外面下起了小雨，奎洛趴在窗边，尾巴一下一下地拍着窗台。它回头看了看你，好像想出去走走。");
        home.pendingStory.art = QStringLiteral("happy");
        // The order matters: the test taps the second button, and "stay" is the choice that the
        // second entry of memories() records.
        home.pendingStory.choices = {{QStringLiteral("umbrella"), QStringLiteral("撑伞带它出去")},
                                     {QStringLiteral("stay"), QStringLiteral("陪它一起看雨")}};
        return home;
    }
    static Json memories()
    {
        Json list = Json::array();
        const char *titles[] = {"第一次一起写满三千字", "雨天的小院", "收下第一件新衣", "深夜的灵感"};
        for (int i = 0; i < 4; ++i) {
            Json m = J::memory(50 - i, QString::fromUtf8(titles[i]));
            // Each entry is one day (86400000 ms) older than the one before, so the list runs
            // newest first, from 2026-01-05 back to 2026-01-02, while the ids fall from 50 to 47.
            m["occurredAt"] = 1767574800000LL - i * 86400000LL;
            m["art"] = i % 2 ? "happy" : "idle";
            // Only this entry is a story memory. Its key joins "story:" with the code of the
            // pending story, "rain"; with another code the story dialog would not take it as the
            // answer and the last picture could not be reached.
            if (i == 1) {
                m["storyText"] = "外面下起了小雨，奎洛趴在窗边。";
                m["choiceText"] = "陪它一起看雨";
                m["key"] = "story:rain";
            }
            m["caption"] = "那天我们写了很久，窗外的灯一盏一盏亮起来，它一直陪在旁边。";
            list.push_back(m);
        }
        return list;
    }
    void shoot(const QString &name, bool dark)
    {
        // Let the memory stills be composed (on the worker pool) before the picture.
        testenv::pumpFrames(*vt, [&] {
            // A screen without stills or tiles passes both loops and is ready at once.
            for (PetMemoryStill *s : kitChildren<PetMemoryStill>(window.get()))
                if (!s->cached()) return false;
            for (PetMemoryTile *t : kitChildren<PetMemoryTile>(window.get()))
                if (!t->stillCached()) return false;
            return true;
        }, 4000);
        vt->runPending();
        // Qt's processEvents does not deliver deferred deletions posted at the same loop level, so
        // they are sent by hand. Otherwise widgets already replaced by a rebuild could still be in
        // the picture.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        // Saving an image does not create folders. mkpath makes the missing parents too and
        // succeeds when the folder is already there.
        QDir().mkpath(dir);
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/pet_journal_") + name
                                                  + (dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png"))));
    }
    // Closes both kinds of scene panel, whichever the last step opened, and then removes the
    // mounted surfaces, so the next step starts from an empty scene.
    void closeAll()
    {
        testenv::await(PetSceneDialogs::close(QStringLiteral("pet.scene.story")));
        testenv::await(PetSceneDialogs::close(QStringLiteral("pet.scene.panel")));
        // A surface that closing has already destroyed reads as null through its QPointer, and
        // deleting null does nothing.
        for (const QPointer<QWidget> &s : surfaces) delete s.data();
        surfaces.clear();
        vt->runPending();
    }
    PetJournalPanel *open(std::optional<PetJournalTarget> target = std::nullopt)
    {
        PetJournalPanel *panel = findKit<PetJournalPanel>(openJournal(std::move(target)));
        // An EXPECT and not an ASSERT, since gtest's ASSERT macros cannot be used in a function
        // that returns a value. A missing panel is returned as null, and the callers assert on it.
        if (panel) EXPECT_TRUE(answered([&] { return panel->logic().loaded() && !panel->logic().loading(); }));
        return panel;
    }
};

} // namespace

TEST_F(PetJournalScreensTest, EveryJournalScreenInBothAppearances)
{
    // The pages are scripted before the loop and serve both passes. The chapter page is filed
    // under "spring", the code of the chapter opened further down.
    journal->page("memories", "", J::data(memories(), 40, "m2", true));
    journal->page("stories", "", J::data({memories()[1]}, 6), "spring");
    // The first day has to be the full one, because the day detail is shot from the first entry.
    // The second has nothing but its date and shows how a quiet day looks.
    journal->page("daily", "", J::data({Json{{"day", "2026-01-05"}, {"words", 1620}, {"careTiers", 2}, {"feeds", 2},
                                             {"strokes", 1}, {"health", 0.96}, {"mood", 1.5}},
                                        Json{{"day", "2026-01-04"}}, Json{{"day", "2026-01-03"}, {"words", 300},
                                                                          {"careTiers", 1}, {"boardingStarts", 1}}},
                                       8));
    for (const bool dark : {false, true}) {
        // The call toggles, so it is made only when the current mode differs. That way the test
        // does not depend on the mode it starts in.
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        coordinator.homeValue = richHome();
        coordinator.notify();

        PetJournalPanel *panel = open();
        ASSERT_NE(panel, nullptr);
        shoot(QStringLiteral("memories"), dark);
        closeAll();

        // k3 is a received reward, so the panel has to unfold the rewards and turn to the received
        // ones to reveal it.
        panel = open(PetJournalTarget{QStringLiteral("keepsakes"), QStringLiteral("k3")});
        ASSERT_NE(panel, nullptr);
        shoot(QStringLiteral("keepsakes"), dark);
        closeAll();

        panel = open();
        ASSERT_NE(panel, nullptr);
        // A detail shows either a memory or a day: here the memory is given and the day left
        // empty, and the daily step below does the reverse.
        panel->_open(PetMemoryEntity::fromJson(memories()[1]), std::nullopt);
        shoot(QStringLiteral("memory"), dark);
        panel->back();
        panel->_select(QStringLiteral("stories"));
        EXPECT_TRUE(answered([&] { return panel->logic().loaded() && !panel->logic().loading(); }));
        shoot(QStringLiteral("stories"), dark);
        panel->_openChapter(coordinator.homeValue->storyChapters[0]);
        EXPECT_TRUE(answered([&] { return panel->logic().loaded() && !panel->logic().loading(); }));
        shoot(QStringLiteral("chapter"), dark);
        panel->_select(QStringLiteral("daily"));
        EXPECT_TRUE(answered([&] { return panel->logic().loaded() && !panel->logic().loading(); }));
        shoot(QStringLiteral("daily"), dark);
        // Taking first() of an empty list is not allowed in Qt, so the test stops here if no day
        // was loaded.
        ASSERT_FALSE(panel->logic().days().isEmpty());
        panel->_open(std::nullopt, panel->logic().days().first());
        shoot(QStringLiteral("day"), dark);
        closeAll();

        // Run detached, so that the test can go on to mount the new surface and tap in it while
        // the dialog is open.
        core::spawnDetached(PetStoryDialog::open(scene), QStringLiteral("test"));
        QWidget *surface = mountNewest();
        PetStoryDialog *dialog = findKit<PetStoryDialog>(surface);
        ASSERT_NE(dialog, nullptr);
        shoot(QStringLiteral("story"), dark);
        PetMemoryEntity answer = PetMemoryEntity::fromJson(memories()[1]);
        // The memory is captured by value because the handler stays in the coordinator after this
        // pass of the loop has ended; a reference would dangle.
        coordinator.answer = [answer](const QString &action) {
            PetActionFeedbackEntity feedback;
            feedback.action = action;
            feedback.storyMemory = answer;
            return std::optional<PetActionFeedbackEntity>(feedback);
        };
        dialog->choiceButtons()[1]->pressable()->tap();
        EXPECT_TRUE(answered([&] { return dialog->logic().memory().has_value(); }));
        shoot(QStringLiteral("story_answered"), dark);
        closeAll();
    }
}
