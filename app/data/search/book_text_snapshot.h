#pragma once

// One book's chapter and outline texts as the full-book search scans them, in catalogue
// order: chapters outside volumes, then each volume's chapters, then the outlines.
//
// A refresh re-reads the catalogue without texts and then only the texts of chapters
// whose updatedAt changed (or that are new), so a search per keystroke does not pull the
// whole book from disk each time. The entries are shared, immutable lists, so a worker
// can scan them while the next refresh builds a new list.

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
    void release();

private:
    QString m_bookId;
    BookTextEntries m_entries = std::make_shared<const QList<BookTextEntry>>();
    QHash<QString, std::pair<qint64, QString>> m_texts; // chapter id → (updatedAt, text)
    int m_lastTextReads = 0;
};
