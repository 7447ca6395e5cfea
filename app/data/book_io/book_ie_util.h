#pragma once

// The contents of book export files.

#include "data/local/writer_session.h"
#include "entity/book/book_entity.h"
#include "utils/book_io/common_book_text_codec.h"

#include <QCoro/QCoroTask>
#include <QString>

class BookIEUtil {
public:
    // The export text of a book read with its outlines, chapters and volumes (with
    // content): the archive text when `archive` (BookArchiveExporter), else the general
    // text of `scope`, built in a worker thread.
    static QCoro::Task<QString> generateExportBookContent(BookEntity book, bool archive, WriterSession session,
                                                          BookExportScope scope = BookExportScope::all);
};
