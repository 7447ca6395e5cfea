#pragma once

// Reads the book an editor switches to, twice: once to prepare it, and once more right
// before the switch is committed, so that a book changed in between (by a sync, another
// window of the catalogue, a deletion) is never shown half old, half new.
//
// The record is the book with its live catalogue and the chapter to open with its text:
// the book's recent chapter when it is one of its live chapters or outlines, else the
// first of them (volume chapters in volume order, then chapters without a volume, then
// outlines), else none. The book's visibility comes from its own row read with the
// author's visibility scope, so a book hidden while hidden content is not shown is gone.

#include "data/local/content_visibility_query.h"
#include "entity/book/book_entity.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

struct WriterTransaction;

struct BookSwitchRecord {
    BookEntity book;
    std::optional<ChapterEntity> chapter;
};

class BookSwitchLoader {
public:
    using IsCurrent = std::function<bool()>;

    // None when the book is gone, deleted, erased or hidden for `scope`, when its chosen
    // chapter is gone, or when the switch stopped being current meanwhile.
    static QCoro::Task<std::optional<BookSwitchRecord>> load(WriterTransaction transaction, QString bookId,
                                                             IsCurrent isCurrent, ContentVisibilityScope scope);
    // Whether a second read gives exactly the record (catalogue, visibility and the chosen
    // chapter's text included).
    static QCoro::Task<bool> validate(WriterTransaction transaction, BookSwitchRecord record, IsCurrent isCurrent,
                                      ContentVisibilityScope scope);
    // Whether two reads give the same record: the book's row, its two visibility flags,
    // each volume with its chapters, the chapters without a volume, the outlines and the
    // chosen chapter with its text, every stored field alike.
    static bool _sameRecord(const BookSwitchRecord &a, const BookSwitchRecord &b);

    // `load` and `validate`, each in one transaction of the current database.
    static QCoro::Task<std::optional<BookSwitchRecord>> loadFromCurrentDatabase(QString bookId, IsCurrent isCurrent,
                                                                                ContentVisibilityScope scope);
    static QCoro::Task<bool> validateInCurrentDatabase(BookSwitchRecord record, IsCurrent isCurrent,
                                                       ContentVisibilityScope scope);
};
