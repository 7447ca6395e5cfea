// The catalogue's menus on a real writer database: the book functions behind the more
// button, the right-click menus of chapters, outlines and volumes, and what their
// entries write, refuse and leave alone.

#include "book_io_doubles.h"
#include "book_menu_logic_fixture.h"
#include "running_task.h"

#include "data/local/mapper/tb_book_character.h"
#include "widget/custom_popover_menu.h"
#include "widget/dialog/custom_alert_dialog.h"

#include <QAbstractButton>

namespace {

using namespace bookmenutest;

// The helpers find entries and buttons by the text they show, so a test acts on a menu the way a
// user reads it. Entry titles are compared in full, and a changed wording fails here as well as a
// changed action.
class BookMenuMenusTest : public BookMenuLogicTest {
protected:
    // Keeps the order of the entries, so comparing the result with a list checks their order and
    // number too.
    static QStringList titles(const QList<CustomPopoverMenuItem> &items)
    {
        QStringList out;
        for (const auto &item : items) out << item.title;
        return out;
    }
    // Returns a reference into the list it is given. Writing item(menu->bookFunctionItems(),
    // title).onTap() works because the temporary list lives to the end of that statement; a
    // reference kept from such a call would dangle on the next line.
    static const CustomPopoverMenuItem &item(const QList<CustomPopoverMenuItem> &items, const QString &title)
    {
        for (const auto &it : items)
            if (it.title == title) return it;
        ADD_FAILURE() << "no entry " << title.toStdString();
        // Static, so the reference handed back for a missing title outlives the call. The failure
        // has been recorded by then, but the test goes on with this default entry.
        static const CustomPopoverMenuItem none;
        return none;
    }
    // Clicks the button of the open dialog that reads `text`.
    static bool clickDialogButton(const QString &text)
    {
        const auto dialogs = DialogLayer::dialogs();
        // Searches from the back of the list, so when two dialogs have a button with the same
        // text, the one listed last gets the click. Dialogs without content are passed over, and
        // false means that no button matched.
        for (auto it = dialogs.crbegin(); it != dialogs.crend(); ++it) {
            if (!it->content()) continue;
            for (QAbstractButton *button : it->content()->findChildren<QAbstractButton *>())
                if (button->text() == text) {
                    // QAbstractButton::click() does nothing on a disabled button, so true tells
                    // that the button was found, not that its action ran.
                    button->click();
                    return true;
                }
        }
        return false;
    }
    // Reads the database row, not the book in memory. A volume in the trash still comes back, with
    // deletedAt above 0; an empty result means that the row itself is gone.
    std::optional<VolumeEntity> storedVolume(const QString &id)
    {
        return run(TBVolume(session()).findVolume(id));
    }
};

TEST_F(BookMenuMenusTest, TheBookFunctionsNameTheOrderTheyWouldGiveAndEnterThePages)
{
    auto menu = start();
    // These are the names for the chapter tab with both lists still ascending: the third entry
    // offers the descending order because that is what a tap would bring.
    const QStringList expected = {QStringLiteral("修改信息"), QStringLiteral("时间显示"), QStringLiteral("章节倒序"),
                                  QStringLiteral("大纲排序"), QStringLiteral("章节排序"), QStringLiteral("批量操作"),
                                  QStringLiteral("导入章节"), QStringLiteral("全书排版"), QStringLiteral("导出书籍"),
                                  QStringLiteral("回收站"),   QStringLiteral("删除书籍")};
    const auto items = menu->bookFunctionItems();
    EXPECT_EQ(titles(items), expected);
    // An assertion that ends the test, because the next line dereferences the optional colour.
    ASSERT_TRUE(items.last().color.has_value());
    EXPECT_EQ(*items.last().color, ThemeUtil::errorColor());
    // The bound i + 1 < size leaves out the last entry: of the 11 entries, indices 0 to 9 must
    // have no colour of their own, and only the delete entry is red.
    for (int i = 0; i + 1 < items.size(); ++i) EXPECT_FALSE(items[i].color.has_value()) << i;

    // The chapter order flips, is stored, and only the chapter list turns over.
    item(items, QStringLiteral("章节倒序")).onTap();
    pump();
    EXPECT_TRUE(menu->isDescOrder());
    EXPECT_FALSE(menu->isOutlineDescOrder());
    EXPECT_TRUE(HiveUtil().preferenceBool(QString::fromLatin1(BookMenuLogic::kDescOrderKey), false));
    // The items are asked for again, since the list taken above was built before the flip. Entry 2
    // now offers the way back to ascending.
    EXPECT_EQ(titles(menu->bookFunctionItems()).at(2), QStringLiteral("章节正序"));

    // The order entry acts on the tab that is current, so the same place in the menu now reads and
    // turns the outline order. The chapter order stays descending from the step before, which
    // shows that the two flags and their stored keys are separate.
    menu->setCurrentTab(BookMenuLogic::kOutlineTab);
    item(menu->bookFunctionItems(), QStringLiteral("大纲倒序")).onTap();
    pump();
    EXPECT_TRUE(menu->isOutlineDescOrder());
    EXPECT_TRUE(menu->isDescOrder());
    EXPECT_TRUE(HiveUtil().preferenceBool(QString::fromLatin1(BookMenuLogic::kOutlineDescOrderKey), false));

    // The page entries replace the list and drop a waiting reveal.
    struct PageCase {
        QString title;
        int mode;
    };
    for (const PageCase &c : {PageCase{QStringLiteral("大纲排序"), BookMenuLogic::outlineSort},
                              PageCase{QStringLiteral("章节排序"), BookMenuLogic::chapterSort},
                              PageCase{QStringLiteral("批量操作"), BookMenuLogic::batchEdit},
                              PageCase{QStringLiteral("回收站"), BookMenuLogic::bookTrash}}) {
        SCOPED_TRACE(c.title.toStdString());
        // Puts a reveal in waiting first; without it the check for no pending reveal would pass
        // even if entering a page dropped nothing.
        menu->outlineScrollState().reveal(BookMenuRow::chapterRowId(QStringLiteral("o1")));
        item(menu->bookFunctionItems(), c.title).onTap();
        EXPECT_EQ(menu->pageMode(), c.mode);
        EXPECT_FALSE(menu->outlineScrollState().pending());
        // Back on the list, the book is read again.
        fake->reloads = 0;
        menu->backFromPage();
        EXPECT_EQ(menu->pageMode(), BookMenuLogic::tabs);
        ASSERT_TRUE(settle([&] { return fake->reloads == 1; }));
    }
}

TEST_F(BookMenuMenusTest, FunctionsOpenWhatTheViewInstalledAndTheOtherTabsUseTheirOwnMenu)
{
    auto menu = start();
    // The chapter import is the file reader's, always: it needs only the side bar's
    // volume picker, which the view installs (without it the entry does nothing).
    auto files = bookiotest::AnsweringFileDialogs::install();
    item(menu->bookFunctionItems(), QStringLiteral("导入章节")).onTap();
    pump();
    EXPECT_EQ(files->openAsks, 0);
    // An empty picker is enough: the entry checks that one is installed before it asks for a file,
    // and no volume is picked in this test.
    menu->setVolumePickerOpener([](const QString &, std::function<void(const QString &)>, std::function<void()>) {});
    item(menu->bookFunctionItems(), QStringLiteral("导入章节")).onTap();
    ASSERT_TRUE(settle([&] { return files->openAsks == 1; }));
    EXPECT_TRUE(toastText().isEmpty());
    menu->setVolumePickerOpener(nullptr);
    // The export and book dialogs are the view's as well: without them the entries do
    // nothing; with them they open what the view installed.
    item(menu->bookFunctionItems(), QStringLiteral("导出书籍")).onTap();
    item(menu->bookFunctionItems(), QStringLiteral("修改信息")).onTap();
    pump();
    EXPECT_TRUE(toastText().isEmpty());
    QStringList opened;
    menu->setExportOpener([&](ExportMode, const BookEntity &, const QList<ChapterEntity> &) { opened << "export"; });
    menu->setBookDialogOpener([&](const BookEntity &, std::function<void()>) { opened << "book"; });
    item(menu->bookFunctionItems(), QStringLiteral("导出书籍")).onTap();
    item(menu->bookFunctionItems(), QStringLiteral("修改信息")).onTap();
    // The entries finish after onTap() has returned, so both openers are waited for. The
    // comparison below then also checks that they ran in the order of the taps.
    ASSERT_TRUE(settle([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened, (QStringList{"export", "book"}));
    // Both openers hold a reference to the local list `opened`; clearing them makes sure the menu
    // can't call into it once the test body has ended.
    menu->setExportOpener(nullptr);
    menu->setBookDialogOpener(nullptr);

    int characterMenus = 0;
    // On tab 2 the more button runs this handler instead of opening the book functions, so the
    // counter goes to 1 and no dialog appears.
    menu->setHandler(BookMenuLogic::Slot::characterMore,
                     std::make_shared<std::function<void(QWidget *)>>([&](QWidget *) { ++characterMenus; }));
    menu->setCurrentTab(2);
    menu->moreFunction(window.get());
    EXPECT_EQ(characterMenus, 1);
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty());
    // On tab 3 the button opens no dialog at all.
    menu->setCurrentTab(3);
    menu->moreFunction(window.get());
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty());
}

TEST_F(BookMenuMenusTest, RightClickMenusOfferWhatTheRowIs)
{
    auto menu = start();
    // One method builds the menu for both kinds of row. For an outline it adds the entry that
    // changes the kind and words the export and delete entries for an outline.
    EXPECT_EQ(titles(menu->chapterMenuItems(chapter(QStringLiteral("c1")))),
              (QStringList{QStringLiteral("分屏编辑"), QStringLiteral("导出章节"), QStringLiteral("删除章节")}));
    EXPECT_EQ(titles(menu->chapterMenuItems(chapter(QStringLiteral("o1")))),
              (QStringList{QStringLiteral("分屏编辑"), QStringLiteral("修改类型"), QStringLiteral("导出大纲"),
                           QStringLiteral("删除大纲")}));
    const auto volumeItems = menu->volumeMenuItems(volume(QStringLiteral("v1")));
    EXPECT_EQ(titles(volumeItems), (QStringList{QStringLiteral("新建章节"), QStringLiteral("重命名"),
                                                QStringLiteral("导出分卷"), QStringLiteral("删除分卷")}));
    EXPECT_EQ(volumeItems.last().color, std::optional<QColor>(ThemeUtil::errorColor()));

    item(menu->chapterMenuItems(chapter(QStringLiteral("c1"))), QStringLiteral("分屏编辑")).onTap();
    pump();
    // The editor double logs each request as text, so "new:c1" shows that the split entry handed
    // this chapter to the editor.
    EXPECT_TRUE(fake->calls.contains(QStringLiteral("new:c1")));

    // An outline's delete asks under the chapter title; "取消" changes nothing.
    item(menu->chapterMenuItems(chapter(QStringLiteral("o1"))), QStringLiteral("删除大纲")).onTap();
    pump();
    const QStringList texts = dialogTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("删除章节"))) << texts.join(u'|').toStdString();
    ASSERT_TRUE(clickDialogButton(QStringLiteral("取消")));
    pump();
    // A deletedAt of 0 means the row is not in the trash.
    EXPECT_EQ(storedChapter(QStringLiteral("o1"))->deletedAt, 0);

    // An empty volume has nothing to export.
    seedVolume(QStringLiteral("v3"), QStringLiteral("b1"), QStringLiteral("空卷"), 3);
    // The volume was seeded after start() and is so far only in the database. Reading the book
    // again brings it into memory, where volume() can find it for the export.
    run(menu->updateBookInfo());
    menu->exportVolume(volume(QStringLiteral("v3")));
    EXPECT_TRUE(settle([] { return toastText() == QStringLiteral("没有可导出章节"); }));
}

TEST_F(BookMenuMenusTest, DeletingAChapterTrashesItUnbindsItAndForgetsItAsRecent)
{
    BookCharacterEntity character;
    character.id = QStringLiteral("ch1");
    character.bookId = QStringLiteral("b1");
    character.name = QStringLiteral("李四");
    // Ties a character to the chapter that is about to be deleted, so the end of the test can see
    // the tie removed from the character's row.
    character.outlineChapterId = QStringLiteral("c2");
    run(TBBookCharacter(session()).createCharacter(character));
    auto menu = start();
    // Makes c2 the active chapter, so that an empty activeChapterId() at the end is a result of
    // the deletion.
    menu->updateActiveChapter(QStringLiteral("c2"));

    // Refused by the pane manager: a toast, and memory and rows stay.
    fake->refuseDelete = true;
    // The refusal is tried first on the same chapter: it must leave c2 whole, or the real deletion
    // below would have nothing to work on.
    EXPECT_FALSE(run(menu->deleteChapter(chapter(QStringLiteral("c2")))));
    EXPECT_TRUE(settle([] { return toastText() == QStringLiteral("删除失败，请稍后重试"); }));
    EXPECT_TRUE(fake->current.getChapterEntity(QStringLiteral("c2")));
    EXPECT_EQ(storedChapter(QStringLiteral("c2"))->deletedAt, 0);

    fake->refuseDelete = false;
    menu->showDeleteChapterDialog(chapter(QStringLiteral("c2")));
    pump();
    ASSERT_TRUE(clickDialogButton(QStringLiteral("确定")));
    // The click only starts the deletion. Waiting for c2 to leave the book in memory comes before
    // the rows are read.
    ASSERT_TRUE(settle([&] { return !fake->current.getChapterEntity(QStringLiteral("c2")); }));
    EXPECT_TRUE(fake->calls.contains(QStringLiteral("delete:c2")));
    const auto stored = storedChapter(QStringLiteral("c2"));
    ASSERT_TRUE(stored.has_value());
    // The chapter is trashed, not erased: its row is still found, with the time of deletion in
    // deletedAt and dirty set to mark the change.
    EXPECT_GT(stored->deletedAt, 0);
    EXPECT_EQ(stored->dirty, 1);
    // The recent chapter is held twice, in the book's row and in the open book, and both must let
    // go of it; otherwise one of them would still point at a trashed chapter.
    EXPECT_EQ(storedBook(QStringLiteral("b1"))->recentChapterId, QString());
    EXPECT_EQ(fake->current.recentChapterId, QString());
    EXPECT_EQ(run(TBBookCharacter(session()).findCharacter(QStringLiteral("ch1")))->outlineChapterId, QString());
    EXPECT_FALSE(menu->activeChapterId().has_value());
    // indexOf() gives no value for a row that is not laid out, so this checks the list on show and
    // not just the data behind it.
    EXPECT_FALSE(menu->chapterLayout().indexOf(BookMenuRow::chapterRowId(QStringLiteral("c2"))));
}

TEST_F(BookMenuMenusTest, DeletingAVolumeTrashesItsChaptersOrErasesItWhenEmpty)
{
    seedVolume(QStringLiteral("v3"), QStringLiteral("b1"), QStringLiteral("空卷"), 3);
    // Rebuilds the editor's book from the database before the menu starts, so the menu knows the
    // new volume from its first read.
    fake->current = liveBook(QStringLiteral("b1"));
    auto menu = start();

    EXPECT_TRUE(run(menu->deleteVolume(volume(QStringLiteral("v3")))));
    // An empty volume is erased at once: the row can't be found any more, unlike v1 below, which
    // keeps its row and gets a deletedAt.
    EXPECT_FALSE(storedVolume(QStringLiteral("v3")).has_value());
    EXPECT_FALSE(volume(QStringLiteral("v3")));

    menu->showDeleteVolumeDialog(volume(QStringLiteral("v1")));
    pump();
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("删除分卷")));
    ASSERT_TRUE(clickDialogButton(QStringLiteral("确定")));
    ASSERT_TRUE(settle([&] { return !volume(QStringLiteral("v1")); }));
    // The volume's chapters go to the pane manager in a single request, in their order, with the
    // ids joined by commas.
    EXPECT_TRUE(fake->calls.contains(QStringLiteral("delete:c1,c2,c3")));
    EXPECT_GT(storedVolume(QStringLiteral("v1"))->deletedAt, 0);
    for (const QString &id : {QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")})
        EXPECT_GT(storedChapter(id)->deletedAt, 0) << id.toStdString();
    // The recent chapter was one of them.
    EXPECT_EQ(storedBook(QStringLiteral("b1"))->recentChapterId, QString());
    EXPECT_EQ(fake->current.recentChapterId, QString());
    // c4 is not among the ids handed over for v1, so it must not be touched.
    EXPECT_EQ(storedChapter(QStringLiteral("c4"))->deletedAt, 0);
}

TEST_F(BookMenuMenusTest, KindAndTitleChangesWriteOverTheStoredRowOnlyWhenTheyChangeSomething)
{
    auto menu = start();
    // A pane has renamed the outline since the catalogue read it: the kind change keeps that.
    auto renamed = *storedChapter(QStringLiteral("o1"));
    renamed.title = QStringLiteral("主线（改）");
    run(TBChapter(session()).updateChapter(renamed));

    menu->setOutlineSelectedIndex(3);
    // Checked before the change: o1 has to be in the filtered list now, so that its absence after
    // the change from kind 3 to kind 4 means something.
    ASSERT_TRUE(menu->outlineLayout().indexOf(BookMenuRow::chapterRowId(QStringLiteral("o1"))));
    menu->showEditOutlineDialog(chapter(QStringLiteral("o1")));
    pump();
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("选择大纲类型")));
    // Closes the dialog without a choice. The change is then made by a direct call, whose result
    // can be checked.
    run(DialogLayer::dismissAll(false));
    EXPECT_TRUE(run(menu->changeOutlineKind(QStringLiteral("o1"), 4)));
    const auto outline = storedChapter(QStringLiteral("o1"));
    EXPECT_EQ(outline->type, 4);
    EXPECT_EQ(outline->title.value(), QStringLiteral("主线（改）"));
    // The open book must follow the row, since the menu and the filter work on the copy in memory.
    EXPECT_EQ(chapter(QStringLiteral("o1")).type, 4);
    EXPECT_TRUE(fake->calls.contains(QStringLiteral("reload:o1")));
    // Under the kind-3 filter the outline has left the list.
    EXPECT_FALSE(menu->outlineLayout().indexOf(BookMenuRow::chapterRowId(QStringLiteral("o1"))));

    // A volume renamed to its own title writes nothing.
    vt->advance(1000);
    const qint64 before = storedVolume(QStringLiteral("v1"))->updatedAt;
    // The spaces round the title are dropped before it is compared, so this counts as the same
    // title. It returns true although nothing is written: the volume already has the wanted name.
    EXPECT_TRUE(run(menu->renameVolume(QStringLiteral("v1"), QStringLiteral(" 第一卷 "))));
    EXPECT_EQ(storedVolume(QStringLiteral("v1"))->updatedAt, before);
    EXPECT_TRUE(run(menu->renameVolume(QStringLiteral("v1"), QStringLiteral("卷一·起"))));
    EXPECT_EQ(storedVolume(QStringLiteral("v1"))->title.value(), QStringLiteral("卷一·起"));
    EXPECT_EQ(storedVolume(QStringLiteral("v1"))->dirty, 1);
    EXPECT_EQ(volume(QStringLiteral("v1"))->title.value(), QStringLiteral("卷一·起"));
    // A volume gone meanwhile is told, not pretended.
    EXPECT_FALSE(run(menu->renameVolume(QStringLiteral("gone"), QStringLiteral("新名"))));
    EXPECT_TRUE(settle([] { return toastText() == QStringLiteral("修改失败，请稍后重试"); }));
}

TEST_F(BookMenuMenusTest, AKindChangeOrARenameNeverWritesBackWhatAnotherWriteChangedMeanwhile)
{
    auto menu = start();
    // A pane's save of the outline's text is sent right behind the kind change's read.
    ChapterEntity edited = *storedChapter(QStringLiteral("o1"));
    edited.content = QStringLiteral("\u3000\u3000刚写下的一句话。");
    // Both tasks are begun before either is waited for, so their database work interleaves: the
    // change reads the old row, the save writes the new text, then the change writes. Writing back
    // the whole row from that first read would lose the text; the row must end with kind 4 and the
    // new content.
    testenv::Running<bool> changing(menu->changeOutlineKind(QStringLiteral("o1"), 4));
    testenv::Running<ChapterEditorSaveResult> saving(TBChapter(session()).saveEditorText(edited));
    // The results may be read only once both tasks are done, so the test ends here if one of them
    // is not.
    ASSERT_TRUE(pump([&] { return changing.done() && saving.done(); }));
    EXPECT_TRUE(changing.value());
    const auto outline = storedChapter(QStringLiteral("o1"));
    EXPECT_EQ(outline->type, 4);
    EXPECT_EQ(outline->content, edited.content) << "the kind change wrote the old text back";

    // A sync moving the volume (its place only), sent right behind the rename's read.
    testenv::Running<bool> renaming(menu->renameVolume(QStringLiteral("v1"), QStringLiteral("卷一·起")));
    // Plain SQL that sets only the sort column. Neither updatedAt nor dirty changes with it, so
    // the rename can't learn of the move from those fields and has to leave the place alone by
    // itself.
    testenv::Running<qint64> moving(TBBase(session()).rawUpdate(
        QStringLiteral("UPDATE book_volume SET sort = 9 WHERE id = ?"), {core::SqlValue(QStringLiteral("v1"))}));
    ASSERT_TRUE(pump([&] { return renaming.done() && moving.done(); }));
    EXPECT_TRUE(renaming.value());
    EXPECT_EQ(storedVolume(QStringLiteral("v1"))->title.value(), QStringLiteral("卷一·起"));
    EXPECT_EQ(storedVolume(QStringLiteral("v1"))->sort, 9) << "the rename wrote the old place back";
}

TEST_F(BookMenuMenusTest, DeletingTheBookSavesFirstAndStaysWhenTheSaveFails)
{
    auto menu = start();
    fake->failSave = true;
    // A failed save stops the deletion before anything else happens: the page is not left, the row
    // stays out of the trash, and the user is told by a toast.
    EXPECT_FALSE(run(menu->deleteBook()));
    EXPECT_EQ(fake->exits, 0);
    EXPECT_EQ(storedBook(QStringLiteral("b1"))->deletedAt, 0);
    EXPECT_TRUE(settle([] { return toastText() == QStringLiteral("保存失败，请稍后重试"); }));
    // Clears the layer, so the text and button looked for next can only belong to the dialog
    // opened below.
    run(DialogLayer::dismissAll(false));

    fake->failSave = false;
    menu->showDeleteBookDialog();
    pump();
    EXPECT_TRUE(dialogTexts().contains(
        QStringLiteral("是否确认删除书籍？在删除后，您仍然可以在恢复有效期内从回收站中恢复被删除的书籍。")));
    ASSERT_TRUE(clickDialogButton(QStringLiteral("确定")));
    // Leaving the page exactly once is the sign that the deletion went through; the row is read
    // after that.
    ASSERT_TRUE(settle([&] { return fake->exits == 1; }));
    const auto book = storedBook(QStringLiteral("b1"));
    EXPECT_GT(book->deletedAt, 0);
    // The deleted book also loses its group, while the row itself stays and can be restored.
    EXPECT_EQ(book->groupId, QString());
    EXPECT_EQ(book->dirty, 1);
}

// The real editor: a chapter open in a pane with unsaved typing is deleted from the
// catalogue. The typing reaches the row before it goes to the trash, and the pane empties.
class BookMenuMenusPageTest : public EditorPageTest {};

TEST_F(BookMenuMenusPageTest, DeletingAnOpenChapterSavesItsPaneFirstAndEmptiesIt)
{
    seedBook(QStringLiteral("b1"), QStringLiteral("长夜行"), QStringLiteral("c1"));
    seedChapter(chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("第1章"),
                              QStringLiteral("旧的正文"), -1, 1));
    seedChapter(chapterRecord(QStringLiteral("c2"), QStringLiteral("b1"), QStringLiteral("第2章"), QString(), -1, 2));
    openPage(QStringLiteral("b1"));
    // The typing below goes to the current tab's controller, so c1 has to be the chapter on show
    // first, or the text would land elsewhere.
    ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
    // Changes the pane's text only; the chapter's row was seeded with other text and has not been
    // given this one.
    tab()->bodyController().setText(QStringLiteral("刚刚写下的一句话"), 3);

    auto menu = Get::find<BookMenuLogic>();
    // A copy on purpose: the deletion takes the chapter out of the book, and a reference into the
    // book could end with it.
    const ChapterEntity record = *editor()->book().getChapterEntity(QStringLiteral("c1"));
    EXPECT_TRUE(run(menu->deleteChapter(record)));
    const auto stored = storedChapter(QStringLiteral("c1"));
    ASSERT_TRUE(stored.has_value());
    // The row must hold both the new text and a deletion time. If the chapter were trashed without
    // saving the pane first, the seeded text would still be here.
    EXPECT_EQ(stored->content, QStringLiteral("刚刚写下的一句话"));
    EXPECT_GT(stored->deletedAt, 0);
    EXPECT_FALSE(showsChapter(QStringLiteral("c1")));
    EXPECT_FALSE(editor()->book().getChapterEntity(QStringLiteral("c1")));
    // The other chapter stays in the book; only the deleted one leaves it.
    EXPECT_TRUE(editor()->book().getChapterEntity(QStringLiteral("c2")));
}

} // namespace
