/*
 * Turns sync enumeration values into text and sorts error kinds by what can follow a failure. The
 * text overloads put a fixed type name before the value's name through one helper; the two outcome
 * enumerations of the header get that name from the switches here, the others from enumName.
 * Nothing is stored between calls.
 */
#include "data/sync/sync_enums.h"

#include "event/app_events.h"

namespace {
QString dotted(const char *prefix, const QString &name)
{
    return QString::fromLatin1(prefix) + QLatin1Char('.') + name;
}
} // namespace

QString SyncEnums::text(SyncStatus value)
{
    return dotted("SyncStatus", enumName(value));
}

QString SyncEnums::text(SyncDataDirection value)
{
    return dotted("SyncDataDirection", enumName(value));
}

QString SyncEnums::text(SyncDataCategory value)
{
    return dotted("SyncDataCategory", enumName(value));
}

QString SyncEnums::text(SyncTriggerSource value)
{
    return dotted("SyncTriggerSource", enumName(value));
}

QString SyncEnums::text(SyncErrorKind value)
{
    return dotted("SyncErrorKind", enumName(value));
}

QString SyncEnums::name(_MindMapPushBatchStatus value)
{
    switch (value) {
    case _MindMapPushBatchStatus::success: return QStringLiteral("success");
    case _MindMapPushBatchStatus::restart: return QStringLiteral("restart");
    case _MindMapPushBatchStatus::error: return QStringLiteral("error");
    }
    // A number cast to the enumeration that matches no enumerator leaves the switch and gives an
    // empty name; the text form then ends in its dot, "_MindMapPushBatchStatus.".
    return {};
}

QString SyncEnums::name(_IdentityRepairStatus value)
{
    switch (value) {
    case _IdentityRepairStatus::repaired: return QStringLiteral("repaired");
    case _IdentityRepairStatus::failed: return QStringLiteral("failed");
    case _IdentityRepairStatus::notConflict: return QStringLiteral("notConflict");
    }
    return {};
}

QString SyncEnums::text(_MindMapPushBatchStatus value)
{
    return dotted("_MindMapPushBatchStatus", name(value));
}

QString SyncEnums::text(_IdentityRepairStatus value)
{
    return dotted("_IdentityRepairStatus", name(value));
}

// No default case, so a compiler that warns about unhandled enumerators points here when a kind is
// added.
bool SyncEnums::canRetry(SyncErrorKind kind)
{
    switch (kind) {
    case SyncErrorKind::network:
    case SyncErrorKind::server:
    case SyncErrorKind::security:
    case SyncErrorKind::unknown:
        return true;
    case SyncErrorKind::none:
    case SyncErrorKind::authentication:
    case SyncErrorKind::device:
    case SyncErrorKind::storage:
    case SyncErrorKind::conflict:
    case SyncErrorKind::localData:
        return false;
    }
    return false;
}

// Not the opposite of canRetry: security is true in both, while none, authentication and storage
// are false in both.
bool SyncEnums::requiresInteraction(SyncErrorKind kind)
{
    switch (kind) {
    case SyncErrorKind::device:
    case SyncErrorKind::conflict:
    case SyncErrorKind::localData:
    case SyncErrorKind::security:
        return true;
    case SyncErrorKind::none:
    case SyncErrorKind::network:
    case SyncErrorKind::authentication:
    case SyncErrorKind::server:
    case SyncErrorKind::storage:
    case SyncErrorKind::unknown:
        return false;
    }
    return false;
}
