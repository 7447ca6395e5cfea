/*
 * Decides whether a push of records clashes with what the fake cloud holds for a user, and builds
 * the data of the conflict answer. conflictOf() goes through the push in order and stops at the
 * first clash, so the answer names a single record. It compares against the held rows but also
 * looks at the rest of the push, since another record in it may clear the clash. It changes
 * nothing in the store.
 */
#include "fake_service/fake_sync_conflicts.h"

#include "fake_service/fake_sync_records.h"

#include <algorithm>

namespace fake {

namespace {

using ConflictJson = nlohmann::ordered_json;

QString conflictRecordId(const ConflictJson &record)
{
    if (!record.is_object() || !record.contains("id") || !record["id"].is_string()) return QString();
    return QString::fromStdString(record["id"].get<std::string>());
}

// Reads numbers leniently, so a missing or unreadable value counts as 0: "12" gives 12, 3.9 gives
// 3, and "x" or true gives 0.
qint64 conflictInt(const ConflictJson &record, const char *key)
{
    if (!record.is_object() || !record.contains(key)) return 0;
    const auto &value = record[key];
    if (value.is_number_integer()) return value.get<qint64>();
    if (value.is_number()) return qint64(value.get<double>());
    if (value.is_string()) return QString::fromStdString(value.get<std::string>()).toLongLong();
    return 0;
}

QString conflictText(const ConflictJson &record, const char *key)
{
    if (!record.is_object() || !record.contains(key) || !record[key].is_string()) return QString();
    return QString::fromStdString(record[key].get<std::string>());
}

bool conflictIsLive(const ConflictJson &record)
{
    // A record without the field reads as 0 and so counts as live.
    return conflictInt(record, "expunged") != 1;
}

// Everything but the sync bookkeeping and the times.
bool conflictSameContent(const ConflictJson &sent, const ConflictJson &stored)
{
    static const QSet<QString> ignored = {QStringLiteral("usn"), QStringLiteral("dirty"), QStringLiteral("userId"),
                                          QStringLiteral("createdAt"), QStringLiteral("updatedAt")};
    for (auto it = sent.begin(); it != sent.end(); ++it) {
        if (ignored.contains(QString::fromStdString(it.key()))) continue;
        // Goes one way: a field that only the stored row has makes no difference. The contains()
        // check must come first, as reading a missing key of a const JSON object is undefined.
        if (!stored.contains(it.key()) || stored[it.key()] != it.value()) return false;
    }
    return true;
}

// The record of the push with that id, if the push holds one.
const ConflictJson *conflictSentWith(const ConflictJson &body, const QString &id)
{
    // The pointer leads into the push itself and is valid as long as `body` is.
    for (const auto &record : body)
        if (conflictRecordId(record) == id) return &record;
    return nullptr;
}

ConflictJson conflictReply(const QString &id)
{
    ConflictJson data;
    data["conflict"] = true;
    data["conflictId"] = id.toStdString();
    return data;
}

} // namespace

bool syncAnswersInConflictEnvelope(const QString &kind)
{
    // The envelope is used for exactly those kinds that have a row key below, so a kind added
    // there is covered here as well.
    return !syncCloudRowKey(kind).isEmpty();
}

QString syncCloudRowKey(const QString &kind)
{
    if (kind == QLatin1String("codeWordPlan")) return QStringLiteral("cloudPlan");
    if (kind == QLatin1String("characterGroup")) return QStringLiteral("cloudCharacterGroup");
    if (kind == QLatin1String("character")) return QStringLiteral("cloudCharacter");
    if (kind == QLatin1String("characterRelation")) return QStringLiteral("cloudRelation");
    if (kind == QLatin1String("foreshadow")) return QStringLiteral("cloudForeshadow");
    return QString();
}

// An empty result means no clash was found. For each record the checks run in a fixed order:
// forced conflicts, plan revisions, usn, then the pair or status rules. A record that breaks
// several rules is reported for the first.
std::optional<nlohmann::ordered_json> SyncRecords::conflictOf(qint64 userId, const QString &kind,
                                                              const nlohmann::ordered_json &body) const
{
    const std::string cloudKey = syncCloudRowKey(kind).toStdString();
    const QList<ConflictJson> held = records(userId, kind);
    std::optional<ConflictJson> found;

    for (const auto &record : body) {
        const QString id = conflictRecordId(record);
        const std::optional<ConflictJson> stored = this->record(userId, kind, id);

        // Comes before the real rules, so a test can force a conflict on a record that would pass.
        // The cloud row is added only if there is one.
        if (conflictFaults.alwaysConflicting.contains(id)) {
            found = conflictReply(id);
            if (stored) (*found)[cloudKey] = *stored;
            break;
        }

        if (kind == QLatin1String("codeWordPlan")) {
            const QString series = conflictText(record, "seriesId");
            const qint64 revision = conflictInt(record, "revision");
            qint64 highest = 0;
            std::optional<ConflictJson> holder;
            for (const auto &other : held) {
                if (conflictText(other, "seriesId") != series) continue;
                // Taken before the skips below, so the record's own stored revision counts too.
                // With revisions 1, 2 and 3 held, a new plan sent as 2 clashes and is offered 4.
                highest = std::max(highest, conflictInt(other, "revision"));
                const QString otherId = conflictRecordId(other);
                if (otherId == id || conflictInt(other, "revision") != revision) continue;
                // The push may move that plan to another revision itself.
                const ConflictJson *moved = conflictSentWith(body, otherId);
                // Lets two plans swap revisions in one push: with A going from 1 to 2 and B from 2
                // to 1, neither blocks the other.
                if (moved && conflictInt(*moved, "revision") != revision) continue;
                // No break here, because the loop must see the whole series to find the highest
                // revision.
                holder = other;
            }
            if (holder) {
                found = conflictReply(id);
                (*found)["conflictType"] = "revision";
                (*found)["nextRevision"] = conflictFaults.nextRevision.value_or(ConflictJson(highest + 1));
                (*found)[cloudKey] = *holder;
                break;
            }
        }

        const qint64 sentUsn = conflictInt(record, "usn");
        // An older usn alone is no conflict. With 3 sent and 5 stored, a changed name clashes, but
        // the same content passes, so a push repeated after it was applied goes through.
        if (stored && sentUsn < conflictInt(*stored, "usn") && !conflictSameContent(record, *stored)) {
            found = conflictReply(id);
            (*found)[cloudKey] = *stored;
            break;
        }
        // A positive usn says the record was synced before, yet the cloud has no such row. The
        // reply therefore carries no cloud row; a new record with usn 0 passes.
        if (!stored && sentUsn > 0) {
            found = conflictReply(id);
            break;
        }

        if (kind == QLatin1String("characterRelation") && conflictIsLive(record)) {
            // A set ignores the order, so a relation from A to B equals one from B to A.
            const QSet<QString> pair{conflictText(record, "characterAId"), conflictText(record, "characterBId")};
            for (const auto &other : held) {
                const QString otherId = conflictRecordId(other);
                if (otherId == id || !conflictIsLive(other)) continue;
                if (conflictText(other, "bookId") != conflictText(record, "bookId")) continue;
                if (QSet<QString>{conflictText(other, "characterAId"), conflictText(other, "characterBId")} != pair)
                    continue;
                const ConflictJson *sent = conflictSentWith(body, otherId);
                // If the same push expunges the other relation, the pair becomes free and this one
                // may take it.
                if (sent && !conflictIsLive(*sent)) continue;
                found = conflictReply(id);
                (*found)["conflictType"] = "pair";
                (*found)[cloudKey] = other;
                break;
            }
            // The break above leaves just the inner loop. Without this one, the next record could
            // overwrite the conflict found.
            if (found) break;
        }

        // Allows one plan with status 1 per user, whatever its series. Switching works when the
        // same push gives the old plan another status; sending the new plan alone clashes.
        if (kind == QLatin1String("codeWordPlan") && conflictInt(record, "status") == 1) {
            for (const auto &other : held) {
                const QString otherId = conflictRecordId(other);
                if (otherId == id || conflictInt(other, "status") != 1) continue;
                const ConflictJson *sent = conflictSentWith(body, otherId);
                if (sent && conflictInt(*sent, "status") != 1) continue;
                found = conflictReply(id);
                (*found)[cloudKey] = other;
                break;
            }
            if (found) break;
        }
    }

    if (!found) return std::nullopt;
    // Applied after the search, so these variations reach each kind of conflict, forced ones
    // included.
    if (conflictFaults.withoutConflictId) found->erase("conflictId");
    if (!conflictFaults.conflictReason.isEmpty())
        (*found)["conflictReason"] = conflictFaults.conflictReason.toStdString();
    return found;
}

} // namespace fake
