/*
 * Converts a memo note to and from JSON and picks the title shown for it. Thirteen members go both
 * ways through a shared table; the two visibility members are read by hand after it and never
 * written, so a round trip loses them. A blank title makes displayTitle fall back on plainText, so
 * that text has to be kept in step with the body.
 */
#include "entity/memo/memo_note_entity.h"

#include "entity/book/visibility_fields.h"

const core::JsonFields<MemoNoteEntity> &MemoNoteEntity::jsonFields()
{
    static const auto fields = core::JsonFields<MemoNoteEntity>()
        .field("id", &MemoNoteEntity::id)
        .field("userId", &MemoNoteEntity::userId)
        .field("groupId", &MemoNoteEntity::groupId)
        .field("title", &MemoNoteEntity::title)
        .field("contentDelta", &MemoNoteEntity::contentDelta)
        .field("plainText", &MemoNoteEntity::plainText)
        .field("pinnedAt", &MemoNoteEntity::pinnedAt)
        .field("usn", &MemoNoteEntity::usn)
        .field("dirty", &MemoNoteEntity::dirty)
        .field("expunged", &MemoNoteEntity::expunged)
        .field("createdAt", &MemoNoteEntity::createdAt)
        .field("updatedAt", &MemoNoteEntity::updatedAt)
        .field("deletedAt", &MemoNoteEntity::deletedAt);
    return fields;
}

QString MemoNoteEntity::displayTitle() const
{
    const QString trimmedTitle = title.trimmed();
    if (!trimmedTitle.isEmpty()) return trimmedTitle;
    const QString text = plainText.trimmed();
    if (text.isEmpty()) return QStringLiteral("无标题");
    if (text.size() <= kDisplayTitleLength) return text;
    // The text has at least 25 units here, so reading index 24 below is in range. If units 23 and
    // 24 form a pair, end drops to 23 and the whole character is left out.
    qsizetype end = kDisplayTitleLength;
    // A cut between the two halves of a pair would leave a lone high surrogate.
    if (text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate()) --end;
    return text.left(end);
}

MemoNoteEntity MemoNoteEntity::fromJson(const core::Json &map)
{
    MemoNoteEntity e;
    jsonFields().read(e, map);
    // The two visibility columns exist only in results of a query that joins them.
    e.visibilityHidden = visibility::holdsOne(map, "visibilityHidden");
    if (map.is_object()) {
        const auto it = map.find("visibilitySyncError");
        // Null or a number leaves the error text empty; the type is tested first because get
        // expects a string.
        if (it != map.end() && it->is_string()) e.visibilitySyncError = QString::fromStdString(it->get<std::string>());
    }
    return e;
}

core::Json MemoNoteEntity::toJson() const
{
    if (id.isEmpty()) throw core::JsonRequiredFieldError(QStringLiteral("id"));
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(MemoNoteEntity)
