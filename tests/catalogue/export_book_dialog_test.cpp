// The export dialog on a real writer database, writing real files into a temp folder
// with the save dialog answered for the author: its modes and defaults, the names it
// suggests, what the files hold, the account check, one save at a time, a failed write,
// and the panes' unsaved typing.

#include "book_io_doubles.h"
#include "editor_page/editor_page_fixture.h"

#include "core/worker_task.h"
#include "data/account/account.h"
#include "data/book_io/book_archive_exporter.h"
#include "pages/book/export/export_book_dialog.h"
#include "pages/book/export/export_book_logic.h"
#include "utils/book_io/book_archive_codec.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

using namespace editorpage;
using namespace bookiotest;

// Runs the export dialog from opening to the finished file: SetUp stores a small book, a test
// opens the dialog in one of its modes, sets options and a name through the panel, confirms, and
// reads the result back from a temporary folder. open() keeps the dialog's tag, and panel() and
// closed() look the dialog up by that tag on each call, so after a further open() they speak of
// the newer dialog. The system save dialog is replaced by a double that records suggested names
// and counts how often it was asked. Its answer must therefore be set before the confirm that
// needs it.
class ExportBookDialogTest : public EditorPageTest {
protected:
    void SetUp() override
    {
        EditorPageTest::SetUp();
        // The double goes in before a test can open the export dialog, so a confirm gets its path
        // from the test and does not wait for a person.
        files = AnsweringFileDialogs::install();
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜行"));
        seedVolume(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("第一卷"), 1);
        auto c1 = chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("第1章"),
                                QStringLiteral("\u3000\u3000正文一"), -1, 1);
        c1.volumeId = QStringLiteral("v1");
        seedChapter(c1);
        auto c2 = chapterRecord(QStringLiteral("c2"), QStringLiteral("b1"), QStringLiteral("第2章"),
                                QStringLiteral("\u3000\u3000正文二"), -1, 2);
        c2.volumeId = QStringLiteral("v1");
        seedChapter(c2);
        auto o1 = chapterRecord(QStringLiteral("o1"), QStringLiteral("b1"), QStringLiteral("主线"),
                                QStringLiteral("大纲正文"), -1, 1);
        // This row is the book's only outline. It goes through the same table and helper as the
        // chapters, and only its type tells it apart from them.
        o1.type = 1;
        seedChapter(o1);
    }

    // Returns null when the panel never appears, which is why tests wrap the call in ASSERT_TRUE.
    // Every chapter id must already be stored, because its record is dereferenced at once. The
    // book is looked up in book mode alone; the chapter modes work from the records in the list.
    ExportBookPanel *open(ExportMode mode, const QStringList &chapterIds = {}, const QString &bookId = QStringLiteral("b1"))
    {
        ExportBookDialog dialog{.mode = mode};
        if (mode == ExportMode::book) dialog.book = liveBook(bookId);
        for (const QString &id : chapterIds) dialog.chapters << *storedChapter(id);
        tag = dialog.show().tag();
        pump([&] { return panel() != nullptr; });
        return panel();
    }
    // Looked up afresh on each call and null once the dialog is gone, so no test holds a pointer
    // to a panel that has been destroyed. The search covers the descendants of the dialog's
    // content, by object name.
    ExportBookPanel *panel() const
    {
        const DialogHandle handle = DialogLayer::find(tag);
        if (!handle.isOpen() || !handle.content()) return nullptr;
        return dynamic_cast<ExportBookPanel *>(handle.content()->findChild<QWidget *>(QStringLiteral("exportBookPanel")));
    }
    bool closed() const { return !DialogLayer::isShowing(tag); }
    // isVisibleTo() also answers false when a parent between the widget and the panel is hidden,
    // so an option in a hidden row counts as not shown. A null widget counts as not shown too.
    bool shows(QWidget *widget) const { return widget && widget->isVisibleTo(panel()); }
    // ASSERT_TRUE needs a void function and leaves only this helper: when the option is missing,
    // the failure is recorded but the calling test goes on.
    void tap(const QString &option)
    {
        BookExportOption *found = panel()->option(option);
        ASSERT_TRUE(found) << option.toStdString();
        found->tap();
        pump();
    }
    // "确定", then until the save has run its course.
    void confirm()
    {
        panel()->confirm();
        settleSave();
    }
    // Moves the test's clock on while it polls, so timed steps of the save can finish. A missing
    // panel counts as settled, since a successful save closes the dialog, and testing it first
    // keeps logic() from being called on null. The wait cannot end too early, because the panel is
    // already busy when its confirm() returns.
    void settleSave()
    {
        pump([&] {
            advance(16);
            return !panel() || !panel()->logic()->isSaving();
        });
    }
    // The name need not be the suggested one, so a test can tell the suggestion and the file
    // actually written apart.
    void answerWith(const QString &name) { files->answer = dir.filePath(name); }
    // A file that is missing and a file that is empty both give an empty array. A test that must
    // tell them apart asks QFile::exists() instead.
    QByteArray written(const QString &name) const
    {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return file.readAll();
    }
    // Compares the whole text, so a toast with the same wording left from an earlier step would
    // satisfy it at once.
    bool waitForToast(const QString &text)
    {
        return pump([&] {
            advance(16);
            return toastText() == text;
        });
    }

    // Each test has its own folder, removed with the fixture, so a listing of it shows just what
    // that test wrote.
    QTemporaryDir dir;
    QString tag;
    std::shared_ptr<AnsweringFileDialogs> files;
};

TEST_F(ExportBookDialogTest, ABookStartsAsTheArchiveAndItsFileIsTheArchive)
{
    ASSERT_TRUE(open(ExportMode::book));
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("导出书籍")));
    EXPECT_TRUE(panel()->option(QStringLiteral("专用格式"))->isChosen());
    EXPECT_FALSE(panel()->option(QStringLiteral("通用格式"))->isChosen());
    EXPECT_FALSE(shows(panel()->option(QStringLiteral("txt"))));
    EXPECT_TRUE(shows(panel()->findChild<QLabel *>(QStringLiteral("bookExportArchiveType"))));
    EXPECT_FALSE(shows(panel()->scopeRow()));
    EXPECT_EQ(panel()->fileNameField()->text(), QStringLiteral("长夜行"));
    EXPECT_EQ(panel()->extensionLabel()->text(), QStringLiteral(".vrekbook"));
    EXPECT_EQ(panel()->noteLabel()->text(), QStringLiteral("专用格式固定导出全部，用于完整恢复书籍。"));

    answerWith(QStringLiteral("长夜行.vrekbook"));
    confirm();
    // The field holds the bare title, while the suggestion adds the format: 长夜行 becomes
    // 长夜行-专用格式.vrekbook.
    EXPECT_EQ(files->suggestedNames, QStringList{QStringLiteral("长夜行-专用格式.vrekbook")});
    const QByteArray file = written(QStringLiteral("长夜行.vrekbook"));
    EXPECT_TRUE(file.startsWith(BookArchiveCodec::kMagicLine)) << file.left(40).toStdString();
    EXPECT_TRUE(waitForToast(QStringLiteral("保存成功")));
    // After a successful save the dialog closes by itself, but not at once, so the clock has to
    // move on.
    EXPECT_TRUE(pump([&] {
        advance(16);
        return closed();
    }));
}

TEST_F(ExportBookDialogTest, TheGeneralFormatTakesATypeAndAScopeThatNameTheFile)
{
    ASSERT_TRUE(open(ExportMode::book));
    tap(QStringLiteral("通用格式"));
    EXPECT_TRUE(shows(panel()->option(QStringLiteral("txt"))));
    EXPECT_TRUE(panel()->option(QStringLiteral("txt"))->isChosen());
    EXPECT_TRUE(shows(panel()->scopeRow()));
    EXPECT_TRUE(panel()->option(QStringLiteral("全部"))->isChosen());
    EXPECT_EQ(panel()->noteLabel()->text(),
              QStringLiteral("通用格式适合其他应用阅读；仅正文、仅大纲仍保留书名和作者。"));
    // Scope and type are chosen one after the other, and the suggested name below carries both, so
    // neither choice resets the other.
    tap(QStringLiteral("仅正文"));
    tap(QStringLiteral("docx"));
    EXPECT_EQ(panel()->extensionLabel()->text(), QStringLiteral(".docx"));
    answerWith(QStringLiteral("正文.docx"));
    confirm();
    EXPECT_EQ(files->suggestedNames.last(), QStringLiteral("长夜行-通用格式-仅正文.docx"));
    // A docx file is a zip package, and those begin with the letters PK.
    EXPECT_TRUE(written(QStringLiteral("正文.docx")).startsWith("PK"));
    EXPECT_FALSE(DialogLayer::loading().isOpen());

    // "仅大纲" then back to the archive: the whole book, no scope in the name.
    ASSERT_TRUE(open(ExportMode::book));
    tap(QStringLiteral("通用格式"));
    tap(QStringLiteral("仅大纲"));
    tap(QStringLiteral("专用格式"));
    answerWith(QStringLiteral("全书.vrekbook"));
    confirm();
    EXPECT_EQ(files->suggestedNames.last(), QStringLiteral("长夜行-专用格式.vrekbook"));
    EXPECT_TRUE(written(QStringLiteral("全书.vrekbook")).startsWith(BookArchiveCodec::kMagicLine));

    // A part of the book that has nothing to export says so and writes nothing.
    seedBook(QStringLiteral("b2"), QStringLiteral("空书"));
    ASSERT_TRUE(open(ExportMode::book, {}, QStringLiteral("b2")));
    tap(QStringLiteral("通用格式"));
    tap(QStringLiteral("仅大纲"));
    // The counter runs on through the whole test, so the refusal is measured against its value
    // just before the confirm.
    const int asked = files->saveAsks;
    confirm();
    EXPECT_TRUE(waitForToast(QStringLiteral("书籍中没有可导出的大纲")));
    // The missing outline is noticed before the author is asked for a path, and the dialog stays
    // open for another choice.
    EXPECT_EQ(files->saveAsks, asked);
    EXPECT_FALSE(closed());
}

TEST_F(ExportBookDialogTest, ATextFileIsMadeAndWrittenInAWorker)
{
    // The work the pool ran, by name, as the probe sees it on the worker thread.
    struct Ran {
        QMutex mutex;
        QStringList names;
    };
    // Shared with the probe, so the list stays alive for a job that still calls the probe while
    // the test is leaving its scope.
    auto ran = std::make_shared<Ran>();
    // The probe is called on pool threads while the test runs on its own, hence the mutex around
    // the list.
    core::setWorkerProbe([ran](const char *what) {
        QMutexLocker lock(&ran->mutex);
        ran->names << QString::fromLatin1(what);
    });
    ASSERT_TRUE(open(ExportMode::book));
    // No type or scope is tapped: the general format starts as txt with the whole book.
    tap(QStringLiteral("通用格式"));
    answerWith(QStringLiteral("全书.txt"));
    confirm();
    // The probe is process-wide, so it is taken out before the checks; otherwise jobs of later
    // tests would still report here.
    core::setWorkerProbe(nullptr);
    EXPECT_TRUE(QString::fromUtf8(written(QStringLiteral("全书.txt"))).contains(QStringLiteral("\u3000\u3000正文二")));
    QMutexLocker lock(&ran->mutex);
    EXPECT_TRUE(ran->names.contains(QStringLiteral("ExportBookLogic.writeFile"))) << ran->names.join(u',').toStdString();
}

TEST_F(ExportBookDialogTest, ChaptersExportTheirTextsUnderANameTheAuthorGives)
{
    // One chapter: its body alone, named after it.
    ASSERT_TRUE(open(ExportMode::singleChapter, {QStringLiteral("c1")}));
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("导出 1 章")));
    EXPECT_FALSE(panel()->noteLabel()->isVisibleTo(panel()));
    EXPECT_EQ(panel()->fileNameField()->text(), QStringLiteral("第1章"));
    answerWith(QStringLiteral("one.txt"));
    confirm();
    EXPECT_EQ(files->suggestedNames.last(), QStringLiteral("第1章.txt"));
    // A single chapter is written without its title line, so the file is equal to the stored body,
    // indent included.
    EXPECT_EQ(QString::fromUtf8(written(QStringLiteral("one.txt"))), QStringLiteral("\u3000\u3000正文一"));

    // Several: no name to start with; names that sanitize to nothing are refused.
    ASSERT_TRUE(open(ExportMode::multiChapter, {QStringLiteral("c1"), QStringLiteral("c2")}));
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("导出 2 章")));
    EXPECT_TRUE(panel()->fileNameField()->text().isEmpty());
    const int asked = files->saveAsks;
    // An empty name, one of dots and one of spaces: each leaves nothing after sanitizing.
    for (const QString &name : {QString(), QStringLiteral("..."), QStringLiteral("   ")}) {
        SCOPED_TRACE(name.toStdString());
        panel()->fileNameField()->setText(name);
        confirm();
        EXPECT_TRUE(waitForToast(QStringLiteral("文件名不能为空或包含的字符无效")));
        // Every round expects the same sentence, so the toast is cleared and time passes;
        // otherwise the next round could be met by the toast of this one.
        run(HUDUtil::dismiss());
        advance(3000);
    }
    EXPECT_EQ(files->saveAsks, asked);
    // Characters no file name may hold become underscores.
    panel()->fileNameField()->setText(QStringLiteral(":?"));
    answerWith(QStringLiteral("two.txt"));
    confirm();
    // Two forbidden characters give two underscores, which is a valid name, unlike the dots above.
    EXPECT_EQ(files->suggestedNames.last(), QStringLiteral("__.txt"));
    // With several chapters each title gets a line of its own before its body, in the order the
    // chapters were passed, and the file ends with a line break.
    EXPECT_EQ(QString::fromUtf8(written(QStringLiteral("two.txt"))),
              QStringLiteral("第1章\n\u3000\u3000正文一\n第2章\n\u3000\u3000正文二\n"));

    // The field takes 20 visible characters.
    ASSERT_TRUE(open(ExportMode::multiChapter, {QStringLiteral("c1"), QStringLiteral("c2")}));
    panel()->fileNameField()->setFocus();
    // 25 letters, a to y, are typed key by key; the field keeps the first 20 and ends at t.
    QTest::keyClicks(panel()->fileNameField(), QStringLiteral("abcdefghijklmnopqrstuvwxy"));
    EXPECT_EQ(panel()->fileNameField()->text(), QStringLiteral("abcdefghijklmnopqrst"));
}

TEST_F(ExportBookDialogTest, AnAccountChangeStopsTheExportAndTheScopeChoice)
{
    ASSERT_TRUE(open(ExportMode::book));
    tap(QStringLiteral("通用格式"));
    // The account goes away while the dialog is open, so the check has to happen at confirm and
    // not just at opening.
    run(Account::instance().clear());
    pump();
    answerWith(QStringLiteral("never.txt"));
    confirm();
    EXPECT_TRUE(waitForToast(QStringLiteral("账号或书籍数据已变化，请关闭窗口后重新导出")));
    EXPECT_EQ(files->saveAsks, 0);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("never.txt"))));
    // The prompt below shows the same sentence as this toast, so the toast is cleared first.
    run(HUDUtil::dismiss());

    tap(QStringLiteral("仅正文"));
    EXPECT_TRUE(DialogLayer::isShowing(panel()->scopePromptTag()));
    const QStringList texts = dialogTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("温馨提示")));
    EXPECT_TRUE(texts.contains(QStringLiteral("账号或书籍数据已变化，请关闭窗口后重新导出")));
    EXPECT_TRUE(texts.contains(QStringLiteral("知道了")));
    // The refused tap leaves the earlier scope chosen.
    EXPECT_TRUE(panel()->option(QStringLiteral("全部"))->isChosen());
}

TEST_F(ExportBookDialogTest, ASecondConfirmWhileSavingSavesOnce)
{
    ASSERT_TRUE(open(ExportMode::singleChapter, {QStringLiteral("c1")}));
    answerWith(QStringLiteral("once.txt"));
    // The panel is called directly here, because the fixture's confirm() would wait until the save
    // is over and the busy state could not be seen.
    panel()->confirm();
    EXPECT_EQ(panel()->confirmButton()->text(), QStringLiteral("处理中"));
    EXPECT_FALSE(panel()->confirmButton()->isEnabled());
    EXPECT_TRUE(panel()->fileNameField()->isReadOnly());
    panel()->confirm();
    // The Enter key is a second way to confirm, so it is tried during the save as well.
    QTest::keyClick(panel(), Qt::Key_Return);
    settleSave();
    EXPECT_EQ(files->saveAsks, 1);
}

TEST_F(ExportBookDialogTest, EnterConfirmsEscapeClosesAndACancelledSaveDialogKeepsTheDialog)
{
    ASSERT_TRUE(open(ExportMode::singleChapter, {QStringLiteral("c1")}));
    // Without an answer the double acts as a save dialog that the author cancelled.
    files->answer.reset();
    panel()->fileNameField()->setFocus();
    QTest::keyClick(panel()->fileNameField(), Qt::Key_Return);
    settleSave();
    EXPECT_EQ(files->saveAsks, 1);
    EXPECT_FALSE(closed());
    // After a cancel the button leaves its busy state, so the author can try again.
    EXPECT_EQ(panel()->confirmButton()->text(), QStringLiteral("确定"));
    EXPECT_TRUE(panel()->confirmButton()->isEnabled());
    QTest::keyClick(panel()->fileNameField(), Qt::Key_Escape);
    EXPECT_TRUE(pump([&] {
        advance(16);
        return closed();
    }));
}

TEST_F(ExportBookDialogTest, AFailedWriteLeavesTheFileItWouldReplaceAsItWas)
{
    ASSERT_TRUE(open(ExportMode::singleChapter, {QStringLiteral("c1")}));
    // A chapter longer than the files this process may write now.
    auto row = *storedChapter(QStringLiteral("c1"));
    // Each of these characters takes three bytes in UTF-8, so the file would need 12000 bytes
    // against a limit of 1024. The row changes after the dialog was opened, so the failure also
    // depends on the export reading the body again at confirm.
    row.content = QString(4000, QChar(0x5B57));
    run(TBChapter(session()).updateChapter(row, {.containsContent = true}));
    {
        // The inner block closes the file, which flushes its buffer, before the limit comes into
        // force.
        QFile old(dir.filePath(QStringLiteral("old.txt")));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("旧的内容");
    }
    answerWith(QStringLiteral("old.txt"));
    // The disk refuses to grow a file past 1 KB while the export runs.
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    // Only the soft limit is lowered; the hard one stays, so the process may raise the limit back
    // afterwards.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    panel()->confirm();
    settleSave();
    // The limit covers the whole process, so it is lifted before the checks, and before the
    // signal's old handling returns.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousSignal);

    EXPECT_TRUE(waitForToast(QStringLiteral("保存失败，请稍后重试")));
    EXPECT_TRUE(logs.contains(QStringLiteral("导出文件失败: ")));
    EXPECT_EQ(written(QStringLiteral("old.txt")), QByteArray("旧的内容"));
    // The listing also shows that no half-written or temporary file stays beside the old one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.txt")});
    EXPECT_FALSE(closed());
    EXPECT_EQ(panel()->confirmButton()->text(), QStringLiteral("确定"));
}

// The archive writer stops on a damaged part of the book: its reason is told and no
// file is written.
class RefusingArchiveExporter final : public BookArchiveExporter {
public:
    QCoro::Task<QString> encode(BookEntity, WriterSession, int) override
    {
        throw BookArchiveExportException(QStringLiteral("脑图《人物关系》已损坏，无法导出"));
        // Never reached, but it makes the function a coroutine. The exception is then kept in the
        // task and comes out where the task is awaited, not from the call to encode() itself.
        co_return QString();
    }
};

TEST_F(ExportBookDialogTest, AnArchiveTheWriterRefusesIsToldAndNothingIsWritten)
{
    BookArchiveExporter::install(std::make_shared<RefusingArchiveExporter>());
    ASSERT_TRUE(open(ExportMode::book));
    answerWith(QStringLiteral("book.vrekbook"));
    confirm();
    EXPECT_TRUE(waitForToast(QStringLiteral("脑图《人物关系》已损坏，无法导出")));
    // The archive is encoded before a path is asked for, so a refusal comes without a save dialog.
    EXPECT_EQ(files->saveAsks, 0);
    EXPECT_FALSE(closed());
    // install() is static and outlasts the fixture, so the double must be taken out before the
    // next test.
    BookArchiveExporter::install(nullptr);
}

TEST_F(ExportBookDialogTest, TheOpenPanesUnsavedTypingIsExported)
{
    seedBook(QStringLiteral("b3"), QStringLiteral("新书"), QStringLiteral("n1"));
    seedChapter(chapterRecord(QStringLiteral("n1"), QStringLiteral("b3"), QStringLiteral("第1章"), QStringLiteral("旧的"),
                              -1, 1));
    openPage(QStringLiteral("b3"));
    ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("n1")); }));
    tab()->bodyController().setText(QStringLiteral("刚刚写下的一句话"), 3);
    // A precondition of the test: had the text already been saved, the export could find it in the
    // database and the check would prove nothing.
    ASSERT_TRUE(tab()->hasUnsavedText());
    ASSERT_TRUE(open(ExportMode::singleChapter, {QStringLiteral("n1")}));
    answerWith(QStringLiteral("typed.txt"));
    confirm();
    EXPECT_EQ(QString::fromUtf8(written(QStringLiteral("typed.txt"))), QStringLiteral("刚刚写下的一句话"));
}

} // namespace
