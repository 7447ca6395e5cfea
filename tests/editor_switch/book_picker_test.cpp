// The writing lock's book picker as the author meets it in the locked editor: the order
// and search of its list, choosing the open book or another one, what it refuses while a
// book is being switched to, and how it goes away when the lock or the account changes.
// Screens of the picker go to build/shots/editor_switch_picker_*.png.

#include "switch_fixture.h"

#include "event/app_events.h"
#include "pages/book/bars/editor_title_bar_widget.h"
#include "pages/book/bars/editor_top_bar_widget.h"
#include "pages/book/switching/editor_book_switch_widget.h"
#include "pages/book/switching/writing_lock_book_picker.h"
#include "pages/book/switching/writing_lock_book_switch_logic.h"
#include "widget/two_line_row_list.h"
#include "data/local/mapper/tb_group.h"

#include <QDir>
#include <QTest>

using namespace switchtest;

namespace {

// Tests the book picker of the locked editor, first its sort order on plain lists and then the
// real widget on a seeded page. The fixture creates three books, opens one and locks the editor;
// tests click the switch control, wait until the picker's list has loaded and then act on its
// rows, search field or surroundings. Most checks go through the control's dialog, which leads to
// the picker's tag and its logic. The pause count of the top bar shows whether writing time is
// held back, and it must return to zero when the picker goes.
BookEntityPtr shelfBook(const QString &id, const QString &groupId, qint64 sort, const QString &name = {})
{
    auto book = std::make_shared<BookEntity>();
    book->id = id;
    book->name = name.isEmpty() ? id : name;
    book->groupId = groupId;
    book->sort = sort;
    return book;
}

GroupEntityPtr shelfGroup(const QString &id, const QString &name)
{
    auto group = std::make_shared<GroupEntity>();
    group->id = id;
    group->name = name;
    return group;
}

QStringList idsOf(const QList<BookEntityPtr> &books)
{
    QStringList ids;
    for (const auto &book : books) ids << book->id.value();
    return ids;
}

// The seeded books appear as rows 0 to 2 in the order b1, b3, b2, since books without a group come
// first. Tests choose rows by these numbers, so a change to the seeds shifts them.
class BookPickerTest : public SwitchTest {
protected:
    void SetUp() override
    {
        SwitchTest::SetUp();
        GroupEntity group;
        group.id = QStringLiteral("g1");
        group.name = QStringLiteral("玄幻");
        group.sort = 2;
        run(TBGroup(session()).createGroup(group));
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜行"), QStringLiteral("c1"));
        seedChapter(chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("第一章"),
                                  QStringLiteral("旧书的正文。"), -1, 1));
        BookEntity other;
        other.id = QStringLiteral("b2");
        other.name = QStringLiteral("Moon River 月河");
        other.groupId = QStringLiteral("g1");
        // Names the chapter that the editor is expected to show after switching to this book.
        other.recentChapterId = QStringLiteral("d1");
        run(TBBook(session()).createBook(other));
        seedChapter(chapterRecord(QStringLiteral("d1"), QStringLiteral("b2"), QStringLiteral("月河第一章"),
                                  QStringLiteral("河水向东流。"), -1, 1));
        seedBook(QStringLiteral("b3"), QStringLiteral("空书"));
        openPage(QStringLiteral("b1"));
        // The chapter must be on screen before the lock is set, as the tests start from a locked
        // editor with b1 open.
        ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
        advance(1000);
        lock();
    }

    EditorBookSwitchWidget *control() const
    {
        return page->findChild<EditorBookSwitchWidget *>(QStringLiteral("editorBookSwitch"));
    }
    QString pickerTag() const { return control()->dialog().tag(); }
    // Virtual time runs on (the picker fades out) until the picker is gone.
    bool pickerGone()
    {
        // Each turn of the pump also moves virtual time by 50 ms; without that the fade would not
        // finish and the wait would fail.
        return pump([&] {
            advance(50);
            return !control()->dialog().isShowing();
        });
    }
    // Null when no dialog is open under the tag, so a caller has to be sure the picker is up
    // before using the result. The lookup is fresh on every call and does not keep a pointer to a
    // closed picker.
    WritingLockBookPicker *picker() const
    {
        const DialogHandle h = DialogLayer::find(pickerTag());
        return h.isOpen() ? dynamic_cast<WritingLockBookPicker *>(h.content()) : nullptr;
    }
    std::shared_ptr<WritingLockBookSwitchLogic> logic() const { return control()->dialog().logic(); }
    void openPicker()
    {
        ASSERT_NE(control(), nullptr);
        ASSERT_TRUE(control()->isVisible());
        QTest::mouseClick(control(), Qt::LeftButton, {}, control()->rect().center());
        // Waits for the loaded list, not just for the dialog, so that callers can read the rows
        // straight away.
        ASSERT_TRUE(pump([&] { return picker() && logic() && !logic()->isLoading(); }));
        advance(300);
    }
    QStringList rowTitles() const
    {
        QStringList titles;
        for (const TwoLineRow &row : picker()->rows()->rows()) titles << row.title;
        return titles;
    }
    void shot(const QString &name)
    {
        // Lets running animations end, so the picture shows a settled state.
        advance(400);
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/editor_switch_picker_%1_%2.png").arg(name, suffix)));
    }
};

} // namespace

// Groups are ranked by their place in the given list. A missing group and an unknown one count
// alike, so y (sort 0) stands before z (sort 9) although only y names a group. a and b tie on sort
// and fall back to their ids, and k comes last through its group in spite of its low sort.
TEST(WritingLockBookOrder, GroupsInTheirOrderBooksWithoutAKnownGroupFirstThenSortThenId)
{
    QList<BookEntityPtr> books = {
        shelfBook(QStringLiteral("k"), QStringLiteral("g2"), 1), shelfBook(QStringLiteral("j"), QStringLiteral("g1"), 2),
        shelfBook(QStringLiteral("b"), QStringLiteral("g1"), 1), shelfBook(QStringLiteral("a"), QStringLiteral("g1"), 1),
        shelfBook(QStringLiteral("z"), QString(), 9),            shelfBook(QStringLiteral("y"), QStringLiteral("gone"), 0),
    };
    WritingLockBookSwitchLogic::sortBooks(books, {shelfGroup(QStringLiteral("g1"), QStringLiteral("一")),
                                                  shelfGroup(QStringLiteral("g2"), QStringLiteral("二"))});
    EXPECT_EQ(idsOf(books), (QStringList{QStringLiteral("y"), QStringLiteral("z"), QStringLiteral("a"), QStringLiteral("b"),
                                         QStringLiteral("j"), QStringLiteral("k")}));
}

TEST_F(BookPickerTest, ThePickerListsSearchesAndSwitchesWhileWritingTimeWaits)
{
    openPicker();
    // The asserts in openPicker end only that helper; this one stops the test before a null picker
    // is used.
    ASSERT_NE(picker(), nullptr);
    EXPECT_EQ(topBar()->pauseCount(), 1) << "writing time waits while the picker is up";
    EXPECT_EQ(rowTitles(), (QStringList{QStringLiteral("长夜行"), QStringLiteral("空书"), QStringLiteral("Moon River 月河")}));
    EXPECT_EQ(picker()->rows()->rows().first().trailing, QStringLiteral("当前"));
    EXPECT_EQ(picker()->rows()->rows().first().subtitle, QStringLiteral("未分组"));
    EXPECT_EQ(picker()->rows()->rows().last().subtitle, QStringLiteral("玄幻"));
    EXPECT_EQ(picker()->footerText(), QStringLiteral("各书籍进度共同计入本次目标\n选书期间暂停计时"));
    const QSize size = picker()->size();
    EXPECT_EQ(size, WritingLockBookPicker::pickerSize(host->size()));
    EXPECT_EQ(size, QSize(360, 440));
    // The size has a floor of 200: a host only 150 wide still gets a picker 200 wide.
    EXPECT_EQ(WritingLockBookPicker::pickerSize(QSize(150, 250)), QSize(200, 200));
    shot(QStringLiteral("list"));

    // The search ignores letter case and the blanks around it; the keyword stays as typed.
    QTest::keyClicks(picker()->searchField(), QStringLiteral("RIVER "));
    pump();
    EXPECT_EQ(logic()->keyword(), QStringLiteral("RIVER "));
    EXPECT_EQ(rowTitles(), QStringList{QStringLiteral("Moon River 月河")});
    picker()->searchField()->setText(QStringLiteral("无此书"));
    pump();
    EXPECT_EQ(picker()->bodyMessage(), QStringLiteral("没有找到相关书籍"));
    shot(QStringLiteral("no_match"));
    // Brings back the full list, so that row 0 is the open book again.
    picker()->searchField()->clear();
    pump();

    // The open book: the picker closes and nothing is saved or reloaded.
    picker()->chooseRow(0);
    ASSERT_TRUE(pickerGone());
    // The serial still stands at zero: choosing the open book did not go through a switch.
    EXPECT_EQ(editor()->bookSwitchSerial(), 0);
    EXPECT_EQ(topBar()->pauseCount(), 0);

    // Another book, chosen with the keyboard: Enter on the highlighted row.
    openPicker();
    picker()->searchField()->setFocus();
    // Three presses end on the third row, b2, while the focus stays in the search field.
    QTest::keyClick(picker()->searchField(), Qt::Key_Down);
    QTest::keyClick(picker()->searchField(), Qt::Key_Down);
    QTest::keyClick(picker()->searchField(), Qt::Key_Down);
    QTest::keyClick(picker()->searchField(), Qt::Key_Return);
    ASSERT_TRUE(pickerGone());
    EXPECT_EQ(editor()->book().id.value(), QStringLiteral("b2"));
    // The switch lands on the recent chapter seeded for b2, in the pane that is now active.
    EXPECT_TRUE(showsChapter(QStringLiteral("d1"), manager()->activePaneId()));
    EXPECT_EQ(topBar()->pauseCount(), 0);
    EXPECT_TRUE(control()->isUsable());
}

// Holds a switch halfway through loading and tries each way out of the picker. None may work until
// the load is finished, and the book chosen first must stay the chosen one.
TEST_F(BookPickerTest, WhileABookIsBeingSwitchedToNothingInThePickerReacts)
{
    openPicker();
    core::Completer<void> gate;
    // The load waits here until gate completes. The lambda keeps its own copy of gate, and a
    // coroutine lambda's captures live in the closure, so the closure has to stay in duringLoad
    // for as long as the load is suspended.
    duringLoad = [gate]() -> QCoro::Task<> { co_await gate; };
    picker()->chooseRow(2);
    ASSERT_TRUE(pump([&] { return logic()->isSelecting(); }));
    pump();
    EXPECT_EQ(picker()->footerText(), QStringLiteral("正在保存并切换书籍…"));
    EXPECT_EQ(picker()->rows()->rows().last().trailing, QStringLiteral("切换中"));
    EXPECT_FALSE(picker()->rows()->isInteractive());
    EXPECT_FALSE(picker()->searchField()->isEnabled());
    shot(QStringLiteral("switching"));

    // The close button, Escape and another row do nothing.
    auto *close = picker()->findChild<QWidget *>(QStringLiteral("writingLockPickerClose"));
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(close->isEnabled());
    // The request is reported as handled, yet the picker stays; the 300 ms leave time for a fade
    // that must not begin.
    EXPECT_TRUE(DialogLayer::backRequest());
    advance(300);
    EXPECT_TRUE(DialogLayer::isShowing(pickerTag()));
    picker()->chooseRow(1);
    // Row 1 is b3, so an accepted second choice would show up here.
    EXPECT_EQ(logic()->selectingBookId(), std::optional<QString>(QStringLiteral("b2")));

    gate.complete();
    ASSERT_TRUE(pickerGone());
    EXPECT_EQ(editor()->book().id.value(), QStringLiteral("b2"));
}

// A finished sync and a change of content visibility each reload the list once while the picker
// stays open. Ending the lock closes it.
TEST_F(BookPickerTest, TheLockEndingClosesThePickerAndASyncReloadsIt)
{
    openPicker();
    const qint64 loads = logic()->loadSerial();
    eventBus.fire(SyncStateUpdateEvent(QStringLiteral("同步结束"), SyncStatus::finished));
    // Waits for the load to end as well as to begin, so the second event does not meet a load
    // still running and the serial moves by exactly one for each.
    ASSERT_TRUE(pump([&] { return logic()->loadSerial() == loads + 1 && !logic()->isLoading(); }));
    eventBus.fire(ContentVisibilityChangedEvent());
    ASSERT_TRUE(pump([&] { return logic()->loadSerial() == loads + 2 && !logic()->isLoading(); }));

    run(topBar()->releaseLock(QStringLiteral("test")));
    // The helper still asks the switch control about its dialog, so the control has to outlive the
    // lock.
    ASSERT_TRUE(pickerGone());
    EXPECT_FALSE(DialogLayer::isShowing(pickerTag()));
    EXPECT_EQ(topBar()->pauseCount(), 0) << "writing time resumes";
}

TEST_F(BookPickerTest, ALoginWhileThePickerIsUpClosesIt)
{
    openPicker();
    // Saving a token under a fresh login attempt changes the account, and the open list belongs to
    // the previous one.
    run(account->saveToken(QStringLiteral("token-7"), account->beginLoginAttempt()));
    ASSERT_TRUE(pickerGone());
    EXPECT_EQ(topBar()->pauseCount(), 0);
}

TEST_F(BookPickerTest, Screens)
{
    for (bool dark : {false, true}) {
        // This closes the page, also the one opened by SetUp, so opening the book and locking have
        // to be repeated for each theme.
        switchAppearanceClosingPage(dark);
        openPage(QStringLiteral("b1"));
        ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
        lock();
        openPicker();
        shot(QStringLiteral("open"));
        // Closes through the dialog handle, without choosing a book, so no switch is running when
        // the page is closed next.
        DialogLayer::find(pickerTag()).close();
        ASSERT_TRUE(pickerGone());
    }
    // Leaves the light theme behind for the tests that follow.
    switchAppearanceClosingPage(false);
}
