#pragma once

// Per kind of data that joined sync later ("memo", "codeWordPlan", "character",
// "foreshadow", "mindMap"): whether its data has been pulled once.

#include "data/local/migration/writer_schema_sql.h"
#include "data/local/tb_base.h"

class TBFeatureSyncState : public TBBase {
public:
    using TBBase::TBBase;

    static QString createTableSQL() { return QString::fromUtf8(writer_schema::kFeatureSyncStateTableSQL); }
    static QString createIndexSQL() { return QString::fromUtf8(writer_schema::kFeatureSyncStateIndexSQL); }

    // True only when a row exists and its `initialized` reads as the integer 1.
    QCoro::Task<bool> isInitialized(QString feature) const { return isInitializedImpl(*this, std::move(feature)); }
    QCoro::Task<qint64> markInitialized(QString feature) const { return markInitializedImpl(*this, std::move(feature)); }
    // Takes the mark back: the feature is pulled in full again.
    QCoro::Task<qint64> markUninitialized(QString feature) const
    {
        return markUninitializedImpl(*this, std::move(feature));
    }

private:
    static QCoro::Task<bool> isInitializedImpl(TBFeatureSyncState self, QString feature);
    static QCoro::Task<qint64> markInitializedImpl(TBFeatureSyncState self, QString feature);
    static QCoro::Task<qint64> markUninitializedImpl(TBFeatureSyncState self, QString feature);
};
