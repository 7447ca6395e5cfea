// The book's trash page on a real writer database: what it lists and in which order,
// restoring with and without the chapter's volume, erasing, and emptying with a failure.

#include "book_menu_pages_fixture.h"

#include "core/clock.h"
#include "data/trash_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "widget/custom_popover_menu.h"

namespace {

using namespace bookmenutest;

constexpr qint64 kTrashDayMs = 86400000;

class BookMenuTrashTest : public BookMenuPagesTest {
protected:
    std::shared_ptr<BookMenuTrashLogic> openTrash() { return openPage<BookMenuTrashLogic>(); }
    void trash(const QString &id, qint64 agoMs)
    {
        exec(QStringLiteral("UPDATE book_chapter SET deletedAt=?, dirty=1 WHERE id=?"),
             core::sqlArgs(core::Clock::instance().nowMs() - agoMs, id));
    }
    void waitForToastToGo()
    {
        for (int i = 0; i < 100 && !toastText().isEmpty(); ++i) advance(100);
        ASSERT_TRUE(toastText().isEmpty());
    }
    static QStringList listed(const BookMenuTrashLogic &logic)
    {
        QStringList out;
        for (const auto &c : logic.chapters()) out << c.id.value();
        return out;
    }
    static const ChapterEntity &entry(const BookMenuTrashLogic &logic, const QString &id)
    {
        for (const auto &c : logic.chapters())
            if (c.id.value() == id) return c;
        ADD_FAILURE() << "not listed: " << id.toStdString();
        static const ChapterEntity none;
        return none;
    }
};

TEST_F(BookMenuTrashTest, ListsNewestFirstWithVolumesKindsAndTimeLeft)
{
    trash(QStringLiteral("c1"), 60 * 1000);
    trash(QStringLiteral("l1"), 3 * 60 * 1000);
    trash(QStringLiteral("o1"), 2 * 60 * 1000);
    trash(QStringLiteral("c4"), 8 * kTrashDayMs);
    exec(QStringLiteral("UPDATE book_volume SET deletedAt=5 WHERE id='v2'"));
    auto logic = openTrash();
    EXPECT_EQ(listed(*logic), QStringList({QStringLiteral("c1"), QStringLiteral("o1"), QStringLiteral("l1"),
                                           QStringLiteral("c4")}));
    EXPECT_EQ(logic->displayTitle(entry(*logic, QStringLiteral("c1"))), QStringLiteral("第1章 - 第一卷"));
    // A trashed volume still names its chapters.
    EXPECT_EQ(logic->displayTitle(entry(*logic, QStringLiteral("c4"))), QStringLiteral("第4章 - 第二卷"));
    EXPECT_EQ(logic->displayTitle(entry(*logic, QStringLiteral("l1"))), QStringLiteral("楔子"));
    EXPECT_EQ(BookMenuTrashLogic::kindLabel(entry(*logic, QStringLiteral("o1"))), QStringLiteral("章节大纲"));
    EXPECT_EQ(BookMenuTrashLogic::kindLabel(entry(*logic, QStringLiteral("l1"))), QString());
    // Whole units only under the seven-day retention; past it, expired.
    EXPECT_EQ(BookMenuTrashLogic::secondLine(entry(*logic, QStringLiteral("c1"))), QStringLiteral("0字  剩余保留时间: 6天"));
    EXPECT_EQ(BookMenuTrashLogic::secondLine(entry(*logic, QStringLiteral("c4"))), QStringLiteral("0字  剩余保留时间: 已过期"));

    // What the automatic clean-up erased leaves the list at once.
    exec(QStringLiteral("UPDATE book_chapter SET expunged=1 WHERE id='c4'"));
    eventBus.fire(AutoCleanChapterTrashEvent());
    ASSERT_TRUE(settle([&] { return listed(*logic).size() == 3; }));
    // The menu offers restoring and erasing, the latter in red.
    const auto items = logic->chapterMenuItems(entry(*logic, QStringLiteral("c1")));
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].title, QStringLiteral("恢复章节"));
    EXPECT_EQ(items[1].title, QStringLiteral("彻底删除"));
    EXPECT_EQ(items[1].color, std::optional<QColor>(ThemeUtil::errorColor()));
}

TEST_F(BookMenuTrashTest, RestoringBringsBackTheVolumeOrTheTopLevel)
{
    // c4 went to the trash with its volume v2; c3's volume v1 was erased meanwhile.
    trash(QStringLiteral("c4"), 1000);
    exec(QStringLiteral("UPDATE book_volume SET deletedAt=5 WHERE id='v2'"));
    trash(QStringLiteral("c3"), 2000);
    trash(QStringLiteral("c2"), 3000);
    auto logic = openTrash();
    exec(QStringLiteral("UPDATE book_volume SET expunged='1', deletedAt=5 WHERE id='v1'"));

    EXPECT_TRUE(run(logic->restoreChapter(entry(*logic, QStringLiteral("c4")))));
    EXPECT_EQ(count(QStringLiteral("book_volume"), QStringLiteral("id='v2' AND deletedAt=0 AND dirty=1")), 1);
    EXPECT_EQ(count(QStringLiteral("book_chapter"), QStringLiteral("id='c4' AND deletedAt=0 AND volumeId='v2'")), 1);
    EXPECT_EQ(listed(*logic), QStringList({QStringLiteral("c3"), QStringLiteral("c2")}));

    // Its volume is gone for good: the chapter returns outside volumes, after l1.
    EXPECT_TRUE(run(logic->restoreChapter(entry(*logic, QStringLiteral("c3")))));
    const auto c3 = storedChapter(QStringLiteral("c3"));
    EXPECT_EQ(c3->deletedAt, 0);
    EXPECT_EQ(c3->volumeId, QString());
    EXPECT_EQ(c3->sort, 2);
    const BookEntity book = liveBook(QStringLiteral("b1"));
    EXPECT_TRUE(book.getChapterEntity(QStringLiteral("c3")));

    // A chapter no longer in the trash is not restored again.
    exec(QStringLiteral("UPDATE book_chapter SET expunged=1 WHERE id='c2'"));
    EXPECT_FALSE(run(logic->restoreChapter(entry(*logic, QStringLiteral("c2")))));
    ASSERT_TRUE(settle([] { return toastText() == QStringLiteral("恢复失败，请稍后重试"); }));
    EXPECT_EQ(count(QStringLiteral("book_chapter"), QStringLiteral("id='c2' AND deletedAt>0")), 1);
}

TEST_F(BookMenuTrashTest, EmptyingReportsAnEraseThatFailedAndKeepsItListed)
{
    trash(QStringLiteral("c1"), 1000);
    trash(QStringLiteral("c2"), 2000);
    trash(QStringLiteral("o2"), 3000);
    auto logic = openTrash();
    exec(QStringLiteral("CREATE TRIGGER refuse_erase BEFORE DELETE ON book_chapter WHEN OLD.id='c2' "
                        "BEGIN SELECT RAISE(ABORT, '磁盘已满'); END"));
    EXPECT_FALSE(run(logic->cleanTrash()));
    ASSERT_TRUE(settle([] { return toastText() == QStringLiteral("删除失败，请稍后重试"); }));
    EXPECT_EQ(listed(*logic), QStringList({QStringLiteral("c2")}));
    EXPECT_EQ(count(QStringLiteral("book_chapter"), QStringLiteral("id IN ('c1','o2')")), 0);
    waitForToastToGo();

    // Erasing the one left by itself fails the same way and it stays.
    EXPECT_FALSE(run(logic->hardDeleteChapter(entry(*logic, QStringLiteral("c2")))));
    EXPECT_EQ(listed(*logic), QStringList({QStringLiteral("c2")}));
    ASSERT_TRUE(settle([] { return toastText() == QStringLiteral("删除失败，请稍后重试"); }));
    waitForToastToGo();

    exec(QStringLiteral("DROP TRIGGER refuse_erase"));
    EXPECT_TRUE(run(logic->cleanTrash()));
    ASSERT_TRUE(settle([] { return toastText() == QStringLiteral("清空成功"); }));
    EXPECT_TRUE(logic->chapters().isEmpty());
    EXPECT_EQ(count(QStringLiteral("book_chapter"), QStringLiteral("id='c2'")), 0);
}

} // namespace
