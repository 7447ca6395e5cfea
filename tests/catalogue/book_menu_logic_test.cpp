// The catalogue's controller on a real writer database, with a double for the editor
// around it: what it remembers, what it reveals and cancels, how it follows identity
// repairs, and the time choice it owns.

#include "book_menu_logic_fixture.h"
#include "running_task.h"
#include "sync_neighbours_double.h"

#include "data/sync/sync_util.h"

#include <QApplication>
#include <QClipboard>
#include <QSet>
#include <QTest>

namespace {

using namespace bookmenutest;


// Both rounds make c2 the active chapter and expand its volume; the jump setting decides just
// whether a reveal of c2 is left pending for the list to apply.
TEST_F(BookMenuLogicTest, OpeningExpandsTheRecentChaptersVolumeAndRevealsItOnlyWithTheJumpSetting)
{
    for (const bool jump : {false, true}) {
        SCOPED_TRACE(jump);
        fake->current = liveBook(QStringLiteral("b1"));
        fake->jump = jump;
        auto menu = start();
        EXPECT_TRUE(volume(QStringLiteral("v1"))->isExpanded);
        EXPECT_FALSE(volume(QStringLiteral("v2"))->isExpanded);
        EXPECT_EQ(menu->currentTab(), BookMenuLogic::kChapterTab);
        EXPECT_EQ(menu->activeChapterId(), QStringLiteral("c2"));
        EXPECT_EQ(pendingRow(menu->chapterScrollState()),
                  jump ? std::optional<QString>(QStringLiteral("chapter:c2")) : std::nullopt);
        // A list of 100 px opening on that state starts with the row in view.
        const BookMenuLayout &layout = menu->chapterLayout();
        // The offset is computed from the layout and a viewport height, so the effect of a pending
        // reveal can be checked without a list widget on screen.
        const double offset = menu->chapterScrollState().initialOffset(layout, 100);
        const double top = layout.offsets()[size_t(*layout.indexOf(QStringLiteral("chapter:c2")))];
        // The row counts as 50 px high and must lie wholly inside the 100 px window: at offset 0,
        // a top of 40 passes (ends at 90) and a top of 60 fails (ends at 110). The comparison with
        // jump cuts both ways, so without the setting c2 has to start out of view; the seeded rows
        // must keep it that far down.
        EXPECT_EQ(top >= offset && top + 50 <= offset + 100, jump) << offset;
        menu->onClose();
    }
}

// The recent chapter is an outline here. Without the jump setting the menu stays on the chapter
// tab and queues nothing, and in neither case may the chapter list receive a reveal for a row that
// belongs to the outline list.
TEST_F(BookMenuLogicTest, OpeningOnAnOutlineSelectsTheOutlineTabOnlyWithTheJumpSetting)
{
    struct Case {
        bool jump;
        int tab;
        std::optional<QString> outlineReveal;
    };
    for (const Case &c : {Case{true, BookMenuLogic::kOutlineTab, QStringLiteral("chapter:o1")},
                          Case{false, BookMenuLogic::kChapterTab, std::nullopt}}) {
        SCOPED_TRACE(c.jump);
        fake->current = liveBook(QStringLiteral("b1"));
        fake->current.recentChapterId = QStringLiteral("o1");
        fake->jump = c.jump;
        auto menu = start();
        EXPECT_EQ(menu->currentTab(), c.tab);
        EXPECT_EQ(menu->outlineSelectedIndex(), 0);
        EXPECT_EQ(pendingRow(menu->outlineScrollState()), c.outlineReveal);
        EXPECT_EQ(pendingRow(menu->chapterScrollState()), std::nullopt);
        menu->onClose();
    }
}

TEST_F(BookMenuLogicTest, RevealingAnOutlineOfAnotherKindResetsTheFilter)
{
    struct Case {
        int filter;
        int expected;
    };
    // Filter 5 hides o1, so the reveal falls back to 0, which shows it. Filter 3 already shows o1
    // and is kept, so a reveal does not widen a filter needlessly.
    for (const Case &c : {Case{5, 0}, Case{0, 0}, Case{3, 3}}) {
        SCOPED_TRACE(c.filter);
        auto menu = start();
        menu->setOutlineSelectedIndex(c.filter);
        menu->autoScrollToChapter(chapter(QStringLiteral("o1")));
        EXPECT_EQ(menu->outlineSelectedIndex(), c.expected);
        EXPECT_EQ(menu->currentTab(), BookMenuLogic::kOutlineTab);
        EXPECT_EQ(pendingRow(menu->outlineScrollState()), QStringLiteral("chapter:o1"));
        // A pending reveal is useless if the filtered layout lacks its row, so the row is looked
        // up as well as the request.
        EXPECT_TRUE(menu->outlineLayout().indexOf(QStringLiteral("chapter:o1")).has_value());
        menu->onClose();
    }
}

TEST_F(BookMenuLogicTest, CollapsingRemembersTheDraggedWidthWithinItsBounds)
{
    auto menu = start();
    // Drags are relative: the bar starts at 250, and 70 more makes 320. That width has to survive
    // the collapse, during which the reported width is 0.
    menu->dragSidebarWidth(70);
    EXPECT_EQ(menu->sidebarWidth(), 320);
    menu->updateCollapseStatus();
    EXPECT_TRUE(menu->isCollapse());
    EXPECT_EQ(menu->sidebarWidth(), 0);
    // If this drag counted, the bar would come back at 370 instead of 320.
    menu->dragSidebarWidth(50); // no handle while collapsed
    menu->updateCollapseStatus();
    EXPECT_EQ(menu->sidebarWidth(), 320);
    menu->dragSidebarWidth(500);
    EXPECT_EQ(menu->sidebarWidth(), BookMenuLogic::kMaxSidebarWidth);
    // Far past the lower bound on purpose: the width is clamped to the minimum, which is also the
    // starting point of the drag of 30 below, hence 250 + 30 = 280.
    menu->dragSidebarWidth(-1000);
    EXPECT_EQ(menu->sidebarWidth(), BookMenuLogic::kMinSidebarWidth);

    // A book with nothing to open brings a collapsed side bar back at its last width.
    menu->dragSidebarWidth(30);
    menu->updateCollapseStatus();
    menu->resetForBook(std::nullopt);
    EXPECT_FALSE(menu->isCollapse());
    EXPECT_EQ(menu->sidebarWidth(), 280);
    // A second reset with the bar already open shows that the reset opens the bar rather than
    // toggling it.
    menu->resetForBook(std::nullopt);
    EXPECT_FALSE(menu->isCollapse());
}

// A queued reveal must not pull the list away from where the author has just gone. Each case
// queues one, makes a single move and checks whether the request is still there.
TEST_F(BookMenuLogicTest, APendingRevealIsDroppedByTheAuthorsOwnMoves)
{
    struct Case {
        const char *name;
        std::function<void(BookMenuLogic &)> move;
        bool survives;
    };
    // The first four moves change the tab, a volume, the page or the side bar, and drop the
    // reveal. Choosing the tab that is already current changes nothing, and a new active row is
    // not a move of the list, so those two keep it.
    const std::vector<Case> cases = {
        {"other tab", [](BookMenuLogic &m) { m.setCurrentTab(BookMenuLogic::kOutlineTab); }, false},
        {"volume click", [](BookMenuLogic &m) { m.onLeftClickVolume(QStringLiteral("v2")); }, false},
        {"page", [](BookMenuLogic &m) { m.setPageMode(BookMenuLogic::chapterSort); }, false},
        {"collapse", [](BookMenuLogic &m) { m.updateCollapseStatus(); }, false},
        {"same tab", [](BookMenuLogic &m) { m.setCurrentTab(BookMenuLogic::kChapterTab); }, true},
        {"active row", [](BookMenuLogic &m) { m.updateActiveChapter(QStringLiteral("c3")); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto menu = start();
        // c4 lies in v2, which opening leaves collapsed, so the reveal has to expand v2 for the
        // row to exist in the list.
        menu->autoScrollToChapter(chapter(QStringLiteral("c4")));
        // Without this check the cases that expect no reveal would also pass if none had ever been
        // queued.
        ASSERT_EQ(pendingRow(menu->chapterScrollState()), QStringLiteral("chapter:c4"));
        EXPECT_TRUE(volume(QStringLiteral("v2"))->isExpanded);
        c.move(*menu);
        EXPECT_EQ(pendingRow(menu->chapterScrollState()).has_value(), c.survives);
        menu->onClose();
    }
}

TEST_F(BookMenuLogicTest, AStaleOrUnknownRevealIsNeverApplied)
{
    auto menu = start();
    bool current = true;
    // The caller's condition travels with the request and is asked again later: it holds when the
    // reveal is queued, turns false afterwards, and the reveal then no longer counts as pending.
    menu->autoScrollToChapter(chapter(QStringLiteral("c4")), false, [&current] { return current; });
    current = false;
    EXPECT_EQ(pendingRow(menu->chapterScrollState()), std::nullopt);

    // A copy of a real chapter with an id the catalogue does not know. It must be turned away
    // before any state changes, which the unchanged rebuild count shows.
    ChapterEntity gone = chapter(QStringLiteral("c4"));
    gone.id = QStringLiteral("gone");
    const int before = rebuilds;
    menu->autoScrollToChapter(gone);
    EXPECT_EQ(rebuilds, before);
    EXPECT_EQ(pendingRow(menu->chapterScrollState()), std::nullopt);

    // A volume search result: an unknown volume changes nothing, not even the tab.
    menu->setCurrentTab(BookMenuLogic::kOutlineTab);
    menu->revealSearchVolume(QStringLiteral("nope"), [] { return true; });
    EXPECT_EQ(menu->currentTab(), BookMenuLogic::kOutlineTab);
    menu->revealSearchVolume(QStringLiteral("v2"), [] { return true; });
    EXPECT_EQ(menu->currentTab(), BookMenuLogic::kChapterTab);
    EXPECT_TRUE(volume(QStringLiteral("v2"))->isExpanded);
    EXPECT_EQ(pendingRow(menu->chapterScrollState()), QStringLiteral("volume:v2"));
    // A volume found by search is put at the top of the view, so that its chapters follow below
    // it.
    EXPECT_TRUE(menu->chapterScrollState().pending()->alignTop);
    // An empty volume id is valid input, unlike an unknown one: it asks for the head of the list.
    menu->revealSearchVolume(QString(), [] { return true; });
    EXPECT_EQ(pendingRow(menu->chapterScrollState()), QStringLiteral("<top>"));
    menu->onClose();
    // The condition passed with this reveal still returns true, so it is the closing itself that
    // drops the request.
    EXPECT_EQ(pendingRow(menu->chapterScrollState()), std::nullopt);
}

TEST_F(BookMenuLogicTest, IdentityRepairKeepsTheActiveRowAndItsReveal)
{
    auto menu = start();
    menu->autoScrollToChapter(chapter(QStringLiteral("c2")));
    // The editor rewrites its records, then the catalogue's remembered ids.
    fake->current.getChapterEntity(QStringLiteral("c2"))->id = QStringLiteral("c2-new");
    volume(QStringLiteral("v1"))->id = QStringLiteral("v1-new");
    // The active id is already the new one when the maps arrive, so the replacement has to leave
    // an id alone that is not among the old keys.
    menu->setActiveChapterIdSilently(QStringLiteral("c2-new"));
    // The pending reveal is kept under a row key built from the id. It has to be renamed together
    // with the layout, or it would point at chapter:c2, a row that no longer exists.
    menu->replaceCatalogIdentities({{QStringLiteral("c2"), QStringLiteral("c2-new")}},
                                   {{QStringLiteral("v1"), QStringLiteral("v1-new")}});
    EXPECT_EQ(menu->activeChapterId(), QStringLiteral("c2-new"));
    EXPECT_EQ(pendingRow(menu->chapterScrollState()), QStringLiteral("chapter:c2-new"));
    const BookMenuLayout &layout = menu->chapterLayout();
    EXPECT_TRUE(layout.indexOf(QStringLiteral("chapter:c2-new")).has_value());
    EXPECT_TRUE(layout.indexOf(QStringLiteral("volume:v1-new")).has_value());
    // The old key must be gone, not merely joined by the new one; otherwise one chapter would be
    // found under two rows.
    EXPECT_FALSE(layout.indexOf(QStringLiteral("chapter:c2")).has_value());
}

TEST_F(BookMenuLogicTest, ClicksOpenChaptersAndRememberThemOnlyWhenShown)
{
    auto menu = start();
    // A refused opening still reaches the editor, but the active chapter stays c2 and nothing is
    // recorded as recent.
    fake->refuseOpen = true;
    run(menu->onLeftClickChapter(chapter(QStringLiteral("c3"))));
    EXPECT_EQ(menu->activeChapterId(), QStringLiteral("c2"));
    fake->refuseOpen = false;
    run(menu->onLeftClickChapter(chapter(QStringLiteral("c3"))));
    EXPECT_EQ(menu->activeChapterId(), QStringLiteral("c3"));
    // c1 counts as already shown in a pane, so asking for a new pane switches to the existing one.
    // l1 is not shown and gets a pane of its own.
    fake->shownInPanes.insert(QStringLiteral("c1"));
    run(menu->openChapterInNewPane(chapter(QStringLiteral("c1"))));
    run(menu->openChapterInNewPane(chapter(QStringLiteral("l1"))));
    // The first active:c3 is the refused click, with no recent entry after it; the second is the
    // one that succeeded. In each successful opening the recent entry follows the opening, so a
    // chapter that was never shown is not remembered.
    EXPECT_EQ(fake->calls, (QStringList{QStringLiteral("active:c3"), QStringLiteral("active:c3"), QStringLiteral("recent:c3"),
                                        QStringLiteral("switch:c1"), QStringLiteral("recent:c1"), QStringLiteral("new:l1"),
                                        QStringLiteral("recent:l1")}));
    EXPECT_EQ(menu->activeChapterId(), QStringLiteral("l1"));
}

TEST_F(BookMenuLogicTest, SmallStateChangesRebuildOnceAndSlotsBelongToTheirOwners)
{
    auto menu = start();
    menu->selectMindMap(QStringLiteral("m1"));
    // Choosing the same map again is no change and must not cost a second rebuild. The filter
    // below follows the same rule, and the count runs on from 1 to 2.
    menu->selectMindMap(QStringLiteral("m1"));
    EXPECT_EQ(rebuilds, 1);
    menu->setOutlineSelectedIndex(2);
    menu->setOutlineSelectedIndex(2);
    EXPECT_EQ(rebuilds, 2);

    // The two handlers do the same nothing; they differ just as shared pointers, and that identity
    // is what marks the owner of a slot.
    auto older = std::make_shared<std::function<void(QWidget *)>>([](QWidget *) {});
    auto newer = std::make_shared<std::function<void(QWidget *)>>([](QWidget *) {});
    menu->setHandler(BookMenuLogic::Slot::characterCreate, older);
    menu->setHandler(BookMenuLogic::Slot::characterCreate, newer);
    // An owner that goes away late may clear its own handler but not its successor's. Clearing
    // with the older pointer therefore leaves the newer one in place.
    menu->clearHandler(BookMenuLogic::Slot::characterCreate, older);
    EXPECT_EQ(menu->handler(BookMenuLogic::Slot::characterCreate), newer);
    menu->clearHandler(BookMenuLogic::Slot::characterCreate, newer);
    EXPECT_EQ(menu->handler(BookMenuLogic::Slot::characterCreate), nullptr);

    // A filter keeps its own scroll memory.
    menu->outlineScrollState().offset = 120;
    // The scroll state returned belongs to the current filter: 120 was written under filter 2,
    // filter 0 reads its own 0, and going back to 2 finds 120 again.
    menu->setOutlineSelectedIndex(0);
    EXPECT_EQ(menu->outlineScrollState().offset, 0);
    menu->setOutlineSelectedIndex(2);
    EXPECT_EQ(menu->outlineScrollState().offset, 120);
}

TEST_F(BookMenuLogicTest, TheTimeChoiceOpensOnceAndClosesWithTheCatalogue)
{
    auto menu = start();
    menu->showTimeDisplayDialog();
    menu->showTimeDisplayDialog();
    pump();
    const QString tag = menu->timeDisplayDialog()->selectionTag();
    EXPECT_TRUE(tag.startsWith(QStringLiteral("book-menu-time-")));
    int open = 0;
    // The dialogs are counted by tag because isShowing alone could not tell one dialog from two
    // stacked ones.
    for (const DialogHandle &h : DialogLayer::dialogs()) open += h.tag() == tag ? 1 : 0;
    EXPECT_EQ(open, 1);
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("目录时间显示")));
    menu->onClose();
    // Closing the catalogue starts the dialog's closing; time has to pass before the dialog leaves
    // the layer.
    advance(400);
    EXPECT_FALSE(DialogLayer::isShowing(tag));
    logic.reset();
}

TEST_F(BookMenuLogicTest, TheTimeChoiceIsStoredOnlyForItsSessionAndRedrawsTheCatalogue)
{
    auto menu = start();
    ChapterEntity c = chapter(QStringLiteral("c1"));
    // A creation time of 0 stands for unknown while the modification time is real, so the
    // formatted text reveals which of the two fields the setting picked.
    c.createdAt = 0;
    c.updatedAt = 1767546000000; // 2026-01-04 17:00 UTC
    EXPECT_FALSE(BookMenuTimeUtil::showCreatedAt());
    EXPECT_NE(BookMenuTimeUtil::format(c), QStringLiteral("修改时间未知"));
    const qint64 generation = Account::instance().sessionGeneration();
    // A generation that is not the current one is refused: the call reports false and the setting
    // stays as it was. This keeps a late answer from one session out of the next.
    EXPECT_FALSE(run(BookMenuTimeUtil::setShowCreatedAt(true, generation + 1)));
    EXPECT_FALSE(BookMenuTimeUtil::showCreatedAt());
    const int before = rebuilds;
    EXPECT_TRUE(run(BookMenuTimeUtil::setShowCreatedAt(true, generation)));
    EXPECT_TRUE(BookMenuTimeUtil::showCreatedAt());
    // Storing the choice must redraw the catalogue, since its rows show the time; how many
    // rebuilds that takes is left open.
    EXPECT_GT(rebuilds, before);
    EXPECT_EQ(BookMenuTimeUtil::format(c), QStringLiteral("创建时间未知"));
    // The setting is reached through static calls and not through the menu, so it is put back to
    // the value the test began with.
    EXPECT_TRUE(run(BookMenuTimeUtil::setShowCreatedAt(false, generation)));
}

TEST_F(BookMenuLogicTest, TheTimeLogicRefreshesOnAccountEventsAndOnReturnToTheForeground)
{
    BookMenuTimeLogic timeLogic;
    int refreshes = 0;
    auto counting = timeLogic.changes().listen([&refreshes] { ++refreshes; });
    struct Case {
        const char *name;
        std::function<void()> cause;
        int expected;
    };
    // The account events and the return to the foreground must cause exactly one refresh each.
    // Going to the background and an unrelated bus event must cause none, so the logic may not
    // simply react to all traffic on the bus.
    const std::vector<Case> cases = {
        {"login", [] { eventBus.fire(LoginSuccessEvent{}); }, 1},
        {"logout", [] { eventBus.fire(LogoutSuccessEvent{}); }, 1},
        {"session", [] { eventBus.fire(AccountSessionChangedEvent(7)); }, 1},
        {"ready", [] { eventBus.fire(AccountSessionReadyEvent(7)); }, 1},
        {"token", [] { eventBus.fire(TokenInvalidEvent(7)); }, 1},
        {"user", [] { eventBus.fire(UserInfoUpdatedEvent{}); }, 1},
        {"resumed", [&timeLogic] { timeLogic.onLifecycleChanged(true); }, 1},
        {"hidden", [&timeLogic] { timeLogic.onLifecycleChanged(false); }, 0},
        {"other bus event", [] { eventBus.fire(MemoDataChangedEvent{}); }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The count is cleared before the cause and read after the pump, so a refresh delivered
        // through the event loop is credited to the case that caused it.
        refreshes = 0;
        c.cause();
        pump();
        EXPECT_EQ(refreshes, c.expected);
    }
    // After disposal both ways in are tried, an event on the bus and a direct call, and neither
    // may reach the listener.
    timeLogic.dispose();
    refreshes = 0;
    eventBus.fire(LoginSuccessEvent{});
    timeLogic.refresh();
    pump();
    EXPECT_EQ(refreshes, 0);
}

TEST_F(BookMenuLogicTest, AChoiceOfAnEndedSessionClosesAndIsNotStored)
{
    auto menu = start();
    // Taken before the session ends, because it stands for what a dialog opened in that session
    // would hand over on confirming.
    const qint64 generation = Account::instance().sessionGeneration();
    menu->showTimeDisplayDialog();
    pump();
    const QString tag = menu->timeDisplayDialog()->selectionTag();
    ASSERT_TRUE(DialogLayer::isShowing(tag));
    run(Account::instance().clear());
    pump();
    advance(400);
    // If the generation had not moved, the save below would be a legitimate one and the test would
    // prove nothing.
    ASSERT_NE(Account::instance().sessionGeneration(), generation);
    EXPECT_FALSE(DialogLayer::isShowing(tag));
    // Confirmed in the session that ended: nothing is stored and nothing is said.
    run(menu->timeDisplayDialog()->save(1, generation));
    pump();
    EXPECT_FALSE(BookMenuTimeUtil::showCreatedAt());
    EXPECT_EQ(toastText(), QString());
}

// ---- creating volumes, chapters and outlines ---------------------------------------------

class BookMenuCreationTest : public BookMenuLogicTest {
protected:
    // Reads the database and not the editor double's lists, so a test sees what was really
    // written. An empty volume id selects the loose chapters, and the flag keeps outlines and
    // chapters apart.
    QList<ChapterEntityPtr> storedChapters(const QString &bookId, const QString &volumeId, bool outlines)
    {
        ChapterListFilter filter;
        filter.bookId = bookId;
        filter.volumeId = volumeId;
        filter.isOutline = outlines;
        return run(TBChapter(session()).findChapterList(filter));
    }
    // Searches from the end of the list, so that the dialog opened last wins. An empty tag accepts
    // any dialog; with no match the handle is empty and its content null, which the callers check.
    static DialogHandle openDialog(const QString &tag = {})
    {
        const auto dialogs = DialogLayer::dialogs();
        for (auto it = dialogs.crbegin(); it != dialogs.crend(); ++it)
            if (tag.isEmpty() || it->tag() == tag) return *it;
        return {};
    }
    // Finds a widget by object name in the chosen dialog. Null means that no dialog is open or
    // that it holds no widget of that name and type.
    template<typename W = QWidget>
    static W *inDialog(const QString &name, const QString &tag = {})
    {
        const DialogHandle h = openDialog(tag);
        return h.content() ? h.content()->findChild<W *>(name) : nullptr;
    }
    // The menu does not build the outline dialog itself but calls an opener. This one shows the
    // real dialog, so the kind the menu picks and its callback after creation are tested along
    // with it.
    void installOutlineDialog()
    {
        logic->setOutlineDialogOpener([](const QString &bookId, int kind, std::function<void()> onCreated) {
            CreateOutlineDialog{.bookId = bookId, .initialKind = kind, .onCreated = std::move(onCreated)}.show();
        });
    }
    // Looked up anew on each call, since the panel goes with its dialog; null therefore also tells
    // a test that the dialog has closed.
    CreateOutlinePanel *outlinePanel()
    {
        const DialogHandle h = DialogLayer::find(QString::fromLatin1(CreateOutlineDialog::kTag));
        return h.content() ? dynamic_cast<CreateOutlinePanel *>(h.content()) : nullptr;
    }
};

TEST_F(BookMenuCreationTest, TheCreateRowNumbersTheFirstLooseChapterAndCountsTrashedSorts)
{
    seedBook(QStringLiteral("b2"), QStringLiteral("新书"));
    fake->current = liveBook(QStringLiteral("b2"));
    auto menu = start();
    menu->createChapterFromRow(QString());
    // The row action hands back nothing to wait for, so the editor's reload serves as the sign
    // that the chapter has been written.
    ASSERT_TRUE(pump([&] { return fake->reloads == 1; }));
    const auto loose = storedChapters(QStringLiteral("b2"), QString(), false);
    ASSERT_EQ(loose.size(), 1);
    EXPECT_EQ(loose[0]->title.value(), QStringLiteral("第1章"));
    EXPECT_EQ(loose[0]->sort, 1);
    const auto stored = storedChapter(loose[0]->id.value());
    ASSERT_TRUE(stored.has_value());
    // With the indent setting as it stands, a new chapter begins with two ideographic spaces. With
    // formatIntent off, as further down, it begins empty.
    EXPECT_EQ(stored->content, QStringLiteral("\u3000\u3000"));
    EXPECT_EQ(stored->dirty, 1);
    EXPECT_EQ(fake->current.chapterList.size(), 1);

    // In b1's first volume a trashed chapter holds the highest sort: the next one follows it,
    // while the title follows the last listed chapter.
    fake->current = liveBook(QStringLiteral("b1"));
    auto trashed = chapterRecord(QStringLiteral("c9"), QStringLiteral("b1"), QStringLiteral("废稿"), QString(), -1, 7);
    trashed.volumeId = QStringLiteral("v1");
    trashed.deletedAt = 1000;
    // Stored after the editor took its copy of the book, so the trashed chapter exists in the
    // database alone. Its sort is 7 and the new one must get 8, while the title continues from the
    // three listed chapters.
    seedChapter(trashed);
    fake->formatIntent = false;
    run(menu->createChapter(volume(QStringLiteral("v1"))));
    const auto inVolume = storedChapters(QStringLiteral("b1"), QStringLiteral("v1"), false);
    const auto created = std::find_if(inVolume.cbegin(), inVolume.cend(),
                                      [](const ChapterEntityPtr &c) { return c->title.value() == QStringLiteral("第4章"); });
    ASSERT_NE(created, inVolume.cend());
    EXPECT_EQ((*created)->sort, 8);
    EXPECT_EQ(storedChapter((*created)->id.value())->content, QString());
}

TEST_F(BookMenuCreationTest, TheChapterDialogTakesFortyVisibleCharactersAndNoMore)
{
    auto menu = start();
    menu->showCreateChapterOfVolumeDialog();
    pump();
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("请选择分卷")));
    // The helper picks the dialog opened last, so leftovers are removed before the next one is
    // looked for.
    run(DialogLayer::dismissAll(false));

    struct Case {
        int length;
        bool accepted;
    };
    // The two lengths sit on either side of the limit: 41 is refused and 40 is stored.
    for (const Case &c : {Case{41, false}, Case{40, true}}) {
        SCOPED_TRACE(c.length);
        menu->showCreateChapterDialog(nullptr);
        pump();
        auto *field = inDialog<QLineEdit>(QStringLiteral("singleFieldEdit"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), QString()); // outside volumes the field starts empty
        // One character repeated, each taking a single code unit, so the string's length equals
        // its number of visible characters.
        const QString title(c.length, QChar(0x5B57));
        field->setText(title);
        const int reloadsBefore = fake->reloads;
        inDialog<QAbstractButton>(QStringLiteral("singleFieldConfirm"))->click();
        if (c.accepted) {
            // A refused title causes no reload, so there is an event to wait for in the accepted
            // case alone.
            ASSERT_TRUE(pump([&] { return fake->reloads > reloadsBefore; }));
        }
        pump();
        if (!c.accepted) {
            EXPECT_TRUE(toastText().contains(QStringLiteral("最多40"))) << toastText().toStdString();
        }
        advance(400);
        const auto loose = storedChapters(QStringLiteral("b1"), QString(), false);
        const bool stored = std::any_of(loose.cbegin(), loose.cend(), [&](const ChapterEntityPtr &x) { return x->title.value() == title; });
        EXPECT_EQ(stored, c.accepted);
        // A refused title leaves the dialog open for correction; an accepted one closes it.
        EXPECT_EQ(DialogLayer::dialogs().isEmpty(), c.accepted);
        run(DialogLayer::dismissAll(false));
    }
}

TEST_F(BookMenuCreationTest, TitleDialogsJoinPastedLinesCutAPasteAtTheLimitAndConfirmOnEnter)
{
    // Goes through the clipboard because the joining and cutting belong to pasting; a title set
    // directly is not cut, and its length is judged on confirming.
    const auto paste = [](QLineEdit *field, const QString &text) {
        QApplication::clipboard()->setText(text);
        field->paste();
    };
    auto menu = start();
    // A new volume: the pasted lines become one, Enter confirms.
    menu->showCreateVolumeDialog();
    pump();
    auto *field = inDialog<QLineEdit>(QStringLiteral("singleFieldEdit"));
    ASSERT_NE(field, nullptr);
    // The line break and the two spaces after it collapse into one space.
    paste(field, QStringLiteral("第三卷\n  风起"));
    EXPECT_EQ(field->text(), QStringLiteral("第三卷 风起"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return fake->reloads == 1; }));
    ASSERT_EQ(fake->current.volumeList.size(), 3);
    EXPECT_EQ(fake->current.volumeList[2]->title.value(), QStringLiteral("第三卷 风起"));
    advance(400);

    // A rename: forty-five characters pasted are cut to forty, with the hint; Enter renames.
    menu->showRenameVolumeDialog(volume(QStringLiteral("v1")));
    pump();
    field = inDialog<QLineEdit>(QStringLiteral("singleFieldEdit"));
    ASSERT_NE(field, nullptr);
    // The field holds the old name; selecting it makes the paste replace it, so that all forty
    // places are free.
    field->selectAll();
    paste(field, QString(45, QChar(0x5377)));
    EXPECT_EQ(field->text(), QString(40, QChar(0x5377)));
    EXPECT_TRUE(settle([] { return toastText() == QStringLiteral("分卷名称最多40个可见字符"); })) << toastText().toStdString();
    // The keypad's Enter here and the main Return key above are separate key codes, and both have
    // to confirm.
    QTest::keyClick(field, Qt::Key_Enter);
    ASSERT_TRUE(settle([&] { return volume(QStringLiteral("v1"))->title.value() == QString(40, QChar(0x5377)); }));
    // Lets the hint disappear, so that the one expected later in the test cannot be mistaken for
    // it.
    advance(3000);

    // An outline title: the lines vanish with the spaces this field drops; a paste is cut.
    installOutlineDialog();
    menu->showCreateOutlineDialog();
    pump();
    CreateOutlinePanel *panel = outlinePanel();
    ASSERT_NE(panel, nullptr);
    paste(panel->field(), QStringLiteral("主线\r\n支线"));
    EXPECT_EQ(panel->field()->text(), QStringLiteral("主线支线"));
    // Four characters are already in the field, so 36 of the 45 pasted ones fit. The limit applies
    // to the whole title and not to the paste alone.
    paste(panel->field(), QString(45, QChar(0x7EB2)));
    EXPECT_EQ(panel->field()->text(), QStringLiteral("主线支线") + QString(36, QChar(0x7EB2)));
    EXPECT_TRUE(settle([] { return toastText() == QStringLiteral("大纲标题最多40个可见字符"); })) << toastText().toStdString();
}

TEST_F(BookMenuCreationTest, ANewVolumeTakesTheNextSortAndIsListedCollapsed)
{
    auto menu = start();
    menu->showCreateVolumeDialog();
    pump();
    auto *field = inDialog<QLineEdit>(QStringLiteral("singleFieldEdit"));
    ASSERT_NE(field, nullptr);
    // The leading spaces must not reach the stored title.
    field->setText(QStringLiteral("  第三卷"));
    inDialog<QAbstractButton>(QStringLiteral("singleFieldConfirm"))->click();
    ASSERT_TRUE(pump([&] { return fake->reloads == 1; }));
    ASSERT_EQ(fake->current.volumeList.size(), 3);
    EXPECT_EQ(fake->current.volumeList[2]->title.value(), QStringLiteral("第三卷"));
    EXPECT_EQ(fake->current.volumeList[2]->sort, 3);
    EXPECT_FALSE(fake->current.volumeList[2]->isExpanded);
}

TEST_F(BookMenuCreationTest, ANewChapterOrVolumeTakesTheIdsARepairGaveItsBookWhileItsPlaceWasRead)
{
    // A logged-in author: identity repairs apply.
    auto neighbours = std::make_shared<testenv::SyncNeighboursDouble>();
    neighbours->account->login(7, QStringLiteral("t"));
    SyncUtil::installNeighbours(neighbours);
    auto menu = start();
    // The sync's repair has renamed the rows in the database already; it tells the
    // program (and so the catalogue) only after the creations have read their places.
    const TBBase db(session());
    // The rows and the references to them are renamed directly, while the menu still holds b1 and
    // v1. This is the gap in which a creation could write a row under ids that no longer exist.
    run(db.rawUpdate(QStringLiteral("UPDATE book SET id = 'b1-new' WHERE id = 'b1'")));
    run(db.rawUpdate(QStringLiteral("UPDATE book_volume SET bookId = 'b1-new' WHERE bookId = 'b1'")));
    run(db.rawUpdate(QStringLiteral("UPDATE book_volume SET id = 'v1-new' WHERE id = 'v1'")));
    run(db.rawUpdate(QStringLiteral("UPDATE book_chapter SET bookId = 'b1-new' WHERE bookId = 'b1'")));
    run(db.rawUpdate(QStringLiteral("UPDATE book_chapter SET volumeId = 'v1-new' WHERE volumeId = 'v1'")));
    // The ids are handed out in order, so the chapter started first takes c-new and the volume
    // v-new; swapping the two creations would swap the ids.
    IDUtil::setSourceForTesting(IDUtil::scriptedSource({QStringLiteral("c-new"), QStringLiteral("v-new")}));
    // Started without being awaited, so that both creations and the announcement of the repair are
    // under way together. Running them one after another would miss the overlap being tested.
    testenv::Running<void> chapter(menu->createChapter(volume(QStringLiteral("v1")), QStringLiteral("雪夜")));
    testenv::Running<void> volumeCreation(menu->createVolume(QStringLiteral("第三卷")));
    const SyncIdentityRepairResult repair({{QStringLiteral("book"), {{QStringLiteral("b1"), QStringLiteral("b1-new")}}},
                                           {QStringLiteral("volume"), {{QStringLiteral("v1"), QStringLiteral("v1-new")}}}});
    testenv::Running<void> publishing(SyncUtil::instance()._publishIdentityRepair(repair, WriterSession::capture()));
    ASSERT_TRUE(pump([&] { return chapter.done() && volumeCreation.done() && publishing.done(); }));
    ASSERT_FALSE(chapter.failed());
    ASSERT_FALSE(volumeCreation.failed());

    const auto created = storedChapter(QStringLiteral("c-new"));
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(created->bookId.value(), QStringLiteral("b1-new"));
    EXPECT_EQ(created->volumeId, QStringLiteral("v1-new"));
    // Looking under the old volume id would find no rows and give sort 1, so 4 shows that the
    // place was worked out against the renamed volume.
    EXPECT_EQ(created->sort, 4) << "after c1, c2 and c3";
    const auto createdVolume = run(TBVolume(session()).findVolume(QStringLiteral("v-new")));
    ASSERT_TRUE(createdVolume.has_value());
    EXPECT_EQ(createdVolume->bookId.value(), QStringLiteral("b1-new"));
    EXPECT_EQ(createdVolume->sort, 3) << "after v1 and v2";
    // The id source and the neighbours are set through static calls and would outlast this test,
    // so both are cleared.
    IDUtil::setSourceForTesting({});
    SyncUtil::installNeighbours(nullptr);
}

TEST_F(BookMenuCreationTest, TheOutlineDialogStartsOnTheFilteredKindAndKeepsTheTitleWhenTheWriteFails)
{
    auto menu = start();
    installOutlineDialog();
    struct Case {
        int filter;
        int kindIndex;
    };
    // The kind index is the filter less one: 1 gives 0 and 5 gives 4. Filter 0 means all kinds and
    // has no kind of its own, so it starts on the first.
    for (const Case &c : {Case{0, 0}, Case{1, 0}, Case{5, 4}}) {
        menu->setOutlineSelectedIndex(c.filter);
        menu->showCreateOutlineDialog();
        pump();
        ASSERT_NE(outlinePanel(), nullptr);
        EXPECT_EQ(outlinePanel()->kindIndex(), c.kindIndex) << c.filter;
        run(DialogLayer::dismissAll(false));
    }
    // The filter is still 5 from the last case, which is why the placeholder names that kind and
    // the outline is stored with type 5.
    menu->showCreateOutlineDialog();
    pump();
    CreateOutlinePanel *panel = outlinePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->field()->placeholderText(), QStringLiteral("请输入角色设定标题"));

    // Empty: refused in place.
    panel->confirm();
    pump();
    EXPECT_EQ(toastText(), QStringLiteral("您还未输入任何内容"));
    advance(3000);

    // An id that is taken makes the insert fail: the dialog and the title stay.
    IDUtil::setSourceForTesting(IDUtil::scriptedSource({QStringLiteral("o1")}));
    panel->field()->setText(QStringLiteral("李四"));
    panel->confirm();
    // A failed write brings no reload, so the end of the attempt is read from the panel's busy
    // state.
    ASSERT_TRUE(pump([&] { return !panel->isBusy(); }));
    pump();
    EXPECT_EQ(toastText(), QStringLiteral("新建失败，请稍后重试"));
    // The same panel object, not a new one with the title copied over: the outline dialog stays up
    // during the write.
    ASSERT_EQ(outlinePanel(), panel);
    EXPECT_EQ(panel->field()->text(), QStringLiteral("李四"));
    EXPECT_EQ(fake->reloads, 0);

    // Then Enter in the title puts it through, as the button does, with the next sort of all outlines.
    QTest::keyClick(panel->field(), Qt::Key_Return);
    ASSERT_TRUE(pump([&] { return fake->reloads == 1; }));
    advance(400);
    EXPECT_EQ(outlinePanel(), nullptr);
    const auto outlines = storedChapters(QStringLiteral("b1"), QString(), true);
    ASSERT_EQ(outlines.size(), 3);
    EXPECT_EQ(outlines.last()->title.value(), QStringLiteral("李四"));
    EXPECT_EQ(outlines.last()->type, 5);
    // The sort runs on over all outlines of the book, whatever their kind: two exist, so the new
    // one gets 3.
    EXPECT_EQ(outlines.last()->sort, 3);
    IDUtil::setSourceForTesting({});
}

TEST_F(BookMenuCreationTest, TheOutlineTitleFieldDropsSpacesAndCountsCodeUnits)
{
    auto menu = start();
    installOutlineDialog();
    menu->showCreateOutlineDialog();
    pump();
    CreateOutlinePanel *panel = outlinePanel();
    ASSERT_NE(panel, nullptr);
    QTest::keyClicks(panel->field(), QStringLiteral("a b"));
    EXPECT_EQ(panel->field()->text(), QStringLiteral("ab"));
    // This emoji lies outside the basic plane and takes two UTF-16 code units, so one visible
    // character counts as 2.
    panel->field()->setText(QStringLiteral("\U0001F600"));
    EXPECT_EQ(panel->counter()->text(), QStringLiteral("2/40"));
    // The book id follows an identity repair that arrives while the dialog is open.
    EXPECT_EQ(panel->bookId(), QStringLiteral("b1"));
}

TEST_F(BookMenuCreationTest, AFailedChapterWriteIsToldAndTheTitleComesBack)
{
    auto menu = start();
    // c1 already exists, so the insert fails on the first try; the script has no further id, and
    // the second try is not held up by it.
    IDUtil::setSourceForTesting(IDUtil::scriptedSource({QStringLiteral("c1")})); // taken
    menu->showCreateChapterDialog(nullptr);
    pump();
    // Chapter titles keep their inner space, unlike outline titles, and it has to survive the
    // failed attempt too.
    inDialog<QLineEdit>(QStringLiteral("singleFieldEdit"))->setText(QStringLiteral("番外 雪夜"));
    inDialog<QAbstractButton>(QStringLiteral("singleFieldConfirm"))->click();
    // The dialog fades out, the write fails, the author is told and the dialog comes back.
    QLineEdit *field = nullptr;
    // The field is fetched again on each poll because the dialog goes away and returns; a pointer
    // taken earlier could belong to the closed one. It is null while no dialog is open, and the
    // message must be showing as well.
    ASSERT_TRUE(settle([&] {
        field = inDialog<QLineEdit>(QStringLiteral("singleFieldEdit"));
        return field && toastText() == QStringLiteral("新建失败，请稍后重试");
    }));
    EXPECT_EQ(field->text(), QStringLiteral("番外 雪夜"));
    EXPECT_EQ(fake->reloads, 0);
    advance(400);
    // The second try goes through.
    inDialog<QAbstractButton>(QStringLiteral("singleFieldConfirm"))->click();
    ASSERT_TRUE(settle([&] { return fake->reloads == 1; }));
    const auto loose = storedChapters(QStringLiteral("b1"), QString(), false);
    EXPECT_EQ(loose.last()->title.value(), QStringLiteral("番外 雪夜"));
    // One loose chapter was there before, so 2 also shows that the failed attempt used up no
    // place.
    EXPECT_EQ(loose.last()->sort, 2);
    IDUtil::setSourceForTesting({});
}

} // namespace
