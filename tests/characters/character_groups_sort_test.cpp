// The group management and character sort dialogs on a real database: new groups after
// the highest sort, names taken, a reorder renumbering every group, dissolving with
// trashed members and with synced and unsynced groups, an injected failure keeping the
// members; the sort dialog's sections, a drop in place writing nothing, a renumbering
// over the whole book, trashed characters kept and a failed save restoring the stored
// order. Screenshots in both themes.

#include "relation_graph_support.h"

#include "data/local/mapper/tb_book_character.h"
#include "database/db_test_support.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/book/characters/list/book_character_group_management_dialog.h"
#include "pages/book/characters/list/book_character_sort_dialog.h"
#include "test_env.h"
#include "uikit/ui_fixture.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"

#include <QDir>

using namespace relationgraph;

namespace {

// Runs the two dialogs against a test account's database and checks the stored rows, the list held
// by the dialog's logic, the toasts and the change events. A test seeds rows, opens a dialog and
// keeps its logic object. It then either awaits a logic method directly, to see its result, or
// drags a row and waits for the event count to move. Seeding comes before opening because the
// dialog loads its list then; raw SQL run later plays a change the open dialog has not seen.
class GroupsAndSortTest : public uitest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        window->resize(1200, 860);
        host->resize(window->size());
        PcScreenUtil::instance().setWindowSize(window->size());
        account = dbtest::installAccount();
        events = eventBus.on<CharacterDataChangedEvent>([this](const CharacterDataChangedEvent &) { ++fired; });
    }
    // The subscription goes first, since its handler writes to this fixture, and the dialogs are
    // dismissed while the window and the account source are still there. The account source is
    // uninstalled last.
    void TearDown() override
    {
        events = {};
        dbtest::run(DialogLayer::dismissAll(false));
        UiFixture::TearDown();
        AccountSessionSource::install(nullptr);
    }
    static void exec(const QString &sql) { dbtest::run(TBBase(dbtest::unscoped()).rawUpdate(sql, {})); }
    static core::SqlRows query(const QString &sql) { return dbtest::run(TBBase(dbtest::unscoped()).rawQuery(sql, {})); }
    // The mapper creates the row, then SQL sets usn and clears dirty, so a dirty of 1 found later
    // comes from the code under test. A usn of 0 makes a group that was never synced; the dissolve
    // test depends on that difference.
    static void addGroup(const QString &id, const QString &name, qint64 sort, qint64 usn = 0)
    {
        BookCharacterGroupEntity g;
        g.id = id;
        g.bookId = QStringLiteral("b1");
        g.name = name;
        g.sort = sort;
        dbtest::run(TBBookCharacterGroup(dbtest::unscoped()).createGroup(g));
        exec(QStringLiteral("UPDATE book_character_group SET usn=%1, dirty=0 WHERE id='%2'").arg(usn).arg(id));
    }
    // Dirty is cleared before the soft delete, not after it, so a trashed character starts with
    // dirty 1. Expected rows such as "t:g1:40:1" carry that mark from the trashing, not from a
    // reorder.
    static void addCharacter(const QString &id, const QString &name, const QString &group, qint64 sort, bool trashed = false)
    {
        BookCharacterEntity c = graphCharacter(id, name, sort);
        c.bookId = QStringLiteral("b1");
        c.groupId = group;
        dbtest::run(TBBookCharacter(dbtest::unscoped()).createCharacter(c));
        exec(QStringLiteral("UPDATE book_character SET dirty=0 WHERE id='%1'").arg(id));
        if (trashed) dbtest::run(TBBookCharacter(dbtest::unscoped()).softDeleteCharacter(id));
    }
    void deliver()
    {
        advance(1);
        dbtest::drainEvents();
        advance(1);
    }
    // Each poll advances the clock before it tests the condition, so timers and queued work can
    // run between polls. A timeout comes back as false, which is why callers wrap it in
    // ASSERT_TRUE.
    bool waitFor(const std::function<bool()> &done)
    {
        return testenv::waitUntil([&] {
            advance(16);
            return done();
        }, 20000);
    }
    // "id:sort:dirty" of the book's rows, in id order.
    static QStringList groupRows()
    {
        // An entry reads id:name:sort:dirty, with ":erased" added when expunged is set. A group
        // whose row was really deleted has no entry at all, so the two ways of dissolving can be
        // told apart.
        QStringList out;
        for (const auto &r : query(QStringLiteral("SELECT id, name, sort, dirty, expunged FROM book_character_group ORDER BY id")))
            out << QStringLiteral("%1:%2:%3:%4%5")
                       .arg(r.value(0).toString(), r.value(1).toString(), r.value(2).toString(), r.value(3).toString(),
                            r.value(4).toInt64() ? QStringLiteral(":erased") : QString());
        return out;
    }
    // An entry reads id:groupId:sort:dirty, so a character without a group shows two colons in a
    // row, as in "a::1:1". Trashed characters are listed too, since the query does not filter on
    // deletedAt.
    static QStringList characterRows()
    {
        QStringList out;
        for (const auto &r : query(QStringLiteral("SELECT id, groupId, sort, dirty FROM book_character ORDER BY id")))
            out << QStringLiteral("%1:%2:%3:%4").arg(r.value(0).toString(), r.value(1).toString(), r.value(2).toString(), r.value(3).toString());
        return out;
    }
    // Returns the logic only after its first load, so tests can read groups() at once. The result
    // of the wait is not checked here; callers assert the returned pointer instead. The toast hook
    // is replaced after loading, so toasts holds only messages from later actions.
    std::shared_ptr<BookCharacterGroupManagementLogic> openGroups()
    {
        BookCharacterGroupManagementDialog{.bookId = QStringLiteral("b1"), .onChanged = [this] { ++changed; }}.show();
        waitFor([] {
            const auto l = BookCharacterGroupManagementDialog::openLogic();
            return l && !l->isLoading();
        });
        advance(300);
        auto logic = BookCharacterGroupManagementDialog::openLogic();
        if (logic) logic->toast = [this](const QString &m) { toasts << m; };
        return logic;
    }
    std::shared_ptr<BookCharacterSortLogic> openSort()
    {
        BookCharacterSortDialog{.bookId = QStringLiteral("b1"), .onChanged = [this] { ++changed; }}.show();
        waitFor([] {
            const auto l = BookCharacterSortDialog::openLogic();
            return l && !l->isLoading();
        });
        advance(300);
        auto logic = BookCharacterSortDialog::openLogic();
        if (logic) logic->toast = [this](const QString &m) { toasts << m; };
        return logic;
    }

    std::shared_ptr<SimpleAccountSessionSource> account;
    EventSubscription events;
    // Counts events for the whole test, including those from setup steps made through the logic.
    // Compare it with a value taken just before the action unless nothing has fired yet.
    int fired = 0;
    // Counts the onChanged callbacks of whichever dialog is open, apart from the events on the
    // bus.
    int changed = 0;
    QStringList toasts;
};

} // namespace

TEST_F(GroupsAndSortTest, NewGroupsFollowTheHighestSortAndAReorderRenumbersAll)
{
    addGroup("g1", "主角", 1);
    addGroup("g2", "配角", 2);
    // The gap up to 7 matters: a new group must get 7 + 1 = 8, where counting the groups would
    // give 4.
    addGroup("g7", "反派", 7);
    auto logic = openGroups();
    ASSERT_TRUE(logic);
    EXPECT_FALSE(dbtest::run(logic->create(QStringLiteral("主角"))));
    EXPECT_EQ(toasts, QStringList{"分组名称已存在"});
    EXPECT_TRUE(dbtest::run(logic->create(QStringLiteral("路人"))));
    ASSERT_EQ(logic->groups().size(), 4);
    EXPECT_EQ(logic->groups().last().sort, 8);
    EXPECT_FALSE(dbtest::run(logic->rename(QStringLiteral("g1"), QStringLiteral("配角"))));
    EXPECT_TRUE(dbtest::run(logic->rename(QStringLiteral("g1"), QStringLiteral("主角")))) << "its own name is free";
    // The trailing space makes this a different name from g1's, so it is accepted and stored with
    // the space, as the expected "主角 =1" below shows.
    EXPECT_TRUE(dbtest::run(logic->rename(QStringLiteral("g2"), QStringLiteral("主角 "))));

    // Drop in place: nothing.
    deliver();
    // Events from the create and the renames are delivered first; otherwise a late one would raise
    // the count and look like a write by the drop in place.
    const int before = fired;
    BookCharacterGroupManagementDialog::dragRow(1, 1);
    advance(100);
    EXPECT_EQ(fired, before);
    // With dirty cleared, the check below can tell which rows the move wrote. The sorts go 2→1,
    // 7→2, 8→3 and 1→4, so no group keeps its number and all four must be dirty.
    exec(QStringLiteral("UPDATE book_character_group SET dirty=0"));
    // Move the first to the end: 2, 7, new, 1 → 1..4, every one rewritten.
    BookCharacterGroupManagementDialog::dragRow(0, 3);
    ASSERT_TRUE(waitFor([&] { return fired > before; }));
    QStringList sorts;
    for (const auto &g : logic->groups()) sorts << QStringLiteral("%1=%2").arg(g.name).arg(g.sort);
    EXPECT_EQ(sorts, QStringList({"主角 =1", "反派=2", "路人=3", "主角=4"}));
    const auto rows = query(QStringLiteral("SELECT sort, dirty FROM book_character_group ORDER BY sort"));
    ASSERT_EQ(rows.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i].value(0).toInt64(), i + 1);
        EXPECT_EQ(rows[i].value(1).toInt64(), 1);
    }
    EXPECT_GT(changed, 0);
}

TEST_F(GroupsAndSortTest, DissolvingClearsTrashedMembersAndErasesByTheGroupsSync)
{
    addGroup("local", "本地组", 1, 0);
    // The usn of 5 marks this group as synced, so dissolving it must leave a row behind that can
    // carry the deletion to the server, while "local" with usn 0 simply disappears.
    addGroup("synced", "已同步组", 2, 5);
    addCharacter("a", "林远", "local", 1);
    addCharacter("b", "苏晴", "local", 2, true);
    addCharacter("c", "魏无涯", "synced", 3);
    auto logic = openGroups();
    ASSERT_TRUE(logic);
    EXPECT_EQ(logic->countOf(QStringLiteral("local")), 1) << "trashed members are not counted";
    EXPECT_TRUE(dbtest::run(logic->dissolve(QStringLiteral("local"))));
    EXPECT_TRUE(dbtest::run(logic->dissolve(QStringLiteral("synced"))));
    EXPECT_EQ(groupRows(), QStringList({"synced:已同步组:2:1:erased"}));
    // Character b was dirty from being trashed, so its empty group is what proves that dissolving
    // reached the trash. The sorts stay as they were.
    EXPECT_EQ(characterRows(), QStringList({"a::1:1", "b::2:1", "c::3:1"}));
    EXPECT_TRUE(logic->groups().isEmpty());
}

TEST_F(GroupsAndSortTest, AFailedDissolveKeepsTheMembersGroup)
{
    addGroup("g1", "主角", 1, 5);
    addCharacter("a", "林远", "g1", 1);
    // The trigger fires only on an update of expunged, which is how a synced group is erased;
    // hence the usn of 5 above. The member still has its group and dirty 0 afterwards, so clearing
    // it did not outlive the failed erase.
    exec(QStringLiteral("CREATE TRIGGER no_erase BEFORE UPDATE OF expunged ON book_character_group BEGIN SELECT RAISE(ABORT,'disk full'); END"));
    auto logic = openGroups();
    ASSERT_TRUE(logic);
    EXPECT_FALSE(dbtest::run(logic->dissolve(QStringLiteral("g1"))));
    EXPECT_EQ(toasts, QStringList{"分组解散失败"});
    EXPECT_EQ(characterRows(), QStringList({"a:g1:1:0"}));
    EXPECT_EQ(logic->groups().size(), 1);
}

TEST_F(GroupsAndSortTest, SortSectionsRenumberTheWholeBookAndKeepTheTrash)
{
    addGroup("g1", "主角", 1);
    addGroup("g2", "空组", 2);
    addCharacter("a", "林远", "g1", 5);
    addCharacter("b", "苏晴", "g1", 5);
    addCharacter("c", "店小二", "", 1);
    // No group has the id "gone". The character is listed among the ungrouped ones, after 店小二
    // because 9 follows 1, and its stored groupId is left alone by the renumbering.
    addCharacter("d", "魏无涯", "gone", 9);
    addCharacter("t", "旧人", "g1", 40, true);
    auto logic = openSort();
    ASSERT_TRUE(logic);
    QStringList names;
    // Groups come before ungrouped characters, so 店小二 follows both members of g1 although its sort
    // of 1 is the lowest in the book.
    for (const auto &c : logic->flattened()) names << c.name;
    EXPECT_EQ(names, QStringList({"林远", "苏晴", "店小二", "魏无涯"}));
    EXPECT_TRUE(logic->section(QStringLiteral("g2")).isEmpty());
    EXPECT_FALSE(BookCharacterSortDialog::openPart(QStringLiteral("sortSection:g2"))) << "an empty group is not shown";
    EXPECT_TRUE(BookCharacterSortDialog::openPart(QStringLiteral("sortSection:g1")));

    // In place: nothing written.
    BookCharacterSortDialog::dragRow(QStringLiteral("g1"), 0, 0);
    advance(100);
    EXPECT_EQ(fired, 0);
    // 苏晴 before 林远: every live character renumbered, the trashed one keeps 40.
    BookCharacterSortDialog::dragRow(QStringLiteral("g1"), 1, 0);
    ASSERT_TRUE(waitFor([&] { return fired == 1; }));
    EXPECT_EQ(characterRows(), QStringList({"a:g1:2:1", "b:g1:1:1", "c::3:1", "d:gone:4:1", "t:g1:40:1"}));
    EXPECT_EQ(changed, 1);
    // Already numbered right: the next move writes only what changes.
    exec(QStringLiteral("UPDATE book_character SET dirty=0"));
    // The empty id names the ungrouped section. Moving d before c swaps their 3 and 4, while b and
    // a already hold 1 and 2 and so stay at dirty 0.
    BookCharacterSortDialog::dragRow(QString(), 1, 0);
    ASSERT_TRUE(waitFor([&] { return fired == 2; }));
    EXPECT_EQ(characterRows(), QStringList({"a:g1:2:0", "b:g1:1:0", "c::4:1", "d:gone:3:1", "t:g1:40:0"}));
}

TEST_F(GroupsAndSortTest, AFailedSortSaveRestoresTheStoredOrder)
{
    addCharacter("a", "林远", "", 1);
    addCharacter("b", "苏晴", "", 2);
    // Inserts do not fire this trigger, only updates of sort, so the dialog opens normally and the
    // first renumbering write fails.
    exec(QStringLiteral("CREATE TRIGGER no_sort BEFORE UPDATE OF sort ON book_character BEGIN SELECT RAISE(ABORT,'disk full'); END"));
    auto logic = openSort();
    ASSERT_TRUE(logic);
    EXPECT_FALSE(dbtest::run(logic->reorder(QString(), 1, 0)));
    EXPECT_EQ(toasts, QStringList{"角色排序保存失败"});
    QStringList names;
    for (const auto &c : logic->flattened()) names << c.name;
    EXPECT_EQ(names, QStringList({"林远", "苏晴"}));
    EXPECT_EQ(fired, 0);
}

TEST_F(GroupsAndSortTest, OrderAndNameSavesKeepWhatASyncStoredWhileTheDialogWasOpen)
{
    addGroup("g1", "主角", 1, 5);
    addGroup("g2", "配角", 2, 5);
    addCharacter("a", "林远", "g1", 1);
    addCharacter("b", "苏晴", "", 2);
    addCharacter("c", "魏无涯", "", 3);
    exec(QStringLiteral("UPDATE book_character SET usn=5"));
    const auto rowsOf = [](const QString &sql) {
        QStringList out;
        for (const auto &r : query(sql)) {
            QStringList cells;
            for (int i = 0; i < int(r.size()); ++i) cells << r.value(i).toString();
            out << cells.join(QLatin1Char(':'));
        }
        return out;
    };
    const QString characters = QStringLiteral("SELECT id, name, groupId, sort, usn, dirty, deletedAt>0 FROM book_character ORDER BY id");
    const QString groups = QStringLiteral("SELECT id, name, sort, usn, dirty FROM book_character_group ORDER BY id");

    // The sort dialog is open; a sync renames 苏晴 and trashes 魏无涯 from another device.
    auto sort = openSort();
    ASSERT_TRUE(sort);
    // Raw SQL leaves the open dialog with its old copy: it still lists 苏晴, and 魏无涯 as live.
    exec(QStringLiteral("UPDATE book_character SET name='苏晴晴', usn=9, dirty=0 WHERE id='b'"));
    exec(QStringLiteral("UPDATE book_character SET deletedAt=77, usn=9, dirty=0 WHERE id='c'"));
    // 魏无涯 before 苏晴: only the order goes out, onto the rows as stored now; the
    // trashed one stays in the trash, untouched.
    ASSERT_TRUE(dbtest::run(sort->reorder(QString(), 1, 0)));
    // The new order is a, c, b. Row a keeps 1 and is not written, b goes 2→3 with the synced name
    // and usn intact, and c would get 2 but keeps its 3 because it is in the trash by now.
    EXPECT_EQ(rowsOf(characters), QStringList({"a:林远:g1:1:5:0:0", "b:苏晴晴::3:9:1:0", "c:魏无涯::3:9:0:1"}));
    dbtest::run(DialogLayer::dismissAll(false));
    advance(300);

    // The group dialog is open; a sync renames 配角 and moves 主角 to the end.
    auto groupLogic = openGroups();
    ASSERT_TRUE(groupLogic);
    exec(QStringLiteral("UPDATE book_character_group SET name='配角团', usn=9, dirty=0 WHERE id='g2'"));
    exec(QStringLiteral("UPDATE book_character_group SET sort=5, usn=9, dirty=0 WHERE id='g1'"));
    // A rename writes the name alone.
    ASSERT_TRUE(dbtest::run(groupLogic->rename(QStringLiteral("g1"), QStringLiteral("主角团"))));
    // The dialog loaded g1 with sort 1 and usn 5. Writing that whole copy back would undo the
    // synced 5 and 9.
    EXPECT_EQ(rowsOf(groups), QStringList({"g1:主角团:5:9:1", "g2:配角团:2:9:0"}));
    // Listed 配角团, 主角团 now; another sync renames 主角团. Moving it first writes the
    // order alone, and only where it changes.
    exec(QStringLiteral("UPDATE book_character_group SET dirty=0"));
    exec(QStringLiteral("UPDATE book_character_group SET name='主角组', usn=10 WHERE id='g1'"));
    // Index 0 is 配角团, because the rename also brought the list up to date with the synced sorts 2
    // and 5. After the move g1 goes 5→1, while g2 lands on the 2 it already has and stays clean.
    ASSERT_TRUE(dbtest::run(groupLogic->reorder(0, 1)));
    EXPECT_EQ(rowsOf(groups), QStringList({"g1:主角组:1:10:1", "g2:配角团:2:9:0"}));
}

TEST_F(GroupsAndSortTest, ScreensInBothThemes)
{
    addGroup("g1", "主角团", 1);
    addGroup("g2", "反派", 2);
    addCharacter("a", "林远", "g1", 1);
    addCharacter("b", "苏晴", "g1", 2);
    addCharacter("c", "魏无涯", "g2", 3);
    addCharacter("d", "店小二", "", 4);
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    for (bool dark : {false, true}) {
        // The switch is a toggle, so it runs only when the current mode differs from the wanted
        // one.
        if (ThemeUtil::isDarkMode() != dark) settle(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        openSort();
        // Pending layout and paint work is flushed before the grab. The test checks only that the
        // image was saved; it compares no pixels.
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/characters_sort_%1.png").arg(theme)));
        dbtest::run(DialogLayer::dismissAll(false));
        advance(300);
        openGroups();
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/characters_groups_%1.png").arg(theme)));
        dbtest::run(DialogLayer::dismissAll(false));
        advance(300);
    }
    // The theme outlives this test, so it is put back to light for those that follow.
    if (ThemeUtil::isDarkMode()) settle(ThemeUtil::switchThemeMode());
}
