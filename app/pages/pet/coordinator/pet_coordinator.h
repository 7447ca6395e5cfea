#pragma once

// The process-wide holder of the signed-in author's writing pet: its home snapshot for
// the floating pet, the courtyard and the pet features, kept current from the service;
// the one-at-a-time action queue, the observations and the two read cursors; the
// floating pet's overlay preference, the social settings, the writing and clock
// notices, and the flags through which every pet screen knows whether it may act.
//
// Writing comes first: before the home is read or an action is taken, the editors'
// pending saves are flushed and the writing outbox synchronized. Every operation takes
// an is-current check when it starts and tests it after each wait; a switch of account
// cancels every request ("宠物账号会话已切换") and nothing of the old session reaches
// the new one. Created on first use and never disposed. UI thread only.

#include "core/async.h"
#include "core/clock.h"
#include "core/json/json.h"
#include "data/pet/pet_change_notifier.h"
#include "entity/pet/pet_action_feedback_entity.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/pet/coordinator/pet_courtyard_presence.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AccountRequestGuard;
class CancelToken;
class EventSubscription;
class PetActionQueue;
class PetActionStorage;
class PetClock;
class PetObservationQueue;
class PetObservationStorage;
class PetSocialReadQueue;
class ResponseEntity;
class API;

class PetCoordinator {
public:
    using Check = std::function<bool()>;

    static constexpr qint64 kPeriodMs = 120000;
    static constexpr const char *kClockNotice = "写作已保存在本机，联网后补记。";
    static constexpr const char *kWritingUnconfirmed = "写作结果待确认，请联网后刷新";
    static constexpr const char *kServiceUnavailable = "暂时无法连接宠物服务";
    static constexpr const char *kNotUpdated = "宠物状态暂未更新，请稍后刷新";

    static PetCoordinator &instance();

    // Starts once: listens to the account's session events, starts the writing
    // coordinator and adopts the session.
    void start();
    bool isStarted() const { return !m_subscriptions.empty(); }
    bool ready() const;

    // ---- what the pet screens read ----
    const std::optional<PetHomeEntity> &home() const { return m_home; }
    const QString &error() const { return m_error; }
    const QString &writingNotice() const { return m_writingNotice; }
    qint64 pendingWords() const { return m_pendingWords; }
    bool loading() const { return m_loading; }
    bool acting() const { return m_acting; }
    bool stale() const { return m_stale; }
    const QString &mode() const { return m_mode; }
    bool right() const { return m_right; }
    double x() const { return m_x; }
    double y() const { return m_y; }
    bool foreground() const { return m_foreground; }
    bool catalogVisible() const { return m_catalogVisible; }
    bool catalogLoaded() const { return m_catalogLoaded; }
    qint64 readId() const { return m_readId; }
    QString clockNotice() const;
    bool hasPendingAction() const;
    PetCourtyardPresence &presence() { return m_presence; }
    // The writing coordinator's clock and device id (the observations' stamp).
    const PetClock &_clock() const;
    QString _device() const;

    [[nodiscard]] PetChangeNotifier::Subscription listen(std::function<void()> listener)
    {
        return m_changes.listen(std::move(listener));
    }

    // ---- what they do ----
    // The refresh in flight, or a new one; false at once when not ready or acting.
    QCoro::Task<bool> refresh();
    void setForeground(bool value);
    void setCatalogVisible(bool value);
    // A mode outside "shown", "edge" and "hidden" is ignored; a position not given stays.
    QCoro::Task<> setOverlay(QString mode, std::optional<bool> right = std::nullopt,
                             std::optional<double> x = std::nullopt, std::optional<double> y = std::nullopt);
    // Throws "请稍后再试" while busy, or the service's message.
    QCoro::Task<> updateSocialSettings(PetSocialSettings settings);
    QCoro::Task<> dismissWritingNotice(QString text);
    // One action; its result, or none when the session ended. Throws state errors with
    // the texts the screens show.
    QCoro::Task<std::optional<PetActionFeedbackEntity>> act(QString action, core::Json payload = core::Json::object());
    // Records what the author saw; never throws.
    void observe(const QString &kind);
    QCoro::Task<> markJournalRead(qint64 cursor);
    QCoro::Task<> markSocialRead(qint64 cursor);

    // ---- for tests and benchmarks ----
    // Takes a reply that carries a home snapshot (the merge, the version, the journal's
    // read position, the points), caches it and waits for the cache write.
    QCoro::Task<> _accept(core::Json reply, qint64 revision, Check check);
    // The delay of the boarding refresh timer; none while no such timer runs.
    std::optional<qint64> boardingDelayMs() const;
    PetObservationQueue *observationQueue() const { return m_observations.get(); }
    PetSocialReadQueue &journalReads();
    PetSocialReadQueue &socialReads();
    static QString homeKey(qint64 userId);
    static QCoro::Task<> cacheHome(qint64 userId, PetHomeEntity home);
    static QString overlayKey(qint64 userId);
    static QString actionKey(qint64 userId);
    static QString observationsKey(qint64 userId);

    ~PetCoordinator();

private:
    PetCoordinator();

    void adopt();
    void forget();
    void resetOverlay();
    void readStoredSession(qint64 userId);
    void notify() { m_changes.notify(); }
    Check sessionCheck() const;
    // The coordinator still holds the session of this user and generation (its readiness
    // may have dipped meanwhile).
    bool ownsSession(qint64 userId, qint64 generation) const;
    void scheduleBoardingRefresh();
    void flushReadQueues();
    void startObservations(qint64 userId, qint64 generation);

    QCoro::Task<bool> runRefresh();
    // Steps 2 to 7 of a refresh: false when the check failed on the way; throws on errors.
    QCoro::Task<bool> refreshSteps(Check check, qint64 userId);
    // Reads the home (with `catalog`, the catalogue) once and takes it in; false when the
    // check failed before it was taken.
    static QCoro::Task<bool> readHome(Check check, bool catalog, core::Json query);
    // Flush, synchronize, notice and pending words; false when the check failed on the
    // way; throws "写作结果待确认，请联网后刷新" when the synchronization failed.
    QCoro::Task<bool> syncWriting(Check check, qint64 userId);
    QCoro::Task<std::optional<PetActionFeedbackEntity>> resolvePending(Check check);
    QCoro::Task<ResponseEntity> send(API api, core::Json body, core::Json query);
    QCoro::Task<std::optional<PetActionFeedbackEntity>> runAct(QString action, core::Json payload);
    QCoro::Task<bool> sendJournalRead(qint64 cursor);
    QCoro::Task<bool> sendSocialRead(qint64 cursor);
    // The read queue in `slot`, made on first use: it sends through `send` while the
    // coordinator is idle.
    PetSocialReadQueue &readQueue(std::unique_ptr<PetSocialReadQueue> &slot,
                                  QCoro::Task<bool> (PetCoordinator::*send)(qint64 cursor));
    // Raises the reply's message (or "暂时无法连接宠物服务") unless it succeeded.
    static void requireSuccess(const ResponseEntity &reply);
    static QString errorText(std::exception_ptr error);

    std::unique_ptr<AccountRequestGuard> m_guard;
    std::vector<std::unique_ptr<EventSubscription>> m_subscriptions;
    std::shared_ptr<CancelToken> m_cancelToken;
    std::optional<PetHomeEntity> m_home;
    quint64 m_homeCacheSerial = 0; // the last home handed to the cache
    QString m_error;
    QString m_writingNotice;
    qint64 m_pendingWords = 0;
    bool m_loading = false;
    bool m_acting = false;
    bool m_stale = true;
    // The running action was settled but its snapshot could not be taken over: a refresh
    // follows once it ends.
    bool m_snapshotBehind = false;
    QString m_mode = QStringLiteral("shown");
    bool m_right = true;
    double m_x = 1.0;
    double m_y = 0.55;
    std::optional<qint64> m_userId;
    qint64 m_generation = -1;
    std::optional<core::Completer<bool>> m_refreshInFlight;
    quint64 m_refreshSerial = 0;
    core::TimerHandle m_periodic;
    core::TimerHandle m_boardingTimer;
    std::optional<qint64> m_boardingDelay;
    bool m_foreground = true;
    bool m_catalogVisible = false;
    bool m_catalogLoaded = false;
    PetCourtyardPresence m_presence;
    qint64 m_readId = 0;
    std::unique_ptr<PetActionQueue> m_actions;
    std::unique_ptr<PetObservationQueue> m_observations;
    std::unique_ptr<PetSocialReadQueue> m_socialReads;
    std::unique_ptr<PetSocialReadQueue> m_journalReads;
    // Per user, for the life of the process.
    QHash<qint64, std::shared_ptr<PetActionStorage>> m_actionStores;
    QHash<qint64, std::shared_ptr<PetObservationStorage>> m_observationStores;
    PetChangeNotifier m_changes;
};
