/*
 * Handles a memo edited locally while the cloud received a newer version: the edit keeps its note,
 * and the cloud version is stored as a separate new one. `isConflict` makes the decision, and
 * `readConflictAssets` fetches the cloud's image records over the network. `keepCloudCopy` takes
 * those records and, inside the caller's transaction, builds the copy, gives it its own images,
 * inserts it and raises the edited note's usn. The title helpers shorten by visible characters so
 * that the added suffix stays whole.
 */
#include "data/sync/memo_sync_conflict.h"

#include "data/http/api.h"
#include "data/local/mapper/mapper_values.h"
#include "data/local/mapper/tb_memo_asset.h"
#include "data/local/mapper/tb_memo_note.h"
#include "data/local/tb_base.h"
#include "data/sync/sync_deletion_preserver.h"
#include "data/sync/sync_pager.h"
#include "data/sync/sync_request.h"
#include "data/sync/sync_util.h"
#include "entity/http/response_entity.h"
#include "event/app_events.h"
#include "utils/id_util.h"
#include "utils/log_util.h"

#include <QDateTime>
#include <QSet>
#include <QTextBoundaryFinder>

#include <functional>
#include <stdexcept>

namespace {

// Blank and malformed documents both give no value, so callers treat them as having no images
// instead of failing.
std::optional<core::Json> memoConflictParse(const QString &document)
{
    if (document.trimmed().isEmpty()) return std::nullopt;
    try {
        return core::Json::parse(document.toStdString());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Every string value of the tree, depth first in document order (object keys skipped).
void memoConflictWalk(const core::Json &node, const std::function<void(const std::string &)> &visit)
{
    if (node.is_string()) {
        visit(node.get_ref<const std::string &>());
    } else if (node.is_array() || node.is_object()) {
        for (const core::Json &child : node) memoConflictWalk(child, visit);
    }
}

// Replaces a string only when all of it equals a key, so running text that merely mentions a
// reference stays as it is. Each string is looked up once; a replacement that is itself a key is
// not replaced again.
void memoConflictRewrite(core::Json &node, const QHash<std::string, std::string> &replacements)
{
    if (node.is_string()) {
        const auto it = replacements.constFind(node.get_ref<const std::string &>());
        if (it != replacements.cend()) node = *it;
    } else if (node.is_array() || node.is_object()) {
        for (core::Json &child : node) memoConflictRewrite(child, replacements);
    }
}

// Counts what a reader sees as characters: a letter followed by a combining accent is two code
// units but one cluster. `toNextBoundary` answers -1 at the end, which stops the loop.
qsizetype memoConflictClusters(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype clusters = 0;
    while (finder.toNextBoundary() >= 0) ++clusters;
    return clusters;
}

// The first `clusters` grapheme clusters of `text`.
QString memoConflictLeftClusters(const QString &text, qsizetype clusters)
{
    if (clusters <= 0) return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype taken = 0;
    qsizetype end = 0;
    while (taken < clusters) {
        const qsizetype next = finder.toNextBoundary();
        // Text shorter than the limit ends here with `end` at its last boundary: "ab" with a limit
        // of 5 comes back whole.
        if (next < 0) break;
        end = next;
        ++taken;
    }
    return text.left(end);
}

// Database, statement and arguments are taken by value, so they belong to this coroutine's frame
// and stay valid while the update is awaited. The number of changed rows is dropped.
QCoro::Task<void> memoConflictExec(TBBase db, QString sql, core::SqlArgs args)
{
    QCoro::Task<qint64> running = db.rawUpdate(sql, args);
    co_await running;
}

} // namespace

bool MemoSyncConflict::isConflict(const MemoNoteEntity &cloud, const std::optional<MemoNoteEntity> &local)
{
    if (cloud.expunged == 1 || !local) return false;
    // A conflict needs an unsent edit based on an older version. With local usn 5, dirty 1 and
    // cloud usn 8 the texts are compared; with local usn 8 the edit already builds on that
    // version.
    if (local->dirty != 1 || local->usn >= cloud.usn) return false;
    // Only title and content count. A difference in group or pinning alone does not produce a
    // copy.
    return local->title != cloud.title || local->contentDelta != cloud.contentDelta;
}

QStringList MemoSyncConflict::imageIds(const QString &document)
{
    const std::optional<core::Json> tree = memoConflictParse(document);
    if (!tree) return {};
    static const std::string scheme = kImageScheme;
    QStringList ids;
    QSet<QString> seen;
    memoConflictWalk(*tree, [&ids, &seen](const std::string &value) {
        // The length test also drops the bare prefix, which would otherwise give an empty id.
        // Repeated images are listed once, at their first place in the document.
        if (value.size() <= scheme.size() || value.compare(0, scheme.size(), scheme) != 0) return;
        const QString id = QString::fromStdString(value.substr(scheme.size()));
        if (seen.contains(id)) return;
        seen.insert(id);
        ids << id;
    });
    return ids;
}

QString MemoSyncConflict::rewriteImageIds(const QString &document, const QHash<QString, QString> &replacements)
{
    if (replacements.isEmpty()) return document;
    std::optional<core::Json> tree = memoConflictParse(document);
    if (!tree) return document;
    QHash<std::string, std::string> values;
    for (auto it = replacements.cbegin(); it != replacements.cend(); ++it)
        values.insert((QString::fromLatin1(kImageScheme) + it.key()).toStdString(),
                      (QString::fromLatin1(kImageScheme) + it.value()).toStdString());
    memoConflictRewrite(*tree, values);
    // The document is serialised anew, so its spacing can differ even where no string matched. The
    // early returns above give back the original text untouched.
    return QString::fromStdString(tree->dump());
}

// The time is shown in the machine's local zone and without a year, for example "（云端版本 03-09
// 14:05）".
QString MemoSyncConflict::titleSuffix(qint64 updatedAt)
{
    const QString time = QDateTime::fromMSecsSinceEpoch(updatedAt).toString(QStringLiteral("MM-dd HH:mm"));
    return QStringLiteral("（云端版本 ") + time + QStringLiteral("）");
}

QString MemoSyncConflict::copyTitle(const MemoNoteEntity &cloud)
{
    return fittedTitle(cloud.displayTitle(), titleSuffix(cloud.updatedAt));
}

QString MemoSyncConflict::fittedTitle(const QString &title, const QString &suffix)
{
    // The suffix is counted first and never cut. The example suffix "（云端版本 03-09 14:05）" takes 18
    // clusters, leaving `kTitleClusters` minus 18 for the title. If nothing is left, the result is
    // the suffix alone.
    const qsizetype room = kTitleClusters - memoConflictClusters(suffix);
    return memoConflictLeftClusters(title, room) + suffix;
}

QString MemoSyncConflict::keptEditTitle(const MemoNoteEntity &edit)
{
    return fittedTitle(edit.displayTitle(), QString::fromUtf8(SyncDeletionPreserver::kPreservedSuffix));
}

// The copy is a new local note: fresh id, usn 0 and marked dirty. Its content still names the
// cloud note's images until `copyImages` rewrites it. The title carries the cloud's time, while
// the copy's own times are `now`.
MemoNoteEntity MemoSyncConflict::makeCopy(const MemoNoteEntity &cloud, qint64 now)
{
    MemoNoteEntity copy;
    copy.id = IDUtil::getId();
    copy.groupId = cloud.groupId;
    copy.title = copyTitle(cloud);
    copy.contentDelta = cloud.contentDelta;
    copy.plainText = cloud.plainText;
    copy.pinnedAt = cloud.pinnedAt;
    copy.createdAt = now;
    copy.updatedAt = now;
    copy.usn = 0;
    copy.expunged = 0;
    copy.deletedAt = 0;
    copy.dirty = 1;
    return copy;
}

// Changes `copy` in place, so it has to finish before the note is inserted. Each distinct image
// gets one new record, even when the document shows it several times.
QCoro::Task<void> MemoSyncConflict::copyImages(WriterTransaction transaction, std::shared_ptr<MemoNoteEntity> copy,
                                               MemoCloudAssets cloudAssets)
{
    const TBMemoAsset assets(transaction);
    QHash<QString, QString> replacements;
    for (const QString &id : imageIds(copy->contentDelta)) {
        const auto found = cloudAssets.constFind(id);
        // An image that is unknown, deleted or without a storage key cannot be shown in the copy.
        // The exception also leaves `keepCloudCopy`, before the note is inserted.
        if (found == cloudAssets.cend() || found->expunged == 1 || found->qiniuKey.isEmpty()) {
            LogUtil::w(QStringLiteral("备忘录冲突副本缺少云端图片 noteId=") + copy->id + QStringLiteral(", assetId=") + id);
            throw std::runtime_error(kImageMissing);
        }
        // Through the record's JSON form: the cloud row's path is another machine's.
        MemoAssetEntity image = MemoAssetEntity::fromJson(found->toJson());
        image.id = IDUtil::getId();
        image.noteId = copy->id;
        image.usn = 0;
        image.localPath.clear();
        image.deletedAt = 0;
        image.expunged = 0;
        QCoro::Task<qint64> inserting = assets.createMemoAsset(image, true);
        co_await inserting;
        replacements.insert(id, image.id);
    }
    if (!replacements.isEmpty()) copy->contentDelta = rewriteImageIds(copy->contentDelta, replacements);
}

QCoro::Task<void> MemoSyncConflict::keepCloudCopy(WriterTransaction transaction, MemoNoteEntity cloud,
                                                  MemoCloudAssets cloudAssets)
{
    auto copy = std::make_shared<MemoNoteEntity>(makeCopy(cloud, mapper::now()));
    QCoro::Task<void> copying = copyImages(transaction, copy, std::move(cloudAssets));
    co_await copying;
    // A local change that keeps its given times.
    QCoro::Task<qint64> inserting = TBMemoNote(transaction).createMemoNote(*copy, true);
    co_await inserting;
    // Marks the edit as based on the version just copied. With usn 5 raised to 8, `isConflict` is
    // false when cloud version 8 arrives again, so no second copy is made. Content and dirty flag
    // are not touched by this statement.
    QCoro::Task<void> numbering = memoConflictExec(TBBase(transaction), QStringLiteral("UPDATE memo_note SET usn=? WHERE id=?"),
                                                   core::sqlArgs(cloud.usn, cloud.id));
    co_await numbering;
    LogUtil::i(QStringLiteral("备忘录条目同步冲突，云端版本已保留为新条目 noteId=") + cloud.id +
               QStringLiteral(", copyId=") + copy->id);
}

// An empty map means no images were asked for, and no request is sent. No value means the set
// could not be completed. Otherwise the map holds every requested id.
QCoro::Task<std::optional<MemoCloudAssets>> MemoSyncConflict::readConflictAssets(std::shared_ptr<SyncUtil> engine,
                                                                                QStringList ids, WriterSession session)
{
    MemoCloudAssets found;
    if (ids.isEmpty()) co_return found;
    // As a set, repeated ids count once, which the size comparison below relies on.
    const QSet<QString> wanted(ids.cbegin(), ids.cend());
    qint64 afterUsn = 0;
    for (;;) {
        SyncRequest page;
        page.queryParameters = core::Json::object();
        page.queryParameters["afterUsn"] = afterUsn;
        page.queryParameters["count"] = kAssetPage;
        page.queryParameters["isFull"] = false;
        QCoro::Task<ResponseEntity> asking = engine->_requestSync(API::pullMemoAsset(), page, session);
        const ResponseEntity reply = co_await asking;
        if (!reply.isSuccess() || !reply.data.is_array()) {
            LogUtil::w(QStringLiteral("读取云端备忘录图片失败 status=") + QString::number(reply.status) +
                       QStringLiteral(", message=") + reply.message);
            co_return std::nullopt;
        }
        qint64 lastUsn = afterUsn;
        for (const core::Json &row : reply.data) {
            if (!row.is_object()) continue;
            // Read before the row is filtered, because unwanted rows must also move the cursor on.
            if (const std::optional<qint64> usn = SyncPager::wholeUsn(row)) lastUsn = *usn;
            const auto id = row.find("id");
            if (id == row.end() || !id->is_string()) continue;
            const QString assetId = QString::fromStdString(id->get<std::string>());
            if (!wanted.contains(assetId)) continue;
            MemoAssetEntity image;
            try {
                image = MemoAssetEntity::fromJson(row);
            } catch (const std::exception &) {
                continue;
            }
            if (image.expunged == 1) {
                // Later rows win: a deletion takes back a record found earlier, and a newer live
                // row replaces it.
                found.remove(assetId);
                continue;
            }
            found.insert(assetId, image);
        }
        // Tested only after the whole page, so a deletion further down the same page is still
        // taken into account.
        if (found.size() == wanted.size()) co_return found;
        // A page with fewer than `kAssetPage` rows is the last one. A full page that does not
        // raise the usn would be requested again without end, so it stops the search too.
        if (qsizetype(reply.data.size()) < kAssetPage || lastUsn <= afterUsn) {
            LogUtil::w(QStringLiteral("云端备忘录图片不完整 wanted=") + QString::number(wanted.size()) +
                       QStringLiteral(", found=") + QString::number(found.size()));
            engine->_fireEvent(SyncStateUpdateEvent(QString::fromUtf8(kAssetsIncomplete), SyncStatus::error), session);
            co_return std::nullopt;
        }
        afterUsn = lastUsn;
    }
}
