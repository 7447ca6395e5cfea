#pragma once

// One book's chapter and outline texts as the full-book search scans them, in catalogue
// order: chapters outside volumes, then each volume's chapters, then the outlines.
//
// A refresh first looks at where every live chapter and volume of the book stands and at
// each chapter's updatedAt (its content version), in one step on the database thread.
// While no chapter or volume was added, removed or moved, it re-reads only the chapters
// whose version changed (their record and text together) and keeps the rest; otherwise
// it reads the catalogue again without texts, and still only the changed texts. So a
// search per keystroke neither pulls the whole book from disk nor rebuilds its tree.
// The entries are shared, immutable lists, so a worker can scan them while the next
// refresh builds a new list.

#include "data/local/writer_session.h"
#include "entity/book/chapter_entity.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <memory>

struct BookTextEntry {
    ChapterEntityPtr chapter; // without its text
    QString content;
};
using BookTextEntries = std::shared_ptr<const QList<BookTextEntry>>;

// One chapter whose text holds the keyword: its place in the entries, the number of
// matches, the first one, and the excerpt around it as every search list cuts it
// (text_search::snippet: 20 units before, 100 after, "…" where the text goes on, line
// breaks as blanks, no surrogate pair cut), carried as three parts so no text of the
// chapter can be taken for a mark.
struct BookTextHit {
    int index = 0;
    qsizetype matchCount = 0;
    qsizetype firstMatch = 0;
    QString before;
    QString match;
    QString after;
};

// The hits of `keyword` (as typed, case-sensitive) in the texts only, in entry order
// (pure: runs in a worker).
QList<BookTextHit> scanBookTexts(const QList<BookTextEntry> &entries, const QString &keyword);
// The excerpt parts of a match at `start` of `length` units in `text`.
void bookTextExcerpt(QStringView text, qsizetype start, qsizetype length, BookTextHit &hit);

class BookTextSnapshot {
public:
    // Brings the entries up to the book as stored. False (and no entries) when the book
    // is gone. Database errors pass to the caller and leave the held entries as they were.
    QCoro::Task<bool> refresh(WriterSession session, QString bookId);

    const QString &bookId() const { return m_bookId; }
    BookTextEntries entries() const { return m_entries; }
    // How many texts the last refresh read from disk.
    int lastTextReads() const { return m_lastTextReads; }
    // Whether the last refresh read the catalogue again (something was added, removed
    // or moved).
    bool lastReadCatalogue() const { return m_lastReadCatalogue; }
    void release();

    // The look's read of every live chapter's place and version (bound: the book's id).
    static QString chapterPlacesSql();

    // Where the book's live rows stand (volumes in the order the table keeps them,
    // chapters in the catalogue index's order): what the catalogue order is made of.
    struct Place {
        QString id;
        QString volumeId;
        qint64 sort = 0;
        qint64 type = 0;
        bool operator==(const Place &) const = default;
    };
    struct Shape {
        QList<Place> volumes;
        QList<Place> chapters;
        bool operator==(const Shape &) const = default;
    };

private:
    QString m_bookId;
    BookTextEntries m_entries = std::make_shared<const QList<BookTextEntry>>();
    // chapter id → (updatedAt, text), shared with the database thread's comparison
    std::shared_ptr<const QHash<QString, std::pair<qint64, QString>>> m_texts =
        std::make_shared<const QHash<QString, std::pair<qint64, QString>>>();
    std::shared_ptr<const Shape> m_shape;
    int m_lastTextReads = 0;
    bool m_lastReadCatalogue = false;
};
