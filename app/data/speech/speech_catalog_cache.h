#pragma once

// The last catalogue of each user, kept in the settings store so that the speech panel
// can list packages before the service answers.

#include "core/async.h"
#include "entity/speech/speech_entities.h"

class SpeechCatalogCache {
public:
    static QString key(qint64 userId);
    // The user's cached catalogue; an empty one of that user for anything else (nothing
    // stored, bad JSON, another user's catalogue). Never fails.
    static SpeechCatalogEntity read(qint64 userId);
    static QCoro::Task<> save(SpeechCatalogEntity catalog);
};
