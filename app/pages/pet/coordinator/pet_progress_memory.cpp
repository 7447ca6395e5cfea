/*
 * Turns successive homes from the service into at most one line of news each, by comparing a home
 * with what the memory already holds. `load` fills the memory from the settings store, or takes
 * the present home as a silent baseline. After that each `record` compares first, takes the home
 * in second and chooses the text last, so news held back by a rule counts as known and does not
 * come up later. The store then compares the memory's JSON with the last text and starts a
 * detached save when they differ.
 */
#include "pages/pet/coordinator/pet_progress_memory.h"

#include "core/async.h"
#include "data/pet/pet_clock.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/pet/courtyard/pet_line.h"
#include "pages/pet/kit/pet_json_lookup.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"

#include <stdexcept>

namespace {

bool petNeedsCare(const QString &status)
{
    return status == QLatin1String("sick") || status == QLatin1String("critical") || status == QLatin1String("dead");
}

// Anything but a number gives 0, which `record` does not count as recent; a fraction is cut off,
// so 1500.9 becomes 1500.
qint64 petMilestoneTime(const core::Json &value)
{
    if (value.is_number_integer()) return value.get<qint64>();
    if (value.is_number()) return qint64(value.get<double>());
    return 0;
}

} // namespace

// The status decides before the values, and satiety before mood: satiety 39 with mood 10 gives
// "hungry", satiety 40 with mood 39 gives "low_mood".
std::optional<QString> petFeeling(const std::optional<PetHomeEntity> &home)
{
    if (!home) return std::nullopt;
    const QString &status = home->status;
    if (status == QLatin1String("egg") || status == QLatin1String("dead") || status == QLatin1String("critical")
        || status == QLatin1String("sick"))
        return status;
    if (home->pet.satiety < 40) return QStringLiteral("hungry");
    if (home->pet.mood < 40) return QStringLiteral("low_mood");
    return QStringLiteral("well");
}

std::optional<QString> PetProgressMemory::record(const PetHomeEntity &home)
{
    // Reset on each call, so the flag speaks for this home alone, also when the method returns
    // early.
    m_stageReached = false;
    const QString today = PetClock::day(home.serverTime);
    const core::Json &milestones = home.pet.milestones;

    QStringList newKeys;
    QStringList allKeys;
    if (milestones.is_object()) {
        for (auto it = milestones.begin(); it != milestones.end(); ++it) {
            const QString key = QString::fromStdString(it.key());
            allKeys << key;
            // These two go into `allKeys` and are remembered, but are not news here.
            if (key == QLatin1String("hatched") || key == QLatin1String("revived")) continue;
            if (!m_milestones.contains(key)) newKeys << key;
        }
    }
    // The mask belongs to one day. On the same day 1 then 3 gains 3 & ~1 = 2; on a new day the old
    // mask counts as 0, so a mask of 1 is a gain again.
    const qint64 previousMask = m_day == today ? m_rewardMask : 0;
    const qint64 gained = home.todayRewardMask & ~previousMask;
    // Reads `m_initialised` before it is set below: the first home taken in is a baseline and
    // tells nothing.
    const bool eligible = m_initialised && home.pet.hatchedAt > 0 && home.status != QLatin1String("dead");
    // Needs the same boarding id as last time, seen active then and expired now. It must be worked
    // out before the boarding fields are overwritten below.
    const bool boardingExpired = m_wasBoarding && m_boardingId == home.boarding.id && !home.boarding.active
                                 && home.boarding.endReason == QLatin1String("expired");

    // The memory takes the home in before any of the returns below, so news that is not told now,
    // for instance during boarding, is not told afterwards either.
    m_day = today;
    m_rewardMask = home.todayRewardMask;
    for (const QString &key : allKeys)
        if (!m_milestones.contains(key)) m_milestones << key;
    m_boardingId = home.boarding.id;
    m_wasBoarding = home.boarding.active;
    m_initialised = true;

    if (!eligible) return std::nullopt;
    // The end of boarding goes before milestones and rewards found in the same home; a pet that
    // needs care silences it.
    if (boardingExpired) {
        if (petNeedsCare(home.status)) return std::nullopt;
        return QStringLiteral("托管结束啦");
    }
    if (home.boarding.active || petNeedsCare(home.status)) return std::nullopt;
    if (!newKeys.isEmpty()) {
        QStringList recent;
        for (const QString &key : newKeys) {
            const qint64 t = petMilestoneTime(milestones[key.toStdString()]);
            // Leaves out milestones without a time, in the future or older than two minutes. With
            // a service time of 1000000, one at 900000 is recent and one at 870000 is not.
            if (t > 0 && t <= home.serverTime && home.serverTime - t <= kRecentMs) recent << key;
        }
        // New but old milestones end the search here, so a reward gained in the same home is not
        // told.
        if (recent.isEmpty()) return std::nullopt;
        for (const QString &key : recent)
            if (key.startsWith(QLatin1String("stage_"))) m_stageReached = true;
        // The special line needs this to be the single recent key; together with another one the
        // general line is used.
        if (recent == QStringList{QStringLiteral("writing_7_days")}) return QStringLiteral("连续码字七天");
        return QStringLiteral("记下了新的回忆");
    }
    if (gained != 0) {
        // When both bits arrive at once, a gain of 3, the basic care line wins.
        const QString first = (gained & 1) ? QStringLiteral("今日基础照料完成啦") : QStringLiteral("写作加成到账啦");
        const QString seed = today + QLatin1Char(':') + QString::number(home.todayRewardMask);
        return first + QLatin1Char('\n') + petLine(QStringLiteral("writing"), seed, 0);
    }
    return std::nullopt;
}

// Checks and reads the entries into locals and assigns the members after the last check, so a
// refused text leaves the memory as it was.
void PetProgressMemory::restore(const core::Json &stored)
{
    if (!stored.is_object()) throw std::invalid_argument("progress memory: not an object");
    const core::Json *day = petJsonField(stored, "day", &core::Json::is_string);
    if (!day) throw std::invalid_argument("progress memory: day");
    const core::Json *mask = petJsonField(stored, "rewardMask", &core::Json::is_number_integer);
    if (!mask) throw std::invalid_argument("progress memory: rewardMask");
    const core::Json *keys = petJsonField(stored, "milestones", &core::Json::is_array);
    if (!keys) throw std::invalid_argument("progress memory: milestones");
    QStringList milestones;
    for (const core::Json &key : *keys) {
        if (!key.is_string()) throw std::invalid_argument("progress memory: milestone");
        milestones << QString::fromStdString(key.get<std::string>());
    }
    QString boardingId;
    const auto boarding = stored.find("boardingId");
    if (boarding != stored.end() && !boarding->is_null()) {
        if (!boarding->is_string()) throw std::invalid_argument("progress memory: boardingId");
        boardingId = QString::fromStdString(boarding->get<std::string>());
    }
    const auto was = stored.find("wasBoarding");
    m_day = QString::fromStdString(day->get<std::string>());
    m_rewardMask = mask->get<qint64>();
    m_milestones = milestones;
    m_boardingId = boardingId;
    m_wasBoarding = was != stored.end() && was->is_boolean() && was->get<bool>();
    // A restored memory counts as a baseline, so the very next home can already bring news.
    m_initialised = true;
    m_stageReached = false;
}

core::Json PetProgressMemory::preferences() const
{
    core::Json out = core::Json::object();
    out["day"] = m_day.toStdString();
    out["rewardMask"] = m_rewardMask;
    core::Json keys = core::Json::array();
    for (const QString &key : m_milestones) keys.push_back(key.toStdString());
    out["milestones"] = keys;
    out["boardingId"] = m_boardingId.toStdString();
    out["wasBoarding"] = m_wasBoarding;
    return out;
}

QString PetProgressStore::key(qint64 userId)
{
    return QStringLiteral("pet.progress-view.") + QString::number(userId);
}

// Starts from an empty memory, so nothing of an earlier user stays. The baseline taken at the end
// is not saved here: `m_stored` is still empty, so the next `record` sees a difference and saves
// it.
void PetProgressStore::load(std::optional<qint64> userId, const std::optional<PetHomeEntity> &home)
{
    m_memory = PetProgressMemory();
    m_key = userId ? std::optional<QString>(key(*userId)) : std::nullopt;
    QString text;
    if (m_key && HiveUtil::isOpen()) {
        try {
            HiveUtil hive;
            if (hive.containsKey(*m_key)) text = hive.getString(*m_key);
        } catch (...) {
            text.clear(); // stored as another type: not a memory
        }
    }
    if (!text.isEmpty()) {
        try {
            m_memory.restore(core::Json::parse(text.toStdString()));
        } catch (...) {
            text.clear();
            m_memory = PetProgressMemory();
        }
    }
    m_stored = text;
    // Nothing usable stored: what the home shows now is known already.
    if (text.isEmpty() && home) m_memory.record(*home);
}

std::optional<QString> PetProgressStore::record(const PetHomeEntity &home)
{
    const std::optional<QString> news = m_memory.record(home);
    const QString text = QString::fromStdString(m_memory.preferences().dump());
    if (!m_key || text == m_stored) return news;
    // Set before the write ends, so an equal home recorded meanwhile starts no second save.
    m_stored = text;
    const QString storeKey = *m_key;
    const Writer writer = m_writer;
    // Has parameters instead of captures: they are copied into the coroutine's frame, which
    // outlives this call and the lambda object itself.
    auto save = [](QString key, QString value, Writer write) -> QCoro::Task<> {
        try {
            if (write) {
                QCoro::Task<> writing = write(key, value);
                co_await std::move(writing);
            } else {
                QCoro::Task<> writing = HiveUtil().setString(key, value);
                co_await std::move(writing);
            }
        } catch (...) {
            LogUtil::w(QStringLiteral("保存宠物反馈阅读位置失败"));
        }
    };
    QCoro::Task<> saving = save(storeKey, text, writer);
    core::spawnDetached(std::move(saving), QStringLiteral("PetProgressStore.save"));
    return news;
}
