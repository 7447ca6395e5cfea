#pragma once

// The archive writer: one book of a database as the text of a book archive (the magic
// line, then the container around the payload). It reads the book's characters,
// foreshadows and mind maps itself, in one read transaction, turns every database id
// into a reference by position, and encodes in a worker; it writes nothing.
//
// A damaged mind map stops the export (BookArchiveExportException, naming it) rather
// than leaving it out of a backup. The format's own faults pass on as FormatError:
// those whose message contains "过大" mean the book is too large for the format.

#include "data/local/tb_base.h"
#include "data/local/writer_session.h"
#include "entity/book/book_entity.h"
#include "entity/book_archive/book_archive_data.h"
#include "utils/book_io/book_archive_codec.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <memory>
#include <stdexcept>

namespace core {
class SqliteDatabase;
}

// The export stopped on purpose; the message is for the user as it is.
class BookArchiveExportException : public std::runtime_error {
public:
    explicit BookArchiveExportException(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

class BookArchiveExporter {
public:
    virtual ~BookArchiveExporter() = default;

    // The archive text of a book read with its outlines, chapters and volumes (with
    // content, trash left out, each list in catalogue order); characters, foreshadows
    // and mind maps are read from the current database in `session`. The daily backup
    // asks for BookArchiveCodec::kBackupCompressionLevel.
    virtual QCoro::Task<QString> encode(BookEntity book, WriterSession session,
                                        int compressionLevel = BookArchiveCodec::kCompressionLevel);
    // The same for a book of another database file (a sealed guest copy), whose
    // sections are read through a transaction of `database` itself.
    virtual QCoro::Task<QString> encodeFromDatabase(BookEntity book, std::shared_ptr<core::SqliteDatabase> database);

    // The writer the backups and the export use: the one installed, else this one.
    static std::shared_ptr<BookArchiveExporter> installed();
    // Another writer (tests that make the writer fail); null goes back to this one.
    static void install(std::shared_ptr<BookArchiveExporter> exporter);

    // The sections, read through `db` (a mapper base on a transaction).
    static QCoro::Task<BookArchiveCharacterData> _loadCharacterData(BookEntity book, TBBase db);
    static QCoro::Task<BookArchiveForeshadowData> _loadForeshadowData(BookEntity book, TBBase db);
    static QCoro::Task<BookArchiveMindMapData> _loadMindMapData(BookEntity book, TBBase db);
    static BookArchiveData _createArchiveData(const BookEntity &book, BookArchiveCharacterData characterData,
                                              BookArchiveForeshadowData foreshadowData,
                                              BookArchiveMindMapData mindMapData);

    // Chapter id to "c<i>" (outside volumes) and "v<j>c<k>" (in volumes).
    static QHash<QString, QString> _chapterReferences(const BookEntity &book);
    // The same with the outlines as "o<i>".
    static QHash<QString, QString> _chapterAndOutlineReferences(const BookEntity &book);

    // The payload of a book with its three sections read through `db`.
    static QCoro::Task<BookArchiveData> _readPayload(BookEntity book, TBBase db);
    // The archive text of a payload, encoded in a worker.
    static QCoro::Task<QString> _encodeInWorker(BookArchiveData payload,
                                                int compressionLevel = BookArchiveCodec::kCompressionLevel);
};
