#pragma once

// What the author typed into a long chapter since its row was last written, kept as small
// edits (table book_chapter_edit_journal). Rewriting the row of a chapter of a million
// characters costs far more than a key does; while the author types, the editor appends
// each change here instead and writes the row when the author pauses or leaves. The row
// stays as every other reader knows it; the journal only matters after a crash: opening
// the database applies it to the row and empties it (`replayAll`).
//
// Every entry of a chapter belongs to one chain: the same stored text it starts from
// (its base, told by size and checksum) and the same writer. A chain's first entry is
// refused while another chain's entries remain, and each later one while the row no
// longer holds the base; the editor then writes the row in full, which empties the
// chapter's journal in the same transaction.

#include "data/local/tb_base.h"

#include <QList>
#include <QString>

#include <optional>

// The stored text a chain starts from, as the journal checks it.
struct ChapterEditJournalBase {
    qint64 utf8Bytes = 0; // what SQLite stores for it (its well-formed UTF-8)
    qint64 units = 0;     // its UTF-16 units
    quint32 check = 0;    // CRC-32 of its UTF-16 units
    bool operator==(const ChapterEditJournalBase &) const = default;
};

// One change: the units [offset, offset + removed) of the text before it replaced by
// `inserted`. Its ends never split a surrogate pair.
struct ChapterEditJournalDelta {
    qsizetype offset = 0;
    qsizetype removed = 0;
    QString inserted;
    bool operator==(const ChapterEditJournalDelta &) const = default;
};

struct ChapterEditJournalAppend {
    QString chapterId;
    // Names the chain: the first entry of a writer's chain needs an empty journal.
    QString writer;
    bool firstOfChain = false;
    QString base;     // the text the row holds
    QString previous; // the text after the chain's last entry (the base for the first)
    QString current;
    QString title;
    qint64 lastInputPosition = -1;
    // Found by the chain's first entry and handed back to each later one.
    std::optional<ChapterEditJournalBase> knownBase;
};

struct ChapterEditJournalAppendResult {
    // False: nothing appended, the caller writes the row in full.
    bool appended = false;
    ChapterEditJournalBase base;
};

class TBChapterEditJournal : public TBBase {
public:
    using TBBase::TBBase;

    static constexpr const char *kTable = "book_chapter_edit_journal";

    // Creates the table and its index when missing.
    static void ensureTable(core::SqliteConnection &c);
    // Applies every chain whose base the row still holds, writes those rows (the title,
    // text and last input position of the chain's last entry; word count, dirty and
    // updatedAt as an editor save does) and empties the journal, in one transaction.
    // Gives the number of chapters restored. A chain that does not fit its row is
    // dropped with an error in the log.
    static int replayAll(core::SqliteConnection &c, qint64 now);

    // One entry on the database thread, inside the caller's transaction.
    QCoro::Task<ChapterEditJournalAppendResult> append(ChapterEditJournalAppend entry) const;
    // The same entry as one job of its own on the database thread, inside a transaction
    // that begins and commits there (a mapper of a session, not of a transaction): a save
    // while the author types costs the waiting thread one wake-up instead of three. A
    // failure rolls the entry back and is passed on.
    QCoro::Task<ChapterEditJournalAppendResult> appendInOwnTransaction(ChapterEditJournalAppend entry) const;
    // Empties a chapter's journal (after its row was written in full).
    QCoro::Task<void> clear(QString chapterId) const;
    // The same on the database thread, inside a job that writes the row.
    static void clearOn(core::SqliteConnection &c, const QString &chapterId);

    static ChapterEditJournalDelta deltaBetween(QStringView before, QStringView after);
    // `base` with the deltas applied in order; none when one does not fit.
    static std::optional<QString> applied(QString base, const QList<ChapterEditJournalDelta> &deltas);
    // None for a text SQLite would not store unit for unit (a lone surrogate).
    static std::optional<ChapterEditJournalBase> describe(QStringView text);
};
