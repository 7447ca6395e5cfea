#pragma once

// The archive format's writer, as the backup and the export reach it. The archive
// codec is not part of this build yet: until its implementation is installed here,
// installed() is empty and every archive export fails with
// BookArchiveUnavailableError (never an empty or made-up archive).

#include "data/local/writer_session.h"
#include "entity/book/book_entity.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <stdexcept>

namespace core {
class SqliteDatabase;
}

class BookArchiveUnavailableError : public std::runtime_error {
public:
    BookArchiveUnavailableError() : std::runtime_error("专用格式导出暂不可用") {}
};

class BookArchiveExporter {
public:
    virtual ~BookArchiveExporter() = default;

    // The archive text of a book read with its outlines, chapters and volumes (with
    // content); characters, foreshadows and mind maps are read in `session`. Size
    // limits of the format raise FormatError whose message contains "过大".
    virtual QCoro::Task<QString> encode(BookEntity book, WriterSession session) = 0;
    // The same for a book of another database file (a sealed guest copy): its
    // characters, foreshadows and mind maps are read from `database`. A writer that
    // cannot read another file says the format is unavailable.
    virtual QCoro::Task<QString> encodeFromDatabase(BookEntity book, std::shared_ptr<core::SqliteDatabase> database)
    {
        Q_UNUSED(book);
        Q_UNUSED(database);
        throw BookArchiveUnavailableError();
    }

    // The installed writer, or none.
    static std::shared_ptr<BookArchiveExporter> installed();
    static void install(std::shared_ptr<BookArchiveExporter> exporter);
};

