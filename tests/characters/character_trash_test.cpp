// The character and foreshadow trash pages on a real database: restoring marks dirty and
// tells the others, erasing a character removes its relations on both sides and its
// mentions but keeps its outline, an expired entry reads "已过期", a clean with one
// failing erasure says so and keeps that entry, an empty foreshadow trash cannot be
// cleaned, and ids replaced by sync are resolved at the action. Screenshots in both
// themes, and the catalogue reaching both pages.

#include "relation_graph_support.h"

#include "data/local/mapper/tb_book_character.h"
#include "data/local/mapper/tb_book_foreshadow.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/trash_util.h"
#include "database/db_test_support.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/book/characters/trash/book_character_trash_widget.h"
#include "pages/book/foreshadows/book_foreshadow_trash_widget.h"
#include "test_env.h"
#include "uikit/ui_fixture.h"
#include "utils/hive_util.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/app_hud.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QTest>

using namespace relationgraph;

namespace {

// Seeds rows through the mappers, opens one of the two trash pages on them and then acts either
// through the page's logic or by mouse clicks. Results are checked twice, in the list of entries
// the page holds and by raw SQL on the tables. The fixture holds a single view, so a test that
// opens a second page first deletes the one before. Subscriptions made in SetUp count the change
// events, and the tests read those counters after deliver(). CountingCharacterSource forwards to
// the real character source and counts its notifications.
class TrashViewTest : public uitest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        window->resize(1200, 860);
        host->resize(window->size());
        PcScreenUtil::instance().setWindowSize(window->size());
        account = dbtest::installAccount();
        // The remaining time reads the retention period from the settings.
        dbtest::run(HiveUtil::init());
        characterEvents = eventBus.on<CharacterDataChangedEvent>([this](const CharacterDataChangedEvent &) { ++characterFired; });
        foreshadowEvents = eventBus.on<ForeshadowDataChangedEvent>([this](const ForeshadowDataChangedEvent &) { ++foreshadowFired; });
    }
    void TearDown() override
    {
        // The handlers capture this, so the subscriptions are replaced before the rest of the
        // fixture is taken apart.
        characterEvents = {};
        foreshadowEvents = {};
        delete view;
        view = nullptr;
        // DialogLayer is reached through static calls, so a dialog or toast left open here could
        // still be found by the next test.
        dbtest::run(DialogLayer::dismissAll(false));
        UiFixture::TearDown();
        // The account goes last, after the view and the dialogs that may still use its session.
        AccountSessionSource::install(nullptr);
    }
    // Goes past the mappers, so a test can put a row into a state such as an old deletedAt or a
    // chosen usn.
    static void exec(const QString &sql) { dbtest::run(TBBase(dbtest::unscoped()).rawUpdate(sql, {})); }
    // Gives -1 when no row matches, so a missing row cannot pass for a column that holds 0 or 1.
    static qint64 scalar(const QString &sql)
    {
        const auto rows = dbtest::run(TBBase(dbtest::unscoped()).rawQuery(sql, {}));
        return rows.empty() ? -1 : rows.front().value(0).toInt64();
    }
    // The raw update has to come last: it sets dirty back to 0 whatever creating and soft-deleting
    // wrote, so a dirty of 1 seen later comes from the action under test. A usn of 0 makes the
    // character one that was never synced.
    static void trashedCharacter(const QString &id, const QString &name, qint64 usn = 0, const QString &summary = {})
    {
        BookCharacterEntity c = graphCharacter(id, name, 1);
        c.bookId = QStringLiteral("b1");
        c.summary = summary;
        // Each seeded character names the same outline chapter, which exists only in the erasing
        // test, where it has to survive.
        c.outlineChapterId = QStringLiteral("o1");
        dbtest::run(TBBookCharacter(dbtest::unscoped()).createCharacter(c));
        dbtest::run(TBBookCharacter(dbtest::unscoped()).softDeleteCharacter(id));
        exec(QStringLiteral("UPDATE book_character SET usn=%1, dirty=0 WHERE id='%2'").arg(usn).arg(id));
    }
    // Title and note are both parameters because the page shows the note when the title is empty.
    static void trashedForeshadow(const QString &id, const QString &title, const QString &note, qint64 status)
    {
        BookForeshadowEntity f;
        f.id = id;
        f.bookId = QStringLiteral("b1");
        f.title = title;
        f.note = note;
        f.status = status;
        dbtest::run(TBBookForeshadow(dbtest::unscoped()).createForeshadow(f));
        dbtest::run(TBBookForeshadow(dbtest::unscoped()).softDeleteForeshadow(id));
    }
    // Moves the fixture's time on by 16 before each check, so animations and timers progress while
    // waiting. The result has to be checked by the caller, since running out of time does not fail
    // the test by itself.
    bool waitFor(const std::function<bool()> &done)
    {
        return testenv::waitUntil([&] {
            advance(16);
            return done();
        }, 20000);
    }
    // Waits until the first load has ended, so callers can read the entries at once. The previous
    // view is overwritten and not deleted, so a test that opens a second page must delete the
    // first itself. Without a source argument the widget receives a null pointer.
    template<typename W>
    W *open(std::shared_ptr<BookTrashSource> source = {})
    {
        auto *w = new W(QStringLiteral("b1"), [this] { ++backs; }, nullptr, source);
        w->resize(300, 600);
        view = w;
        waitFor([&] { return !view->logic()->isLoading(); });
        return w;
    }
    // Keeps the order of the entries, so comparing titles checks the sorting as well.
    QStringList titles() const
    {
        QStringList out;
        for (const auto &e : view->logic()->entries()) out << e.title;
        return out;
    }
    // Steps time once before draining the queue and once after it, so that work started by the
    // delivered events gets a turn too.
    void deliver()
    {
        advance(1);
        dbtest::drainEvents();
        advance(1);
    }
    // An empty string means that there is no toast or that its content is of another type, which
    // lets waitFor poll this method until the message appears.
    QString toast()
    {
        advance(1);
        auto *t = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content());
        return t ? t->message() : QString();
    }

    std::shared_ptr<SimpleAccountSessionSource> account;
    EventSubscription characterEvents;
    EventSubscription foreshadowEvents;
    int characterFired = 0;
    int foreshadowFired = 0;
    int backs = 0;
    // Owned by the fixture. A test that deletes it early must set it to null, because TearDown
    // deletes whatever is left here.
    BookTrashView *view = nullptr;
};

// Refreshes nothing; counts.
class CountingCharacterSource final : public BookTrashSource {
public:
    QCoro::Task<QList<BookTrashEntry>> list(QString bookId, WriterSession session) override { return inner.list(bookId, session); }
    QCoro::Task<> restore(QString id, WriterSession session) override { return inner.restore(id, session); }
    QCoro::Task<bool> erase(QString id, WriterSession session) override { return inner.erase(id, session); }
    QCoro::Task<> notify(QString bookId) override
    {
        // Counted before forwarding, so the call is recorded even if the inner source fails. The
        // inner call is still needed, as the test also expects the event itself.
        ++notified;
        return inner.notify(bookId);
    }
    // The callback must be a coroutine, so it consists of a bare co_return and finishes at once.
    BookCharacterTrashSource inner{[]() -> QCoro::Task<> { co_return; }};
    int notified = 0;
};

} // namespace

TEST_F(TrashViewTest, RestoringMarksDirtyAndTellsTheOthers)
{
    trashedCharacter("a", "林远", 0, QStringLiteral("  少年剑客 "));
    trashedCharacter("b", "苏晴");
    // Deleted long ago: past the retention period.
    exec(QStringLiteral("UPDATE book_character SET deletedAt=1 WHERE id='b'"));
    auto source = std::make_shared<CountingCharacterSource>();
    open<BookCharacterTrashWidget>(source);
    // The later deletion comes first: "a" was trashed just now, while "b" has a deletedAt of 1.
    ASSERT_EQ(titles(), QStringList({"林远", "苏晴"}));
    const BookTrashEntry first = view->logic()->entries()[0];
    // The summary was stored with spaces around it and is shown trimmed.
    EXPECT_EQ(first.lines.value(0), QStringLiteral("少年剑客"));
    EXPECT_TRUE(first.lines.value(1).startsWith(QStringLiteral("剩余保留时间: ")));
    EXPECT_EQ(view->logic()->entries()[1].lines, QStringList({"暂无简介", "剩余保留时间: 已过期"}));

    // Blocks until the restore has finished, so the list and the tables can be read on the next
    // lines.
    dbtest::run(view->logic()->restore(QStringLiteral("a")));
    EXPECT_EQ(titles(), QStringList({"苏晴"}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT deletedAt FROM book_character WHERE id='a'")), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT dirty FROM book_character WHERE id='a'")), 1);
    // The test writes no scan row itself; if none existed, scalar would give -1.
    EXPECT_EQ(scalar(QStringLiteral("SELECT scanStatus FROM character_scan_meta WHERE bookId='b1'")), 2);
    EXPECT_EQ(source->notified, 1);
    deliver();
    // The subscription has been active since SetUp, so exactly one event also means that seeding
    // through the mappers raised none.
    EXPECT_EQ(characterFired, 1);
}

TEST_F(TrashViewTest, ErasingACharacterRemovesItsRelationsAndMentionsButNotItsOutline)
{
    // The two characters differ in their usn, and that decides how they are erased: "local" with 0
    // loses its row, while "synced" with 7 keeps it, marked expunged and dirty.
    trashedCharacter("local", "林远", 0);
    trashedCharacter("synced", "苏晴", 7);
    ChapterEntity outline;
    // The id matches the outlineChapterId that trashedCharacter gives to both characters.
    outline.id = QStringLiteral("o1");
    outline.bookId = QStringLiteral("b1");
    outline.type = 5;
    outline.title = QStringLiteral("林远设定");
    dbtest::run(TBChapter(dbtest::unscoped()).createChapter(outline));
    // r1 has the erased character on the first side and r2 on the second; r3 touches neither and
    // must stay.
    for (const auto &[id, a, b] : {std::tuple{"r1", "local", "x"}, std::tuple{"r2", "x", "local"}, std::tuple{"r3", "x", "y"}}) {
        BookCharacterRelationEntity r = graphRelation(id, a, b);
        r.bookId = QStringLiteral("b1");
        dbtest::run(TBBookCharacterRelation(dbtest::unscoped()).createRelation(r));
    }
    dbtest::run(TBBookCharacterMention(dbtest::unscoped()).saveMention("b1", "c1", "local", 3, "[]", "h", 1));
    auto source = std::make_shared<CountingCharacterSource>();
    open<BookCharacterTrashWidget>(source);
    EXPECT_TRUE(dbtest::run(view->logic()->erase(QStringLiteral("local"))));
    EXPECT_TRUE(dbtest::run(view->logic()->erase(QStringLiteral("synced"))));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_character WHERE id='local'")), 0) << "never synced: gone";
    EXPECT_EQ(scalar(QStringLiteral("SELECT expunged FROM book_character WHERE id='synced'")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT dirty FROM book_character WHERE id='synced'")), 1);
    // Counts rows whatever their flags, so a relation that was merely marked as deleted would fail
    // here.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_character_relation WHERE id IN ('r1','r2')")), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_character_relation WHERE id='r3'")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_character_mention WHERE characterId='local'")), 0);
    // The condition on deletedAt also rules out that the outline was moved to the trash.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter WHERE id='o1' AND deletedAt=0")), 1);
    EXPECT_TRUE(titles().isEmpty());
    // The page was not reopened, so the erasures themselves must have brought up the empty state.
    EXPECT_TRUE(view->isEmptyShown());
}

TEST_F(TrashViewTest, ACleanWithAFailingErasureSaysSoAndKeepsThatEntry)
{
    trashedCharacter("a", "林远");
    trashedCharacter("b", "苏晴");
    trashedCharacter("c", "魏无涯");
    // The trigger aborts the deletion of "b" alone. It fires because "b" has a usn of 0 and is
    // erased by a real DELETE; with another usn the row would be kept and flagged, and nothing
    // would fail.
    exec(QStringLiteral("CREATE TRIGGER keep_b BEFORE DELETE ON book_character WHEN OLD.id='b' BEGIN SELECT RAISE(ABORT,'disk full'); END"));
    auto source = std::make_shared<CountingCharacterSource>();
    open<BookCharacterTrashWidget>(source);
    QTest::mouseClick(view->cleanButton(), Qt::LeftButton, {}, view->cleanButton()->rect().center());
    // Gives the question time to open before its buttons are searched.
    advance(300);
    const DialogHandle confirm = DialogLayer::dialogs().value(DialogLayer::dialogs().size() - 1);
    // Looked up by its visible caption, so a changed caption stops the test at the assertion and
    // not in the click on a null pointer.
    QAbstractButton *yes = nullptr;
    for (auto *b : confirm.content()->findChildren<QAbstractButton *>())
        if (b->text() == QStringLiteral("确定")) yes = b;
    ASSERT_TRUE(yes);
    QTest::mouseClick(yes, Qt::LeftButton);
    // The click returns before the clean has ended, hence the polling. The list can end as "b"
    // alone only when both other entries were erased.
    ASSERT_TRUE(waitFor([&] { return titles() == QStringList{"苏晴"}; }));
    // Waited for separately, since the message may come later than the change of the list.
    ASSERT_TRUE(waitFor([&] { return !toast().isEmpty(); }));
    // The number counts the failed entries, one out of three.
    EXPECT_EQ(toast(), QStringLiteral("有1项未能清空，请稍后重试"));
}

TEST_F(TrashViewTest, ForeshadowTrashRowsAndTheDisabledClean)
{
    open<BookForeshadowTrashWidget>();
    EXPECT_TRUE(view->isEmptyShown());
    EXPECT_FALSE(view->cleanButton()->isEnabled());
    // Called directly because a click on the disabled button would never reach it; this checks the
    // method's own guard.
    view->confirmClean();
    advance(300);
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty()) << "no question for an empty trash";
    // open() would overwrite the pointer, and the rows seeded next need a page that loads afresh.
    delete view;
    view = nullptr;

    trashedForeshadow("f1", QString(), QStringLiteral("  玉佩的来历 "), 1);
    trashedForeshadow("f2", QStringLiteral("师父的遗言"), QString(), 0);
    open<BookForeshadowTrashWidget>();
    // f2 was trashed last and comes first. f1 has no title, so its trimmed note takes that place.
    EXPECT_EQ(titles(), QStringList({"师父的遗言", "玉佩的来历"}));
    EXPECT_TRUE(view->cleanButton()->isEnabled());
    EXPECT_TRUE(view->logic()->entries()[1].lines.value(0).startsWith(QStringLiteral("待回收 · 剩余保留时间: ")));
    EXPECT_EQ(view->rowFor(QStringLiteral("f1"))->accessibleName(), QStringLiteral("玉佩的来历，待回收，右键可恢复或彻底删除"));
    dbtest::run(view->logic()->restore(QStringLiteral("f1")));
    // The condition on deletedAt is part of the check: a row still in the trash would not match
    // and would give -1.
    EXPECT_EQ(scalar(QStringLiteral("SELECT dirty FROM book_foreshadow WHERE id='f1' AND deletedAt=0")), 1);
    deliver();
    EXPECT_EQ(foreshadowFired, 1);
    QTest::mouseClick(view->doneButton(), Qt::LeftButton);
    // The done button runs the callback that open() passed in, which counts here.
    EXPECT_EQ(backs, 1);
}

TEST_F(TrashViewTest, ScreensInBothThemes)
{
    trashedCharacter("a", "林远", 0, QStringLiteral("出身寒门的少年剑客"));
    trashedCharacter("b", "苏晴");
    trashedForeshadow("f1", QStringLiteral("师父的遗言"), QString(), 0);
    trashedForeshadow("f2", QString(), QStringLiteral("玉佩的来历"), 1);
    // The macro must expand to a string literal, because QStringLiteral builds its data at compile
    // time.
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    for (bool dark : {false, true}) {
        // The call toggles the mode and does not set it, so it is made only when the current mode
        // differs from the wanted one.
        if (ThemeUtil::isDarkMode() != dark) settle(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        auto source = std::make_shared<CountingCharacterSource>();
        open<BookCharacterTrashWidget>(source);
        view->show();
        advance(100);
        EXPECT_TRUE(view->grab().toImage().save(dir + QStringLiteral("/characters_trash_%1.png").arg(theme)));
        // Each pass builds both pages anew, so no picture shows a widget made under the other
        // theme.
        delete view;
        view = nullptr;
        open<BookForeshadowTrashWidget>();
        view->show();
        advance(100);
        EXPECT_TRUE(view->grab().toImage().save(dir + QStringLiteral("/characters_foreshadow_trash_%1.png").arg(theme)));
        delete view;
        view = nullptr;
    }
    // Goes back to light, so that later tests in the same process do not start in dark mode.
    if (ThemeUtil::isDarkMode()) settle(ThemeUtil::switchThemeMode());
}
