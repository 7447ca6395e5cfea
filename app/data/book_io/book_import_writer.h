#pragma once

// Stores import data (an archive, the older sectioned text or plain text) as a new book
// of the current database: first the preparation (the archive validator, or the loose
// defaults and limit checks of the other formats), then the book, its outlines,
// volumes and chapters and, when given, its characters, foreshadows and mind maps, all
// in one transaction. Every record gets a new id; the archive's position references
// become those ids. Either the whole book is stored or nothing of it is.
//
// The rows are written as one job on the database thread with each statement prepared
// once, not one awaited statement per row: a book of thousands of chapters goes in
// without a round trip per chapter, and nothing long runs on the calling thread.

#include "data/local/writer_session.h"
#include "entity/book_archive/book_import_data.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

enum class BookImportWriteStatus {
    success,
    // The preparation refused the data; nothing was written.
    invalidData,
    // The transaction failed (or the account's database changed) and was rolled back.
    writeFailed,
};

struct BookImportWriteResult {
    BookImportWriteStatus status = BookImportWriteStatus::writeFailed;
    // Always 0: the preparation refuses over-long titles instead of moving them.
    qint64 movedTitleCount = 0;
    // The book as written: its id and its name after the preparation's defaults
    // ("未命名" for a blank one). Empty unless the preparation passed.
    QString bookId;
    QString bookName;

    bool operator==(const BookImportWriteResult &) const = default;
};

// The statements of one write, on the database thread (book_import_writer.cpp).
struct BookImportWriteContext;

class BookImportWriter {
public:
    // Never throws: every failure is in the result and in the log. The database work
    // belongs to `session`; a changed session gives writeFailed and leaves nothing.
    static QCoro::Task<BookImportWriteResult> save(BookImportData data, WriterSession session);
    static QCoro::Task<BookImportWriteResult> save(BookImportData data);

    // Visible characters a book name may have.
    static constexpr qsizetype kMaxNameLength = 40;
    // `name`, or, when a book on the shelf has it already, the first of "name(2)",
    // "name(3)" … that none has (the name's end cut so that it stays within
    // kMaxNameLength visible characters).
    static QString _distinctName(const QString &name, const QSet<QString> &taken);

    // The steps of the write, each through the prepared statements of `context`.
    static void _saveOutlines(BookImportWriteContext &context, const BookEntity &book);
    static void _saveChapters(BookImportWriteContext &context, const BookEntity &book);
    static void _saveCharacters(BookImportWriteContext &context, const BookEntity &book,
                                const BookArchiveCharacterData &section);
    static void _saveForeshadows(BookImportWriteContext &context, const BookEntity &book,
                                 const BookArchiveForeshadowData &section);
    static void _saveMindMaps(BookImportWriteContext &context, const BookEntity &book,
                              const BookArchiveMindMapData &section);
};
