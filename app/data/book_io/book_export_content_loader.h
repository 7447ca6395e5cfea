#pragma once

// What the export dialog writes into a file: a whole book (archive or text), one
// chapter's text or several chapters with their titles. Every loader reads the rows as
// they are stored now, so an export always shows what is saved. A failure the user can
// act on comes back as a message; anything unexpected is thrown.

#include "data/local/writer_session.h"
#include "entity/book/chapter_entity.h"
#include "utils/book_io/common_book_text_codec.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class FormatError;

// Exactly one of the two is present.
struct BookExportContentResult {
    std::optional<QString> content;
    std::optional<QString> errorMessage;

    static BookExportContentResult success(QString content);
    static BookExportContentResult failure(QString message);
    bool operator==(const BookExportContentResult &) const = default;
};

class BookExportContentLoader {
public:
    static QCoro::Task<BookExportContentResult> loadBook(QString bookId, bool archive, BookExportScope scope,
                                                         WriterSession session);
    // The chapter's content alone (no title); a chapter in the trash is found too.
    static QCoro::Task<BookExportContentResult> loadSingleChapter(QString chapterId, WriterSession session);
    // The chapters in the given order, each read again: title, LF, content, LF.
    static QCoro::Task<BookExportContentResult> loadMultipleChapters(QList<ChapterEntityPtr> chapters,
                                                                     WriterSession session);

    // The archive's fault as the user reads it: too large, or damaged data.
    static QString _formatArchiveError(const FormatError &error);
};
