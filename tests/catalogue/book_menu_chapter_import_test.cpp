// "导入章节" of an open book with the real chapter file reader: real files (GBK text,
// a Word document written here, a damaged one) through the picker into the database
// and the catalogue's list; screens of the entry's steps in both appearances
// (build/shots/catalogue_import_chapter_<screen>_<light|dark>.png).

#include "book_io_doubles.h"

#include "book_io/docx_fixture.h"
#include "editor_page/editor_page_fixture.h"
#include "test_env.h"

#include "pages/book/bars/editor_activity_region.h"
#include "pages/book/catalogue/create/book_menu_chapter_import.h"
#include "pages/book/catalogue/list/book_menu_list_widget.h"
#include "pages/book/catalogue/book_menu_logic.h"
#include "pages/book/catalogue/book_menu_widget.h"
#include "pages/book/catalogue/batch/move_volume_dialog.h"
#include "pages/book/catalogue/batch/volume_picker_model.h"
#include "utils/theme_util.h"
#include "widget/custom_popover_menu.h"
#include "widget/dialog_layer/app_hud.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

namespace {

using namespace editorpage;

// Takes files from disk through the whole chapter import on a seeded book: the faked open dialog
// answers with a prepared path, the menu entry is tapped, a volume is confirmed in the picker, and
// the outcome is looked up in the database, the editor's book and the side bar's list. The file
// reader and the picker are the real ones; just the system dialog is replaced, so a test steers an
// import by setting `files->answer` before tapping. Each step finishes asynchronously, so the
// tests wait with `settled` before they touch what the step produces. The second test walks the
// same steps for screenshots.
class ChapterFileImportTest : public EditorPageTest {
protected:
    void SetUp() override
    {
        EditorPageTest::SetUp();
        // `c1` is given to the book here and is seeded below; openCatalogue waits until the page
        // shows that chapter.
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜行"), QStringLiteral("c1"));
        seedVolume(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("第一卷 风起"), 1);
        seedVolume(QStringLiteral("v2"), QStringLiteral("b1"), QStringLiteral("第二卷 入京"), 2);
        for (int i = 1; i <= 2; ++i) {
            ChapterEntity c = chapterRecord(QStringLiteral("c%1").arg(i), QStringLiteral("b1"), QStringLiteral("第%1章").arg(i),
                                            QStringLiteral("\u3000\u3000正文。"), -1, i);
            c.volumeId = QStringLiteral("v1");
            seedChapter(c);
        }
        ChapterEntity c3 = chapterRecord(QStringLiteral("c3"), QStringLiteral("b1"), QStringLiteral("第3章 京城"),
                                         QStringLiteral("正文"), -1, 1);
        // c3 is the sole chapter in v2 and has sort 1, so a chapter appended to v2 is expected to
        // get sort 2.
        c3.volumeId = QStringLiteral("v2");
        seedChapter(c3);
        // The service and the fixture share this object, so changing `answer` later affects the
        // next dialog without installing it again.
        files = bookiotest::AnsweringFileDialogs::install();
    }

    // Returns void because ASSERT_TRUE needs that. The extra 300 of virtual time runs after c1 is
    // shown, before the tests use the menu.
    void openCatalogue()
    {
        openPage(QStringLiteral("b1"));
        ASSERT_TRUE(settled([&] { return showsChapter(QStringLiteral("c1")); }));
        advance(300);
    }
    std::shared_ptr<BookMenuLogic> menu() const { return Get::find<BookMenuLogic>(); }
    // The cast is unchecked: the region's child has to be a BookMenuWidget by the time this is
    // called, so open the page first.
    BookMenuWidget *sideBar() const { return static_cast<BookMenuWidget *>(page->catalogueRegion()->child()); }

    // Moves virtual time on frame by frame (fades, toasts) while the database answers,
    // until `done` holds.
    bool settled(const std::function<bool()> &done)
    {
        // At most 400 frames of 16, which is 6400 of virtual time. The condition is tested before
        // time moves, so one that already holds costs no frame.
        for (int frame = 0; frame < 400; ++frame) {
            if (done()) return true;
            vt->advance(16);
            pump(done, 50);
        }
        // Catches a condition that came true during the last frame.
        return done();
    }
    // Finds the entry by its title, not its position, so reordering the menu does not matter. A
    // missing entry is recorded as a failure and the test goes on to its next wait.
    void tapImportChapter()
    {
        for (const CustomPopoverMenuItem &item : menu()->bookFunctionItems())
            if (item.title == QStringLiteral("导入章节")) return item.onTap();
        ADD_FAILURE() << "no 导入章节";
    }
    // Gives null while the dialog is closed or has no content yet, which lets the waits poll it
    // from the moment the entry is tapped.
    static MoveVolumePanel *picker()
    {
        const DialogHandle dialog = DialogLayer::find(QString::fromUtf8(MoveVolumeDialog::kTag));
        if (!dialog.isOpen() || !dialog.content()) return nullptr;
        return dynamic_cast<MoveVolumePanel *>(dialog.content()->findChild<QWidget *>(QStringLiteral("moveVolumePanel")));
    }
    // The toast's content may be the AppHudToast itself or a wrapper around one, so both are
    // tried. With no toast the result is an empty string, which the cancelled case relies on.
    static QString importToast()
    {
        const DialogHandle toast = DialogLayer::currentToast();
        if (auto *message = dynamic_cast<AppHudToast *>(toast.content())) return message->message();
        if (toast.content())
            if (auto *inner = toast.content()->findChild<AppHudToast *>()) return inner->message();
        return {};
    }
    // WriteOnly truncates, so a name can be written again. The file closes when this returns, so
    // its bytes are on disk before the path reaches the reader.
    static QString chapterFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = testenv::testRoot() + QLatin1Char('/') + name;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) ADD_FAILURE() << "cannot write " << path.toStdString();
        return path;
    }
    static QByteArray gbk(const QString &text)
    {
        // The codec is looked up by name, so the Qt build has to offer GBK.
        QStringEncoder encoder("GBK");
        return encoder.encode(text);
    }
    // The stored chapter of that title (with its text), once the catalogue has it too.
    std::optional<ChapterEntity> chapterTitled(const QString &title)
    {
        const auto rows = run(TBBase(WriterSession::capture()).rawQuery(
            QStringLiteral("SELECT id, content, volumeId, sort FROM book_chapter WHERE title=? AND deletedAt=0"), core::sqlArgs(title)));
        // No row and several rows both count as not found, so a title must be unique among the
        // chapters not deleted.
        if (rows.size() != 1) return std::nullopt;
        const QString id = rows.front().value(0).toString();
        // The row can be stored before the editor's book holds it; until both do, callers keep
        // waiting.
        if (!editor()->book().getChapterEntity(id)) return std::nullopt;
        ChapterEntity chapter = *editor()->book().getChapterEntity(id);
        // Text, volume and sort are taken from the row over the copy in memory, so the
        // expectations check what was written.
        chapter.content = rows.front().value(1).toString();
        chapter.volumeId = rows.front().value(2).toString();
        chapter.sort = rows.front().value(3).toInt64();
        return chapter;
    }
    // Looks for the chapter's row in the list's layout, whose keys are "chapter:" followed by the
    // id.
    bool listed(const QString &chapterId) const
    {
        return sideBar()->chapterList()->layout()->indexOf(QStringLiteral("chapter:") + chapterId).has_value();
    }
    void shot(const QString &name)
    {
        advance(400);
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        // Saving an image does not create missing folders.
        QDir().mkpath(dir);
        const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/catalogue_import_chapter_%1_%2.png").arg(name, suffix)));
    }

    std::shared_ptr<bookiotest::AnsweringFileDialogs> files;
};

TEST_F(ChapterFileImportTest, RealFilesBecomeChaptersTheCatalogueLists)
{
    openCatalogue();
    menu()->onLeftClickVolume(QStringLiteral("v2"));
    pump();
    // The file reader answers when no test double is installed.
    BookMenuChapterImport::install(nullptr);
    ASSERT_TRUE(BookMenuChapterImport::installed());

    // A GBK text file into the second volume: its text as written, its name the title.
    const QString body = QStringLiteral("\u3000\u3000雨下了一夜。\n\n    天亮了。\n");
    // The reader has to undo three things: the GBK bytes, the CRLF line ends and the upper-case
    // extension. The stored text must equal `body` again, blank line and leading spaces included.
    // `body` is copied first because replace works in place.
    files->answer = chapterFile(QStringLiteral("第4章 夜雨.TXT"), gbk(QString(body).replace(u'\n', QStringLiteral("\r\n"))));
    tapImportChapter();
    ASSERT_TRUE(settled([] { return picker() && picker()->model()->hasLoaded(); }));
    EXPECT_EQ(files->groups.last()[0].extensions, (QStringList{QStringLiteral("txt"), QStringLiteral("docx")}));
    // Index 2 leads to v2, as checked below. The Word import further down confirms without
    // selecting and ends outside any volume.
    picker()->model()->select(2);
    picker()->confirm();
    ASSERT_TRUE(settled([&] { return chapterTitled(QStringLiteral("第4章 夜雨")).has_value(); }));
    const ChapterEntity fromText = *chapterTitled(QStringLiteral("第4章 夜雨"));
    EXPECT_EQ(fromText.content, body);
    EXPECT_EQ(fromText.volumeId, QStringLiteral("v2"));
    EXPECT_EQ(fromText.sort, 2);
    // Waited for separately: the editor's book can hold the chapter before the list has its row.
    ASSERT_TRUE(settled([&] { return listed(fromText.id.value()); }));

    // A Word document into the book's own list: its paragraphs as lines, no marks.
    files->answer = chapterFile(QStringLiteral("番外 雪夜.docx"),
                                docxtest::docx(docxtest::para(QStringLiteral("番外"), QStringLiteral("Heading1"))
                                               + docxtest::para(QStringLiteral("\u3000\u3000雪落无声。"))));
    tapImportChapter();
    ASSERT_TRUE(settled([] { return picker() && picker()->model()->hasLoaded(); }));
    picker()->confirm(); // "书籍目录"
    ASSERT_TRUE(settled([&] { return chapterTitled(QStringLiteral("番外 雪夜")).has_value(); }));
    const ChapterEntity fromWord = *chapterTitled(QStringLiteral("番外 雪夜"));
    // The heading paragraph becomes an ordinary first line, and no line break follows the last
    // paragraph.
    EXPECT_EQ(fromWord.content, QStringLiteral("番外\n\u3000\u3000雪落无声。"));
    EXPECT_TRUE(fromWord.volumeId.isEmpty());
    ASSERT_TRUE(settled([&] { return listed(fromWord.id.value()); }));
    // Clears what the imports left open, so the toasts read below belong to the refused files.
    run(DialogLayer::dismissAll(false));
    advance(3000);

    // Files that cannot be chapters: their toast, no picker, nothing written.
    const qint64 chapters = run(TBBase(WriterSession::capture()).rawQuery(QStringLiteral("SELECT COUNT(*) FROM book_chapter")))
                                .front()
                                .value(0)
                                .toInt64();
    struct Case {
        QString path;
        QString toast;
    };
    // The list writes its files while it is built, before the first tap. The last path is never
    // written, which makes it the missing file.
    const QList<Case> cases = {
        {chapterFile(QStringLiteral("坏了.docx"), QByteArrayLiteral("PK\x03\x04 not a document")),
         QStringLiteral("DOCX文件已损坏或不是有效的Word文档")},
        {chapterFile(QStringLiteral("空白.txt"), QByteArrayLiteral(" \r\n\t\r\n")), QStringLiteral("文件内容为空")},
        {chapterFile(QStringLiteral("乱码.txt"), QByteArray("\x01\x02\x03\x04", 4).repeated(40)),
         QStringLiteral("TXT文件编码无法识别，请使用UTF-8、GBK或UTF-16编码")},
        {chapterFile(QStringLiteral("笔记.md"), QByteArrayLiteral("# 标题")), QStringLiteral("仅支持导入TXT、DOCX文件")},
        {testenv::testRoot() + QStringLiteral("/不在了.txt"), QStringLiteral("无法读取该文件，请确认文件仍然存在")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.toast.toStdString());
        files->answer = c.path;
        tapImportChapter();
        ASSERT_TRUE(settled([&] { return importToast() == c.toast; }));
        EXPECT_FALSE(picker());
        // Each toast is removed before the next case, so a wait cannot be met by an earlier
        // message.
        run(DialogLayer::dismissAll(false));
        advance(3000);
    }
    // The count has no deletedAt filter, so even a row written and then trashed would show.
    EXPECT_EQ(run(TBBase(WriterSession::capture()).rawQuery(QStringLiteral("SELECT COUNT(*) FROM book_chapter"))).front().value(0).toInt64(),
              chapters);

    // Cancelled: nothing at all.
    files->answer.reset();
    tapImportChapter();
    // A cancelled dialog gives nothing to wait for, so one pump is enough before checking that
    // neither picker nor toast appeared.
    pump();
    EXPECT_FALSE(picker());
    EXPECT_TRUE(importToast().isEmpty());
}

// Takes four screens in each appearance: menu, picker, added and damaged. The waits between them
// make sure each picture shows its step completed.
TEST_F(ChapterFileImportTest, Screens)
{
    window->resize(1280, 800);
    host->setGeometry(0, 0, 1280, 800);
    BookMenuChapterImport::install(nullptr);
    // Both files are written once and imported again in the second appearance.
    const QString good = chapterFile(QStringLiteral("第4章 夜雨.txt"), gbk(QStringLiteral("\u3000\u3000雨下了一夜。\n")));
    const QString bad = chapterFile(QStringLiteral("坏了.docx"), QByteArrayLiteral("PK\x03\x04 broken"));
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        switchAppearanceClosingPage(dark);
        openCatalogue();
        // The entry: the book functions menu.
        menu()->moreFunction(sideBar()->moreButton());
        pump();
        shot(QStringLiteral("menu"));
        run(DialogLayer::dismissAll(false));
        // A file read: the volume it goes into.
        files->answer = good;
        tapImportChapter();
        ASSERT_TRUE(settled([] { return picker() && picker()->model()->hasLoaded(); }));
        picker()->model()->select(1);
        pump();
        shot(QStringLiteral("picker"));
        picker()->confirm();
        ASSERT_TRUE(settled([&] { return chapterTitled(QStringLiteral("第4章 夜雨")).has_value(); }));
        // Kept for the delete that ends the pass. A leftover row would give the second pass two
        // chapters of this title, and chapterTitled answers for exactly one.
        const QString id = chapterTitled(QStringLiteral("第4章 夜雨"))->id.value();
        ASSERT_TRUE(settled([&] { return listed(id); }));
        shot(QStringLiteral("added"));
        run(DialogLayer::dismissAll(false));
        advance(3000);
        // A damaged Word file: its toast.
        files->answer = bad;
        tapImportChapter();
        ASSERT_TRUE(settled([] { return importToast() == QStringLiteral("DOCX文件已损坏或不是有效的Word文档"); }));
        shot(QStringLiteral("damaged"));
        run(DialogLayer::dismissAll(false));
        advance(3000);
        // The next appearance starts from the same book.
        run(TBBase(WriterSession::capture()).rawUpdate(QStringLiteral("DELETE FROM book_chapter WHERE id=?"), core::sqlArgs(id)));
    }
}

} // namespace
