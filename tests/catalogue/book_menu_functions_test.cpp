// The book functions that act on the whole book's texts, on a real writer database:
// "全书排版" (with a double of the editor, and with the real editor and its panes), the
// chapter import through the reader's seam and the volume picker, and the export
// entries of the menus.

#include "book_io_doubles.h"
#include "book_menu_logic_fixture.h"

#include "core/sqlite/sqlite_database.h"
#include "core/worker_task.h"
#include "data/local/writer_db.h"
#include "pages/book/catalogue/batch/move_volume_dialog.h"
#include "pages/book/catalogue/batch/volume_picker_model.h"
#include "utils/string_util.h"
#include "widget/custom_popover_menu.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMutex>
#include <QThread>

namespace {

using namespace bookmenutest;
using namespace bookiotest;

// Adds direct database helpers to the seeded book b1. They write behind the controller, so the
// records in fake->current stay as they were read. A test that needs both sides to agree assigns
// liveBook() again after writing.
class BookMenuFunctionsTest : public BookMenuLogicTest {
protected:
    // The reference points into the list passed in. Callers pass a temporary and tap the entry in
    // the same expression, which keeps the list alive just long enough, so don't store the result.
    // A missing title records a failure and yields a blank static entry, because a gtest ASSERT
    // cannot be used in a function that returns a value.
    static const CustomPopoverMenuItem &item(const QList<CustomPopoverMenuItem> &items, const QString &title)
    {
        for (const auto &it : items)
            if (it.title == title) return it;
        ADD_FAILURE() << "no entry " << title.toStdString();
        static const CustomPopoverMenuItem none;
        return none;
    }
    // Rewrites the text of a row that must already exist, since the optional is dereferenced
    // unchecked. The word count is carried over as read, so a matching count after formatting has
    // to come from the formatter. containsContent asks the update to include the text column.
    void setContent(const QString &id, const QString &content)
    {
        auto row = *storedChapter(id);
        row.content = content;
        run(TBChapter(session()).updateChapter(row, {.containsContent = true}));
    }
    // Schema statements such as CREATE TRIGGER go through here as well as plain deletes.
    void exec(const QString &sql) { run(TBBase(session()).rawUpdate(sql)); }

    // The picker as the side bar's view opens it.
    void installVolumePicker(const std::shared_ptr<BookMenuLogic> &menu)
    {
        // Only the hand-over is replaced: the real dialog opens, and its two callbacks lead back
        // into the controller. The functions are moved in, so the dialog owns them for as long as
        // it is up.
        menu->setVolumePickerOpener([](const QString &bookId, std::function<void(const QString &)> onComplete,
                                       std::function<void()> onCreated) {
            MoveVolumeDialog{.bookId = bookId, .onComplete = std::move(onComplete), .onVolumeCreated = std::move(onCreated)}
                .show();
        });
    }
    // Null means that the dialog is closed, has no content yet, or holds no panel of this type.
    // Wait conditions therefore test picker() before they use the model.
    static MoveVolumePanel *picker()
    {
        const DialogHandle dialog = DialogLayer::find(QString::fromUtf8(MoveVolumeDialog::kTag));
        if (!dialog.isOpen() || !dialog.content()) return nullptr;
        return dynamic_cast<MoveVolumePanel *>(dialog.content()->findChild<QWidget *>(QStringLiteral("moveVolumePanel")));
    }
    // The ASSERT leaves just this helper when the button is missing. The calling test runs on and
    // fails at its next wait.
    static void clickNamed(QWidget *root, const QString &name)
    {
        auto *button = root->findChild<QAbstractButton *>(name);
        ASSERT_TRUE(button) << name.toStdString();
        button->click();
    }
    // Finds the id by title, then reads the full row through storedChapter(). Trashed rows are not
    // filtered out and the query has no order, so the title should be unique in the test.
    std::optional<ChapterEntity> chapterTitled(const QString &title)
    {
        const auto rows = run(TBBase(session()).rawQuery(QStringLiteral("SELECT id FROM book_chapter WHERE title=?"),
                                                         core::sqlArgs(title)));
        if (rows.empty()) return std::nullopt;
        return storedChapter(rows.front().value(0).toString());
    }
};

// ---- 全书排版 ------------------------------------------------------------------------------

TEST_F(BookMenuFunctionsTest, FormattingTheBookWritesTheChangedTextsOnceAndAPassOverFormattedTextsWritesNothing)
{
    // A book without chapters has nothing to do and says it is done.
    seedBook(QStringLiteral("b2"), QStringLiteral("空书"));
    // The controller takes its book from the fake, so the book is switched before start().
    fake->current = liveBook(QStringLiteral("b2"));
    auto menu = start();
    EXPECT_TRUE(run(menu->formatAllChapters()));
    EXPECT_TRUE(settle([] { return toastText() == QStringLiteral("排版完成"); }));
    // Takes the success message down before the next controller starts.
    run(DialogLayer::dismissAll(false));
    // start() replaces the held controller without closing it and TearDown closes just the last
    // one, so the first is closed by hand.
    menu->onClose();

    // Three line breaks make two empty lines, one more than the format below allows, and the
    // second paragraph starts with ordinary spaces.
    setContent(QStringLiteral("c1"), QStringLiteral("第一段\n\n\n  第二段"));
    setContent(QStringLiteral("o1"), QStringLiteral("主线 的  大纲"));
    fake->current = liveBook(QStringLiteral("b1"));
    // The values are the empty lines between paragraphs, the indent, and the collapsing of spaces.
    // With 1, true, true the three breaks in c1 become two and each paragraph gets two ideographic
    // spaces in place of its own leading ones.
    fake->format = {1, true, true};
    // The pass over the empty book may have left entries, and the list is compared as a whole
    // below.
    fake->calls.clear();
    menu = start();
    vt->advance(1000);
    EXPECT_TRUE(run(menu->formatAllChapters()));
    const auto c1 = storedChapter(QStringLiteral("c1"));
    EXPECT_EQ(c1->content, QStringLiteral("\u3000\u3000第一段\n\n\u3000\u3000第二段"));
    // setContent() left the old count in the row, so this shows that the count is written together
    // with the text.
    EXPECT_EQ(c1->wordCount, StringUtil::getTextContentCount(c1->content));
    EXPECT_EQ(c1->dirty, 1);
    // Outlines are laid out along with the chapters. The single space stays and the double one
    // shrinks to a single.
    EXPECT_EQ(storedChapter(QStringLiteral("o1"))->content, QStringLiteral("\u3000\u3000主线 的 大纲"));
    // The catalogue's records take the counts; the panes read after the commit.
    EXPECT_EQ(fake->current.getChapterEntity(QStringLiteral("c1"))->wordCount, c1->wordCount);
    // The exact list proves one save and one reload for the whole book, not one per chapter. The
    // save has to come first, or text still being typed would miss the layout and be lost in the
    // reload.
    EXPECT_EQ(fake->calls, (QStringList{QStringLiteral("save"), QStringLiteral("reloadBook:b1")}));

    // Everything is laid out now: a second pass changes no row.
    QHash<QString, qint64> stamps;
    // These are the seven rows seeded for b1, including those without text, so an unneeded write
    // to an empty chapter would show too.
    for (const char *id : {"c1", "c2", "c3", "c4", "l1", "o1", "o2"})
        stamps.insert(QString::fromLatin1(id), storedChapter(QString::fromLatin1(id))->updatedAt);
    // The clock moves first so that a rewritten row would carry a later stamp and not match by
    // chance.
    vt->advance(1000);
    EXPECT_TRUE(run(menu->formatAllChapters()));
    for (auto it = stamps.cbegin(); it != stamps.cend(); ++it)
        EXPECT_EQ(storedChapter(it.key())->updatedAt, it.value()) << it.key().toStdString();
}

TEST_F(BookMenuFunctionsTest, TheLayoutOfTheBookRunsInAWorker)
{
    // The work the pool ran, by name, as the probe sees it on the worker thread.
    struct Ran {
        // Guards the fields below: the probe fills them on the thread that runs the work, while
        // the test reads them on its own.
        QMutex mutex;
        QStringList names;
        bool onUiThread = false;
    };
    // The probe keeps its own shared reference, so the record outlives the test body if a late
    // call still holds it.
    auto ran = std::make_shared<Ran>();
    QThread *ui = QThread::currentThread();
    core::setWorkerProbe([ran, ui](const char *what) {
        QMutexLocker lock(&ran->mutex);
        ran->names << QString::fromLatin1(what);
        // The flag sticks: a single probed call on the interface thread is enough to fail the
        // test, whichever work it was.
        ran->onUiThread = ran->onUiThread || QThread::currentThread() == ui;
    });
    setContent(QStringLiteral("c1"), QStringLiteral("第一段\n\n\n  第二段"));
    fake->current = liveBook(QStringLiteral("b1"));
    fake->format = {1, true, true};
    auto menu = start();
    EXPECT_TRUE(run(menu->formatAllChapters()));
    // The probe is global, so it is removed before the checks and does not record the work of
    // later tests.
    core::setWorkerProbe(nullptr);
    EXPECT_EQ(storedChapter(QStringLiteral("c1"))->content, QStringLiteral("\u3000\u3000第一段\n\n\u3000\u3000第二段"));
    QMutexLocker lock(&ran->mutex);
    // Other work may pass through the probe too, so the name is searched for and the list is not
    // compared as a whole.
    EXPECT_TRUE(ran->names.contains(QStringLiteral("BookMenuLogic.formatAllChapters"))) << ran->names.join(u',').toStdString();
    EXPECT_FALSE(ran->onUiThread);
}

TEST_F(BookMenuFunctionsTest, FormattingFollowsTheEditorsParagraphSettings)
{
    struct Case {
        const char *name;
        BookMenuFormatOptions options;
        QString text;
        QString expected;
    };
    // An empty-line count of -1 keeps the breaks as they are but still turns the Windows line end
    // into a plain one. In the second case the indent is off, yet the leading spaces of the third
    // line go, so stripping does not depend on indenting. A count of 0 removes the empty line
    // between the last two paragraphs.
    const std::vector<Case> cases = {
        {"line breaks kept, indented", {-1, true, false}, QStringLiteral("第一行\n\n  第二行\r\n第三行"),
         QStringLiteral("\u3000\u3000第一行\n\n\u3000\u3000第二行\n\u3000\u3000第三行")},
        {"one empty line between paragraphs", {1, false, false}, QStringLiteral("第一行\n\n\n第二行\n  第三行"),
         QStringLiteral("第一行\n\n第二行\n\n第三行")},
        {"no empty line, spaces collapsed", {0, true, true}, QStringLiteral("甲  乙\n\n丙"),
         QStringLiteral("\u3000\u3000甲 乙\n\u3000\u3000丙")},
    };
    // One controller serves all the cases, so the options have to be asked for on each pass. A
    // value cached at start would fail from the first case on.
    auto menu = start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setContent(QStringLiteral("c1"), c.text);
        fake->format = c.options;
        EXPECT_TRUE(run(menu->formatAllChapters()));
        EXPECT_EQ(storedChapter(QStringLiteral("c1"))->content, c.expected);
    }
}

TEST_F(BookMenuFunctionsTest, AFailedFormattingChangesNoChapterAndReloadsNoPane)
{
    // Both rows start with plain spaces, so an indenting pass would have to change them. An
    // unchanged text would pass the checks for the wrong reason.
    setContent(QStringLiteral("c1"), QStringLiteral("  第一段"));
    setContent(QStringLiteral("o2"), QStringLiteral("  设定"));
    fake->format = {0, true, false};
    auto menu = start();
    // The last row of the book refuses its write: the rows before it roll back.
    exec(QStringLiteral("CREATE TRIGGER refuse_format BEFORE UPDATE ON book_chapter WHEN NEW.id='o2' "
                        "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    EXPECT_FALSE(run(menu->formatAllChapters()));
    EXPECT_TRUE(settle([] { return toastText() == QStringLiteral("排版失败"); }));
    EXPECT_EQ(storedChapter(QStringLiteral("c1"))->content, QStringLiteral("  第一段"));
    // The save ran, but no reloadBook entry follows it: after a rollback the panes have nothing
    // new to show.
    EXPECT_EQ(fake->calls, QStringList{QStringLiteral("save")});
    run(DialogLayer::dismissAll(false));
    // With the trigger gone, the next failures can come only from the saving of the panes.
    exec(QStringLiteral("DROP TRIGGER refuse_format"));

    // The panes could not be saved: nothing is read or written, and the indicator gives
    // way to the failure.
    fake->failSave = true;
    fake->calls.clear();
    EXPECT_FALSE(run(menu->formatAllChapters()));
    EXPECT_TRUE(settle([] { return toastText() == QStringLiteral("排版失败"); }));
    // The indicator is checked apart from the toast, since a failure on the early way out could
    // leave it open over the editor.
    EXPECT_FALSE(DialogLayer::loading().isOpen());
    EXPECT_EQ(storedChapter(QStringLiteral("c1"))->content, QStringLiteral("  第一段"));
    EXPECT_EQ(fake->calls, QStringList{QStringLiteral("save")});
    run(DialogLayer::dismissAll(false));

    // The editor closed while the panes were saved: nothing is written and the
    // indicator does not stay behind.
    fake->failSave = false;
    fake->calls.clear();
    // Closes the controller in the middle of its own call, between asking for the save and getting
    // the answer. The save still succeeds, so only the check for being closed can stop the pass.
    fake->duringSave = [menu] { menu->onClose(); };
    EXPECT_FALSE(run(menu->formatAllChapters()));
    EXPECT_TRUE(settle([] { return !DialogLayer::loading().isOpen(); }));
    EXPECT_EQ(storedChapter(QStringLiteral("c1"))->content, QStringLiteral("  第一段"));
    EXPECT_EQ(fake->calls, QStringList{QStringLiteral("save")});
    // The hook holds a shared pointer to the controller. Clearing it releases that reference and
    // keeps a later save from closing the controller again.
    fake->duringSave = nullptr;
}

// ---- 导入章节 ------------------------------------------------------------------------------

TEST_F(BookMenuFunctionsTest, AnImportedFileBecomesAnUnformattedChapterWhereThePickerSays)
{
    auto files = AnsweringFileDialogs::install();
    auto reader = FakeChapterImport::install();
    // The leading spaces and the single break are what a layout pass would change, so they show
    // whether the text is stored as read.
    reader->answer.text = QStringLiteral("  第一句\n第二句");
    files->answer = QStringLiteral("/home/author/稿件/第九章 归来.txt");
    auto menu = start();
    installVolumePicker(menu);

    // The tap returns without a task to await, so the test waits for the picker and its loaded
    // rows instead.
    item(menu->bookFunctionItems(), QStringLiteral("导入章节")).onTap();
    ASSERT_TRUE(settle([] { return picker() && picker()->model()->hasLoaded(); }));
    // The double records the path and the file name joined by a bar. The name without its
    // extension later becomes the chapter's title.
    EXPECT_EQ(reader->reads, QStringList{QStringLiteral("/home/author/稿件/第九章 归来.txt|第九章 归来.txt")});
    // Asserted, as the next lines index into the first group.
    ASSERT_EQ(files->groups.size(), 1);
    EXPECT_EQ(files->groups[0][0].label, QStringLiteral("chapter"));
    EXPECT_EQ(files->groups[0][0].extensions, (QStringList{QStringLiteral("txt"), QStringLiteral("docx")}));
    EXPECT_EQ(picker()->model()->rowName(0), QStringLiteral("书籍目录"));
    // The row for the book itself plus v1 and v2.
    EXPECT_EQ(picker()->model()->rowCount(), 3);

    // "书籍目录": after the last chapter outside volumes, as read.
    clickNamed(DialogLayer::find(QString::fromUtf8(MoveVolumeDialog::kTag)).content(), QStringLiteral("moveVolumeConfirm"));
    // The reload is the last visible sign of the import, so the row is looked up only after it.
    ASSERT_TRUE(settle([&] { return fake->reloads == 1; }));
    const auto stored = chapterTitled(QStringLiteral("第九章 归来"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->volumeId, QString());
    EXPECT_EQ(stored->content, QStringLiteral("  第一句\n第二句"));
    EXPECT_EQ(stored->type, 0);
    // The loose chapter l1 has sort 1, so the new one gets 2. The outline o2 also lies outside the
    // volumes with sort 2. Had outlines been counted, the result would be 3.
    EXPECT_EQ(stored->sort, 2);
    EXPECT_EQ(stored->wordCount, StringUtil::getTextContentCount(stored->content));
    // The record is in memory as well, which takes a reload after the insert.
    EXPECT_TRUE(fake->current.getChapterEntity(stored->id.value()));

    // A volume made in the picker: the book is read again at once, and the chapter goes
    // into it.
    files->answer = QStringLiteral("/tmp/番外.docx");
    // The task ends while the picker is still open. The choice arrives later through the
    // callbacks, so the picker is awaited separately.
    run(menu->importChapterFromFile());
    ASSERT_TRUE(settle([] { return picker() && picker()->model()->hasLoaded(); }));
    // The leading spaces are cut before the volume is stored, as the row name and the query by
    // exact title show.
    picker()->nameField()->setText(QStringLiteral("  番外卷"));
    picker()->createVolume();
    // The rows are the book, v1, v2 and the new volume, so index 3 being selected means that the
    // volume just made is chosen without a click. The second reload comes from creating it, before
    // a chapter exists.
    ASSERT_TRUE(settle([&] { return fake->reloads == 2 && picker()->model()->selectedRow() == 3; }));
    EXPECT_EQ(picker()->model()->rowName(3), QStringLiteral("番外卷"));
    picker()->confirm();
    ASSERT_TRUE(settle([&] { return fake->reloads == 3; }));
    const auto extra = chapterTitled(QStringLiteral("番外"));
    ASSERT_TRUE(extra.has_value());
    const auto made = run(TBBase(session()).rawQuery(QStringLiteral("SELECT id, sort FROM book_volume WHERE title='番外卷'")));
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(extra->volumeId, made.front().value(0).toString());
    // The seeded volumes have sorts 1 and 2, so the new one goes last with 3.
    EXPECT_EQ(made.front().value(1).toInt64(), 3);
    // The volume is empty, so numbering starts at 1 and does not go on from the loose chapters.
    EXPECT_EQ(extra->sort, 1);
}

TEST_F(BookMenuFunctionsTest, AFileThatCannotBeReadOrNamedEndsTheImportWithItsToast)
{
    using Status = BookMenuChapterFile::Status;
    auto files = AnsweringFileDialogs::install();
    auto reader = FakeChapterImport::install();
    auto menu = start();
    installVolumePicker(menu);
    struct Case {
        const char *name;
        Status status;
        QString text;
        QString fileName;
        QString toast;
    };
    // 256 characters without the extension, one more than the limit, so this is the shortest title
    // that is refused.
    const QString longName(256, QChar(0x5B57));
    // Each status maps to its own message. A successful read with no text is treated like the
    // empty status, and an overlong name is refused as a whole and not cut. Both of these carry
    // the success status, so the controller has to check the result itself.
    const std::vector<Case> cases = {
        {"unsupported", Status::unsupportedFormat, {}, QStringLiteral("a.pdf"), QStringLiteral("仅支持导入TXT、DOCX文件")},
        {"gone", Status::fileNotFound, {}, QStringLiteral("a.txt"), QStringLiteral("无法读取该文件，请确认文件仍然存在")},
        {"over 20 MB", Status::fileTooLarge, {}, QStringLiteral("a.txt"), QStringLiteral("文件不能超过20MB")},
        {"empty", Status::empty, {}, QStringLiteral("a.txt"), QStringLiteral("文件内容为空")},
        {"encoding", Status::invalidEncoding, {}, QStringLiteral("a.txt"),
         QStringLiteral("TXT文件编码无法识别，请使用UTF-8、GBK或UTF-16编码")},
        {"docx", Status::invalidDocx, {}, QStringLiteral("a.docx"), QStringLiteral("DOCX文件已损坏或不是有效的Word文档")},
        {"failed", Status::readFailed, {}, QStringLiteral("a.txt"), QStringLiteral("读取章节文件失败")},
        {"a read without text", Status::success, {}, QStringLiteral("a.txt"), QStringLiteral("文件内容为空")},
        {"a name over 255 characters", Status::success, QStringLiteral("正文"), longName + QStringLiteral(".txt"),
         QStringLiteral("导入文本超过255个可见字符或存储容量，原文未被截断")},
    };
    // Counted before the loop so that one comparison afterwards covers all the cases.
    const qint64 chapters = run(TBChapter(session()).getTotalRow());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reader->answer = {c.status, c.text};
        files->answer = QStringLiteral("/tmp/") + c.fileName;
        run(menu->importChapterFromFile());
        EXPECT_TRUE(settle([&] { return toastText() == c.toast; }));
        EXPECT_FALSE(DialogLayer::isShowing(QString::fromUtf8(MoveVolumeDialog::kTag)));
        // Clears the old message and lets its time run out. Two cases expect the same words, so a
        // leftover toast could satisfy a later wait.
        run(DialogLayer::dismissAll(false));
        vt->advance(3000);
        pump();
    }
    EXPECT_EQ(run(TBChapter(session()).getTotalRow()), chapters);

    // Cancelling the file dialog reads nothing.
    reader->reads.clear();
    // The list was emptied because the cases above filled it. No answer stands for a dialog closed
    // without a choice.
    files->answer.reset();
    run(menu->importChapterFromFile());
    EXPECT_TRUE(reader->reads.isEmpty());
    EXPECT_FALSE(DialogLayer::isShowing(QString::fromUtf8(MoveVolumeDialog::kTag)));
}

// ---- the context menus ---------------------------------------------------------------------

TEST_F(BookMenuFunctionsTest, AVolumeGoesToTheTrashWithAChapterAnotherConnectionPutIntoItAfterTheLoad)
{
    auto menu = start();
    // Another writer (a sync in another window, say) adds a chapter to v2 behind the
    // catalogue's back.
    auto other = run(core::SqliteDatabase::open(WriterDB::databasePath(0)));
    // The row starts with dirty 0 and deletedAt 0, so the values checked below can only come from
    // the deletion.
    run(other->insert(QStringLiteral(
        "INSERT INTO book_chapter(id,bookId,volumeId,title,content,lastInputPosition,wordCount,type,sort,usn,"
        "conflict,dirty,expunged,createdAt,updatedAt,deletedAt) "
        "VALUES('late','b1','v2','第5章','后来的章节',-1,5,0,2,3,0,0,0,1,1,0)")));
    run(other->close());
    // Confirms the premise: if the catalogue already knew this chapter, the test would prove
    // nothing.
    ASSERT_FALSE(fake->current.getChapterEntity(QStringLiteral("late")));

    EXPECT_TRUE(run(menu->deleteVolume(volume(QStringLiteral("v2")))));
    // The panes are asked about c4 alone, since the list is built from the records in memory and
    // the entry is matched as a whole string. The late chapter can therefore be reached only by
    // looking the volume's rows up in the database.
    EXPECT_TRUE(fake->calls.contains(QStringLiteral("delete:c4")));
    const auto late = storedChapter(QStringLiteral("late"));
    EXPECT_GT(late->deletedAt, 0);
    // Marked as changed too, like an edit made through the app, and not just stamped as deleted.
    EXPECT_EQ(late->dirty, 1);
    EXPECT_GT(storedChapter(QStringLiteral("c4"))->deletedAt, 0);
    EXPECT_GT(run(TBVolume(session()).findVolume(QStringLiteral("v2")))->deletedAt, 0);
}

TEST_F(BookMenuFunctionsTest, ExportEntriesOpenTheDialogOnWhatTheRowHolds)
{
    auto menu = start();
    struct Opened {
        ExportMode mode;
        QString bookId;
        QStringList chapters;
    };
    // The opener captures this list by reference, so it must not be called after the test body
    // ends.
    QList<Opened> opened;
    menu->setExportOpener([&opened](ExportMode mode, const BookEntity &book, const QList<ChapterEntity> &chapters) {
        QStringList ids;
        for (const auto &c : chapters) ids << c.id.value();
        opened.append({mode, book.id.optional().value_or(QString()), ids});
    });
    item(menu->bookFunctionItems(), QStringLiteral("导出书籍")).onTap();
    item(menu->chapterMenuItems(chapter(QStringLiteral("c2"))), QStringLiteral("导出章节")).onTap();
    item(menu->chapterMenuItems(chapter(QStringLiteral("o1"))), QStringLiteral("导出大纲")).onTap();
    item(menu->volumeMenuItems(volume(QStringLiteral("v2"))), QStringLiteral("导出分卷")).onTap();
    item(menu->volumeMenuItems(volume(QStringLiteral("v1"))), QStringLiteral("导出分卷")).onTap();
    // Asserted because the checks below index the list. The order is that of the five taps.
    ASSERT_EQ(opened.size(), 5);
    EXPECT_EQ(opened[0].mode, ExportMode::book);
    EXPECT_EQ(opened[0].bookId, QStringLiteral("b1"));
    EXPECT_EQ(opened[1].mode, ExportMode::singleChapter);
    EXPECT_EQ(opened[1].chapters, QStringList{QStringLiteral("c2")});
    EXPECT_EQ(opened[2].chapters, QStringList{QStringLiteral("o1")});
    // The mode follows the number of chapters and not the kind of row: v2 holds just c4 and opens
    // as a single chapter, while v1 with its three opens as several.
    EXPECT_EQ(opened[3].mode, ExportMode::singleChapter);
    EXPECT_EQ(opened[3].chapters, QStringList{QStringLiteral("c4")});
    EXPECT_EQ(opened[4].mode, ExportMode::multiChapter);
    EXPECT_EQ(opened[4].chapters, (QStringList{QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")}));
}

TEST_F(BookMenuFunctionsTest, ABookDeleteThatNoRowTookKeepsTheEditor)
{
    auto menu = start();
    // Removes the row behind the controller, so its delete runs without an error but changes
    // nothing. Success has to be judged by the rows taken, or the editor would close on a failed
    // delete.
    exec(QStringLiteral("DELETE FROM book WHERE id='b1'"));
    EXPECT_FALSE(run(menu->deleteBook()));
    EXPECT_EQ(fake->exits, 0);
    EXPECT_TRUE(settle([] { return toastText() == QStringLiteral("删除失败，请稍后重试"); }));
}

// ---- with the real editor ------------------------------------------------------------------

class BookMenuFunctionsPageTest : public EditorPageTest {};

// Runs the controller that the page itself registered, so saving, formatting and reloading pass
// through real panes. c1 is open with unsaved typing and c2 is closed, which covers both sources
// of text.
TEST_F(BookMenuFunctionsPageTest, FormattingTakesThePanesTypingAndShowsTheLaidOutTextInThem)
{
    seedBook(QStringLiteral("b1"), QStringLiteral("长夜行"), QStringLiteral("c1"));
    seedChapter(chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("第1章"), QStringLiteral("旧的正文"),
                              -1, 1));
    seedChapter(chapterRecord(QStringLiteral("c2"), QStringLiteral("b1"), QStringLiteral("第2章"),
                              QStringLiteral("第二章\n\n\n  正文"), -1, 2));
    config->setIsFormatIntent(true);
    config->setEmptyRowCountIndex(2); // one empty line
    config->setIsFormatRemoveSpace(false);
    openPage(QStringLiteral("b1"));
    ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
    tab()->bodyController().setText(QStringLiteral("刚写的\n第二段"), 3);
    // Without unsaved text the test could pass even if the panes were not saved first.
    ASSERT_TRUE(tab()->hasUnsavedText());

    auto menu = Get::find<BookMenuLogic>();
    EXPECT_TRUE(run(menu->formatAllChapters()));
    const QString expected = QStringLiteral("\u3000\u3000刚写的\n\n\u3000\u3000第二段");
    // The stored text comes from what was typed, not from the old body. Formatting the database
    // row without saving the pane would have laid out the old one.
    EXPECT_EQ(storedChapter(QStringLiteral("c1"))->content, expected);
    EXPECT_EQ(storedChapter(QStringLiteral("c2"))->content, QStringLiteral("\u3000\u3000第二章\n\n\u3000\u3000正文"));
    // The pane has to show the stored text and count as saved. If it kept the typed version, its
    // next save would write the unformatted text back.
    EXPECT_EQ(tab()->bodyController().text(), expected);
    EXPECT_FALSE(tab()->hasUnsavedText());
}

} // namespace
