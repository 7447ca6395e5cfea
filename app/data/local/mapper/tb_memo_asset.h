#pragma once

// Images of memo notes (memo_asset): status 1 once the upload is confirmed, 2 once the
// image is erased.

#include "data/local/tb_base.h"
#include "entity/memo/memo_asset_entity.h"

#include <QList>

#include <optional>

class TBMemoAsset : public TBBase {
public:
    using TBBase::TBBase;

    QCoro::Task<qint64> createMemoAsset(MemoAssetEntity &entity, bool isMergeData = false,
                                        bool isSyncData = false) const;
    // A row from the service; localPath and createdAt are kept.
    QCoro::Task<qint64> updateMemoAsset(MemoAssetEntity &entity) const;
    QCoro::Task<qint64> updateUploadState(MemoAssetEntity &entity) const;
    QCoro::Task<std::optional<MemoAssetEntity>> findMemoAsset(QString id) const;
    QCoro::Task<QList<MemoAssetEntity>> findMemoAssetList(std::optional<QString> noteId = {},
                                                          std::optional<bool> isDirty = {},
                                                          std::optional<bool> isExpunged = {},
                                                          bool needUpload = false) const;
    QCoro::Task<qint64> hardDeleteMemoAsset(QString id, bool isFromDB) const;
    // Marks every image of the note erased, never-synced ones included.
    QCoro::Task<qint64> hardDeleteMemoAssetsByNoteId(QString noteId) const;
    QCoro::Task<qint64> deleteMemoAssetFromDB(QString id) const;
    QCoro::Task<void> deleteBatchMemoAssetFromDB(QStringList ids) const;
    QCoro::Task<qint64> getTotalRow() const;
};
