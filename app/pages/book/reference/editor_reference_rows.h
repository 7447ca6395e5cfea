#pragma once

// The rows of the reference pane's lists, built from the controller's state: the memo
// list with its group headers, the book list, a book's chapter page with its volume
// headers, the favourites and a learning book's articles. Pure functions, so the texts
// can be checked without painting.

#include "pages/book/reference/editor_reference_controls.h"
#include "pages/book/reference/editor_reference_logic.h"

#include <QList>
#include <QString>

#include <functional>
#include <variant>

namespace editor_reference {

// Falls back to a fixed word when the trimmed value is empty.
QString bookName(const QString &name);
QString volumeTitle(const QString &title);
QString chapterTitle(const QString &title);

// The note's plain text with embedded images as "[图片]" and white space runs as one
// space, trimmed; "暂无正文" when nothing is left.
QString memoExcerpt(const QString &plainText);

// "<n>章 · <m>字", after the trimmed author and " · " when there is one.
QString bookCountsLine(const BookEntity &book);

// What a row of a list stands for when it is tapped.
using MemoEntry = std::variant<std::monostate, MemoNoteEntity>;
using ChapterEntry = std::variant<std::monostate, ChapterEntity>;

struct MemoRows {
    QList<EditorReferenceRow> rows;
    QList<MemoEntry> entries;
};
MemoRows memoRows(const QList<EditorReferenceMemoSection> &sections, qint64 nowMs);

EditorReferenceRow bookRow(const BookEntity &book);

struct ChapterRows {
    QList<EditorReferenceRow> rows;
    QList<ChapterEntry> entries;
};
// Whether the book has a chapter to list (outside volumes or in one of them).
bool bookHasContent(const BookEntity &book);
ChapterRows chapterRows(const BookEntity &book, const QString &openingChapterId);

EditorReferenceRow favoriteRow(const LearningFavoriteEntity &favorite, bool bookType);
EditorReferenceRow bookArticleRow(const LearningArticleSummaryEntity &article);

} // namespace editor_reference
