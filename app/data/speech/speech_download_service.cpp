/*
 * Keeps at most one SpeechDownload, bound to an account session generation and a user id, and
 * hands it out while that login lasts. Acquires and event-driven releases queue on m_tail: each
 * swaps in its own completer, waits for the previous one and completes its own at the end. The
 * session is checked again after waits, since the login can change during any of them. Account and
 * token events lead through onSessionEvent to release, which disposes the object and waits for its
 * run.
 */
#include "data/speech/speech_download_service.h"

#include "data/account/account.h"
#include "data/speech/speech_download.h"
#include "event/app_events.h"
#include "event/token_invalid_event.h"
#include "utils/state_error.h"

namespace {

QString speechSessionChanged()
{
    return SpeechDownload::loginChangedMessage();
}

} // namespace

SpeechDownloadService &SpeechDownloadService::instance()
{
    static SpeechDownloadService service;
    return service;
}

SpeechDownloadService::SpeechDownloadService()
{
    // The first acquire waits on this completer, so it must start out completed or that call would
    // never get past its wait.
    m_tail.complete();
    m_factory = [](std::shared_ptr<SpeechApi> api, qint64 userId, std::function<bool()> check) {
        return std::make_shared<SpeechDownload>(std::move(api), userId, std::move(check));
    };
}

bool SpeechDownloadService::sessionIs(qint64 userId, qint64 generation)
{
    const Account &account = Account::instance();
    // The generation alone is not enough: the account must also be ready for it, logged in and
    // hold a user, which is tested before its id is read.
    return account.sessionGeneration() == generation && account.isReadyForGeneration(generation) && account.isLogin() &&
           account.user() && account.user()->userId == userId;
}

bool SpeechDownloadService::authorized() const
{
    // An expired token sets m_invalidated although the account may still report the same session,
    // so both are needed.
    return m_generation && m_userId && !m_invalidated && sessionIs(*m_userId, *m_generation);
}

QCoro::Task<std::shared_ptr<SpeechDownload>> SpeechDownloadService::acquire(std::shared_ptr<SpeechApi> api, qint64 userId,
                                                                            qint64 generation)
{
    // Every acquire and release waits for the ones before it, successful or not.
    core::Completer<void> mine;
    // No co_await stands between reading the tail and replacing it, so callers queue in the order
    // they call.
    const core::Completer<void> previous = m_tail;
    m_tail = mine;
    try {
        co_await previous;
    } catch (...) {
    }
    try {
        QCoro::Task<std::shared_ptr<SpeechDownload>> acquiring = acquireNow(std::move(api), userId, generation);
        std::shared_ptr<SpeechDownload> result = co_await std::move(acquiring);
        mine.complete();
        co_return result;
    } catch (...) {
        // A failed acquire must complete its place too, or all later ones would wait forever.
        mine.complete();
        throw;
    }
}

QCoro::Task<std::shared_ptr<SpeechDownload>> SpeechDownloadService::acquireNow(std::shared_ptr<SpeechApi> api,
                                                                               qint64 userId, qint64 generation)
{
    if (!sessionIs(userId, generation)) throw StateError(speechSessionChanged());
    // An object of another user or generation is released first, its run included, before a new
    // one is made.
    if (m_download && (m_generation != generation || m_userId != userId)) {
        QCoro::Task<> releasing = release();
        co_await std::move(releasing);
    }
    // The release above may have suspended for as long as a run took to end, so the first check no
    // longer counts.
    if (!sessionIs(userId, generation)) throw StateError(speechSessionChanged());
    m_generation = generation;
    m_userId = userId;
    // The same user and session get the object already held; the api passed in is then dropped.
    if (m_download) {
        std::shared_ptr<SpeechDownload> held = m_download; // a co_return of the member would move it out
        co_return held;
    }

    m_invalidated = false;
    // The check handed to the object needs the object itself, which does not exist yet, so it
    // reads a slot filled after the factory returns. The slot is weak because the object keeps the
    // check, and a strong pointer would form a cycle. Until the slot is filled, and once the
    // object is no longer m_download, the check answers false.
    std::weak_ptr<SpeechDownload> *slot = new std::weak_ptr<SpeechDownload>();
    std::shared_ptr<std::weak_ptr<SpeechDownload>> self(slot);
    auto download = m_factory(std::move(api), userId, [this, self] {
        const auto held = self->lock();
        return held && held == m_download && authorized();
    });
    *self = download;
    m_download = download;
    m_sessionChanged = eventBus.on<AccountSessionChangedEvent>([this](const AccountSessionChangedEvent &) {
        onSessionEvent(std::nullopt);
    });
    m_tokenInvalid = eventBus.on<TokenInvalidEvent>([this](const TokenInvalidEvent &e) { onSessionEvent(e.sessionGeneration); });
    bool ok = false;
    try {
        QCoro::Task<> initialising = download->init();
        co_await std::move(initialising);
        // The login may have changed while init was suspended. A failed init takes the same way
        // out: release, then StateError.
        ok = authorized();
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        QCoro::Task<> releasing = release();
        co_await std::move(releasing);
        throw StateError(speechSessionChanged());
    }
    co_return download;
}

void SpeechDownloadService::onSessionEvent(std::optional<qint64> invalidGeneration)
{
    // A token event for a different generation, for example a late one from an earlier login, does
    // not invalidate the current session.
    if (invalidGeneration && m_generation && *invalidGeneration == *m_generation) m_invalidated = true;
    if (authorized() || !m_download) return;
    const std::weak_ptr<SpeechDownload> target = m_download;
    // The service and target are parameters, not captures: the coroutine outlives the lambda
    // object, and captures would go with it.
    auto work = [](SpeechDownloadService *service, std::weak_ptr<SpeechDownload> target) -> QCoro::Task<> {
        core::Completer<void> mine;
        const core::Completer<void> previous = service->m_tail;
        service->m_tail = mine;
        try {
            co_await previous;
        } catch (...) {
        }
        // An acquire ahead in the queue may have replaced the object or a new login may have made
        // it valid, so only the same, still unauthorized object is released.
        if (service->m_download && service->m_download == target.lock() && !service->authorized()) {
            QCoro::Task<> releasing = service->release();
            co_await std::move(releasing);
        }
        mine.complete();
    }(this, target);
    core::spawnDetached(std::move(work), QStringLiteral("SpeechDownloadService.release"));
}

QCoro::Task<> SpeechDownloadService::release()
{
    // Emptied before any wait, so held() returns null and the object's authorization check fails
    // while its run winds down.
    std::shared_ptr<SpeechDownload> download = std::move(m_download);
    m_download.reset();
    if (download) {
        download->dispose();
        m_sessionChanged.cancel();
        m_tokenInvalid.cancel();
        if (download->running && !download->running->isCompleted()) {
            const core::Completer<void> run = *download->running;
            co_await run;
        }
    }
    m_generation.reset();
    m_userId.reset();
}

QCoro::Task<> SpeechDownloadService::reset()
{
    QCoro::Task<> releasing = release();
    co_await std::move(releasing);
    m_invalidated = false;
}
