#include "pages/book/panes/editor_body_tab_logic.h"
#include "pages/book/panes/editor_body_tab_logic_internal.h"

#include "pages/book/highlights/character_highlight_controller.h"

#include "core/async.h"
#include "core/memory_trim.h"
#include "data/chapter_history/chapter_history_backup.h"
#include "data/chapter_history/chapter_replay_recorder.h"
#include "data/correction/correction_session.h"
#include "data/local/account_session_source.h"
#include "data/local/mapper/tb_book_character.h"
#include "data/local/mapper/tb_book_foreshadow.h"
#include "data/local/writer_session.h"
#include "data/sync/sync_chapter_conflict.h"
#include "event/app_events.h"
#include "pages/book/panes/editor_pane_view_access.h"
#include "pages/book/editor/editor_text_diff.h"
#include "pages/book/editor/editor_text_selection_mapper.h"
#include "utils/log_util.h"
#include "utils/state_error.h"
#include "utils/string_util.h"
#include "widget/hud_util.h"
#include "pages/book/bars/editor_top_bar_logic.h"
#include "pages/book/bars/right_sidebar_logic.h"
#include "pages/book/correction/text_smart_correction_logic.h"
#include "pages/book/search/editor_search_box_logic.h"
#include "pages/book/statistics/editor_bottom_bar_logic.h"

#include <QScopedValueRollback>

// The pane's life cycle, its editing listeners, replay and history, editing, highlights
// and the body menu. Loading, saving and positioning live in editor_body_tab_logic_*.cpp.

namespace {

qint64 paneDatabaseOwnerNow()
{
    const AccountSessionSource &session = AccountSessionSource::current();
    return session.isLogin() ? session.userId().value_or(0) : 0;
}

QColor highlightColorAt(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

EditorBodyTabLogic::EditorBodyTabLogic(QString paneId, EditorPaneServices services)
    : m_paneId(std::move(paneId)), m_services(std::move(services)), m_owner(paneDatabaseOwnerNow())
{
    m_bodyTextSubscription = m_body.textChanges().listen([this] { onBodyTextChanged(); });
    m_bodyValueSubscription = m_body.listeners().listen([this] { onContentDidChanged(); });
    m_titleTextSubscription = m_title.listeners().listen([this] { onTitleChanged(); });
}

EditorBodyTabLogic::~EditorBodyTabLogic()
{
    if (m_characterHighlights) m_characterHighlights->dispose();
    if (m_foreshadowHighlights) m_foreshadowHighlights->dispose();
}

void EditorBodyTabLogic::onClose()
{
    if (m_closed) return;
    m_closed = true;
    if (m_characterHighlights) m_characterHighlights->dispose();
    if (m_foreshadowHighlights) m_foreshadowHighlights->dispose();
    m_accountSubscription.cancel();
    if (auto sidebar = paneNeighbour<RightSidebarLogic>()) sidebar->closeSpeechFor(&m_body);
    if (!m_isPreparingBookSwitch) {
        if (auto correction = paneNeighbour<TextSmartCorrectionLogic>())
            correction->closeTextSmartCorrectionPanel();
    }
    ++m_loadGeneration;
    ++m_contentChangeSerial;
    ++m_locationSerial;
    m_adjustCursorTimer.cancel();
    cancelPendingSaves();
    m_historyTimer.cancel();
    // Both write what they hold once more on their own.
    if (m_replayRecorder) m_replayRecorder->dispose();
    if (m_historyBackup) m_historyBackup->dispose();
    m_titleTextSubscription.cancel();
    m_deleteSubscription.cancel();
    m_conflictHoldSubscription.cancel();
    m_view = nullptr;
    m_bodyTextSubscription.cancel();
    m_bodyValueSubscription.cancel();
    m_undoHistory.clear();
    m_inputFormatter.reset();
    m_title.dispose();
    m_body.dispose();
}

bool EditorBodyTabLogic::ownsCurrentDatabase() const
{
    return paneDatabaseOwnerNow() == m_owner;
}

// Published before the body stores its new value: only the word count follows here; the
// rest of a change is handled once the value is stored (onContentDidChanged).
void EditorBodyTabLogic::onBodyTextChanged()
{
    // Only the replaced range is counted again: the old and new texts share the rest.
    const auto &change = m_body.lastTextChange();
    if (!change) return;
    if (change->first) {
        m_bodyWordCount = StringUtil::getTextContentCount(m_body.text());
        return;
    }
    m_bodyWordCount +=
        StringUtil::getTextContentCount(change->inserted) - StringUtil::getTextContentCount(change->removed);
}

// Every notification of the body: a new value (text, caret, composing) or a new layer.
// Replay sees every change of the value; the chapter's text, position and save follow
// only changes of the text; caret moves never save.
void EditorBodyTabLogic::onContentDidChanged()
{
    const bool editable = !m_closed && m_searchChapter && !m_isApplyingChapter && !m_isPreparingBookSwitch;
    const bool textChanged = m_body.textRevision() != m_handledBodyRevision;
    if (!editable) {
        // Text the pane sets itself is not the author's change.
        m_handledBodyRevision = m_body.textRevision();
        return;
    }
    recordReplay();
    synchronizeInputFormatter();
    rememberValidContentPosition();
    if (textChanged) {
        m_handledBodyRevision = m_body.textRevision();
        if (auto editor = paneBookEditor()) editor->recordEditorInput();
        captureLastInputPositionAfterContentChange();
        // Each key and save of a long chapter churns chapter-sized buffers: what the
        // allocator kept of them goes back to the system when the author pauses.
        core::IdleMemoryTrim::instance().touch();
        scheduleAdjustCursorLocation();
        scheduleSaveChapter();
        ensureHistoryBackup().ensureInitialBackup(m_searchChapter->id.value());
        if (auto search = paneNeighbour<EditorSearchBoxLogic>()) search->detectSearchAnnotations(true);
        const std::pair<bool, bool> undoState{isCanUndo(), isCanCancelUndo()};
        if (m_toldUndoState != undoState) {
            m_toldUndoState = undoState;
            if (auto top = paneNeighbour<EditorTopBarLogic>()) top->refresh();
        }
        // The correction drops suggestions that the author's own edit made stale.
        // Only a session of this chapter follows the text; the old text is built for it alone.
        if (auto correction = paneNeighbour<TextSmartCorrectionLogic>()) {
            const auto &change = m_body.lastTextChange();
            const QString chapterId = m_searchChapter->id.value();
            if (change && !change->first && correction->session().chapterId() == chapterId) {
                const QString oldText =
                    EditorTextDiff::spliced(m_body.text(), change->start, change->newEnd, change->removed);
                correction->adjustCorrectedFragmentPositions(oldText, m_body.text(), chapterId);
            }
        }
    }
    if (auto bottom = paneNeighbour<EditorBottomBarLogic>()) bottom->refresh();
}

// The formatter follows values it did not produce (a load, undo, a caret move) only when
// text, selection or composing range moved: a new highlight layer changes none of them,
// and while the field composes the formatter follows the composition itself. Re-syncing
// then would forget where the composition began, and the commit's undo step would start
// from a text holding the input method's letters.
void EditorBodyTabLogic::synchronizeInputFormatter()
{
    const TextEditingValue &value = m_body.value();
    const FormatterSeenValue seen{m_body.textRevision(), value.selectionBase, value.selectionExtent,
                                  value.composingStart, value.composingEnd};
    if (seen == m_formatterSeen || m_body.isFieldComposing()) return;
    m_formatterSeen = seen;
    m_inputFormatter.synchronize(value, m_body.textRevision());
}

// A title edit saves the chapter; its word count and last input position stay.
void EditorBodyTabLogic::onTitleChanged()
{
    const bool editable = !m_closed && m_searchChapter && !m_isApplyingChapter && !m_isPreparingBookSwitch;
    if (!editable) {
        m_handledTitle = m_title.text();
        return;
    }
    recordReplay();
    if (m_title.text() == m_handledTitle) return;
    m_handledTitle = m_title.text();
    if (auto editor = paneBookEditor()) editor->recordEditorInput();
    scheduleSaveChapter();
}

// Replay is a record of the writing, never a condition of it: a recorder that cannot
// work (its settings unreadable) is logged once and typing goes on.
void EditorBodyTabLogic::recordReplay()
{
    if (!ownsCurrentDatabase()) return;
    try {
        std::optional<ReplayBodyChange> typed;
        if (m_typedEditPending) {
            if (const auto &change = m_body.lastTextChange())
                typed = ReplayBodyChange{change->start, change->oldEnd, change->newEnd, change->removed};
        }
        ensureReplayRecorder().record(m_title.text(), m_body.value(), m_title.value().hasComposing(),
                                      typed ? &*typed : nullptr);
    } catch (...) {
        noteReplayFailure(std::current_exception());
    }
}

void EditorBodyTabLogic::noteReplayFailure(std::exception_ptr error)
{
    if (m_replayFailureLogged) return;
    m_replayFailureLogged = true;
    LogUtil::w(QStringLiteral("章节回放记录不可用：") + core::describeException(error));
}

ChapterReplayRecorder &EditorBodyTabLogic::ensureReplayRecorder()
{
    if (!m_replayRecorder) {
        m_replayRecorder = ChapterReplayRecorder::create();
        if (m_searchChapter) {
            m_replayRecorder->reset(m_searchChapter->id.value(), m_title.text(), m_body.text(),
                                    std::max(0, m_body.value().selectionExtent));
        }
    }
    return *m_replayRecorder;
}

ChapterHistoryBackup &EditorBodyTabLogic::ensureHistoryBackup()
{
    if (!m_historyBackup) {
        std::weak_ptr<EditorBodyTabLogic> weak = weak_from_this();
        m_historyBackup = ChapterHistoryBackup::create([weak]() -> std::optional<ChapterEntity> {
            auto self = weak.lock();
            return self ? self->historyBackupChapter() : std::nullopt;
        });
    }
    return *m_historyBackup;
}

// What a version holds is what the author sees: the record with the fields' texts.
std::optional<ChapterEntity> EditorBodyTabLogic::historyBackupChapter() const
{
    if (m_closed || !ownsCurrentDatabase() || m_isApplyingChapter || m_isPreparingBookSwitch || !m_searchChapter)
        return std::nullopt;
    if (m_searchChapter->deletedAt != 0 || m_searchChapter->expunged == 1) return std::nullopt;
    const QString id = m_searchChapter->id.value();
    if (m_services.isSplitProtectedChapter && m_services.isSplitProtectedChapter(id)) return std::nullopt;
    if (isResolvingConflict(id)) return std::nullopt;
    ChapterEntity chapter = *m_searchChapter;
    chapter.title = m_title.text();
    chapter.content = m_body.text();
    chapter.wordCount = m_bodyWordCount;
    chapter.lastInputPosition = lastInputPosition();
    return chapter;
}

void EditorBodyTabLogic::autoSaveChapterHistory()
{
    if (m_closed || !m_searchChapter) return;
    ensureHistoryBackup().saveIfChanged();
}

void EditorBodyTabLogic::onChapterApplied()
{
    m_handledBodyRevision = m_body.textRevision();
    m_handledTitle = m_title.text();
    m_editedLastInputPosition.reset();
    // A new chain starts from the text now shown (its first entry needs an empty journal).
    resetJournal();
    m_journalUnavailable = false;
    if (m_closed) return;
    try {
        if (m_searchChapter && ownsCurrentDatabase()) {
            ensureReplayRecorder().reset(m_searchChapter->id.value(), m_title.text(), m_body.text(),
                                         std::max(0, m_body.value().selectionExtent));
        } else if (m_replayRecorder) {
            m_replayRecorder->reset(std::nullopt, QString(), QString());
        }
    } catch (...) {
        noteReplayFailure(std::current_exception());
    }
    if (m_historyBackup) m_historyBackup->reset();
    // A pane prepared for a book switch backs nothing up until the switch takes it.
    if (!m_searchChapter || m_isPreparingBookSwitch) {
        m_historyTimer.cancel();
    } else {
        startHistoryBackupTimer();
    }
}

void EditorBodyTabLogic::startHistoryBackupTimer()
{
    if (m_closed || !m_searchChapter || m_historyTimer.isActive()) return;
    std::weak_ptr<EditorBodyTabLogic> weak = weak_from_this();
    m_historyTimer = core::Scheduler::instance().every(kHistoryBackupIntervalMs, [weak] {
        if (auto self = weak.lock()) self->autoSaveChapterHistory();
    });
}

void EditorBodyTabLogic::recordInput(const QString &fragment, bool petEligible)
{
    if (m_services.inputRecorder) m_services.inputRecorder->recordInput(fragment, petEligible);
}

// ---- editing ----------------------------------------------------------------------------

TextEditingValue EditorBodyTabLogic::formatContentInput(const TextEditingValue &oldValue,
                                                        const TextEditingValue &newValue)
{
    m_inputFormatter.updateOptions(m_settings.emptyRowCount(), m_settings.isCompletePunctuation,
                                   m_settings.isFormatIntent);
    // An edit from a composition starts from the value the formatter kept from before it
    // (a composition followed by its range alone, followComposition, carries no text at
    // all). Should that be gone (the caret moved meanwhile), the edit starts from the body
    // as it stands: never from an empty text, which would take the whole chapter as typed
    // and format all of it, nor from one holding the input method's letters, which undo
    // would bring back.
    if (oldValue.composingStart >= 0 && oldValue.composingEnd > oldValue.composingStart) {
        // What formatEditUpdate starts with; it may let go of the composition's base.
        m_inputFormatter.synchronize(oldValue);
        if (!m_inputFormatter.composingBase()) {
            TextEditingValue current = m_body.value();
            current.composingStart = current.composingEnd = -1;
            return formatContentInput(current, newValue);
        }
    }
    // The body's own value is known by its revision.
    const QString &body = m_body.text();
    const std::optional<quint64> oldRevision =
        oldValue.text.constData() == body.constData() && oldValue.text.size() == body.size()
            ? std::optional<quint64>(m_body.textRevision())
            : std::nullopt;
    TextEditingValue formatted = m_inputFormatter.formatEditUpdate(oldValue, newValue, oldRevision);
    const QScopedValueRollback formatting(m_formattingInput, true);

    if (const auto &edit = m_inputFormatter.lastEdit()) {
        recordInput(edit->insertedText, m_writingOrigin.externalDepth() == 0);
    } else if (!EditorTextDiff::sameText(oldValue.text, newValue.text)) {
        // An edit inside a running composition: writing activity without words.
        recordInput(QString(), true);
    }
    if (const auto &base = m_inputFormatter.undoBase()) m_undoHistory.record(*base, formatted);
    if (m_services.refreshTopBar) m_services.refreshTopBar();
    return formatted;
}

bool EditorBodyTabLogic::followComposition(const TextEditingValue &old, const TextEditingValue &composing,
                                           bool textChanged)
{
    const TextEditingValue &body = m_body.value();
    if (m_closed || body.text.size() < kTypedEditMinUnits) return false;
    m_inputFormatter.updateOptions(m_settings.emptyRowCount(), m_settings.isCompletePunctuation,
                                   m_settings.isFormatIntent);
    const std::optional<quint64> oldRevision =
        old.text.constData() == body.text.constData() && old.text.size() == body.text.size()
            ? std::optional<quint64>(m_body.textRevision())
            : std::nullopt;
    m_inputFormatter.followComposition(old, oldRevision, composing, body);
    const QScopedValueRollback formatting(m_formattingInput, true);
    // An edit inside a running composition: writing activity without words.
    if (textChanged) recordInput(QString(), true);
    if (m_services.refreshTopBar) m_services.refreshTopBar();
    return true;
}

bool EditorBodyTabLogic::applyTypedEdit(int from, int to, const QString &inserted,
                                        const TextEditingValue *composition)
{
    const TextEditingValue &current = m_body.value();
    const bool editable = !m_closed && m_searchChapter && !m_isApplyingChapter && !m_isPreparingBookSwitch;
    if (!editable || current.text.size() < kTypedEditMinUnits || current.hasComposing() || m_body.isFieldComposing()
        || !ownsCurrentDatabase() || m_typedEditPending)
        return false;
    from = std::clamp(from, 0, int(current.text.size()));
    to = std::clamp(to, from, int(current.text.size()));
    // Units put back over themselves (a selection retyped, a commit replacing what it
    // writes) leave the text as it is: no change is published then, and the replay and
    // the written fragment must not take the last one for it. The value path knows.
    if (QStringView(current.text).mid(from, to - from) == inserted) return false;
    m_inputFormatter.updateOptions(m_settings.emptyRowCount(), m_settings.isCompletePunctuation,
                                   m_settings.isFormatIntent);
    // A commit's undo step starts from the value before its composition.
    std::optional<TextEditingValue> base =
        composition && m_inputFormatter.composingBase() ? m_inputFormatter.composingBase() : std::nullopt;
    const std::optional<EditorTextEdit> edit =
        m_inputFormatter.acceptTypedEdit(current, m_body.textRevision(), from, to, inserted, composition);
    if (!edit) return false;
    const int caret = from + int(inserted.size());
    {
        const QScopedValueRollback formatting(m_formattingInput, true);
        recordInput(edit->insertedText, m_writingOrigin.externalDepth() == 0);
        // Recorded against the text before it changes; the history takes the new one after.
        m_undoHistory.recordReplacement(base ? *base : current, from, to, inserted, {caret, caret});
        // It shares the body's text: let go before the text changes in place.
        base.reset();
        if (m_services.refreshTopBar) m_services.refreshTopBar();
    }
    // The replay capture lets go of the body too and takes the change below.
    try {
        ensureReplayRecorder().releaseBody();
    } catch (...) {
        noteReplayFailure(std::current_exception());
    }
    {
        const QScopedValueRollback typing(m_typedEditPending, true);
        m_body.replaceText(from, to, inserted, caret, caret);
    }
    m_undoHistory.followText(m_body.text());
    return true;
}

void EditorBodyTabLogic::setContentWithUndo(const TextEditingValue &value)
{
    if (m_closed || isConflictReadOnly() || EditorTextDiff::sameText(m_body.text(), value.text)) return;
    m_undoHistory.record(m_body.value(), value);
    m_body.setValue(value);
}

// The history starts over (another chapter, a reload, another account): what the top bar
// was told of undo and redo no longer holds, so the next key tells it again.
void EditorBodyTabLogic::forgetUndoSteps()
{
    m_undoHistory.clear();
    m_toldUndoState.reset();
}

bool EditorBodyTabLogic::isCanUndo() const
{
    return !m_closed && m_searchChapter.has_value() && !isConflictReadOnly() && m_undoHistory.canUndo();
}

bool EditorBodyTabLogic::isCanCancelUndo() const
{
    return !m_closed && m_searchChapter.has_value() && !isConflictReadOnly() && m_undoHistory.canRedo();
}

void EditorBodyTabLogic::insertTextAtCurrentCursor(const QString &text)
{
    if (m_closed || isConflictReadOnly()) return;
    const TextEditingValue &current = m_body.value();
    if (current.selectionBase < 0 || current.selectionBase > current.text.size()) {
        core::spawnDetached(HUDUtil::showToast(QStringLiteral("请先激活光标再操作")),
                            QStringLiteral("EditorBodyTabLogic.insertTextAtCurrentCursor"));
        return;
    }
    if (m_view) m_view->focusBody();
    TextEditingValue value;
    value.text = current.text;
    value.text.insert(current.selectionBase, text);
    value.selectionBase = value.selectionExtent = current.selectionBase + int(text.size());
    setContentWithUndo(value);
    recordInput(text, false);
}

bool EditorBodyTabLogic::formatChapter()
{
    if (m_closed || !m_searchChapter || !m_services.formatChapterContent || isConflictReadOnly()) return false;
    const TextEditingValue old = m_body.value();
    const QString formatted = m_services.formatChapterContent(old.text, m_settings.emptyRowCount(),
                                                              m_settings.isFormatIntent, m_settings.isFormatRemoveSpace);
    if (formatted == old.text) return true;
    const EditorTextSelection mapped =
        EditorTextSelectionMapper::mapAfterFormatting(formatted, EditorTextSelection::of(old), old.text);
    TextEditingValue value;
    value.text = formatted;
    value.selectionBase = mapped.base;
    value.selectionExtent = mapped.extent;
    setContentWithUndo(value);
    if (m_services.refreshTopBar) m_services.refreshTopBar();
    return true;
}

// Undo and redo act on committed text only: a composition still open in the field ends
// first (its letters never enter the text or the history).
void EditorBodyTabLogic::undo()
{
    if (!isCanUndo()) return;
    m_body.endFieldComposition();
    if (m_services.inputRecorder) m_services.inputRecorder->recordDocumentActivity();
    m_inputFormatter.reset();
    if (auto value = m_undoHistory.undo(m_body.value())) m_body.setValue(*value);
}

void EditorBodyTabLogic::redo()
{
    if (!isCanCancelUndo()) return;
    m_body.endFieldComposition();
    if (m_services.inputRecorder) m_services.inputRecorder->recordDocumentActivity();
    m_inputFormatter.reset();
    if (auto value = m_undoHistory.redo(m_body.value())) m_body.setValue(*value);
}

// ---- highlights -------------------------------------------------------------------------

std::optional<EditorHighlightScope> EditorBodyTabLogic::highlightScope() const
{
    if (m_closed || !ownsCurrentDatabase() || !m_searchChapter || m_searchChapter->type != 0) return std::nullopt;
    return EditorHighlightScope{AccountSessionSource::current().sessionGeneration(), m_searchChapter->bookId,
                                m_searchChapter->id};
}

QColor EditorBodyTabLogic::parseCharacterColor(const QString &text)
{
    // One reader for the stored colour, the same one the character layer draws with.
    return CharacterHighlightController::parseHighlightColor(text);
}

EditorTextStyle EditorBodyTabLogic::characterStyle(const BookCharacterEntity &character, int mode) const
{
    return CharacterHighlightController::styleFor(character, mode);
}

EditorTextStyle EditorBodyTabLogic::foreshadowStyle() const
{
    EditorTextStyle style;
    style.backgroundColor = highlightColorAt(m_settings.chromeBrandTextColor, 0.1);
    style.decoration = EditorTextStyle::Decoration::underline;
    style.decorationStyle = EditorTextStyle::DecorationStyle::dotted;
    style.decorationColor = highlightColorAt(m_settings.chromeBrandTextColor, 0.78);
    style.decorationThickness = 1.2;
    return style;
}

EditorCharacterHighlighter *EditorBodyTabLogic::characterHighlights()
{
    if (m_characterHighlights || m_closed || !m_services.characterHighlighterFactory) return m_characterHighlights.get();
    std::weak_ptr<EditorBodyTabLogic> weak = weak_from_this();
    EditorCharacterHighlighter::Params params;
    params.controller = &m_body;
    params.loader = [](QString bookId) -> QCoro::Task<QList<BookCharacterEntity>> {
        TBBookCharacter mapper(WriterSession::capture());
        return mapper.findCharacterList(bookId, false, std::nullopt, false);
    };
    params.mode = [weak] {
        auto self = weak.lock();
        return self ? self->m_settings.characterHighlightModeIndex : 0;
    };
    params.style = [weak](const BookCharacterEntity &character, int mode) {
        auto self = weak.lock();
        return self ? self->characterStyle(character, mode) : EditorTextStyle{};
    };
    params.scope = [weak]() -> std::optional<EditorHighlightScope> {
        auto self = weak.lock();
        return self ? self->highlightScope() : std::nullopt;
    };
    m_characterHighlights = m_services.characterHighlighterFactory(std::move(params));
    return m_characterHighlights.get();
}

EditorForeshadowHighlighter *EditorBodyTabLogic::foreshadowHighlights()
{
    if (m_foreshadowHighlights || m_closed || !m_services.foreshadowHighlighterFactory)
        return m_foreshadowHighlights.get();
    std::weak_ptr<EditorBodyTabLogic> weak = weak_from_this();
    EditorForeshadowHighlighter::Params params;
    params.controller = &m_body;
    // Only foreshadows planted and waiting for their payoff (status 1) are marked.
    params.loader = [](QString bookId) -> QCoro::Task<QList<BookForeshadowEntity>> {
        TBBookForeshadow mapper(WriterSession::capture());
        return mapper.findForeshadowList(bookId, 1, false, std::nullopt, false);
    };
    params.scope = [weak]() -> std::optional<EditorHighlightScope> {
        auto self = weak.lock();
        return self ? self->highlightScope() : std::nullopt;
    };
    params.style = [weak](const BookForeshadowEntity &) {
        auto self = weak.lock();
        return self ? self->foreshadowStyle() : EditorTextStyle{};
    };
    m_foreshadowHighlights = m_services.foreshadowHighlighterFactory(std::move(params));
    return m_foreshadowHighlights.get();
}

QCoro::Task<> EditorBodyTabLogic::refreshLayer(std::shared_ptr<EditorBodyTabLogic> self,
                                               std::shared_ptr<EditorLayerHighlighter> highlighter, bool reload)
{
    if (!highlighter || self->m_closed) co_return;
    auto task = highlighter->refresh(reload);
    co_await std::move(task);
}

QCoro::Task<> EditorBodyTabLogic::refreshCharacterHighlights(bool reloadCharacters)
{
    characterHighlights();
    return refreshLayer(shared_from_this(), m_characterHighlights, reloadCharacters);
}

QCoro::Task<> EditorBodyTabLogic::refreshForeshadowHighlights(bool reloadForeshadows)
{
    foreshadowHighlights();
    return refreshLayer(shared_from_this(), m_foreshadowHighlights, reloadForeshadows);
}

void EditorBodyTabLogic::detectAllSensitive()
{
    if (m_closed || !m_services.sensitiveDetectorLookup) return;
    auto detector = m_services.sensitiveDetectorLookup(m_paneId);
    if (!detector) return;
    detector->detectSensitive(m_title);
    detector->detectSensitive(m_body);
}

void EditorBodyTabLogic::onSearchStatusChanged(bool enabled, const QList<RichTextAnnotation> &annotations, int index)
{
    m_body.changeSearchAnnotations(enabled, annotations, index);
}

void EditorBodyTabLogic::replaceReferenceIdentities(const EditorIdentityReplacements &result)
{
    if (m_services.replayRecorder) m_services.replayRecorder->replaceIdentities(result.replacementsFor("chapter"));
    if (m_characterHighlights) {
        m_characterHighlights->replaceIdentities(result.replacementsFor("book"), result.replacementsFor("chapter"),
                                                 result.replacementsFor("character"),
                                                 result.replacementsFor("characterGroup"));
    }
    if (m_foreshadowHighlights) {
        m_foreshadowHighlights->replaceIdentities(result.replacementsFor("book"), result.replacementsFor("chapter"),
                                                  result.replacementsFor("foreshadow"));
    }
    auto characters = refreshCharacterHighlights(false);
    core::spawnDetached(std::move(characters), QStringLiteral("EditorBodyTabLogic.replaceReferenceIdentities"));
    auto foreshadows = refreshForeshadowHighlights(false);
    core::spawnDetached(std::move(foreshadows), QStringLiteral("EditorBodyTabLogic.replaceReferenceIdentities"));
}

// ---- settings and view ------------------------------------------------------------------

void EditorBodyTabLogic::setSettings(const EditorTextSettings &settings)
{
    if (m_settings == settings) return;
    m_settings = settings;
    m_changes.notify();
}

void EditorBodyTabLogic::setViewGeometry(qreal textWidth, qreal viewportHeight)
{
    m_textWidth = textWidth;
    m_viewportHeight = viewportHeight;
}

void EditorBodyTabLogic::onReady()
{
    if (m_closed) return;
    std::weak_ptr<EditorBodyTabLogic> weak = weak_from_this();
    m_accountSubscription = eventBus.on<AccountSessionChangedEvent>([weak](const AccountSessionChangedEvent &) {
        auto self = weak.lock();
        if (!self || self->m_closed) return;
        // Undo steps and highlights belong to the account they were made in.
        self->forgetUndoSteps();
        if (self->m_historyBackup) self->m_historyBackup->reset();
        if (self->m_characterHighlights) self->m_characterHighlights->reset();
        if (self->m_foreshadowHighlights) self->m_foreshadowHighlights->reset();
    });
    m_deleteSubscription = eventBus.on<EditorDeleteChapterEvent>([weak](const EditorDeleteChapterEvent &event) {
        if (auto self = weak.lock()) self->clearDeletedChapter(event.chapterId);
    });
    m_conflictHoldSubscription = eventBus.on<ChapterConflictHoldsChangedEvent>([weak](const ChapterConflictHoldsChangedEvent &) {
        if (auto self = weak.lock()) self->onConflictHoldsChanged();
    });
}

bool EditorBodyTabLogic::showsChapter(const QString &chapterId) const
{
    return m_searchChapter && m_searchChapter->id.value() == chapterId;
}

void EditorBodyTabLogic::rememberAppliedTexts(const QString &title, const QString &body)
{
    m_appliedTitle = title;
    m_appliedBody = body;
}

// ---- activation -----------------------------------------------------------------------------

void EditorBodyTabLogic::onFieldFocusChanged()
{
    if (m_closed || m_isPreparingBookSwitch) return;
    if (auto editor = paneBookEditor(); editor && editor->isSwitchingBook()) return;
    if (!m_view || !(m_view->hasBodyFocus() || m_view->hasTitleFocus())) return;
    switchCurrentTab();
}

void EditorBodyTabLogic::switchCurrentTab()
{
    if (m_closed || m_isPreparingBookSwitch) return;
    auto editor = paneBookEditor();
    if (editor && editor->isSwitchingBook()) return;
    if (m_searchChapter && editor && m_searchChapter->bookId.value() != editor->book().id.value()) return;
    auto manager = paneManager();
    if (!manager || manager->activePaneId() == m_paneId) return;
    manager->switchPane(m_paneId);
    if (m_searchChapter && editor) {
        auto update = editor->updateBookRecentChapterId(m_searchChapter->id.value());
        core::spawnDetached(std::move(update), QStringLiteral("EditorBodyTabLogic.switchCurrentTab"));
    }
}

// ---- replacements ----------------------------------------------------------------------------

void EditorBodyTabLogic::replaceText(TextRange range, const QString &replacement)
{
    const QString text = m_body.text();
    if (m_closed || range.start < 0 || range.end < range.start || range.end > text.size()) return;
    TextEditingValue value;
    value.text = text.left(range.start) + replacement + text.mid(range.end);
    setContentWithUndo(value);
    if (range.end > value.text.size()) {
        if (replacement.isEmpty()) {
            // The old match's end lies beyond the shortened text: the caret stays put.
            LogUtil::d(QStringLiteral("光标操作失败，无效范围 selection:")
                       + QStringLiteral("base=%1, extent=%1").arg(range.end));
            return;
        }
        range.end = range.start + int(replacement.size());
    }
    scrollToTextRange(range, true, int(replacement.size()));
}

void EditorBodyTabLogic::replaceAllSearchResult(const QString &search, const QString &replacement)
{
    if (m_closed || search.isEmpty()) return;
    const QString text = m_body.text();
    QString replaced;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(search); at >= 0; at = text.indexOf(search, from)) {
        replaced += QStringView(text).mid(from, at - from);
        replaced += replacement;
        from = at + search.size();
    }
    if (from == 0) return;
    replaced += QStringView(text).mid(from);
    TextEditingValue value;
    value.text = replaced;
    setContentWithUndo(value);
    onSearchStatusChanged(false, {}, -1);
}

void EditorBodyTabLogic::applyCorrectionText(const QString &chapterId, const QString &expectedText,
                                             const QString &correctedText)
{
    if (m_closed || !showsChapter(chapterId) || m_body.text() != expectedText)
        throw StateError(QStringLiteral("纠错所属正文已变化"));
    if (correctedText == expectedText) return;
    TextEditingValue value;
    value.text = correctedText;
    value.selectionBase = value.selectionExtent =
        std::clamp(m_body.value().selectionExtent, 0, int(correctedText.size()));
    setContentWithUndo(value);
    if (auto top = paneNeighbour<EditorTopBarLogic>()) top->refresh();
}

// ---- the body menu's entries ------------------------------------------------------------------

QCoro::Task<> EditorBodyTabLogic::quickCreateCharacter(QString name)
{
    auto self = shared_from_this();
    auto service = m_services.characterQuickCreate;
    if (!service || m_closed) co_return;
    const QString bookId = m_searchChapter ? m_searchChapter->bookId.value() : QString();
    EditorCharacterQuickCreate::Result result;
    try {
        QCoro::Task<EditorCharacterQuickCreate::Result> create = service->create(bookId, name);
        result = co_await std::move(create);
    } catch (...) {
        result.status = EditorCharacterQuickCreate::Status::failed;
    }
    switch (result.status) {
    case EditorCharacterQuickCreate::Status::created: {
        if (!self->m_closed) {
            if (auto manager = paneManager()) {
                QCoro::Task<> refresh = manager->refreshAllCharacterHighlights(true);
                co_await std::move(refresh);
            }
        }
        QCoro::Task<> toast = HUDUtil::showToast(QStringLiteral("已新建角色「%1」").arg(result.name));
        core::spawnDetached(std::move(toast), QStringLiteral("EditorBodyTabLogic.quickCreateCharacter"));
        break;
    }
    case EditorCharacterQuickCreate::Status::alreadyExists: {
        QCoro::Task<> toast = HUDUtil::showToast(QStringLiteral("“%1”已是角色或角色别名").arg(result.name));
        core::spawnDetached(std::move(toast), QStringLiteral("EditorBodyTabLogic.quickCreateCharacter"));
        break;
    }
    case EditorCharacterQuickCreate::Status::invalidSelection:
        break;
    case EditorCharacterQuickCreate::Status::failed: {
        QCoro::Task<> toast = HUDUtil::showToast(QStringLiteral("角色创建失败，请重试"));
        core::spawnDetached(std::move(toast), QStringLiteral("EditorBodyTabLogic.quickCreateCharacter"));
        break;
    }
    }
}

void EditorBodyTabLogic::showForeshadowActions(const EditorForeshadowAnchor &anchor)
{
    if (m_closed || !m_searchChapter || !m_services.foreshadowActions) return;
    m_services.foreshadowActions->show(m_searchChapter->bookId.value(), m_searchChapter->id.value(), anchor);
}

void EditorBodyTabLogic::handleAnnotationTap()
{
    if (handleForeshadowTap()) return;
    handleCharacterTap();
}

bool EditorBodyTabLogic::handleCharacterTap()
{
    if (m_closed || !m_searchChapter || !m_characterHighlights || !m_services.showCharacterQuickView) return false;
    const auto found = m_characterHighlights->characterAt(int(m_body.value().selectionExtent));
    if (!found) return false;
    std::weak_ptr<EditorBodyTabLogic> weak = weak_from_this();
    m_services.showCharacterQuickView(*found, [weak] {
        if (auto self = weak.lock(); self && !self->m_closed)
            core::spawnDetached(self->refreshCharacterHighlights(true), QStringLiteral("EditorBodyTabLogic.characterSaved"));
    });
    return true;
}

bool EditorBodyTabLogic::handleForeshadowTap()
{
    if (m_closed || !m_searchChapter || !m_foreshadowHighlights || !m_services.foreshadowActions) return false;
    const auto found = m_foreshadowHighlights->foreshadowAt(int(m_body.value().selectionExtent));
    if (!found) return false;
    std::weak_ptr<EditorBodyTabLogic> weak = weak_from_this();
    m_services.foreshadowActions->showQuickView(*found, [weak] {
        if (auto self = weak.lock(); self && !self->m_closed)
            core::spawnDetached(self->refreshForeshadowHighlights(true), QStringLiteral("EditorBodyTabLogic.foreshadowSaved"));
    });
    return true;
}
