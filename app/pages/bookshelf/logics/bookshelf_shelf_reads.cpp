/*
 * Loads the records behind the bookshelf grids through the book and group mappers. The top-level
 * read fetches books first and groups second, then joins them in memory by group id, so a group's
 * books need no query of their own. The single-group read leaves the selection to the filter.
 */
#include "pages/bookshelf/logics/bookshelf_shelf_reads.h"

#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_group.h"

#include <QHash>

namespace bookshelf_reads {

QCoro::Task<BookshelfShelf> readTopLevel(WriterSession session, ContentVisibilityScope visibility)
{
    BookListFilter bookFilter;
    bookFilter.isDeleted = false;
    // An erased book waiting for its deletion to be sent shows nowhere, in a group or not.
    bookFilter.isExpunged = false;
    bookFilter.visibility = visibility;
    QCoro::Task<QList<BookEntityPtr>> readBooks = TBBook(session).findBookList(bookFilter);
    const QList<BookEntityPtr> allBooks = co_await std::move(readBooks);
    GroupListFilter groupFilter;
    groupFilter.isExpunged = false;
    groupFilter.visibility = visibility;
    QCoro::Task<QList<GroupEntityPtr>> readGroups = TBGroup(session).findGroupList(groupFilter);
    BookshelfShelf shelf;
    shelf.groups = co_await std::move(readGroups);

    // Raw pointers suffice here: shelf.groups owns the entities and isn't changed until the loops
    // are over.
    QHash<QString, GroupEntity *> groupById;
    for (const GroupEntityPtr &group : shelf.groups) {
        // Emptied before filling, so the list holds just what this read found.
        group->bookList.clear();
        groupById.insert(group->id.value(), group.get());
    }
    for (const BookEntityPtr &book : allBooks) {
        // A book whose group is gone (erased on another device) belongs to the top level.
        if (GroupEntity *group = book->groupId.isEmpty() ? nullptr : groupById.value(book->groupId)) {
            // Appending keeps the query's order within each group, as it does for the top-level
            // list below.
            group->bookList.append(book);
        } else if (!book->isExpunged()) {
            shelf.books.append(book);
        }
    }
    co_return shelf;
}

QCoro::Task<QList<BookEntityPtr>> readGroupBooks(WriterSession session, QString groupId,
                                                 ContentVisibilityScope visibility)
{
    BookListFilter filter;
    filter.groupId = groupId;
    filter.isDeleted = false;
    filter.isExpunged = false;
    filter.visibility = visibility;
    QCoro::Task<QList<BookEntityPtr>> reading = TBBook(session).findBookList(filter);
    co_return co_await std::move(reading);
}

} // namespace bookshelf_reads
