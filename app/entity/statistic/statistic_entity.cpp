/*
 * Ties the stored statistic record to its JSON keys and derives the focused time from the session
 * timing. Reading and writing go through one shared field table, so both directions use the same
 * keys. The focused time exists only when the validity check passes, which is what makes its
 * subtraction meaningful.
 */
#include "entity/statistic/statistic_entity.h"

const core::JsonFields<StatisticEntity> &StatisticEntity::jsonFields()
{
    // Built on the first call and shared afterwards. The partial flags and `day` have no entry, so
    // a sum written to JSON loses them.
    static const auto fields = core::JsonFields<StatisticEntity>()
                                   .field("id", &StatisticEntity::id)
                                   .field("userId", &StatisticEntity::userId)
                                   .field("inputSeconds", &StatisticEntity::inputSeconds)
                                   .field("timingVersion", &StatisticEntity::timingVersion)
                                   .field("sessionSeconds", &StatisticEntity::sessionSeconds)
                                   .field("idleSeconds", &StatisticEntity::idleSeconds)
                                   .field("inputWordCount", &StatisticEntity::inputWordCount)
                                   .field("totalInputWordCount", &StatisticEntity::totalInputWordCount)
                                   .field("usn", &StatisticEntity::usn)
                                   .field("dirty", &StatisticEntity::dirty)
                                   .field("createdAt", &StatisticEntity::createdAt)
                                   .field("updatedAt", &StatisticEntity::updatedAt);
    return fields;
}

StatisticEntity StatisticEntity::fromJson(const core::Json &map)
{
    StatisticEntity e;
    jsonFields().read(e, map);
    return e;
}

core::Json StatisticEntity::toJson() const
{
    return jsonFields().write(*this);
}

bool StatisticEntity::hasValidTiming() const
{
    // Presence is tested before the values are read, since dereferencing an empty optional is
    // undefined. An empty timingVersion compares unequal to 1.
    return timingVersion == 1 && sessionSeconds && idleSeconds && *sessionSeconds >= 0 && *idleSeconds >= 0
        && *sessionSeconds >= *idleSeconds;
}

std::optional<qint64> StatisticEntity::focusSeconds() const
{
    if (!hasValidTiming()) return std::nullopt;
    // A session of 3600 with 600 idle gives 3000; equal times give 0, not none.
    return *sessionSeconds - *idleSeconds;
}

SORV_REGISTER_JSON_RECORD(StatisticEntity)
