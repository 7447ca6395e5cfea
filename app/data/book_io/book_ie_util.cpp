/*
 * Produces the text that a book or a list of chapters is exported as, loads a live book from the
 * database, and lays out chapter text as paragraphs. Loading takes two steps: readBookWithTexts
 * reads the catalogue, then _withChapterTexts fills in the contents through shared chapter
 * pointers and drops chapters without a row. A book loaded this way can be moved into
 * generateExportBookContent, which awaits either the archive exporter or a worker. The layout and
 * multi-chapter functions are synchronous and work on their arguments alone.
 */
#include "data/book_io/book_ie_util.h"

#include "core/worker_task.h"
#include "data/book_io/book_archive_exporter.h"
#include "data/local/mapper/tb_book.h"
#include "utils/text_file_util.h"

#include <QHash>
#include <QSet>

#include <utility>

namespace {

// Chapters whose texts one statement reads.
constexpr qsizetype kExportTextBatchChapters = 64;

// Every chapter and outline of a book read with its catalogue.
QList<ChapterEntityPtr> exportChaptersOf(const BookEntity &book)
{
    // Only pointers are copied here, so content set through this list is also seen through the
    // book's own lists.
    QList<ChapterEntityPtr> all = book.outlineList + book.chapterList;
    for (const VolumeEntityPtr &volume : book.volumeList) all += volume->chapterList;
    return all;
}

bool isLayoutSpace(QChar c)
{
    // QChar::isSpace() covers the ideographic space but not U+FEFF, which is therefore tested by
    // itself.
    return c.isSpace() || c == QChar(0xFEFF);
}

bool isLayoutBlank(QStringView line)
{
    for (const QChar c : line)
        if (!isLayoutSpace(c)) return false;
    return true;
}

} // namespace

QCoro::Task<QString> BookIEUtil::generateExportBookContent(BookEntity book, bool archive, WriterSession session,
                                                           BookExportScope scope)
{
    if (archive) {
        const std::shared_ptr<BookArchiveExporter> exporter = BookArchiveExporter::installed();
        QCoro::Task<QString> encoding = exporter->encode(std::move(book), session);
        co_return co_await encoding;
    }
    // The book was read for this call alone: the worker is its only user meanwhile.
    QString text;
    // The lambda writes to a local of this coroutine. That local stays alive because the coroutine
    // is suspended at the co_await below until the work is done.
    auto work = [&text, book = std::move(book), scope]() { text = CommonBookTextCodec::encode(book, scope); };
    QCoro::Task<void> encoding = core::runInWorker(std::move(work));
    co_await encoding;
    co_return text;
}

QString BookIEUtil::generateExportMultiChapterContent(const QList<ChapterEntityPtr> &chapters)
{
    QString text;
    qsizetype size = 0;
    // The 2 stands for the two line feeds: a title of 3 characters and a content of 10 take 15.
    for (const ChapterEntityPtr &c : chapters) size += c->title.value().size() + c->content.size() + 2;
    text.reserve(size);
    for (const ChapterEntityPtr &c : chapters) {
        text += c->title.value();
        text += QLatin1Char('\n');
        text += c->content;
        text += QLatin1Char('\n');
    }
    return text;
}

QCoro::Task<std::optional<BookEntity>> BookIEUtil::readBookWithTexts(QString bookId, WriterSession session)
{
    BookFindOptions options;
    options.isDeleted = false;
    options.isExpunged = false;
    QCoro::Task<std::optional<BookEntity>> reading = TBBook(session).findBook(bookId, true, options);
    std::optional<BookEntity> catalogue = co_await reading;
    if (!catalogue) co_return std::nullopt;
    QCoro::Task<BookEntity> texts = _withChapterTexts(std::move(*catalogue), session);
    co_return co_await texts;
}

QCoro::Task<BookEntity> BookIEUtil::_withChapterTexts(BookEntity book, WriterSession session)
{
    // The texts arrive as plain values made on the database thread and are taken over
    // as they are: a book of millions of characters never holds the UI thread for long,
    // and its text is in memory once.
    const QList<ChapterEntityPtr> chapters = exportChaptersOf(book);
    QSet<QString> found;
    const TBBase db(session);
    // With 150 chapters the batches hold 64, 64 and 22, as mid() stops at the end of the list. A
    // book without chapters runs no statement.
    for (qsizetype start = 0; start < chapters.size(); start += kExportTextBatchChapters) {
        const QList<ChapterEntityPtr> batch = chapters.mid(start, kExportTextBatchChapters);
        QHash<QString, ChapterEntityPtr> byId;
        QStringList marks;
        core::SqlArgs args;
        // Each chapter adds one mark and one argument, so the two counts match and the ids are
        // bound, not pasted into the SQL.
        for (const ChapterEntityPtr &c : batch) {
            byId.insert(c->id.value(), c);
            marks << QStringLiteral("?");
            args.push_back(core::SqlValue(c->id.value()));
        }
        const QString sql =
            QStringLiteral("SELECT id, content FROM book_chapter WHERE id IN (%1)").arg(marks.join(QLatin1Char(',')));
        QCoro::Task<core::SqlRows> reading = db.rawQuery(sql, args);
        const core::SqlRows rows = co_await reading;
        // An IN query promises no row order, hence the lookup by id instead of by position.
        for (const core::SqlRow &row : rows) {
            const QString id = row.value(0).toString();
            if (const ChapterEntityPtr c = byId.value(id)) {
                c->content = row.value(1).toString();
                // Presence of the row is recorded, not of text: a chapter with empty content stays
                // in the book.
                found.insert(id);
            }
        }
    }
    // Must wait for the last batch, since until then chapters not yet read would count as gone.
    const auto gone = [&found](const ChapterEntityPtr &c) { return !found.contains(c->id.value()); };
    book.outlineList.removeIf(gone);
    book.chapterList.removeIf(gone);
    for (const VolumeEntityPtr &volume : book.volumeList) volume->chapterList.removeIf(gone);
    co_return book;
}

QString BookIEUtil::formatChapterContent(const QString &text, int blankLines, bool indent, bool collapseSpaces)
{
    QString normalized = TextFileUtil::normalizeLineEnds(text);
    // Only U+0020 is collapsed; tabs and ideographic spaces stay.
    if (collapseSpaces) {
        QString collapsed;
        collapsed.reserve(normalized.size());
        for (qsizetype i = 0; i < normalized.size(); ++i) {
            // A space that follows a space is dropped: every run becomes its first space.
            if (normalized[i] == u' ' && i > 0 && normalized[i - 1] == u' ') continue;
            collapsed += normalized[i];
        }
        normalized = std::move(collapsed);
    }
    static const QString kIndent = QStringLiteral("\u3000\u3000");
    QStringList lines;
    for (QStringView line : QStringView(normalized).split(u'\n')) {
        const bool blank = isLayoutBlank(line);
        if (blank && blankLines >= 0) continue;
        qsizetype lead = 0;
        while (lead < line.size() && isLayoutSpace(line[lead])) ++lead;
        QString laid = line.sliced(lead).toString();
        if (indent && !blank) laid.prepend(kIndent);
        lines << laid;
    }
    // Text made of blank lines alone leaves no paragraph when blankLines is 0 or more; with indent
    // the result is then the bare indent.
    if (indent && lines.isEmpty()) return kIndent;
    // One line feed ends the paragraph and each further one makes an empty line, so blankLines 2
    // joins with three.
    return lines.join(blankLines < 0 ? QStringLiteral("\n") : QString(blankLines + 1, QLatin1Char('\n')));
}
