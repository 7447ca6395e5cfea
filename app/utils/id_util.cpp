/*
 * Hands out record ids, taken from an installed source function when there is one and otherwise
 * from Qt's random UUIDs; the source sits in one process-wide slot whose mutex guards both reading
 * and replacing it.
 */
#include "utils/id_util.h"

#include "core/singletons.h"

#include <QRandomGenerator>
#include <QUuid>

#include <memory>
#include <mutex>

namespace {

struct IdSourceSlot {
    std::mutex mutex;
    IDUtil::Source source;
};

IdSourceSlot &idSourceSlot()
{
    static IdSourceSlot slot;
    return slot;
}

// Every test case starts with the random source.
const bool kIdSourceReset = core::registerSingletonReset([] { IDUtil::setSourceForTesting({}); });

} // namespace

QString IDUtil::getId()
{
    IdSourceSlot &slot = idSourceSlot();
    {
        std::lock_guard<std::mutex> guard(slot.mutex);
        // The source runs under the lock, so it must not call getId or setSourceForTesting itself:
        // one thread cannot lock a std::mutex twice.
        if (slot.source) return slot.source();
    }
    // QUuid draws version-4 UUIDs from the system's secure random source.
    return QUuid::createUuid().toString(QUuid::Id128);
}

void IDUtil::setSourceForTesting(Source source)
{
    IdSourceSlot &slot = idSourceSlot();
    std::lock_guard<std::mutex> guard(slot.mutex);
    slot.source = std::move(source);
}

IDUtil::Source IDUtil::seededSource(quint64 seed)
{
    auto generator = std::make_shared<QRandomGenerator64>(seed);
    return [generator]() {
        // 128 random bits with the version (4) and variant (10xx) bits of a UUID.
        quint64 high = generator->generate();
        quint64 low = generator->generate();
        // For example, last digits ABCD in high become 4BCD, and a first digit F (1111) in low
        // becomes B (1011).
        high = (high & ~quint64(0xF000)) | quint64(0x4000);
        low = (low & ~(quint64(0xC) << 60)) | (quint64(0x8) << 60);
        return QStringLiteral("%1%2").arg(high, 16, 16, QLatin1Char('0')).arg(low, 16, 16, QLatin1Char('0'));
    };
}

IDUtil::Source IDUtil::scriptedSource(QStringList ids, quint64 seed)
{
    // Held by shared pointer because std::function copies its target: all copies of the source
    // then take from one queue.
    auto queue = std::make_shared<QStringList>(std::move(ids));
    auto rest = std::make_shared<Source>(seededSource(seed));
    return [queue, rest]() { return queue->isEmpty() ? (*rest)() : queue->takeFirst(); };
}
