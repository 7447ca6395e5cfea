#pragma once

// The reads behind the bookshelf's grids: the top level of the writing desk (the books
// outside groups, those whose group is gone, and the groups with their books) and the
// books of one group. Live books only (not trashed, not erased), under the author's
// visibility scope, each list by ascending sort.

#include "data/local/content_visibility_query.h"
#include "data/local/writer_session.h"
#include "entity/book/book_entity.h"
#include "entity/book/group_entity.h"

#include <QCoro/QCoroTask>
#include <QList>

// What one load of a grid read.
struct BookshelfShelf {
    QList<BookEntityPtr> books;   // the books shown as cards of their own
    QList<GroupEntityPtr> groups; // with their books in `bookList`
};

namespace bookshelf_reads {

// Every live book in one query (counts aggregated there), split by group here.
QCoro::Task<BookshelfShelf> readTopLevel(WriterSession session, ContentVisibilityScope visibility);
QCoro::Task<QList<BookEntityPtr>> readGroupBooks(WriterSession session, QString groupId,
                                                 ContentVisibilityScope visibility);

} // namespace bookshelf_reads
