#pragma once

// The process-wide driver of the pet's writing feed. It binds the feed to the ready
// account session (user, session generation, the installation's pet device id and the
// pet clock), gives the editor its capture point, synchronizes the outbox after saves,
// every 120 s and on request, anchors the pet clock with the service when it is not
// valid, hands the account a closing step for an ending session and runs the last
// synchronization before the window closes.
//
// Created on first use and never disposed. Every synchronization takes an is-current
// check from the request guard and tests it after every wait: a switch of account
// stops the old one at its next step and cancels its requests. UI thread only.

#include "core/async.h"
#include "core/clock.h"
#include "data/account/account_hooks.h"
#include "data/pet/pet_change_notifier.h"
#include "entity/pet/pet_writing_event_entity.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class AccountRequestGuard;
class CancelToken;
class EventSubscription;
class PetClock;

class PetWritingCoordinator {
public:
    static constexpr const char *kDeviceKey = "pet.device";
    static constexpr qint64 kPeriodMs = 120000;
    static constexpr qint64 kAfterSaveMs = 2000;
    static constexpr const char *kSyncWarning = "宠物写作进度稍后同步";

    static PetWritingCoordinator &instance();

    // Starts once: listens to the account's session events and adopts the session.
    void start();
    bool isStarted() const { return !m_subscriptions.empty(); }
    // The account is logged in with both session flags set, and this is its session.
    bool ready() const;

    // One pet writing event for a typed fragment; none when not ready.
    std::optional<PetWritingEventEntity> capture();
    // After a saved statistics batch: one synchronization 2 s later, however many saves
    // come meanwhile.
    void onSaved();
    // The running synchronization, or a new one; false at once when not ready.
    QCoro::Task<bool> synchronize();
    QCoro::Task<> refresh();
    // Waits for a synchronization already running, then runs a fresh one, so that what
    // was just saved is part of it.
    QCoro::Task<bool> synchronizeAfterSave();
    // The exit flush: pending saves, at most 5 s of synchronization, pending saves.
    QCoro::Task<> flushBeforeExit();
    // The closing step for the session now ending.
    SessionEndStep prepareSessionEnd();

    // The running synchronization, when there is one.
    std::optional<core::Completer<bool>> inFlight() const { return m_inFlight; }
    const PetClock &clock() const { return *m_clock; }
    std::shared_ptr<PetClock> clockPtr() const { return m_clock; }
    const QString &deviceId() const { return m_deviceId; }
    std::optional<qint64> userId() const { return m_userId; }

    [[nodiscard]] PetChangeNotifier::Subscription listen(std::function<void()> listener)
    {
        return m_changes.listen(std::move(listener));
    }

    ~PetWritingCoordinator();

private:
    PetWritingCoordinator();

    void adopt();
    void forget();
    QCoro::Task<bool> runSynchronization();

    std::unique_ptr<AccountRequestGuard> m_guard;
    std::vector<std::unique_ptr<EventSubscription>> m_subscriptions;
    std::shared_ptr<PetClock> m_clock;
    std::shared_ptr<CancelToken> m_cancelToken;
    std::optional<qint64> m_userId;
    qint64 m_generation = -1;
    QString m_deviceId;
    core::TimerHandle m_periodic;
    core::TimerHandle m_saveTimer;
    std::optional<core::Completer<bool>> m_inFlight;
    quint64 m_syncSerial = 0;
    PetChangeNotifier m_changes;
};
