// The journal inside the courtyard's panel stack, against the fake service: what each
// section shows, its notes and buttons, the targets it opens on, stepping back out of a
// memory and a chapter, the read cursor while other dialogs cover it, an account
// switch, and the courtyard's ways into it.

#include "pet_journal_scene_fixture.h"

#include "pages/pet/journal/pet_story_dialog.h"
#include "pages/pet/journal/pet_journal_logic.h"
#include "pages/pet/courtyard/pet_courtyard.h"
#include "pages/pet/journal/pet_journal_panel.h"
#include "pages/pet/journal/pet_journal_views.h"
#include "pages/pet/courtyard/pet_scene_updates.h"
#include "pages/pet/journal/pet_story_views.h"

#include <QScrollArea>
#include <QScrollBar>

namespace {

using Json = nlohmann::ordered_json;
using J = fake::PetJournalService;
using Query = fake::PetJournalService::Query;

// Seeds one home state and a set of scripted pages, then drives the journal panel through its own
// taps and section switches and checks what it shows, what it asked the service and what it
// reported to the coordinator. A test changes the home or replaces a page before it opens the
// panel, since opening is what starts the first load. After that, answered() waits for the replies
// to come in and vt->runPending() runs the work they leave behind, so widget and scroll checks
// follow both. The panel and the stack live inside a mounted surface, and pointers to them end
// with it.
class PetJournalPanelTest : public pettest::PetJournalSceneFixture {
protected:
    void SetUp() override
    {
        // The base assigns a new hatched home to the coordinator, so the seeding must follow it or
        // it would be overwritten.
        PetJournalSceneFixture::SetUp();
        PetHomeEntity &home = *coordinator.homeValue;
        home.weeklyWriting.available = true;
        home.weeklyWriting.rewardName = QStringLiteral("小鱼干");
        home.weeklyWriting.rewardQuantity = 1;
        // r0 to r9 count as received, with grantedAt falling from 1000 to 991, while r10 to r13
        // have 0 and stay pending. Progress falls by 0.05 a step, so r12 stands at 0.4. Tests pick
        // r8 as a received reward and r12 as a pending one.
        for (int i = 0; i < 14; ++i) {
            PetKeepsakeRewardEntity r;
            r.key = QStringLiteral("r%1").arg(i);
            r.title = QStringLiteral("小礼%1").arg(i);
            r.requirement = QStringLiteral("写作");
            r.itemName = QStringLiteral("花环");
            r.quantity = 1;
            r.progress = 1.0 - i * 0.05;
            r.grantedAt = i < 10 ? 1000 - i : 0;
            home.keepsakeRewards << r;
        }
        PetStoryChapterEntity spring;
        spring.code = QStringLiteral("spring");
        spring.title = QStringLiteral("春日篇");
        spring.unlocked = true;
        spring.completed = 1;
        spring.total = 3;
        home.storyChapters << spring;
        Json many = Json::array();
        for (int i = 0; i < 12; ++i) many.push_back(J::memory(100 - i, QStringLiteral("纪念%1").arg(i)));
        // Twelve memories with ids 100 down to 89. The 40 is the read cursor the panel reports to
        // the coordinator, and "m2" is the cursor it sends to ask for the next page.
        journal->page("memories", "", J::data(many, 40, "m2", true));
        journal->page("stories", "", J::data({J::memory(7, "春雨")}, 5), "spring");
        // Its cursor is 8, different from the memories' 40, so a test can tell which section's
        // cursor was reported.
        journal->page("daily", "", J::data({J::day("2026-01-05", 300), J::day("2026-01-04", 0)}, 8));
    }    PetJournalPanel *journalPanel(PetPanelStack *stack) const
    {
        return findKit<PetJournalPanel>(stack);
    }
    // Opens the journal and waits until its first page is loaded or has failed. A failure ends the
    // wait as well, so tests of error notes can use it, and a non-null result does not mean that
    // rows are shown.
    PetJournalPanel *openLoaded(std::optional<PetJournalTarget> target = std::nullopt)
    {
        PetPanelStack *stack = openJournal(std::move(target));
        // A guarded pointer, because events run during the wait and could destroy the panel. The
        // wait then ends at once and the check after it reports the loss, instead of the condition
        // reading a dead widget.
        QPointer<PetJournalPanel> panel = journalPanel(stack);
        if (!panel) return nullptr;
        EXPECT_TRUE(answered([&] { return !panel || panel->logic().loaded() || !panel->logic().error().isEmpty(); }));
        EXPECT_TRUE(panel) << "the journal was rebuilt";
        vt->runPending();
        return panel;
    }
    // The titles of the memory rows shown, in order.
    static QStringList rowTitles(PetJournalPanel *panel)
    {
        QStringList out;
        // Rows of another type are skipped, so the result can be shorter than rows(). Callers that
        // take first() or last() need at least one memory row.
        for (QWidget *row : panel->rows())
            if (auto *tile = dynamic_cast<PetMemoryTile *>(row)) out << tile->texts().first();
        return out;
    }
    // The anchor's y inside the scrolled content, not inside the viewport. It does not change as
    // the area scrolls, so it can be compared with the scroll bar's value. The anchor must lie
    // within the scroll area's widget, as mapTo() requires.
    static int scrollTopOf(PetJournalPanel *panel, QWidget *anchor)
    {
        return anchor->mapTo(panel->scrollArea()->widget(), QPoint(0, 0)).y();
    }
};

} // namespace

TEST_F(PetJournalPanelTest, TheStackShowsTheJournalAndItsMemoriesInPlaceOfTheStandIn)
{
    PetJournalPanel *panel = openLoaded();
    ASSERT_NE(panel, nullptr);
    const QStringList texts = visibleTexts(panel);
    EXPECT_FALSE(texts.contains(QStringLiteral("该功能暂不可用")));
    for (const char *t : {"每周写作约定", "相伴小礼"}) EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;
    EXPECT_EQ(rowTitles(panel).first(), QStringLiteral("纪念0"));
    EXPECT_EQ(rowTitles(panel).last(), QStringLiteral("纪念11"));
    EXPECT_EQ(panel->rows().size(), 12);
    ASSERT_NE(panel->button(QString::fromUtf8(PetJournalPanel::kMore)), nullptr);
    EXPECT_EQ(panel->scrollKey(), QStringLiteral("pet.journal.memories."));
    // Seen as the only cover of the courtyard: observed and reported once.
    EXPECT_TRUE(coordinator.observed.contains(QStringLiteral("diary")));
    // One entry, and not just the right value, shows that the cursor was reported a single time.
    EXPECT_EQ(coordinator.journalCursors, QList<qint64>{40});

    // The next page adds its rows under the ones shown; those stay as they are.
    journal->page("memories", "m2", J::data({J::memory(100, "重复的"), J::memory(60, "更早的")}, 40));
    // The second page repeats id 100 under another title, so 12 shown and 2 fetched memories make
    // 13 rows, and the first title stays. Keeping the widget itself, and not its text, lets the
    // check below tell a kept row from one rebuilt with the same title.
    const QPointer<QWidget> firstRow = panel->rows().first();
    panel->button(QString::fromUtf8(PetJournalPanel::kMore))->pressable()->tap();
    // The row count is what proves that the page was merged; loading() alone says only that no
    // request is running.
    ASSERT_TRUE(answered([&] { return !panel->logic().loading() && panel->rows().size() == 13; }));
    vt->runPending();
    EXPECT_EQ(panel->rows().first(), firstRow.data());
    EXPECT_EQ(rowTitles(panel).last(), QStringLiteral("更早的"));
    EXPECT_FALSE(rowTitles(panel).contains(QStringLiteral("重复的")));
    // The second page was scripted without a next cursor, so there is nothing more to ask for and
    // the button goes.
    EXPECT_EQ(panel->button(QString::fromUtf8(PetJournalPanel::kMore)), nullptr);

    panel->_select(QStringLiteral("daily"));
    ASSERT_TRUE(answered([&] { return panel->logic().loaded(); }));
    vt->runPending();
    EXPECT_EQ(panel->rows().size(), 2);
    EXPECT_TRUE(visibleTexts(panel).contains(QStringLiteral("陪伴的一天")));
    // The daily page carried cursor 8, yet the list still holds only 40: reading the daily section
    // does not move the read cursor.
    EXPECT_EQ(coordinator.journalCursors, QList<qint64>{40});
}

TEST_F(PetJournalPanelTest, NotesSayWhatTheListingHolds)
{
    // Zero means not hatched yet. The one note then stands in place of all sections, so the test
    // opens the journal without waiting for a page.
    coordinator.homeValue->pet.hatchedAt = 0;
    PetPanelStack *stack = openJournal();
    ASSERT_NE(journalPanel(stack), nullptr);
    EXPECT_EQ(visibleTexts(journalPanel(stack)), QStringList{"孵化后，一起写下第一篇日记。"});
    stack->close();
    vt->runPending();
    // mountNewest() mounts only when the session has more panels than this list has entries. With
    // the old entry left in, a journal reopened as the only panel would compare 1 with 1 and come
    // back null.
    for (const QPointer<QWidget> &s : surfaces) delete s.data();
    surfaces.clear();

    coordinator.homeValue->pet.hatchedAt = 1;
    journal->page("daily", "", J::data(Json::array(), 3));
    // Replaces the page from SetUp with a failure, so openLoaded() below returns through its error
    // branch.
    journal->reply("memories", "", fake::Reply::envelope(500, QStringLiteral("忙")));
    PetJournalPanel *panel = openLoaded();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(visibleTexts(panel).contains(QStringLiteral("日记暂未更新")));
    PetGameButton *reload = panel->button(QString::fromUtf8(PetJournalPanel::kReload));
    ASSERT_NE(reload, nullptr);
    // Scripted before the tap, because reloading asks for the same first page again and would
    // otherwise meet the same failure.
    journal->page("memories", "", J::data({J::memory(1, "初见")}, 2));
    reload->pressable()->tap();
    ASSERT_TRUE(answered([&] { return panel->logic().loaded(); }));
    vt->runPending();
    EXPECT_FALSE(visibleTexts(panel).contains(QStringLiteral("日记暂未更新")));
    EXPECT_EQ(panel->button(QString::fromUtf8(PetJournalPanel::kReload)), nullptr);
    EXPECT_EQ(panel->rows().size(), 1);

    panel->_select(QStringLiteral("daily"));
    ASSERT_TRUE(answered([&] { return panel->logic().loaded(); }));
    vt->runPending();
    EXPECT_TRUE(visibleTexts(panel).contains(QStringLiteral("暂无日常记录")));
}

TEST_F(PetJournalPanelTest, AFirstPageDuringAnActionAsksToRetryAndReloadingWorks)
{
    // The memories page from SetUp is still in place, so it is the refused refresh alone that ends
    // the load with an error. Once the refresh succeeds, the same page gives its 12 rows.
    coordinator.refreshResult = false;
    PetJournalPanel *panel = openLoaded();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(visibleTexts(panel).contains(QStringLiteral("请联网后重试")));
    coordinator.refreshResult = true;
    panel->button(QString::fromUtf8(PetJournalPanel::kReload))->pressable()->tap();
    ASSERT_TRUE(answered([&] { return panel->logic().loaded(); }));
    vt->runPending();
    EXPECT_EQ(panel->rows().size(), 12);
}

TEST_F(PetJournalPanelTest, AGrantedRewardTargetOpensReceivedWithEnoughBatchesAtTheTop)
{
    PetJournalPanel *panel = openLoaded(PetJournalTarget{QStringLiteral("keepsakes"), QStringLiteral("r8")});
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->rewards(), nullptr);
    EXPECT_TRUE(panel->rewards()->state().expanded);
    EXPECT_EQ(panel->rewards()->state().filter, QStringLiteral("received"));
    // r8 is the ninth of ten received rewards, so the list has to open far enough to include it.
    // The 12 is a limit and not a row count, since only ten rewards pass this filter.
    EXPECT_EQ(panel->rewards()->state().shown, 12);
    EXPECT_TRUE(panel->rewards()->shownKeys().contains(QStringLiteral("r8")));
    EXPECT_TRUE(panel->targetDone());
    ASSERT_NE(panel->rewards()->anchorRow(), nullptr);
    const int top = scrollTopOf(panel, panel->rewards()->anchorRow());
    // An anchor at 0 would let the scroll check below pass without any scrolling.
    EXPECT_GT(top, 0);
    // A scroll bar stops at its maximum, so an anchor near the end cannot reach the top of the
    // view. With an anchor at 900 and a maximum of 700, for example, the right value is 700.
    EXPECT_EQ(panel->scrollArea()->verticalScrollBar()->value(),
              std::min(top, panel->scrollArea()->verticalScrollBar()->maximum()));
}

TEST_F(PetJournalPanelTest, AnUnknownRewardScrollsToTheBlockWithoutOpeningIt)
{
    PetJournalPanel *panel = openLoaded(PetJournalTarget{QStringLiteral("keepsakes"), QStringLiteral("gone")});
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->rewards()->state().expanded);
    // A key that matches no reward still uses up the target. The panel falls back to the top of
    // the keepsakes block and leaves the list folded.
    EXPECT_TRUE(panel->targetDone());
    const int top = scrollTopOf(panel, panel->keepsakesAnchor());
    EXPECT_EQ(panel->scrollArea()->verticalScrollBar()->value(),
              std::min(top, panel->scrollArea()->verticalScrollBar()->maximum()));
}

TEST_F(PetJournalPanelTest, TheWeeklyTargetWaitsForTheFirstPageAndATabSwitchDropsIt)
{
    journal->reply("memories", "", fake::Reply::hold());
    PetPanelStack *stack = openJournal(PetJournalTarget{QStringLiteral("weeklyWriting"), QString()});
    PetJournalPanel *panel = journalPanel(stack);
    ASSERT_NE(panel, nullptr);
    // The request must have reached the service before the next check means anything: the panel is
    // then truly waiting for its first page, and pending work has had its chance to scroll too
    // early.
    ASSERT_TRUE(answered([&] { return !service->heldReplies().isEmpty(); }));
    vt->runPending();
    EXPECT_FALSE(panel->targetDone());
    service->heldReplies().first()->release(fake::Reply::envelope(
        200, QStringLiteral("ok"), J::data({J::memory(1, "a"), J::memory(2, "b")}, 3)));
    ASSERT_TRUE(answered([&] { return panel->logic().loaded(); }));
    vt->runPending();
    EXPECT_TRUE(panel->targetDone());
    EXPECT_EQ(panel->scrollArea()->verticalScrollBar()->value(),
              std::min(scrollTopOf(panel, panel->weeklyAnchor()), panel->scrollArea()->verticalScrollBar()->maximum()));
    stack->close();
    vt->runPending();
    for (const QPointer<QWidget> &s : surfaces) delete s.data();
    surfaces.clear();

    // Switching the section before the first page came: the target is dropped.
    journal->reply("memories", "", fake::Reply::hold());
    // Both pointers still refer to the surface deleted above, so they are set again before use.
    stack = openJournal(PetJournalTarget{QStringLiteral("weeklyWriting"), QString()});
    panel = journalPanel(stack);
    ASSERT_NE(panel, nullptr);
    // The reply released earlier stays in the list, so the new request shows as a second entry.
    // Waiting for a non-empty list would end at once.
    ASSERT_TRUE(answered([&] { return service->heldReplies().size() >= 2; }));
    panel->_select(QStringLiteral("daily"));
    EXPECT_TRUE(panel->targetDone());
    // The stack keeps the target in its own state besides the panel's, and the switch has to clear
    // both.
    EXPECT_FALSE(stack->state().journalTarget.has_value());
    panel->_select(QStringLiteral("memories"));
    journal->page("memories", "", J::data({J::memory(1, "a")}, 3));
    // The daily section may finish loading too, so loaded() alone could be true for the wrong
    // listing; the kind settles which one it is.
    ASSERT_TRUE(
        answered([&] { return panel->logic().loaded() && panel->logic().kind() == QStringLiteral("memories"); }));
    vt->runPending();
    // Coming back to the section the target was meant for does not revive it, and the view stays
    // at the top.
    EXPECT_EQ(panel->scrollArea()->verticalScrollBar()->value(), 0);
}

TEST_F(PetJournalPanelTest, TheMilestoneGiftsStayOpenAcrossASceneRefresh)
{
    PetKeepsakeRewardEntity milestone;
    milestone.title = QStringLiteral("坚持四周");
    milestone.progressText = QStringLiteral("还差 1 周");
    milestone.itemName = QStringLiteral("暖暖帽");
    milestone.quantity = 1;
    coordinator.homeValue->weeklyWriting.milestones = {milestone};
    PetJournalPanel *panel = openLoaded();
    ASSERT_NE(panel, nullptr);
    // Looks the block up anew on each call, because a scene refresh replaces the widget and a
    // stored pointer would be left dangling.
    const auto weekly = [&] { return dynamic_cast<PetWeeklyWritingPanel *>(panel->weeklyAnchor()); };
    ASSERT_NE(weekly(), nullptr);
    EXPECT_FALSE(weekly()->expanded());
    weekly()->milestoneToggle()->tap();
    ASSERT_TRUE(weekly()->expanded());
    // The first round checks that the opened list survives a refresh, then closes it by hand. The
    // second checks that the closed state survives in the same way.
    for (const bool open : {true, false}) {
        const QPointer<QWidget> before = weekly();
        coordinator.notify();
        vt->runPending();
        ASSERT_NE(weekly(), nullptr);
        // The state proves something only if the widget really is a new one. The guarded pointer
        // turns null when the old block is deleted, so a new block at the same address cannot be
        // taken for it.
        EXPECT_NE(weekly(), before.data()) << "the journal was rebuilt";
        EXPECT_EQ(weekly()->expanded(), open);
        EXPECT_EQ(visibleTexts(panel).contains(QStringLiteral("还差 1 周")), open);
        // Closed by hand, it stays closed too.
        if (open) weekly()->milestoneToggle()->tap();
    }
}

TEST_F(PetJournalPanelTest, BackStepsFromAMemoryToTheChapterToTheListAndThenOut)
{
    PetPanelStack *stack = openJournal();
    PetJournalPanel *panel = journalPanel(stack);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(answered([&] { return panel->logic().loaded(); }));
    panel->_select(QStringLiteral("stories"));
    ASSERT_TRUE(answered([&] { return panel->logic().loaded(); }));
    vt->runPending();
    ASSERT_NE(panel->chapters(), nullptr);
    ASSERT_EQ(panel->chapters()->blocks().size(), 1);
    panel->chapters()->blocks()[0]->tap();
    // The stories listing is already loaded before the tap, so the chapter must be part of the
    // condition or the wait could end before the chapter opens.
    ASSERT_TRUE(answered([&] { return panel->logic().loaded() && !panel->logic().chapter().isEmpty(); }));
    vt->runPending();
    EXPECT_TRUE(stack->state().journalDeep);
    EXPECT_EQ(lastQuery(), (Query{{"kind", "stories"}, {"chapter", "spring"}, {"cursor", ""}, {"snapshot", "0"}}));
    EXPECT_TRUE(visibleTexts(panel).contains(QStringLiteral("春日篇")));
    ASSERT_EQ(panel->rows().size(), 1);
    static_cast<PetMemoryTile *>(panel->rows()[0])->pressable()->tap();
    vt->runPending();
    ASSERT_TRUE(panel->openMemory());
    EXPECT_EQ(panel->scrollKey(), QStringLiteral("pet.journal.detail.7"));
    // Left-aligned in the journal.
    const QList<PetJournalDetail *> details = kitChildren<PetJournalDetail>(panel);
    ASSERT_EQ(details.size(), 1);
    EXPECT_TRUE(details[0]->bodyLines().last()->alignment() & Qt::AlignLeft);

    EXPECT_TRUE(stack->back());
    EXPECT_FALSE(panel->openMemory());
    ASSERT_TRUE(panel->openChapter());
    // Only the memory was closed; the chapter is still a level below the list, so the stack still
    // counts the journal as deep.
    EXPECT_TRUE(stack->state().journalDeep);
    // Taken after the memory has closed and before the chapter does, so the count below isolates
    // the single request made on leaving the chapter.
    const qsizetype asked = journal->queries.size();
    EXPECT_TRUE(stack->back());
    EXPECT_FALSE(panel->openChapter());
    EXPECT_FALSE(stack->state().journalDeep);
    ASSERT_TRUE(answered([&] { return panel->logic().loaded(); }));
    // The plain stories listing is loaded again.
    ASSERT_EQ(journal->queries.size(), asked + 1);
    EXPECT_EQ(lastQuery(), (Query{{"kind", "stories"}, {"cursor", ""}, {"snapshot", "0"}}));
    // With neither a memory nor a chapter open there is no step left, so the panel and the stack
    // both answer false.
    EXPECT_FALSE(panel->back());
    EXPECT_FALSE(stack->back());
}

TEST_F(PetJournalPanelTest, TheReadCursorWaitsWhileTheStoryDialogCoversTheJournal)
{
    coordinator.homeValue->pendingStory.code = QStringLiteral("rain");
    coordinator.homeValue->pendingStory.title = QStringLiteral("雨天");
    coordinator.homeValue->pendingStory.choices = {{QStringLiteral("a"), QStringLiteral("好")}};
    journal->page("memories", "", J::data({J::memory(1, "初见")}, 40));
    PetJournalPanel *panel = openLoaded();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(coordinator.journalCursors, QList<qint64>{40});
    QList<PetStoryPrompt *> prompts = kitChildren<PetStoryPrompt>(panel);
    ASSERT_EQ(prompts.size(), 1);
    ASSERT_NE(prompts[0]->pressable(), nullptr);
    EXPECT_EQ(prompts[0]->pressable()->accessibleName(), QStringLiteral("小院故事：雨天"));
    prompts[0]->pressable()->tap();
    ASSERT_NE(mountNewest(), nullptr);
    // The journal and the dialog now both cover the courtyard. The cursor is reported only while
    // the journal is the single cover.
    EXPECT_EQ(scene->coverCount(), 2);

    // Meanwhile the service moved on, and the journal reloads under the dialog.
    journal->page("memories", "", J::data({J::memory(2, "新的"), J::memory(1, "初见")}, 41));
    // Leaving the section and returning makes the panel fetch the first page again, this time with
    // cursor 41.
    panel->_select(QStringLiteral("daily"));
    ASSERT_TRUE(answered([&] { return panel->logic().loaded(); }));
    panel->_select(QStringLiteral("memories"));
    ASSERT_TRUE(answered([&] { return panel->logic().loaded(); }));
    vt->runPending();
    // The page with cursor 41 has been loaded, but nothing is reported while the dialog lies on
    // top.
    EXPECT_EQ(coordinator.journalCursors, QList<qint64>{40});

    // The dialog closes: the journal reloads its first page and reports the new cursor.
    const qsizetype asked = journal->queries.size();
    PetSceneDialogs::dismiss(QString::fromLatin1(PetSceneDialogs::kStoryTag));
    // loaded() is still true from the earlier load, so the wait also needs a query newer than the
    // dismissal. Without it, the wait could end before the reload had begun.
    ASSERT_TRUE(answered([&] {
        return scene->coverCount() == 1 && journal->queries.size() > asked && panel->logic().loaded()
               && !panel->logic().loading();
    }));
    vt->runPending();
    EXPECT_EQ(coordinator.journalCursors, (QList<qint64>{40, 41}));
}

TEST_F(PetJournalPanelTest, AnAccountSwitchEmptiesTheJournal)
{
    journal->page("memories", "", J::data({J::memory(1, "初见")}, 3, "n", true));
    journal->reply("memories", "n", fake::Reply::hold());
    PetJournalPanel *panel = openLoaded();
    ASSERT_NE(panel, nullptr);
    panel->button(QString::fromUtf8(PetJournalPanel::kMore))->pressable()->tap();
    ASSERT_TRUE(answered([&] { return !service->heldReplies().isEmpty(); }));
    // The scene reads the generation through a callback, so changing the number does nothing by
    // itself; the notification makes the scene look at it again.
    generation = 4;
    coordinator.notify();
    vt->runPending();
    EXPECT_TRUE(panel->logic().closed());
    EXPECT_TRUE(visibleTexts(panel).isEmpty());
    // The reply to the earlier account's request arrives only now, after the journal has closed.
    // Its memory must not enter the listing.
    service->heldReplies().first()->release(
        fake::Reply::envelope(200, QStringLiteral("ok"), J::data({J::memory(2, "别人的")}, 9)));
    // The expected result is that nothing changes, so there is no condition to wait for; the
    // frames just give the late reply time to arrive.
    testenv::pumpFrames(*vt);
    EXPECT_TRUE(panel->logic().memories().isEmpty());
}

TEST_F(PetJournalPanelTest, TheCourtyardsDiaryAndStoryMessageLeadIntoTheJournal)
{
    coordinator.homeValue->pendingStory.code = QStringLiteral("rain");
    coordinator.homeValue->pendingStory.title = QStringLiteral("雨天");
    // Built after the home is set up, so it starts with the story pending. Being local, it is
    // destroyed before TearDown disposes the scene it uses.
    PetCourtyard courtyard(scene, [] {}, [] {});
    courtyard.resize(440, 720);
    courtyard.dock()->tile(3)->tap();
    QWidget *surface = mountNewest();
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(findKit<PetJournalPanel>(surface), nullptr);
    findKit<PetPanelStack>(surface)->close();
    vt->runPending();

    // The story message's "听一听" opens the story dialog.
    ASSERT_NE(courtyard.task(), nullptr);
    PetPressable *listen = nullptr;
    for (PetPressable *p : kitChildren<PetPressable>(courtyard.task()))
        if (p->enabledForTap() && p->accessibleName().contains(QStringLiteral("听一听"))) listen = p;
    ASSERT_NE(listen, nullptr);
    listen->tap();
    vt->runPending();
    // The session is asked directly, because the dialog need not be mounted to show that it was
    // opened.
    EXPECT_TRUE(session->contains(QStringLiteral("pet.scene.story")));
}

TEST_F(PetJournalPanelTest, TheWeeklyAndRewardMessagesOpenTheJournalOnTheirBlock)
{
    // r12 is not granted yet, which makes it fit as a coming goal. Together with the weekly
    // writing it gives the pager its two pages.
    PetKeepsakeRewardEntity next = coordinator.homeValue->keepsakeRewards[12];
    coordinator.homeValue->upcomingGoals = {next};
    PetCourtyard courtyard(scene, [] {}, [] {});
    courtyard.resize(440, 720);
    PetSceneUpdatePager *pager = courtyard.task()->updates()->pager();
    ASSERT_NE(pager, nullptr);
    ASSERT_EQ(pager->count(), 2);
    // One courtyard message: its page in the pager, the start of its button's accessible name, and
    // the block the journal should scroll to. The block is given as a function because the panel
    // does not exist until the button is tapped.
    struct Row {
        int page;
        const char *label;
        std::function<QWidget *(PetJournalPanel *)> anchor;
    };
    const Row rows[] = {{0, "查看每周写作约定", [](PetJournalPanel *p) { return p->weeklyAnchor(); }},
                        {1, "查看相伴小礼", [](PetJournalPanel *p) { return p->rewards()->anchorRow(); }}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        PetPressable *action = nullptr;
        for (PetPressable *p : kitChildren<PetPressable>(pager->tile(row.page)))
            if (p->enabledForTap() && p->accessibleName().startsWith(QString::fromUtf8(row.label))) action = p;
        ASSERT_NE(action, nullptr);
        action->tap();
        QWidget *surface = mountNewest();
        PetJournalPanel *panel = findKit<PetJournalPanel>(surface);
        ASSERT_NE(panel, nullptr);
        // Waits for the target and not just for the page, since the scroll position is settled
        // only once the target has been handled.
        ASSERT_TRUE(answered([&] { return panel->targetDone(); }));
        vt->runPending();
        QWidget *anchor = row.anchor(panel);
        ASSERT_NE(anchor, nullptr);
        EXPECT_EQ(panel->scrollArea()->verticalScrollBar()->value(),
                  std::min(scrollTopOf(panel, anchor), panel->scrollArea()->verticalScrollBar()->maximum()));
        findKit<PetPanelStack>(surface)->close();
        vt->runPending();
        for (const QPointer<QWidget> &s : surfaces) delete s.data();
        surfaces.clear();
    }
}

TEST_F(PetJournalPanelTest, AMissingOutfitLeadsToTheWardrobeThroughTheStack)
{
    coordinator.homeValue->keepsakeRewards[12].missingCodes = {QStringLiteral("scarf")};
    // No reply is awaited here: the rewards come from the home state, so the block can be checked
    // before any memories arrive. r12 has no grant time, which is why the list opens on the
    // pending filter.
    PetPanelStack *stack = openJournal(PetJournalTarget{QStringLiteral("keepsakes"), QStringLiteral("r12")});
    PetJournalPanel *panel = findKit<PetJournalPanel>(stack);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->rewards()->state().expanded);
    EXPECT_EQ(panel->rewards()->state().filter, QStringLiteral("pending"));
    PetGameButton *wardrobe = nullptr;
    for (PetGameButton *b : kitChildren<PetGameButton>(panel->rewards()))
        if (b->labelWidget()->text() == QStringLiteral("查看缺少的外观")) wardrobe = b;
    ASSERT_NE(wardrobe, nullptr);
    wardrobe->pressable()->tap();
    vt->runPending();
    EXPECT_EQ(stack->panel(), PetScenePanel::wardrobe);
    // The reward travels with the move so that the wardrobe knows which one it was opened for,
    // while the journal's own target is cleared.
    ASSERT_TRUE(stack->state().collectionReward.has_value());
    EXPECT_EQ(stack->state().collectionReward->key, QStringLiteral("r12"));
    EXPECT_FALSE(stack->state().journalTarget.has_value());
    // Back from the wardrobe: the journal again.
    EXPECT_TRUE(stack->back());
    EXPECT_EQ(stack->panel(), PetScenePanel::journal);
}
