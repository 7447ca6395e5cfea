#pragma once

// The general text form of a book: a header with the name and the author, then the
// outlines and the body as plain lines. Reading accepts any text an author brings and
// cuts it into chapters at the lines that look like headings.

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
    // A new book (new ids) whose chapters outside volumes hold the whole body: an
    // optional header (《name》 or 书名：name, then 作者：author) names it ("未命名"
    // without one), and the body is cut at the lines chosen as headings; text before
    // the first heading becomes "序言", a body without headings one chapter "正文".
    // Heading lines of the Word import carry U+E000 "VREK-HEADING" U+E001 in front.
    // No volumes, no outlines; never fails.
    static BookEntity decode(const QString &text);
    // Whether the text opens with a header that names the book.
    static bool hasBookHeader(const QString &text);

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
