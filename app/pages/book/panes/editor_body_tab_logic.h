#pragma once

// The controller of one editor pane, registered in the locator under the pane's tag
// "pane_<n>". It owns the pane's two text controllers (title and body), the body's undo
// history, input formatter and paste origin, and drives the highlight layers that other
// subsystems compute for the body.
//
// Every change of the body's editing value that the author makes passes through
// `formatContentInput`: automatic formatting and paired punctuation, one undo step per
// formatted edit, and the inserted fragment counted for the writing statistics.
//
// Loading a chapter is a sequence of awaited steps (flush the pane's pending save, read
// the chapter, set title and body); every step re-checks that no newer load started
// (`loadGeneration`), the pane is open and the caller's request still stands. Positioning
// (the configured entry position, a search hit, a text range) waits for frames until the
// view is laid out and gives up once a newer request moved `locationSerial` on. The
// pane's view hands itself in through EditorPaneViewAccess; without one nothing is positioned.

#include "core/async.h"
#include "core/clock.h"
#include "entity/book/chapter_entity.h"
#include "entity/replay/replay_entities.h"
#include "data/search/book_search_loader.h"
#include "event/event_bus.h"
#include "pages/book/editor/editor_change_notifier.h"
#include "pages/book/editor/editor_auto_format_input_formatter.h"
#include "pages/book/panes/editor_pane_seams.h"
#include "pages/book/editor/editor_text_settings.h"
#include "pages/book/editor/editor_undo_history.h"
#include "pages/book/statistics/editor_writing_origin.h"
#include "pages/book/editor/rich_text_editing_controller.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class ChapterHistoryBackup;
class ChapterReplayRecorder;
class EditorPaneViewAccess;

// How a chapter is loaded into a pane.
struct EditorChapterLoadOptions {
    // Take the stored text even when the pane believes it unchanged.
    bool forceTextReload = false;
    // Opened by the author (catalogue, start, new pane): apply the entry position.
    bool isOpenChapter = false;
    // A reload after a sync: the texts stay as they are while the author types.
    bool isSync = false;
    // The chapter to show instead of reading it (a search hit, a book-switch copy).
    std::optional<ChapterEntity> searchChapter;
    // Whether the caller's request still stands; checked after every wait.
    std::function<bool()> searchIsCurrent;
};

class EditorBodyTabLogic : public std::enable_shared_from_this<EditorBodyTabLogic> {
public:
    static constexpr QRgb kUnreadableCharacterColor = 0xFFE85D75; // as the character layer's fallback

    explicit EditorBodyTabLogic(QString paneId, EditorPaneServices services = {});
    ~EditorBodyTabLogic();
    EditorBodyTabLogic(const EditorBodyTabLogic &) = delete;
    EditorBodyTabLogic &operator=(const EditorBodyTabLogic &) = delete;

    // Locator close hook: stops the highlighters and releases the text controllers.
    void onClose();
    bool isClosed() const { return m_closed; }
    const QString &paneId() const { return m_paneId; }

    // ---- members ----------------------------------------------------------------------
    RichTextEditingController &titleController() { return m_title; }
    RichTextEditingController &bodyController() { return m_body; }
    EditorUndoHistory &undoHistory() { return m_undoHistory; }
    EditorAutoFormatInputFormatter &inputFormatter() { return m_inputFormatter; }
    const EditorWritingOrigin &writingOrigin() const { return m_writingOrigin; }
    const EditorPaneServices &services() const { return m_services; }

    // The chapter the pane shows, or none (the pane's own record).
    const std::optional<ChapterEntity> &searchChapter() const { return m_searchChapter; }
    const std::optional<ChapterEntity> &currentChapter() const { return m_searchChapter; }
    void setSearchChapter(std::optional<ChapterEntity> chapter) { m_searchChapter = std::move(chapter); }
    QString currentChapterId() const { return m_searchChapter ? m_searchChapter->id.value() : QString(); }

    const EditorTextSettings &settings() const { return m_settings; }
    // New settings; the pane's view follows through `changes()`.
    void setSettings(const EditorTextSettings &settings);

    // "The pane refreshes": the view re-applies the pane's state.
    EditorChangeNotifier &changes() { return m_changes; }

    // ---- the view ------------------------------------------------------------------------
    void setView(EditorPaneViewAccess *view) { m_view = view; }
    EditorPaneViewAccess *view() const { return m_view; }
    // Written by every layout pass of the view.
    qreal textWidth() const { return m_textWidth; }
    qreal viewportHeight() const { return m_viewportHeight; }
    void setViewGeometry(qreal textWidth, qreal viewportHeight);

    // ---- life cycle ----------------------------------------------------------------------
    // Locator ready hook: the account and deleted-chapter subscriptions.
    void onReady();

    // ---- loading and positioning ---------------------------------------------------------
    // Loads a chapter (none or empty: no chapter) into the title and body. A failing
    // flush of the pane's pending save fails the load; the pane keeps its chapter.
    QCoro::Task<> updateEditChapterInfo(std::optional<QString> chapterId, EditorChapterLoadOptions options = {});
    QCoro::Task<> reloadChapter(bool forceTextReload = false, bool isSync = false);
    // Shows the chapter and selects [start, start + length) (both clamped to the body);
    // false when the chapter could not be shown.
    QCoro::Task<bool> openChapterAt(QString chapterId, int start, int length);
    void focusContentEditor();
    // Focuses the body when this pane is the active one and no dialog waits (an open the
    // author asked for).
    void offerBodyFocus();
    // Another part rewrote the shown chapter in the database: take it with the caret at
    // `offset`; undo, formatter and pending positioning start over.
    void applyPersistedChapter(const ChapterEntity &chapter, int offset);
    void revealBookSearchTarget(const BookSearchTarget &target,
                                const BookSearchSession &session);
    // Scrolls so the range is centred when it is not fully visible, then selects
    // `selectionLength` units from its start or puts the caret at its end.
    void scrollToTextRange(TextRange range, bool moveSelection = true, int selectionLength = 0);
    // After the next frame, the configured entry position (top, bottom, last input).
    void scheduleConfiguredChapterLocation();
    // A field's focus changed: the pane becomes the active one.
    void onFieldFocusChanged();
    void switchCurrentTab();

    // ---- the shown chapter ---------------------------------------------------------------
    // The chapter was deleted: a load of it gives up; a pane showing it becomes empty.
    void clearDeletedChapter(const QString &chapterId);
    // Waits until the pane's pending edits are written; fails with the error of the last
    // save, or with "正在处理章节冲突，请稍后重试" while the chapter's conflict is being
    // resolved. `throughConflictHold`: the save of every pane before anything is read (what
    // a resolution runs once its hold began): it writes what was typed before the hold.
    QCoro::Task<> flushPendingSave(bool throughConflictHold = false);
    // Saves start at most this often per pane; changes inside the window are carried by
    // one trailing save at the last start plus this interval.
    static constexpr qint64 kSaveIntervalMs = 500;
    // After a failed save the pane tries again after this long, doubling up to the cap,
    // for as long as it holds text that is not stored.
    static constexpr qint64 kSaveRetryFirstMs = 2000;
    static constexpr qint64 kSaveRetryMaxMs = 30000;
    // A body at least this long is not rewritten on every save while the author types:
    // its changes go to the chapter's edit journal (durable, replayed when the database
    // opens after a crash) and the row is written once the author pauses this long, after
    // this many journal entries, or when the pane flushes. The pause is a real break, not
    // the few seconds between two sentences: each rewrite of a million-character row puts
    // some 6 MB into the log (the new text, and the old pages cleared as they are freed),
    // which a pause of two seconds cost after every burst of typing.
    static constexpr qsizetype kJournalMinUnits = 100000;
    static constexpr qint64 kJournalPauseMs = 20000;
    static constexpr int kJournalMaxEntries = 120;
    // Tests lower the length to use the journal with short texts; a negative value
    // restores the default.
    static void setJournalMinUnitsForTesting(qsizetype units);
    // Entries this pane's journal chain holds since the row was last written.
    int journalEntries() const { return m_journal.entries; }
    // The length of the body as a crash would leave it: the journal's last text, else the
    // stored row's.
    qsizetype durableBodyLength() const
    {
        if (m_journal.entries > 0) return m_journal.previous.size();
        return m_searchChapter ? m_searchChapter->content.size() : 0;
    }
    // Asks for a save through the throttle (every change of title, body or caret position).
    void scheduleSaveChapter();
    // Asks for one more save pass; the future of the running save loop.
    QCoro::Task<> saveChapter();
    bool isSaving() const { return m_saveLoop.has_value(); }
    bool hasSaveError() const { return bool(m_lastSaveError); }
    // Whether title or body differ from what the pane last stored or loaded.
    bool hasUnsavedText() const;
    // The stored row's state fields (ids, sort, usn, dirty, times …) into the pane's record.
    void syncChapterStateFrom(const ChapterEntity &stored);
    // The caret offset at the last change of the body text: what the next save stores
    // (moving the caret afterwards does not change it).
    qint64 lastInputPosition() const;
    // While a chapter is shown the pane backs it up as a version this often.
    static constexpr qint64 kHistoryBackupIntervalMs = 60000;
    bool isHistoryTimerActive() const { return m_historyTimer.isActive(); }
    // While the sync engine resolves the shown chapter's conflict the title and body are
    // read-only and saves wait for the end (then they run); the reload after the
    // resolution keeps text it replaces as a version first.
    bool isConflictReadOnly() const;
    // Made on first use; none before.
    ChapterReplayRecorder *replayRecorder() const { return m_replayRecorder.get(); }
    ChapterHistoryBackup *historyBackup() const { return m_historyBackup.get(); }

    // Keeps the caret line above the bottom area (run 50 ms after each body change).
    void adjustCursorLocation();
    void scheduleAdjustCursorLocation();
    void armAdjustCursorTimer(qint64 delayMs);
    // The search box's "替换" and "替换全部", and smart correction's edit.
    void replaceText(TextRange range, const QString &replacement);
    void replaceAllSearchResult(const QString &search, const QString &replacement);
    // Throws StateError("纠错所属正文已变化") unless the pane shows `chapterId` with the
    // body `expectedText`.
    void applyCorrectionText(const QString &chapterId, const QString &expectedText, const QString &correctedText);

    // The body menu's "新建角色" with the selected text, and its "伏笔" with the anchor.
    QCoro::Task<> quickCreateCharacter(QString name);
    void showForeshadowActions(const EditorForeshadowAnchor &anchor);
    // A tap in the body (the caret placed, nothing selected): a marked foreshadow under
    // the caret opens its quick view, else a highlighted character name opens its own.
    void handleAnnotationTap();
    bool handleForeshadowTap();
    bool handleCharacterTap();

    // ---- a book switch -------------------------------------------------------------------
    // Marks the pane as prepared for a book switch and loads an independent copy of
    // `chapter` (none: no chapter); while prepared the pane saves nothing, starts no history
    // backup and tells neither the bars nor the search box.
    QCoro::Task<> prepareBookChapter(std::optional<ChapterEntity> chapter, std::function<bool()> isCurrent);
    // The switch took the pane: it works as any pane from now on (history backup, and the
    // configured entry position after the next frame).
    void activatePreparedBookChapter();

    // ---- restoring a version ------------------------------------------------------------
    // Writes the version `frame` of the pane's chapter (`chapterId`, as the history resolved
    // it) back into the chapter after every pane's edits are saved, and puts it into every
    // pane that shows the chapter. Refusals are StateErrors whose message is for the author.
    QCoro::Task<ChapterEntity> restoreHistoryVersion(ReplayFrame frame, QString chapterId);

    bool isPreparingBookSwitch() const { return m_isPreparingBookSwitch; }
    void setPreparingBookSwitch(bool preparing) { m_isPreparingBookSwitch = preparing; }
    bool isApplyingChapter() const { return m_isApplyingChapter; }
    qint64 loadGeneration() const { return m_loadGeneration; }
    qint64 locationSerial() const { return m_locationSerial; }
    qint64 contentChangeSerial() const { return m_contentChangeSerial; }
    const std::optional<QString> &pendingChapterId() const { return m_pendingChapterId; }
    int lastValidContentOffset() const { return m_lastValidContentOffset; }

    // Whether the pane belongs to the account database that is current now (the owner it
    // was created under: the user id, 0 for the guest).
    bool ownsCurrentDatabase() const;

    // The body's word count, kept in step with every change of the body text.
    qsizetype bodyWordCount() const { return m_bodyWordCount; }
    // While a key's input is formatted: its text and figures are not the body's yet, and
    // the body's change follows in the same call.
    bool isFormattingInput() const { return m_formattingInput; }

    // ---- editing ------------------------------------------------------------------------
    // The body field's input formatter.
    TextEditingValue formatContentInput(const TextEditingValue &oldValue, const TextEditingValue &newValue);
    // A key's replacement of [from, to) of the body by `inserted` (the caret after it),
    // applied without building the new text when the formatter leaves it as it is and the
    // body is long: the body's string changes in place when nothing else holds it, and
    // the undo step, the written fragment and the replay step are worked out from the
    // range. False (nothing done) when the edit needs the formatter's whole pass.
    // `composition`: the field's last composing value, when the edit commits it.
    bool applyTypedEdit(int from, int to, const QString &inserted, const TextEditingValue *composition = nullptr);
    // A change of the field's composition with a text-less composing value (the field's
    // CompositionApplier): the formatter follows it and the writing activity is counted
    // as formatContentInput does, without a copy of the body per letter. False (nothing
    // done) for a short body.
    bool followComposition(const TextEditingValue &old, const TextEditingValue &composing, bool textChanged);
    // Bodies shorter than this take the value path: copying them costs next to nothing.
    static constexpr qsizetype kTypedEditMinUnits = 4096;
    // A programmatic change of the body as one undo step.
    void setContentWithUndo(const TextEditingValue &value);
    void undo();
    void redo();
    // Inserts `text` at the caret (a selection stays) as one undo step, counted as
    // written without pet credit; the toast "请先激活光标再操作" without a valid caret.
    void insertTextAtCurrentCursor(const QString &text);
    // Formats the whole chapter as one undo step; false when the pane cannot format.
    bool formatChapter();
    bool isCanUndo() const;
    bool isCanCancelUndo() const;

    // ---- highlights ---------------------------------------------------------------------
    QCoro::Task<> refreshCharacterHighlights(bool reloadCharacters = true);
    QCoro::Task<> refreshForeshadowHighlights(bool reloadForeshadows = true);
    void detectAllSensitive();
    void onSearchStatusChanged(bool enabled, const QList<RichTextAnnotation> &annotations, int index);
    void replaceReferenceIdentities(const EditorIdentityReplacements &result);

    // The scope of the highlights: none when the pane is closed, belongs to another
    // account's database, or shows no text chapter.
    std::optional<EditorHighlightScope> highlightScope() const;
    // A character's highlight colour text ("#" + 6 or 8 hexadecimal digits): the first
    // "#" becomes "0xff"; the low 32 bits are ARGB. Unreadable: 0xFFE85D75.
    static QColor parseCharacterColor(const QString &text);
    EditorTextStyle characterStyle(const BookCharacterEntity &character, int mode) const;
    EditorTextStyle foreshadowStyle() const;

    bool hasCharacterHighlighter() const { return bool(m_characterHighlights); }
    bool hasForeshadowHighlighter() const { return bool(m_foreshadowHighlights); }

private:
    static QCoro::Task<> loadChapter(std::shared_ptr<EditorBodyTabLogic> self, std::optional<QString> chapterId,
                                     EditorChapterLoadOptions options);
    static QCoro::Task<> keepPulledVersion(ChapterEntity pulled);
    static QCoro::Task<bool> keepReplacedText(QString chapterId, QString title, QString body);
    static QCoro::Task<> saveChapterOnce(std::shared_ptr<EditorBodyTabLogic> self);
    void applyConfiguredChapterLocation(qint64 serial, QString chapterId, int retryCount);
    void restoreContentPosition(qint64 serial, QString chapterId, int position, int retryCount);
    void revealAttempt(qint64 serial, QString chapterId, BookSearchTarget target,
                       BookSearchSession session, int attempt);
    bool showsChapter(const QString &chapterId) const;
    void setBodyValueQuietly(const TextEditingValue &value);
    void rememberValidContentPosition();
    void rememberAppliedTexts(const QString &title, const QString &body);
    static QCoro::Task<> drainChapterSaves(std::shared_ptr<EditorBodyTabLogic> self, core::Completer<void> done);
    void onSaveLoopEnded();
    void cancelPendingSaves();
    bool isChapterSaveHeld(const QString &chapterId);
    void onConflictHoldsChanged();
    bool isResolvingConflict(const QString &chapterId) const;
    static QCoro::Task<> refreshLayer(std::shared_ptr<EditorBodyTabLogic> self,
                                      std::shared_ptr<EditorLayerHighlighter> highlighter, bool reload);
    EditorCharacterHighlighter *characterHighlights();
    EditorForeshadowHighlighter *foreshadowHighlights();
    void onBodyTextChanged();
    void onContentDidChanged();
    void synchronizeInputFormatter();
    void onTitleChanged();
    void captureLastInputPositionAfterContentChange();
    void recordReplay();
    void noteReplayFailure(std::exception_ptr error);
    ChapterReplayRecorder &ensureReplayRecorder();
    ChapterHistoryBackup &ensureHistoryBackup();
    std::optional<ChapterEntity> historyBackupChapter() const;
    void autoSaveChapterHistory();
    void startHistoryBackupTimer();
    static QCoro::Task<ChapterEntity> restoreVersion(std::shared_ptr<EditorBodyTabLogic> self, ReplayFrame frame,
                                                     QString chapterId);
    // The pane set its title and body from a chapter (or emptied them): the editing
    // trackers, replay and history start over from what it shows.
    void onChapterApplied();
    void recordInput(const QString &fragment, bool petEligible);

    QString m_paneId;
    EditorPaneServices m_services;
    EditorTextSettings m_settings;
    std::optional<ChapterEntity> m_searchChapter;
    qint64 m_owner = 0;
    bool m_closed = false;

    RichTextEditingController m_title;
    RichTextEditingController m_body;
    EditorUndoHistory m_undoHistory;
    EditorAutoFormatInputFormatter m_inputFormatter;
    EditorWritingOrigin m_writingOrigin;

    std::shared_ptr<EditorCharacterHighlighter> m_characterHighlights;
    std::shared_ptr<EditorForeshadowHighlighter> m_foreshadowHighlights;

    EditorChangeNotifier::Subscription m_bodyTextSubscription;
    EditorChangeNotifier::Subscription m_bodyValueSubscription;
    qsizetype m_bodyWordCount = 0;
    bool m_formattingInput = false;
    // While applyTypedEdit changes the body: its change goes to the replay capture, which
    // let go of the old body.
    bool m_typedEditPending = false;

    EditorChangeNotifier m_changes;
    // The title and body as the pane last set them from the stored chapter (or wrote
    // them): what the author has changed since is what a flush writes.
    QString m_appliedTitle;
    QString m_appliedBody;
    EditorPaneViewAccess *m_view = nullptr;
    qreal m_textWidth = 0;
    qreal m_viewportHeight = 0;
    qint64 m_loadGeneration = 0;
    std::optional<QString> m_pendingChapterId;
    int m_lastValidContentOffset = 0;
    qint64 m_contentChangeSerial = 0;
    qint64 m_locationSerial = 0;
    bool m_isApplyingChapter = false;
    bool m_isPreparingBookSwitch = false;
    core::TimerHandle m_adjustCursorTimer;
    qint64 m_adjustCursorDueMs = 0;
    // The save throttle and loop: the monotonic start of the last save, the trailing save,
    // one more pass wanted, the running loop and the error of its last failed pass.
    std::optional<qint64> m_lastSaveStartMs;
    // The edit journal of a long body: the text the row holds (the chain's base), the text
    // after the last entry, what the journal found of the base, and the entries so far.
    struct JournalChain {
        bool active = false;
        QString writer;
        QString base;
        QString previous;
        bool baseKnown = false;
        qint64 baseBytes = 0;
        qint64 baseUnits = 0;
        quint32 baseCheck = 0;
        int entries = 0;
    };
    JournalChain m_journal;
    quint64 m_journalSerial = 0;
    // The journal refused or failed: the rest of this chapter's saves are written in full.
    bool m_journalUnavailable = false;
    bool m_fullSaveWanted = false;
    qint64 m_lastEditMs = 0;
    core::TimerHandle m_journalPauseTimer;
    bool shouldJournal() const;
    void resetJournal();
    void armJournalPause();
    static QCoro::Task<bool> journalPass(std::shared_ptr<EditorBodyTabLogic> self, QString title, QString body,
                                         qint64 lastInputPosition);
    core::TimerHandle m_saveTimer;
    bool m_saveRequested = false;
    std::optional<core::Completer<void>> m_saveLoop;
    std::exception_ptr m_lastSaveError;
    // A run of failed saves: the retry timer, its next delay, and whether the author was
    // told (once per run).
    core::TimerHandle m_saveRetryTimer;
    qint64 m_saveRetryDelayMs = 0;
    bool m_saveFailureShown = false;
    // Flushes running now (they write through a conflict hold), and a save that waits for
    // the hold's end.
    int m_holdWriteThroughs = 0;
    bool m_saveAfterHold = false;
    EventSubscription m_conflictHoldSubscription;
    EditorChangeNotifier::Subscription m_titleTextSubscription;
    // The body value the input formatter was last synchronised with.
    struct FormatterSeenValue {
        quint64 textRevision = 0;
        int selectionBase = -1;
        int selectionExtent = -1;
        int composingStart = -1;
        int composingEnd = -1;
        bool operator==(const FormatterSeenValue &) const = default;
    };
    std::optional<FormatterSeenValue> m_formatterSeen;
    // The body text revision and the title the editing listeners handled last.
    quint64 m_handledBodyRevision = 0;
    // The undo and redo availability the top bar was last told of: a key that changes
    // neither does not make the bar rebuild its tiles.
    std::optional<std::pair<bool, bool>> m_toldUndoState;
    void forgetUndoSteps();
    QString m_handledTitle;
    // Taken at each change of the body text; none until the author changes it.
    std::optional<qint64> m_editedLastInputPosition;
    std::shared_ptr<ChapterReplayRecorder> m_replayRecorder;
    bool m_replayFailureLogged = false;
    std::shared_ptr<ChapterHistoryBackup> m_historyBackup;
    core::TimerHandle m_historyTimer;
    EventSubscription m_accountSubscription;
    EventSubscription m_deleteSubscription;
};
