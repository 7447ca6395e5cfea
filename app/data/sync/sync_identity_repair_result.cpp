#include "data/sync/sync_identity_repair_result.h"

SyncIdentityRepairResult::SyncIdentityRepairResult(QMap<QString, Replacements> byKind)
{
    // Kinds without a single replacement are left out, so that a result is empty
    // exactly when it replaces nothing.
    for (auto it = byKind.cbegin(); it != byKind.cend(); ++it)
        if (!it.value().isEmpty()) m_byKind.insert(it.key(), it.value());
}
