/*
 * Keeps a per-chapter log of small text changes beside the book_chapter row and folds it back into
 * that row on demand. An append checks that the chapter is live, that the log belongs to the same
 * writer and that the row still has the base text's size, then stores the difference between the
 * previous and the current text. Replay goes the other way: it groups the entries by chapter,
 * verifies the stored text against the base's size and checksum, and reapplies the differences in
 * seq order. Both directions depend on describe giving the same result for the same text, and on
 * each difference being applied to exactly the text it was computed from.
 */
#include "data/local/mapper/tb_chapter_edit_journal.h"

#include "core/text_diff.h"
#include "core/text_utf8.h"
#include "data/local/mapper/mapper_values.h"
#include "data/local/mapper/tb_chapter.h"
#include "utils/log_util.h"
#include "utils/string_util.h"

#include <QHash>

#include <zlib.h>

namespace {

// Runs over the UTF-16 units as they lie in memory, so the value depends on the machine's byte
// order. An empty text gives the CRC's start value, even when its data pointer is null.
quint32 chapterJournalChecksum(QStringView text)
{
    const auto *bytes = reinterpret_cast<const Bytef *>(text.utf16());
    return quint32(crc32_z(crc32_z(0L, Z_NULL, 0), bytes, size_t(text.size()) * sizeof(char16_t)));
}

// One chapter's entries as replayAll gathers them. deltas and resultUnits run in parallel:
// resultUnits[i] is the text's length after deltas[i]. title and lastInputPosition are overwritten
// by each entry, so the last one wins.
struct ChapterJournalChain {
    ChapterEditJournalBase base;
    QList<ChapterEditJournalDelta> deltas;
    QList<qint64> resultUnits;
    QString title;
    qint64 lastInputPosition = -1;
};

} // namespace

void TBChapterEditJournal::ensureTable(core::SqliteConnection &c)
{
    // seq is an alias of the rowid, so SQLite numbers the entries itself, each above the highest
    // one present; replay order rests on that. "offset" is quoted because it is also an SQL
    // keyword.
    c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (seq INTEGER PRIMARY KEY, chapterId TEXT NOT NULL, "
                             "writer TEXT NOT NULL, baseBytes INTEGER NOT NULL, baseUnits INTEGER NOT NULL, "
                             "baseCheck INTEGER NOT NULL, \"offset\" INTEGER NOT NULL, removed INTEGER NOT NULL, "
                             "inserted TEXT NOT NULL, resultUnits INTEGER NOT NULL, title TEXT, "
                             "lastInputPosition INTEGER NOT NULL, createdAt INTEGER NOT NULL)")
                  .arg(QLatin1String(kTable)));
    // Lets the lookup of a chapter's newest entry, made on each append, read one index position
    // instead of scanning the journal.
    c.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS %1_chapter ON %1(chapterId, seq)").arg(QLatin1String(kTable)));
}

// The two sizes differ as soon as the text leaves ASCII: "aé" is 3 bytes and 2 units. The byte
// count can be compared with the row's stored size without decoding the text; units and checksum
// need the text itself.
std::optional<ChapterEditJournalBase> TBChapterEditJournal::describe(QStringView text)
{
    const std::optional<qsizetype> bytes = core::utf8::wellFormedLength(text);
    if (!bytes) return std::nullopt;
    return ChapterEditJournalBase{*bytes, text.size(), chapterJournalChecksum(text)};
}

// Finds one replaced span by trimming what both texts share at the start and at the end. "abcd" to
// "aXd" gives offset 1, removed 2, inserted "X". Equal texts give an empty change at the end of
// the text.
ChapterEditJournalDelta TBChapterEditJournal::deltaBetween(QStringView before, QStringView after)
{
    qsizetype prefix = core::TextDiff::commonPrefix(before, after);
    // A shared high surrogate whose low halves differ belongs to the change.
    if (prefix > 0 && QChar::isHighSurrogate(before[prefix - 1].unicode())
        && (prefix < before.size() || prefix < after.size()))
        --prefix;
    // The suffix is sought only behind the prefix. For "aa" to "aaa" the prefix takes both units,
    // so the suffix must be 0; counting them again would make removed negative.
    qsizetype suffix = core::TextDiff::commonSuffix(before, after, prefix);
    // The mirror case: two pairs with the same low half but different high halves. The low half
    // goes back into the change so that the pair is replaced whole.
    if (suffix > 0 && QChar::isLowSurrogate(before[before.size() - suffix].unicode())
        && (before.size() - suffix > prefix || after.size() - suffix > prefix))
        --suffix;
    ChapterEditJournalDelta delta;
    delta.offset = prefix;
    delta.removed = before.size() - suffix - prefix;
    delta.inserted = after.mid(prefix, after.size() - suffix - prefix).toString();
    return delta;
}

// Each delta's offset counts in the text left by the delta before it, not in the original base, so
// the order of the list matters.
std::optional<QString> TBChapterEditJournal::applied(QString base, const QList<ChapterEditJournalDelta> &deltas)
{
    for (const ChapterEditJournalDelta &d : deltas) {
        // Compares removed with what is left behind offset rather than adding the two, so huge
        // values read from a damaged entry can't overflow the sum.
        if (d.offset < 0 || d.removed < 0 || d.offset > base.size() || d.removed > base.size() - d.offset)
            return std::nullopt;
        base.replace(d.offset, d.removed, d.inserted);
    }
    return base;
}

namespace {

// One entry on the database thread: the chapter is live, the chain is this writer's and
// the row still holds the chain's base; then the change from the text before it.
ChapterEditJournalAppendResult appendJournalEntry(core::SqliteConnection &c, const ChapterEditJournalAppend &entry,
                                                  qint64 stamp)
{
    // Starts as a refusal; each early return below hands it back with nothing written.
    ChapterEditJournalAppendResult result;
    const QString table = QLatin1String(TBChapterEditJournal::kTable);
    // The chapter is live and its text is still of the kind a size can tell apart.
    std::optional<qint64> rowid;
    bool live = false;
    c.forEachRow(QStringLiteral("SELECT deletedAt, expunged, typeof(content), rowid FROM book_chapter WHERE id=?"),
                 core::sqlArgs(entry.chapterId), [&rowid, &live](const core::SqliteRowCursor &row) {
                     live = row.integer(0) == 0 && row.integer(1) != 1 && row.text(2) == QLatin1String("text");
                     rowid = row.integer(3);
                 });
    if (!rowid || !live) return result;
    // The chain: one writer's entries, or none at all before its first.
    std::optional<QString> lastWriter;
    c.forEachRow(QStringLiteral("SELECT writer FROM %1 WHERE chapterId=? ORDER BY seq DESC LIMIT 1").arg(table),
                 core::sqlArgs(entry.chapterId),
                 [&lastWriter](const core::SqliteRowCursor &row) { lastWriter = row.text(0); });
    // A later entry is also refused when the journal is empty, since no writer never equals the
    // entry's writer. Continuing a chain whose earlier entries were cleared would leave
    // differences with no text to apply to.
    if (entry.firstOfChain ? lastWriter.has_value() : lastWriter != entry.writer) return result;
    // A known base spares encoding and checksumming the whole text again for each entry.
    const std::optional<ChapterEditJournalBase> base =
        entry.knownBase ? entry.knownBase : TBChapterEditJournal::describe(entry.base);
    if (!base) return result;
    const std::optional<qint64> stored =
        c.storedBytes(QStringLiteral("book_chapter"), QStringLiteral("content"), *rowid);
    if (stored != base->utf8Bytes) return result;
    if (entry.firstOfChain) {
        // Once per chain the stored text itself: later entries know it by its size.
        bool same = false;
        c.forEachRow(QStringLiteral("SELECT content FROM book_chapter WHERE rowid=?"), core::sqlArgs(*rowid),
                     [&same, &entry](const core::SqliteRowCursor &row) {
                         same = chapterTextEqualsStored(entry.base, row.utf8(0));
                     });
        if (!same) return result;
    }
    // Unchanged text still yields an entry, with nothing removed or inserted, so a new title or
    // input position is recorded too.
    ChapterEditJournalDelta delta = TBChapterEditJournal::deltaBetween(entry.previous, entry.current);
    // Stored as UTF-8: a lone surrogate would not come back as it went in.
    if (!core::utf8::wellFormedLength(delta.inserted)) return result;
    // The checksum is widened to a signed 64-bit integer to keep its upper half positive;
    // replayAll narrows it back to 32 bits.
    c.insert(QStringLiteral("INSERT INTO %1(chapterId, writer, baseBytes, baseUnits, baseCheck, \"offset\", removed, "
                            "inserted, resultUnits, title, lastInputPosition, createdAt) "
                            "VALUES(?,?,?,?,?,?,?,?,?,?,?,?)")
                 .arg(table),
             core::sqlArgs(entry.chapterId, entry.writer, base->utf8Bytes, base->units, qint64(base->check),
                           qint64(delta.offset), qint64(delta.removed), std::move(delta.inserted),
                           qint64(entry.current.size()), entry.title, entry.lastInputPosition, stamp));
    result.appended = true;
    result.base = *base;
    return result;
}

} // namespace

QCoro::Task<ChapterEditJournalAppendResult> TBChapterEditJournal::append(ChapterEditJournalAppend entry) const
{
    // The coroutine may outlive the mapper it was called on, so it works on a copy kept in its own
    // frame.
    const TBChapterEditJournal self = *this;
    const qint64 stamp = mapper::now();
    // Shared between this coroutine and the job on the database thread, so the job's target stays
    // alive whichever of the two ends first.
    auto result = std::make_shared<ChapterEditJournalAppendResult>();
    auto shared = std::make_shared<const ChapterEditJournalAppend>(std::move(entry));
    std::function<void(core::SqliteConnection &)> job = [result, shared, stamp](core::SqliteConnection &c) {
        *result = appendJournalEntry(c, *shared, stamp);
    };
    QCoro::Task<void> running =
        self._withDatabase([job](core::SqliteExecutor &db) { return db.withConnection(job); });
    co_await std::move(running);
    co_return *result;
}

QCoro::Task<ChapterEditJournalAppendResult> TBChapterEditJournal::appendInOwnTransaction(
    ChapterEditJournalAppend entry) const
{
    const TBChapterEditJournal self = *this;
    const qint64 stamp = mapper::now();
    auto result = std::make_shared<ChapterEditJournalAppendResult>();
    auto shared = std::make_shared<const ChapterEditJournalAppend>(std::move(entry));
    std::function<void(core::SqliteConnection &)> job = [result, shared, stamp](core::SqliteConnection &c) {
        // Stands outside the try: if the transaction can't begin, there is nothing to roll back.
        c.begin();
        try {
            *result = appendJournalEntry(c, *shared, stamp);
            // A refused entry is committed as well, as an empty transaction. The result is already
            // filled in at this point, which is why the failure path resets it.
            c.commit();
        } catch (...) {
            // Also after a failed COMMIT (a full disk): nothing half-done stays.
            c.rollbackQuietly();
            *result = ChapterEditJournalAppendResult{};
            throw;
        }
    };
    QCoro::Task<void> running =
        self._withDatabase([job](core::SqliteExecutor &db) { return db.withConnection(job); });
    co_await std::move(running);
    co_return *result;
}

QCoro::Task<void> TBChapterEditJournal::clear(QString chapterId) const
{
    const TBChapterEditJournal self = *this;
    std::function<void(core::SqliteConnection &)> job = [chapterId](core::SqliteConnection &c) {
        clearOn(c, chapterId);
    };
    QCoro::Task<void> running =
        self._withDatabase([job](core::SqliteExecutor &db) { return db.withConnection(job); });
    co_await std::move(running);
}

void TBChapterEditJournal::clearOn(core::SqliteConnection &c, const QString &chapterId)
{
    // A file a newer release wrote may lack the table; then nothing was journaled.
    bool present = false;
    // Without this check the DELETE would fail on the absent table and take the caller's job, row
    // write included, down with it.
    c.forEachRow(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?"),
                 core::sqlArgs(QString::fromLatin1(kTable)),
                 [&present](const core::SqliteRowCursor &) { present = true; });
    if (!present) return;
    c.update(QStringLiteral("DELETE FROM %1 WHERE chapterId=?").arg(QLatin1String(kTable)), core::sqlArgs(chapterId));
}

int TBChapterEditJournal::replayAll(core::SqliteConnection &c, qint64 now)
{
    const QString table = QLatin1String(kTable);
    // First-seen order of the chapters, as a QHash iterates in no fixed order.
    QList<QString> order;
    QHash<QString, ChapterJournalChain> chains;
    c.forEachRow(QStringLiteral("SELECT chapterId, baseBytes, baseUnits, baseCheck, \"offset\", removed, inserted, "
                                "resultUnits, title, lastInputPosition FROM %1 ORDER BY seq")
                     .arg(table),
                 {}, [&order, &chains](const core::SqliteRowCursor &row) {
                     const QString id = row.text(0);
                     auto found = chains.find(id);
                     // Entries of different chapters may interleave in seq order. The base is
                     // taken from a chapter's first entry only.
                     if (found == chains.end()) {
                         order.append(id);
                         found = chains.insert(id, ChapterJournalChain{});
                         found->base = ChapterEditJournalBase{row.integer(1), row.integer(2), quint32(row.integer(3))};
                     }
                     found->deltas.append(ChapterEditJournalDelta{qsizetype(row.integer(4)), qsizetype(row.integer(5)), row.text(6)});
                     found->resultUnits.append(row.integer(7));
                     found->title = row.text(8);
                     found->lastInputPosition = row.integer(9);
                 });
    if (order.isEmpty()) return 0;
    int restored = 0;
    c.begin();
    try {
        for (const QString &id : order) {
            const ChapterJournalChain &chain = chains[id];
            std::optional<QString> content;
            c.forEachRow(QStringLiteral("SELECT content FROM book_chapter WHERE id=? AND typeof(content)='text'"),
                         core::sqlArgs(id), [&content](const core::SqliteRowCursor &row) { content = row.text(0); });
            std::optional<QString> text;
            // Catches a row rewritten with another text of the same size, which the size check of
            // later appends can't tell apart. A missing row or a non-text content leaves content
            // empty and fails here too.
            if (content && describe(*content) == chain.base) {
                text = std::move(content);
                for (qsizetype i = 0; text && i < chain.deltas.size(); ++i) {
                    text = applied(std::move(*text), {chain.deltas[i]});
                    // A second check on each step: 10 units with 2 removed and 5 inserted must
                    // give the recorded 13, otherwise the whole chain is given up.
                    if (text && text->size() != chain.resultUnits[i]) text.reset();
                }
            }
            if (!text) {
                LogUtil::e(QStringLiteral("章节输入记录与正文不符，未能恢复: chapterId=%1, entries=%2")
                               .arg(id)
                               .arg(chain.deltas.size()));
                // Only this chapter is passed over; the others are still restored.
                continue;
            }
            // The journal holds no word count, so it is counted from the rebuilt text. dirty=1
            // makes the restored row count as not yet synced.
            c.update(QStringLiteral("UPDATE book_chapter SET title=?, content=?, lastInputPosition=?, wordCount=?, "
                                    "dirty=1, updatedAt=? WHERE id=?"),
                     core::sqlArgs(chain.title, *text, chain.lastInputPosition,
                                   qint64(StringUtil::getTextContentCount(*text)), now, id));
            ++restored;
            LogUtil::i(QStringLiteral("已从输入记录恢复章节: chapterId=%1, entries=%2").arg(id).arg(chain.deltas.size()));
        }
        // Also removes the chains that were passed over. Sharing the transaction with the row
        // updates matters: were the entries to survive a written row, the next replay would find a
        // text that no longer matches their base.
        c.execute(QStringLiteral("DELETE FROM %1").arg(table));
        c.commit();
    } catch (...) {
        c.rollbackQuietly();
        throw;
    }
    return restored;
}
