/*
 * Reads stored rows afresh and turns them into the text to export, reporting expected failures as
 * messages in a BookExportContentResult. loadBook reads the book and leaves the formatting to
 * BookIEUtil, translating the two known archive exceptions; the chapter loaders look rows up
 * through TBChapter. Callers have to check which of the two fields is set.
 */
#include "data/book_io/book_export_content_loader.h"

#include "data/book_io/book_archive_exporter.h"
#include "data/book_io/book_ie_util.h"
#include "data/local/mapper/tb_chapter.h"
#include "utils/format_error.h"

#include <utility>

namespace {

// The switch has no default, so compilers that check enum switches can point out a new scope.
// `all` leaves the switch for the general message.
QString missingContentMessage(BookExportScope scope)
{
    switch (scope) {
    case BookExportScope::outline:
        return QStringLiteral("书籍中没有可导出的大纲");
    case BookExportScope::body:
        return QStringLiteral("书籍中没有可导出的正文");
    case BookExportScope::all:
        break;
    }
    return QStringLiteral("书籍中没有可导出的正文或大纲");
}

} // namespace

BookExportContentResult BookExportContentResult::success(QString content)
{
    BookExportContentResult result;
    result.content = std::move(content);
    return result;
}

BookExportContentResult BookExportContentResult::failure(QString message)
{
    BookExportContentResult result;
    result.errorMessage = std::move(message);
    return result;
}

// The choice rests on the wording of the FormatError: a message containing "过大" is reported as too
// large, and every other one as damaged data. Rewording that message in the codec changes what the
// user is told.
QString BookExportContentLoader::_formatArchiveError(const FormatError &error)
{
    return error.message().contains(QStringLiteral("过大")) ? QStringLiteral("书籍备份数据过大，无法导出")
                                                           : QStringLiteral("书籍备份数据异常，无法导出");
}

QCoro::Task<BookExportContentResult> BookExportContentLoader::loadBook(QString bookId, bool archive,
                                                                        BookExportScope scope, WriterSession session)
{
    QCoro::Task<std::optional<BookEntity>> reading = BookIEUtil::readBookWithTexts(bookId, session);
    std::optional<BookEntity> book = co_await reading;
    if (!book) co_return BookExportContentResult::failure(QStringLiteral("书籍已不存在，无法导出"));
    // Only a text export is refused for lack of content in the chosen scope; an archive goes ahead
    // without this check.
    if (!archive && !CommonBookTextCodec::hasContent(*book, scope))
        co_return BookExportContentResult::failure(missingContentMessage(scope));
    QString message;
    try {
        QCoro::Task<QString> generating = BookIEUtil::generateExportBookContent(std::move(*book), archive, session, scope);
        QString content = co_await generating;
        co_return BookExportContentResult::success(std::move(content));
    } catch (const BookArchiveExportException &e) {
        // This message already names the damaged mind map, so it is shown unchanged, while a
        // FormatError is reworded first. Exceptions of other types are not caught and reach the
        // awaiting caller.
        message = e.message();
    } catch (const FormatError &e) {
        message = _formatArchiveError(e);
    }
    co_return BookExportContentResult::failure(message);
}

QCoro::Task<BookExportContentResult> BookExportContentLoader::loadSingleChapter(QString chapterId, WriterSession session)
{
    QCoro::Task<std::optional<ChapterEntity>> reading = TBChapter(session).findChapter(chapterId);
    std::optional<ChapterEntity> chapter = co_await reading;
    if (!chapter) co_return BookExportContentResult::failure(QStringLiteral("章节已不存在，无法导出"));
    // An existing chapter with empty text is still a success; only a missing row is a failure.
    co_return BookExportContentResult::success(chapter->content);
}

// Of the chapters passed in, only the id and title are used, and they are not modified: the fresh
// rows go into new entities. The first missing chapter ends the export, so no shortened text is
// returned.
QCoro::Task<BookExportContentResult> BookExportContentLoader::loadMultipleChapters(QList<ChapterEntityPtr> chapters,
                                                                                    WriterSession session)
{
    QList<ChapterEntityPtr> read;
    read.reserve(chapters.size());
    for (const ChapterEntityPtr &passed : chapters) {
        QCoro::Task<std::optional<ChapterEntity>> reading = TBChapter(session).findChapter(passed->id.value());
        std::optional<ChapterEntity> chapter = co_await reading;
        if (!chapter) {
            // The title comes from the passed entity, as there is no row left to read it from; an
            // unset one gives empty title marks.
            co_return BookExportContentResult::failure(QStringLiteral("章节《") + passed->title.optional().value_or(QString())
                                                       + QStringLiteral("》已不存在，无法导出"));
        }
        read << std::make_shared<ChapterEntity>(std::move(*chapter));
    }
    co_return BookExportContentResult::success(BookIEUtil::generateExportMultiChapterContent(read));
}
