/*
 * Keeps a feature's pulled-once mark as a row of feature_sync_state; the coroutines are static and
 * take their own copy of the mapper, so a call on a temporary survives suspension.
 */
#include "data/local/mapper/tb_feature_sync_state.h"

#include "core/clock.h"

QCoro::Task<bool> TBFeatureSyncState::isInitializedImpl(TBFeatureSyncState self, QString feature)
{
    const QString sql = QStringLiteral("SELECT initialized FROM feature_sync_state WHERE feature=?");
    const core::SqlArgs args{feature};
    const auto rows = co_await self.rawQuery(sql, args);
    if (rows.empty()) co_return false;
    bool ok = false;
    // Read as text: "1" passes, while null, "x" or 2 give false.
    const qint64 v = rows.front().value(QStringLiteral("initialized")).toString().trimmed().toLongLong(&ok);
    co_return ok && v == 1;
}

QCoro::Task<qint64> TBFeatureSyncState::markInitializedImpl(TBFeatureSyncState self, QString feature)
{
    // REPLACE drops the old row, so columns not listed, lastUsn among them, return to their
    // defaults.
    const QString sql =
        QStringLiteral("INSERT OR REPLACE INTO feature_sync_state(feature,initialized,initializedAt) VALUES(?,1,?)");
    const core::SqlArgs args{feature, core::Clock::instance().nowMs()};
    co_return co_await self.rawInsert(sql, args);
}

QCoro::Task<qint64> TBFeatureSyncState::markUninitializedImpl(TBFeatureSyncState self, QString feature)
{
    const QString sql = QStringLiteral("DELETE FROM feature_sync_state WHERE feature=?");
    const core::SqlArgs args{feature};
    co_return co_await self.rawDelete(sql, args);
}
