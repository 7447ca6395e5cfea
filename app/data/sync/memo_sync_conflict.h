#pragma once

// The cloud copy of a conflicting memo note. When the note pull brings a newer cloud
// version of a note that still holds unpushed changes of its title or content, neither
// version is lost: the cloud version is stored as a new local note, titled after it with
// a suffix naming the cloud version's time ("（云端版本 MM-dd HH:mm）"), while the local
// note keeps its content, takes the cloud's usn and stays dirty, so that the next push
// makes the local version the cloud's.
//
// The images of the cloud version are copied as new image rows that point to the same
// stored objects (same storage key, no local file), and the copy's document is
// rewritten to refer to them. The cloud image rows are read once per pulled page, before
// any of its batches is applied (`readConflictAssets`); a copy that needs an image the
// read did not bring fails the whole batch's transaction, so nothing half-copied stays.

#include "data/local/writer_session.h"
#include "entity/memo/memo_asset_entity.h"
#include "entity/memo/memo_note_entity.h"

#include "core/json/json.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class SyncUtil;
struct WriterTransaction;

// The cloud's image rows by id, active ones only.
using MemoCloudAssets = QHash<QString, MemoAssetEntity>;

class MemoSyncConflict {
public:
    MemoSyncConflict() = delete;

    static constexpr const char *kImageScheme = "memo-image://";
    // A copy whose title would exceed this many grapheme clusters is cut before its suffix.
    static constexpr int kTitleClusters = 40;
    // Rows asked for per page of the cloud image list.
    static constexpr int kAssetPage = 100;
    // The cloud image list ended (or stopped moving) before every id was found.
    static constexpr const char *kAssetsIncomplete = "云端图片信息不完整，本地内容已保留，请稍后同步";
    // A copy needs an image the read did not bring (the transaction's failure, logged).
    static constexpr const char *kImageMissing = "云端图片尚未完整获取，本地内容已保留";

    // Whether the pulled note conflicts with the local one of the same id: the cloud row
    // is live, the local one dirty and older, and their title or document differ
    // (exact text comparison).
    static bool isConflict(const MemoNoteEntity &cloud, const std::optional<MemoNoteEntity> &local);

    // The distinct image ids of a document, in order of first appearance: every JSON
    // string (array elements and object values, depth first; keys are not looked at)
    // that starts with "memo-image://". Empty for a blank or unreadable document, and a
    // reference without an id names nothing.
    static QStringList imageIds(const QString &document);

    // "（云端版本 MM-dd HH:mm）" of the cloud version's updatedAt, in local time.
    static QString titleSuffix(qint64 updatedAt);
    // The cloud note's display title cut to (40 − the suffix's clusters) grapheme
    // clusters, then the suffix.
    static QString copyTitle(const MemoNoteEntity &cloud);

    // A title cut to (40 − the suffix's clusters) grapheme clusters, then the suffix.
    static QString fittedTitle(const QString &title, const QString &suffix);
    // The title of a note that keeps an editor's text the stored note no longer takes
    // (changed or deleted by a sync meanwhile): its display title, then "（本机保留）".
    static QString keptEditTitle(const MemoNoteEntity &edit);

    // The new local note for the cloud version (not stored): a new id, the cloud's group,
    // document, text and pin, the copy title, both times now, usn 0, dirty 1.
    static MemoNoteEntity makeCopy(const MemoNoteEntity &cloud, qint64 now);

    // Inserts a copy of every image of `copy`'s document (new id, the copy's note id,
    // the cloud key, no local file, usn 0, dirty 1, the cloud's times) and rewrites the
    // document's references to the new ids. Throws std::runtime_error(kImageMissing)
    // when an image is not in `cloudAssets`, is deleted or has no storage key.
    static QCoro::Task<void> copyImages(WriterTransaction transaction, std::shared_ptr<MemoNoteEntity> copy,
                                        MemoCloudAssets cloudAssets);

    // Inside a pull transaction: stores the copy of `cloud` (images first) and moves the
    // local note's usn to the cloud's; the local note keeps its content and stays dirty.
    static QCoro::Task<void> keepCloudCopy(WriterTransaction transaction, MemoNoteEntity cloud,
                                           MemoCloudAssets cloudAssets);

    // Rewrites every "memo-image://<old>" string of the document whose id is in
    // `replacements`; keys and other strings stay.
    static QString rewriteImageIds(const QString &document, const QHash<QString, QString> &replacements);

    // The cloud's active image rows for `ids`, read from the image pull from usn 0 until
    // every id is found. An empty set answers at once without a request. None after a
    // refused request (no event of its own) or when the list ended or stopped moving
    // before every id was found (error event kAssetsIncomplete).
    static QCoro::Task<std::optional<MemoCloudAssets>> readConflictAssets(std::shared_ptr<SyncUtil> engine,
                                                                         QStringList ids, WriterSession session);
};
