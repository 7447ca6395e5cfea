/*
 * Turns a previewed chapter split into database rows. writeInTransaction opens the transaction and
 * runs write inside it; write has checkSegments test the segments, compares the caller's copy of
 * the chapter with the stored row, and only then starts to change anything. From there the order
 * counts: part ids come first because _moveAnchors needs them, the history version is made from
 * the old row, and one walk over the volume writes the parts and renumbers the rest. A throw at
 * any step leaves through the transaction, so no half-made split remains.
 */
#include "data/chapter_split/chapter_split_writer.h"

#include "data/local/mapper/mapper_values.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_book_character.h"
#include "data/local/mapper/tb_book_foreshadow.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/mapper/tb_chapter_history.h"
#include "utils/character/foreshadow_anchor.h"
#include "utils/format_error.h"
#include "utils/string_util.h"

#include <QUuid>

namespace {

// Never returns, so the code after a refused check may rely on it, for example when it
// dereferences an optional that was just tested.
[[noreturn]] void splitRefuse(const char *message)
{
    throw FormatError(QString::fromUtf8(message));
}

} // namespace

QString ChapterSplitWriter::newPartId()
{
    return QString::fromLatin1(QUuid::createUuid().toByteArray(QUuid::Id128)).toLower();
}

// Walks the segments with a cursor so that together they cover the text once, in order, with no
// gap or overlap. For a text of length 100, [0,40) and [40,100) pass, while [0,40) and [41,100)
// are refused at the second segment because 41 is not the expected 40.
void ChapterSplitWriter::checkSegments(const ChapterSplitDocument &document, const QString &chapterContent,
                                       const QList<ChapterSplitSegment> &segments)
{
    // The segment positions are indexes into document.text, so they mean nothing for a chapter
    // whose content differs from it. Fewer than two segments would be no split at all.
    if (segments.size() < 2 || segments.size() > ChapterSplitEngine::kMaxSegments || chapterContent != document.text)
        splitRefuse("拆分预览无效，请重新生成");
    const int length = int(document.text.size());
    int expected = 0;
    for (const ChapterSplitSegment &segment : segments) {
        // Each segment has to begin where the one before ended, hold at least one character and
        // stay inside the text, so the slices taken below are within bounds.
        if (segment.start != expected || segment.end <= segment.start || segment.end > length)
            splitRefuse("分章位置无效，请重新生成");
        expected = segment.end;
        if (ChapterSplitEngine::trimmed(segment.title).isEmpty()) splitRefuse("请填写章节名");
        if (ChapterSplitEngine::codePointCount(segment.title) > ChapterSplitEngine::kMaxTitleCodePoints)
            splitRefuse("章节名不能超过40字");
        // A segment can have a range and still no body: content leaves the heading out, so a
        // segment that covers nothing but its heading ends up here.
        if (ChapterSplitEngine::isBlank(segment.content(document.text)))
            splitRefuse("章节正文为空，请取消分章点或保留标题行");
        // The heading has to lie inside its segment and equal the one the document holds under the
        // same start. A heading that belongs to another preview is refused, even when its range
        // would fit.
        if (segment.heading) {
            const ChapterSplitHeading &h = *segment.heading;
            const auto stored = document.headings.constFind(h.start);
            if (h.start < segment.start || h.end > segment.end || stored == document.headings.cend() || *stored != h)
                splitRefuse("章节标题位置无效");
        }
    }
    // The loop proves there are no gaps but not that the end is reached: [0,40) and [40,90) in a
    // text of 100 leave the cursor at 90 and would lose the last ten characters.
    if (expected != length) splitRefuse("拆分预览未包含完整正文");
}

// Here chapter is the caller's copy from the preview and stored is the row read inside the
// transaction. The arguments are taken by value because the coroutine suspends many times and a
// reference could outlive what it points to.
QCoro::Task<ChapterSplitWriteResult> ChapterSplitWriter::write(WriterTransaction transaction, qint64 historyLimit,
                                                               std::function<void()> canWrite, Document document,
                                                               ChapterEntity chapter,
                                                               QList<ChapterSplitSegment> segments)
{
    // canWrite returns nothing, so throwing is its way to stop the split.
    canWrite();
    checkSegments(*document, chapter.content, segments);
    const QString chapterId = chapter.id.value();
    const QString bookId = chapter.bookId.value();

    const TBChapter chapters(transaction);
    QCoro::Task<std::optional<ChapterEntity>> reading = chapters.findChapter(chapterId);
    std::optional<ChapterEntity> stored = co_await std::move(reading);
    if (!stored || stored->type != 0 || stored->deletedAt != 0 || stored->expunged == 1)
        splitRefuse("当前章节已删除或不支持拆分");
    if (stored->conflict == 1) splitRefuse("请先处理当前章节的同步冲突");
    // Refuses when the row is no longer what the preview was made from. Without this a newer edit
    // would be overwritten by parts cut from the older text.
    if (stored->content != chapter.content || stored->title.value() != chapter.title.value()
        || stored->bookId.value() != bookId || stored->volumeId != chapter.volumeId
        || stored->updatedAt != chapter.updatedAt || stored->sort != chapter.sort)
        splitRefuse("章节在预览期间已发生变化，请返回后重新拆分");

    const TBBase raw(transaction);
    QCoro::Task<core::SqlRows> bookQuery =
        raw.rawQuery(QStringLiteral("SELECT id FROM book WHERE id=? AND deletedAt=0 AND expunged=0"), core::sqlArgs(bookId));
    const core::SqlRows books = co_await std::move(bookQuery);
    if (books.empty()) splitRefuse("书籍已删除，请返回后重试");
    // A chapter with an empty volume id has no volume row to look up. Otherwise the query asks for
    // the book too, so a volume that now belongs to another book is refused like a deleted one.
    if (!chapter.volumeId.isEmpty()) {
        QCoro::Task<core::SqlRows> volumeQuery = raw.rawQuery(
            QStringLiteral("SELECT id FROM book_volume WHERE id=? AND bookId=? AND deletedAt=0 AND expunged=0"),
            core::sqlArgs(chapter.volumeId, bookId));
        const core::SqlRows volumes = co_await std::move(volumeQuery);
        if (volumes.empty()) splitRefuse("原分卷已删除或移动，请返回后重试");
    }

    ChapterListFilter filter;
    filter.bookId = bookId;
    filter.volumeId = chapter.volumeId;
    filter.isOutline = false;
    filter.isDeleted = false;
    filter.isExpunged = false;
    QCoro::Task<QList<ChapterEntityPtr>> listing = chapters.findChapterList(filter);
    const QList<ChapterEntityPtr> siblings = co_await std::move(listing);
    // The parts are written when the walk below meets this chapter in the list. If it were missing
    // there, the siblings would be renumbered and no part written.
    bool found = false;
    for (const ChapterEntityPtr &sibling : siblings) found = found || sibling->id.value() == chapterId;
    if (!found) splitRefuse("章节目录已变化，请返回后重试");

    // ids[k] belongs to segments[k]. The first part keeps the chapter's own id, so whatever refers
    // to the chapter by id now points to that part.
    QStringList ids{chapterId};
    for (qsizetype k = 1; k < segments.size(); ++k) ids.append(newPartId());
    const qint64 now = mapper::now();

    // The anchors get the ids of parts that are not inserted yet.
    QCoro::Task<void> anchors = _moveAnchors(transaction, chapter, document, segments, ids, now);
    co_await std::move(anchors);

    // The chapter as it was stays its newest version, even behind a clock that went back.
    const TBChapterHistory histories(transaction);
    // Read before the new version is created, since afterwards the latest one could be that new
    // version itself.
    QCoro::Task<std::optional<HistoryEntity>> latestQuery = histories.findLatestHistoryByChapterId(chapterId);
    const std::optional<HistoryEntity> latest = co_await std::move(latestQuery);
    HistoryEntity version;
    version.chapterId = chapterId;
    version.title = stored->title.value();
    version.content = stored->content;
    version.wordCount = StringUtil::getTextContentCount(stored->content);
    QCoro::Task<qint64> creating = histories.createHistory(version);
    const qint64 versionId = co_await std::move(creating);
    // If the latest version is from 5000 and the clock now says 4900, the new one is set to 5001.
    // Equal times are moved too, as a tie would leave the order open.
    if (latest && latest->createdAt >= now) {
        QCoro::Task<qint64> retime = histories.setHistoryTime(versionId, latest->createdAt + 1);
        co_await std::move(retime);
    }

    ChapterSplitWriteResult result;
    result.updatedAt = now;
    // The new place in the volume, counted from 1. With A, B and C at 1, 2 and 3 and B split into
    // three, A stays at 1, the parts take 2, 3 and 4, and C moves to 5.
    qint64 n = 0;
    for (const ChapterEntityPtr &sibling : siblings) {
        if (sibling->id.value() != chapterId) {
            ++n;
            if (sibling->sort == n) continue;
            // Tested after the skip above, so a sibling in conflict blocks the split only when its
            // own number has to change.
            if (sibling->conflict == 1) splitRefuse("需要调整顺序的相邻章节存在同步冲突，请先处理冲突后再拆分");
            QCoro::Task<qint64> renumber = raw.rawUpdate(
                QStringLiteral("UPDATE book_chapter SET sort=?, dirty=1, updatedAt=? WHERE id=?"),
                core::sqlArgs(n, now, sibling->id.value()));
            co_await std::move(renumber);
            result.sorts.insert(sibling->id.value(), n);
            continue;
        }
        for (qsizetype k = 0; k < segments.size(); ++k) {
            ++n;
            const ChapterSplitSegment &segment = segments[k];
            if (k == 0) {
                // Starts from the stored row, so the fields not set here keep their values. The
                // later parts start from an empty entity instead.
                ChapterEntity first = *stored;
                first.title = ChapterSplitEngine::trimmed(segment.title);
                first.content = segment.content(document->text);
                first.wordCount = segment.wordCount(*document);
                // The old input position was measured in the whole text and may lie past the end
                // of this part.
                first.lastInputPosition = -1;
                first.sort = n;
                ChapterUpdateOptions options;
                options.containsContent = true;
                QCoro::Task<ChapterUpdateResult> update = chapters.updateChapter(first, options);
                const ChapterUpdateResult updated = co_await std::move(update);
                // Without the first part the new parts would stand alone, so a row that was not
                // found ends the whole split.
                if (updated.isMissing()) splitRefuse("当前章节已删除或不支持拆分");
                result.chapter = first;
            } else {
                ChapterEntity part;
                part.id = ids[k];
                part.bookId = bookId;
                part.volumeId = chapter.volumeId;
                part.type = 0;
                part.title = ChapterSplitEngine::trimmed(segment.title);
                part.content = segment.content(document->text);
                part.wordCount = segment.wordCount(*document);
                part.lastInputPosition = -1;
                part.sort = n;
                QCoro::Task<qint64> create = chapters.createChapter(part);
                co_await std::move(create);
            }
            result.sorts.insert(ids[k], n);
        }
    }

    QCoro::Task<qint64> recent = TBBook(transaction).updateBookRecentChapterId(bookId, chapterId);
    co_await std::move(recent);
    // Character mentions were counted for the undivided chapter and no longer fit its parts.
    QCoro::Task<qint64> stale = TBCharacterScanMeta(transaction).markStale(bookId);
    co_await std::move(stale);
    // Runs after the new version is stored, so that version counts toward the limit.
    QCoro::Task<qint64> trim = histories.clearExcessHistory(chapterId, historyLimit);
    co_await std::move(trim);
    // Asked again because the answer may have changed during the awaits above; a throw here still
    // comes before the commit.
    canWrite();
    co_return result;
}

// Finds each quoted text in the old full text, picks the one segment that holds it whole, and
// stores that part's id with an offset and surroundings taken from the part's own content. An
// anchor with a quoted text that cannot be carried over stops the split and is not dropped.
QCoro::Task<void> ChapterSplitWriter::_moveAnchors(WriterTransaction transaction, ChapterEntity chapter,
                                                   Document document, QList<ChapterSplitSegment> segments,
                                                   QStringList ids, qint64 now)
{
    const QString chapterId = chapter.id.value();
    const TBBookForeshadow foreshadows(transaction);
    QCoro::Task<QList<BookForeshadowEntity>> listing =
        foreshadows.findForeshadowList(chapter.bookId.value(), std::nullopt, std::nullopt, std::nullopt, false);
    const QList<BookForeshadowEntity> all = co_await std::move(listing);
    const QString &text = document->text;
    for (BookForeshadowEntity foreshadow : all) {
        if (foreshadow.plantChapterId != chapterId && foreshadow.payoffChapterId != chapterId) continue;
        bool changed = false;
        // Changes the fields of the local copy through references. It runs once for the planting
        // and once for the payoff, which may end up in different parts.
        auto move = [&](QString &anchorChapter, const QString &anchorText, qint64 &hint, QString &prefix,
                        QString &suffix, const QString &which) {
            // An anchor without quoted text cannot be located; it keeps the chapter's id and so
            // stays with the first part.
            if (anchorChapter != chapterId || anchorText.isEmpty()) return;
            const QString cannotKeep = QStringLiteral("伏笔“") + foreshadow.title + QStringLiteral("”的") + which
                                       + QStringLiteral("位置无法完整保留，请调整分章点、保留标题行或先修正伏笔定位");
            const auto located =
                ForeshadowAnchorLocator::locate(text, anchorText, prefix, suffix, hint >= 0 ? int(hint) : -1);
            // With several equal candidates the anchor might silently move to the wrong passage.
            if (!located || located->ambiguous) throw FormatError(cannotKeep);
            const int d = located->offset;
            const int length = int(anchorText.size());
            for (qsizetype k = 0; k < segments.size(); ++k) {
                const ChapterSplitSegment &segment = segments[k];
                // The whole quotation must fit: one at 95 with length 10 fits neither side of a
                // split at 100, so no segment takes it and the loop ends in the refusal.
                if (d < segment.start || d + length > segment.end) continue;
                int offset = d - segment.start;
                if (segment.heading) {
                    const ChapterSplitHeading &h = *segment.heading;
                    // Heading text is not part of the content, so an anchor that touches it has no
                    // place there. Segments do not overlap, so no later one matches either.
                    if (d < h.end && d + length > h.start) continue;
                    // For a segment from 100 with its heading at 100 to 110, an anchor at 130 gets
                    // 30 - 10 = 20. An anchor before the heading keeps its offset.
                    if (h.end <= d) offset -= h.end - h.start;
                }
                // Taken anew from the part, because the old prefix or suffix may hold text that
                // now lies in a neighbouring part.
                const auto snapshot =
                    ForeshadowAnchorSnapshot::fromSelection(segment.content(text), offset, offset + length);
                if (!snapshot) throw FormatError(QStringLiteral("伏笔定位无法迁移，请先修正后重试"));
                anchorChapter = ids[k];
                hint = offset;
                prefix = snapshot->prefix;
                suffix = snapshot->suffix;
                changed = true;
                return;
            }
            throw FormatError(cannotKeep);
        };
        move(foreshadow.plantChapterId, foreshadow.plantText, foreshadow.plantOffsetHint, foreshadow.plantPrefix,
             foreshadow.plantSuffix, QStringLiteral("埋下"));
        move(foreshadow.payoffChapterId, foreshadow.payoffText, foreshadow.payoffOffsetHint, foreshadow.payoffPrefix,
             foreshadow.payoffSuffix, QStringLiteral("回收"));
        if (!changed) continue;
        // Both anchors are written together; one that did not move is written back with the values
        // it was read with.
        QCoro::Task<qint64> update = TBBase(transaction).rawUpdate(
            QStringLiteral("UPDATE book_foreshadow SET plantChapterId=?, plantOffsetHint=?, plantPrefix=?, plantSuffix=?, "
                           "payoffChapterId=?, payoffOffsetHint=?, payoffPrefix=?, payoffSuffix=?, dirty=1, updatedAt=? "
                           "WHERE id=?"),
            core::sqlArgs(foreshadow.plantChapterId, foreshadow.plantOffsetHint, foreshadow.plantPrefix,
                          foreshadow.plantSuffix, foreshadow.payoffChapterId, foreshadow.payoffOffsetHint,
                          foreshadow.payoffPrefix, foreshadow.payoffSuffix, now, foreshadow.id));
        co_await std::move(update);
    }
}

// Runs write as the transaction's step and carries its result or its exception out through locals.
// The step captures them by reference, which holds because this coroutine waits for the
// transaction to end.
QCoro::Task<ChapterSplitWriteResult> ChapterSplitWriter::writeInTransaction(qint64 historyLimit,
                                                                            std::function<void()> canWrite,
                                                                            Document document, ChapterEntity chapter,
                                                                            QList<ChapterSplitSegment> segments)
{
    std::optional<ChapterSplitWriteResult> result;
    std::exception_ptr refusal;
    auto step = [&](WriterTransaction txn) -> QCoro::Task<bool> {
        try {
            QCoro::Task<ChapterSplitWriteResult> writing =
                write(txn, historyLimit, canWrite, document, chapter, segments);
            result = co_await std::move(writing);
        } catch (...) {
            // Kept to be passed on as raised; rethrown so the transaction rolls back.
            refusal = std::current_exception();
            throw;
        }
        co_return true;
    };
    TBTransactionOptions options{.rollbackOnFalse = true, .session = WriterSession::capture()};
    QCoro::Task<bool> running = TBBase::runTransaction(step, options);
    const bool committed = co_await std::move(running);
    // Tested before the commit flag, so a refusal keeps its own message and does not turn into the
    // general error below.
    if (refusal) std::rethrow_exception(refusal);
    if (!committed || !result) throw std::runtime_error("章节拆分事务未提交");
    co_return std::move(*result);
}
