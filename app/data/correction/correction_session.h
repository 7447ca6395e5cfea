#pragma once

// The one state machine of AI correction: the tier catalogue and the chosen tier, the
// points balance, the signed-in user's one in-flight task (kept on disk so it is found
// again after a restart), the suggestions of a finished task and the chapter the
// correction panel is attached to. It quotes, confirms and submits a check, follows the
// task every 2 s while the panel is shown, downloads and validates the result, applies
// or drops suggestions, cancels a queued task, and recovers from every uncertain
// outcome (a lost submission answer, a task the service forgot, a changed text).
//
// UI thread only. Stale asynchronous work is dropped, not aborted: `epoch` is bumped
// by every check and by clearing, and an outcome is applied only while the epoch, the
// user and the account session are what they were when the work began. Every state
// change the panel shows is followed by a synchronous notification to the listeners.
//
// The author's text is written only through `apply`, only when the editor still holds
// exactly the text the suggestions were computed on; the write callback refuses
// otherwise and the session then drops the suggestions.

#include "core/clock.h"
#include "data/correction/correction_api.h"
#include "entity/correction/correction_entities.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class CorrectionSession : public std::enable_shared_from_this<CorrectionSession> {
public:
    static constexpr qint64 kPollIntervalMs = 2000;
    static constexpr qint64 kBalanceTimeoutMs = 8000;

    // Asks the author to confirm a priced quote; true only for an explicit yes.
    using QuoteConfirmer = std::function<QCoro::Task<bool>(CorrectionQuoteEntity)>;

    struct Dependencies {
        std::function<std::optional<qint64>()> currentUserId;
        std::function<qint64()> currentSessionNumber;
        std::shared_ptr<CorrectionApi> api;
        std::shared_ptr<CorrectionCurrentTaskStore> store;
    };

    static std::shared_ptr<CorrectionSession> create(Dependencies dependencies);
    // The account's user and session number, the service client and the settings store.
    static Dependencies applicationDependencies();
    // The application's session, bound to the account and the settings store.
    static CorrectionSession &instance();
    static std::shared_ptr<CorrectionSession> instancePtr();

    // Where a priced quote is put before the author. Without one, a priced check is not
    // submitted.
    void setQuoteConfirmer(QuoteConfirmer confirmer) { m_confirmQuote = std::move(confirmer); }

    // ---- listeners ----
    quint64 addListener(std::function<void()> listener);
    void removeListener(quint64 id);

    // ---- operations ----
    QCoro::Task<> attach(QString bookId, QString chapterId, QString text);
    void hide();
    QCoro::Task<> start(QString bookId, QString chapterId, QString text);
    QCoro::Task<> refresh(bool allowHidden = false);
    QCoro::Task<> refreshBalance();
    QCoro::Task<> refreshCatalog(bool quietly = false);
    void selectTier(const QString &tierId);
    QCoro::Task<> cancel(bool force = false);
    void ignore(const CorrectionEditEntity &edit);
    // Applies one suggestion (`edit`) or all (none) to `current`, the editor's body text,
    // through `write`, which puts the new text into the editor or throws. Raises only
    // when the edits left over do not fit the new text (before anything is written).
    void apply(const QString &chapterId, const std::function<void(const QString &)> &write,
               const std::optional<CorrectionEditEntity> &edit, const QString &current);
    void textChanged(const QString &chapterId, const QString &oldText, const QString &newText);
    // Forgets everything, also on disk; the account change awaits it.
    QCoro::Task<> clearForAccountChange();

    // ---- state ----
    const QList<CorrectionTierEntity> &tiers() const { return m_tiers; }
    const QString &selectedTierId() const { return m_selectedTierId; }
    const CorrectionPendingEntity *pending() const { return m_pending.get(); }
    const std::optional<CorrectionTaskEntity> &task() const { return m_task; }
    const QList<CorrectionEditEntity> &edits() const { return m_edits; }
    const QString &message() const { return m_message; }
    const QString &phase() const { return m_phase; }
    bool loadingCatalog() const { return m_loadingCatalog; }
    std::optional<qint64> balance() const { return m_balance; }
    bool loadingBalance() const { return m_loadingBalance; }
    bool textUpdated() const { return m_textUpdated; }
    bool visible() const { return m_visible; }
    bool refreshing() const { return m_refreshing; }
    bool cancelling() const { return m_cancelling; }
    bool stale() const { return m_stale; }
    bool applying() const { return m_applying; }
    std::optional<qint64> userId() const { return m_userId; }
    const QString &chapterId() const { return m_chapterId; }
    const QString &bookId() const { return m_bookId; }
    const QString &text() const { return m_text; }
    const std::optional<QString> &resultText() const { return m_resultText; }
    bool isPolling() const { return m_pollTimer.isActive(); }

    // ---- predicates ----
    bool isWorking() const;
    bool canCancel() const;
    bool belongsToChapter() const;
    bool resultValid() const;
    const CorrectionTierEntity *selectedTier() const;
    qint64 actualChars() const;
    bool canStart() const;

    // ---- texts ----
    QString statusText() const;
    QString statusDetail() const;
    QString startButtonText() const;

    // ---- private steps, open to tests ----
    bool _account();
    bool _current(qint64 epoch) const;
    QCoro::Task<> _accept(CorrectionTaskEntity task);
    void _poll();
    QCoro::Task<bool> _releaseExpired(CorrectionApiError error, std::shared_ptr<CorrectionPendingEntity> record,
                                      qint64 epoch);

private:
    explicit CorrectionSession(Dependencies dependencies);

    void notify();
    void clearMemory();
    void chooseDefaultTier();
    // The checks of the start after each wait: still current, shown, same view and text.
    bool stillChecking(qint64 epoch, qint64 viewNumber, const QString &text) const;
    // The end of a start, whatever happened on the way.
    QCoro::Task<> finishStart(qint64 epoch);
    // The task carried by a refusal of the start; a mismatching one puts `before` back.
    QCoro::Task<> adoptRefusalTask(CorrectionTaskEntity task, std::shared_ptr<CorrectionPendingEntity> before);
    QCoro::Task<> loadResult(qint64 epoch, std::shared_ptr<CorrectionPendingEntity> record);
    void setTaskMessage(const QString &text);
    QString hashOfText() const;

    Dependencies m_deps;
    QuoteConfirmer m_confirmQuote;
    std::map<quint64, std::function<void()>> m_listeners;
    quint64 m_nextListener = 0;

    QList<CorrectionTierEntity> m_tiers;
    QString m_selectedTierId;
    std::shared_ptr<CorrectionPendingEntity> m_pending;
    std::optional<CorrectionTaskEntity> m_task;
    QList<CorrectionEditEntity> m_edits;
    QString m_message;
    std::optional<QString> m_catalogMessage;
    std::optional<QString> m_taskMessage;
    QString m_phase;
    bool m_loadingCatalog = false;
    std::optional<qint64> m_balance;
    bool m_loadingBalance = false;
    qint64 m_balanceRequestNumber = 0;
    bool m_textUpdated = false;
    bool m_visible = false;
    bool m_refreshing = false;
    bool m_cancelling = false;
    bool m_stale = false;
    bool m_applying = false;
    std::optional<qint64> m_userId;
    qint64 m_sessionNumber = -1;
    qint64 m_epoch = 0;
    qint64 m_viewNumber = 0;
    qint64 m_catalogRequestNumber = 0;
    QString m_chapterId;
    QString m_bookId;
    QString m_text;
    std::optional<QString> m_resultText;
    std::optional<QString> m_resultTaskId;
    std::optional<QString> m_cancelTaskId;
    core::TimerHandle m_pollTimer;
    // Monotonic ms of the first TASK_NOT_FOUND of a submission known by neither task nor quote.
    std::optional<qint64> m_missingSinceMs;
};

// "59 秒", "1 分 0 秒", "1 小时 1 分".
QString correctionQueueWait(qint64 seconds);
// The refund sentence of a task, or empty.
QString correctionRefundText(const CorrectionTaskEntity &task);
