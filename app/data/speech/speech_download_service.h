#pragma once

// The one SpeechDownload of the current user in the current account session. Acquiring
// and releasing are serialised; a change of the account session or an expired login
// releases the held object (disposed, its run stopped and awaited) before another user's
// object can touch the same folders.

#include "core/async.h"
#include "event/event_bus.h"

#include <functional>
#include <memory>
#include <optional>

class SpeechApi;
class SpeechDownload;

class SpeechDownloadService {
public:
    using Factory =
        std::function<std::shared_ptr<SpeechDownload>(std::shared_ptr<SpeechApi>, qint64 userId, std::function<bool()>)>;

    static SpeechDownloadService &instance();

    // The download object for `userId` in account session `generation`, made and
    // initialised when needed. Fails with "登录状态已变更，请重新打开语音朗读" when that
    // session is no longer the current one.
    QCoro::Task<std::shared_ptr<SpeechDownload>> acquire(std::shared_ptr<SpeechApi> api, qint64 userId, qint64 generation);

    std::shared_ptr<SpeechDownload> held() const { return m_download; }
    // Tests: how a download object is made.
    void setFactory(Factory factory) { m_factory = std::move(factory); }
    // Tests: drops the held object (released) and every state.
    QCoro::Task<> reset();

private:
    SpeechDownloadService();
    bool authorized() const;
    static bool sessionIs(qint64 userId, qint64 generation);
    QCoro::Task<> release();
    QCoro::Task<std::shared_ptr<SpeechDownload>> acquireNow(std::shared_ptr<SpeechApi> api, qint64 userId, qint64 generation);
    void onSessionEvent(std::optional<qint64> invalidGeneration);

    std::shared_ptr<SpeechDownload> m_download;
    std::optional<qint64> m_generation;
    std::optional<qint64> m_userId;
    bool m_invalidated = false;
    EventSubscription m_sessionChanged;
    EventSubscription m_tokenInvalid;
    core::Completer<void> m_tail;
    Factory m_factory;
};
