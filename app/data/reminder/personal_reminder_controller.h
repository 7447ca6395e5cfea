#pragma once

// The personal reminders: how many community messages (system notices and user
// interactions) are unread and how many reward tasks wait with a red dot. One
// process-wide controller holds both counts, each in a cached source tied to the
// account session generation, so that counts of a previous account never show after
// a switch and a late reply of an old session is dropped. When they refresh is the
// refresher's business (PersonalReminderRefresher); the badges read the getters and
// redraw on `changed`.
//
// UI thread only. Created on first use, never torn down.

#include "data/reminder/reminder_source.h"
#include "entity/points/task_entity.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class EventSubscription;
class ResponseEntity;

// One mark-as-read request of the community messages, from begin to finish. Compared
// by identity.
struct MessageReadOperation {
    enum Type { allKinds = 0, userMessages = 1, systemMessages = 2 };
    qint64 generation = 0;
    int type = allKinds;
    bool all = false;
    std::optional<QString> messageId;
};

class PersonalReminderController : public QObject,
                                   public std::enable_shared_from_this<PersonalReminderController> {
    Q_OBJECT
public:
    // A loader of the reward tasks in place of the task list request (the points
    // centre's home data); none when nothing usable came back.
    using TaskLoader =
        std::function<QCoro::Task<std::optional<QList<TaskEntity>>>(std::shared_ptr<CancelToken> token)>;

    // The last session state seen: its generation and whether it was ready.
    struct SessionState {
        qint64 generation = 0;
        bool ready = false;
        bool operator==(const SessionState &) const = default;
    };

    static PersonalReminderController &instance();
    static std::shared_ptr<PersonalReminderController> instancePtr();
    ~PersonalReminderController() override;

    // The account's session is ready, a user is logged in, and no expired login was
    // reported for the current generation.
    bool isSessionReady() const;
    bool isCurrentSession(qint64 generation) const;
    qint64 sessionGeneration() const;

    // Compares the session with the last state seen; a new generation or a lost
    // readiness empties both counts and the pending reads.
    void syncSession();
    SessionState sessionState() const { return m_sessionState; }

    // True when a count of the current session is held afterwards; false when nothing
    // was loaded (refreshing off, not ready, a read pending, a failed load).
    QCoro::Task<bool> refreshMessages(bool force = false);
    QCoro::Task<bool> refreshTasks(bool force = false);
    // Forgets the task count's cache (and any load running) when `sessionGeneration`
    // (default: the current one) is the current session; the refresher reloads.
    void invalidateTasks(std::optional<qint64> sessionGeneration = std::nullopt);
    int taskInvalidations() const { return m_taskInvalidations; }

    void setRefreshEnabled(bool enabled);
    bool isRefreshEnabled() const { return m_refreshEnabled; }

    // Puts `loader` in place of the task list request until the returned function is
    // called; that function does nothing once another binding replaced this one.
    std::function<void()> bindTaskLoader(TaskLoader loader);

    int systemUnreadCount() const;
    int userUnreadCount() const;
    // The sums stop at the largest int: the service's counts are not bounded.
    int unreadCount() const { return addReminderCounts(systemUnreadCount(), userUnreadCount()); }
    int pendingTaskCount() const;
    int totalCount() const { return addReminderCounts(unreadCount(), pendingTaskCount()); }
    static int addReminderCounts(int a, int b);

    // Wraps one mark-as-read request: none when it must not be sent (no ready session,
    // or the same message is being marked already). Any running count load is dropped,
    // and message refreshes wait until the read has finished.
    std::shared_ptr<MessageReadOperation> beginMessageRead(int type, bool all = false,
                                                           std::optional<QString> messageId = std::nullopt);
    // Adjusts the counts for a successful read, then reloads them once no other read is
    // pending. False when the operation was unknown or of an ended session.
    QCoro::Task<bool> finishMessageRead(std::shared_ptr<MessageReadOperation> operation, bool success);
    int pendingReads() const { return int(m_pendingReads.size()); }

    // Loads started by each count (diagnostics and tests).
    int messageLoadsStarted() const { return m_messages->loadsStarted(); }
    int taskLoadsStarted() const { return m_tasks->loadsStarted(); }
    bool isLoading() const { return m_messages->isLoading() || m_tasks->isLoading(); }

    // The service's replies as the loaders read them: none for anything malformed.
    static std::optional<MessageCounts> parseMessageCounts(const ResponseEntity &reply);
    static std::optional<QList<TaskEntity>> parseTaskList(const ResponseEntity &reply);
    static int countRedDots(const QList<TaskEntity> &tasks);

signals:
    // A shown count may have changed.
    void changed();
    void sessionStateChanged();
    void taskInvalidationsChanged(int count);

private:
    PersonalReminderController();
    void listen();
    QCoro::Task<std::optional<int>> loadTasks(std::shared_ptr<CancelToken> token);

    std::shared_ptr<ReminderSource<MessageCounts>> m_messages;
    std::shared_ptr<ReminderSource<int>> m_tasks;
    std::optional<qint64> m_invalidatedGeneration;
    SessionState m_sessionState;
    int m_taskInvalidations = 0;
    std::vector<std::shared_ptr<MessageReadOperation>> m_pendingReads;
    TaskLoader m_boundTaskLoader;
    std::shared_ptr<int> m_bindingToken;
    bool m_refreshEnabled = true;
    std::vector<std::unique_ptr<EventSubscription>> m_subscriptions;
};
