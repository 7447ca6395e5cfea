#pragma once

// The catalogue's writes of order: where the sorting page puts volumes and chapters
// after a drop, and where the batch page moves chapters to. Both write only the two
// columns that say where a row stands (`sort`, and a chapter's `volumeId`) and only on
// the rows whose stored values differ, so a title or a text that a pane saved after the
// page read its copy is never written back over, and a row that did not move keeps its
// dirty flag and its time. Every statement of one call runs in a single step on the
// database thread; callers put the call inside a transaction so that all of it or
// nothing takes effect.

#include "data/local/tb_base.h"

#include <QList>
#include <QString>
#include <QStringList>

// Where one row should stand. A volume's `volumeId` is not used.
struct BookMenuOrderRow {
    QString id;
    QString volumeId;
    qint64 sort = 0;
};

class BookMenuOrderWriter : public TBBase {
public:
    using TBBase::TBBase;

    // Gives the book's volumes and chapters their places. Rows trashed or erased
    // meanwhile, and rows of other books, are left alone. Gives the number of rows
    // written.
    QCoro::Task<qint64> writeOrder(QString bookId, QList<BookMenuOrderRow> volumes,
                                   QList<BookMenuOrderRow> chapters) const;

    // Appends the chapters, in the order given, after the last text chapter of
    // `volumeId` in the book (the empty id: the chapters outside volumes), counting
    // trashed and erased rows as the creation of a chapter does. Chapters already stored
    // in that volume, and chapters trashed, erased or gone, are passed over. Gives the
    // number of chapters moved.
    QCoro::Task<qint64> appendToVolume(QString bookId, QStringList chapterIds, QString volumeId) const;
};
