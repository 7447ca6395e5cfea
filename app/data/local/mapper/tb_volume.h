#pragma once

// The volumes of the books (table book_volume). The table keeps usn and expunged as
// text; the filters bind integers, which the column's text affinity turns into the
// same text, and the record reader turns them back into integers.

#include "data/local/migration/writer_schema_sql.h"
#include "data/local/tb_base.h"
#include "entity/book/volume_entity.h"

#include <QList>

#include <optional>

struct VolumeListFilter {
    std::optional<QString> bookId = {};
    std::optional<bool> isDeleted = {};
    std::optional<bool> isDirty = {};
    std::optional<bool> isExpunged = {};
};

class TBVolume : public TBBase {
public:
    using TBBase::TBBase;

    static QString createIndexSQL() { return QString::fromUtf8(writer_schema::kVolumeIndexSQL); }

    // Records passed to create… and update… are stamped in place (dirty, times) and
    // must outlive the task.
    QCoro::Task<qint64> createVolume(VolumeEntity &volume, bool isSyncData = false) const;
    // The insert createVolume runs and its values, in column order (bulk writers that
    // prepare the statement once).
    static QString _insertStatement();
    static core::SqlArgs _values(const VolumeEntity &volume);
    // 0 when the stored row equals the record (nothing written, record untouched).
    QCoro::Task<qint64> updateVolume(VolumeEntity &volume, bool isSyncData = false) const;
    QCoro::Task<bool> checkIgnoreUpdate(VolumeEntity volume) const;

    QCoro::Task<std::optional<VolumeEntity>> findVolume(QString id, std::optional<bool> isDeleted = {},
                                                        std::optional<bool> isExpunged = {}) const;
    QCoro::Task<QList<VolumeEntityPtr>> findVolumeList(VolumeListFilter filter = {}) const;
    // Trashed and erased volumes count; 0 when the book has none.
    QCoro::Task<qint64> getVolumeMaxSort(QString bookId) const;
    QCoro::Task<qint64> getTotalRow() const;

    QCoro::Task<qint64> softDeleteVolume(QString id) const;
    QCoro::Task<qint64> restoreVolume(QString id) const;
    // isFromDB: the row never reached the service and is deleted at once; otherwise it
    // stays erased (expunged 1, dirty 1) until the service has the deletion.
    QCoro::Task<qint64> hardDeleteVolume(QString id, bool isFromDB) const;
    QCoro::Task<qint64> deleteVolumeFromDB(QString id) const;
    QCoro::Task<void> deleteBatchVolumeFromDB(QStringList ids) const;
};
