/*
 * Converts a foreshadow to and from JSON and keeps its status, anchors and completion time
 * consistent. Status changes go through changeStatus, which clears the anchors that no longer fit
 * the new status. Clearing resets exactly the fields that hasPlantData and hasPayoffData test, so
 * those report false afterwards.
 */
#include "entity/foreshadow/book_foreshadow_entity.h"

const core::JsonFields<BookForeshadowEntity> &BookForeshadowEntity::jsonFields()
{
    static const auto fields = core::JsonFields<BookForeshadowEntity>()
        .field("id", &BookForeshadowEntity::id)
        .field("userId", &BookForeshadowEntity::userId)
        .field("bookId", &BookForeshadowEntity::bookId)
        .field("title", &BookForeshadowEntity::title)
        .field("note", &BookForeshadowEntity::note)
        .field("status", &BookForeshadowEntity::status)
        .field("plantChapterId", &BookForeshadowEntity::plantChapterId)
        .field("plantText", &BookForeshadowEntity::plantText)
        .field("plantOffsetHint", &BookForeshadowEntity::plantOffsetHint)
        .field("plantPrefix", &BookForeshadowEntity::plantPrefix)
        .field("plantSuffix", &BookForeshadowEntity::plantSuffix)
        .field("payoffChapterId", &BookForeshadowEntity::payoffChapterId)
        .field("payoffText", &BookForeshadowEntity::payoffText)
        .field("payoffOffsetHint", &BookForeshadowEntity::payoffOffsetHint)
        .field("payoffPrefix", &BookForeshadowEntity::payoffPrefix)
        .field("payoffSuffix", &BookForeshadowEntity::payoffSuffix)
        .field("completedAt", &BookForeshadowEntity::completedAt)
        .field("usn", &BookForeshadowEntity::usn)
        .field("dirty", &BookForeshadowEntity::dirty)
        .field("expunged", &BookForeshadowEntity::expunged)
        .field("createdAt", &BookForeshadowEntity::createdAt)
        .field("updatedAt", &BookForeshadowEntity::updatedAt)
        .field("deletedAt", &BookForeshadowEntity::deletedAt);
    return fields;
}

BookForeshadowEntity BookForeshadowEntity::fromJson(const core::Json &map)
{
    BookForeshadowEntity e;
    jsonFields().read(e, map);
    return e;
}

core::Json BookForeshadowEntity::toJson() const
{
    return jsonFields().write(*this);
}

QString BookForeshadowEntity::statusLabel() const
{
    if (status == 1) return QStringLiteral("待回收");
    if (status == 2) return QStringLiteral("已回收");
    return QStringLiteral("待埋下");
}

QString BookForeshadowEntity::displayTitle() const
{
    const QString trimmedTitle = title.trimmed();
    // A title of spaces counts as missing: title "  " with note " x " shows "x". Both blank gives
    // an empty text, which the caller has to handle.
    return trimmedTitle.isEmpty() ? note.trimmed() : trimmedTitle;
}

bool BookForeshadowEntity::hasPlantData() const
{
    // An offset of 0 is a real position at the start of the text, so the test is >= 0 and -1
    // stands for no offset.
    return !plantChapterId.isEmpty() || !plantText.isEmpty() || plantOffsetHint >= 0 || !plantPrefix.isEmpty() ||
           !plantSuffix.isEmpty();
}

bool BookForeshadowEntity::hasPayoffData() const
{
    return !payoffChapterId.isEmpty() || !payoffText.isEmpty() || payoffOffsetHint >= 0 ||
           !payoffPrefix.isEmpty() || !payoffSuffix.isEmpty();
}

void BookForeshadowEntity::changeStatus(qint64 newStatus, qint64 now)
{
    // Setting status 2 again therefore keeps the first completion time, even with a later `now`.
    if (newStatus == status) return;
    status = newStatus;
    if (newStatus == 2) {
        completedAt = now;
        // Returns before the clearing below, which would otherwise wipe the payoff anchor of a
        // completed foreshadow.
        return;
    }
    // Going from 2 to 1 keeps the plant anchor, drops the payoff anchor and zeroes completedAt;
    // going from 2 to 0 drops the plant anchor too.
    if (newStatus == 0) clearPlantData();
    clearPayoffData();
    completedAt = 0;
}

void BookForeshadowEntity::clearPlantData()
{
    plantChapterId.clear();
    plantText.clear();
    plantPrefix.clear();
    plantSuffix.clear();
    // Must be -1, not 0, or hasPlantData would still report data after clearing.
    plantOffsetHint = -1;
}

void BookForeshadowEntity::clearPayoffData()
{
    payoffChapterId.clear();
    payoffText.clear();
    payoffPrefix.clear();
    payoffSuffix.clear();
    payoffOffsetHint = -1;
}

SORV_REGISTER_JSON_RECORD(BookForeshadowEntity)
