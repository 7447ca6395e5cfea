#pragma once

// The speech service: the user's voice package catalogue, download orders and their
// outcome reports, under /app/speech/. Holds no state. Every failure is a StateError with
// the text to show; a reply that arrives after the account session changed is never used.

#include "core/async.h"
#include "core/json/json.h"
#include "entity/speech/speech_entities.h"

#include <QString>

#include <optional>

class SpeechApi {
public:
    // The platform the catalogue and the orders name (this build's platform).
    static constexpr const char *kPlatform = "linux";

    virtual ~SpeechApi() = default;

    // The application's version as the service is told it.
    static QString clientVersion();

    virtual QCoro::Task<SpeechCatalogEntity> catalog();
    // `task` is the whole download task record; the request is signed.
    virtual QCoro::Task<SpeechDownloadEntity> create(core::Json task);
    // `action` is "complete" or "failure"; `error` and `sha256` go into the body only when given.
    virtual QCoro::Task<SpeechDownloadEntity> task(QString orderNo, QString action, QString installationId,
                                                   std::optional<QString> error, std::optional<QString> sha256);

protected:
    // The reply's data object (an empty object when it is not one).
    virtual QCoro::Task<core::Json> request(QString path, core::Json body, core::Json query, bool sign);
};
