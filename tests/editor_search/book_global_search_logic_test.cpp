// The global book search's controller on a logged-in account's real database file,
// under virtual time: debouncing and composing, paging, refreshes on sync and on a
// visibility change, an account that changes underneath, a guest, and a vanished hit.

#include "await.h"
#include "virtual_time.h"

#include "core/sqlite/sql_value.h"
#include "data/account/account.h"
#include "data/local/account_session_source.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/mapper/tb_content_visibility.h"
#include "data/local/tb_base.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/bookshelf/search/book_global_search_dialog.h"
#include "pages/bookshelf/search/book_global_search_logic.h"
#include "running_task.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"
#include "utils/hive_util.h"

#include <QCoreApplication>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The base for the updatedAt values. Tests add or subtract small offsets, so the order of the hits
// does not depend on when the test runs.
constexpr qint64 kGlobalT0 = 1700000000000;

// Holds the virtual clock, the account and the logic under test. Seed first and call open()
// afterwards: the logic remembers the account it was created under. advance() and settle() use the
// logic without a null check, so they too must come after open().
class BookGlobalSearchLogicTest : public ::testing::Test {
protected:
    // The virtual clock goes in before anything that could start a timer. The login comes before
    // any seeding, because the helpers write through the session of the account that is current.
    void SetUp() override
    {
        time = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
        Account::instance();
        account = std::make_shared<SimpleAccountSessionSource>();
        AccountSessionSource::install(account);
        account->login(7, QStringLiteral("token-7"));
    }
    // The logic is null when a test ended before open(), hence the check.
    void TearDown() override
    {
        if (logic) logic->dispose();
    }
    void open()
    {
        logic = BookGlobalSearchLogic::create();
    }

    static WriterSession session() { return WriterSession::unscoped(); }
    void exec(const QString &sql, core::SqlArgs args = {})
    {
        testenv::await(TBBase(session()).rawUpdate(sql, std::move(args)));
    }
    // The time is set by a second statement after the book is created, so that it has exactly the
    // value the test asked for.
    void book(const QString &id, qint64 updatedAt)
    {
        BookEntity b;
        b.id = id;
        b.name = QStringLiteral("书") + id;
        testenv::await(TBBook(session()).createBook(b));
        exec(QStringLiteral("UPDATE book SET updatedAt = ? WHERE id = ?"), core::sqlArgs(updatedAt, id));
    }
    // Ids are the prefix and three digits, c000, c001 and so on, and each chapter is 1 ms older
    // than the one before. With 65 chapters c000 is the newest and c064 the oldest by 64 ms, so
    // the first expected hit is known.
    void chapters(const QString &bookId, int count, qint64 newest, const QString &prefix)
    {
        for (int i = 0; i < count; ++i) {
            ChapterEntity c;
            c.id = prefix + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
            c.bookId = bookId;
            c.title = QStringLiteral("章");
            c.content = QStringLiteral("这里有关键词");
            testenv::await(TBChapter(session()).createChapter(c));
            exec(QStringLiteral("UPDATE book_chapter SET updatedAt = ? WHERE id = ?"),
                 core::sqlArgs(newest - i, c.id.value()));
        }
    }
    // Moves virtual time on and lets the searches it started finish.
    void advance(qint64 ms)
    {
        time->advance(ms);
        settle();
    }
    // Turns the real event loop, where database work finishes, and the virtual timers by turns
    // until the logic is idle. Advancing by 0 leaves the clock where it is, so a pause that is
    // still running, such as the 300 ms after a key, does not end here.
    void settle()
    {
        // This limit runs in real time, since the virtual clock stands still in the loop. When it
        // expires the helper just returns, and the expectations of the test have to show the
        // failure.
        QDeadlineTimer deadline(20000);
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            time->advance(0);
            time->runPending();
        } while ((logic->isLoading() || logic->isLoadingMore() || logic->isOpening()) && !deadline.hasExpired());
        // A few more rounds after the flags have dropped, for work that the last result queued
        // behind it.
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            time->runPending();
        }
    }

    std::shared_ptr<testenv::VirtualTime> time;
    std::shared_ptr<SimpleAccountSessionSource> account;
    std::shared_ptr<BookGlobalSearchLogic> logic;
};

} // namespace

TEST_F(BookGlobalSearchLogicTest, TypingSearchesTheFinalTextOnceAndNothingWhileComposing)
{
    book(QStringLiteral("b1"), kGlobalT0 + 10);
    chapters(QStringLiteral("b1"), 3, kGlobalT0, QStringLiteral("c"));
    open();
    // The second argument says that an input method is still composing; even a full second then
    // starts no search.
    logic->setKeywordInput(QStringLiteral("关键"), true);
    advance(1000);
    EXPECT_FALSE(logic->hasSearched());
    // Starts a pause that the next input must restart. If it did not, the search would begin 100
    // ms into the 299 ms wait below, and the check after that wait would fail.
    logic->setKeywordInput(QStringLiteral("关"), false);
    advance(200);
    logic->setKeywordInput(QStringLiteral(" 关键词 "), false);
    advance(299);
    EXPECT_FALSE(logic->hasSearched());
    advance(1);
    EXPECT_TRUE(logic->hasSearched());
    // The blanks around the keyword are gone from the query.
    EXPECT_EQ(logic->query(), QStringLiteral("关键词"));
    EXPECT_EQ(logic->results().size(), 3);
    // Blanks only: the list empties and nothing is searched.
    logic->setKeywordInput(QStringLiteral("   "), false);
    advance(1000);
    EXPECT_TRUE(logic->results().isEmpty());
    // The flag goes back to false, so an emptied field counts as not searched and not as a search
    // without hits.
    EXPECT_FALSE(logic->hasSearched());
}

TEST_F(BookGlobalSearchLogicTest, PagesSixtyFiveHitsAndRefreshesWhatIsLoaded)
{
    book(QStringLiteral("b1"), kGlobalT0 + 1000);
    chapters(QStringLiteral("b1"), 65, kGlobalT0, QStringLiteral("c"));
    book(QStringLiteral("b2"), kGlobalT0 + 1000);
    open();
    logic->setKeywordInput(QStringLiteral("关键词"), false);
    advance(300);
    // A page is 30 hits, so 65 hits load as 30, 60 and 65.
    ASSERT_EQ(logic->results().size(), 30);
    EXPECT_TRUE(logic->hasMore());
    for (const int expected : {60, 65}) {
        testenv::await(logic->search({.more = true}));
        settle();
        EXPECT_EQ(logic->results().size(), expected);
    }
    EXPECT_FALSE(logic->hasMore());

    // A finished sync brought a newer hit: about 180 ms later all 65 loaded rows are read again.
    chapters(QStringLiteral("b2"), 1, kGlobalT0 + 500, QStringLiteral("n"));
    eventBus.fire(SyncStateUpdateEvent(QString(), SyncStatus::finished));
    // One millisecond before the refresh is due, the old list still stands.
    advance(179);
    EXPECT_EQ(logic->results().front().id, QStringLiteral("c000"));
    advance(1);
    // There are 66 hits now, but the refresh reads as many as were loaded before. The oldest,
    // c064, drops off the end, and hasMore turns true again.
    ASSERT_EQ(logic->results().size(), 65);
    EXPECT_EQ(logic->results().front().id, QStringLiteral("n000"));
    EXPECT_TRUE(logic->hasMore());

    // Hiding a book empties the list at once and refills it without that book.
    testenv::await(TBContentVisibility(session()).setHidden(QStringLiteral("book"), QStringLiteral("b2"), true));
    eventBus.fire(ContentVisibilityChangedEvent(true));
    // Not settle() or advance(): the event is delivered without moving the clock, so the list can
    // be seen empty before the refill is due 180 ms later.
    time->runPending();
    QCoreApplication::processEvents();
    EXPECT_TRUE(logic->results().isEmpty());
    advance(180);
    // The refill starts again at one page, unlike the refresh after a sync, since the list was
    // emptied first.
    ASSERT_EQ(logic->results().size(), 30);
    EXPECT_EQ(logic->results().front().id, QStringLiteral("c000"));
}

TEST_F(BookGlobalSearchLogicTest, AnAccountThatChangesClearsTheSearchAndAGuestSearchesNothing)
{
    book(QStringLiteral("b1"), kGlobalT0 + 10);
    chapters(QStringLiteral("b1"), 2, kGlobalT0, QStringLiteral("c"));
    open();
    int cleared = 0;
    // Stands in for the input field of the dialog: the logic asks for the field to be cleared
    // through this callback, and the counter shows that it asks exactly once.
    logic->setClearField([&cleared] { ++cleared; });
    logic->setKeywordInput(QStringLiteral("关键词"), false);
    advance(300);
    ASSERT_EQ(logic->results().size(), 2);

    // The account changes before the event goes out, so whoever handles the event already finds
    // nobody logged in.
    account->logout();
    eventBus.fire(LogoutSuccessEvent());
    settle();
    EXPECT_FALSE(logic->accountUnchanged());
    EXPECT_TRUE(logic->results().isEmpty());
    EXPECT_TRUE(logic->query().isEmpty());
    EXPECT_EQ(cleared, 1);
    // Disposed of here because open() replaces the pointer, and TearDown sees the new logic alone.
    logic->dispose();

    // Opened with nobody logged in: a guest, and no search runs.
    open();
    EXPECT_TRUE(logic->openedAsGuest());
    EXPECT_FALSE(logic->maySearch());
    logic->setKeywordInput(QStringLiteral("关键词"), false);
    // Far beyond the 300 ms pause, so a search that was merely late would show up.
    advance(1000);
    EXPECT_FALSE(logic->hasSearched());
}

TEST_F(BookGlobalSearchLogicTest, AVanishedHitOpensNothingAndRefreshes)
{
    book(QStringLiteral("b1"), kGlobalT0 + 10);
    chapters(QStringLiteral("b1"), 2, kGlobalT0, QStringLiteral("c"));
    open();
    logic->setKeywordInput(QStringLiteral("关键词"), false);
    advance(300);
    ASSERT_EQ(logic->results().size(), 2);
    // A copy and not a reference, since the refresh further down replaces the list while this hit
    // is still in use.
    const BookSearchResult first = logic->results().front();

    const auto target = testenv::await(logic->select(first));
    ASSERT_TRUE(target);
    EXPECT_EQ(target->id, QStringLiteral("c000"));
    EXPECT_EQ(target->queryText, QStringLiteral("关键词"));
    // The target carries the account it was found under along with the chapter.
    EXPECT_EQ(target->userId, std::optional<qint64>(7));

    // The row still exists, but neither its title nor its text holds the keyword any longer. That
    // is enough for the hit to count as gone.
    exec(QStringLiteral("UPDATE book_chapter SET content = '改掉了' WHERE id = 'c000'"));
    // Besides giving nothing, the call starts a refresh, which settle() waits for; c001 is the one
    // hit left.
    EXPECT_FALSE(testenv::await(logic->select(first)));
    settle();
    ASSERT_EQ(logic->results().size(), 1);
    EXPECT_EQ(logic->results().front().id, QStringLiteral("c001"));
}

namespace {

// Runs the same helpers against the logic inside a real dialog. showDialog() sets the inherited
// pointer, so open() is not called in these tests.
class BookGlobalSearchDialogTest : public BookGlobalSearchLogicTest {
protected:
    void SetUp() override
    {
        BookGlobalSearchLogicTest::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(1000, 760);
        host = new DialogLayerHost(window.get());
        host->setGeometry(0, 0, 1000, 760);
        window->show();
        QApplication::setActiveWindow(window.get());
        HUDUtil::init();
    }
    // Replaces the base version, so nothing is disposed of here. The order matters: the borrowed
    // pointer goes first, then the dialogs whose content owns the logic, then the window they are
    // shown in. What they left pending runs last, while the virtual clock still exists.
    void TearDown() override
    {
        logic.reset();
        testenv::await(DialogLayer::dismissAll(false));
        window.reset();
        time->runPending();
    }
    // Shows the dialog and gives its content.
    BookGlobalSearchContent *showDialog(std::unique_ptr<testenv::Running<std::optional<BookSearchTarget>>> &running)
    {
        // The caller keeps the running task, because it stays open as long as the dialog does and
        // later holds the result.
        running = std::make_unique<testenv::Running<std::optional<BookSearchTarget>>>(BookGlobalSearchDialog::show());
        // Time for the dialog to finish opening before its content is looked up.
        time->advance(300);
        QCoreApplication::processEvents();
        auto *content = dynamic_cast<BookGlobalSearchContent *>(
            DialogLayer::find(QString::fromUtf8(BookGlobalSearchDialog::kTag)).content());
        // The content owns the logic, so the deleter does nothing; the pointer merely lets
        // settle() and the checks reach it. It does not keep the logic alive and must not be used
        // once the dialog has closed.
        if (content) logic = std::shared_ptr<BookGlobalSearchLogic>(&content->logic(), [](BookGlobalSearchLogic *) {});
        return content;
    }
    // Moves time on first so that running animations do not end up half-way in the picture. The
    // theme in the name keeps the light and dark files apart.
    void shot(const QString &name)
    {
        time->advance(300);
        QCoreApplication::processEvents();
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/book_global_search_%1_%2.png").arg(name, suffix)));
    }

    std::unique_ptr<QWidget> window;
    DialogLayerHost *host = nullptr;
};

} // namespace

TEST_F(BookGlobalSearchDialogTest, EnterSearchesAtOnceTheFooterPagesAndEscapeCloses)
{
    book(QStringLiteral("b1"), kGlobalT0 + 1000);
    chapters(QStringLiteral("b1"), 65, kGlobalT0, QStringLiteral("c"));
    std::unique_ptr<testenv::Running<std::optional<BookSearchTarget>>> running;
    BookGlobalSearchContent *content = showDialog(running);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->size(), BookGlobalSearchContent::sizeFor(QSize(1000, 760)));
    EXPECT_EQ(content->size(), QSize(720, 623));
    EXPECT_TRUE(content->message()->text().startsWith(QStringLiteral("输入关键词，搜索本机全部书籍")));

    // Setting the text alone would start the pause; Return follows with the clock unmoved, so the
    // search can only come from the key.
    content->field()->setText(QStringLiteral("关键词"));
    QTest::keyClick(content->field(), Qt::Key_Return);
    EXPECT_TRUE(logic->hasSearched()) << "Enter searches without waiting for the pause";
    settle();
    ASSERT_EQ(logic->results().size(), 30);
    EXPECT_TRUE(content->list()->isVisible());
    EXPECT_EQ(content->footerAction()->text(), QStringLiteral("加载更多"));
    // The first click brings the list to 60 and the second to 65; with nothing left to load the
    // action must disappear.
    for (int i = 0; i < 2; ++i) {
        content->footerAction()->click();
        settle();
    }
    EXPECT_EQ(logic->results().size(), 65);
    EXPECT_FALSE(content->footerAction()->isVisible());

    QTest::keyClick(content->field(), Qt::Key_Escape);
    // Lets the closing of the dialog run out in virtual time, which the task needs to finish. A
    // dialog left by Escape gives no target.
    time->advance(400);
    ASSERT_TRUE(running->waitDone());
    EXPECT_FALSE(running->value().has_value());
}

TEST_F(BookGlobalSearchDialogTest, StandInTextsAreNeverMarkedAsHits)
{
    book(QStringLiteral("b1"), kGlobalT0 + 1000);
    chapters(QStringLiteral("b1"), 2, kGlobalT0, QStringLiteral("c"));
    // The shown title of a chapter without one is 无标题, and the same characters are put into the
    // text. Searching 标题 must therefore mark the text line and leave the title line plain, though
    // both contain the word on screen.
    exec(QStringLiteral("UPDATE book_chapter SET title = '', content = '序：无标题的夜' WHERE id = 'c000'"));
    exec(QStringLiteral("UPDATE book_chapter SET title = '第二章 文本', content = '' WHERE id = 'c001'"));
    std::unique_ptr<testenv::Running<std::optional<BookSearchTarget>>> running;
    BookGlobalSearchContent *content = showDialog(running);
    ASSERT_TRUE(content);
    // Pixels in the hit colour (#0099FF) in a part of row 0.
    const auto marked = [&](bool titleLine) {
        time->advance(100);
        QCoreApplication::processEvents();
        // The image is in device pixels and the rectangles are in logical ones; the two agree at a
        // device pixel ratio of 1.
        const QImage image = content->list()->viewport()->grab().toImage();
        const QRect row = content->list()->visualRect(content->list()->model()->index(0, 0));
        const QRect inner = row.adjusted(20, 12, -20, -10);
        const QRect part = titleLine ? QRect(inner.left(), inner.top(), inner.width(), 20)
                                     : QRect(inner.left(), inner.top() + 26, inner.width(), 34);
        int count = 0;
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The hit colour has red 0, green 153 and blue 255. The ranges around it also
                // accept the softened edges of letters, so the count is compared with zero and not
                // with a fixed number.
                count += c.red() < 60 && c.green() > 110 && c.green() < 200 && c.blue() > 200 ? 1 : 0;
            }
        return count;
    };
    struct Case {
        const char *what;
        QString keyword;
        QString title;
        QString snippet;
        bool titleMarked;
        bool snippetMarked;
    };
    const QList<Case> cases = {
        {"an untitled chapter found by its text", QStringLiteral("标题"), QStringLiteral("无标题"), QStringLiteral("序：无标题的夜"), false, true},
        {"a chapter without text found by its title", QStringLiteral("文本"), QStringLiteral("第二章 文本"), QString(), true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        content->field()->setText(c.keyword);
        QTest::keyClick(content->field(), Qt::Key_Return);
        settle();
        // Must be exactly one, because the pixel count looks at row 0 and nowhere else.
        ASSERT_EQ(logic->results().size(), 1);
        EXPECT_EQ(logic->results().at(0).title, c.title);
        EXPECT_EQ(logic->results().at(0).snippet, c.snippet);
        EXPECT_EQ(marked(true) > 0, c.titleMarked) << marked(true);
        EXPECT_EQ(marked(false) > 0, c.snippetMarked) << marked(false);
    }
}

TEST_F(BookGlobalSearchDialogTest, Screens)
{
    book(QStringLiteral("b1"), kGlobalT0 + 1000);
    chapters(QStringLiteral("b1"), 4, kGlobalT0, QStringLiteral("c"));
    // The keyword stands in the title and again 51 characters into the text, further than the 20
    // an excerpt keeps before a hit, so the picture shows both a marked title and a text cut at
    // its start.
    exec(QStringLiteral("UPDATE book_chapter SET title = '第一章 关键词的来历', content = ? WHERE id = 'c000'"),
         core::sqlArgs(QStringLiteral("夜色沉沉。") + QString(40, QChar(0x5B57)) + QStringLiteral("他说出了那个关键词，然后转身离开了客栈，风雪正紧。")));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
        // Made anew in each round and kept past the dismissal below, since the result of the task
        // is awaited at the end of the round.
        std::unique_ptr<testenv::Running<std::optional<BookSearchTarget>>> running;
        BookGlobalSearchContent *content = showDialog(running);
        ASSERT_TRUE(content);
        content->field()->setText(QStringLiteral("关键词"));
        QTest::keyClick(content->field(), Qt::Key_Return);
        settle();
        ASSERT_EQ(logic->results().size(), 4);
        shot(QStringLiteral("hits"));
        content->field()->setText(QStringLiteral("不存在"));
        QTest::keyClick(content->field(), Qt::Key_Return);
        settle();
        EXPECT_EQ(content->message()->text(), QStringLiteral("没有找到相关结果"));
        shot(QStringLiteral("empty"));
        // A failing read: the error with its retry action.
        exec(QStringLiteral("ALTER TABLE book_chapter RENAME TO book_chapter_away"));
        content->field()->setText(QStringLiteral("又一个词"));
        QTest::keyClick(content->field(), Qt::Key_Return);
        settle();
        // The name is restored before the checks, so that a failing check cannot leave the table
        // missing for the second round; the error is already on display and stays.
        exec(QStringLiteral("ALTER TABLE book_chapter_away RENAME TO book_chapter"));
        EXPECT_EQ(content->message()->text(), QStringLiteral("保存或搜索失败，请重试"));
        EXPECT_TRUE(content->messageAction()->isVisible());
        shot(QStringLiteral("error"));
        // Dropped before the dialog is dismissed, as the logic it points to goes away with the
        // dialog's content.
        logic.reset();
        testenv::await(DialogLayer::dismissAll(false));
        ASSERT_TRUE(running->waitDone());
    }
    // The last round leaves the dark theme on, and the setting is shared with the tests that run
    // afterwards.
    if (ThemeUtil::isDarkMode()) testenv::await(ThemeUtil::switchThemeMode());
    ThemeUtil::applyTheme();
}
