/*
 * Records the edits of a chapter as segments, each a starting text followed by numbered steps, and
 * reads, lists, trims and clears them. append hands a batch to appendOn, which stores new segments
 * with their pieces, then the steps, and last refreshes the totals on the segment rows. read
 * relies on those totals to notice lost steps, and usage sums them for a single chapter. trim asks
 * usage again after each segment it removes. Steps are deleted before the segment rows that lead
 * to them.
 */
#include "data/local/mapper/tb_chapter_replay.h"

#include "data/local/mapper/mapper_values.h"
#include "entity/replay/replay_codec.h"
#include "utils/format_error.h"

#include <QHash>
#include <QSet>

QCoro::Task<bool> TBChapterReplay::exists(std::shared_ptr<core::SqliteExecutor> executor)
{
    // Only a table counts, not a view or an index of that name.
    const QString sql = QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?");
    auto args = core::sqlArgs(QStringLiteral("book_chapter_replay"));
    const auto rows = co_await executor->query(sql, std::move(args));
    co_return !rows.empty();
}

namespace {

// The statements of append, run one after another on the database thread: a drain of
// the recorder writes a hundred steps at a time, and a round trip per statement (or a
// baseline compressed on the UI thread) would cost the author's typing.
//
// A segment's starting text is the chapter's whole text, so it is written once, to its
// own table: the segment's row, whose totals are refreshed once per segment and batch
// after the batch's steps, stays small (SQLite rewrites or reads back a whole row on
// every update of it).
void appendOn(core::SqliteConnection &c, const QList<ReplayWrite> &writes)
{
    // One answer per chapter for the whole batch: a hundred steps typed in one chapter cost one
    // lookup.
    QHash<QString, bool> liveChapters;
    // Segments met in this batch: whether they are stored (or were stored just now).
    QHash<QString, bool> storedSegments;
    // The stored segments the batch added steps to, in the order met, with their last write.
    QList<QString> touched;
    // The pointers lead into `writes`, which must stay unchanged until the totals at the end are
    // written.
    QHash<QString, const ReplayWrite *> lastWrite;
    for (const ReplayWrite &write : writes) {
        auto live = liveChapters.find(write.chapterId);
        if (live == liveChapters.end()) {
            const auto rows = c.query(QStringLiteral("SELECT 1 FROM book_chapter WHERE id=? AND deletedAt=0 AND expunged=0"),
                                      core::sqlArgs(write.chapterId));
            live = liveChapters.insert(write.chapterId, !rows.empty());
        }
        // Skipped before the segment is looked up, so that no segment row or piece is stored for
        // such a chapter.
        if (!live.value()) continue;

        // The first write met for a segment settles the answer for the rest of the batch. The
        // write that carries the baseline must therefore come before the segment's other writes.
        auto stored = storedSegments.find(write.segmentId);
        if (stored == storedSegments.end()) {
            const auto found =
                c.query(QStringLiteral("SELECT id FROM book_chapter_replay WHERE id=?"), core::sqlArgs(write.segmentId));
            bool present = !found.empty();
            // A baseline that arrives for a stored segment is ignored, so the starting text its
            // steps build on is not replaced.
            if (!present && write.baseline) {
                // Pieces already stored (the segment before started with them) are named,
                // not packed or written again.
                const auto stored = [&c](const QString &key) {
                    return !c.query(QStringLiteral("SELECT 1 FROM book_chapter_replay_piece WHERE pieceKey=?"),
                                    core::sqlArgs(key))
                                .empty();
                };
                const ReplayPackedFrame baseline = ReplayCodec::packFrame(*write.baseline, stored);
                // The row starts with no steps and the baseline's word count; the update after the
                // loop replaces both. A trailer of 200 bytes with 3 pieces gives a byteCount of
                // 200+128+3*48 = 472.
                c.insert(QStringLiteral("INSERT INTO book_chapter_replay(id, chapterId, createdAt, updatedAt, baseline, "
                                        "reason, stepCount, wordCount, byteCount) VALUES(?, ?, ?, ?, ?, ?, 0, ?, ?)"),
                         core::sqlArgs(write.segmentId, write.chapterId, write.edit.time, write.edit.time,
                                       baseline.trailer, write.reason, write.baseline->wordCount,
                                       qint64(baseline.trailer.size()) + TBChapterReplay::kSegmentOverhead
                                           + qint64(baseline.pieces.size()) * TBChapterReplay::kPieceLinkOverhead));
                // The ordinal keeps the place of each piece in the frame, repeated and already
                // stored ones included, because read joins them in this order. A frame made of
                // pieces A, B, A gets the rows 0, 1 and 2 but needs only two stored pieces.
                qint64 ordinal = 0;
                for (const ReplayPackedPiece &piece : baseline.pieces) {
                    // A piece the frame repeats is stored once.
                    if (!piece.held)
                        c.insert(QStringLiteral("INSERT OR IGNORE INTO book_chapter_replay_piece(pieceKey, bytes) "
                                                "VALUES(?, ?)"),
                                 core::sqlArgs(piece.key, piece.bytes));
                    c.insert(QStringLiteral("INSERT INTO book_chapter_replay_baseline(segmentId, ordinal, pieceKey) "
                                            "VALUES(?, ?, ?)"),
                             core::sqlArgs(write.segmentId, ordinal++, piece.key));
                }
                present = true;
            }
            // A segment that is not stored and whose start is not in the batch was removed
            // meanwhile (the budget, a clear): its later steps have nothing to start from.
            stored = storedSegments.insert(write.segmentId, present);
        }
        if (!stored.value()) continue;

        // Encoded as bytes first, so that the UTF-8 length for byteCount is at hand without a
        // second conversion. Sequence and time are also stored in columns of their own, from which
        // read hands them to decodeEdit.
        const QByteArray payload = ReplayCodec::encodeEditUtf8(write.edit);
        // OR IGNORE keeps the stored step when a new one breaks a uniqueness rule of the table. A
        // batch can thus add fewer steps than it has writes, which is why the totals below are
        // counted from the table.
        c.insert(QStringLiteral("INSERT OR IGNORE INTO book_chapter_replay_step(segmentId, sequence, createdAt, payload, "
                                "byteCount) VALUES(?, ?, ?, ?, ?)"),
                 core::sqlArgs(write.segmentId, write.edit.sequence, write.edit.time, QString::fromUtf8(payload),
                               qint64(payload.size()) + TBChapterReplay::kStepOverhead));
        // Must be tested before the insert on the next line, or the segment would not get into
        // `touched` and its totals would stay as they were.
        if (!lastWrite.contains(write.segmentId)) touched.append(write.segmentId);
        lastWrite.insert(write.segmentId, &write);
    }
    for (const QString &segmentId : std::as_const(touched)) {
        const ReplayWrite &write = *lastWrite.value(segmentId);
        // The totals are computed afresh, not added to. The 128 and 48 in the text repeat
        // kSegmentOverhead and kPieceLinkOverhead, so a change to the constants has to be made
        // here too. A trailer of 200 bytes, 3 pieces and two steps with payloads of 30 and 40
        // bytes give 200+128+144+78+88 = 638. Time and word count come from the segment's last
        // write in the batch.
        c.update(QStringLiteral("UPDATE book_chapter_replay SET updatedAt=?, wordCount=?, "
                                "stepCount=(SELECT COUNT(*) FROM book_chapter_replay_step WHERE segmentId=?), "
                                "byteCount=length(baseline)+128+48*(SELECT COUNT(*) FROM book_chapter_replay_baseline "
                                "WHERE segmentId=?)+(SELECT COALESCE(SUM(byteCount),0) FROM book_chapter_replay_step "
                                "WHERE segmentId=?) WHERE id=?"),
                 core::sqlArgs(write.edit.time, write.edit.wordsAfter, segmentId, segmentId, segmentId, segmentId));
    }
}

} // namespace

QCoro::Task<void> TBChapterReplay::append(QList<ReplayWrite> writes) const
{
    // Holding the executor in the frame keeps it alive until the task has finished.
    const auto db = m_executor;
    // The closure owns the batch, so the pointers that appendOn keeps into it remain valid while
    // it runs on the database thread.
    QCoro::Task<void> appending =
        db->withConnection([writes = std::move(writes)](core::SqliteConnection &c) { appendOn(c, writes); });
    co_await appending;
}

QCoro::Task<void> TBChapterReplay::trim(qint64 budgetBytes) const
{
    const TBChapterReplay self = *this;
    const auto db = m_executor;
    auto total = self.usage();
    // With 1000 bytes stored and a budget of 900 the excess is 100; at zero or below nothing is
    // removed.
    qint64 excess = co_await std::move(total) - budgetBytes;
    while (excess > 0) {
        // No offset is needed for the next round: the segments of this one are deleted by then, so
        // the same query gives the following 64.
        const QString sql = QStringLiteral("SELECT id FROM book_chapter_replay ORDER BY sortId LIMIT 64");
        const auto rows = co_await db->query(sql);
        // Ends the loop when no segment is left but the total is still above the budget, as with a
        // negative budget; without this it would run forever.
        if (rows.empty()) co_return;
        for (const auto &row : rows) {
            const QString id = row.value(0).toString();
            // The steps go first, while the segment row still leads to them. In the other order, a
            // failure between the two deletes would leave steps that no later trim finds.
            const QString stepSql = QStringLiteral("DELETE FROM book_chapter_replay_step WHERE segmentId=?");
            auto stepArgs = core::sqlArgs(id);
            co_await db->update(stepSql, std::move(stepArgs));
            const QString segmentSql = QStringLiteral("DELETE FROM book_chapter_replay WHERE id=?");
            auto segmentArgs = core::sqlArgs(id);
            co_await db->update(segmentSql, std::move(segmentArgs));
            // What a removal frees is read back: a piece the next segment shares stays.
            auto left = self.usage();
            excess = co_await std::move(left) - budgetBytes;
            // Checked after each segment and not after the round of 64, so that no more recordings
            // are lost than the budget demands.
            if (excess < 1) co_return;
        }
    }
}

QCoro::Task<qint64> TBChapterReplay::usage(std::optional<QString> chapterId) const
{
    const auto db = m_executor;
    if (!chapterId) {
        const QString sql = QStringLiteral("SELECT bytes FROM book_chapter_replay_usage WHERE id=1");
        const auto rows = co_await db->query(sql);
        // A missing total is an error and not zero, since with zero trim would find nothing to
        // remove however much is stored.
        if (rows.empty()) throw std::runtime_error("回放用量记录缺失");
        co_return rows.front().value(0).toInt64();
    }
    // The chapter's segments and the pieces they name, each piece once.
    const QString sql = QStringLiteral(
        "SELECT (SELECT COALESCE(SUM(byteCount),0) FROM book_chapter_replay WHERE chapterId=?1)"
        "+(SELECT COALESCE(SUM(length(bytes)+48),0) FROM book_chapter_replay_piece WHERE pieceKey IN "
        "(SELECT b.pieceKey FROM book_chapter_replay_baseline b JOIN book_chapter_replay r ON r.id=b.segmentId "
        "WHERE r.chapterId=?1)) AS bytes");
    // ?1 stands twice in the statement but is one parameter, so the id is bound once. A piece
    // shared by two chapters counts in full for both: one of 1000 bytes adds 1048 to each, so the
    // chapters' figures can add up to more than the overall total.
    auto args = core::sqlArgs(*chapterId);
    const auto rows = co_await db->query(sql, std::move(args));
    co_return mapper::firstInteger(rows);
}

QCoro::Task<std::optional<ReplayDocument>> TBChapterReplay::read(QString chapterId, QString segmentId) const
{
    const auto db = m_executor;
    // The chapter must match too: a segment id from another chapter gives none, not that chapter's
    // text.
    const QString segmentSql = QStringLiteral("SELECT baseline,stepCount FROM book_chapter_replay WHERE id=? AND chapterId=?");
    auto segmentArgs = core::sqlArgs(segmentId, chapterId);
    const auto segments = co_await db->query(segmentSql, std::move(segmentArgs));
    if (segments.empty()) co_return std::nullopt;
    const QString stepSql =
        QStringLiteral("SELECT sequence,createdAt,payload FROM book_chapter_replay_step WHERE segmentId=? ORDER BY sequence");
    auto stepArgs = core::sqlArgs(segmentId);
    const auto steps = co_await db->query(stepSql, std::move(stepArgs));
    // appendOn set stepCount by counting the same table, so a difference means that the steps no
    // longer match the segment's row.
    if (qint64(steps.size()) != segments.front().value(1).toInt64()) throw FormatError(QStringLiteral("回放记录不完整"));
    // Each step is compared with the one before it: 5, 6, 8 fails at 8 because 7 was expected. The
    // first number itself is not checked, and a segment with one step or none passes.
    for (size_t i = 1; i < steps.size(); ++i) {
        if (steps[i].value(0).toInt64() != steps[i - 1].value(0).toInt64() + 1)
            throw FormatError(QStringLiteral("回放记录不连续"));
    }
    // The starting text's pieces; a segment written before pieces were shared lists none
    // and holds its whole stream.
    const QString pieceSql = QStringLiteral(
        "SELECT p.bytes FROM book_chapter_replay_baseline b LEFT JOIN book_chapter_replay_piece p "
        "ON p.pieceKey=b.pieceKey WHERE b.segmentId=? ORDER BY b.ordinal");
    auto pieceArgs = core::sqlArgs(segmentId);
    const auto pieceRows = co_await db->query(pieceSql, std::move(pieceArgs));
    // This column is either the whole stream or just the trailer; the rows found above decide
    // which.
    QByteArray stream = segments.front().value(0).toBlob();
    if (!pieceRows.empty()) {
        QList<QByteArray> pieces;
        pieces.reserve(qsizetype(pieceRows.size()));
        for (const auto &row : pieceRows) {
            // The LEFT JOIN keeps a row with NULL bytes for a listed piece that is not stored. A
            // plain join would drop that row, and the text would be put together with a gap that
            // goes unnoticed.
            if (row.value(0).type() != core::SqlValue::Type::Blob) throw FormatError(QStringLiteral("回放记录不完整"));
            pieces.append(row.value(0).toBlob());
        }
        stream = ReplayCodec::joinPackedFrame(pieces, stream);
    }
    ReplayDocument document;
    document.baseline = ReplayCodec::decodeFrame(stream);
    for (const auto &step : steps)
        document.edits.append(
            ReplayCodec::decodeEdit(step.value(2).toString(), step.value(0).toInt64(), step.value(1).toInt64()));
    // No edit is applied here; the document is handed out standing at its starting text.
    document.current = document.baseline;
    co_return document;
}

QCoro::Task<QList<ReplaySegment>> TBChapterReplay::list(QString chapterId, std::optional<qint64> beforeOrder,
                                                        qint64 limit) const
{
    const auto db = m_executor;
    QString sql = QStringLiteral(
        "SELECT id,sortId,createdAt,updatedAt,stepCount,reason,wordCount FROM book_chapter_replay WHERE chapterId=?");
    core::SqlArgs args = core::sqlArgs(chapterId);
    // Paging goes by position in the order and not by a count of rows, so segments recorded
    // between two requests do not shift the next page. If the last one received has sortId 17, the
    // next page starts below 17. Arguments are appended in the order in which their placeholders
    // join the text.
    if (beforeOrder) {
        sql += QStringLiteral(" AND sortId<?");
        args.push_back(*beforeOrder);
    }
    sql += QStringLiteral(" ORDER BY sortId DESC LIMIT ?");
    args.push_back(limit);
    const auto rows = co_await db->query(sql, std::move(args));
    QList<ReplaySegment> out;
    for (const auto &row : rows) {
        // One row whose reason is not text fails the whole call, not just that row.
        if (row.value(5).type() != core::SqlValue::Type::Text) throw FormatError(QStringLiteral("回放记录格式错误"));
        ReplaySegment segment;
        segment.id = row.value(0).toString();
        segment.sortId = row.value(1).toInt64();
        segment.createdAt = row.value(2).toInt64();
        segment.updatedAt = row.value(3).toInt64();
        segment.stepCount = row.value(4).toInt64();
        segment.wordCount = row.value(6).toInt64();
        out.append(segment);
    }
    co_return out;
}

QCoro::Task<void> TBChapterReplay::clear(std::optional<QString> chapterId, std::optional<qint64> beforeTime) const
{
    const auto db = m_executor;
    QStringList conditions;
    core::SqlArgs args;
    if (chapterId) {
        conditions << QStringLiteral("chapterId=?");
        args.push_back(*chapterId);
    }
    // The time of the last write decides, not the start: a segment begun earlier but written to at
    // or after beforeTime stays.
    if (beforeTime) {
        conditions << QStringLiteral("updatedAt<?");
        args.push_back(*beforeTime);
    }
    // With both arguments this gives " WHERE chapterId=? AND updatedAt<?"; the values were pushed
    // in the same order.
    const QString where = conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    // The unconditional form does not go through the segments, so it also removes steps whose
    // segment row is gone.
    const QString stepSql = conditions.isEmpty()
        ? QStringLiteral("DELETE FROM book_chapter_replay_step")
        : QStringLiteral("DELETE FROM book_chapter_replay_step WHERE segmentId IN (SELECT id FROM book_chapter_replay")
            + where + QLatin1Char(')');
    // Both statements need the same values, so the first one gets a copy and the second takes the
    // original.
    core::SqlArgs stepArgs = args;
    // Has to run before the segments are deleted, because its subquery finds the steps through
    // their rows.
    co_await db->update(stepSql, std::move(stepArgs));
    const QString segmentSql = QStringLiteral("DELETE FROM book_chapter_replay") + where;
    co_await db->update(segmentSql, std::move(args));
}
