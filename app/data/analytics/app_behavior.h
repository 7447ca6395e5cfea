#pragma once

// What behaviour analytics count and when they store and send it. While the main
// window is shown, not minimised and focused, and the account session is ready, the
// program records once per UTC+8 day that it was used (app / "active") and once per day
// each area the user looked at (feature / "visit"), and measures the time spent in the
// book editor (writing / "stay_ms", in records of at most a minute). Records collect in
// memory, move to the queue every minute and are uploaded at most every three minutes,
// sooner on a day's first activity and when the network comes back. They run for
// every user, signed in or not; every failure is absorbed without a message.
//
// Two clocks: the wall clock and a monotonic one (core::Clock); time is counted only
// when both agree, so a clock change or a suspended machine counts nothing.

#include "data/analytics/behavior_record.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class BehaviorStore;
class BehaviorTransport;

class BehaviorCollector {
public:
    using Clock = std::function<qint64()>;
    static constexpr int kMaxPending = 256;
    static constexpr qint64 kDayMs = 86'400'000;
    static constexpr qint64 kUtc8OffsetMs = 28'800'000;

    BehaviorCollector(Clock wallClock, Clock monotonicClock, QString appVersion, std::function<void()> onFirstActivity);

    void configure(bool sessionReady, bool loggedIn, bool visible);
    void features(const QSet<BehaviorFeature> &features);
    void tick();
    QList<BehaviorRecord> drain();

    const QList<BehaviorRecord> &pending() const { return m_pending; }
    // The UTC+8 day of a wall time.
    static qint64 dayOf(qint64 wallMs) { return (wallMs + kUtc8OffsetMs) / kDayMs; }

private:
    void markCurrent();
    void mark(BehaviorFeature feature, BehaviorAction action);
    void add(BehaviorFeature feature, BehaviorAction action, qint64 value, qint64 startedAt, qint64 endedAt);

    Clock m_wallClock;
    Clock m_monotonicClock;
    QString m_appVersion;
    std::function<void()> m_onFirstActivity;
    QList<BehaviorRecord> m_pending;
    QHash<QString, qint64> m_marks;
    bool m_visible = false;
    bool m_sessionReady = true;
    int m_loginState = 0;
    std::optional<qint64> m_lastWall;
    std::optional<qint64> m_lastMonotonic;
    QSet<BehaviorFeature> m_features{BehaviorFeature::app};
};

class AppBehavior {
public:
    static constexpr qint64 kCheckpointMs = 60'000;
    static constexpr qint64 kUploadIntervalMs = 180'000;
    static constexpr qint64 kBacklogIntervalMs = 5'000;
    static constexpr int kMaxFailures = 5;
    static constexpr const char *kFolder = "behavior-v1";

    // What the coordinator reads of its neighbours; tests give their own.
    struct Environment {
        std::function<bool()> sessionReady;
        std::function<bool()> loggedIn;
        std::function<int()> platform;
        std::function<QString()> appVersion;
        std::function<QString()> queueDirectory;
        // Makes the transport (a test may send elsewhere).
        std::function<std::unique_ptr<BehaviorTransport>()> makeTransport;
        static Environment app();
    };

    static AppBehavior &instance();
    // Replaces the environment before start (tests).
    void setEnvironment(Environment environment) { m_env = std::move(environment); }

    void start();
    void visible(bool isVisible);
    void connected(bool isConnected);
    void pulse();
    void features(const QSet<BehaviorFeature> &features);
    void sessionChanged();

    // ---- state, for tests ----
    bool isVisible() const { return m_visible; }
    bool isConnected() const { return m_connected; }
    int uploadFailures() const { return m_uploadFailures; }
    qint64 nextUploadAt() const { return m_nextUploadAt; }
    bool isUploading() const { return m_uploading; }
    bool hasStore() const { return m_store != nullptr; }
    BehaviorStore *store() const { return m_store.get(); }
    BehaviorCollector *collector() const { return m_collector.get(); }
    const QSet<BehaviorFeature> &currentFeatures() const { return m_features; }

    ~AppBehavior();

private:
    AppBehavior();
    QCoro::Task<> initialize();
    void configure();
    void firstActivity();
    QCoro::Task<> checkpoint();
    QCoro::Task<> upload();
    void startCheckpoint();
    void startUpload();
    qint64 monotonicNow() const;

    Environment m_env;
    std::unique_ptr<BehaviorCollector> m_collector;
    std::unique_ptr<BehaviorStore> m_store;
    std::unique_ptr<BehaviorTransport> m_transport;
    qint64 m_monotonicStart = 0;
    bool m_started = false;
    bool m_visible = false;
    bool m_connected = true;
    bool m_checkpointing = false;
    bool m_checkpointAgain = false;
    bool m_uploading = false;
    qint64 m_nextUploadAt = 0;
    int m_uploadFailures = 0;
    qint64 m_lastCheckpointAt = 0;
    QSet<BehaviorFeature> m_features{BehaviorFeature::app};
};
