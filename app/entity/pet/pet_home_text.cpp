#include "entity/pet/pet_home_text.h"

#include "core/json/json_nesting.h"
#include "core/json/json_text_cursor.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace {

using core::JsonTextCursor;
using PetTextKind = JsonTextCursor::Kind;

template<typename R>
class PetTextFields;
template<typename R>
const PetTextFields<R> &petTextFields();
template<typename T>
    requires(!core::JsonRecord<T>)
bool petTextRead(JsonTextCursor &c, T &out);
template<typename T>
    requires core::JsonRecord<T>
bool petTextRead(JsonTextCursor &c, T &out);
template<typename T>
bool petTextRead(JsonTextCursor &c, QList<T> &out);

// One record's keys for the direct reader, in its descriptor's order. A field reader
// returns false when the value is not one it takes as it stands: the record is then
// read from its own parsed value instead.
template<typename R>
class PetTextFields {
public:
    template<typename M>
    PetTextFields &&field(const char *key, M R::*member) &&
    {
        m_entries.push_back({key, [member](R &r, JsonTextCursor &c) { return petTextRead(c, r.*member); }, false});
        return std::move(*this);
    }
    // A JSON object the record must have (the descriptor's requiredObject).
    PetTextFields &&requiredObject(const char *key, core::Json R::*member) &&
    {
        m_entries.push_back({key,
                             [member](R &r, JsonTextCursor &c) {
                                 if (c.peek() != PetTextKind::object) return false;
                                 r.*member = c.valueJson(c.position());
                                 return true;
                             },
                             true});
        return std::move(*this);
    }

    bool read(R &record, JsonTextCursor &c) const
    {
        quint64 seen = 0;
        size_t next = 0;
        for (bool more = c.firstMember(); more; more = c.nextMember()) {
            const std::string_view key = c.key();
            // Keys mostly come in the table's order.
            size_t index = next < m_entries.size() && m_entries[next].key == key ? next : m_entries.size();
            if (index == m_entries.size()) {
                for (size_t i = 0; i < m_entries.size(); ++i)
                    if (m_entries[i].key == key) {
                        index = i;
                        break;
                    }
            }
            if (index == m_entries.size()) {
                c.skipValue();
                continue;
            }
            // A key given twice reads as its last value in the document.
            if (seen & (quint64(1) << index)) return false;
            seen |= quint64(1) << index;
            if (!m_entries[index].read(record, c)) return false;
            next = index + 1;
        }
        return (seen & m_required) == m_required;
    }

    QStringList keys() const
    {
        QStringList out;
        for (const Entry &e : m_entries) out << QString::fromUtf8(e.key.data(), qsizetype(e.key.size()));
        return out;
    }

    PetTextFields &&done() &&
    {
        Q_ASSERT(m_entries.size() <= 64);
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].required) m_required |= quint64(1) << i;
        return std::move(*this);
    }

private:
    struct Entry {
        std::string_view key;
        std::function<bool(R &, JsonTextCursor &)> read;
        bool required = false;
    };
    std::vector<Entry> m_entries;
    quint64 m_required = 0;
};

template<typename R>
bool petTextReadRecord(JsonTextCursor &c, R &record)
{
    return petTextFields<R>().read(record, c);
}

// What the document reader makes of the record value that starts here: read straight
// when it reads as it stands, otherwise from its parsed value by the converter.
template<typename R>
std::optional<R> petTextConvertRecord(JsonTextCursor &c)
{
    const PetTextKind kind = c.peek();
    const char *start = c.position();
    if (kind == PetTextKind::object) {
        R record;
        if (petTextReadRecord(c, record)) return record;
    }
    const core::Json value = c.valueJson(start);
    return core::JsonConvert::convert<R>(value);
}

// A null leaves a field at its default, as the converter gives none for it.
bool petTextSkipNull(JsonTextCursor &c, PetTextKind kind)
{
    if (kind != PetTextKind::null) return false;
    c.readNull();
    return true;
}

// One value of a scalar field or list element as it stands; false for another kind.
bool petTextScalar(JsonTextCursor &c, PetTextKind kind, qint64 &out)
{
    if (kind != PetTextKind::number) return false;
    const std::optional<qint64> value = JsonTextCursor::integerOf(c.readNumber());
    if (!value) return false;
    out = *value;
    return true;
}

bool petTextScalar(JsonTextCursor &c, PetTextKind kind, double &out)
{
    if (kind != PetTextKind::number) return false;
    const std::optional<double> value = JsonTextCursor::doubleOf(c.readNumber());
    if (!value) return false;
    out = *value;
    return true;
}

bool petTextScalar(JsonTextCursor &c, PetTextKind kind, bool &out)
{
    if (kind != PetTextKind::boolean) return false;
    out = c.readBool();
    return true;
}

bool petTextScalar(JsonTextCursor &c, PetTextKind kind, QString &out)
{
    if (kind != PetTextKind::string) return false;
    out = c.readQString();
    return true;
}

template<typename T>
    requires(!core::JsonRecord<T>)
bool petTextRead(JsonTextCursor &c, T &out)
{
    const PetTextKind kind = c.peek();
    return petTextSkipNull(c, kind) || petTextScalar(c, kind, out);
}

// A nested record: one that does not read keeps the default, never failing the holder.
template<typename T>
    requires core::JsonRecord<T>
bool petTextRead(JsonTextCursor &c, T &out)
{
    if (petTextSkipNull(c, c.peek())) return true;
    if (std::optional<T> record = petTextConvertRecord<T>(c)) out = std::move(*record);
    return true;
}

// A list: null keeps the default; anything but a list, or an element that does not
// convert, fails the holder.
template<typename T>
bool petTextRead(JsonTextCursor &c, QList<T> &out)
{
    const PetTextKind kind = c.peek();
    if (petTextSkipNull(c, kind)) return true;
    if (kind != PetTextKind::array) return false;
    QList<T> list;
    for (bool more = c.firstElement(); more; more = c.nextElement()) {
        if constexpr (core::JsonRecord<T>) {
            std::optional<T> record = petTextConvertRecord<T>(c);
            if (!record) return false;
            list.push_back(std::move(*record));
        } else {
            T value{};
            if (!petTextScalar(c, c.peek(), value)) return false;
            list.push_back(std::move(value));
        }
    }
    out = std::move(list);
    return true;
}

// The tables: the same keys, in the same order, as each record's own descriptor.

template<>
const PetTextFields<PetItemEntity> &petTextFields<PetItemEntity>()
{
    using E = PetItemEntity;
    static const auto fields = PetTextFields<E>()
                                   .field("giftableQuantity", &E::giftableQuantity)
                                   .field("id", &E::id)
                                   .field("itemType", &E::itemType)
                                   .field("name", &E::name)
                                   .field("effectValue", &E::effectValue)
                                   .field("quantity", &E::quantity)
                                   .field("priceGold", &E::priceGold)
                                   .field("stock", &E::stock)
                                   .field("orderNo", &E::orderNo)
                                   .done();
    return fields;
}

template<>
const PetTextFields<PetOutfitEntity> &petTextFields<PetOutfitEntity>()
{
    using E = PetOutfitEntity;
    static const auto fields = PetTextFields<E>()
                                   .field("requiredWritingWeeks", &E::requiredWritingWeeks)
                                   .field("unlockHint", &E::unlockHint)
                                   .field("code", &E::code)
                                   .field("name", &E::name)
                                   .field("slot", &E::slot)
                                   .field("theme", &E::theme)
                                   .field("priceGold", &E::priceGold)
                                   .field("available", &E::available)
                                   .field("owned", &E::owned)
                                   .field("equipped", &E::equipped)
                                   .field("purchasedAt", &E::purchasedAt)
                                   .field("paidGold", &E::paidGold)
                                   .field("orderNo", &E::orderNo)
                                   .done();
    return fields;
}

template<>
const PetTextFields<PetEquipmentEntity> &petTextFields<PetEquipmentEntity>()
{
    using E = PetEquipmentEntity;
    static const auto fields =
        PetTextFields<E>().field("head", &E::head).field("chest", &E::chest).field("version", &E::version).done();
    return fields;
}

template<>
const PetTextFields<PetNestEntity> &petTextFields<PetNestEntity>()
{
    using E = PetNestEntity;
    static const auto fields = PetTextFields<E>()
                                   .field("requiredWritingWeeks", &E::requiredWritingWeeks)
                                   .field("unlockHint", &E::unlockHint)
                                   .field("code", &E::code)
                                   .field("name", &E::name)
                                   .field("unlockType", &E::unlockType)
                                   .field("stageName", &E::stageName)
                                   .field("source", &E::source)
                                   .field("theme", &E::theme)
                                   .field("orderNo", &E::orderNo)
                                   .field("requiredStage", &E::requiredStage)
                                   .field("priceGold", &E::priceGold)
                                   .field("sort", &E::sort)
                                   .field("paidGold", &E::paidGold)
                                   .field("acquiredAt", &E::acquiredAt)
                                   .field("unlocked", &E::unlocked)
                                   .field("available", &E::available)
                                   .field("owned", &E::owned)
                                   .field("selected", &E::selected)
                                   .done();
    return fields;
}

template<>
const PetTextFields<PetNestSelectionEntity> &petTextFields<PetNestSelectionEntity>()
{
    using E = PetNestSelectionEntity;
    static const auto fields = PetTextFields<E>().field("code", &E::code).field("version", &E::version).done();
    return fields;
}

template<>
const PetTextFields<PetKeepsakeRewardEntity> &petTextFields<PetKeepsakeRewardEntity>()
{
    using E = PetKeepsakeRewardEntity;
    static const auto fields = PetTextFields<E>()
                                   .field("key", &E::key)
                                   .field("title", &E::title)
                                   .field("requirement", &E::requirement)
                                   .field("progressText", &E::progressText)
                                   .field("code", &E::code)
                                   .field("group", &E::group)
                                   .field("theme", &E::theme)
                                   .field("originalItemName", &E::originalItemName)
                                   .field("replacementNote", &E::replacementNote)
                                   .field("missingCodes", &E::missingCodes)
                                   .field("progress", &E::progress)
                                   .field("current", &E::current)
                                   .field("target", &E::target)
                                   .field("requiredDays", &E::requiredDays)
                                   .field("ageDays", &E::ageDays)
                                   .field("fallback", &E::fallback)
                                   .field("itemType", &E::itemType)
                                   .field("itemName", &E::itemName)
                                   .field("quantity", &E::quantity)
                                   .field("effectValue", &E::effectValue)
                                   .field("grantedAt", &E::grantedAt)
                                   .done();
    return fields;
}

template<>
const PetTextFields<PetStoryChapterEntity> &petTextFields<PetStoryChapterEntity>()
{
    using E = PetStoryChapterEntity;
    static const auto fields = PetTextFields<E>()
                                   .field("requiredWritingDays", &E::requiredWritingDays)
                                   .field("writingDays", &E::writingDays)
                                   .field("code", &E::code)
                                   .field("title", &E::title)
                                   .field("theme", &E::theme)
                                   .field("completed", &E::completed)
                                   .field("total", &E::total)
                                   .field("days", &E::days)
                                   .field("unlocked", &E::unlocked)
                                   .field("current", &E::current)
                                   .done();
    return fields;
}

template<>
const PetTextFields<PetRecordEntity> &petTextFields<PetRecordEntity>()
{
    using E = PetRecordEntity;
    static const auto fields = PetTextFields<E>()
                                   .field("eventId", &E::eventId)
                                   .field("kind", &E::kind)
                                   .field("occurredAt", &E::occurredAt)
                                   .requiredObject("detail", &E::detail)
                                   .done();
    return fields;
}

template<>
const PetTextFields<PetSocialSummaryEntity> &petTextFields<PetSocialSummaryEntity>()
{
    using E = PetSocialSummaryEntity;
    static const auto fields = PetTextFields<E>()
                                   .field("allowGifts", &E::allowGifts)
                                   .field("giftWeeklyLimit", &E::giftWeeklyLimit)
                                   .field("giftsRemaining", &E::giftsRemaining)
                                   .field("allowVisits", &E::allowVisits)
                                   .field("allowFeed", &E::allowFeed)
                                   .field("noticeEnabled", &E::noticeEnabled)
                                   .field("unreadVisitors", &E::unreadVisitors)
                                   .field("readCursor", &E::readCursor)
                                   .field("freeDailyLimit", &E::freeDailyLimit)
                                   .field("freeFeeds", &E::freeFeeds)
                                   .field("paidFeeds", &E::paidFeeds)
                                   .field("playRemaining", &E::playRemaining)
                                   .field("feedGold", &E::feedGold)
                                   .field("feedAmount", &E::feedAmount)
                                   .field("feedWords", &E::feedWords)
                                   .field("snackAvailable", &E::snackAvailable)
                                   .done();
    return fields;
}

template<>
const PetTextFields<PetStateEntity> &petTextFields<PetStateEntity>()
{
    using E = PetStateEntity;
    static const auto fields = PetTextFields<E>()
                                   .field("name", &E::name)
                                   .field("at", &E::at)
                                   .field("hatchedAt", &E::hatchedAt)
                                   .field("diedAt", &E::diedAt)
                                   .field("health", &E::health)
                                   .field("satiety", &E::satiety)
                                   .field("mood", &E::mood)
                                   .field("growth", &E::growth)
                                   .field("companionWords", &E::companionWords)
                                   .field("protectedUntil", &E::protectedUntil)
                                   .field("strokeDay", &E::strokeDay)
                                   .field("taskStartedAt", &E::taskStartedAt)
                                   .field("taskDays", &E::taskDays)
                                   .field("taskWords", &E::taskWords)
                                   .field("taskRequiredDays", &E::taskRequiredDays)
                                   .field("taskDayWords", &E::taskDayWords)
                                   .field("taskWordDay", &E::taskWordDay)
                                   .field("taskLastDay", &E::taskLastDay)
                                   .requiredObject("milestones", &E::milestones)
                                   .done();
    return fields;
}

template<>
const PetTextFields<PetRulesEntity> &petTextFields<PetRulesEntity>()
{
    using E = PetRulesEntity;
    static const auto fields = PetTextFields<E>()
                                   .field("firstTierMood", &E::firstTierMood)
                                   .field("growthByTier", &E::growthByTier)
                                   .field("hatchWords", &E::hatchWords)
                                   .field("feedWords", &E::feedWords)
                                   .field("moodWords", &E::moodWords)
                                   .field("growthWords", &E::growthWords)
                                   .field("dailySatiety", &E::dailySatiety)
                                   .field("dailyMood", &E::dailyMood)
                                   .field("strokeMood", &E::strokeMood)
                                   .field("reviveGold", &E::reviveGold)
                                   .field("reviveWords", &E::reviveWords)
                                   .field("reviveDays", &E::reviveDays)
                                   .done();
    return fields;
}

template<>
const PetTextFields<PetProgressEntity> &petTextFields<PetProgressEntity>()
{
    using E = PetProgressEntity;
    static const auto fields = PetTextFields<E>()
                                   .field("stage", &E::stage)
                                   .field("stageName", &E::stageName)
                                   .field("growth", &E::growth)
                                   .field("stageFloor", &E::stageFloor)
                                   .field("nextGrowth", &E::nextGrowth)
                                   .field("remaining", &E::remaining)
                                   .field("nextName", &E::nextName)
                                   .field("companionWords", &E::companionWords)
                                   .field("memoryCount", &E::memoryCount)
                                   .field("latestId", &E::latestId)
                                   .field("readId", &E::readId)
                                   .field("unreadCount", &E::unreadCount)
                                   .field("stages", &E::stages)
                                   .done();
    return fields;
}

template<>
const PetTextFields<PetWeeklyWritingEntity> &petTextFields<PetWeeklyWritingEntity>()
{
    using E = PetWeeklyWritingEntity;
    static const auto fields = PetTextFields<E>()
                                   .field("writingDays", &E::writingDays)
                                   .field("available", &E::available)
                                   .field("weekStart", &E::weekStart)
                                   .field("weekEnd", &E::weekEnd)
                                   .field("todayIndex", &E::todayIndex)
                                   .field("dailyWords", &E::dailyWords)
                                   .field("requiredDays", &E::requiredDays)
                                   .field("qualifiedMask", &E::qualifiedMask)
                                   .field("dayWords", &E::dayWords)
                                   .field("completedDays", &E::completedDays)
                                   .field("completedWeeks", &E::completedWeeks)
                                   .field("grantedAt", &E::grantedAt)
                                   .field("rewardName", &E::rewardName)
                                   .field("rewardQuantity", &E::rewardQuantity)
                                   .field("previousCompletedDays", &E::previousCompletedDays)
                                   .field("previousGrantedAt", &E::previousGrantedAt)
                                   .field("milestones", &E::milestones)
                                   .done();
    return fields;
}

template<>
const PetTextFields<PetBoardingEntity> &petTextFields<PetBoardingEntity>()
{
    using E = PetBoardingEntity;
    static const auto fields = PetTextFields<E>()
                                   .field("id", &E::id)
                                   .field("active", &E::active)
                                   .field("startedAt", &E::startedAt)
                                   .field("durationMillis", &E::durationMillis)
                                   .field("remainingMillis", &E::remainingMillis)
                                   .field("expectedEndAt", &E::expectedEndAt)
                                   .field("endedAt", &E::endedAt)
                                   .field("endReason", &E::endReason)
                                   .done();
    return fields;
}

template<>
const PetTextFields<PetBoardingPlanEntity> &petTextFields<PetBoardingPlanEntity>()
{
    using E = PetBoardingPlanEntity;
    static const auto fields = PetTextFields<E>()
                                   .field("code", &E::code)
                                   .field("name", &E::name)
                                   .field("days", &E::days)
                                   .field("durationMillis", &E::durationMillis)
                                   .field("priceGold", &E::priceGold)
                                   .field("available", &E::available)
                                   .done();
    return fields;
}

template<>
const PetTextFields<PetStoryChoiceEntity> &petTextFields<PetStoryChoiceEntity>()
{
    using E = PetStoryChoiceEntity;
    static const auto fields = PetTextFields<E>().field("code", &E::code).field("text", &E::text).done();
    return fields;
}

template<>
const PetTextFields<PetStoryEntity> &petTextFields<PetStoryEntity>()
{
    using E = PetStoryEntity;
    static const auto fields = PetTextFields<E>()
                                   .field("code", &E::code)
                                   .field("title", &E::title)
                                   .field("text", &E::text)
                                   .field("art", &E::art)
                                   .field("choices", &E::choices)
                                   .done();
    return fields;
}

template<>
const PetTextFields<PetHomeEntity> &petTextFields<PetHomeEntity>()
{
    using E = PetHomeEntity;
    static const auto fields = PetTextFields<E>()
                                   .field("weeklyWriting", &E::weeklyWriting)
                                   .field("pendingStory", &E::pendingStory)
                                   .field("keepsakeRewards", &E::keepsakeRewards)
                                   .field("upcomingGoals", &E::upcomingGoals)
                                   .field("storyChapters", &E::storyChapters)
                                   .field("returnGreeting", &E::returnGreeting)
                                   .field("storyHint", &E::storyHint)
                                   .field("nest", &E::nest)
                                   .field("nests", &E::nests)
                                   .field("progress", &E::progress)
                                   .field("boarding", &E::boarding)
                                   .field("boardingPlans", &E::boardingPlans)
                                   .field("outfits", &E::outfits)
                                   .field("equipment", &E::equipment)
                                   .field("social", &E::social)
                                   .field("serverTime", &E::serverTime)
                                   .field("stateVersion", &E::stateVersion)
                                   .field("ruleVersion", &E::ruleVersion)
                                   .field("assetVersion", &E::assetVersion)
                                   .field("status", &E::status)
                                   .field("rules", &E::rules)
                                   .field("pet", &E::pet)
                                   .field("hatchWords", &E::hatchWords)
                                   .field("todayWords", &E::todayWords)
                                   .field("todayCareWords", &E::todayCareWords)
                                   .field("todayProcessedMask", &E::todayProcessedMask)
                                   .field("todayRewardMask", &E::todayRewardMask)
                                   .field("nextGoal", &E::nextGoal)
                                   .field("gold", &E::gold)
                                   .field("inventory", &E::inventory)
                                   .field("goods", &E::goods)
                                   .field("history", &E::history)
                                   .done();
    return fields;
}

} // namespace

std::optional<PetHomeEntity> petHomeFromTextDirect(std::string_view text)
{
    // The parser passes over a byte order mark; this reader leaves such a text to it.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
    JsonTextCursor cursor(text.data(), text.data() + text.size());
    try {
        if (cursor.peek() != PetTextKind::object) return std::nullopt;
        PetHomeEntity home;
        if (!petTextReadRecord(cursor, home) || !cursor.atEnd()) return std::nullopt;
        return home;
    } catch (const core::JsonTextError &) {
        return std::nullopt;
    }
}

PetHomeEntity petHomeFromText(std::string_view text)
{
    // Copying, writing or reading a value recurses once per level.
    if (core::jsonTextNestsDeeperThan(text.data(), qsizetype(text.size()), core::JsonConvert::kMaxNesting))
        throw core::JsonRecordError("宠物小院缓存嵌套过深");
    if (std::optional<PetHomeEntity> home = petHomeFromTextDirect(text)) return std::move(*home);
    return PetHomeEntity::fromJson(core::Json::parse(text.begin(), text.end()));
}

QHash<QString, QStringList> petHomeTextReaderKeys()
{
    QHash<QString, QStringList> keys;
    const auto add = [&keys](const char *name, QStringList list) { keys.insert(QString::fromUtf8(name), std::move(list)); };
    add(PetItemEntity::jsonTypeName, petTextFields<PetItemEntity>().keys());
    add(PetOutfitEntity::jsonTypeName, petTextFields<PetOutfitEntity>().keys());
    add(PetEquipmentEntity::jsonTypeName, petTextFields<PetEquipmentEntity>().keys());
    add(PetNestEntity::jsonTypeName, petTextFields<PetNestEntity>().keys());
    add(PetNestSelectionEntity::jsonTypeName, petTextFields<PetNestSelectionEntity>().keys());
    add(PetKeepsakeRewardEntity::jsonTypeName, petTextFields<PetKeepsakeRewardEntity>().keys());
    add(PetStoryChapterEntity::jsonTypeName, petTextFields<PetStoryChapterEntity>().keys());
    add(PetRecordEntity::jsonTypeName, petTextFields<PetRecordEntity>().keys());
    add(PetSocialSummaryEntity::jsonTypeName, petTextFields<PetSocialSummaryEntity>().keys());
    add(PetStateEntity::jsonTypeName, petTextFields<PetStateEntity>().keys());
    add(PetRulesEntity::jsonTypeName, petTextFields<PetRulesEntity>().keys());
    add(PetProgressEntity::jsonTypeName, petTextFields<PetProgressEntity>().keys());
    add(PetWeeklyWritingEntity::jsonTypeName, petTextFields<PetWeeklyWritingEntity>().keys());
    add(PetBoardingEntity::jsonTypeName, petTextFields<PetBoardingEntity>().keys());
    add(PetBoardingPlanEntity::jsonTypeName, petTextFields<PetBoardingPlanEntity>().keys());
    add(PetStoryChoiceEntity::jsonTypeName, petTextFields<PetStoryChoiceEntity>().keys());
    add(PetStoryEntity::jsonTypeName, petTextFields<PetStoryEntity>().keys());
    add(PetHomeEntity::jsonTypeName, petTextFields<PetHomeEntity>().keys());
    return keys;
}
