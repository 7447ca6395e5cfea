/*
 * Turns the event enums into their text names by using the enumerator's integer value as an index
 * into a table. The overloads differ only in their tables and share one bounds-checked lookup.
 */
#include "event/app_events.h"

namespace {
// N is deduced from the table, so the bound follows its length. With the two direction names, pull
// has value 1 and gives "pull", while a value of 2 gives a null QString instead of reading past
// the end.
template<std::size_t N>
QString pick(const char *const (&names)[N], int index)
{
    return index >= 0 && std::size_t(index) < N ? QString::fromLatin1(names[index]) : QString();
}
} // namespace

QString enumName(SyncStatus value)
{
    static const char *const names[] = {"started", "syncing", "finished", "error"};
    return pick(names, int(value));
}

QString enumName(SyncDataDirection value)
{
    static const char *const names[] = {"push", "pull"};
    return pick(names, int(value));
}

QString enumName(SyncDataCategory value)
{
    // Must keep the order of the enumerators: one inserted in the middle of the enum alone would
    // shift the names after it without a compile error.
    static const char *const names[] = {"group",     "book",           "volume",    "chapter",
                                        "statistic", "codeWordPlan",   "memoGroup", "memoNote",
                                        "memoAsset", "characterGroup", "character", "characterRelation",
                                        "foreshadow", "mindMap"};
    return pick(names, int(value));
}

QString enumName(SyncTriggerSource value)
{
    static const char *const names[] = {"manual", "automatic", "login", "retry", "recovery", "beforeExit"};
    return pick(names, int(value));
}

QString enumName(SyncErrorKind value)
{
    static const char *const names[] = {"none",     "network",  "authentication", "device",   "server",
                                        "storage",  "conflict", "localData",      "security", "unknown"};
    return pick(names, int(value));
}

QString enumName(RoomEventType value)
{
    static const char *const names[] = {"roomExit", "updateMessageList", "updateRoomInfo",
                                        "roomStartPkCountdownStart", "roomStartPkCountdownEnd"};
    return pick(names, int(value));
}
