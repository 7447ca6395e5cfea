// The bookshelf trash on a real database: the listing and its retention captions,
// restoring to the desk's top level, erasing one book or all of them (and telling a
// failure as one), identity repairs and the periodic clean-up.

#include "bookshelf_fixture.h"

#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/bookshelf/bookshelf_trash_page.h"
#include "pages/bookshelf/widgets/bookshelf_grid_view.h"
#include "widget/dialog/standard_dialog_frame.h"

#include <QHash>
#include <QTest>

using namespace bookshelftest;

namespace {

// Puts books into the trash with chosen deletion times, opens the trash page over the real
// database and checks the page's list, its messages and the stored rows together. Actions end in a
// reload, so a test notes the shown generation or the expected list and pumps until the page has
// caught up. The listed entities are shared with the page: what a test changes in one, the page's
// logic sees too. Times come from the test clock, which goes on while the page is awaited.
constexpr qint64 kTrashHourMs = 3600000;
constexpr qint64 kTrashDayMs = 24 * kTrashHourMs;

class BookshelfTrashTest : public BookshelfTest {
protected:
    // Returns once the first listing has loaded, so the books must be trashed before this call or
    // they are missing from it.
    BookshelfTrashPage *showPage()
    {
        page = new BookshelfTrashPage(environment);
        host->setPage(page);
        page->show();
        pump([&] { return page->logic()->hasLoaded(); });
        return page;
    }
    // Takes the generation read before the action. Read afterwards, it could already include the
    // reload, and the wait would go on for another one.
    void reloaded(quint64 before)
    {
        pump([&] { return page->logic()->shownGeneration() > before; });
    }
    QStringList listedIds() const
    {
        QStringList ids;
        for (const BookEntityPtr &book : page->logic()->books()) ids << book->id.value();
        return ids;
    }
    // Returns the page's own entity, not a copy, or null if the book is not listed.
    BookEntityPtr listed(const QString &id) const
    {
        for (const BookEntityPtr &book : page->logic()->books())
            if (book->id.value() == id) return book;
        return nullptr;
    }
    // Trashed `leftMs` before the retention period (7 days) runs out.
    void trash(const QString &id, qint64 leftMs)
    {
        // Works back from the time left: with 2 days and 5 hours to go, the book was deleted 4
        // days and 19 hours ago. A negative value, such as -1000, puts the end of the period one
        // second into the past.
        const qint64 deletedAt = core::Clock::instance().nowMs() - 7 * kTrashDayMs + leftMs;
        trashedAt.insert(id, deletedAt);
        run(TBBook(session()).rawUpdate(QStringLiteral("UPDATE book SET deletedAt=?, groupId='' WHERE id=?"),
                                        core::sqlArgs(deletedAt, id)));
    }
    void confirmTopDialog()
    {
        pump();
        // Takes the last button of the topmost dialog as the confirming one, so this depends on
        // the order in which the dialog creates its buttons.
        auto *confirm = DialogLayer::dialogs().last().content()->findChildren<StandardDialogButton *>().last();
        QTest::mouseClick(confirm, Qt::LeftButton);
    }
    // Returns any text on show, including that of an earlier toast. A test expecting a second
    // message has to wait for the first toast to close.
    QString waitForToast()
    {
        pump([&] { return !toastText().isEmpty(); });
        return toastText();
    }
    void failErasing(const QString &id)
    {
        // Both statements are blocked, so the erasing fails whether it removes the row or only
        // marks it. The trigger fires for the one id alone, and RAISE(ABORT) undoes just the
        // failing statement, so other books can still go.
        for (const char *when : {"DELETE", "UPDATE"})
            run(TBBook(session()).rawUpdate(QStringLiteral("CREATE TRIGGER trash_fault_%1 BEFORE %1 ON book WHEN OLD.id='%2' "
                                                           "BEGIN SELECT RAISE(ABORT, 'injected'); END")
                                                .arg(QString::fromLatin1(when), id)));
    }

    BookshelfTrashPage *page = nullptr;
    QHash<QString, qint64> trashedAt;
};

TEST_F(BookshelfTrashTest, NewestFirstWithWhatIsLeftOfTheRetention)
{
    seedBook(QStringLiteral("days"), QStringLiteral("两天"), 1);
    seedBook(QStringLiteral("minutes"), QStringLiteral("分钟"), 2);
    seedBook(QStringLiteral("expired"), QStringLiteral("过期"), 3);
    seedBook(QStringLiteral("hidden"), QStringLiteral("藏"), 4);
    seedBook(QStringLiteral("live"), QStringLiteral("在架上"), 5);
    // More time left means a later deletion, so 6 days, 2 days 5 hours, 59.5 minutes and -1 second
    // give the order expected below.
    trash(QStringLiteral("days"), 2 * kTrashDayMs + 5 * kTrashHourMs);
    trash(QStringLiteral("minutes"), 59 * 60000 + 30000);
    trash(QStringLiteral("expired"), -1000);
    trash(QStringLiteral("hidden"), 6 * kTrashDayMs);
    hide(QStringLiteral("book"), QStringLiteral("hidden"));
    showPage();
    EXPECT_EQ(listedIds(), (QStringList{QStringLiteral("hidden"), QStringLiteral("days"), QStringLiteral("minutes"),
                                        QStringLiteral("expired")}))
        << "newest first, hidden ones too, live ones never";
    // Waiting for the listing runs virtual frames, so a loaded machine lets minutes pass
    // before the captions are read: the minute caption is checked against the clock now.
    const qint64 minutesLeft = (trashedAt.value(QStringLiteral("minutes")) + 7 * kTrashDayMs - core::Clock::instance().nowMs()) / 60000;
    // The division drops the remainder: 59 minutes 30 seconds give 59, and after 31 more seconds
    // 58. At 0 the minute caption would no longer be the one to expect.
    ASSERT_GT(minutesLeft, 0);
    const QString minutesCaption = QStringLiteral("剩余保留时间: %1分钟").arg(minutesLeft);
    struct Case {
        const char *id;
        QString caption;
    };
    // Days are cut down as well: 2 days and 5 hours read as 2 days.
    for (const Case &c : {Case{"days", QStringLiteral("剩余保留时间: 2天")}, Case{"minutes", minutesCaption},
                          Case{"expired", QStringLiteral("剩余保留时间: 已过期")}}) {
        EXPECT_EQ(BookshelfTrashLogic::remainingCaption(*listed(QString::fromLatin1(c.id))), c.caption) << c.id;
        // The grid gets its caption through the cell style, so this shows that the page really
        // passes on the text of the logic.
        EXPECT_EQ(page->grid()->cellStyle().caption(listed(QString::fromLatin1(c.id))), c.caption);
    }
}

TEST_F(BookshelfTrashTest, ARestoredBookReturnsToTheTopLevelMarkedForSync)
{
    seedGroup(QStringLiteral("g"), QStringLiteral("组"), 1);
    seedBook(QStringLiteral("b"), QStringLiteral("组里的书"), 4, QStringLiteral("g"));
    run(TBBook(session()).softDeleteBook(QStringLiteral("b")));
    // Puts the group id back and clears the mark after the deletion, so that the restoring itself
    // has to empty the one and set the other.
    run(TBBook(session()).rawUpdate(QStringLiteral("UPDATE book SET dirty=0, groupId='g' WHERE id='b'")));
    showPage();
    QStringList titles;
    for (const auto &item : page->bookMenuItems(listed(QStringLiteral("b")))) titles << item.title;
    EXPECT_EQ(titles, (QStringList{QStringLiteral("恢复书籍"), QStringLiteral("彻底删除")}));

    const quint64 before = page->logic()->shownGeneration();
    // The first entry restores; the titles above fix the order of the menu.
    page->bookMenuItems(listed(QStringLiteral("b")))[0].onTap();
    reloaded(before);
    EXPECT_EQ(waitForToast(), QStringLiteral("恢复成功"));
    const auto stored = storedBook(QStringLiteral("b"));
    EXPECT_EQ(stored->deletedAt, 0);
    // The group still exists, yet the book does not go back into it.
    EXPECT_TRUE(stored->groupId.isEmpty());
    EXPECT_EQ(stored->dirty, 1);
    EXPECT_TRUE(listedIds().isEmpty());
}

TEST_F(BookshelfTrashTest, ErasingOneAndAllTellsSuccessOnlyWhenEveryBookWent)
{
    for (const QString &id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        seedBook(id, id, 1);
        run(TBBook(session()).softDeleteBook(id));
    }
    showPage();
    page->showDeleteBookDialog(listed(QStringLiteral("a")));
    confirmTopDialog();
    EXPECT_EQ(waitForToast(), QStringLiteral("删除成功"));
    pump([&] { return listedIds().size() == 2; });
    // Erasing removes the row itself, unlike the soft deletion that put the book here.
    EXPECT_FALSE(storedBook(QStringLiteral("a")).has_value());

    // One book that cannot be erased: the other goes, the failure is told, it stays listed.
    failErasing(QStringLiteral("b"));
    // The toast of the first erasing has to be gone, or its text would be taken for the result of
    // the next one.
    pump([] { return DialogLayer::currentToast().isClosed(); });
    page->showCleanTrashDialog();
    confirmTopDialog();
    EXPECT_EQ(waitForToast(), QStringLiteral("删除失败，请稍后重试"));
    // The failure of one book must not stop the others: c leaves the list and the database, and
    // only b stays.
    pump([&] { return listedIds() == QStringList{QStringLiteral("b")}; });
    EXPECT_EQ(listedIds(), QStringList{QStringLiteral("b")});
    EXPECT_FALSE(storedBook(QStringLiteral("c")).has_value());
    // Without its triggers the book can be erased, so the same call now has to succeed.
    for (const char *when : {"DELETE", "UPDATE"})
        run(TBBook(session()).rawUpdate(QStringLiteral("DROP TRIGGER trash_fault_%1").arg(QString::fromLatin1(when))));

    pump([] { return DialogLayer::currentToast().isClosed(); });
    EXPECT_TRUE(run(page->logic()->eraseAll()));
    EXPECT_EQ(waitForToast(), QStringLiteral("操作成功"));
    pump([&] { return listedIds().isEmpty(); });
    pump([] { return DialogLayer::currentToast().isClosed(); });
    EXPECT_TRUE(run(page->logic()->eraseAll())) << "an empty trash";
    EXPECT_EQ(waitForToast(), QStringLiteral("操作成功"));
}

TEST_F(BookshelfTrashTest, TheCleanUpAndIdentityRepairsKeepAnOpenPageCurrent)
{
    seedBook(QStringLiteral("old"), QStringLiteral("旧"), 1);
    seedBook(QStringLiteral("b-new"), QStringLiteral("换了号"), 2);
    run(TBBook(session()).softDeleteBook(QStringLiteral("old")));
    run(TBBook(session()).softDeleteBook(QStringLiteral("b-new")));
    showPage();
    ASSERT_EQ(listedIds().size(), 2);

    // Listed before sync replaced its id: restored under the new one.
    listed(QStringLiteral("b-new"))->id = QStringLiteral("b-old");
    // The page has registered this handler with the environment; calling it stands for a sync that
    // has just replaced ids.
    ASSERT_TRUE(environment->repairHandler);
    // The result maps, for each table, the old id to the new one. The page has to rename the book
    // it already lists, because restoring under b-old would find no row.
    environment->repairHandler(SyncIdentityRepairResult({{QStringLiteral("book"), {{QStringLiteral("b-old"), QStringLiteral("b-new")}}}}));
    ASSERT_NE(listed(QStringLiteral("b-new")), nullptr);
    EXPECT_TRUE(run(page->logic()->restore(listed(QStringLiteral("b-new")))));
    EXPECT_EQ(storedBook(QStringLiteral("b-new"))->deletedAt, 0);

    // The periodic clean-up erased a book: the open page drops it.
    run(TrashUtil::instance().hardDeleteBook(*storedBook(QStringLiteral("old")), session()));
    pump([&] { return listedIds().size() == 1; });
    // Read only after the list has shrunk to one book, so that the reload caused by the restoring
    // is not mistaken for the one the event brings.
    const quint64 before = page->logic()->shownGeneration();
    // The row was erased behind the page's back, so it is this event that makes the page read its
    // list again.
    eventBus.fire(AutoCleanBookTrashEvent{});
    reloaded(before);
    EXPECT_TRUE(listedIds().isEmpty());
}

} // namespace
