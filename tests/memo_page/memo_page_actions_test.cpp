// The memo page's list, menus and actions on the guest's real database file, offscreen:
// sections, chips, the resize strip, batch mode, pinning, moving, the trash, groups and
// the memo search dialog with the way from a hit to the open note.

#include "await.h"
#include "toast_log.h"
#include "virtual_time.h"

#include "core/async.h"
#include "core/json/json.h"
#include "data/local/account_session_source.h"
#include "data/local/content_visibility_preferences.h"
#include "data/local/mapper/tb_memo_group.h"
#include "data/local/mapper/tb_memo_note.h"
#include "data/local/writer_session.h"
#include "data/trash_util.h"
#include "data/memo/memo_image_reference_util.h"
#include "data/memo/memo_image_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/memo/dialogs/memo_global_search_dialog.h"
#include "pages/memo/dialogs/memo_move_group_dialog.h"
#include "pages/memo/memo_note_list_view.h"
#include "pages/memo/memo_page.h"
#include "pages/memo/settings/memo_settings_dialog.h"
#include "widget/custom_switch.h"
#include "pages/memo/toolbar/memo_toolbar.h"
#include "pages/memo/toolbar/memo_toolbar_config.h"
#include "richtext/rich_text_controller.h"
#include "utils/file_util.h"
#include "utils/hive_util.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/app_hud.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Subtracting whole days from noon leaves twelve hours to spare on both sides, so even an hour's
// clock change couldn't move a note to a neighbouring date.
constexpr qint64 kDay = 86400000;

// Times are milliseconds since the epoch. A pinnedAt of 0 means not pinned.
MemoNoteEntity noteAt(const QString &id, qint64 createdAt, qint64 updatedAt, qint64 pinnedAt = 0)
{
    MemoNoteEntity note;
    note.id = id;
    note.createdAt = createdAt;
    note.updatedAt = updatedAt;
    note.pinnedAt = pinnedAt;
    return note;
}

// Each section becomes one string, such as "置顶:p" or "今天:t,u", with "-" for a section without a
// label. Comparing the list thus checks labels, order and membership at once.
QStringList labelsOf(const QList<MemoNoteSection> &sections)
{
    QStringList labels;
    for (const MemoNoteSection &s : sections) {
        QStringList ids;
        for (const MemoNoteEntity &n : s.notes) ids << n.id;
        labels << s.label.value_or(QStringLiteral("-")) + QLatin1Char(':') + ids.join(QLatin1Char(','));
    }
    return labels;
}

TEST(MemoSections, FollowPinsDateGroupingAndTheSortField)
{
    // Noon of a fixed local day stands for "now".
    const qint64 now = QDateTime(QDate(2026, 12, 17), QTime(12, 0)).toMSecsSinceEpoch();
    // The pinned note was edited a day before the other one, so its place at the front comes from
    // the pin and not from its time.
    const QList<MemoNoteEntity> mixed{noteAt(QStringLiteral("p"), now - kDay, now - kDay, now),
                                      noteAt(QStringLiteral("a"), now - 3 * kDay, now)};
    const QList<MemoNoteEntity> pinnedOnly{noteAt(QStringLiteral("p"), now, now, now)};
    // Note w was created three days ago but edited now, so the chosen field decides its label. The
    // sections follow the given order without sorting: by edit time the labels run 今天, 昨天, 今天, and
    // "今天" appears twice, because a section ends wherever the label changes.
    const QList<MemoNoteEntity> byCreation{noteAt(QStringLiteral("t"), now - 1000, now - 1000),
                                           noteAt(QStringLiteral("y"), now - kDay, now - kDay),
                                           noteAt(QStringLiteral("w"), now - 3 * kDay, now)};
    struct Case {
        const char *name;
        QList<MemoNoteEntity> notes;
        MemoNoteSortField field;
        bool dateGrouping;
        QStringList expected;
    } cases[] = {
        {"pinned only, grouping off", pinnedOnly, MemoNoteSortField::updatedAt, false, {"置顶:p"}},
        {"pinned and one more, grouping off", mixed, MemoNoteSortField::updatedAt, false, {"置顶:p", "备忘录:a"}},
        {"no pin, grouping off", {noteAt("a", now, now)}, MemoNoteSortField::updatedAt, false, {"-:a"}},
        {"title sort never dates", mixed, MemoNoteSortField::title, true, {"置顶:p", "备忘录:a"}},
        {"creation time", byCreation, MemoNoteSortField::createdAt, true, {"今天:t", "昨天:y", "过去7天:w"}},
        {"edit time puts the edited note today", byCreation, MemoNoteSortField::updatedAt, true,
         {"今天:t", "昨天:y", "今天:w"}},
        {"nothing", {}, MemoNoteSortField::updatedAt, true, {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(labelsOf(MemoPageState::noteSectionList(c.notes, c.field, c.dateGrouping, now)), c.expected) << c.name;
    }
}

TEST(MemoSections, PreviewTextAndTheGroupBarWheel)
{
    // Runs of blanks and line breaks shrink to one space and the ends are trimmed. The object
    // character U+FFFC, which stands for an embedded picture, turns into a word, and the bracketed
    // form loses its brackets. Text that is blank after this gets the fallback wording.
    const struct {
        QString plain;
        QString expected;
    } previews[] = {
        {QStringLiteral("  第一行\n\n第二行  "), QStringLiteral("第一行 第二行")},
        {QStringLiteral("看\uFFFC这里"), QStringLiteral("看图片这里")},
        {QStringLiteral("[图片]"), QStringLiteral("图片")},
        {QStringLiteral(" \n\t"), QStringLiteral("无其他文本")},
    };
    for (const auto &c : previews) {
        MemoNoteEntity note;
        note.plainText = c.plain;
        EXPECT_EQ(MemoPageState::previewText(note), c.expected) << c.plain.toStdString();
    }
    // The axis with the larger absolute movement wins: for (-60, 20) the offset goes from 100 to
    // 40. The sum is then held within 0 and the maximum, so 280 + 90 = 370 becomes 300 and 20 - 90
    // = -70 becomes 0.
    const struct {
        int offset;
        int maximum;
        QPoint delta;
        int expected;
    } wheels[] = {
        {0, 300, {0, 40}, 40},     // mostly vertical: the vertical delta
        {100, 300, {-60, 20}, 40}, // mostly horizontal
        {10, 300, {30, 30}, 40},   // a tie takes the vertical
        {280, 300, {0, 90}, 300},  // never past the end
        {20, 300, {0, -90}, 0},    // nor before the start
    };
    for (const auto &w : wheels) {
        EXPECT_EQ(MemoGroupBar::scrolledOffset(w.offset, w.maximum, w.delta), w.expected);
    }
}

// Answers the memo search with a target chosen by the test.
struct SearchAnswer {
    // Empty means that the search ends without a chosen note.
    std::optional<MemoSearchTarget> target;
    // Counts how often the page asked for the dialog, so a request that was turned down shows as
    // an unchanged number.
    int shown = 0;
    // Run while the dialog is "open" (a second click meanwhile).
    std::function<QCoro::Task<>()> reenter;
};

// Each test seeds rows straight into the database, builds the page with showPage(), acts on it and
// checks both the page state and the rows. Time is virtual, so nothing moves on unless a test
// pumps frames or advances the clock. The toasts seen on the way collect in one list that tests
// clear when they need a fresh start.
class MemoPageActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The virtual clock goes in before the window, the dialog host and the HUD are made, and
        // every later wait in the fixture runs through it.
        vt = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        host = new DialogLayerHost(window.get());
        host->setGeometry(0, 0, 1200, 800);
        // The size kept by the screen helper is set by hand to match the window, so anything laid
        // out from it agrees with the host's 1200 × 800.
        PcScreenUtil::instance().setWindowSize(window->size());
        window->show();
        QApplication::setActiveWindow(window.get());
        HUDUtil::init();
    }
    void TearDown() override
    {
        pump();
        // This also destroys the page and the dialog host, which are children of the window.
        // Deleting a page can start a save of an unsaved edit, so pending work runs after this
        // line and not before it.
        window.reset();
        vt->runPending();
        // The trash's clean-up (run when the trash opens, and on its timer) ends before the
        // test's singletons go.
        testenv::pumpFrames(*vt, [] { return !TrashUtil::instance().isCleaning(); });
        // The session source is global. Putting back none keeps an account installed by one test
        // out of the next.
        AccountSessionSource::install(nullptr);
    }

    // Writes behind the page's back: the page keeps its old view until it loads again, which
    // several tests use to play a change made elsewhere. The call waits for the write, so the row
    // is there when it returns. It also serves for inserts and triggers.
    static void exec(const QString &sql, core::SqlArgs args = {})
    {
        testenv::await(TBBase(WriterSession::unscoped()).rawUpdate(sql, std::move(args)));
    }
    static core::SqlRows rows(const QString &sql, core::SqlArgs args = {})
    {
        return testenv::await(TBBase(WriterSession::unscoped()).rawQuery(sql, std::move(args)));
    }
    static QString column(const QString &id, const QString &name)
    {
        const core::SqlRows r = rows(QStringLiteral("SELECT %1 FROM memo_note WHERE id=?").arg(name), core::sqlArgs(id));
        return r.empty() ? QStringLiteral("<none>") : r.front().value(0).toString();
    }
    // The stored body ends with a line break, as a rich-text delta does, while the plain text goes
    // in without it. Rows start with dirty 0, so a 1 found later proves that the page wrote the
    // row. One time serves as both creation and edit time, and an empty group means ungrouped.
    static void seed(const QString &id, const QString &title, const QString &text, qint64 updatedAt,
                     const QString &group = {}, qint64 pinnedAt = 0)
    {
        core::Json delta = core::Json::array();
        delta.push_back(core::Json{{"insert", (text + QLatin1Char('\n')).toStdString()}});
        exec(QStringLiteral("INSERT INTO memo_note(id, groupId, title, contentDelta, plainText, pinnedAt, usn, dirty, "
                            "expunged, createdAt, updatedAt, deletedAt) VALUES(?, ?, ?, ?, ?, ?, 5, 0, 0, ?, ?, 0)"),
             core::sqlArgs(id, group, title, QString::fromStdString(delta.dump()), text, pinnedAt, updatedAt, updatedAt));
    }
    static void seedGroup(const QString &id, const QString &name, qint64 sort)
    {
        exec(QStringLiteral("INSERT INTO memo_group(id, name, sort, usn, dirty, expunged, createdAt, updatedAt) "
                            "VALUES(?, ?, ?, 3, 0, 0, 1, 1)"),
             core::sqlArgs(id, name, sort));
    }
    // The callbacks hold the fixture itself, so the page must go before the fixture does, which
    // TearDown() sees to. The generation is read at each call, not copied when the page is built.
    MemoPageEnvironment environment()
    {
        MemoPageEnvironment e;
        e.canOpenLocalContent = [] { return true; };
        e.sessionGeneration = [this] { return sessionGeneration; };
        e.isSyncing = [] { return false; };
        e.isSessionReady = [] { return true; };
        e.showGlobalSearch = [this]() -> QCoro::Task<std::optional<MemoSearchTarget>> {
            ++search.shown;
            // The hook is taken out before it runs. If the nested request did reach this function
            // again, it would find no hook and end, rather than call itself without end.
            if (auto again = std::exchange(search.reenter, {})) co_await again();
            co_return search.target;
        };
        return e;
    }
    MemoPage *showPage(std::function<void()> onBooks = [] {})
    {
        // The window owns the page, and the pointer is only a handle. A test that deletes the page
        // itself must also clear or replace it.
        page = new MemoPage(std::move(onBooks), window.get(), environment());
        page->setGeometry(0, 0, 1200, 800);
        page->show();
        // Waits for the first load and at least one listed note. Tests therefore seed a live note
        // first; with an empty list this would use up its 2000 ms and then go on.
        pump([&] { return page->state().loadGeneration > 0 && !page->listedIds().isEmpty(); }, 2000);
        pump();
        return page;
    }
    void open(const QString &id)
    {
        // The selection is started without being awaited, and the loop runs until the wanted note
        // is current. Reaching the limit isn't reported here, so a note that never opens shows up
        // in the test's next expectation.
        core::spawnDetached(page->selectNote(id), QStringLiteral("test"));
        pump([&] { return page->state().current && page->state().current->id == id; });
        pump();
    }
    void run(QCoro::Task<> task)
    {
        // Runs an action to its end and then lets its after-effects, such as toasts and layout,
        // settle. Tests that need to act in the middle of an action use spawnDetached() instead.
        testenv::await(std::move(task));
        pump();
    }
    // Whether the toast showed (toasts queue up: time runs until it has had its turn).
    bool toasted(const QString &message)
    {
        // The list also holds toasts from earlier steps, so an old message counts as a match.
        // Tests that expect the same text twice clear the list in between.
        return pump([&] { return toasts.contains(message); }, 20000);
    }
    QPoint noteInWindow(const QString &id)
    {
        // The point is in window coordinates because the tests click on the window's handle. The
        // click then takes the way of a real one, through whatever lies on top, instead of going
        // straight to the list.
        MemoNoteListView *list = page->noteList();
        return list->viewport()->mapTo(window.get(), list->noteRect(id).center());
    }
    // The confirm button of the open alert.
    bool confirmAlert(const QString &confirmText = QStringLiteral("确定"))
    {
        // Past the alert's fade-in.
        pump();
        // Virtual time stands still by itself, so the fade has to be moved along before the button
        // is looked for.
        vt->advance(300);
        pump();
        // The button is found by its visible text. The loop returns straight after the click,
        // since the click can close the alert and with it the buttons still in the list. False
        // means no such button was showing.
        for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
            if (b->isVisible() && b->text() == confirmText) {
                b->click();
                pump();
                return true;
            }
        }
        return false;
    }
    bool pump(const std::function<bool()> &done = {}, int limitMs = 10000)
    {
        // Toasts are noted along with the frames, so one that appears and goes while a test waits
        // for something else is still recorded. The result tells whether the condition was met
        // within the limit.
        return testenv::pumpFrames(*vt, done, limitMs, [this] { noteToasts(); });
    }
    void noteToasts()
    {
        toastLog.note(toasts);
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<QWidget> window;
    DialogLayerHost *host = nullptr;
    MemoPage *page = nullptr;
    // Search targets carry the generation they were made in. With 1 here, a target with 1 belongs
    // to the present session and one with 0 is out of date.
    qint64 sessionGeneration = 1;
    SearchAnswer search;
    testenv::ToastLog toastLog;
    QStringList toasts;
};

TEST_F(MemoPageActionsTest, ChipsFilterTheListAndTheHandleStoresAClampedWidth)
{
    seedGroup(QStringLiteral("g1"), QStringLiteral("灵感"), 0);
    // Thirty long names make the bar wider than its view, without which the wheel would have
    // nothing to scroll, and they put the chip width limit to the test. Their sort values start at
    // 1, after "灵感" with 0.
    for (int i = 0; i < 30; ++i) seedGroup(QStringLiteral("x%1").arg(i), QStringLiteral("很长很长的分组名称第%1组").arg(i), i + 1);
    seed(QStringLiteral("a"), QStringLiteral("甲"), QStringLiteral("正文"), 300, QStringLiteral("g1"));
    seed(QStringLiteral("b"), QStringLiteral("乙"), QStringLiteral("正文"), 200);
    showPage();
    const QStringList chips = page->groupBar()->chipTexts();
    ASSERT_GE(chips.size(), 3);
    // Two fixed chips come first, all notes and ungrouped ones, and then the groups by sort. Of
    // the two notes one is in g1, hence the counts 2, 1 and 1. This order also makes index 2 the
    // chip of g1.
    EXPECT_EQ(chips.mid(0, 3), (QStringList{QStringLiteral("全部 2"), QStringLiteral("未分组 1"), QStringLiteral("灵感 1")}));
    EXPECT_LE(page->groupBar()->chipAt(5)->width(), MemoGroupBar::kChipMaxWidth);

    // The wheel over the chips: to the end and back, never beyond.
    QScrollBar *bar = page->groupBar()->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << page->groupBar()->widget()->width() << " " << page->groupBar()->viewport()->width();
    // Far more turns than the way needs, so the later ones push against the end. Each event
    // carries only an angle, -240 being two notches down, which moves the bar to the right.
    for (int turn = 0; turn < 200; ++turn) {
        QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(page->groupBar()->viewport(), &wheel);
    }
    EXPECT_EQ(bar->value(), bar->maximum());
    for (int turn = 0; turn < 200; ++turn) {
        QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(page->groupBar()->viewport(), &wheel);
    }
    EXPECT_EQ(bar->value(), 0);

    // A chip lists its notes.
    QTest::mouseClick(page->groupBar()->chipAt(2), Qt::LeftButton);
    pump([&] { return page->listedIds() == QStringList{QStringLiteral("a")}; });
    EXPECT_EQ(page->listedIds(), QStringList{QStringLiteral("a")});

    // Dragging the strip far beyond either limit.
    for (const auto &[dx, expected] : {std::pair{900, 500}, std::pair{-900, 200}}) {
        QWidget *handle = reinterpret_cast<QWidget *>(page->resizeHandle());
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(2, 50));
        // The pointer ends far outside the strip, so the events are sent to the handle directly. A
        // move names the held button in its button set and not as its own button.
        QMouseEvent move(QEvent::MouseMove, QPointF(2 + dx, 50), handle->mapToGlobal(QPointF(2 + dx, 50)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2 + dx, 50), handle->mapToGlobal(QPointF(2 + dx, 50)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &release);
        pump();
        EXPECT_EQ(page->listWidth(), expected);
        // The stored width must be the limited one. Storing the raw drag distance would show only
        // at the next start.
        EXPECT_EQ(HiveUtil().getDouble(QString::fromLatin1(MemoPageState::kListWidthKey)), double(expected));
    }
}

TEST_F(MemoPageActionsTest, BatchModeTogglesWithoutOpeningAndEndsWithItsLastNote)
{
    seed(QStringLiteral("a"), QStringLiteral("甲"), QStringLiteral("正文"), 300);
    seed(QStringLiteral("b"), QStringLiteral("乙"), QStringLiteral("正文"), 200);
    showPage();
    open(QStringLiteral("a"));
    page->enterBatchMode();
    // In batch mode a click changes the selection only. The open note is checked as well, since
    // the same click outside this mode opens a note.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, noteInWindow(QStringLiteral("b")));
    pump();
    EXPECT_EQ(page->state().selectedNoteIds, QSet<QString>{QStringLiteral("b")});
    EXPECT_EQ(page->state().current->id, QStringLiteral("a")) << "the open note stays";
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, noteInWindow(QStringLiteral("b")));
    pump();
    EXPECT_TRUE(page->state().selectedNoteIds.isEmpty());

    // A right click in batch mode with nothing selected selects that note first.
    const QList<CustomPopoverMenuItem> items = page->noteMenuItems(QStringLiteral("a"));
    // Asking for the menu changes the state: with nothing selected, the clicked note is selected
    // first, so the entries have a target.
    EXPECT_EQ(page->state().selectedNoteIds, QSet<QString>{QStringLiteral("a")});
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items.front().title, QStringLiteral("移动分组"));

    // The last selected note leaves the list: batch mode ends with the reload.
    page->toggleSelected(QStringLiteral("a"));
    page->toggleSelected(QStringLiteral("b"));
    exec(QStringLiteral("UPDATE memo_note SET deletedAt=5 WHERE id='b'"));
    run(page->loadData());
    EXPECT_FALSE(page->state().isBatchMode);
    EXPECT_TRUE(page->state().selectedNoteIds.isEmpty());
}

TEST_F(MemoPageActionsTest, PinningMovingAndTrashingWriteTheRowsOrNothing)
{
    seedGroup(QStringLiteral("g1"), QStringLiteral("灵感"), 0);
    seedGroup(QStringLiteral("g2"), QStringLiteral("素材"), 1);
    seed(QStringLiteral("a"), QStringLiteral("甲"), QStringLiteral("正文"), 300, QStringLiteral("g1"), 50);
    seed(QStringLiteral("b"), QStringLiteral("乙"), QStringLiteral("正文"), 200, QStringLiteral("g1"));
    showPage();
    // A mixed selection pins both; then all pinned unpins both.
    page->enterBatchMode(QStringLiteral("a"));
    page->toggleSelected(QStringLiteral("b"));
    EXPECT_EQ(page->state().pinActionTitle(), QStringLiteral("置顶条目"));
    run(page->togglePinnedOfSelected());
    EXPECT_NE(column(QStringLiteral("a"), QStringLiteral("pinnedAt")), QStringLiteral("0"));
    EXPECT_NE(column(QStringLiteral("b"), QStringLiteral("pinnedAt")), QStringLiteral("0"));
    EXPECT_TRUE(toasted(QStringLiteral("置顶成功")));
    EXPECT_FALSE(page->state().isBatchMode);
    // The notes are given directly here, as batch mode has ended and the page's own selection
    // can't supply them.
    run(page->togglePinnedOfSelected(QSet<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(column(QStringLiteral("a"), QStringLiteral("pinnedAt")), QStringLiteral("0"));
    EXPECT_EQ(column(QStringLiteral("b"), QStringLiteral("pinnedAt")), QStringLiteral("0"));
    EXPECT_TRUE(toasted(QStringLiteral("已取消置顶")));

    // Failures injected by the database: a toast, a reload, and a move changes no row.
    exec(QStringLiteral("CREATE TRIGGER refuse_b BEFORE UPDATE ON memo_note WHEN old.id='b' "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    toasts.clear();
    const qint64 loads = page->state().loadGeneration;
    run(page->togglePinnedOfSelected(QSet<QString>{QStringLiteral("b")}));
    EXPECT_TRUE(toasted(QStringLiteral("操作失败，请重试"))) << toasts.join(QLatin1Char('|')).toStdString();
    EXPECT_GT(page->state().loadGeneration, loads);
    toasts.clear();
    // Note a comes first and nothing refuses its update, yet it must still be in g1 afterwards.
    // That holds only if both updates share one transaction that is rolled back when b fails.
    run(page->moveNotesToGroup({QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("g2")));
    EXPECT_TRUE(toasted(QStringLiteral("操作失败，请重试")));
    EXPECT_EQ(column(QStringLiteral("a"), QStringLiteral("groupId")), QStringLiteral("g1")) << "one transaction";
    exec(QStringLiteral("DROP TRIGGER refuse_b"));

    // Moving the open note out of the filter closes it after the reload.
    run(page->selectGroupFilter(QStringLiteral("g1")));
    open(QStringLiteral("a"));
    run(page->moveNotesToGroup({QStringLiteral("a")}, QStringLiteral("g2")));
    EXPECT_EQ(column(QStringLiteral("a"), QStringLiteral("groupId")), QStringLiteral("g2"));
    EXPECT_EQ(column(QStringLiteral("a"), QStringLiteral("dirty")), QStringLiteral("1"));
    EXPECT_TRUE(toasted(QStringLiteral("移动成功")));
    // The reload runs under the filter g1, where a no longer belongs, so the editor closes along
    // with its list entry. The dirty flag has changed from the seeded 0 to 1, which marks the row
    // as changed on this machine.
    EXPECT_FALSE(page->state().current.has_value());
    EXPECT_EQ(page->listedIds(), QStringList{QStringLiteral("b")});

    // A group erased meanwhile: nothing moves.
    exec(QStringLiteral("UPDATE memo_group SET expunged=1 WHERE id='g2'"));
    run(page->moveNotesToGroup({QStringLiteral("b")}, QStringLiteral("g2")));
    EXPECT_TRUE(toasted(QStringLiteral("分组已不存在")));
    EXPECT_EQ(column(QStringLiteral("b"), QStringLiteral("groupId")), QStringLiteral("g1"));

    // Into the trash, after the confirmation.
    page->showBatchDeleteDialog(QSet<QString>{QStringLiteral("b")});
    ASSERT_TRUE(confirmAlert());
    // The alert's button starts the deletion without handing back a task to await, so the test
    // watches the row instead.
    pump([&] { return column(QStringLiteral("b"), QStringLiteral("deletedAt")) != QStringLiteral("0"); });
    EXPECT_NE(column(QStringLiteral("b"), QStringLiteral("deletedAt")), QStringLiteral("0"));
    // The list is empty because the filter is still g1: a was moved to g2 before, and b has just
    // left.
    EXPECT_TRUE(page->listedIds().isEmpty());
}

TEST_F(MemoPageActionsTest, TheTrashRestoresAndErasesAndItsEmptyingReportsWhatStayed)
{
    seedGroup(QStringLiteral("g1"), QStringLiteral("灵感"), 0);
    seed(QStringLiteral("a"), QStringLiteral("甲"), QStringLiteral("正文"), 300, QStringLiteral("g1"));
    seed(QStringLiteral("b"), QStringLiteral("乙"), QStringLiteral("正文"), 200);
    seed(QStringLiteral("c"), QStringLiteral("丙"), QStringLiteral("正文"), 100);
    // This live note keeps the list from being empty, which showPage() waits for.
    seed(QStringLiteral("live"), QStringLiteral("丁"), QStringLiteral("正文"), 50, QStringLiteral("g1"));
    // Opening the trash starts its clean-up, so these notes carry the present time as their
    // deletion time, not a small constant like the 5 used in tests where the trash stays closed.
    exec(QStringLiteral("UPDATE memo_note SET deletedAt=?, updatedAt=? WHERE id IN ('a','b','c')"),
         core::sqlArgs(core::Clock::instance().nowMs(), core::Clock::instance().nowMs()));
    showPage();
    // The group goes while its note lies in the trash: restored, it stands under "未分组".
    run(page->selectGroupFilter(QStringLiteral("g1")));
    page->showDeleteGroupDialog(page->state().groups.front());
    ASSERT_TRUE(confirmAlert(QStringLiteral("解散")));
    pump([&] { return toasts.contains(QStringLiteral("分组已解散")); });
    // The filter has three forms: no value for all notes, an empty string for the ungrouped ones
    // and an id for a group. Dissolving the chosen group moves the filter to the ungrouped notes,
    // where its notes now stand.
    EXPECT_EQ(page->state().selectedGroupId, QString());
    run(page->enterTrashMode());
    EXPECT_TRUE(page->trashTopBar()->isVisible());
    EXPECT_FALSE(page->groupBar()->isVisible());
    EXPECT_EQ(page->listedIds().size(), 3);
    open(QStringLiteral("a"));
    EXPECT_TRUE(page->trashPreview()->isVisible());
    // Restoring also leaves trash mode. The note's group is gone by now, so it must come back with
    // an empty group and not with an id that no chip shows.
    run(page->restoreNote(QStringLiteral("a")));
    EXPECT_TRUE(toasted(QStringLiteral("恢复成功")));
    EXPECT_FALSE(page->state().isTrashMode);
    EXPECT_EQ(column(QStringLiteral("a"), QStringLiteral("groupId")), QString());
    EXPECT_EQ(column(QStringLiteral("a"), QStringLiteral("deletedAt")), QStringLiteral("0"));

    // One erasure fails: that note stays, the others go, and no "清空成功".
    run(page->enterTrashMode());
    // Erasing could be written as an update or as a delete, so c is protected against both. Note a
    // was restored before, so the trash holds b and c: b goes, c stays, and the message counts one
    // failure.
    exec(QStringLiteral("CREATE TRIGGER refuse_c BEFORE UPDATE ON memo_note WHEN old.id='c' "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    exec(QStringLiteral("CREATE TRIGGER refuse_c_delete BEFORE DELETE ON memo_note WHEN old.id='c' "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    toasts.clear();
    run(page->cleanTrash());
    pump([&] { return !toasts.isEmpty(); });
    EXPECT_TRUE(toasted(QStringLiteral("有1条备忘录未能删除，请重试"))) << toasts.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(toasts.contains(QStringLiteral("清空成功")));
    EXPECT_EQ(column(QStringLiteral("c"), QStringLiteral("expunged")), QStringLiteral("0"));
    EXPECT_EQ(page->listedIds(), QStringList{QStringLiteral("c")});
    exec(QStringLiteral("DROP TRIGGER refuse_c"));
    exec(QStringLiteral("DROP TRIGGER refuse_c_delete"));
    // A single erasure after its confirmation.
    vt->advance(3000);
    pump();
    page->showHardDeleteDialog(QStringLiteral("c"));
    ASSERT_TRUE(confirmAlert());
    EXPECT_TRUE(pump([&] { return page->listedIds().isEmpty(); }));
    EXPECT_TRUE(toasted(QStringLiteral("删除成功")));
    // Nothing to empty: no dialog.
    vt->advance(1000);
    pump();
    // The number of dialogs is compared with the one before the call, so something already open
    // doesn't disturb the check.
    const qsizetype open = DialogLayer::dialogs().size();
    page->showCleanTrashDialog();
    pump();
    EXPECT_EQ(DialogLayer::dialogs().size(), open);
}

TEST_F(MemoPageActionsTest, DissolvingTwiceRunsOnceAndAnEditMadeMeanwhileIsSaved)
{
    seedGroup(QStringLiteral("g1"), QStringLiteral("灵感"), 0);
    seed(QStringLiteral("a"), QStringLiteral("甲"), QStringLiteral("正文"), 300, QStringLiteral("g1"));
    showPage();
    open(QStringLiteral("a"));
    const MemoGroupEntity group = page->state().groups.front();
    // Neither call is awaited. The first runs up to where it suspends and has set isDeletingGroup
    // by then, so the second one finds the flag and ends.
    core::spawnDetached(page->deleteMemoGroup(group), QStringLiteral("first"));
    core::spawnDetached(page->deleteMemoGroup(group), QStringLiteral("second"));
    EXPECT_TRUE(page->state().isDeletingGroup);
    page->titleField()->setFocus();
    // The key arrives while the group is being dissolved. Both writes touch the same row, so the
    // end state must hold the new title "甲x" and the empty group together; a save with the old row
    // would bring g1 back.
    QTest::keyClicks(page->titleField(), QStringLiteral("x"));
    pump([&] { return !page->state().isDeletingGroup; });
    pump([&] { return column(QStringLiteral("a"), QStringLiteral("title")) == QStringLiteral("甲x"); });
    EXPECT_TRUE(toasted(QStringLiteral("分组已解散")));
    pump();
    // The extra pump before this gives a second toast the time to appear. The missing "分组已不存在"
    // shows that the second call didn't even try the erased group.
    EXPECT_EQ(toasts.count(QStringLiteral("分组已解散")), 1);
    EXPECT_FALSE(toasts.contains(QStringLiteral("分组已不存在")));
    EXPECT_EQ(column(QStringLiteral("a"), QStringLiteral("title")), QStringLiteral("甲x"));
    EXPECT_EQ(column(QStringLiteral("a"), QStringLiteral("groupId")), QString());
    EXPECT_EQ(page->state().current->id, QStringLiteral("a")) << "the open note stays open";
}

TEST_F(MemoPageActionsTest, GroupsAreCreatedRenamedAndNotesCreatedUnderTheFilter)
{
    EXPECT_EQ(MemoPage::nextGroupSort({}), 0);
    QList<MemoGroupEntity> sorts(3);
    sorts[0].sort = 0;
    sorts[1].sort = 3;
    sorts[2].sort = 1;
    // The next sort is the highest one plus one, 3 + 1 = 4. Counting the groups would give 3 and
    // clash with an existing value.
    EXPECT_EQ(MemoPage::nextGroupSort(sorts), 4);

    seedGroup(QStringLiteral("g1"), QStringLiteral("灵感"), 0);
    seed(QStringLiteral("a"), QStringLiteral("甲"), QStringLiteral("正文"), 300);
    showPage();
    run(page->createGroup(QStringLiteral("新组")));
    ASSERT_EQ(page->state().groups.size(), 2);
    EXPECT_EQ(page->state().groups.last().sort, 1);
    // The same name: silent.
    toasts.clear();
    run(page->renameMemoGroup(page->state().groups.front(), QStringLiteral("灵感")));
    EXPECT_TRUE(toasts.isEmpty());
    run(page->renameMemoGroup(page->state().groups.front(), QStringLiteral("新名")));
    EXPECT_TRUE(toasted(QStringLiteral("重命名成功")));
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM memo_group WHERE id='g1'")).front().value(0).toString(),
              QStringLiteral("新名"));
    // Erased elsewhere while its chip is the filter: toast, and the filter leaves it.
    run(page->selectGroupFilter(QStringLiteral("g1")));
    exec(QStringLiteral("UPDATE memo_group SET expunged=1 WHERE id='g1'"));
    // The page still lists g1, so the rename starts from an outdated entity and must find the
    // erased row itself. Afterwards the filter has no value, which means all notes.
    run(page->renameMemoGroup(page->state().groups.front(), QStringLiteral("再改")));
    EXPECT_TRUE(toasted(QStringLiteral("分组已不存在")));
    EXPECT_FALSE(page->state().selectedGroupId.has_value());

    // "新建条目" under "全部", "未分组" and a group.
    const QString newGroup = page->state().groups.front().id;
    for (const std::optional<QString> &filter : {std::optional<QString>(), std::optional<QString>(QString()),
                                                 std::optional<QString>(newGroup)}) {
        run(page->selectGroupFilter(filter));
        const qsizetype before = rows(QStringLiteral("SELECT id FROM memo_note")).size();
        // The previous note's id is kept because a note can still be open from the round before.
        // Waiting for just any current note would end at once with the old one.
        const QString previous = page->state().current ? page->state().current->id : QString();
        run(page->createNote());
        pump([&] { return page->state().current.has_value() && page->state().current->id != previous; });
        ASSERT_EQ(rows(QStringLiteral("SELECT id FROM memo_note")).size(), before + 1);
        ASSERT_TRUE(page->state().current.has_value());
        // All notes and ungrouped both give an empty group id. Only a real group's id is written
        // into the new note.
        EXPECT_EQ(column(page->state().current->id, QStringLiteral("groupId")), filter.value_or(QString()));
    }
}

TEST_F(MemoPageActionsTest, TheMoveDialogChoosesCreatesAndCountsCharacters)
{
    seedGroup(QStringLiteral("g1"), QStringLiteral("灵感"), 0);
    seed(QStringLiteral("a"), QStringLiteral("甲"), QStringLiteral("正文"), 300, QStringLiteral("g1"));
    showPage();
    const auto dialog = [&] {
        // Looked up anew at each use, since the dialog comes and goes within the test. When none
        // is open the search gives null, and so does the cast.
        return dynamic_cast<MemoMoveGroupContent *>(window->findChild<QWidget *>(QStringLiteral("memoMoveGroupDialog")));
    };
    // "确定" without a choice moves to no group.
    page->showMoveGroupMenu(QSet<QString>{QStringLiteral("a")});
    // Two rows: "未分组" and g1. Row 0 is chosen at the start although the note is in g1, so
    // confirming at once takes it out of its group.
    pump([&] { return dialog() && dialog()->rowCount() == 2; });
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->rowText(0), QStringLiteral("未分组"));
    EXPECT_EQ(dialog()->selectedRow(), 0);
    dialog()->confirmButton()->click();
    pump([&] { return toasts.contains(QStringLiteral("移动成功")); });
    EXPECT_EQ(column(QStringLiteral("a"), QStringLiteral("groupId")), QString());
    // The first dialog must be gone before the next one is opened, or the lookup by name could
    // still find the old one.
    pump([&] { return !dialog(); });

    // A blank name toasts; a created group is chosen and receives the note.
    page->showMoveGroupMenu(QSet<QString>{QStringLiteral("a")});
    pump([&] { return dialog() && dialog()->rowCount() == 2; });
    ASSERT_NE(dialog(), nullptr);
    dialog()->nameField()->setText(QStringLiteral("   "));
    dialog()->createButton()->click();
    pump([&] { return toasts.contains(QStringLiteral("分组名称不能为空")); });
    EXPECT_TRUE(toasted(QStringLiteral("分组名称不能为空")));
    dialog()->nameField()->setText(QStringLiteral("旅行👍"));
    // The emoji takes two UTF-16 units, so the string's size() is 4. The counter goes by
    // characters and shows 3.
    EXPECT_EQ(dialog()->counterText(), QStringLiteral("3/40")) << "an emoji counts as one";
    dialog()->createButton()->click();
    // Creating adds the row, chooses it and empties the field, while the dialog stays open. The
    // note moves only with the confirmation that follows.
    pump([&] { return dialog()->rowCount() == 3; });
    EXPECT_EQ(dialog()->selectedRow(), 2);
    EXPECT_EQ(dialog()->rowText(2), QStringLiteral("旅行👍"));
    EXPECT_TRUE(dialog()->nameField()->text().isEmpty());
    const QString created = dialog()->groups().last().id;
    dialog()->confirmButton()->click();
    pump([&] { return column(QStringLiteral("a"), QStringLiteral("groupId")) == created; });
    EXPECT_EQ(column(QStringLiteral("a"), QStringLiteral("groupId")), created);
}

TEST_F(MemoPageActionsTest, TheBooksTabEndsBatchModeAndDisposalKeepsAnUnsavedEdit)
{
    seed(QStringLiteral("a"), QStringLiteral("甲"), QStringLiteral("正文"), 300);
    int switched = 0;
    showPage([&] { ++switched; });
    page->enterBatchMode(QStringLiteral("a"));
    run(page->openBookshelfPage());
    EXPECT_EQ(switched, 1);
    EXPECT_FALSE(page->state().isBatchMode);

    open(QStringLiteral("a"));
    page->titleField()->setFocus();
    QTest::keyClicks(page->titleField(), QStringLiteral("zz"));
    // The page goes away with the typed text not yet saved. The save must therefore carry what it
    // needs and not reach back into the page, and the pump afterwards gives it time to finish.
    delete page;
    page = nullptr;
    pump([&] { return column(QStringLiteral("a"), QStringLiteral("title")) == QStringLiteral("甲zz"); });
    EXPECT_EQ(column(QStringLiteral("a"), QStringLiteral("title")), QStringLiteral("甲zz"));
}

namespace {

// A picture of note `noteId` stored as this machine stores one: its row and its file.
void memoActionPicture(const QString &noteId, const QString &assetId)
{
    // The row keeps the path relative to the app's folder, while the file is written under the
    // absolute one. The folder is made first, since saving an image doesn't create missing
    // directories.
    const QString path = MemoImageUtil::localPathFor(noteId, assetId, QStringLiteral("png"));
    const QString absolute = FileUtil::absolutePathFromSandBox(path);
    QDir().mkpath(QFileInfo(absolute).absolutePath());
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x66, 0x99));
    image.save(absolute, "PNG");
    testenv::await(TBBase(WriterSession::unscoped())
                       .rawUpdate(QStringLiteral("INSERT INTO memo_asset(id, noteId, qiniuKey, localPath, mimeType, "
                                                 "sizeBytes, sha256, width, height, status, usn, dirty, expunged, "
                                                 "createdAt, updatedAt, deletedAt) VALUES(?, ?, '', ?, 'image/png', 1, "
                                                 "'', 40, 30, 0, 0, 1, 0, 1, 1, 0)"),
                                  core::sqlArgs(assetId, noteId, path)));
}

bool memoActionPictureFile(const QString &noteId, const QString &assetId)
{
    // Builds the path the same way as the writer above, so a missing file means deletion and not
    // another name.
    return QFileInfo::exists(
        FileUtil::absolutePathFromSandBox(MemoImageUtil::localPathFor(noteId, assetId, QStringLiteral("png"))));
}

QString memoActionPictureBody(const QString &assetId)
{
    core::Json body = core::Json::array();
    body.push_back(core::Json{{"insert", "图\n"}});
    // A picture is an insert whose value is an object and not text. The reference holds the
    // asset's id, so body, row and file belong together only if all three use the same id.
    body.push_back(core::Json{{"insert", core::Json{{"image", MemoImageReferenceUtil::imageValue(assetId).toStdString()}}}});
    body.push_back(core::Json{{"insert", "\n"}});
    return QString::fromStdString(body.dump());
}

} // namespace

TEST_F(MemoPageActionsTest, TrashingTheOpenNoteClosesItsEditorFirst)
{
    seed(QStringLiteral("a"), QStringLiteral("甲"), QStringLiteral("正文"), 300);
    seed(QStringLiteral("b"), QStringLiteral("乙"), QStringLiteral("正文"), 200);
    showPage();
    open(QStringLiteral("a"));
    // Nothing unsaved: the trash is written at once, and the author types before the
    // list is read again.
    core::spawnDetached(page->moveNotesToTrash({QStringLiteral("a")}), QStringLiteral("test"));
    EXPECT_FALSE(page->state().current.has_value()) << "the editor closed before the note went";
    page->titleField()->setFocus();
    QTest::keyClicks(page->titleField(), QStringLiteral("x"));
    // Only after the reload is it certain that the late key had its chance to be saved. The title
    // must still be the seeded one and the deletion time must still be set.
    ASSERT_TRUE(pump([&] { return page->listedIds() == QStringList{QStringLiteral("b")}; }));
    pump();
    EXPECT_EQ(column(QStringLiteral("a"), QStringLiteral("title")), QStringLiteral("甲")) << "no key reached it";
    EXPECT_NE(column(QStringLiteral("a"), QStringLiteral("deletedAt")), QStringLiteral("0")) << "it stays in the trash";
    EXPECT_FALSE(page->state().current.has_value());
}

TEST_F(MemoPageActionsTest, ErasingFromTheTrashTakesThePictureFiles)
{
    seed(QStringLiteral("a"), QStringLiteral("甲"), QStringLiteral("正文"), 300);
    seed(QStringLiteral("b"), QStringLiteral("乙"), QStringLiteral("正文"), 200);
    seed(QStringLiteral("c"), QStringLiteral("丙"), QStringLiteral("正文"), 100);
    for (const char *id : {"a", "b", "c"}) {
        const QString note = QString::fromLatin1(id);
        // Each note refers to a picture of its own, pa, pb or pc, so a file deleted for the wrong
        // note would be noticed.
        exec(QStringLiteral("UPDATE memo_note SET contentDelta=? WHERE id=?"),
             core::sqlArgs(memoActionPictureBody(QStringLiteral("p") + note), note));
        memoActionPicture(note, QStringLiteral("p") + note);
    }
    exec(QStringLiteral("UPDATE memo_note SET deletedAt=? WHERE id IN ('a','b')"),
         core::sqlArgs(core::Clock::instance().nowMs()));
    showPage();
    run(page->enterTrashMode());
    ASSERT_EQ(page->listedIds().size(), 2);
    // One note.
    run(page->hardDelete(QStringLiteral("a")));
    EXPECT_FALSE(memoActionPictureFile(QStringLiteral("a"), QStringLiteral("pa")));
    // The row stays with expunged set to 1 while the file is removed, so checking the row alone
    // wouldn't show whether the picture went.
    EXPECT_EQ(column(QStringLiteral("a"), QStringLiteral("expunged")), QStringLiteral("1"));
    // The whole trash.
    run(page->cleanTrash());
    EXPECT_TRUE(toasted(QStringLiteral("清空成功")));
    EXPECT_FALSE(memoActionPictureFile(QStringLiteral("b"), QStringLiteral("pb")));
    EXPECT_TRUE(memoActionPictureFile(QStringLiteral("c"), QStringLiteral("pc"))) << "a live note keeps its pictures";
}

TEST_F(MemoPageActionsTest, TheGalleryReadsACardsBodyOnlyOffThePaintAndOncePerChange)
{
    // The view mode is stored before the page is built, so the page starts as a gallery. The key
    // is removed at the end of the test.
    testenv::await(HiveUtil().setInt(QString::fromLatin1(MemoPageState::kViewModeKey), 1));
    seed(QStringLiteral("a"), QStringLiteral("甲"), QStringLiteral("正文"), 300);
    showPage();
    MemoNoteListView *list = page->noteList();
    MemoNoteEntity card;
    card.id = QStringLiteral("card");
    card.contentDelta = QStringLiteral(R"([{"insert":"只有文字\n"}])");
    // Asked while painting, a card never read answers at once, without reading its body.
    EXPECT_FALSE(list->thumbnail(card).has_value());
    ASSERT_TRUE(pump([&] { return list->thumbnail(card).has_value(); }));
    EXPECT_TRUE(list->thumbnail(card)->isNull()) << "no picture: the card shows its text";

    // Its body changed to one with a picture: read again, and the picture shows.
    memoActionPicture(QStringLiteral("card"), QStringLiteral("pic"));
    card.contentDelta = memoActionPictureBody(QStringLiteral("pic"));
    // The id is the same and only the body differs, so the remembered answer must be tied to the
    // content as well. Otherwise the card would go on showing that it has no picture.
    EXPECT_FALSE(list->thumbnail(card).has_value());
    EXPECT_TRUE(pump([&] {
        const std::optional<QImage> shown = list->thumbnail(card);
        return shown && !shown->isNull();
    }));
    testenv::await(HiveUtil().remove(QString::fromLatin1(MemoPageState::kViewModeKey)));
}

TEST_F(MemoPageActionsTest, SearchHitsOpenTheirNoteOrSayWhyNot)
{
    seedGroup(QStringLiteral("g1"), QStringLiteral("灵感"), 0);
    seed(QStringLiteral("a"), QStringLiteral("甲"), QStringLiteral("开头 关键字 结尾"), 300, QStringLiteral("g1"));
    seed(QStringLiteral("trashed"), QStringLiteral("乙"), QStringLiteral("关键字"), 200);
    seed(QStringLiteral("erased"), QStringLiteral("丙"), QStringLiteral("关键字"), 200);
    seed(QStringLiteral("hidden"), QStringLiteral("丁"), QStringLiteral("关键字"), 200);
    // The three notes are unavailable for different reasons: in the trash, erased, and hidden
    // through another table. All must lead to the same message.
    exec(QStringLiteral("UPDATE memo_note SET deletedAt=5 WHERE id='trashed'"));
    exec(QStringLiteral("UPDATE memo_note SET expunged=1 WHERE id='erased'"));
    exec(QStringLiteral("INSERT INTO content_visibility(targetType, targetId, hidden) VALUES('memo_note', 'hidden', 1)"));
    showPage();
    for (const char *id : {"trashed", "erased", "hidden"}) {
        toasts.clear();
        // The last value, 1, is the present session generation. It must match, or the target would
        // be dropped before the note is looked for and no toast would come.
        run(page->openSearchTarget(MemoSearchTarget{QString::fromLatin1(id), QStringLiteral("关键字"), false, 1}));
        EXPECT_TRUE(toasted(QStringLiteral("该备忘录已删除或不存在"))) << id;
    }
    // A target of an earlier account session is ignored.
    toasts.clear();
    run(page->openSearchTarget(MemoSearchTarget{QStringLiteral("a"), QStringLiteral("关键字"), false, 0}));
    EXPECT_FALSE(page->state().current.has_value());
    // A hit in the body: the filter follows the note's group, the match is selected.
    run(page->openSearchTarget(MemoSearchTarget{QStringLiteral("a"), QStringLiteral("关键字"), false, 1}));
    // The note opens first and the match is selected afterwards, so the test waits until the
    // selection is more than a cursor.
    pump([&] { return page->controller()->selection().extent != page->controller()->selection().base; });
    ASSERT_TRUE(page->state().current.has_value());
    EXPECT_EQ(page->state().current->id, QStringLiteral("a"));
    EXPECT_EQ(page->state().selectedGroupId, QStringLiteral("g1"));
    const RichTextSelection selection = page->controller()->selection();
    // A selection can run in either direction, so the smaller end is taken as its start. The
    // keyword has 3 characters.
    EXPECT_EQ(page->controller()->plainText().mid(std::min(selection.base, selection.extent), 3), QStringLiteral("关键字"));
    // "全局搜索": nothing while a sync runs or while it is already opening.
    eventBus.fire(SyncStateUpdateEvent(QStringLiteral("同步中"), SyncStatus::started));
    pump();
    run(page->openGlobalSearch());
    EXPECT_EQ(search.shown, 0);
    eventBus.fire(SyncStateUpdateEvent(QStringLiteral("同步完成"), SyncStatus::finished));
    pump();
    // A second click while the dialog is being opened: nothing.
    search.reenter = [this] { return page->openGlobalSearch(); };
    run(page->openGlobalSearch());
    EXPECT_EQ(search.shown, 1);
}

// A result row marks only the note's own text: the stand-ins "无标题" and "无其他文本"
// never, even when the keyword is in them.
TEST(MemoSearchResultRow, StandInTextsAreNeverMarked)
{
    // Pixels in the hit colour (#0099FF) on the title line or the snippet lines.
    const auto marked = [](const MemoSearchResult &result, const QString &keyword, bool titleLine) {
        QImage image(560, MemoSearchResultContent::kHeight, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            // The painter lives in a block of its own so that it has finished with the image
            // before the pixels are read.
            QPainter p(&image);
            MemoSearchResultContent::paint(p, image.rect(), result, keyword);
        }
        // The title is looked for in rows 10 to 29 and the snippet in rows 36 to 71. The gap
        // between them keeps a mark in one from being counted for the other.
        const QRect part = titleLine ? QRect(20, 10, 520, 20) : QRect(20, 36, 520, 36);
        int count = 0;
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The range around (0, 153, 255) leaves room for the softened edges of letters
                // while leaving out white and grey text.
                count += c.red() < 60 && c.green() > 110 && c.green() < 200 && c.blue() > 200 ? 1 : 0;
            }
        return count;
    };
    struct Case {
        const char *what;
        QString keyword;
        QString title;
        bool titleMatched;
        QString snippet;
        bool titleMarked;
        bool snippetMarked;
    };
    // In the first row the fallback title contains the keyword but titleMatched is false, so it
    // must stay plain while the snippet is marked. In the second the snippet is empty, so the
    // fallback text is drawn, which also contains the keyword and must stay plain.
    const QList<Case> cases = {
        {"an untitled note found by its text", QStringLiteral("标题"), QStringLiteral("无标题"), false,
         QStringLiteral("序：无标题的夜"), false, true},
        {"a note without other text found by its title", QStringLiteral("文本"), QStringLiteral("第二章 文本"), true,
         QString(), true, false},
        {"a note found in both", QStringLiteral("夜"), QStringLiteral("夜行"), true, QStringLiteral("长夜"), true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MemoSearchResult r;
        r.title = c.title;
        r.titleMatched = c.titleMatched;
        r.snippet = c.snippet;
        r.matchCount = 1;
        EXPECT_EQ(marked(r, c.keyword, true) > 0, c.titleMarked) << marked(r, c.keyword, true);
        EXPECT_EQ(marked(r, c.keyword, false) > 0, c.snippetMarked) << marked(r, c.keyword, false);
    }
}

// The dialog itself on the search logic, with the page's more menu reaching it.
TEST_F(MemoPageActionsTest, TheSearchDialogShowsItsStatesAndHandsOverOneHit)
{
    // Three matches in the title and two in the text make the "5处" checked below. Note b has no
    // title, and the forty others hold only "zz", so they stay out of the "ab" results and serve
    // for the paging.
    seed(QStringLiteral("a"), QStringLiteral("ab ab ab"), QStringLiteral("ab 和 ab"), 300);
    seed(QStringLiteral("b"), QString(), QStringLiteral("ab"), 200);
    for (int i = 0; i < 40; ++i) seed(QStringLiteral("m%1").arg(i), QStringLiteral("批量%1").arg(i), QStringLiteral("zz"), 100 - i);
    std::optional<MemoSearchTarget> opened;
    auto *content = new MemoGlobalSearchContent(MemoGlobalSearchLogic::create(),
                                                [&](MemoSearchTarget t) { opened = t; }, [] {}, window.get());
    content->show();
    pump();
    EXPECT_EQ(content->messageText(), QStringLiteral("输入关键词，搜索全部备忘录"));
    EXPECT_TRUE(content->searchButton()->isEnabled());
    EXPECT_TRUE(content->refreshButton()->isEnabled());

    content->field()->setText(QStringLiteral("没有的词"));
    // Both conditions are needed: before the first search nothing is loading either, so the
    // loading flag alone would end the wait too early.
    pump([&] { return content->logic()->hasSearched() && !content->logic()->isLoading(); });
    EXPECT_EQ(content->messageText(), QStringLiteral("没有找到相关备忘录"));

    content->field()->setText(QStringLiteral("ab"));
    pump([&] { return content->logic()->results().size() == 2; });
    ASSERT_EQ(content->logic()->results().size(), 2);
    const MemoSearchResult first = content->logic()->results().front();
    EXPECT_EQ(MemoSearchResultContent::countText(first), QStringLiteral("5处"));
    const MemoSearchResult untitled = content->logic()->results().back();
    EXPECT_EQ(untitled.title, QStringLiteral("无标题"));
    EXPECT_EQ(content->closingText(), QStringLiteral("共 2 条备忘录"));

    // Highlights: case-sensitive; none for a keyword holding U+FFFC.
    const struct {
        QString text;
        QString keyword;
        int matches;
    } marks[] = {
        {QStringLiteral("xab yab"), QStringLiteral("ab"), 2},
        {QStringLiteral("AB AB"), QStringLiteral("ab"), 0},
        {QStringLiteral("a\uFFFCb"), QStringLiteral("\uFFFC"), 0},
        {QStringLiteral("abc"), QString(), 0},
    };
    for (const auto &m : marks) EXPECT_EQ(MemoSearchResultContent::highlight(m.text, m.keyword).size(), m.matches);
    MemoSearchResult blank;
    blank.snippet = QStringLiteral("  ");
    EXPECT_EQ(MemoSearchResultContent::snippetText(blank), QStringLiteral("无其他文本"));

    // A double click opens once.
    core::spawnDetached(content->open(0), QStringLiteral("one"));
    core::spawnDetached(content->open(0), QStringLiteral("two"));
    pump([&] { return opened.has_value(); });
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->noteId, QStringLiteral("a"));
    EXPECT_EQ(opened->keyword, QStringLiteral("ab"));

    // Typing while a hit is opened: nothing is handed over and nothing toasted.
    opened.reset();
    toasts.clear();
    // The hit starts to open and the keyword changes before any frame runs. The result belongs to
    // the old search by then, so it must be dropped without a message.
    core::spawnDetached(content->open(0), QStringLiteral("stale"));
    content->field()->setText(QStringLiteral("abc"));
    pump();
    EXPECT_FALSE(opened.has_value());
    EXPECT_TRUE(toasts.isEmpty());

    // A note gone since the search: toast and a refreshed list.
    content->field()->setText(QStringLiteral("ab"));
    pump([&] { return content->logic()->results().size() == 2; });
    // The result list still shows a, so opening has to check the row again. It then hands over
    // nothing and searches anew, which leaves only b.
    exec(QStringLiteral("UPDATE memo_note SET deletedAt=9 WHERE id='a'"));
    run(content->open(0));
    pump([&] { return content->logic()->results().size() == 1; });
    EXPECT_TRUE(toasted(QStringLiteral("该备忘录已隐藏、删除或不存在")));
    EXPECT_FALSE(opened.has_value());

    // More than a page: "加载更多", then the count.
    content->field()->setText(QStringLiteral("zz"));
    pump([&] { return !content->logic()->results().isEmpty() && !content->logic()->isLoading(); });
    // The closing row has two uses: it offers more while results remain, and once all 40 are
    // loaded it gives the total.
    EXPECT_EQ(content->closingText(), QStringLiteral("加载更多"));
    content->activateClosingRow();
    pump([&] { return content->logic()->results().size() == 40; });
    EXPECT_EQ(content->closingText(), QStringLiteral("共 40 条备忘录"));

    // Another account: its message, the box disabled.
    auto source = std::make_shared<SimpleAccountSessionSource>();
    AccountSessionSource::install(source);
    // The content was built under the earlier session. Raising the generation makes its session
    // differ from the present one, and the event makes it look. After that the box must not accept
    // another search.
    source->raiseGeneration();
    eventBus.fire(LogoutSuccessEvent{});
    pump();
    EXPECT_EQ(content->messageText(), QStringLiteral("登录状态已变化，请返回后重新进入搜索"));
    EXPECT_FALSE(content->field()->isEnabled());
    // Deleted here rather than with the window, because its callback refers to the local variable
    // opened, which ends with this function.
    delete content;
}

// Screens for a person to look at, in both appearances:
// build/shots/memo_list_<screen>_<light|dark>.png
TEST_F(MemoPageActionsTest, Screens)
{
    const qint64 now = core::Clock::instance().nowMs();
    seedGroup(QStringLiteral("g1"), QStringLiteral("灵感"), 0);
    seedGroup(QStringLiteral("g2"), QStringLiteral("人物素材与设定"), 1);
    seedGroup(QStringLiteral("g3"), QStringLiteral("一个名字特别特别长的分组用来看省略号"), 2);
    // The notes cover the cases worth seeing: pinned, today, hidden, untitled, older and trashed.
    // The times are relative to the clock, so the date sections come out the same on any day.
    seed(QStringLiteral("p"), QStringLiteral("置顶的提纲"), QStringLiteral("第一卷：少年出山，第二卷：入京"), now - 5000, QStringLiteral("g1"), now);
    seed(QStringLiteral("t"), QStringLiteral("今天的灵感"), QStringLiteral("主角在雨夜里遇见了师父"), now - 60000, QStringLiteral("g1"));
    seed(QStringLiteral("h"), QStringLiteral("隐藏的笔记"), QStringLiteral("不想被看到的内容"), now - 120000);
    seed(QStringLiteral("y"), QString(), QStringLiteral("没有标题的一条备忘录，用正文开头代替标题"), now - 86400000, QStringLiteral("g2"));
    seed(QStringLiteral("w"), QStringLiteral("上周的想法"), QStringLiteral("反派的动机需要再想想"), now - 4 * 86400000);
    seed(QStringLiteral("gone"), QStringLiteral("删掉的片段"), QStringLiteral("已经删掉的想法"), now - 2 * 86400000);
    exec(QStringLiteral("UPDATE memo_note SET deletedAt=? WHERE id='gone'"), core::sqlArgs(now - 3600000));
    exec(QStringLiteral("INSERT INTO content_visibility(targetType, targetId, hidden) VALUES('memo_note', 'h', 1)"));
    // With hidden content shown, the note marked as hidden just above appears in the list. The
    // setting is turned off again at the end.
    testenv::await(ContentVisibilityPreferences::setShowHidden(true, true));
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    QDir().mkpath(dir);
    for (bool dark : {false, true}) {
        // The switch toggles, so it is called only when the present mode differs from the wanted
        // one.
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
        const auto shoot = [&](const QString &name) {
            pump();
            // Past the fade-in of menus and dialogs.
            vt->advance(400);
            pump();
            window->grab().toImage().save(dir + QStringLiteral("/memo_list_") + name + QLatin1Char('_') + suffix +
                                          QStringLiteral(".png"));
        };
        testenv::await(HiveUtil().setInt(QString::fromLatin1(MemoPageState::kViewModeKey), 0));
        // In the first round there is no page yet, and deleting a null pointer does nothing. In
        // the second this removes the light page, so the dark one is built from scratch under the
        // new theme.
        delete page;
        showPage();
        // Under the dialog layer, so menus and dialogs show above it.
        host->setPage(page);
        page->show();
        pump();
        open(QStringLiteral("t"));
        shoot(QStringLiteral("sections"));
        page->showMoreMenu();
        shoot(QStringLiteral("more_menu"));
        // Each picture starts from a clear layer, or the menu would still be there in the next
        // one.
        testenv::await(DialogLayer::dismissAll(false));
        page->enterBatchMode(QStringLiteral("t"));
        page->toggleSelected(QStringLiteral("w"));
        shoot(QStringLiteral("batch"));
        page->exitBatchMode();
        page->showMoveGroupMenu(QSet<QString>{QStringLiteral("t")});
        pump([&] { return window->findChild<QWidget *>(QStringLiteral("memoMoveGroupDialog")) != nullptr; });
        shoot(QStringLiteral("move_dialog"));
        testenv::await(DialogLayer::dismissAll(false));
        testenv::await(HiveUtil().setInt(QString::fromLatin1(MemoPageState::kViewModeKey), 1));
        run(page->loadData());
        shoot(QStringLiteral("gallery"));
        run(page->enterTrashMode());
        open(QStringLiteral("gone"));
        shoot(QStringLiteral("trash"));
        run(page->leaveTrashMode());

        const auto showSearch = [&](const QString &keyword) {
            auto *content = new MemoGlobalSearchContent(MemoGlobalSearchLogic::create(), [](MemoSearchTarget) {}, [] {});
            // The content is created first and handed over by the builder, so the caller keeps a
            // pointer for typing into it. It is valid only as long as the dialog is open.
            DialogLayer::show({.builder = [content](const DialogHandle &) { return content; },
                               .maskColor = QColor(0, 0, 0, 64),
                               .tag = QString::fromLatin1(MemoGlobalSearchDialog::kTag)});
            pump();
            if (!keyword.isEmpty()) {
                content->field()->setText(keyword);
                // The wait also ends on an error, so a failing search still gives a picture and
                // doesn't run into the time limit.
                pump([&] { return content->logic()->hasSearched() || content->logic()->errorText().has_value(); });
            }
            return content;
        };
        showSearch({});
        shoot(QStringLiteral("search_empty"));
        showSearch(QStringLiteral("主角"));
        shoot(QStringLiteral("search_results"));
        showSearch(QStringLiteral("找不到的词"));
        shoot(QStringLiteral("search_none"));
        auto source = std::make_shared<SimpleAccountSessionSource>();
        // The source is installed before the dialog is built, so the content starts in its
        // generation. Raising it afterwards makes that session outdated, and rebuild() shows the
        // message without a logout event.
        AccountSessionSource::install(source);
        MemoGlobalSearchContent *ended = showSearch({});
        source->raiseGeneration();
        ended->rebuild();
        shoot(QStringLiteral("search_error"));
        // Taken out again inside the loop, so the dark round begins without an account, as the
        // light one did.
        AccountSessionSource::install(nullptr);
        testenv::await(DialogLayer::dismissAll(false));
    }
    testenv::await(HiveUtil().setInt(QString::fromLatin1(MemoPageState::kViewModeKey), 0));
    testenv::await(ContentVisibilityPreferences::setShowHidden(false, true));
}

TEST_F(MemoPageActionsTest, TheSettingsEntryOpensTheDialogAndToolbarChangesShowAtOnce)
{
    // The toolbar's choice is stored, so it is set back before the page is built. Only then is it
    // certain that "fontSize" starts out hidden and that its later appearance comes from the
    // switch.
    testenv::await(MemoToolbarConfig::reset());
    seed(QStringLiteral("n1"), QStringLiteral("第一条"), QStringLiteral("正文"), 100);
    showPage();
    open(QStringLiteral("n1"));
    ASSERT_NE(page->toolbar(), nullptr);
    EXPECT_FALSE(page->toolbar()->shownIds().contains(QStringLiteral("fontSize")));

    const DialogHandle handle = page->showSettingsDialog();
    pump();
    auto *content = dynamic_cast<MemoSettingsContent *>(handle.content());
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(DialogLayer::isShowing(QStringLiteral("memo-settings")));
    EXPECT_EQ(content->currentIndex(), 0);
    const qint64 loads = page->state().loadGeneration;
    for (QWidget *w : content->listTab()->findChildren<QWidget *>()) {
        auto *choice = dynamic_cast<MemoSettingsChoice *>(w);
        if (choice && choice->params().key == u"view-mode" && choice->isInteractive()) {
            // The choice's callback is called directly with the new index instead of clicking. The
            // loop ends at once, because the change can rebuild the tab and the list of widgets
            // would then be out of date. If no choice matched, the wait below fails.
            choice->params().onChanged(1);
            break;
        }
    }
    // The load counter was read before the change, so a higher number proves a reload caused by
    // it.
    ASSERT_TRUE(pump([&] { return page->state().loadGeneration > loads; })) << "the page reloads with the change";
    EXPECT_EQ(HiveUtil().getInt(QStringLiteral("memoViewMode")), 1);

    // A toolbar change shows in the open note's bar at once.
    content->setCurrentIndex(2);
    for (QWidget *w : content->toolbarTab()->findChildren<QWidget *>()) {
        auto *row = dynamic_cast<MemoSettingsSwitch *>(w);
        if (row && row->title() == u"字号" && row->isInteractive()) {
            // This goes through a real click on the switch. The bar belongs to the note opened
            // before the dialog, so the new button must appear without opening the note again.
            QTest::mouseClick(row->toggle(), Qt::LeftButton);
            break;
        }
    }
    ASSERT_TRUE(pump([&] { return page->toolbar()->shownIds().contains(QStringLiteral("fontSize")); }));
    testenv::await(MemoToolbarConfig::reset());
    testenv::await(HiveUtil().remove(QStringLiteral("memoViewMode")));
}

} // namespace
