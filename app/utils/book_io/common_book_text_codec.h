#pragma once

// The general text form of a book: a header with the name and the author, then the
// outlines and the body as plain lines. This file holds the writing side.

#include "entity/book/book_entity.h"

#include <QString>
#include <QStringView>

#include <functional>

// What a book export holds.
enum class BookExportScope { all, body, outline };

inline bool includesBody(BookExportScope scope)
{
    return scope != BookExportScope::outline;
}
inline bool includesOutlines(BookExportScope scope)
{
    return scope != BookExportScope::body;
}
// The label used in export file names (empty for `all`, which adds nothing).
QString bookExportScopeLabel(BookExportScope scope);

class CommonBookTextCodec {
public:
    // The export text of a book read with its outlines, chapters and volumes (with
    // content), LF line ends:
    //   《name》 / 作者：author / an empty line,
    //   then each outline (title, content) when the scope has outlines,
    //   then the volumes' chapters ("title | volume title", content) and the chapters
    //   outside volumes (title, content) when it has the body.
    // Throws JsonRequiredFieldError for a record without its title (a damaged row).
    static QString encode(const BookEntity &book, BookExportScope scope = BookExportScope::all);
    // The same text handed to `append` piece by piece (a line end, a title, one
    // chapter's content ...), for writing a long book without holding its text twice.
    static void encodeTo(const BookEntity &book, BookExportScope scope, const std::function<void(QStringView)> &append);

    // Whether the scope would export at least one outline or chapter.
    static bool hasContent(const BookEntity &book, BookExportScope scope);
};
