#pragma once

// Storing a picked image as a memo note's asset, and the rule for where such files
// live: "memo/<noteId>/<assetId>.<png|jpg|gif|webp>" under the application support
// directory.
//
// A note's asset rows reach this machine from the service too, so their ids and paths
// are outside input: a file is only ever read or deleted through `ownLocalPath`, which
// accepts nothing but that exact path of that asset (ids of 1 to 64 letters, digits,
// "_" or "-").

#include "entity/memo/memo_asset_entity.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class MemoImageUtil {
public:
    // A bigger file is refused before it is read.
    static constexpr qint64 kMaxPickedImageBytes = 20LL * 1024 * 1024;
    static constexpr int kJpegQuality = 82;
    static QString tooLargeText() { return QStringLiteral("图片不能超过20MB，请重新选择"); }

    // Stores the picture at `filePath` for the note: repaired when it is a cut-off
    // JPEG, re-encoded when it is (or may be) a JPEG, proved to decode, written to the
    // note's folder. The record carries id, noteId, localPath, mimeType, sizeBytes,
    // sha256, width and height; the caller inserts it. Fails with
    // ImageValidationException for a damaged picture, ImagePreparationError for an
    // unreadable or too large file, ArgumentError for an unusable note id, and passes
    // file-system errors on.
    static QCoro::Task<MemoAssetEntity> savePickedImage(QString filePath, QString noteId);

    // An id that may stand in a path.
    static bool isSafeId(const QString &id);
    // "png", "jpg", "gif" or "webp" for a name's extension ("jpeg" is "jpg"); "jpg" for
    // anything else.
    static QString normalizedExtension(const QString &fileName);
    static QString mimeTypeOf(const QString &extension);
    // "memo/<noteId>/<assetId>.<extension>".
    static QString localPathFor(const QString &noteId, const QString &assetId, const QString &extension);
    // The asset's localPath when it is exactly where this machine stores that asset's
    // file; none (and one warning) for anything else.
    static std::optional<QString> ownLocalPath(const MemoAssetEntity &asset);

    // After a note was erased for good: deletes the picture files of its folder
    // ("memo/<noteId>/", only names of the form "<id>.<png|jpg|gif|webp>") and the folder
    // once empty. Never throws; a file that cannot be deleted is logged.
    static QCoro::Task<> deleteNoteFiles(QString noteId);

    // A picture of another note pasted into `noteId`: its file copied into this note's
    // folder under the new id `assetId`, the record (not yet inserted) describing the copy.
    // A source without a file of its own keeps its uploaded copy's key, so it still shows.
    static QCoro::Task<MemoAssetEntity> copyAssetToNote(MemoAssetEntity source, QString noteId, QString assetId);
};
