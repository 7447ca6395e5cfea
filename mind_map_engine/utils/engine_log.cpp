/*
 * One process-wide sink sits behind a mutex; setEngineLog replaces it and engineLog copies it out.
 */
#include "mind_map_engine/utils/engine_log.h"

#include <QDebug>

#include <mutex>

namespace mind_map {

namespace {

struct EngineLogSink {
    std::mutex mutex;
    std::function<void(const QString &)> sink;
};

EngineLogSink &engineLogSink()
{
    static EngineLogSink s;
    return s;
}

} // namespace

void setEngineLog(std::function<void(const QString &line)> sink)
{
    EngineLogSink &s = engineLogSink();
    std::lock_guard lock(s.mutex);
    s.sink = std::move(sink);
}

void engineLog(const QString &line)
{
    std::function<void(const QString &)> sink;
    {
        // The sink is called after the lock is released, since a sink that logs again would
        // otherwise lock the same mutex twice.
        EngineLogSink &s = engineLogSink();
        std::lock_guard lock(s.mutex);
        sink = s.sink;
    }
    if (sink) {
        sink(line);
        return;
    }
    qDebug().noquote() << line;
}

} // namespace mind_map
