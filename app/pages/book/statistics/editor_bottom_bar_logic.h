#pragma once

// The editor's writing statistics: what the author types and for how long, counted per
// local day and stored as batches of the statistic table, together with the writing
// pet's events of the same words. One per open editor page, registered before every
// other editor controller.
//
// Capture. Every body edit hands its inserted fragment to `recordInput`. More than 40
// UTF-16 units is a paste: it adds only to the words of all input. Up to 40 units is
// typing: it counts as typed words, keeps the input seconds ticking (while inputs follow
// within 5 s), and goes to the writing lock; up to 15 units with words also goes to a
// running writing room. Input of another account's database or during an account switch
// is dropped.
//
// Saving. Saves and plan-snapshot loads run one after another on one chain. A save
// stores every pending batch in order, failed ones first; a batch that fails is kept,
// with the ones after it, for the next save. Checkpoints run every 30 s, when writing
// stops being eligible and at close; they log a failure and go on. The controller stays
// in the pending-save registry until a save leaves nothing pending, so statistics still
// unsaved at close are stored by the next flush.
//
// The display (counts, speed, plan progress) reads the plain getters below.

#include "data/local/writer_session.h"
#include "event/event_bus.h"
#include "core/clock.h"
#include "pages/book/editor/editor_change_notifier.h"
#include "pages/book/panes/editor_pane_seams.h"
#include "pages/book/statistics/writing_session_clock.h"
#include "pages/book/statistics/writing_statistic_accumulator.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class CodeWordPlanSnapshot;
class EditorTopBarLogic;

namespace core {
template<typename T>
class Completer;
}

class EditorBottomBarLogic : public EditorInputRecorder, public std::enable_shared_from_this<EditorBottomBarLogic> {
public:
    static constexpr int kPasteUnits = 40;
    static constexpr int kWritingRoomUnits = 15;
    static constexpr qint64 kInputWindowMs = 5000;
    static constexpr qint64 kInputSecondMs = 1000;
    static constexpr qint64 kEligibilityPollMs = 1000;
    static constexpr qint64 kCheckpointMs = 30000;
    static constexpr const char *kAccountSwitched = "账号已切换，码字稍后保存";
    static constexpr const char *kCheckpointFailed = "保存写作时长失败，将保留批次重试：";

    using BatchPersister = std::function<QCoro::Task<>(WritingStatisticBatch batch, WriterSession session)>;
    using OwnerLookup = std::function<qint64()>;
    using PetCapture = std::function<std::optional<PetWritingEventEntity>()>;

    // What the controller works with; an empty member takes its default.
    struct Collaborators {
        // Stores one batch with its pet events in one transaction (the statistic table).
        BatchPersister batchPersister;
        // The current database owner (the logged-in user's id, 0 for the guest).
        OwnerLookup ownerLookup;
        // One pet writing event for a typed fragment; when empty, batches carry no pet events.
        PetCapture petCapture;
        // After each stored batch.
        std::function<void()> afterSave;
        // The accumulator's clock and batch ids, the session clock's wall and monotonic
        // microseconds (defaults: the process clock and IDUtil).
        WritingStatisticAccumulator::NowMs now;
        WritingStatisticAccumulator::IdGenerator idGenerator;
        WritingSessionClock::MicrosSource wallMicros;
        WritingSessionClock::MicrosSource elapsedMicros;
    };

    explicit EditorBottomBarLogic(Collaborators collaborators = {});
    ~EditorBottomBarLogic() override;
    EditorBottomBarLogic(const EditorBottomBarLogic &) = delete;
    EditorBottomBarLogic &operator=(const EditorBottomBarLogic &) = delete;

    // Controller life cycle: registered (pending-save registry, account events), ready
    // (timers), closed (timers stop, a last checkpoint starts).
    void onInit();
    void onReady();
    void onClose();

    // One inserted fragment of the body; "" for an edit that inserted nothing.
    void recordInput(const QString &fragment, bool petEligible = true) override;
    void recordDocumentActivity() override;
    // A writing activity without text (a click, a scroll in the document).
    void recordSessionActivity();
    void setSessionEligible(bool requested);

    // Stores everything pending; fails with the first error (the failed batches stay).
    QCoro::Task<> saveStatistic();
    // Reads a plan snapshot on the persistence chain, so it holds every batch stored
    // before it.
    QCoro::Task<CodeWordPlanSnapshot> loadCodeWordPlanSnapshot(std::function<QCoro::Task<CodeWordPlanSnapshot>()> loader);

    // The page's hooks: whether writing time may count now, and the reminder's document
    // activation (called on every document activity).
    void setSessionEligibilityCheck(std::function<bool()> check) { m_eligibilityProvider = std::move(check); }
    void setDocumentActivation(std::function<void()> activate) { m_documentActivator = std::move(activate); }
    bool checkSessionEligible() const { return m_eligibilityProvider && m_eligibilityProvider(); }
    // The running writing room's word feed; none while no room runs.
    void setWritingRoomSink(std::function<void(qint64 words)> sink) { m_writingRoomSink = std::move(sink); }

    void refresh() { m_changes.notify(); }
    EditorChangeNotifier &changes() { return m_changes; }

    // The logged-in user's id, 0 for the guest.
    static qint64 currentDatabaseOwner();
    // The default persister: the batch's row and pet events in one transaction of the
    // statistic table, in the database of `session`.
    static QCoro::Task<> persistBatch(WritingStatisticBatch batch, WriterSession session);

    // State, for the display and tests.
    bool isClosed() const { return m_closed; }
    qint64 owner() const { return m_owner; }
    bool sessionEligible() const { return m_sessionEligible; }
    std::optional<qint64> suspendedSessionGeneration() const { return m_suspendedSessionGeneration; }
    const WritingStatisticAccumulator &accumulator() const { return m_accumulator; }
    bool hasPending() const { return m_accumulator.hasPending(); }
    bool isCountingInputSeconds() const { return m_inputSecondTimer.isActive(); }
    bool isSaving() const { return m_savesRunning > 0; }

private:
    // `ownerChecked`: the caller has just seen the database owner match.
    void recordSessionActivity(bool ownerChecked);
    void setSessionEligible(bool requested, bool ownerChecked);
    WritingSessionClock &sessionClock();
    void startWritingStatistic();
    void onInputWindowEnd();
    void scheduleDayChange();
    bool ownerMatches() const;
    std::shared_ptr<EditorTopBarLogic> topBar();
    QCoro::Task<> saveBatches();
    QCoro::Task<> saveCheckpoint();
    void scheduleCheckpoint();
    // Runs `operation` once every operation chained before it has ended.
    QCoro::Task<> runPersistenceOperation(std::function<QCoro::Task<>()> operation);

    BatchPersister m_batchPersister;
    OwnerLookup m_ownerLookup;
    PetCapture m_petCapture;
    std::function<void()> m_afterSave;
    WritingSessionClock::MicrosSource m_wallMicros;
    WritingSessionClock::MicrosSource m_elapsedMicros;

    qint64 m_owner = 0;
    WritingStatisticAccumulator m_accumulator;
    std::unique_ptr<WritingSessionClock> m_sessionClock;
    std::shared_ptr<core::Completer<void>> m_persistenceTail;
    int m_savesRunning = 0;

    std::function<bool()> m_eligibilityProvider;
    std::function<void()> m_documentActivator;
    std::function<void(qint64)> m_writingRoomSink;
    std::weak_ptr<EditorTopBarLogic> m_topBar;

    bool m_closed = false;
    bool m_sessionEligible = false;
    std::optional<qint64> m_suspendedSessionGeneration;
    EventSubscription m_sessionChanged;
    EventSubscription m_sessionRestored;

    core::TimerHandle m_dayChangeTimer;
    core::TimerHandle m_eligibilityTimer;
    core::TimerHandle m_checkpointTimer;
    core::TimerHandle m_inputWindowTimer;
    core::TimerHandle m_inputSecondTimer;
    qint64 m_lastInputMs = 0;

    EditorChangeNotifier m_changes;
};
