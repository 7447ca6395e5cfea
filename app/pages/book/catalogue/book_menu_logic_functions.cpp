// The book functions that act on the whole open book's texts: "全书排版", the chapter
// import from a file and the exports.

#include "pages/book/catalogue/book_menu_logic.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/worker_task.h"
#include "data/book_io/book_ie_util.h"
#include "data/local/tb_base.h"
#include "data/local/writer_database_exceptions.h"
#include "data/local/writer_session.h"
#include "pages/book/catalogue/create/book_menu_chapter_import.h"
#include "platform/file_dialog_service.h"
#include "utils/log_util.h"
#include "utils/string_util.h"
#include "utils/text_file_util.h"
#include "widget/hud_util.h"

#include <QHash>

namespace {

const QString kBookMenuFormatFailed = QStringLiteral("排版失败");
// Chapters whose texts one statement of the formatting reads.
constexpr qsizetype kBookMenuFormatBatch = 64;

void bookMenuFunctionsToast(const QString &text, const QString &what)
{
    core::spawnDetached(HUDUtil::showToast(text), what);
}

// The loading indicator of an action whose catalogue closed meanwhile: nothing is told,
// but the indicator must not stay over whatever the window shows next.
void bookMenuFunctionsDropIndicator(const QString &what)
{
    core::spawnDetached(HUDUtil::dismiss(), what);
}

// The ids of the book's catalogue in formatting order: each volume's chapters volume by
// volume, the chapters outside volumes, the outlines.
QStringList bookMenuFormatOrder(const BookEntity &book)
{
    QStringList ids;
    for (const VolumeEntityPtr &volume : book.volumeList)
        if (volume)
            for (const ChapterEntityPtr &chapter : volume->chapterList)
                if (chapter) ids << chapter->id.value();
    for (const ChapterEntityPtr &chapter : book.chapterList)
        if (chapter) ids << chapter->id.value();
    for (const ChapterEntityPtr &outline : book.outlineList)
        if (outline) ids << outline->id.value();
    return ids;
}

// One chapter of the book-wide layout: its stored text in, the laid-out text out.
struct BookMenuFormattedChapter {
    QString id;
    QString text;
    bool changed = false;
    qint64 wordCount = 0;
};

// Lays out the texts of a batch (in a worker: plain values only).
void bookMenuFormatChapters(QList<BookMenuFormattedChapter> &chapters, const BookMenuFormatOptions &options)
{
    for (BookMenuFormattedChapter &chapter : chapters) {
        QString formatted =
            BookIEUtil::formatChapterContent(chapter.text, options.blankLines, options.indent, options.collapseSpaces);
        if (formatted == chapter.text) continue;
        chapter.changed = true;
        chapter.wordCount = StringUtil::getTextContentCount(formatted);
        chapter.text = std::move(formatted);
    }
}

// The picked file's name without its last extension.
QString bookMenuImportTitle(const QString &fileName)
{
    return TextFileUtil::baseNameOf(fileName);
}

} // namespace

// ---- 全书排版 --------------------------------------------------------------------------------

QCoro::Task<bool> BookMenuLogic::formatAllChapters()
{
    return runFormatAll(shared_from_this());
}

QCoro::Task<bool> BookMenuLogic::runFormatAll(std::shared_ptr<BookMenuLogic> self)
{
    if (self->m_closed) co_return false;
    const WriterSession session = WriterSession::capture();
    QCoro::Task<> indicator = HUDUtil::showLoading(QStringLiteral("正在排版"));
    co_await std::move(indicator);
    // The database holds what the panes show before the texts are read.
    QCoro::Task<bool> saving = self->m_editor->savePendingEdits();
    const bool saved = co_await std::move(saving);
    if (self->m_closed) {
        bookMenuFunctionsDropIndicator(QStringLiteral("BookMenuLogic.formatAllChapters"));
        co_return false;
    }
    if (!saved) {
        bookMenuFunctionsToast(kBookMenuFormatFailed, QStringLiteral("BookMenuLogic.formatAllChapters"));
        co_return false;
    }
    const QString bookId = self->bookId();
    const QStringList ids = bookMenuFormatOrder(self->book());
    const BookMenuFormatOptions options = self->m_editor->formatOptions();
    const qint64 now = core::Clock::instance().nowMs();
    // The word counts of the rows written, for the catalogue.
    auto written = std::make_shared<QHash<QString, qint64>>();
    auto body = [ids, options, now, written](WriterTransaction txn) -> QCoro::Task<void> {
        const TBBase db(txn);
        for (qsizetype start = 0; start < ids.size(); start += kBookMenuFormatBatch) {
            const QStringList batch = ids.mid(start, kBookMenuFormatBatch);
            core::SqlArgs args;
            for (const QString &id : batch) args.push_back(core::SqlValue(id));
            const QString marks = QStringList(batch.size(), QStringLiteral("?")).join(QLatin1Char(','));
            // By the primary key: the unary plus keeps the planner from walking the
            // index of all live rows of every book for each batch.
            const QString sql =
                QStringLiteral("SELECT id, content FROM book_chapter WHERE id IN (%1) AND +deletedAt=0 AND +expunged=0")
                    .arg(marks);
            QCoro::Task<core::SqlRows> reading = db.rawQuery(sql, args);
            const core::SqlRows rows = co_await std::move(reading);
            // The layout of a batch runs in a worker: a long book's chapters are laid
            // out without holding the window still.
            QList<BookMenuFormattedChapter> chapters;
            chapters.reserve(rows.size());
            for (const core::SqlRow &row : rows)
                chapters.append(BookMenuFormattedChapter{row.value(0).toString(), row.value(1).toString()});
            QCoro::Task<void> laying = core::runInWorker(
                [&chapters, options] { bookMenuFormatChapters(chapters, options); }, "BookMenuLogic.formatAllChapters");
            co_await std::move(laying);
            for (const BookMenuFormattedChapter &chapter : chapters) {
                // A text already laid out is not written again (it would turn dirty for
                // nothing and be sent to the service).
                if (!chapter.changed) continue;
                QCoro::Task<qint64> update = db.rawUpdate(
                    QStringLiteral("UPDATE book_chapter SET content=?, wordCount=?, dirty=1, updatedAt=? WHERE id=?"),
                    core::sqlArgs(chapter.text, chapter.wordCount, now, chapter.id));
                co_await std::move(update);
                written->insert(chapter.id, chapter.wordCount);
            }
        }
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, {.session = session});
    const bool committed = co_await std::move(running);
    if (self->m_closed) {
        bookMenuFunctionsDropIndicator(QStringLiteral("BookMenuLogic.formatAllChapters"));
        co_return committed;
    }
    if (!committed) {
        bookMenuFunctionsToast(kBookMenuFormatFailed, QStringLiteral("BookMenuLogic.formatAllChapters"));
        co_return false;
    }
    // One walk over the catalogue (a lookup per written row would be quadratic in a
    // long serial).
    const auto takeWritten = [&written, now](const ChapterEntityPtr &record) {
        if (!record) return;
        const auto found = written->constFind(record->id.value());
        if (found == written->cend()) return;
        record->wordCount = found.value();
        record->dirty = 1;
        record->updatedAt = now;
    };
    BookEntity &book = self->book();
    for (const VolumeEntityPtr &volume : book.volumeList)
        if (volume)
            for (const ChapterEntityPtr &chapter : volume->chapterList) takeWritten(chapter);
    for (const ChapterEntityPtr &chapter : book.chapterList) takeWritten(chapter);
    for (const ChapterEntityPtr &outline : book.outlineList) takeWritten(outline);
    QCoro::Task<> reload = self->m_editor->reloadPanesOfBook(bookId);
    co_await std::move(reload);
    if (self->m_closed) {
        bookMenuFunctionsDropIndicator(QStringLiteral("BookMenuLogic.formatAllChapters"));
        co_return true;
    }
    self->refreshCatalog();
    self->update();
    bookMenuFunctionsToast(QStringLiteral("排版完成"), QStringLiteral("BookMenuLogic.formatAllChapters"));
    co_return true;
}

// ---- 导入章节 --------------------------------------------------------------------------------

void BookMenuLogic::importChapter()
{
    // The side bar installs the volume picker the import ends in.
    if (m_closed || !m_volumePickerOpener) return;
    core::spawnDetached(importChapterFromFile(), QStringLiteral("BookMenuLogic.importChapter"));
}

QCoro::Task<> BookMenuLogic::importChapterFromFile()
{
    return runImportChapter(shared_from_this());
}

QCoro::Task<> BookMenuLogic::runImportChapter(std::shared_ptr<BookMenuLogic> self)
{
    const std::shared_ptr<BookMenuChapterImport> reader = BookMenuChapterImport::installed();
    if (self->m_closed || !reader) co_return;
    const QList<FileTypeGroup> types = {FileTypeGroup{
        QStringLiteral("chapter"),
        {QStringLiteral("txt"), QStringLiteral("docx")},
        {QStringLiteral("text/plain"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
    }};
    QCoro::Task<std::optional<QString>> picking = FileDialogService::instance().openFile(types);
    const std::optional<QString> path = co_await std::move(picking);
    if (!path || self->m_closed) co_return;
    const QString fileName = path->section(QLatin1Char('/'), -1);
    QCoro::Task<> indicator = HUDUtil::showLoading(QStringLiteral("正在读取章节文件"));
    co_await std::move(indicator);
    QCoro::Task<BookMenuChapterFile> reading = reader->read(*path, fileName);
    const BookMenuChapterFile file = co_await std::move(reading);
    QCoro::Task<> closing = HUDUtil::dismiss();
    co_await std::move(closing);
    if (self->m_closed) co_return;
    if (file.status != BookMenuChapterFile::Status::success || file.text.isEmpty()) {
        const auto status = file.status == BookMenuChapterFile::Status::success ? BookMenuChapterFile::Status::empty
                                                                                : file.status;
        bookMenuFunctionsToast(BookMenuChapterImport::statusText(status), QStringLiteral("BookMenuLogic.importChapter"));
        co_return;
    }
    const QString title = bookMenuImportTitle(fileName);
    // Checked before the picker too: a name that can never be stored asks nothing.
    if (const std::optional<QString> refused = reader->checkTitle(title)) {
        bookMenuFunctionsToast(*refused, QStringLiteral("BookMenuLogic.importChapter"));
        co_return;
    }
    if (!self->m_volumePickerOpener) co_return;
    const std::weak_ptr<BookMenuLogic> weak = self;
    const QString text = file.text;
    self->m_volumePickerOpener(
        self->bookId(),
        [weak, text, title](const QString &volumeId) {
            if (auto logic = weak.lock(); logic && !logic->m_closed)
                core::spawnDetached(logic->createImportChapter(text, title, volumeId),
                                    QStringLiteral("BookMenuLogic.createImportChapter"));
        },
        [weak] {
            if (auto logic = weak.lock(); logic && !logic->m_closed)
                core::spawnDetached(logic->updateBookInfo(), QStringLiteral("BookMenuLogic.importChapter"));
        });
}

QCoro::Task<bool> BookMenuLogic::createImportChapter(QString content, QString title, QString volumeId)
{
    return runCreateImportChapter(shared_from_this(), std::move(content), std::move(title), std::move(volumeId));
}

QCoro::Task<bool> BookMenuLogic::runCreateImportChapter(std::shared_ptr<BookMenuLogic> self, QString content,
                                                        QString title, QString volumeId)
{
    if (self->m_closed) co_return false;
    const std::shared_ptr<BookMenuChapterImport> reader = BookMenuChapterImport::installed();
    const std::optional<QString> refused =
        reader ? reader->checkTitle(title) : BookMenuChapterImport::titleLimitError(title);
    if (refused) {
        bookMenuFunctionsToast(*refused, QStringLiteral("BookMenuLogic.createImportChapter"));
        co_return false;
    }
    try {
        // Stored as read: the author formats it when they choose to.
        QCoro::Task<> inserting = insertChapter(self, volumeId, title, content);
        co_await std::move(inserting);
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return false;
    } catch (...) {
        LogUtil::e(QStringLiteral("导入章节失败：") + core::describeException(std::current_exception()), QString(), false);
        if (!self->m_closed)
            bookMenuFunctionsToast(QStringLiteral("导入失败，请稍后重试"), QStringLiteral("BookMenuLogic.createImportChapter"));
        co_return false;
    }
    co_return true;
}

// ---- 导出 ------------------------------------------------------------------------------------

void BookMenuLogic::exportBook()
{
    if (m_closed) return;
    if (!m_exportOpener) return;
    m_exportOpener(ExportMode::book, book(), {});
}

void BookMenuLogic::exportChapter(const ChapterEntity &chapter)
{
    if (m_closed) return;
    if (!m_exportOpener) return;
    m_exportOpener(ExportMode::singleChapter, BookEntity{}, {chapter});
}
