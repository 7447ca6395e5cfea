/*
 * Converts the correction records, from price tier and quote through task to result and edits,
 * plus the pending record that ties a request to them. Each type has one table in jsonFields(),
 * and the macro below generates the reader and writer that use it. Shared keys link the records:
 * `tierId` joins a quote or a task to a tier, `taskId` joins a result to its task, and
 * `originalHash` appears in quote, task, result and pending record. The task type also has the two
 * status checks, the only logic here beyond conversion.
 */
#include "entity/correction/correction_entities.h"

// Defines fromJson and toJson for a type whose header declares them with these signatures. The
// reader fills a default-constructed record, so whatever read() leaves alone keeps its default.
// Every line but the last must end in a backslash, and a // comment inside the body would swallow
// the lines after it. The name is undefined after its last use.
#define SORV_CORRECTION_RECORD_IO(Type)                                                                         \
    Type Type::fromJson(const core::Json &map)                                                                 \
    {                                                                                                          \
        Type record;                                                                                           \
        jsonFields().read(record, map);                                                                        \
        return record;                                                                                         \
    }                                                                                                          \
    core::Json Type::toJson() const { return jsonFields().write(*this); }

const core::JsonFields<CorrectionTierEntity> &CorrectionTierEntity::jsonFields()
{
    // One table per type, built on the first call and shared by later ones. The order of the
    // field() calls is the order of the keys; the string is the JSON name and has to match what
    // the other side sends, whatever the member is called.
    static const auto fields = core::JsonFields<CorrectionTierEntity>()
                                   .field("tierId", &CorrectionTierEntity::tierId)
                                   .field("name", &CorrectionTierEntity::name)
                                   .field("sortOrder", &CorrectionTierEntity::sortOrder)
                                   .field("pricePer1000", &CorrectionTierEntity::pricePer1000)
                                   .field("totalFreeChars", &CorrectionTierEntity::totalFreeChars)
                                   .field("remainingFreeChars", &CorrectionTierEntity::remainingFreeChars)
                                   .field("maxChars", &CorrectionTierEntity::maxChars)
                                   .field("available", &CorrectionTierEntity::available);
    return fields;
}
SORV_CORRECTION_RECORD_IO(CorrectionTierEntity)

const core::JsonFields<CorrectionQuoteEntity> &CorrectionQuoteEntity::jsonFields()
{
    // Eight of these keys, `tierId`, `originalHash`, the three character counts, `units`,
    // `pricePer1000` and `gold`, recur in the task under the same names. The two tables are
    // separate, so renaming such a key in one leaves the other as it was.
    static const auto fields = core::JsonFields<CorrectionQuoteEntity>()
                                   .field("quoteId", &CorrectionQuoteEntity::quoteId)
                                   .field("tierId", &CorrectionQuoteEntity::tierId)
                                   .field("originalHash", &CorrectionQuoteEntity::originalHash)
                                   .field("actualChars", &CorrectionQuoteEntity::actualChars)
                                   .field("freeChars", &CorrectionQuoteEntity::freeChars)
                                   .field("paidChars", &CorrectionQuoteEntity::paidChars)
                                   .field("units", &CorrectionQuoteEntity::units)
                                   .field("pricePer1000", &CorrectionQuoteEntity::pricePer1000)
                                   .field("gold", &CorrectionQuoteEntity::gold)
                                   .field("expiresAt", &CorrectionQuoteEntity::expiresAt);
    return fields;
}
SORV_CORRECTION_RECORD_IO(CorrectionQuoteEntity)

bool CorrectionTaskEntity::isTerminal() const
{
    // Four of the six statuses listed in isKnownStatus() count as final; kQueued and kRunning are
    // left out. A new status that ends a task has to be added here as well as there.
    return hasStatus(kSucceeded) || hasStatus(kFailed) || hasStatus(kCancelled) || hasStatus(kQueueExpired);
}

// Tells whether a status string is one this code recognises. It takes the text as an argument and
// does not look at a task, so a value can be checked before it is stored. isTerminal() answers a
// different question: false from it does not show that the status is a known one.
bool CorrectionTaskEntity::isKnownStatus(const QString &value)
{
    // The braces form a list of const char pointers, so each constant must be of that type. The
    // comparison is exact and case-sensitive; a match returns at once, and text that matches none
    // of the six falls through to false.
    for (const char *known : {kQueued, kRunning, kSucceeded, kFailed, kCancelled, kQueueExpired})
        if (value == QLatin1String(known)) return true;
    return false;
}

const core::JsonFields<CorrectionTaskEntity> &CorrectionTaskEntity::jsonFields()
{
    // `status` and `accountingStatus` are two separate keys, and the status checks above are
    // written against the first kind of value only. The task has no `quoteId`; the pending record
    // is the one that holds both `quoteId` and `taskId`.
    static const auto fields = core::JsonFields<CorrectionTaskEntity>()
                                   .field("taskId", &CorrectionTaskEntity::taskId)
                                   .field("clientRequestId", &CorrectionTaskEntity::clientRequestId)
                                   .field("tierId", &CorrectionTaskEntity::tierId)
                                   .field("bookId", &CorrectionTaskEntity::bookId)
                                   .field("chapterId", &CorrectionTaskEntity::chapterId)
                                   .field("originalHash", &CorrectionTaskEntity::originalHash)
                                   .field("status", &CorrectionTaskEntity::status)
                                   .field("accountingStatus", &CorrectionTaskEntity::accountingStatus)
                                   .field("failureCode", &CorrectionTaskEntity::failureCode)
                                   .field("actualChars", &CorrectionTaskEntity::actualChars)
                                   .field("freeChars", &CorrectionTaskEntity::freeChars)
                                   .field("paidChars", &CorrectionTaskEntity::paidChars)
                                   .field("units", &CorrectionTaskEntity::units)
                                   .field("pricePer1000", &CorrectionTaskEntity::pricePer1000)
                                   .field("gold", &CorrectionTaskEntity::gold)
                                   .field("createdAt", &CorrectionTaskEntity::createdAt)
                                   .field("queueAhead", &CorrectionTaskEntity::queueAhead)
                                   .field("queueWaitSeconds", &CorrectionTaskEntity::queueWaitSeconds);
    return fields;
}
SORV_CORRECTION_RECORD_IO(CorrectionTaskEntity)

const core::JsonFields<CorrectionEditEntity> &CorrectionEditEntity::jsonFields()
{
    // `start` and `end` carry no unit of their own; the result that owns the edit has it in
    // `offsetEncoding`. An edit passed on without its result loses that information.
    static const auto fields = core::JsonFields<CorrectionEditEntity>()
                                   .field("id", &CorrectionEditEntity::id)
                                   .field("start", &CorrectionEditEntity::start)
                                   .field("end", &CorrectionEditEntity::end)
                                   .field("original", &CorrectionEditEntity::original)
                                   .field("replacement", &CorrectionEditEntity::replacement)
                                   .field("type", &CorrectionEditEntity::type);
    return fields;
}
SORV_CORRECTION_RECORD_IO(CorrectionEditEntity)

const core::JsonFields<CorrectionResultEntity> &CorrectionResultEntity::jsonFields()
{
    // `offsetEncoding` applies to all the edits, and it matters because QString counts UTF-16
    // units: a character outside the basic plane takes 2 of them, but is 1 code point and 4 bytes
    // in UTF-8. Offsets in another unit have to be converted before they index a QString.
    static const auto fields = core::JsonFields<CorrectionResultEntity>()
                                   .field("taskId", &CorrectionResultEntity::taskId)
                                   .field("chapterId", &CorrectionResultEntity::chapterId)
                                   .field("originalHash", &CorrectionResultEntity::originalHash)
                                   .field("offsetEncoding", &CorrectionResultEntity::offsetEncoding)
                                   .field("edits", &CorrectionResultEntity::edits);
    return fields;
}
SORV_CORRECTION_RECORD_IO(CorrectionResultEntity)

const core::JsonFields<CorrectionPendingEntity> &CorrectionPendingEntity::jsonFields()
{
    // Joins the steps of one request: `quoteId` leads to the quote, `clientRequestId` and `taskId`
    // to the task, and `userId` is found in no other table here. `cancelRequested` is a separate
    // flag, not a task status, so setting it does not make isTerminal() true.
    static const auto fields = core::JsonFields<CorrectionPendingEntity>()
                                   .field("userId", &CorrectionPendingEntity::userId)
                                   .field("clientRequestId", &CorrectionPendingEntity::clientRequestId)
                                   .field("quoteId", &CorrectionPendingEntity::quoteId)
                                   .field("taskId", &CorrectionPendingEntity::taskId)
                                   .field("bookId", &CorrectionPendingEntity::bookId)
                                   .field("chapterId", &CorrectionPendingEntity::chapterId)
                                   .field("originalHash", &CorrectionPendingEntity::originalHash)
                                   .field("cancelRequested", &CorrectionPendingEntity::cancelRequested);
    return fields;
}
SORV_CORRECTION_RECORD_IO(CorrectionPendingEntity)

#undef SORV_CORRECTION_RECORD_IO

SORV_REGISTER_JSON_RECORD(CorrectionTierEntity)
SORV_REGISTER_JSON_RECORD(CorrectionQuoteEntity)
SORV_REGISTER_JSON_RECORD(CorrectionTaskEntity)
SORV_REGISTER_JSON_RECORD(CorrectionEditEntity)
SORV_REGISTER_JSON_RECORD(CorrectionResultEntity)
SORV_REGISTER_JSON_RECORD(CorrectionPendingEntity)
