// The memo page on the guest's real database file, offscreen: what it writes while the
// author types and switches notes, what it leaves alone, and how it is reached from the
// desk.

#include "await.h"
#include "toast_log.h"
#include "virtual_time.h"

#include "core/async.h"
#include "core/json/json.h"
#include "data/local/account_session_source.h"
#include "data/local/mapper/tb_memo_asset.h"
#include "data/local/mapper/tb_memo_note.h"
#include "data/sync/sync_identity_repair_result.h"
#include "images/image_fixtures.h"
#include "data/local/writer_session.h"
#include "data/trash_util.h"
#include "data/memo/memo_image_reference_util.h"
#include "data/memo/memo_image_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/bookshelf/bookshelf_container_page.h"
#include "pages/bookshelf/logics/bookshelf_environment.h"
#include "pages/memo/memo_editor_components.h"
#include "pages/memo/memo_editor_settings.h"
#include "pages/memo/memo_note_list_view.h"
#include "pages/memo/memo_page.h"
#include "pages/memo/toolbar/memo_toolbar.h"
#include "platform/file_dialog_service.h"
#include "richtext/delta.h"
#include "richtext/rich_text_controller.h"
#include "richtext/rich_text_view.h"
#include "utils/file_util.h"
#include "utils/hive_util.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/app_hud.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include "widget/image/desktop_image_preview_dialog.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Answers the picture chooser: a path, nothing (cancelled) or a failure.
class MemoPageFileDialogs final : public FileDialogService {
public:
    std::optional<QString> answer;
    // Checked before the answer, so a case that sets both still throws. The flag stays up until a
    // test lowers it again.
    bool fail = false;
    QCoro::Task<std::optional<QString>> getSaveLocation(QString, QList<FileTypeGroup>, QString) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> openFile(QList<FileTypeGroup> groups, QString) override
    {
        // Noted before the throw, so a test can also see which file types were asked for when the
        // chooser fails.
        lastGroups = groups;
        if (fail) throw std::runtime_error("no portal");
        // The answer is not used up by a call: a second pick without a new answer gets the same
        // path again.
        std::optional<QString> copy = answer;
        co_return copy;
    }
    // The file types of the last openFile call. The list starts empty, so a non-empty one shows
    // that the page did ask the chooser.
    QList<FileTypeGroup> lastGroups;
};

// The account of a test: ready, in session 1.
MemoPageEnvironment memoTestEnvironment()
{
    // The answers are fixed. Since isSyncing stays false here, the tests make the page believe in
    // a running sync through events alone, and the session stays 1 for the page even where a test
    // raises the generation underneath.
    MemoPageEnvironment environment;
    environment.canOpenLocalContent = [] { return true; };
    environment.sessionGeneration = [] { return qint64(1); };
    environment.isSyncing = [] { return false; };
    return environment;
}

// One window with one page in it, on a database that the tests also write with plain SQL. The page
// is not told of such a write, so a test can play another device: change a row behind the page,
// then fire the event that would announce it, or leave the event out to see what a save does to a
// row the page has not read again.
class MemoPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Virtual time goes in before the rest of the set-up, so what is created below already
        // runs on it and the tests need not wait for real timers.
        vt = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        host = new DialogLayerHost(window.get());
        host->setGeometry(0, 0, 1200, 800);
        // Told by hand, with the size the window and the host were given above, so that the three
        // agree.
        PcScreenUtil::instance().setWindowSize(window->size());
        window->show();
        // A widget has the keyboard focus only in an active window. The hasFocus checks and the
        // keys sent to the window itself depend on this.
        QApplication::setActiveWindow(window.get());
        HUDUtil::init();
        // Every statement that rewrites a note leaves a row here.
        exec(QStringLiteral("CREATE TABLE IF NOT EXISTS memo_note_writes(id TEXT)"));
        // SQLite runs the trigger for each updated row, even when the new values equal the old
        // ones. Inserts are not counted, so seeding leaves no trace; an UPDATE made by a test is
        // counted like one made by the page. A refused UPDATE leaves no row here, and a renamed
        // note is counted under its new id.
        exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS memo_note_written AFTER UPDATE ON memo_note "
                            "BEGIN INSERT INTO memo_note_writes VALUES(new.id); END"));
    }

    void TearDown() override
    {
        // Lets the work the test left behind run while the page still exists.
        pump();
        // The page is a child of the window and is deleted with it, so the page pointer must not
        // be used after this line.
        window.reset();
        // A page can still save as it goes, as the test of the last save shows. That work gets its
        // turn here, before the next test starts.
        vt->runPending();
        // The trash's clean-up (run when the trash opens, and on its timer) ends before the
        // test's singletons go.
        testenv::pumpFrames(*vt, [] { return !TrashUtil::instance().isCleaning(); });
    }

    // Runs a statement to its end before returning, schema changes included. The page learns
    // nothing of it, so what is on screen stays as it was until an event or a reload.
    static void exec(const QString &sql, core::SqlArgs args = {})
    {
        testenv::await(TBBase(WriterSession::unscoped()).rawUpdate(sql, std::move(args)));
    }
    static core::SqlRows rows(const QString &sql, core::SqlArgs args = {})
    {
        return testenv::await(TBBase(WriterSession::unscoped()).rawQuery(sql, std::move(args)));
    }
    // COUNT gives one row even when nothing matches, so front() holds for a note that was not
    // written and the result is then 0.
    static qint64 writes(const QString &id)
    {
        return rows(QStringLiteral("SELECT COUNT(*) FROM memo_note_writes WHERE id=?"), core::sqlArgs(id))
            .front()
            .value(0)
            .toInt64();
    }
    // For a note whose row exists; a trashed one is found as well. Where the row may have been
    // deleted, the tests query with rows() instead.
    static MemoNoteEntity stored(const QString &id)
    {
        return testenv::await(TBMemoNote(WriterSession::unscoped()).findMemoNote(id)).value();
    }
    // The note looks like one that came from a sync: usn 5 and not dirty. Its plain text is left
    // empty on purpose of the checks, so a filled one later proves that a save wrote it.
    static void seed(const QString &id, const QString &title, const QString &body, qint64 updatedAt)
    {
        exec(QStringLiteral("INSERT INTO memo_note(id, groupId, title, contentDelta, plainText, pinnedAt, usn, dirty, "
                            "expunged, createdAt, updatedAt, deletedAt) VALUES(?, '', ?, ?, '', 0, 5, 0, 0, 1, ?, 0)"),
             core::sqlArgs(id, title, body, updatedAt));
    }
    // Gives the smallest valid body: textBody("正文") is [{"insert":"正文\n"}]. The line break at the
    // end belongs to the document, which is why the controller's plain text later reads "正文\n"; an
    // empty text still gives a body of one empty line.
    static QString textBody(const QString &text)
    {
        core::Json delta = core::Json::array();
        delta.push_back(core::Json{{"insert", (text + QLatin1Char('\n')).toStdString()}});
        return QString::fromStdString(delta.dump());
    }

    MemoPage *showPage()
    {
        // Notes are seeded before this call, since the wait below compares the list with the rows
        // in the database. The window is passed as the parent and so deletes the page, unless a
        // test deletes it earlier.
        page = new MemoPage([] {}, window.get(), memoTestEnvironment());
        page->setGeometry(0, 0, 1200, 800);
        page->show();
        // Waits until the list has as many entries as there are notes outside the trash. The
        // result is not checked: if the list does not fill in time, the test goes on and its own
        // checks fail.
        pump([&] { return int(page->listedIds().size()) == int(rows(QStringLiteral("SELECT id FROM memo_note WHERE deletedAt=0")).size()); });
        return page;
    }
    void open(const QString &id)
    {
        // Started without awaiting, then followed through the page's state. Use this for a switch
        // that is meant to succeed; where the page should refuse to leave a note, the tests call
        // selectNote themselves, because the wait below would run to its limit.
        core::spawnDetached(page->selectNote(id), QStringLiteral("test"));
        pump([&] { return page->state().current && page->state().current->id == id; });
        // The new note is current at this point; this gives the work that follows the switch time
        // to run before the test looks at the result.
        pump();
    }
    // A sync run that pulled memo notes, from its start to its end.
    static void syncTouchingMemos()
    {
        eventBus.fire(SyncStateUpdateEvent(QStringLiteral("同步中"), SyncStatus::started));
        SyncStateUpdateDetails pulled;
        pulled.syncDataDirection = SyncDataDirection::pull;
        pulled.syncDataCategory = SyncDataCategory::memoNote;
        // The category travels with this middle event alone. The start and the end do not name it,
        // so the page has to remember until the end that memos were touched.
        eventBus.fire(SyncStateUpdateEvent(QStringLiteral("同步中"), SyncStatus::syncing, pulled));
        eventBus.fire(SyncStateUpdateEvent(QStringLiteral("同步完成"), SyncStatus::finished));
    }
    QPoint listRowInWindow(int row)
    {
        MemoNoteListView *list = page->noteList();
        // The row's rectangle is in the coordinates of the list's viewport, while the clicks go to
        // the window, so the centre is mapped over. The row must exist in the list.
        return list->viewport()->mapTo(window.get(), list->noteRect(page->listedIds().value(row)).center());
    }
    void typeTitle(const QString &keys)
    {
        // Setting the focus this way selects nothing, so the keys add to the title at the cursor:
        // "甲" and "x" give "甲x". No time passes here, so the edit may still be unsaved on return.
        page->titleField()->setFocus();
        QTest::keyClicks(page->titleField(), keys);
    }

    // Runs the event loop on virtual time and notes every toast that showed.
    bool pump(const std::function<bool()> &done = {}, int limitMs = 10000)
    {
        // Returns whether the condition was met within the limit of virtual milliseconds. Toasts
        // are collected in the frame callback, so one that shows and fades during the wait is
        // still caught. Awaiting a task directly collects none, which is why the tests pump after
        // an await before they look at the toasts.
        return testenv::pumpFrames(*vt, done, limitMs, [this] { noteToasts(); });
    }
    void noteToasts()
    {
        // Runs once per frame, while a toast stays up for many frames. The log keeps what it has
        // already seen, so a toast counts once and the tests can ask for an exact number.
        toastLog.note(toasts);
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<QWidget> window;
    DialogLayerHost *host = nullptr;
    // Set by showPage, or by a test that builds its own page; null until then. A test that deletes
    // the page early must reset or replace this pointer.
    MemoPage *page = nullptr;
    testenv::ToastLog toastLog;
    // The toasts seen so far, in the order they showed. Tests that run several cases clear it
    // between them, so that an earlier case's toast cannot pass for a later one's.
    QStringList toasts;
};

TEST_F(MemoPageTest, TypingWritesOnceAndTypingThenDeletingAtMostTwice)
{
    seed(QStringLiteral("a"), QStringLiteral("甲"), textBody(QStringLiteral("正文")), 100);
    seed(QStringLiteral("b"), QStringLiteral("乙"), textBody(QStringLiteral("正文")), 90);
    showPage();

    open(QStringLiteral("a"));
    typeTitle(QStringLiteral("x"));
    // One key and then time to settle: the page saves by itself, without the note being left.
    pump();
    EXPECT_EQ(writes(QStringLiteral("a")), 1);
    const MemoNoteEntity typed = stored(QStringLiteral("a"));
    EXPECT_EQ(typed.title, QStringLiteral("甲x"));
    EXPECT_EQ(typed.dirty, 1);
    // The seeded plain text was empty, so this also shows that a save of the title alone fills in
    // the text taken from the body.
    EXPECT_EQ(typed.plainText, QStringLiteral("正文"));
    EXPECT_EQ(page->listedIds().value(0), QStringLiteral("a"))
        << "the edited note is listed first";

    open(QStringLiteral("b"));
    typeTitle(QStringLiteral("y"));
    // The title is "乙" again, but two edits were made. No time passes between the keys, and the
    // note is left right after them.
    QTest::keyClick(page->titleField(), Qt::Key_Backspace);
    open(QStringLiteral("a"));
    // An upper bound, because the two edits may be saved together or one by one. What must hold is
    // that the stored title ends as it began.
    EXPECT_LE(writes(QStringLiteral("b")), 2);
    EXPECT_EQ(stored(QStringLiteral("b")).title, QStringLiteral("乙"));
}

TEST_F(MemoPageTest, TheTitleTakesAtMostFortyCharacters)
{
    // With 39 characters there is room for exactly one more: of "ab" the "a" becomes the fortieth
    // and the "b" is dropped.
    seed(QStringLiteral("a"), QString(39, QChar(u'字')), textBody(QStringLiteral("正文")), 100);
    showPage();
    open(QStringLiteral("a"));
    // Puts the cursor behind the last character without selecting the title, so that the keys add
    // to it and do not replace it.
    page->titleField()->end(false);
    typeTitle(QStringLiteral("ab"));
    pump();
    EXPECT_EQ(page->titleField()->text(), QString(39, QChar(u'字')) + QLatin1Char('a'));
    EXPECT_EQ(stored(QStringLiteral("a")).title, QString(39, QChar(u'字')) + QLatin1Char('a'));
}

TEST_F(MemoPageTest, OpeningAndLeavingANoteWritesNothing)
{
    // The name serves as the note's id as well as the label of a failure.
    struct Case {
        QString name;
        QString body;
        bool readOnly;
    };
    const Case cases[] = {
        {QStringLiteral("plain"), textBody(QStringLiteral("一行字")), false},
        // Written by another client: keys in another order, spaces between them.
        {QStringLiteral("otherOrder"),
         QStringLiteral(R"([ {"attributes": {"bold": true}, "insert": "粗"}, {"insert": "\n"} ])"), false},
        {QStringLiteral("empty"), QString(), false},
        // Not a document at all: shown as text, read-only, never written.
        {QStringLiteral("unreadable"), QStringLiteral(R"({"ops": [ broken)"), true},
    };
    for (const Case &c : cases) seed(c.name, QStringLiteral("标题"), c.body, 500);
    seed(QStringLiteral("other"), QStringLiteral("别的"), textBody(QStringLiteral("x")), 10);
    showPage();

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Taken before the note is opened, so that a change made by opening counts as much as one
        // made by leaving.
        const MemoNoteEntity before = stored(c.name);
        open(c.name);
        EXPECT_EQ(page->controller()->isReadOnly(), c.readOnly);
        EXPECT_EQ(page->titleField()->isReadOnly(), c.readOnly);
        if (c.readOnly) {
            // This note has no plain text stored, so its raw body is what the page shows. When
            // there is a plain text, that is shown instead, as a later test checks.
            EXPECT_TRUE(page->controller()->plainText().contains(QStringLiteral("broken")));
            // Even keys reach nothing.
            page->editor()->setFocus();
            QTest::keyClicks(page->editor(), QStringLiteral("z"));
        }
        // Leaving is the moment at which the page would save, so the comparison comes after the
        // switch.
        open(QStringLiteral("other"));
        const MemoNoteEntity after = stored(c.name);
        EXPECT_EQ(writes(c.name), 0);
        // Compared byte by byte. Reading the body with the odd key order and writing it out again
        // would keep its meaning but change these bytes, and a note that was merely read would
        // then look edited.
        EXPECT_EQ(after.contentDelta.toUtf8(), before.contentDelta.toUtf8());
        EXPECT_EQ(after.updatedAt, before.updatedAt);
        EXPECT_EQ(after.dirty, before.dirty);
    }
    // Three of the four notes can be read, so one warning is due in the whole run.
    EXPECT_EQ(toasts.count(QStringLiteral("这条备忘录的内容无法识别，已以只读方式打开")), 1);
}

TEST_F(MemoPageTest, AFailedSaveKeepsTheNoteOpenAndToastsOnce)
{
    seed(QStringLiteral("a"), QStringLiteral("甲"), textBody(QStringLiteral("正文")), 100);
    seed(QStringLiteral("b"), QStringLiteral("乙"), textBody(QStringLiteral("正文")), 90);
    seed(QStringLiteral("c"), QStringLiteral("丙"), textBody(QStringLiteral("正文")), 80);
    showPage();
    open(QStringLiteral("a"));

    // SQLite aborts each UPDATE of a note from here on, as a full disk would make it fail. Reading
    // still works, so the page can load the other notes and the refusal must come from the failed
    // save.
    exec(QStringLiteral("CREATE TRIGGER memo_note_refused BEFORE UPDATE ON memo_note "
                         "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    typeTitle(QStringLiteral("x"));
    pump();
    // Calls selectNote directly, since the switch is expected not to happen. It is tried twice to
    // show that a repeated failure does not bring a second message.
    core::spawnDetached(page->selectNote(QStringLiteral("b")), QStringLiteral("test"));
    pump();
    core::spawnDetached(page->selectNote(QStringLiteral("b")), QStringLiteral("test"));
    pump([&] { return toasts.contains(QStringLiteral("备忘录保存失败，请重试")); });
    pump();
    // Opening B would drop the unsaved title of A, so a switch must wait for a successful save.
    EXPECT_EQ(page->state().current->id, QStringLiteral("a"));
    EXPECT_EQ(page->titleField()->text(), QStringLiteral("甲x")) << "nothing the author typed is dropped";
    // The save after the key and those before the switches failed, yet the author is told once.
    EXPECT_EQ(toasts.count(QStringLiteral("备忘录保存失败，请重试")), 1);

    // The disk recovers: B then C clicked at once opens C only, after A is saved.
    exec(QStringLiteral("DROP TRIGGER memo_note_refused"));
    // Both switches start before the event loop runs again, so the second request overtakes the
    // first while A is still being saved.
    core::spawnDetached(page->selectNote(QStringLiteral("b")), QStringLiteral("test"));
    core::spawnDetached(page->selectNote(QStringLiteral("c")), QStringLiteral("test"));
    pump([&] { return page->state().current && page->state().current->id == QLatin1String("c"); });
    pump();
    EXPECT_EQ(page->state().current->id, QStringLiteral("c"));
    EXPECT_EQ(page->titleField()->text(), QStringLiteral("丙"));
    // The edit that could not be saved earlier was kept in the page and went into the database
    // before the switch.
    EXPECT_EQ(stored(QStringLiteral("a")).title, QStringLiteral("甲x"));
}

TEST_F(MemoPageTest, SyncAndAccountChangesReachTheOpenNote)
{
    seed(QStringLiteral("a"), QStringLiteral("甲"), textBody(QStringLiteral("正文")), 100);
    seed(QStringLiteral("b"), QStringLiteral("乙"), textBody(QStringLiteral("正文")), 90);
    showPage();
    open(QStringLiteral("a"));

    // Another client moved the open note to a group: the next save keeps that group.
    exec(QStringLiteral("UPDATE memo_note SET groupId='g2' WHERE id='a'"));
    syncTouchingMemos();
    // The new group has to be in the page's state before the next key is typed; otherwise the
    // check below would show what a save does with an old state and not what the sync brought.
    ASSERT_TRUE(pump([&] { return page->state().current && page->state().current->groupId == QLatin1String("g2"); }));
    pump();
    ASSERT_TRUE(page->state().current.has_value());
    typeTitle(QStringLiteral("x"));
    // The line number in the message tells which of this test's waits ran out.
    EXPECT_TRUE(pump([&] { return stored(QStringLiteral("a")).title == QStringLiteral("甲x"); })) << __LINE__;
    EXPECT_EQ(stored(QStringLiteral("a")).groupId, QStringLiteral("g2"));
    EXPECT_EQ(stored(QStringLiteral("a")).title, QStringLiteral("甲x"));

    // Another client rewrote the unedited open note: the editor shows its text.
    exec(QStringLiteral("UPDATE memo_note SET title='甲改' WHERE id='a'"));
    syncTouchingMemos();
    // The earlier edit is saved by now, so there is nothing of the author's to protect and the
    // title may be replaced.
    EXPECT_TRUE(pump([&] { return page->titleField()->text() == QStringLiteral("甲改"); })) << __LINE__;
    EXPECT_EQ(page->titleField()->text(), QStringLiteral("甲改"));

    // Trashed elsewhere: the editor closes and the note leaves the list.
    exec(QStringLiteral("UPDATE memo_note SET deletedAt=5 WHERE id='a'"));
    syncTouchingMemos();
    // Of the two notes seeded, "b" is the one left.
    EXPECT_TRUE(pump([&] { return !page->state().current && int(page->listedIds().size()) == 1; })) << __LINE__;
    EXPECT_FALSE(page->state().current.has_value());
    EXPECT_EQ(int(page->listedIds().size()), 1);

    // Another account: the open note closes and the list is read again.
    open(QStringLiteral("b"));
    // Added without telling the page. A list of two after the logout, "b" and "c", therefore
    // proves that the list was read again and not just that the editor closed.
    seed(QStringLiteral("c"), QStringLiteral("丙"), textBody(QStringLiteral("正文")), 80);
    eventBus.fire(LogoutSuccessEvent{});
    EXPECT_TRUE(pump([&] { return !page->state().current && int(page->listedIds().size()) == 2; })) << __LINE__;
    EXPECT_FALSE(page->state().current.has_value());
    EXPECT_EQ(int(page->listedIds().size()), 2);
}

// A run that touched memos reads the open note again however it ended: one that stops
// with an error (a row left behind is enough) may have replaced the note's row already.
TEST_F(MemoPageTest, TheOpenNoteIsReadAgainAfterEveryRunThatTouchedMemos)
{
    seed(QStringLiteral("a"), QStringLiteral("甲"), textBody(QStringLiteral("正文")), 100);
    showPage();
    open(QStringLiteral("a"));
    // Each case is a run with one category and one way to end; readAgain says whether the open
    // note should take over the database's title.
    struct Case {
        const char *name;
        std::optional<SyncDataCategory> category;
        SyncStatus end;
        bool readAgain;
    };
    const Case cases[] = {
        {"books only", SyncDataCategory::chapter, SyncStatus::finished, false},
        {"memos, then an error", SyncDataCategory::memoNote, SyncStatus::error, true},
        {"memos, then the end", SyncDataCategory::memoNote, SyncStatus::finished, true},
    };
    int serial = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a title of its own, "云端1" to "云端3", so a title left from an earlier case
        // cannot pass for a fresh read.
        const QString cloud = QStringLiteral("云端%1").arg(++serial);
        exec(QStringLiteral("UPDATE memo_note SET title=? WHERE id='a'"), core::sqlArgs(cloud));
        // What the page shows before the run. For the books case this must stay, although the
        // database already holds another title.
        const QString before = page->titleField()->text();
        eventBus.fire(SyncStateUpdateEvent(QString(), SyncStatus::started));
        SyncStateUpdateDetails details;
        details.syncDataCategory = c.category;
        eventBus.fire(SyncStateUpdateEvent(QString(), SyncStatus::syncing, details));
        eventBus.fire(SyncStateUpdateEvent(QString(), c.end));
        // Not asserted, because the books case expects the title not to arrive; there the wait
        // runs to its limit and gives the page full time to get it wrong.
        pump([&] { return page->titleField()->text() == cloud; });
        pump();
        EXPECT_EQ(page->titleField()->text(), c.readAgain ? cloud : before);
        // The mark that memos were touched must be down after each run, however it ended, or the
        // next run would start with it.
        EXPECT_FALSE(page->state().memoSyncPending);
    }
}

TEST_F(MemoPageTest, AVisibilityChangeThatAltersTheDisplayReadsTheListAgain)
{
    seed(QStringLiteral("a"), QStringLiteral("甲"), textBody(QStringLiteral("正文")), 100);
    showPage();
    // Seeded after the list was read, so the length of the list tells whether it was read again: 1
    // means no, 2 means yes.
    seed(QStringLiteral("b"), QStringLiteral("乙"), textBody(QStringLiteral("正文")), 90);
    // False stands for a change that leaves the display as it is, so the new note must not appear
    // yet.
    eventBus.fire(ContentVisibilityChangedEvent(false));
    pump();
    EXPECT_EQ(int(page->listedIds().size()), 1);
    eventBus.fire(ContentVisibilityChangedEvent(true));
    EXPECT_TRUE(pump([&] { return int(page->listedIds().size()) == 2; }));
}

TEST_F(MemoPageTest, PointerInputIsIgnoredWhileASyncRuns)
{
    seed(QStringLiteral("a"), QStringLiteral("甲"), textBody(QStringLiteral("正文")), 100);
    showPage();
    // The start of a run without its end leaves the page in the syncing state for the checks
    // below.
    eventBus.fire(SyncStateUpdateEvent(QStringLiteral("同步中"), SyncStatus::started));
    pump();
    EXPECT_TRUE(page->syncShield()->isVisible());
    const QPoint row = listRowInWindow(0);
    // childAt returns the topmost widget at the point, so this shows that the shield lies over the
    // list and takes the clicks.
    EXPECT_EQ(window->childAt(row), page->syncShield());
    // Sent to the window and not to the list, so Qt finds the target by position as it does for a
    // real mouse. A click sent to the list itself would bypass the shield.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, row);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      page->moreButton()->mapTo(window.get(), QPoint(5, 5)));
    pump();
    EXPECT_FALSE(page->state().current.has_value());
    EXPECT_EQ(rows(QStringLiteral("SELECT id FROM memo_note")).size(), 1u) << "no note was created";

    eventBus.fire(SyncStateUpdateEvent(QStringLiteral("同步完成"), SyncStatus::finished));
    pump();
    EXPECT_FALSE(page->syncShield()->isVisible());
    // The same place as before, now without the shield: the row opens, so the earlier click was
    // held back and did not simply miss.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, listRowInWindow(0));
    ASSERT_TRUE(pump([&] { return page->state().current.has_value(); }));
    EXPECT_EQ(page->state().current->id, QStringLiteral("a"));
}

TEST_F(MemoPageTest, AnIdentityRepairKeepsTheNoteOpenWithItsImages)
{
    core::Json body = core::Json::array();
    // The body is a line of text, the picture and the line break that ends the picture's line. The
    // picture is named by its asset id, so a renamed asset also needs a changed body.
    body.push_back(core::Json{{"insert", "看图\n"}});
    body.push_back(core::Json{{"insert", core::Json{{"image", "memo-image://as1"}}}});
    body.push_back(core::Json{{"insert", "\n"}});
    seed(QStringLiteral("a"), QStringLiteral("甲"), QString::fromStdString(body.dump()), 100);
    exec(QStringLiteral("INSERT INTO memo_asset(id, noteId, qiniuKey, localPath, mimeType, sizeBytes, sha256, width, "
                         "height, status, usn, dirty, expunged, createdAt, updatedAt, deletedAt) VALUES('as1', 'a', "
                         "'', 'memo/a/as1.png', 'image/png', 1, '', 10, 10, 0, 1, 0, 0, 1, 1, 0)"));
    showPage();
    open(QStringLiteral("a"));
    // The picture must be known to the page under its old id first; otherwise the check after the
    // repair would prove nothing.
    ASSERT_EQ(page->state().currentAssets.size(), 1);
    // Typed after the sync's own flush: saved under the new id before the note is shown again.
    typeTitle(QStringLiteral("x"));

    // The sync engine renamed the note and its image in the database.
    exec(QStringLiteral("UPDATE memo_note SET id='a2', contentDelta=replace(contentDelta, 'as1', 'as2') WHERE id='a'"));
    // Both ends of the link change, the asset's id and the note it belongs to, as well as the
    // path. The page still holds "a" and "as1" at this point.
    exec(QStringLiteral("UPDATE memo_asset SET id='as2', noteId='a2', localPath='memo/a2/as2.png' WHERE id='as1'"));
    // The repair maps old ids to new ones for each kind of row. The title's "x" was typed without
    // time to settle, so the page has to save it under "a2"; a save under "a" would find no row.
    testenv::await(page->handleIdentityRepair(SyncIdentityRepairResult(
        {{QStringLiteral("memoNote"), {{QStringLiteral("a"), QStringLiteral("a2")}}},
         {QStringLiteral("memoAsset"), {{QStringLiteral("as1"), QStringLiteral("as2")}}}})));
    pump();
    ASSERT_TRUE(page->state().current.has_value());
    EXPECT_EQ(page->state().current->id, QStringLiteral("a2"));
    ASSERT_EQ(page->state().currentAssets.size(), 1);
    EXPECT_EQ(page->state().currentAssets.front().id, QStringLiteral("as2"));
    // The open document must name the new asset too, or the next save would write the old
    // reference back.
    EXPECT_TRUE(page->controller()->toJson().contains(QStringLiteral("memo-image://as2")));
    EXPECT_EQ(page->titleField()->text(), QStringLiteral("甲x"));
    // The stored title shows that the pending key reached the renamed row.
    EXPECT_EQ(stored(QStringLiteral("a2")).title, QStringLiteral("甲x"));
    EXPECT_EQ(page->listedIds().value(0), QStringLiteral("a2"));

    // Kinds the page does not show change nothing.
    const qint64 generation = page->state().selectionGeneration;
    testenv::await(page->handleIdentityRepair(
        SyncIdentityRepairResult({{QStringLiteral("chapter"), {{QStringLiteral("c1"), QStringLiteral("c2")}}}})));
    // The generation belongs to the selection; as it has not moved, the page did not select the
    // note anew for a kind it does not show.
    EXPECT_EQ(page->state().selectionGeneration, generation);
}

TEST_F(MemoPageTest, TheTrashOpensNotesReadOnlyAndSavesNothing)
{
    seed(QStringLiteral("live"), QStringLiteral("在用"), textBody(QStringLiteral("正文")), 100);
    seed(QStringLiteral("gone"), QStringLiteral("删掉的"), textBody(QStringLiteral("旧正文")), 90);
    // The time is the clock's present one, so the note counts as freshly trashed when the trash
    // opens and its clean-up runs.
    exec(QStringLiteral("UPDATE memo_note SET deletedAt=? WHERE id='gone'"), core::sqlArgs(core::Clock::instance().nowMs()));
    // The UPDATE just above was counted by the trigger, so later writes are compared with this
    // number and not with 0.
    const qint64 trashedWrites = writes(QStringLiteral("gone"));
    page = new MemoPage([] {}, window.get(), memoTestEnvironment());
    page->setGeometry(0, 0, 1200, 800);
    page->show();
    pump([&] { return int(page->listedIds().size()) == 1; });
    open(QStringLiteral("live"));
    // Typed without time to settle, so the edit is still pending when the trash is entered.
    typeTitle(QStringLiteral("x"));

    testenv::await(page->enterTrashMode());
    pump();
    EXPECT_EQ(stored(QStringLiteral("live")).title, QStringLiteral("在用x")) << "saved before the trash showed";
    EXPECT_TRUE(page->state().isTrashMode);
    EXPECT_FALSE(page->state().current.has_value());
    ASSERT_EQ(int(page->listedIds().size()), 1);
    EXPECT_EQ(page->listedIds().value(0), QStringLiteral("gone"));
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("memoEmptyNotice"))->text(),
              QStringLiteral("选择条目后可恢复或彻底删除"));

    open(QStringLiteral("gone"));
    EXPECT_TRUE(page->controller()->isReadOnly());
    EXPECT_TRUE(page->titleField()->isReadOnly());
    page->editor()->setFocus();
    QTest::keyClicks(page->editor(), QStringLiteral("zz"));
    // Asks for a save outright, so a key that had slipped into the read-only note would be written
    // now and show in the count.
    testenv::await(page->flushMemoBeforeTransition());
    pump();
    EXPECT_EQ(writes(QStringLiteral("gone")), trashedWrites);

    // The trash's automatic clean-up ran: the open note closes and the trash is read again.
    exec(QStringLiteral("UPDATE memo_note SET expunged=1 WHERE id='gone'"));
    // The UPDATE alone does not reach the page, so the event that follows a clean-up is fired by
    // hand.
    eventBus.fire(AutoCleanMemoTrashEvent{});
    EXPECT_TRUE(pump([&] { return !page->state().current && int(page->listedIds().size()) == 0; }));

    // The way back: the trash mode ends, the list holds the live notes again and the notice
    // changes back.
    testenv::await(page->leaveTrashMode());
    pump();
    EXPECT_FALSE(page->state().isTrashMode);
    ASSERT_EQ(int(page->listedIds().size()), 1);
    EXPECT_EQ(page->listedIds().value(0), QStringLiteral("live"));
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("memoEmptyNotice"))->text(),
              QStringLiteral("选择或新建一条备忘录"));
}

TEST_F(MemoPageTest, APickedImageIsStoredAndEmbeddedAndFailuresAreToasted)
{
    // Shared with the service, so the test can change the answer between picks while the same
    // chooser stays installed.
    auto dialogs = std::make_shared<MemoPageFileDialogs>();
    FileDialogService::setInstance(dialogs);
    QTemporaryDir dir;
    // Writes a file and returns its path. The file closes when the lambda ends, so its bytes are
    // on disk before the path is used.
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QString good = write(QStringLiteral("good.png"), imagefixtures::png(64, 48));
    // The first 60 bytes hold the PNG signature and the header with the size, 33 bytes together,
    // but not the whole picture. The file therefore looks like an image until its pixels are read.
    const QString damaged = write(QStringLiteral("damaged.png"), imagefixtures::png(64, 48).left(60));
    seed(QStringLiteral("a"), QStringLiteral("甲"), textBody(QStringLiteral("正文")), 100);
    showPage();
    open(QStringLiteral("a"));

    dialogs->answer = good;
    testenv::await(page->pickImage());
    pump();
    ASSERT_EQ(dialogs->lastGroups.size(), 1);
    EXPECT_EQ(dialogs->lastGroups.front().label, QStringLiteral("images"));
    // One row for the one pick. This number is the measure for the failing cases below, which must
    // not add to it.
    const core::SqlRows assets = rows(QStringLiteral("SELECT id FROM memo_asset WHERE noteId='a'"));
    ASSERT_EQ(assets.size(), 1u);
    const QString assetId = assets.front().value(0).toString();
    EXPECT_TRUE(stored(QStringLiteral("a")).contentDelta.contains(QStringLiteral("memo-image://") + assetId))
        << "the embed was saved at once";
    EXPECT_EQ(page->state().currentAssets.size(), 1);

    // An empty toast means that the case must stay silent, as a cancelled choice does.
    struct Case {
        const char *name;
        std::optional<QString> answer;
        bool fail;
        QString toast;
    };
    const Case cases[] = {
        {"cancelled", std::nullopt, false, QString()},
        {"the chooser fails", std::nullopt, true, QStringLiteral("图片选择失败，请重新选择")},
        {"a damaged picture", damaged, false, QStringLiteral("图片文件不完整或已损坏，请重新选择")},
        {"a file that is gone", dir.filePath(QStringLiteral("missing.png")), false,
         QStringLiteral("图片读取失败，请重新选择")},
        {"the database refuses the image", good, false, QStringLiteral("图片插入失败，请重新选择")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        // The refusal is set up for the last case alone. The picture is a good one there, so it
        // passes the reading and fails when its row is inserted.
        if (c.toast == QStringLiteral("图片插入失败，请重新选择")) {
            exec(QStringLiteral("CREATE TRIGGER memo_asset_refused BEFORE INSERT ON memo_asset "
                                "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        }
        dialogs->answer = c.answer;
        dialogs->fail = c.fail;
        testenv::await(page->pickImage());
        // A silent case has nothing to wait for; the pump after this line still gives an
        // unexpected toast time to show.
        if (!c.toast.isEmpty()) pump([&] { return toasts.contains(c.toast); });
        pump();
        // The whole list is compared, so a second or a different toast fails the case as well as a
        // missing one.
        EXPECT_EQ(toasts, c.toast.isEmpty() ? QStringList() : QStringList{c.toast});
        // Still the row of the first, successful pick: a pick that fails leaves neither a row nor,
        // as the next line checks, a picture in the text.
        EXPECT_EQ(rows(QStringLiteral("SELECT id FROM memo_asset WHERE noteId='a'")).size(), 1u);
        EXPECT_EQ(page->controller()->toJson().count(QStringLiteral("memo-image://")), 1);
    }
    // The service is shared by the whole process, so the fake chooser is taken out again for the
    // tests that follow.
    FileDialogService::setInstance({});
}

TEST_F(MemoPageTest, AFontChangeMidNoteKeepsTheTopLine)
{
    core::Json body = core::Json::array();
    QString text;
    // 300 short lines, far more than the window's height holds. The number in each line sets it
    // apart from the others.
    for (int i = 0; i < 300; ++i) text += QStringLiteral("第%1行\n").arg(i);
    body.push_back(core::Json{{"insert", text.toStdString()}});
    seed(QStringLiteral("long"), QStringLiteral("长笔记"), QString::fromStdString(body.dump()), 100);
    showPage();
    open(QStringLiteral("long"));
    MemoRichEditor *editor = page->editor();
    QScrollBar *bar = editor->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    pump();
    // Finds the text at the top edge of the editor: just inside the left padding and one pixel
    // down. The padding is read afresh on each call, because the new margins move it. Each line is
    // a block of its own, so the block's number is the line's number.
    const auto topLine = [&] {
        const int position = page->controller()->positionAt(QPoint(int(editor->padding().left()) + 2, 1));
        return page->controller()->document()->findBlock(position).blockNumber();
    };
    const int before = topLine();
    const int scrolledBefore = bar->value();
    // Makes sure the start is well inside the text. Near the top, the line would hardly move and
    // the test would pass without proving anything.
    ASSERT_GT(before, 50);

    MemoEditorSettings &settings = MemoEditorSettings::instance();
    // The settings outlive the test, so they are put back at the end.
    const MemoEditorPreferences original = settings.preferences();
    MemoEditorPreferences larger = original;
    larger.displayScaleIndex = 4;
    larger.lineHeightIndex = 3;
    larger.horizontalMarginIndex = 2;
    testenv::await(settings.update(larger));
    pump();
    EXPECT_GT(editor->padding().left(), MemoRichEditor::kBaseInset) << "wider side margins";
    // The editor's padding is a fraction while the title's margin is a whole number, hence the
    // rounding in the comparison.
    EXPECT_EQ(page->titleField()->textMargins().left(), int(std::lround(editor->padding().left())))
        << "the title lines up with the body";
    // One line of difference is allowed, since the line at the edge may be partly cut off and
    // either neighbour can then count as the top one.
    EXPECT_LE(std::abs(topLine() - before), 1) << "before " << before << ", after " << topLine();
    // With taller lines the same line lies further down the document. An unchanged scroll value
    // would mean that the text had slipped.
    EXPECT_GT(bar->value(), scrolledBefore) << "larger lines moved further down";
    EXPECT_FALSE(page->state().current->dirty) << "a look is no edit";
    EXPECT_EQ(writes(QStringLiteral("long")), 0);
    // Puts the settings back and checks the other direction at the same time: smaller lines must
    // keep the place as well.
    testenv::await(settings.update(original));
    pump();
    EXPECT_LE(std::abs(topLine() - before), 1);
}

TEST_F(MemoPageTest, AnEditAfterAnAccountSwitchIsNotWrittenIntoTheNewSession)
{
    seed(QStringLiteral("a"), QStringLiteral("甲"), textBody(QStringLiteral("正文")), 100);
    showPage();
    auto source = std::make_shared<SimpleAccountSessionSource>();
    // Installed before the note is opened, so the page works under a session whose generation this
    // test controls.
    AccountSessionSource::install(source);
    open(QStringLiteral("a"));
    // The session ends before the page hears of it: the key is refused, not written.
    source->raiseGeneration();
    typeTitle(QStringLiteral("x"));
    // The page's own environment still reports session 1, so the page tries to save as usual and
    // the refusal comes from the writing side.
    EXPECT_TRUE(pump([&] { return toasts.contains(QStringLiteral("备忘录保存失败，请重试")); }));
    EXPECT_EQ(writes(QStringLiteral("a")), 0);
    EXPECT_EQ(page->titleField()->text(), QStringLiteral("甲x")) << "the text stays in the editor";
    // Removes this source for the tests that follow.
    AccountSessionSource::install(nullptr);
}

TEST_F(MemoPageTest, AnImageOnlyNoteStoresTheImageText)
{
    // Neither a title nor a body, so what is stored at the end comes from the picture alone.
    seed(QStringLiteral("a"), QString(), QString(), 100);
    showPage();
    open(QStringLiteral("a"));
    DeltaEmbed image;
    image.type = QStringLiteral("image");
    image.value = core::Json(MemoImageReferenceUtil::imageValue(QStringLiteral("asset1")).toStdString());
    // Goes through the controller and not through the picker. No asset row exists for "asset1", so
    // the text and the body are derived from the reference alone.
    page->controller()->insertBlockEmbed(0, image);
    pump();
    testenv::await(page->flushMemoBeforeTransition());
    const MemoNoteEntity note = stored(QStringLiteral("a"));
    EXPECT_EQ(note.plainText, QStringLiteral("[图片]"));
    EXPECT_TRUE(note.contentDelta.contains(QStringLiteral("memo-image://asset1")));
}

TEST_F(MemoPageTest, ListWidthComesFromTheSettingOnlyWithinItsRange)
{
    struct Case {
        qint64 stored;
        int width;
    };
    // A width out of range falls back to 300 and is not moved to the nearest bound: 150 gives 300,
    // not 200, and 600 gives 300, not 500. Both 200 and 500 are still accepted.
    const Case cases[] = {{150, 300}, {600, 300}, {0, 300}, {200, 200}, {420, 420}, {500, 500}};
    for (const Case &c : cases) EXPECT_EQ(MemoPageState::listWidthFrom(c.stored), c.width) << c.stored;

    // Stored before the page is built, to show that the page itself puts the setting through the
    // same check.
    testenv::await(HiveUtil().setInt(QString::fromLatin1(MemoPageState::kListWidthKey), 150));
    showPage();
    EXPECT_EQ(page->findChild<QWidget *>(QStringLiteral("memoListPanel"))->width(), 300);
}

TEST_F(MemoPageTest, TheMemoTabShowsThePage)
{
    // The factory hands out a plain QWidget with no parent yet; placing it is left to the
    // workspace that asks for it.
    BookshelfEnvironment::setMemoPageFactory([](std::function<void()> back) -> QWidget * {
        return new MemoPage(std::move(back), nullptr, memoTestEnvironment());
    });
    // The app's environment, with the account's session ready.
    struct ReadyEnvironment final : BookshelfEnvironment {
        bool canOpenLocalContent() const override { return true; }
    };
    auto *container = new BookshelfContainerPage(std::make_shared<ReadyEnvironment>());
    host->setPage(container);
    container->show();
    pump();
    container->workspace()->showMemo();
    pump();
    // The workspace knows the page as a QWidget, so the cast shows that the factory's page is the
    // one in the tab and not some other widget.
    EXPECT_NE(dynamic_cast<MemoPage *>(container->workspace()->memoPage()), nullptr);
    EXPECT_TRUE(container->workspace()->memoPage()->isVisible());
    // The factory is static and would stay for later tests, so it is cleared.
    BookshelfEnvironment::setMemoPageFactory({});
}

namespace {

// A note "看图" with the picture `assetId` (a row and a file of the note's own).
QString seedNoteWithPicture(const QString &noteId, const QString &assetId)
{
    // Writes the asset's row and its file, and returns the body that shows the picture. The note
    // itself is left to the caller, who passes the body on to seed().
    QTemporaryDir dir;
    QFile picture(dir.filePath(QStringLiteral("p.png")));
    picture.open(QIODevice::WriteOnly);
    picture.write(imagefixtures::png(40, 30, 3));
    // Closed before the copy below, so that all bytes are on disk.
    picture.close();
    const QString path = MemoImageUtil::localPathFor(noteId, assetId, QStringLiteral("png"));
    const QString absolute = FileUtil::absolutePathFromSandBox(path);
    // QFile::copy does not create folders, so the note's folder has to exist first.
    QDir().mkpath(QFileInfo(absolute).absolutePath());
    QFile::copy(picture.fileName(), absolute);
    testenv::await(TBBase(WriterSession::unscoped())
                       .rawUpdate(QStringLiteral("INSERT INTO memo_asset(id, noteId, qiniuKey, localPath, mimeType, "
                                                 "sizeBytes, sha256, width, height, status, usn, dirty, expunged, "
                                                 "createdAt, updatedAt, deletedAt) VALUES(?, ?, '', ?, 'image/png', 1, "
                                                 "'', 40, 30, 0, 0, 1, 0, 1, 1, 0)"),
                                  core::sqlArgs(assetId, noteId, path)));
    // The positions matter to the tests: "看图" and its line break take 0 to 2, the picture 3 and
    // the line break after it 4. Replacing two characters from 3 by nothing thus removes the
    // picture with its line.
    core::Json body = core::Json::array();
    body.push_back(core::Json{{"insert", "看图\n"}});
    body.push_back(core::Json{{"insert", core::Json{{"image", MemoImageReferenceUtil::imageValue(assetId).toStdString()}}}});
    body.push_back(core::Json{{"insert", "\n"}});
    return QString::fromStdString(body.dump());
}

// Asks for the path under which seedNoteWithPicture stores its file, so it answers for PNG
// pictures of that one note and asset.
bool memoPictureFile(const QString &noteId, const QString &assetId)
{
    return QFileInfo::exists(
        FileUtil::absolutePathFromSandBox(MemoImageUtil::localPathFor(noteId, assetId, QStringLiteral("png"))));
}

} // namespace

TEST_F(MemoPageTest, APictureTheStoredNoteShowsIsNeverCleanedUp)
{
    seed(QStringLiteral("a"), QStringLiteral("甲"), seedNoteWithPicture(QStringLiteral("a"), QStringLiteral("as1")), 100);
    seed(QStringLiteral("b"), QStringLiteral("乙"), textBody(QStringLiteral("正文")), 90);
    showPage();
    open(QStringLiteral("a"));
    // The picture removed and saved, then brought back by undo.
    page->controller()->replace(3, 2, QString());
    // Waits until the body without the picture is stored, so that the undo really brings back
    // something the database no longer refers to.
    ASSERT_TRUE(pump([&] { return !stored(QStringLiteral("a")).contentDelta.contains(QStringLiteral("as1")); }));
    page->controller()->undo();
    ASSERT_TRUE(page->controller()->toJson().contains(QStringLiteral("memo-image://as1")));
    open(QStringLiteral("b"));
    EXPECT_TRUE(stored(QStringLiteral("a")).contentDelta.contains(QStringLiteral("memo-image://as1")));
    const core::SqlRows kept = rows(QStringLiteral("SELECT expunged FROM memo_asset WHERE id='as1'"));
    // The picture was missing from one saved version but is back in the last one. The clean-up on
    // leaving must go by what is stored then, not by the removal in between.
    ASSERT_EQ(kept.size(), 1u) << "the stored note refers to it";
    EXPECT_EQ(kept.front().value(0).toInt64(), 0);
    EXPECT_TRUE(memoPictureFile(QStringLiteral("a"), QStringLiteral("as1")));

    // Removed for good: then it goes when the note is left.
    open(QStringLiteral("a"));
    // Not waited for: the removal is saved on the way out, and the picture goes in the same
    // switch.
    page->controller()->replace(3, 2, QString());
    open(QStringLiteral("b"));
    // Row and file go together. A row without its file would show a broken picture, and a file
    // without its row would stay behind unused.
    EXPECT_TRUE(rows(QStringLiteral("SELECT id FROM memo_asset WHERE id='as1'")).empty());
    EXPECT_FALSE(memoPictureFile(QStringLiteral("a"), QStringLiteral("as1")));
}

TEST_F(MemoPageTest, KeysWaitWhileASyncRuns)
{
    seed(QStringLiteral("a"), QStringLiteral("甲"), textBody(QStringLiteral("正文")), 100);
    showPage();
    open(QStringLiteral("a"));

    // While a sync runs the title and the body take no key.
    eventBus.fire(SyncStateUpdateEvent(QStringLiteral("同步中"), SyncStatus::started));
    pump();
    // The keys go straight to the field, so this checks that the field itself refuses them and not
    // merely that a shield covers it.
    typeTitle(QStringLiteral("k"));
    page->editor()->setFocus();
    QTest::keyClicks(page->editor(), QStringLiteral("k"));
    pump();
    EXPECT_EQ(page->titleField()->text(), QStringLiteral("甲"));
    EXPECT_EQ(page->controller()->plainText(), QStringLiteral("正文\n"));
    EXPECT_EQ(writes(QStringLiteral("a")), 0);
    eventBus.fire(SyncStateUpdateEvent(QStringLiteral("同步完成"), SyncStatus::finished));
    pump();
    // Typed again to show that the refusal ended with the run. The earlier "k" was dropped and not
    // held back, or the title would read "甲kk".
    typeTitle(QStringLiteral("k"));
    EXPECT_EQ(page->titleField()->text(), QStringLiteral("甲k")) << "and after it, they do";
}

TEST_F(MemoPageTest, ASaveKeepsWhatASyncWrote)
{
    seed(QStringLiteral("a"), QStringLiteral("甲"), textBody(QStringLiteral("正文")), 100);
    showPage();
    open(QStringLiteral("a"));
    // A sync stored another device's pin, group and usn: the next key saves the title only.
    exec(QStringLiteral("UPDATE memo_note SET pinnedAt=123, groupId='g9', usn=9 WHERE id='a'"));
    // The page still holds the note as it opened it, with no pin, no group and usn 5. Writing that
    // whole state back would undo what the sync stored.
    typeTitle(QStringLiteral("x"));
    ASSERT_TRUE(pump([&] { return stored(QStringLiteral("a")).title == QStringLiteral("甲x"); }));
    MemoNoteEntity row = stored(QStringLiteral("a"));
    EXPECT_EQ(row.pinnedAt, 123);
    EXPECT_EQ(row.groupId, QStringLiteral("g9"));
    // The note was opened at usn 5. A 5 here would mean that the save had written back the old
    // row.
    EXPECT_EQ(row.usn, 9) << "a save never moves usn back";

    // Trashed on another device, with a key typed before the page heard of it: the key
    // is saved, the trash stays, and the reload closes the note.
    exec(QStringLiteral("UPDATE memo_note SET deletedAt=77 WHERE id='a'"));
    typeTitle(QStringLiteral("y"));
    // Fired right after the key, so the page has an unsaved edit and a reload to deal with at the
    // same time.
    syncTouchingMemos();
    ASSERT_TRUE(pump([&] { return !page->state().current.has_value(); }));
    row = stored(QStringLiteral("a"));
    EXPECT_EQ(row.deletedAt, 77) << "the trash pulled from another device stays";
    // Closing the note did not cost the last key: both the "x" and the "y" are stored.
    EXPECT_EQ(row.title, QStringLiteral("甲xy"));
    EXPECT_EQ(row.pinnedAt, 123);
}

TEST_F(MemoPageTest, ABodyTooLargeToReadBackIsRefusedAndAnUnreadableNoteShowsItsText)
{
    seed(QStringLiteral("a"), QStringLiteral("甲"), textBody(QStringLiteral("正文")), 100);
    seed(QStringLiteral("b"), QStringLiteral("乙"), textBody(QStringLiteral("正文")), 90);
    seed(QStringLiteral("bad"), QStringLiteral("旧笔记"), QStringLiteral(R"({"ops": [ {"insert": "第一段)"), 80);
    // With a plain text in place, the page has readable words to show for a body it cannot parse.
    exec(QStringLiteral("UPDATE memo_note SET plainText='第一段文字' WHERE id='bad'"));
    showPage();
    open(QStringLiteral("a"));
    const MemoNoteEntity before = stored(QStringLiteral("a"));

    // Over the 16 MiB the reader takes: refused at save, with a clear message.
    DeltaAttributes huge;
    // The size sits in an attribute: two visible characters carry a link longer than the limit.
    // The limit must therefore be measured on the stored form and not on the text.
    huge.set(QStringLiteral("link"), core::Json("https://example.com/" + std::string(size_t(Delta::kMaxBytes), 'a')));
    page->controller()->replace(0, 0, QStringLiteral("链接"), huge);
    EXPECT_TRUE(pump([&] { return toasts.contains(QStringLiteral("备忘录内容过大（超过16MB），无法保存，请删减部分内容")); }));
    // False means that the edit is still unsaved, so a caller about to leave the note has to stay.
    EXPECT_FALSE(testenv::await(page->flushMemoBeforeTransition()));
    core::spawnDetached(page->selectNote(QStringLiteral("b")), QStringLiteral("test"));
    pump();
    EXPECT_EQ(page->state().current->id, QStringLiteral("a")) << "the note stays open with its text";
    // The text on screen was not cut to fit. It remains whole until the author shortens it.
    EXPECT_GT(page->controller()->toJson().size(), Delta::kMaxBytes);
    EXPECT_EQ(stored(QStringLiteral("a")).contentDelta, before.contentDelta);
    EXPECT_EQ(writes(QStringLiteral("a")), 0);
    // Cut back down, it saves.
    page->controller()->undo();
    // The undo brings the body below the limit, and the same call that failed before now succeeds.
    EXPECT_TRUE(testenv::await(page->flushMemoBeforeTransition()));

    // A body that cannot be read shows the note's own words, not its stored form.
    open(QStringLiteral("bad"));
    EXPECT_TRUE(page->controller()->isReadOnly());
    EXPECT_EQ(page->controller()->plainText(), QStringLiteral("第一段文字\n"));
    // Opening showed other words than the body holds, and still the body is stored as it came.
    EXPECT_EQ(stored(QStringLiteral("bad")).contentDelta, QStringLiteral(R"({"ops": [ {"insert": "第一段)"));
}

TEST_F(MemoPageTest, APictureAndANewLookKeepTheUndoHistory)
{
    auto dialogs = std::make_shared<MemoPageFileDialogs>();
    FileDialogService::setInstance(dialogs);
    QTemporaryDir dir;
    QFile picture(dir.filePath(QStringLiteral("p.png")));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write(imagefixtures::png(64, 48));
    picture.close();
    seed(QStringLiteral("a"), QStringLiteral("甲"), textBody(QStringLiteral("正文")), 100);
    showPage();
    open(QStringLiteral("a"));
    page->editor()->setFocus();
    // An empty selection at 2, behind "正文", so the typed keys follow the text.
    page->controller()->setSelection(2, 2);
    QTest::keyClicks(page->editor(), QStringLiteral("xy"));
    // Without a history at this point, the later checks that it survives would be empty.
    ASSERT_TRUE(page->controller()->canUndo());

    MemoEditorSettings &settings = MemoEditorSettings::instance();
    const MemoEditorPreferences original = settings.preferences();
    MemoEditorPreferences larger = original;
    larger.displayScaleIndex = 4;
    testenv::await(settings.update(larger));
    pump();
    // Rebuilding the document for the new look would have thrown the history away.
    EXPECT_TRUE(page->controller()->canUndo()) << "a new look keeps the history";

    dialogs->answer = picture.fileName();
    testenv::await(page->pickImage());
    pump();
    EXPECT_EQ(page->controller()->toJson().count(QStringLiteral("memo-image://")), 1);
    EXPECT_TRUE(page->editor()->hasFocus()) << "typing goes on in the body";
    page->controller()->undo();
    EXPECT_EQ(page->controller()->toJson().count(QStringLiteral("memo-image://")), 0) << "the picture is one step";
    // The second undo takes back both keys at once. The result has no extra line, so the first
    // undo had removed the picture completely.
    page->controller()->undo();
    EXPECT_EQ(page->controller()->plainText(), QStringLiteral("正文\n")) << "and the typing before it another";
    // Both the settings and the chooser outlive the test and are put back.
    testenv::await(settings.update(original));
    FileDialogService::setInstance({});
}

TEST_F(MemoPageTest, APictureCopiedIntoAnotherNoteIsItsOwn)
{
    seed(QStringLiteral("a"), QStringLiteral("甲"), seedNoteWithPicture(QStringLiteral("a"), QStringLiteral("as1")), 100);
    seed(QStringLiteral("b"), QStringLiteral("乙"), textBody(QStringLiteral("正文")), 90);
    showPage();
    open(QStringLiteral("a"));
    // Selects everything but the line break that ends the document: with a length of 5, that is 0
    // to 4, the text and the picture.
    page->controller()->setSelection(0, page->controller()->length() - 1);
    page->editor()->copy();
    open(QStringLiteral("b"));
    page->controller()->setSelection(2, 2);
    page->editor()->paste();
    // The pasted picture gets its row a little later than the text, since its file has to be
    // copied first.
    ASSERT_TRUE(pump([&] { return !rows(QStringLiteral("SELECT id FROM memo_asset WHERE noteId='b'")).empty(); }));
    const QString copy = rows(QStringLiteral("SELECT id FROM memo_asset WHERE noteId='b'")).front().value(0).toString();
    EXPECT_NE(copy, QStringLiteral("as1"));
    EXPECT_TRUE(memoPictureFile(QStringLiteral("b"), copy)) << "the file was copied into the note's folder";
    EXPECT_TRUE(page->controller()->toJson().contains(MemoImageReferenceUtil::imageValue(copy)));
    // A reference to the first note's picture would break as soon as that note lost it, which is
    // what the second half of this test brings about.
    EXPECT_FALSE(page->controller()->toJson().contains(QStringLiteral("memo-image://as1")));
    ASSERT_TRUE(pump([&] { return page->state().currentAssets.size() == 1; })) << "and is drawn";

    // Cut from the first note: the second keeps its picture.
    open(QStringLiteral("a"));
    // The picture is at 3 and its line break at 4. Opening the other note next saves this and
    // cleans up after the first note.
    page->controller()->replace(3, 2, QString());
    open(QStringLiteral("b"));
    EXPECT_FALSE(memoPictureFile(QStringLiteral("a"), QStringLiteral("as1")));
    // The clean-up of the first note must not reach the copy, although both came from the same
    // picture.
    EXPECT_TRUE(memoPictureFile(QStringLiteral("b"), copy));
    const core::SqlRows copied = rows(QStringLiteral("SELECT expunged FROM memo_asset WHERE id=?"), core::sqlArgs(copy));
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied.front().value(0).toInt64(), 0);
    EXPECT_TRUE(stored(QStringLiteral("b")).contentDelta.contains(MemoImageReferenceUtil::imageValue(copy)));
}

TEST_F(MemoPageTest, TypingAfterEveryToolbarButtonLandsInTheNote)
{
    seed(QStringLiteral("a"), QStringLiteral("甲"), textBody(QString()), 100);
    showPage();
    open(QStringLiteral("a"));
    // One button and what typing after it should carry. An empty key stands for a button that
    // leaves no attribute to look for.
    struct Case {
        QString id;
        QString key;      // the attribute the typed text (or its line) carries
        core::Json value;
        int dropdownRow;  // a drop-down's row to choose, or -1
    };
    const Case cases[] = {
        {QStringLiteral("bold"), QStringLiteral("bold"), true, -1},
        {QStringLiteral("italic"), QStringLiteral("italic"), true, -1},
        {QStringLiteral("underline"), QStringLiteral("underline"), true, -1},
        {QStringLiteral("strike"), QStringLiteral("strike"), true, -1},
        {QStringLiteral("listNumbers"), QStringLiteral("list"), "ordered", -1},
        {QStringLiteral("listBullets"), QStringLiteral("list"), "bullet", -1},
        {QStringLiteral("listCheck"), QStringLiteral("list"), "unchecked", -1},
        {QStringLiteral("header"), QStringLiteral("header"), 1, 1},
        {QStringLiteral("clearFormat"), QString(), nullptr, -1},
        {QStringLiteral("undo"), QString(), nullptr, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        // Each case starts from an empty document, so formatting from the button before it does
        // not carry over.
        page->controller()->setDelta(Delta());
        page->editor()->setFocus();
        page->controller()->setSelection(0, 0);
        QWidget *button = page->toolbar()->control(c.id);
        ASSERT_NE(button, nullptr);
        // A click at the window takes the focus the way a real one does. That is the point here: a
        // button that kept the focus would swallow the keys typed next.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, button->mapTo(window.get(), button->rect().center()));
        pump();
        if (c.dropdownRow >= 0) {
            // Gives the drop-down time to open before it is asked for.
            vt->advance(300);
            pump();
            ASSERT_FALSE(DialogLayer::dialogs().isEmpty()) << "the drop-down opened";
            // Chosen from the keyboard, as the list has the keys while it is open.
            for (int i = 0; i < c.dropdownRow; ++i) QTest::keyClick(window->windowHandle(), Qt::Key_Down);
            QTest::keyClick(window->windowHandle(), Qt::Key_Return);
            // The keys typed next belong to the note only once the list has closed and given the
            // focus back.
            ASSERT_TRUE(pump([&] { return DialogLayer::dialogs().isEmpty(); }));
            pump();
        }
        // Typed as a person types: to whatever has the keys.
        QTest::keyClick(window->windowHandle(), 'a');
        QTest::keyClick(window->windowHandle(), 'b');
        QTest::keyClick(window->windowHandle(), Qt::Key_Return);
        QTest::keyClick(window->windowHandle(), 'c');
        pump();
        EXPECT_TRUE(page->editor()->hasFocus());
        const QString text = page->controller()->plainText();
        // startsWith, because the document ends with a line break of its own after the "c".
        EXPECT_TRUE(text.startsWith(QStringLiteral("ab\nc"))) << text.toStdString();
        if (c.key.isEmpty()) continue;
        // Selects the "a" in the first line. Its attributes include those of the line, so one
        // check serves both bold text and a list or heading.
        page->controller()->setSelection(0, 1);
        const DeltaAttributes attributes = page->controller()->selectionAttributes();
        const core::Json *value = attributes.value(c.key);
        ASSERT_NE(value, nullptr) << page->controller()->toJson().toStdString();
        EXPECT_TRUE(delta_text::sameValue(*value, c.value)) << page->controller()->toJson().toStdString();
    }
    // What was typed is saved.
    ASSERT_TRUE(testenv::await(page->flushMemoBeforeTransition()));
    // The document is the one of the last case, since each case replaced the one before.
    EXPECT_TRUE(stored(QStringLiteral("a")).plainText.startsWith(QStringLiteral("ab\nc")));
}

TEST_F(MemoPageTest, EnterAndDownInTheTitleGoOnToTheBody)
{
    seed(QStringLiteral("a"), QStringLiteral("标题"), textBody(QStringLiteral("正文")), 100);
    showPage();
    open(QStringLiteral("a"));
    // Return and Enter are two different keys in Qt, the second being the one on the number pad.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Down}) {
        SCOPED_TRACE(int(key));
        page->titleField()->setFocus();
        page->titleField()->end(false);
        // Sent to the window, so it goes to whatever has the focus. The "x" that follows shows
        // where the focus went.
        QTest::keyClick(window->windowHandle(), key);
        QTest::keyClick(window->windowHandle(), 'x');
        pump();
        EXPECT_TRUE(page->editor()->hasFocus());
        EXPECT_EQ(page->titleField()->text(), QStringLiteral("标题")) << "the body's first line is not the title's";
    }
    // One "x" from each of the three keys and no empty line: the key moves the focus and leaves
    // nothing behind in the body.
    EXPECT_EQ(page->controller()->plainText(), QStringLiteral("xxx正文\n"));
    ASSERT_TRUE(testenv::await(page->flushMemoBeforeTransition()));
    EXPECT_EQ(stored(QStringLiteral("a")).title, QStringLiteral("标题"));
}

// A click on a picture in the editor opens the image preview.
TEST_F(MemoPageTest, AClickOnAPictureInTheEditorOpensThePreview)
{
    QTemporaryDir dir;
    QFile picture(dir.filePath(QStringLiteral("sea.png")));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write(imagefixtures::png(480, 270, 7));
    picture.close();
    // Stores the file for the note "img" and returns the description of the asset. The row is
    // written separately on the next line, and the note that uses both is seeded further down.
    MemoAssetEntity asset = testenv::await(MemoImageUtil::savePickedImage(picture.fileName(), QStringLiteral("img")));
    testenv::await(TBMemoAsset(WriterSession::unscoped()).createMemoAsset(asset));
    core::Json body = core::Json::array();
    body.push_back(core::Json{{"insert", "看海\n"}});
    body.push_back(core::Json{{"insert", core::Json{{"image", MemoImageReferenceUtil::imageValue(asset.id).toStdString()}}}});
    body.push_back(core::Json{{"insert", "\n"}});
    seed(QStringLiteral("img"), QStringLiteral("周末计划"), QString::fromStdString(body.dump()), 300);

    // The editor and the trash's read-only viewer each build their own pictures.
    const auto clickThePicture = [&](RichTextController *controller, RichTextView *editor) {
        // An ASSERT inside a lambda leaves the lambda alone; the test around it goes on.
        ASSERT_NE(controller, nullptr);
        ASSERT_NE(editor, nullptr);
        // The picture builder is expected first in the list. If the order changes, the cast gives
        // null and the next check reports it.
        const auto *images = dynamic_cast<const MemoImageEmbedBuilder *>(controller->embedBuilders().value(0).get());
        ASSERT_NE(images, nullptr);
        // The picture is loaded in the background. Its place in the text can change when it
        // arrives, so the rectangle is measured after this.
        ASSERT_TRUE(pump([&] { return !images->picture(asset.id).isNull(); }));
        pump();
        QRectF picture;
        // Qt stores an embedded object as one replacement character. The loop stops at the first
        // of these that has a rectangle and stays empty-handed if none is laid out.
        for (int position = 0; position < editor->document()->characterCount() && picture.isEmpty(); ++position)
            if (editor->document()->characterAt(position) == QChar::ObjectReplacementCharacter)
                picture = editor->embedRect(position);
        ASSERT_FALSE(picture.isEmpty()) << "the picture is laid out";
        // The rectangle is used in the viewport's coordinates, so the click goes to the viewport
        // and not to the editor around it.
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, picture.center().toPoint());
        ASSERT_TRUE(pump([] {
            for (const DialogHandle &h : DialogLayer::dialogs())
                if (h.tag() == QLatin1String(DesktopImagePreviewDialog::kTag)) return true;
            return false;
        })) << "the preview opened";
        // Closed again, because the second round would otherwise find this preview and pass
        // without opening its own.
        core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(DesktopImagePreviewDialog::kTag)), QStringLiteral("test"));
        ASSERT_TRUE(pump([] { return DialogLayer::dialogs().isEmpty(); }));
    };

    showPage();
    open(QStringLiteral("img"));
    ASSERT_FALSE(page->controller()->isReadOnly());
    clickThePicture(page->controller(), page->editor());

    // The same picture in the trash, where the note shows read-only.
    testenv::await(page->flushMemoBeforeTransition());
    exec(QStringLiteral("UPDATE memo_note SET deletedAt=? WHERE id='img'"), core::sqlArgs(core::Clock::instance().nowMs()));
    testenv::await(page->enterTrashMode());
    pump();
    open(QStringLiteral("img"));
    MemoReadonlyViewer *trashViewer = nullptr;
    // The page may hold viewers that are not on show, so the visible one is taken.
    for (QWidget *child : page->findChildren<QWidget *>())
        if (auto *viewer = dynamic_cast<MemoReadonlyViewer *>(child); viewer && viewer->isVisible()) trashViewer = viewer;
    ASSERT_NE(trashViewer, nullptr) << "the trash shows the note";
    // The inner view is created after the note is chosen, so it is waited for before the click
    // needs it.
    ASSERT_TRUE(pump([&] { return trashViewer->viewer() != nullptr; }));
    clickThePicture(trashViewer->controller(), trashViewer->viewer());
}

// Screens for a person to look at, in both appearances: build/shots/memo_<screen>_<light|dark>.png
// (no note, a note with an image, an unreadable note, the trash).
// The editor writes only over the title and body it opened. A version another device
// brought in meanwhile (the page not yet told) stays; the editor's text becomes a note of
// its own, with its pictures copied, and the editor goes on in that note. A note a sync
// deleted meanwhile keeps the text the same way. The author is told either way.
TEST_F(MemoPageTest, AnEditOverAnotherVersionOrADeletedNoteIsKeptAsANoteOfItsOwn)
{
    // In both cases the row changes behind the page; deleted says whether it is gone altogether or
    // holds another version.
    struct Case {
        const char *name;
        bool deleted;
        QString message;
    };
    const Case cases[] = {
        {"another version", false, QStringLiteral("这条备忘录已在别处更新，你的修改已另存为新备忘录")},
        {"deleted", true, QStringLiteral("这条备忘录已在别处删除，你的修改已另存为新备忘录")},
    };
    int serial = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("n%1").arg(++serial);
        const QString picture = QStringLiteral("p%1").arg(serial);
        seed(id, QStringLiteral("甲"), seedNoteWithPicture(id, picture), 200 + serial);
        if (!page) showPage();
        // The first case's page is used again, and it has not heard of the note seeded for the
        // second. Loading the list anew brings it in.
        core::spawnDetached(page->loadData(), QStringLiteral("test"));
        pump([&] { return page->listedIds().contains(id); });
        open(id);
        const QString other = textBody(QStringLiteral("另一台设备的正文"));
        if (c.deleted) exec(QStringLiteral("DELETE FROM memo_note WHERE id=?"), core::sqlArgs(id));
        else exec(QStringLiteral("UPDATE memo_note SET title='乙', contentDelta=? WHERE id=?"), core::sqlArgs(other, id));
        toasts.clear();

        page->editor()->setFocus();
        // At the very start, so the edited text begins with "k看图" and can be told apart from both
        // stored versions.
        page->controller()->setSelection(0, 0);
        QTest::keyClicks(page->editor(), QStringLiteral("k"));
        // Nobody selects another note here. The id changes because the save found the row
        // different or gone and moved the editor to a new note.
        ASSERT_TRUE(pump([&] { return page->state().current && page->state().current->id != id; }));
        pump([&] { return toasts.contains(c.message); });
        EXPECT_TRUE(toasts.contains(c.message)) << toasts.join(QLatin1Char('|')).toStdString();

        // The other device's version is as it came; the edit is in the new note.
        if (c.deleted) {
            EXPECT_TRUE(rows(QStringLiteral("SELECT id FROM memo_note WHERE id=?"), core::sqlArgs(id)).empty());
        } else {
            EXPECT_EQ(stored(id).title, QStringLiteral("乙"));
            EXPECT_EQ(stored(id).contentDelta, other);
        }
        const QString copyId = page->state().current->id;
        const MemoNoteEntity copy = stored(copyId);
        // The new note takes the title the editor had, "甲", with the mark for a kept local copy,
        // and not the other device's "乙".
        EXPECT_EQ(copy.title, QStringLiteral("甲（本机保留）"));
        EXPECT_EQ(page->titleField()->text(), QStringLiteral("甲（本机保留）"));
        EXPECT_TRUE(copy.plainText.startsWith(QStringLiteral("k看图"))) << copy.plainText.toStdString();
        EXPECT_EQ(copy.dirty, 1);
        // The original had usn 5. A new note starts at 0 and dirty, since no sync has seen it yet.
        EXPECT_EQ(copy.usn, 0);
        // Its picture is its own: a row and a file under the new note.
        const core::SqlRows pictures =
            rows(QStringLiteral("SELECT id FROM memo_asset WHERE noteId=? AND expunged=0"), core::sqlArgs(copyId));
        ASSERT_EQ(pictures.size(), 1u);
        const QString copied = pictures.front().value(0).toString();
        EXPECT_NE(copied, picture);
        EXPECT_TRUE(memoPictureFile(copyId, copied));
        EXPECT_TRUE(copy.contentDelta.contains(MemoImageReferenceUtil::imageValue(copied)));
        // The old reference must be gone from the copy; it belongs to a note that may no longer
        // exist.
        EXPECT_FALSE(copy.contentDelta.contains(MemoImageReferenceUtil::imageValue(picture)));
        EXPECT_TRUE(page->controller()->toJson().contains(MemoImageReferenceUtil::imageValue(copied)))
            << "the editor draws the copy's picture";
        ASSERT_TRUE(pump([&] { return page->listedIds().contains(copyId); }));

        // The next keys go into that note, not into a second copy.
        const qint64 notes = rows(QStringLiteral("SELECT id FROM memo_note")).size();
        // No click and no new cursor position before this key, so it also shows that the cursor
        // stayed behind the "k": the text becomes "kz看图".
        QTest::keyClicks(page->editor(), QStringLiteral("z"));
        ASSERT_TRUE(pump([&] { return stored(copyId).plainText.startsWith(QStringLiteral("kz看图")); }));
        pump();
        // The same number of notes as before the key: the editor now saves over the new note's own
        // version and finds no conflict.
        EXPECT_EQ(qint64(rows(QStringLiteral("SELECT id FROM memo_note")).size()), notes);
        EXPECT_EQ(stored(copyId).title, QStringLiteral("甲（本机保留）"));
        if (!c.deleted) {
            EXPECT_EQ(stored(id).contentDelta, other);
        }
    }
}

// The page's last save as it goes (an edit not yet written) follows the same rule.
TEST_F(MemoPageTest, ThePagesLastSaveKeepsAnEditOverAnotherVersionAsANoteOfItsOwn)
{
    seed(QStringLiteral("a"), QStringLiteral("甲"), textBody(QStringLiteral("正文")), 100);
    showPage();
    open(QStringLiteral("a"));
    const QString other = textBody(QStringLiteral("另一台设备的正文"));
    exec(QStringLiteral("UPDATE memo_note SET contentDelta=? WHERE id='a'"), core::sqlArgs(other));
    // Keys typed, and the page gone before any write of them returned.
    page->editor()->setFocus();
    page->controller()->setSelection(0, 0);
    QTest::keyClicks(page->editor(), QStringLiteral("k"));
    // Deleted directly after the key, without time for a save to finish, so the edit depends on
    // the save made on the way out.
    delete page;
    page = nullptr;
    // Looks at the database alone, since there is no page left to ask. Two notes are the original
    // and the kept edit.
    ASSERT_TRUE(pump([&] { return rows(QStringLiteral("SELECT id FROM memo_note")).size() == 2; }));
    // More time after the second note appeared, so that a late save would show up as a third.
    pump();
    EXPECT_EQ(stored(QStringLiteral("a")).contentDelta, other);
    const core::SqlRows kept = rows(QStringLiteral("SELECT title, plainText FROM memo_note WHERE id<>'a'"));
    ASSERT_EQ(kept.size(), 1u) << "one note keeps the edit, however many saves carried it";
    EXPECT_EQ(kept.front().value(0).toString(), QStringLiteral("甲（本机保留）"));
    EXPECT_EQ(kept.front().value(1).toString(), QStringLiteral("k正文"));
}

TEST_F(MemoPageTest, Screens)
{
    QTemporaryDir dir;
    QFile picture(dir.filePath(QStringLiteral("sea.png")));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write(imagefixtures::png(480, 270, 7));
    picture.close();
    MemoAssetEntity asset = testenv::await(MemoImageUtil::savePickedImage(picture.fileName(), QStringLiteral("img")));
    testenv::await(TBMemoAsset(WriterSession::unscoped()).createMemoAsset(asset));
    core::Json withImage = core::Json::array();
    withImage.push_back(core::Json{{"insert", "周末去看海，带上相机。\n"}});
    withImage.push_back(core::Json{{"insert", core::Json{{"image", MemoImageReferenceUtil::imageValue(asset.id).toStdString()}}}});
    withImage.push_back(core::Json{{"insert", "\n记得买胶卷（下面这张图的文件已不在）\n"}});
    // No asset with this id exists, so the screen also shows how a missing picture looks.
    withImage.push_back(core::Json{{"insert", core::Json{{"image", "memo-image://gone-asset"}}}});
    withImage.push_back(core::Json{{"insert", "\n"}});
    seed(QStringLiteral("img"), QStringLiteral("周末计划"), QString::fromStdString(withImage.dump()), 300);
    seed(QStringLiteral("bad"), QStringLiteral("旧设备上的笔记"), QStringLiteral(R"({"ops": [ 第一段文字)"), 200);
    exec(QStringLiteral("UPDATE memo_note SET plainText='第一段文字，旧设备上写下的。' WHERE id='bad'"));
    seed(QStringLiteral("plain"), QString(), textBody(QStringLiteral("没有标题的一条备忘录，用正文开头代替标题")), 100);
    seed(QStringLiteral("old"), QStringLiteral("上个月的灵感"), textBody(QStringLiteral("已经删掉的想法")), 50);
    exec(QStringLiteral("UPDATE memo_note SET deletedAt=? WHERE id='old'"), core::sqlArgs(core::Clock::instance().nowMs()));
    for (bool dark : {false, true}) {
        // The switch toggles, so it is used only when the current appearance is not the wanted
        // one.
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // In the first round the pointer is null and this does nothing. In the second, the old
        // page is still in the trash mode, so a new one starts from the list.
        delete page;
        showPage();
        // Lets the page settle, then saves what the window shows. In the light round the name
        // "no_note" gives memo_no_note_light.png; an older picture of that name is replaced.
        const auto shoot = [&](const QString &name) {
            pump();
            const QString dir = QStringLiteral(SORV_SHOTS_DIR);
            QDir().mkpath(dir);
            window->grab().toImage().save(dir + QStringLiteral("/memo_") + name + QLatin1Char('_') + suffix +
                                          QStringLiteral(".png"));
        };
        shoot(QStringLiteral("no_note"));
        open(QStringLiteral("img"));
        // Fetched in each round, because the builder belongs to the page's controller and the page
        // is a new one.
        const auto *images =
            dynamic_cast<const MemoImageEmbedBuilder *>(page->controller()->embedBuilders().value(0).get());
        ASSERT_NE(images, nullptr);
        // Without this wait the picture could be taken before the image has loaded.
        EXPECT_TRUE(pump([&] { return !images->picture(asset.id).isNull(); }));
        shoot(QStringLiteral("image"));
        open(QStringLiteral("bad"));
        shoot(QStringLiteral("unreadable"));
        testenv::await(page->enterTrashMode());
        shoot(QStringLiteral("trash"));
    }
}

} // namespace
