#include "data/pet/pet_clock.h"

#include "core/clock.h"
#include "core/singletons.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"

#include <QDate>
#include <QUuid>

#include <memory>

namespace {

// One per process run: its id, its start on the wall clock and the monotonic reading
// it counts from.
struct ProcessClock {
    QString id;
    qint64 start = 0;
    qint64 monotonicBase = 0;
};

std::unique_ptr<ProcessClock> &processClockSlot()
{
    static std::unique_ptr<ProcessClock> slot;
    return slot;
}

const ProcessClock &processClock()
{
    static const bool registered = core::registerSingletonReset([] { processClockSlot().reset(); });
    Q_UNUSED(registered);
    auto &slot = processClockSlot();
    if (!slot) {
        slot = std::make_unique<ProcessClock>();
        const core::Clock &clock = core::Clock::instance();
        slot->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        slot->start = clock.nowMs();
        slot->monotonicBase = clock.monotonicMs();
    }
    return *slot;
}

constexpr qint64 kDayMs = 86400000;
constexpr qint64 kUtc8Ms = 8 * 3600 * 1000;

} // namespace

PetClock::PetClock()
{
    const ProcessClock &process = processClock();
    m_clockId = process.id;
    m_processStartedAt = process.start;
}

qint64 PetClock::monotonic() const
{
    return core::Clock::instance().monotonicMs() - processClock().monotonicBase;
}

void PetClock::attach(qint64 anchorTime, const QString &anchorId, qint64 serverTime)
{
    m_anchorTime = anchorTime;
    m_anchorId = anchorId;
    m_serverTime = serverTime;
    m_attachedMonotonic = monotonic();
}

core::Json PetClock::calibration() const
{
    core::Json out = core::Json::object();
    out["clockId"] = m_clockId.toStdString();
    out["anchorId"] = m_anchorId.toStdString();
    out["anchorTime"] = m_anchorTime;
    out["localToServerOffset"] = m_serverTime - m_attachedMonotonic - m_processStartedAt;
    return out;
}

QString PetClock::day(qint64 ms)
{
    // Whole days since the epoch in UTC+8, rounded down also before 1970.
    const qint64 shifted = ms + kUtc8Ms;
    qint64 days = shifted / kDayMs;
    if (shifted % kDayMs < 0) --days;
    return QDate(1970, 1, 1).addDays(days).toString(Qt::ISODate);
}

QString PetClockStore::key(qint64 userId, const QString &deviceId, const QString &clockId)
{
    return QStringLiteral("pet.clock.%1.%2.%3").arg(userId).arg(deviceId, clockId);
}

QCoro::Task<> PetClockStore::remember(qint64 userId, QString deviceId, PetClock clock)
{
    if (!clock.hasAnchor()) co_return;
    const QString k = key(userId, deviceId, clock.clockId());
    HiveUtil hive;
    if (hive.containsKey(k)) co_return;
    const QString text = QString::fromStdString(clock.calibration().dump());
    co_await hive.setString(k, text);
}

std::optional<core::Json> PetClockStore::read(qint64 userId, const QString &deviceId, const QString &clockId)
{
    if (clockId.isEmpty()) return std::nullopt;
    const auto stored = HiveUtil().value(key(userId, deviceId, clockId));
    if (!stored || stored->type() != HiveValue::Type::String) return std::nullopt;
    const std::string text = std::get<QString>(stored->storage()).toStdString();
    core::Json parsed = core::Json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

QCoro::Task<> PetClockStore::prune(qint64 userId, QString clockId, QSet<QString> references)
{
    const QString prefix = QStringLiteral("pet.clock.%1.").arg(userId);
    const QString runningSuffix = QLatin1Char('.') + clockId;
    HiveUtil hive;
    const QStringList keys = hive.keysWithPrefix(prefix);
    for (const QString &k : keys) {
        if (!clockId.isEmpty() && k.endsWith(runningSuffix)) continue;
        if (references.contains(k.mid(prefix.size()))) continue;
        co_await hive.remove(k);
    }
}
