/*
 * Stores the mind maps changed in the cloud and settles each against its local row so that neither
 * side's document is lost. SyncPager delivers a page to mindMapApplyPage, which runs
 * applyPulledRow for every row in one transaction and announces the result only after that
 * succeeded. Where both sides hold different work, mindMapInsertCopy adds a separate map with a
 * new id. Whether the work differs is decided on parsed JSON, so formatting and key order in the
 * document text do not produce copies.
 */
#include "data/sync/sync_pull_mind_maps.h"

#include "data/http/api.h"
#include "data/local/mapper/tb_book_mind_map.h"
#include "data/local/tb_base.h"
#include "data/sync/sync_pager.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "utils/id_util.h"
#include "utils/time_util.h"

#include "core/json/json.h"

#include <QSet>

namespace {

// The suffix is kept whole and the title gives way. Both labels in use have 6 code points, so the
// suffix takes 25 (two brackets, a space and a 16 character time) and leaves 75: a title of 80
// loses its last 5 and the result has exactly 100.
QString mindMapCopyTitle(const QString &title, const char *label, qint64 nowMs)
{
    const QString suffix = QStringLiteral("（") + QString::fromUtf8(label) + QLatin1Char(' ') +
                           TimeUtil::format(nowMs, QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral("）");
    QString base = title.trimmed();
    // Tested after trimming, so a title of nothing but spaces also gets the placeholder.
    if (base.isEmpty()) base = QString::fromUtf8(SyncPullMindMaps::kUntitled);
    // Cut by code points, so that no surrogate pair is split.
    const QList<uint> suffixPoints = suffix.toUcs4();
    // The floor of 0 matters beyond tidiness: fromUcs4 takes a size of -1 as text that ends at a
    // zero, which this list does not have.
    const qsizetype keep = std::max<qsizetype>(0, SyncPullMindMaps::kCopyTitleLimit - suffixPoints.size());
    const QList<uint> points = base.toUcs4();
    if (points.size() > keep) base = QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), keep);
    return base + suffix;
}

// A copy of `source` as a new map at the end of its book, waiting for upload.
QCoro::Task<BookMindMapEntity> mindMapInsertCopy(WriterTransaction transaction, BookMindMapEntity source,
                                                 QString title)
{
    const TBBookMindMap maps(transaction);
    QCoro::Task<qint64> sorting = maps.nextSort(source.bookId);
    const qint64 sort = co_await sorting;
    // Only the fields set below come from the source or are fixed here. The source's id and usn
    // are left behind, so the copy cannot collide with the original, and a deletedAt of 0 makes it
    // a live map even if the source was in the trash.
    BookMindMapEntity copy;
    copy.id = IDUtil::getId();
    copy.bookId = source.bookId;
    copy.title = title;
    copy.documentJson = source.documentJson;
    copy.sort = sort;
    copy.usn = 0;
    copy.expunged = 0;
    copy.deletedAt = 0;
    QCoro::Task<qint64> inserting = maps.createMindMap(copy);
    co_await inserting;
    co_return copy;
}

// The document as a JSON object; null when the text is not one.
core::Json mindMapDecodedDocument(const QString &text)
{
    // The last argument turns exceptions off: broken or empty text gives a discarded value, which
    // becomes null below. A null never equals an object, so an unreadable document differs from a
    // readable one.
    core::Json decoded = core::Json::parse(text.toStdString(), nullptr, false);
    if (decoded.is_discarded() || !decoded.is_object()) return nullptr;
    return decoded;
}

QCoro::Task<bool> mindMapApplyPage(std::shared_ptr<SyncUtil> engine, core::Json rows, QString message,
                                   WriterSession session)
{
    QList<BookMindMapEntity> maps;
    QStringList ids;
    QStringList deleted;
    for (const core::Json &row : rows) {
        BookMindMapEntity map = BookMindMapEntity::fromJson(row);
        ids << map.id;
        // Read before the move below. These ids go to the transaction, which needs them to keep
        // local changes before the rows are deleted.
        if (map.expunged == 1) deleted << map.id;
        maps << std::move(map);
    }
    SyncDeletedIds deletion;
    deletion.insert(QStringLiteral("mindMap"), deleted);
    // The list is copied into the closure because the announcements after the transaction still
    // need it.
    SyncUtil::PullApply body = [maps](WriterTransaction transaction) -> QCoro::Task<void> {
        for (const BookMindMapEntity &map : maps) {
            QCoro::Task<void> applying = SyncPullMindMaps::applyPulledRow(transaction, map);
            co_await applying;
        }
    };
    QCoro::Task<bool> running = engine->_runPullTransaction(body, deletion, {}, session);
    const bool applied = co_await running;
    if (!applied) {
        engine->_fireEvent(SyncStateUpdateEvent(QString::fromUtf8(SyncPullMindMaps::kSaveFailed), SyncStatus::error),
                           session);
        co_return false;
    }

    engine->_fireDataSynced(SyncDataDirection::pull, SyncDataCategory::mindMap, ids, message, session);
    QSet<QString> announced;
    for (const BookMindMapEntity &map : maps) {
        // One event for each book: maps of books A, A and B fire two. A row without a book id has
        // no book to name and is passed over.
        if (map.bookId.isEmpty() || announced.contains(map.bookId)) continue;
        announced.insert(map.bookId);
        eventBus.fire(MindMapDataChangedEvent(map.bookId));
    }
    co_return true;
}

} // namespace

QCoro::Task<bool> SyncPullMindMaps::pullMindMap(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                                WriterSession session)
{
    const SyncPagerSpec spec{.endpoint = API::pullMindMap(), .count = kPageSize, .requestFailureLog = QString()};
    SyncPager::ApplyPage apply = [engine, session](core::Json rows, QString message) {
        return mindMapApplyPage(engine, std::move(rows), std::move(message), session);
    };
    QCoro::Task<bool> paging = SyncPager::run(engine, spec, afterUsn, isFull, apply, session);
    co_return co_await paging;
}

QCoro::Task<void> SyncPullMindMaps::applyPulledRow(WriterTransaction transaction, BookMindMapEntity row)
{
    const TBBookMindMap maps(transaction);
    QCoro::Task<std::optional<BookMindMapEntity>> finding = maps.findMindMap(row.id);
    std::optional<BookMindMapEntity> local = co_await finding;

    // Deletion is settled before the usn comparison, so it applies even when the local usn is not
    // lower.
    if (row.expunged == 1) {
        // Work counts as pending only if the map is dirty and not itself deleted here. A dirty map
        // in the local trash is simply removed.
        const bool pendingLocalWork = local && local->dirty == 1 && local->deletedAt == 0 && local->expunged != 1;
        if (pendingLocalWork) {
            QCoro::Task<BookMindMapEntity> keeping = preserveLocalAfterCloudDeletion(transaction, *local);
            co_await keeping;
        } else {
            QCoro::Task<qint64> deleting = maps.deleteMindMapFromDB(row.id);
            co_await deleting;
        }
        co_return;
    }
    if (!local) {
        QCoro::Task<qint64> inserting = maps.createMindMap(row, false, true);
        co_await inserting;
        co_return;
    }
    // An equal usn means this version was already taken in, so pulling the same page twice changes
    // nothing.
    if (local->usn >= row.usn) co_return;
    if (local->dirty != 1) {
        QCoro::Task<qint64> overwriting = maps.updateMindMap(row, true);
        co_await overwriting;
        co_return;
    }
    // Set before the comparison because both outcomes store it, and sameContent does not look at
    // it. With local usn 4 and cloud usn 9 the row is saved with 9, so version 9 is skipped next
    // time instead of producing another copy.
    local->usn = row.usn;
    if (sameContent(*local, row)) {
        // Both devices made the same change: nothing needs uploading.
        QCoro::Task<qint64> settling = maps.updateMindMap(*local, true);
        co_await settling;
        co_return;
    }
    // The copy takes the cloud's content under a new id. The local row is then saved without the
    // synced flag used above, so its own content still goes up.
    QCoro::Task<BookMindMapEntity> copying = createCloudConflictCopy(transaction, row);
    co_await copying;
    QCoro::Task<qint64> keeping = maps.updateMindMap(*local);
    co_await keeping;
}

// The local map is passed by value, so its title and document are still at hand after its row is
// gone. Both steps share the caller's transaction.
QCoro::Task<BookMindMapEntity> SyncPullMindMaps::preserveLocalAfterCloudDeletion(WriterTransaction transaction,
                                                                                 BookMindMapEntity local)
{
    // Deleted first, so that the copy's place is taken after it.
    QCoro::Task<qint64> deleting = TBBookMindMap(transaction).deleteMindMapFromDB(local.id);
    co_await deleting;
    const QString title = localKeptCopyTitle(local.title, TimeUtil::currentMilliseconds());
    QCoro::Task<BookMindMapEntity> inserting = mindMapInsertCopy(transaction, local, title);
    co_return co_await inserting;
}

// Leaves the local row alone; the caller has to store the new usn there, or the next pull would
// see the same conflict again.
QCoro::Task<BookMindMapEntity> SyncPullMindMaps::createCloudConflictCopy(WriterTransaction transaction,
                                                                         BookMindMapEntity cloud)
{
    const QString title = cloudConflictCopyTitle(cloud.title, TimeUtil::currentMilliseconds());
    QCoro::Task<BookMindMapEntity> inserting = mindMapInsertCopy(transaction, cloud, title);
    co_return co_await inserting;
}

QString SyncPullMindMaps::localKeptCopyTitle(const QString &title, qint64 nowMs)
{
    return mindMapCopyTitle(title, "本地保留副本", nowMs);
}

QString SyncPullMindMaps::cloudConflictCopyTitle(const QString &title, qint64 nowMs)
{
    return mindMapCopyTitle(title, "云端冲突副本", nowMs);
}

// The plain fields are compared first, which spares parsing two documents when they already
// differ. A different sort is enough to count as different content, so a dirty map that was only
// reordered leads to a conflict copy. Id, usn and dirty flag are not compared.
bool SyncPullMindMaps::sameContent(const BookMindMapEntity &a, const BookMindMapEntity &b)
{
    if (a.bookId != b.bookId || a.title != b.title || a.sort != b.sort || a.expunged != b.expunged ||
        a.deletedAt != b.deletedAt)
        return false;
    return sameJsonValue(mindMapDecodedDocument(a.documentJson), mindMapDecodedDocument(b.documentJson));
}

// Needed because ordered_json compares objects in their stored order. Here {"x":1,"y":2} equals
// {"y":2.0,"x":1}. It recurses once for each level of nesting.
bool SyncPullMindMaps::sameJsonValue(const nlohmann::ordered_json &a, const nlohmann::ordered_json &b)
{
    if (a.is_object() && b.is_object()) {
        // With equal sizes and unique keys, finding every key of a in b proves that b has no extra
        // key.
        if (a.size() != b.size()) return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto other = b.find(it.key());
            if (other == b.end() || !sameJsonValue(it.value(), *other)) return false;
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        // Order counts in arrays: [1,2] and [2,1] differ.
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameJsonValue(a[i], b[i])) return false;
        return true;
    }
    if (a.is_number() && b.is_number()) {
        // Once either side is a real, both are compared as doubles, so 1 equals 1.0. Integers
        // above 2^53 may be rounded by this; two integers are compared exactly below.
        if (a.is_number_float() || b.is_number_float()) return a.get<double>() == b.get<double>();
        if (a.is_number_unsigned() && b.is_number_unsigned()) return a.get<std::uint64_t>() == b.get<std::uint64_t>();
        // One side may be signed: a negative number never equals an unsigned one.
        if (a.is_number_unsigned()) return b.get<std::int64_t>() >= 0 && a.get<std::uint64_t>() == b.get<std::uint64_t>();
        // Without the sign test, -1 converted to unsigned would equal 18446744073709551615.
        if (b.is_number_unsigned()) return a.get<std::int64_t>() >= 0 && a.get<std::uint64_t>() == b.get<std::uint64_t>();
        return a.get<std::int64_t>() == b.get<std::int64_t>();
    }
    // Reached by strings, booleans, nulls and values of different kinds; an object against an
    // array, or 1 against "1", is unequal.
    return a == b;
}
