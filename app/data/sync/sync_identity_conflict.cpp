/*
 * Reads a refused upload's reply into the list of ids to repair, or into nothing. The checks run
 * from the outside in: kind and status, shape of the body, conflict type, then each id, and the
 * first that fails ends the parse without a result. The kinds and reasons it compares with are
 * built once and shared.
 */
#include "data/sync/sync_identity_conflict.h"

#include "data/sync/sync_identity_repair_util.h"
#include "entity/http/response_entity.h"

#include <QSet>

const QStringList &SyncIdentityConflict::kinds()
{
    static const QStringList all = [] {
        QStringList list = SyncIdentityRepairUtil::kinds();
        list << QStringLiteral("editorBackground");
        return list;
    }();
    return all;
}

const QStringList &SyncIdentityConflict::reasons()
{
    static const QStringList all = {QStringLiteral("ownership"), QStringLiteral("retired")};
    return all;
}

std::optional<SyncIdentityConflict> SyncIdentityRepairUtil::parseConflict(const ResponseEntity &reply,
                                                                          const QString &kind,
                                                                          const QStringList &pushedIds)
{
    if (!SyncIdentityConflict::kinds().contains(kind) || reply.status != 409) return std::nullopt;
    const core::Json &data = reply.data;
    if (!data.is_object()) return std::nullopt;
    const auto type = data.find("conflictType");
    const auto refused = data.find("dataIds");
    if (type == data.end() || !type->is_string()) return std::nullopt;
    if (refused == data.end() || !refused->is_array() || refused->empty()) return std::nullopt;

    const QString typeText = QString::fromStdString(type->get<std::string>());
    // For kind "book" the prefix is "book_id_", so "book_id_retired" leaves "retired", a listed
    // reason; "volume_id_retired" fails at the prefix.
    const QString prefix = kind + QLatin1String(SyncIdentityConflict::kTypeInfix);
    if (!typeText.startsWith(prefix) || !SyncIdentityConflict::reasons().contains(typeText.mid(prefix.size())))
        return std::nullopt;

    const QSet<QString> sent(pushedIds.cbegin(), pushedIds.cend());
    QStringList ids;
    QSet<QString> seen;
    for (const core::Json &element : *refused) {
        if (!element.is_string()) return std::nullopt;
        const QString id = QString::fromStdString(element.get<std::string>());
        if (id.isEmpty() || id.size() > SyncIdentityConflict::kMaxIdLength) return std::nullopt;
        // An id that was not sent or is named twice voids the reply: with "a" and "b" pushed,
        // ["a", "a"] gives nothing rather than "a".
        if (!sent.contains(id) || seen.contains(id)) return std::nullopt;
        seen.insert(id);
        ids << id;
    }
    return SyncIdentityConflict(std::move(ids));
}
