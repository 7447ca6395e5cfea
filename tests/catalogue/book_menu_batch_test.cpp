// The batch page on a real writer database: selection, and what moving, merging,
// exporting and deleting the selected chapters write, refuse and leave alone.

#include "book_menu_pages_fixture.h"

#include "data/local/mapper/tb_book_character.h"
#include "utils/string_util.h"

namespace {

using namespace bookmenutest;

class BookMenuBatchTest : public BookMenuPagesTest {
protected:
    std::shared_ptr<BookMenuBatchLogic> openBatch() { return openPage<BookMenuBatchLogic>(); }
    static ChapterEntityPtr held(const BookMenuBatchLogic &logic, const QString &id)
    {
        return logic.book()->getChapterEntity(id);
    }
    static VolumeEntityPtr heldVolume(const BookMenuBatchLogic &logic, const QString &id)
    {
        for (const auto &v : logic.book()->volumeList)
            if (v->id.value() == id) return v;
        return nullptr;
    }
    static void select(BookMenuBatchLogic &logic, const QStringList &ids)
    {
        for (const QString &id : ids) logic.switchSelectedChapterStatus(held(logic, id));
    }
    static QStringList selectedIds(const BookMenuBatchLogic &logic)
    {
        QStringList out;
        for (const auto &c : logic.selectedChapters()) out << c->id.value();
        return out;
    }
    void setContent(const QString &id, const QString &content)
    {
        exec(QStringLiteral("UPDATE book_chapter SET content=? WHERE id=?"), core::sqlArgs(content, id));
    }
};

TEST_F(BookMenuBatchTest, VolumeBoxesAndSelectAllCycle)
{
    seedVolume(QStringLiteral("v3"), QStringLiteral("b1"), QStringLiteral("空卷"), 3);
    auto logic = openBatch();
    using Check = BookMenuBatchLogic::VolumeCheck;
    const VolumeEntityPtr v1 = heldVolume(*logic, QStringLiteral("v1"));
    const VolumeEntityPtr v3 = heldVolume(*logic, QStringLiteral("v3"));
    EXPECT_FALSE(logic->isExistsSelected());
    EXPECT_EQ(logic->volumeCheck(v1), Check::none);
    select(*logic, {QStringLiteral("c2")});
    EXPECT_EQ(logic->volumeCheck(v1), Check::partial);
    // One chapter unselected: the box selects the whole volume; all selected: clears it.
    logic->switchSelectedVolumeStatus(v1);
    EXPECT_EQ(logic->volumeCheck(v1), Check::all);
    EXPECT_EQ(selectedIds(*logic), QStringList({QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")}));
    logic->switchSelectedVolumeStatus(v1);
    EXPECT_EQ(logic->volumeCheck(v1), Check::none);
    EXPECT_FALSE(logic->isExistsSelected());
    // An empty volume's box stays empty and changes nothing; the selection does not
    // depend on the volume being open.
    logic->switchSelectedVolumeStatus(v3);
    EXPECT_EQ(logic->volumeCheck(v3), Check::none);
    EXPECT_FALSE(logic->isExistsSelected());
    EXPECT_FALSE(v1->isExpanded);

    // "全选" selects everything unless everything is selected, in list order.
    select(*logic, {QStringLiteral("l1")});
    logic->switchSelectedAllStatus();
    EXPECT_TRUE(logic->isSelectedAll());
    EXPECT_EQ(selectedIds(*logic).join(QLatin1Char(',')), QStringLiteral("c1,c2,c3,c4,l1"));
    logic->switchSelectedAllStatus();
    EXPECT_FALSE(logic->isExistsSelected());

    // A book without chapters counts as all selected and "全选" changes nothing.
    seedBook(QStringLiteral("b2"), QStringLiteral("空书"));
    seedVolume(QStringLiteral("w1"), QStringLiteral("b2"), QStringLiteral("卷"), 1);
    auto empty = std::make_shared<BookMenuBatchLogic>(QStringLiteral("b2"), fake, [] {});
    pages.push_back(empty);
    EXPECT_FALSE(empty->isSelectedAll());
    empty->open();
    ASSERT_TRUE(settle([&] { return empty->isLoaded(); }));
    EXPECT_TRUE(empty->isSelectedAll());
    empty->switchSelectedAllStatus();
    EXPECT_TRUE(empty->isSelectedAll());
    EXPECT_FALSE(empty->isExistsSelected());
    // With nothing selected the actions do nothing.
    empty->showDeleteOfSelectedDialog();
    empty->showMergeNewChapterDialog();
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty());
}

TEST_F(BookMenuBatchTest, DeletingTrashesTheSelectionAndClearsTheRecentChapterEverywhere)
{
    auto logic = openBatch();
    fake->current.recentChapterId = QStringLiteral("c2");
    exec(QStringLiteral("INSERT INTO book_character(id, bookId, name, outlineChapterId, dirty, createdAt, updatedAt, "
                        "deletedAt) VALUES('p1', 'b1', '李四', 'c2', 0, 1, 1, 0)"));
    // The whole of v1 by its box, and the loose chapter.
    logic->switchSelectedVolumeStatus(heldVolume(*logic, QStringLiteral("v1")));
    select(*logic, {QStringLiteral("l1")});

    // Refused by the editor (another deletion runs): told, nothing changes.
    fake->refuseDelete = true;
    EXPECT_FALSE(run(logic->deleteOfSelected()));
    ASSERT_TRUE(settle([] { return toastText() == QStringLiteral("删除失败，请稍后重试"); }));
    EXPECT_EQ(selectedIds(*logic).size(), 4);
    EXPECT_EQ(count(QStringLiteral("book_chapter"), QStringLiteral("deletedAt>0")), 0);

    fake->refuseDelete = false;
    EXPECT_TRUE(run(logic->deleteOfSelected()));
    EXPECT_EQ(fake->calls.last(), QStringLiteral("delete:c1,c2,c3,l1"));
    EXPECT_EQ(count(QStringLiteral("book_chapter"), QStringLiteral("deletedAt>0 AND dirty=1")), 4);
    EXPECT_EQ(storedBook(QStringLiteral("b1"))->recentChapterId, QString());
    EXPECT_EQ(fake->current.recentChapterId, QString());
    EXPECT_EQ(count(QStringLiteral("book_character"), QStringLiteral("id='p1' AND outlineChapterId=''")), 1);
    // The emptied volume stays; the page shows the book as it is now, nothing selected.
    ASSERT_TRUE(heldVolume(*logic, QStringLiteral("v1")));
    EXPECT_TRUE(heldVolume(*logic, QStringLiteral("v1"))->chapterList.isEmpty());
    EXPECT_FALSE(logic->isExistsSelected());
    EXPECT_EQ(count(QStringLiteral("book_volume"), QStringLiteral("id='v1' AND deletedAt=0")), 1);
}

TEST_F(BookMenuBatchTest, MovingAppendsOnlyWhatChangesVolumeInOneTransaction)
{
    auto logic = openBatch();
    // Without the volume picker the page does not offer the move.
    EXPECT_FALSE(logic->canMoveToVolume());
    QStringList asked;
    logic->setVolumePicker([&asked](const QString &bookId, std::function<void(const QString &)> onChosen) {
        asked << bookId;
        onChosen(QStringLiteral("v2"));
    });
    settleDirtyFlags();

    // Into the volume they are in: nothing is written.
    select(*logic, {QStringLiteral("c1"), QStringLiteral("c2")});
    EXPECT_TRUE(run(logic->moveToVolumeOfSelected(QStringLiteral("v1"))));
    EXPECT_TRUE(dirtyRows().isEmpty());

    // A failure on the second chapter moves neither.
    select(*logic, {QStringLiteral("c1"), QStringLiteral("l1")});
    exec(QStringLiteral("CREATE TRIGGER refuse_move BEFORE UPDATE ON book_chapter WHEN NEW.id='l1' "
                        "BEGIN SELECT RAISE(ABORT, '磁盘已满'); END"));
    EXPECT_FALSE(run(logic->moveToVolumeOfSelected(QStringLiteral("v2"))));
    ASSERT_TRUE(settle([] { return toastText() == QStringLiteral("移动失败，请稍后重试"); }));
    EXPECT_TRUE(dirtyRows().isEmpty());
    EXPECT_EQ(selectedIds(*logic), QStringList({QStringLiteral("c1"), QStringLiteral("l1")}));
    exec(QStringLiteral("DROP TRIGGER refuse_move"));

    // Through the picker: each is appended after the volume's last chapter in list order,
    // with a pane's later title kept.
    exec(QStringLiteral("UPDATE book_chapter SET title='楔子（改）' WHERE id='l1'"));
    logic->showSelectVolumeDialog();
    ASSERT_TRUE(settle([&] { return !logic->isExistsSelected(); }));
    EXPECT_EQ(asked, QStringList({QStringLiteral("b1")}));
    EXPECT_EQ(storedOrder(), QStringLiteral("v1:1 v2:2 c2:v1:2 c3:v1:3 c4:v2:1 c1:v2:2 l1:v2:3 o1::1 o2::2"));
    EXPECT_EQ(dirtyRows(), QStringList({QStringLiteral("c1"), QStringLiteral("l1")}));
    EXPECT_EQ(storedChapter(QStringLiteral("l1"))->title.value(), QStringLiteral("楔子（改）"));

    // No volume: to the end of the chapters outside volumes.
    select(*logic, {QStringLiteral("c4")});
    EXPECT_TRUE(run(logic->moveToVolumeOfSelected(QString())));
    EXPECT_EQ(storedChapter(QStringLiteral("c4"))->volumeId, QString());
    EXPECT_EQ(storedChapter(QStringLiteral("c4"))->sort, 1);
}

TEST_F(BookMenuBatchTest, MergingCopiesTitlesAndTextsIntoTheLastSelectedVolume)
{
    setContent(QStringLiteral("c1"), QStringLiteral("\u3000\u3000甲"));
    setContent(QStringLiteral("c4"), QStringLiteral("乙\n丙"));
    setContent(QStringLiteral("l1"), QString());
    auto logic = openBatch();
    select(*logic, {QStringLiteral("l1"), QStringLiteral("c4"), QStringLiteral("c1")});

    // The panes could not be saved: nothing is merged.
    fake->failSave = true;
    EXPECT_FALSE(run(logic->mergeOfSelected(QStringLiteral("合集"))));
    ASSERT_TRUE(settle([] { return toastText() == QStringLiteral("保存失败，请稍后重试"); }));
    EXPECT_EQ(count(QStringLiteral("book_chapter"), QStringLiteral("title='合集'")), 0);
    fake->failSave = false;

    // A failed insert leaves nothing behind either.
    exec(QStringLiteral("CREATE TRIGGER refuse_merge BEFORE INSERT ON book_chapter BEGIN SELECT RAISE(ABORT, '磁盘已满'); END"));
    EXPECT_FALSE(run(logic->mergeOfSelected(QStringLiteral("合集"))));
    ASSERT_TRUE(settle([] { return toastText() == QStringLiteral("合并失败，请稍后重试"); }));
    EXPECT_EQ(count(QStringLiteral("book_chapter"), QStringLiteral("title='合集'")), 0);
    exec(QStringLiteral("DROP TRIGGER refuse_merge"));

    fake->calls.clear();
    EXPECT_TRUE(run(logic->mergeOfSelected(QStringLiteral("  合集  "))));
    EXPECT_EQ(fake->calls.value(0), QStringLiteral("save"));
    const auto rows = run(TBBase(session()).rawQuery(
        QStringLiteral("SELECT id FROM book_chapter WHERE title='合集' AND type=0 AND deletedAt=0")));
    ASSERT_EQ(rows.size(), 1u);
    const auto merged = storedChapter(rows.front().value(0).toString());
    EXPECT_EQ(merged->content, QStringLiteral("第1章\n\u3000\u3000甲\n第4章\n乙\n丙\n楔子\n\n"));
    EXPECT_EQ(merged->volumeId, QStringLiteral("v2"));
    EXPECT_EQ(merged->sort, 2);
    EXPECT_EQ(merged->wordCount, StringUtil::getTextContentCount(merged->content));
    // Merging copies: the three chapters stay.
    EXPECT_EQ(count(QStringLiteral("book_chapter"), QStringLiteral("id IN ('c1','c4','l1') AND deletedAt=0")), 3);
    EXPECT_FALSE(logic->isExistsSelected());

    // A last volume trashed meanwhile does not hide the new chapter.
    select(*logic, {QStringLiteral("c4")});
    exec(QStringLiteral("UPDATE book_volume SET deletedAt=5 WHERE id='v2'"));
    EXPECT_TRUE(run(logic->mergeOfSelected(QStringLiteral("合集二"))));
    EXPECT_EQ(count(QStringLiteral("book_chapter"), QStringLiteral("title='合集二' AND volumeId=''")), 1);
}

TEST_F(BookMenuBatchTest, MergingLeavesOutChaptersASyncMovedOrTrashedMeanwhileAndSaysHowMany)
{
    setContent(QStringLiteral("c1"), QStringLiteral("甲"));
    setContent(QStringLiteral("c2"), QStringLiteral("乙"));
    setContent(QStringLiteral("c4"), QStringLiteral("丁"));
    setContent(QStringLiteral("l1"), QStringLiteral("楔"));
    auto logic = openBatch();
    select(*logic, {QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c4"), QStringLiteral("l1")});
    // While the list was open, a sync moved one chapter to another volume and trashed one.
    exec(QStringLiteral("UPDATE book_chapter SET volumeId='v2' WHERE id='c2'"));
    exec(QStringLiteral("UPDATE book_chapter SET deletedAt=5 WHERE id='l1'"));
    EXPECT_TRUE(run(logic->mergeOfSelected(QStringLiteral("合集"))));
    EXPECT_TRUE(settle([] { return toastText() == QStringLiteral("已合并，2个章节已被移动或删除，未合并"); }));
    const auto rows = run(TBBase(session()).rawQuery(QStringLiteral("SELECT id FROM book_chapter WHERE title='合集'")));
    ASSERT_EQ(rows.size(), 1u);
    const auto merged = storedChapter(rows.front().value(0).toString());
    EXPECT_EQ(merged->content, QStringLiteral("第1章\n甲\n第4章\n丁\n"));
    EXPECT_EQ(merged->volumeId, QStringLiteral("v2"));
    run(DialogLayer::dismissAll(false));

    // Nothing left as shown: nothing is merged, and the list is read again.
    select(*logic, {QStringLiteral("c1")});
    exec(QStringLiteral("UPDATE book_chapter SET bookId='b9' WHERE id='c1'"));
    EXPECT_FALSE(run(logic->mergeOfSelected(QStringLiteral("合集二"))));
    EXPECT_TRUE(settle([] { return toastText() == QStringLiteral("选中的章节已被移动或删除，未合并"); }));
    EXPECT_EQ(count(QStringLiteral("book_chapter"), QStringLiteral("title='合集二'")), 0);
    EXPECT_FALSE(held(*logic, QStringLiteral("c1")));
}

TEST_F(BookMenuBatchTest, ExportTakesTheStoredTextsInListOrder)
{
    setContent(QStringLiteral("c4"), QStringLiteral("乙"));
    auto logic = openBatch();
    EXPECT_FALSE(logic->canExport());
    QList<ChapterEntity> exported;
    std::optional<BookMenuBatchLogic::ExportMode> mode;
    logic->setExportOpener([&](const QList<ChapterEntity> &chapters, BookMenuBatchLogic::ExportMode m) {
        exported = chapters;
        mode = m;
    });
    select(*logic, {QStringLiteral("c4")});
    EXPECT_TRUE(run(logic->collectExportOfSelected()));
    ASSERT_EQ(exported.size(), 1);
    EXPECT_EQ(*mode, BookMenuBatchLogic::ExportMode::singleChapter);
    EXPECT_EQ(exported[0].content, QStringLiteral("乙"));

    select(*logic, {QStringLiteral("l1"), QStringLiteral("c1")});
    EXPECT_TRUE(run(logic->collectExportOfSelected()));
    EXPECT_EQ(*mode, BookMenuBatchLogic::ExportMode::multiChapter);
    QStringList ids;
    for (const auto &c : exported) ids << c.id.value();
    EXPECT_EQ(ids, QStringList({QStringLiteral("c1"), QStringLiteral("c4"), QStringLiteral("l1")}));
    // The export changes nothing: the selection stays.
    EXPECT_EQ(selectedIds(*logic).size(), 3);
}

} // namespace
