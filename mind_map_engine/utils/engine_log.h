#pragma once

// Where the engine's debug lines go (a refused link, an edit that failed inside an event
// handler): the embedder hands in its own log once; until then, and in the engine's own
// tests, they go to Qt's debug output.

#include <QString>

#include <functional>

namespace mind_map {

void setEngineLog(std::function<void(const QString &line)> sink);
void engineLog(const QString &line);

} // namespace mind_map
