#include "pages/book/panes/editor_body_tab_logic.h"

#include "pages/book/highlights/character_highlight_controller.h"

#include "core/async.h"
#include "core/locator.h"
#include "data/chapter_history/chapter_history_backup.h"
#include "data/chapter_history/chapter_replay_recorder.h"
#include "data/character/character_mention_service.h"
#include "data/local/account_session_source.h"
#include "data/local/mapper/tb_book_character.h"
#include "data/local/mapper/tb_book_foreshadow.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/mapper/tb_chapter_history.h"
#include "data/local/writer_session.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "pages/book/book_editor_logic.h"
#include "pages/book/panes/editor_body_tab_manager_logic.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/panes/editor_pane_view_access.h"
#include "pages/book/editor/editor_text_diff.h"
#include "pages/book/editor/editor_text_selection_mapper.h"
#include "utils/id_util.h"
#include "utils/log_util.h"
#include "utils/state_error.h"
#include "utils/string_util.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/hud_util.h"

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

// Positioning waits this many extra frames for the view before it gives up.
constexpr int kPaneLocationRetries = 2;
// A search hit is tried on the frame after the load and on eight more.
constexpr int kPaneRevealAttempts = 9;
constexpr int kPaneScrollAnimationMs = 250;
constexpr int kPaneAdjustCursorDelayMs = 50;

bool isStoredChapterDeleted(const std::optional<ChapterEntity> &chapter)
{
    return !chapter || chapter->deletedAt != 0 || chapter->expunged == 1;
}

// Blank in the sense of the indent rule: only Unicode white space (U+3000 included).
bool isBlankChapterText(const QString &text)
{
    for (QChar c : text)
        if (!c.isSpace()) return false;
    return true;
}

QString paneIndentText()
{
    return QStringLiteral("\u3000\u3000");
}

// Runs `fn` when it goes out of scope (also when the coroutine unwinds).
template<typename F>
class PaneScopeExit {
public:
    explicit PaneScopeExit(F fn) : m_fn(std::move(fn)) {}
    ~PaneScopeExit() { m_fn(); }
    PaneScopeExit(const PaneScopeExit &) = delete;
    PaneScopeExit &operator=(const PaneScopeExit &) = delete;

private:
    F m_fn;
};

std::shared_ptr<BookEditorLogic> paneBookEditor()
{
    return Get::isRegistered<BookEditorLogic>() ? Get::find<BookEditorLogic>() : nullptr;
}

std::shared_ptr<EditorBodyTabManagerLogic> paneManager()
{
    return Get::isRegistered<EditorBodyTabManagerLogic>() ? Get::find<EditorBodyTabManagerLogic>() : nullptr;
}

template<typename T>
std::shared_ptr<T> paneStandIn()
{
    return Get::isRegistered<T>() ? Get::find<T>() : nullptr;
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
    if (auto sidebar = paneStandIn<editor_stand_in::RightSidebarLogic>()) sidebar->closeSpeechFor(&m_body);
    if (!m_isPreparingBookSwitch) {
        if (auto correction = paneStandIn<editor_stand_in::TextSmartCorrectionLogic>())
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
    const QString &newText = change->newText;
    if (!change->oldText) {
        m_bodyWordCount = StringUtil::getTextContentCount(newText);
        return;
    }
    const QString &oldText = *change->oldText;
    m_bodyWordCount += StringUtil::getTextContentCountInRange(newText, change->start, change->newEnd)
                       - StringUtil::getTextContentCountInRange(oldText, change->start, change->oldEnd);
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
    m_inputFormatter.synchronize(m_body.value());
    rememberValidContentPosition();
    if (textChanged) {
        m_handledBodyRevision = m_body.textRevision();
        if (auto editor = paneBookEditor()) editor->recordEditorInput();
        captureLastInputPositionAfterContentChange();
        scheduleAdjustCursorLocation();
        scheduleSaveChapter();
        ensureHistoryBackup().ensureInitialBackup();
        if (auto search = paneStandIn<editor_stand_in::EditorSearchBoxLogic>()) search->detectSearchAnnotations(true);
        if (auto top = paneStandIn<editor_stand_in::EditorTopBarLogic>()) top->refresh();
    }
    if (auto bottom = paneStandIn<editor_stand_in::EditorBottomBarLogic>()) bottom->refresh();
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

qint64 EditorBodyTabLogic::lastInputPosition() const
{
    if (m_editedLastInputPosition) return *m_editedLastInputPosition;
    return m_searchChapter ? m_searchChapter->lastInputPosition : -1;
}

// The caret after a text change is where the author last wrote. A change applied without
// a valid caret (a programmatic set) takes it once the caret settles, on the next turn,
// unless a newer change, another chapter or another text came first.
void EditorBodyTabLogic::captureLastInputPositionAfterContentChange()
{
    if (m_isApplyingChapter || !m_searchChapter) return;
    const qint64 serial = ++m_contentChangeSerial;
    const TextEditingValue &value = m_body.value();
    if (value.selectionBase >= 0 && value.selectionExtent >= 0) {
        m_editedLastInputPosition = std::clamp(value.selectionExtent, 0, int(value.text.size()));
        return;
    }
    const QString chapterId = m_searchChapter->id.value();
    const quint64 revision = m_body.textRevision();
    std::weak_ptr<EditorBodyTabLogic> weak = weak_from_this();
    core::Scheduler::instance().post([weak, serial, chapterId, revision] {
        auto self = weak.lock();
        if (!self || self->m_closed || self->m_contentChangeSerial != serial || !self->showsChapter(chapterId)
            || self->m_body.textRevision() != revision)
            return;
        const TextEditingValue &now = self->m_body.value();
        const int at = now.selectionBase >= 0 && now.selectionExtent >= 0 ? now.selectionExtent
                                                                           : self->m_lastValidContentOffset;
        const qint64 position = std::clamp(at, 0, int(now.text.size()));
        if (position == self->lastInputPosition()) return;
        self->m_editedLastInputPosition = position;
        self->scheduleSaveChapter();
    });
}

// Replay is a record of the writing, never a condition of it: a recorder that cannot
// work (its settings unreadable) is logged once and typing goes on.
void EditorBodyTabLogic::recordReplay()
{
    if (!ownsCurrentDatabase()) return;
    try {
        ensureReplayRecorder().record(m_title.text(), m_body.value(), m_title.value().hasComposing());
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
    if (!m_searchChapter) {
        m_historyTimer.cancel();
    } else if (!m_historyTimer.isActive()) {
        std::weak_ptr<EditorBodyTabLogic> weak = weak_from_this();
        m_historyTimer = core::Scheduler::instance().every(kHistoryBackupIntervalMs, [weak] {
            if (auto self = weak.lock()) self->autoSaveChapterHistory();
        });
    }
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
    TextEditingValue formatted = m_inputFormatter.formatEditUpdate(oldValue, newValue);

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

void EditorBodyTabLogic::setContentWithUndo(const TextEditingValue &value)
{
    if (m_closed || isConflictReadOnly() || EditorTextDiff::sameText(m_body.text(), value.text)) return;
    m_undoHistory.record(m_body.value(), value);
    m_body.setValue(value);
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

void EditorBodyTabLogic::undo()
{
    if (!isCanUndo()) return;
    if (m_services.inputRecorder) m_services.inputRecorder->recordDocumentActivity();
    m_inputFormatter.reset();
    if (auto value = m_undoHistory.undo(m_body.value())) m_body.setValue(*value);
}

void EditorBodyTabLogic::redo()
{
    if (!isCanCancelUndo()) return;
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
        self->m_undoHistory.clear();
        if (self->m_historyBackup) self->m_historyBackup->reset();
        if (self->m_characterHighlights) self->m_characterHighlights->reset();
        if (self->m_foreshadowHighlights) self->m_foreshadowHighlights->reset();
    });
    m_deleteSubscription = eventBus.on<EditorDeleteChapterEvent>([weak](const EditorDeleteChapterEvent &event) {
        if (auto self = weak.lock()) self->clearDeletedChapter(event.chapterId);
    });
}

bool EditorBodyTabLogic::showsChapter(const QString &chapterId) const
{
    return m_searchChapter && m_searchChapter->id.value() == chapterId;
}

void EditorBodyTabLogic::rememberValidContentPosition()
{
    const TextEditingValue &value = m_body.value();
    if (m_isApplyingChapter || value.selectionBase < 0 || value.selectionExtent < 0) return;
    m_lastValidContentOffset = std::clamp(value.selectionExtent, 0, int(value.text.size()));
}

void EditorBodyTabLogic::rememberAppliedTexts(const QString &title, const QString &body)
{
    m_appliedTitle = title;
    m_appliedBody = body;
}

// ---- loading ------------------------------------------------------------------------------

QCoro::Task<> EditorBodyTabLogic::updateEditChapterInfo(std::optional<QString> chapterId,
                                                        EditorChapterLoadOptions options)
{
    return loadChapter(shared_from_this(), std::move(chapterId), std::move(options));
}

QCoro::Task<> EditorBodyTabLogic::reloadChapter(bool forceTextReload, bool isSync)
{
    if (!m_searchChapter) return []() -> QCoro::Task<> { co_return; }();
    EditorChapterLoadOptions options;
    options.forceTextReload = forceTextReload;
    options.isSync = isSync;
    return updateEditChapterInfo(m_searchChapter->id.value(), std::move(options));
}

QCoro::Task<> EditorBodyTabLogic::loadChapter(std::shared_ptr<EditorBodyTabLogic> self,
                                              std::optional<QString> chapterId, EditorChapterLoadOptions options)
{
    const qint64 generation = ++self->m_loadGeneration;
    self->m_pendingChapterId = chapterId;
    const QString id = chapterId.value_or(QString());
    auto stillCurrent = [&self, &options, generation] {
        return self->m_loadGeneration == generation && !self->m_closed
               && (!options.searchIsCurrent || options.searchIsCurrent());
    };

    if (id.isEmpty() || !self->showsChapter(id)) {
        // The pane's unsaved text goes first; when it cannot be written the pane keeps it.
        QCoro::Task<> flush = self->flushPendingSave();
        co_await std::move(flush);
        if (!stillCurrent()) co_return;
    }

    std::optional<ChapterEntity> chapter;
    if (!id.isEmpty()) {
        if (options.searchChapter) {
            chapter = options.searchChapter;
        } else {
            QCoro::Task<std::optional<ChapterEntity>> find = TBChapter(WriterSession::capture()).findChapter(id);
            chapter = co_await std::move(find);
        }
        if (!stillCurrent()) co_return;
        if (isStoredChapterDeleted(chapter)) {
            self->clearDeletedChapter(id);
            CustomAlertDialog{.title = QStringLiteral("温馨提示"),
                              .content = QStringLiteral("章节不存在，或被其他设备删除 id=") + id}
                .show();
            QCoro::Task<> empty = loadChapter(self, std::nullopt, EditorChapterLoadOptions{});
            co_await std::move(empty);
            co_return;
        }
    }

    const QString newId = chapter ? chapter->id.value() : QString();
    if (self->currentChapterId() != newId) {
        if (auto sidebar = paneStandIn<editor_stand_in::RightSidebarLogic>()) sidebar->closeSpeechFor(&self->m_body);
        QCoro::Task<> flush = self->flushPendingSave();
        co_await std::move(flush);
        if (!stillCurrent()) co_return;
    }
    self->m_pendingChapterId.reset();

    if (!options.forceTextReload && chapter && self->m_searchChapter && self->showsChapter(newId)
        && self->m_searchChapter->title == chapter->title && self->m_searchChapter->content == chapter->content) {
        // Nothing the author sees changed: caret, undo and highlights stay.
        self->syncChapterStateFrom(*chapter);
        if (options.isOpenChapter) self->scheduleConfiguredChapterLocation();
        co_return;
    }

    const QString previousId = self->currentChapterId();
    const bool idChanged = previousId != newId;
    if (!self->m_isPreparingBookSwitch && idChanged) {
        if (auto correction = paneStandIn<editor_stand_in::TextSmartCorrectionLogic>())
            correction->closeTextSmartCorrectionPanel();
    }
    const TextEditingValue previousBody = self->m_body.value();
    // Text not stored yet survives a sync reload of its chapter, focused or not.
    const bool heldUnsaved = options.isSync && self->showsChapter(newId) && self->hasUnsavedText();

    bool keptTypedText = false;
    {
        self->m_isApplyingChapter = true;
        PaneScopeExit applied([&self, &chapter] {
            self->m_isApplyingChapter = false;
            const int length = int(self->m_body.text().size());
            const qint64 last = chapter ? chapter->lastInputPosition : -1;
            self->m_lastValidContentOffset = int(std::clamp<qint64>(last, 0, length));
        });
        ++self->m_contentChangeSerial;
        self->m_searchChapter = chapter;
        const bool fieldFocused =
            self->m_view && (self->m_view->hasBodyFocus() || self->m_view->hasTitleFocus());
        if (!chapter) {
            self->m_title.setText(QString());
            self->m_body.setText(self->m_settings.isFormatIntent ? paneIndentText() : QString());
        } else if (options.isSync && (fieldFocused || heldUnsaved)) {
            LogUtil::d(QStringLiteral("正在输入过程中云同步，不更新文本内容"));
            keptTypedText = self->m_title.text() != chapter->title || self->m_body.text() != chapter->content;
            // What the pane holds now differs from the stored row: the next flush writes it.
            self->rememberAppliedTexts(chapter->title, chapter->content);
        } else {
            self->m_title.setText(chapter->title);
            TextEditingValue body;
            if (!options.searchChapter && isBlankChapterText(chapter->content) && self->m_settings.isFormatIntent) {
                body.text = paneIndentText();
            } else if (self->m_view && self->m_view->hasBodyFocus() && !previousBody.text.isEmpty()
                       && previousBody.selectionBase > 0) {
                body.text = chapter->content;
                body.selectionBase = body.selectionExtent =
                    std::min(previousBody.selectionBase, int(chapter->content.size()));
            } else {
                body.text = chapter->content;
            }
            self->m_body.setValue(body);
        }
        if (!chapter || !(options.isSync && (fieldFocused || heldUnsaved))) {
            self->rememberAppliedTexts(self->m_title.text(), self->m_body.text());
            self->onChapterApplied();
        }
    }

    if (options.forceTextReload && previousBody.selectionBase >= 0 && previousBody.selectionExtent >= 0) {
        const EditorTextSelection mapped = EditorTextSelectionMapper::mapAfterFormatting(
            self->m_body.text(), EditorTextSelection::of(previousBody), previousBody.text);
        TextEditingValue value = self->m_body.value();
        value.selectionBase = mapped.base;
        value.selectionExtent = mapped.extent;
        if (self->m_body.isSelectionWithinTextBounds(mapped.base, mapped.extent)) self->m_body.setValue(value);
    }

    if (idChanged || options.forceTextReload || self->m_body.text() != previousBody.text) {
        self->m_inputFormatter.reset();
        self->m_undoHistory.clear();
    }
    if (idChanged && self->m_view && self->m_view->isScrollAttached()) self->m_view->jumpTo(0);
    if (Get::isRegistered<EditorConfigLogic>() && Get::find<EditorConfigLogic>()->isSensitiveHighlight())
        self->detectAllSensitive();
    if (!self->m_isPreparingBookSwitch) {
        if (auto search = paneStandIn<editor_stand_in::EditorSearchBoxLogic>()) search->detectSearchAnnotations(true);
    }
    self->m_changes.notify();

    if (keptTypedText && chapter) {
        // The author's text will be saved over the pulled one: keep the pulled text as a
        // version, so neither side of the sync is lost.
        QCoro::Task<> keep = keepPulledVersion(*chapter);
        co_await std::move(keep);
        if (!stillCurrent()) co_return;
    }

    QCoro::Task<> characters = self->refreshCharacterHighlights();
    co_await std::move(characters);
    if (options.searchIsCurrent && !options.searchIsCurrent()) co_return;
    QCoro::Task<> foreshadows = self->refreshForeshadowHighlights();
    co_await std::move(foreshadows);
    if (options.searchIsCurrent && !options.searchIsCurrent()) co_return;
    if (self->m_closed) co_return;

    if (!self->m_isPreparingBookSwitch) {
        if (auto top = paneStandIn<editor_stand_in::EditorTopBarLogic>()) top->refresh();
        if (auto bottom = paneStandIn<editor_stand_in::EditorBottomBarLogic>()) bottom->refresh();
    }
    self->m_changes.notify();
    if (options.isOpenChapter) self->scheduleConfiguredChapterLocation();
}

QCoro::Task<> EditorBodyTabLogic::keepPulledVersion(ChapterEntity pulled)
{
    try {
        HistoryEntity version;
        version.chapterId = pulled.id.value();
        version.title = pulled.title;
        version.content = pulled.content;
        version.wordCount = pulled.wordCount;
        QCoro::Task<qint64> create = TBChapterHistory(WriterSession::capture()).createHistory(version);
        co_await std::move(create);
        LogUtil::i(QStringLiteral("输入期间云同步的章节内容已存为历史版本 chapterId=") + pulled.id.value());
    } catch (const WriterDatabaseSessionChangedException &) {
    } catch (...) {
        LogUtil::e(QStringLiteral("保存云同步章节历史版本失败：") + core::describeException(std::current_exception()),
                   QString(), false);
    }
}

void EditorBodyTabLogic::syncChapterStateFrom(const ChapterEntity &stored)
{
    if (!m_searchChapter) return;
    const qint64 userId = m_searchChapter->userId;
    m_searchChapter = stored;
    m_searchChapter->userId = userId;
    m_changes.notify();
}

void EditorBodyTabLogic::clearDeletedChapter(const QString &chapterId)
{
    if (m_closed) return;
    if (m_pendingChapterId && *m_pendingChapterId == chapterId) {
        ++m_loadGeneration;
        m_pendingChapterId.reset();
    }
    if (!showsChapter(chapterId)) return;
    ++m_contentChangeSerial;
    ++m_locationSerial;
    m_adjustCursorTimer.cancel();
    cancelPendingSaves();
    m_searchChapter.reset();
    m_lastValidContentOffset = 0;
    m_inputFormatter.reset();
    m_undoHistory.clear();
    if (m_view) m_view->unfocusFields();
    {
        m_isApplyingChapter = true;
        PaneScopeExit applied([this] { m_isApplyingChapter = false; });
        m_title.setText(QString());
        m_body.setText(QString());
        rememberAppliedTexts(QString(), QString());
        onChapterApplied();
    }
    if (m_characterHighlights) m_characterHighlights->reset();
    if (m_foreshadowHighlights) m_foreshadowHighlights->reset();
    m_title.changeSensitiveAnnotations(false, std::nullopt, QList<RichTextAnnotation>());
    m_body.changeSensitiveAnnotations(false, std::nullopt, QList<RichTextAnnotation>());
    m_body.changeSearchAnnotations(false, {});
    m_body.changeCharacterAnnotations({}, false);
    m_body.changeForeshadowAnnotations({}, false);
    if (m_view && m_view->isScrollAttached()) m_view->jumpTo(0);
    if (!m_isPreparingBookSwitch) {
        if (auto correction = paneStandIn<editor_stand_in::TextSmartCorrectionLogic>())
            correction->closeTextSmartCorrectionPanel();
        if (auto search = paneStandIn<editor_stand_in::EditorSearchBoxLogic>()) search->detectSearchAnnotations(true);
        if (auto top = paneStandIn<editor_stand_in::EditorTopBarLogic>()) top->refresh();
        if (auto bottom = paneStandIn<editor_stand_in::EditorBottomBarLogic>()) bottom->refresh();
    }
    m_changes.notify();
}

// ---- saving ------------------------------------------------------------------------------

bool EditorBodyTabLogic::hasUnsavedText() const
{
    if (!m_searchChapter) return false;
    const QString title = m_title.text();
    const QString body = m_body.text();
    if (title == m_appliedTitle && body == m_appliedBody) return false;
    return title != m_searchChapter->title || body != m_searchChapter->content;
}

bool EditorBodyTabLogic::isChapterSaveHeld(const QString &chapterId) const
{
    if (m_services.isSplitProtectedChapter && m_services.isSplitProtectedChapter(chapterId)) return true;
    if (isResolvingConflict(chapterId)) {
        LogUtil::d(QStringLiteral("忽略冲突决策期间的章节保存: chapterId=") + chapterId);
        return true;
    }
    return false;
}

bool EditorBodyTabLogic::isResolvingConflict(const QString &chapterId) const
{
    if (m_services.isResolvingConflictChapter) return m_services.isResolvingConflictChapter(chapterId);
    return SyncUtil::exists() && SyncUtil::instance().isResolvingConflictChapter(chapterId);
}

bool EditorBodyTabLogic::isConflictReadOnly() const
{
    return !m_closed && m_searchChapter && isResolvingConflict(m_searchChapter->id.value());
}

void EditorBodyTabLogic::cancelPendingSaves()
{
    m_saveTimer.cancel();
    m_saveRetryTimer.cancel();
    m_saveRequested = false;
    m_lastSaveError = nullptr;
    m_saveRetryDelayMs = 0;
    m_saveFailureShown = false;
}

// Measured on the monotonic clock: a wall-clock jump must never hold a save back. Within
// the window the trailing save stays due at the last start plus the interval; further
// changes re-arm it for the same moment instead of pushing it later. Outside it the save
// starts on the next turn of the event loop, once the field that changed holds its text.
void EditorBodyTabLogic::scheduleSaveChapter()
{
    if (m_closed || !m_searchChapter || m_isApplyingChapter || m_isPreparingBookSwitch) return;
    const qint64 now = core::Clock::instance().monotonicMs();
    const qint64 elapsed = m_lastSaveStartMs ? now - *m_lastSaveStartMs : kSaveIntervalMs;
    std::weak_ptr<EditorBodyTabLogic> weak = weak_from_this();
    if (elapsed >= 0 && elapsed < kSaveIntervalMs) {
        m_saveTimer = core::Scheduler::instance().after(kSaveIntervalMs - elapsed, [weak] {
            auto self = weak.lock();
            if (!self || self->m_closed) return;
            self->m_lastSaveStartMs = core::Clock::instance().monotonicMs();
            QCoro::Task<> save = self->saveChapter();
            core::spawnDetached(std::move(save), QStringLiteral("EditorBodyTabLogic.saveChapter"));
        });
        return;
    }
    m_saveTimer.cancel();
    m_lastSaveStartMs = now;
    core::Scheduler::instance().post([weak] {
        auto self = weak.lock();
        if (!self || self->m_closed) return;
        QCoro::Task<> save = self->saveChapter();
        core::spawnDetached(std::move(save), QStringLiteral("EditorBodyTabLogic.saveChapter"));
    });
}

QCoro::Task<> EditorBodyTabLogic::saveChapter()
{
    m_saveRequested = true;
    if (!m_saveLoop) {
        core::Completer<void> done;
        m_saveLoop = done;
        QCoro::Task<> drain = drainChapterSaves(shared_from_this(), done);
        core::spawnDetached(std::move(drain), QStringLiteral("EditorBodyTabLogic.drainChapterSaves"));
    }
    return m_saveLoop ? m_saveLoop->future() : []() -> QCoro::Task<> { co_return; }();
}

// One loop per pane: a request made while a pass runs is served by exactly one more pass.
// The loop never fails; a failed pass leaves its error for flushPendingSave.
QCoro::Task<> EditorBodyTabLogic::drainChapterSaves(std::shared_ptr<EditorBodyTabLogic> self,
                                                    core::Completer<void> done)
{
    self->m_lastSaveError = nullptr;
    while (self->m_saveRequested && !self->m_closed) {
        self->m_saveRequested = false;
        try {
            QCoro::Task<> pass = saveChapterOnce(self);
            co_await std::move(pass);
        } catch (...) {
            self->m_lastSaveError = std::current_exception();
            LogUtil::e(QStringLiteral("保存章节失败：") + core::describeException(self->m_lastSaveError), QString(),
                       false);
            break;
        }
    }
    self->m_saveLoop.reset();
    self->onSaveLoopEnded();
    done.complete();
}

// A failed save keeps the text in the pane, tells the author once per run of failures and
// tries again with a growing pause while the text is not stored.
void EditorBodyTabLogic::onSaveLoopEnded()
{
    if (m_closed) return;
    if (!m_lastSaveError) {
        m_saveRetryTimer.cancel();
        m_saveRetryDelayMs = 0;
        m_saveFailureShown = false;
        return;
    }
    if (!m_saveFailureShown) {
        m_saveFailureShown = true;
        core::spawnDetached(HUDUtil::showToast(core::describeException(m_lastSaveError)),
                            QStringLiteral("EditorBodyTabLogic.saveFailed"));
    }
    // A flush that failed meanwhile does not push the retry further out.
    if (!hasUnsavedText() || m_saveRetryTimer.isActive()) return;
    m_saveRetryDelayMs = m_saveRetryDelayMs == 0 ? kSaveRetryFirstMs : std::min(m_saveRetryDelayMs * 2, kSaveRetryMaxMs);
    std::weak_ptr<EditorBodyTabLogic> weak = weak_from_this();
    m_saveRetryTimer = core::Scheduler::instance().after(m_saveRetryDelayMs, [weak] {
        auto self = weak.lock();
        if (!self || self->m_closed || !self->hasUnsavedText()) return;
        self->scheduleSaveChapter();
    });
}

QCoro::Task<> EditorBodyTabLogic::flushPendingSave()
{
    auto self = shared_from_this();
    m_saveTimer.cancel();
    m_lastSaveStartMs = core::Clock::instance().monotonicMs();
    QCoro::Task<> save = saveChapter();
    co_await std::move(save);
    if (self->m_searchChapter && self->isResolvingConflict(self->m_searchChapter->id.value()))
        throw StateError(QStringLiteral("正在处理章节冲突，请稍后重试"));
    if (self->m_lastSaveError) std::rethrow_exception(self->m_lastSaveError);
    // What follows the text: its replay steps, its versions and its character mentions.
    if (auto recorder = self->m_replayRecorder) {
        QCoro::Task<> replay = recorder->flushForEditor();
        co_await std::move(replay);
    }
    if (auto backup = self->m_historyBackup) {
        QCoro::Task<> history = backup->flush();
        co_await std::move(history);
    }
    if (self->m_searchChapter && !self->m_closed) {
        const QString bookId = self->m_searchChapter->bookId.value();
        const QString chapterId = self->m_searchChapter->id.value();
        QCoro::Task<> mentions = CharacterMentionService::instance().flushChapterScans(bookId, chapterId);
        co_await std::move(mentions);
    }
}

// One save pass: writes the pane's title and body when they differ from what it loaded or
// last stored. The owner check, the deleted rule and the write share one transaction.
// The pass costs the UI thread only shared copies of the texts and one comparison with
// what it last stored: reading the row, comparing, counting and writing the text run on
// the database thread, so a long chapter never stalls typing.
QCoro::Task<> EditorBodyTabLogic::saveChapterOnce(std::shared_ptr<EditorBodyTabLogic> self)
{
    if (self->m_closed || !self->m_searchChapter || self->m_isApplyingChapter) co_return;
    if (self->isChapterSaveHeld(self->m_searchChapter->id.value())) co_return;
    ChapterEntity edited = *self->m_searchChapter;
    edited.title = self->m_title.text();
    edited.content = self->m_body.text();
    // Only what the author changed: an indent shown for a blank chapter is not a change.
    if (edited.title == self->m_appliedTitle && edited.content == self->m_appliedBody) co_return;
    if (edited.title == self->m_searchChapter->title && edited.content == self->m_searchChapter->content) co_return;
    edited.lastInputPosition = self->lastInputPosition();

    const bool owns = self->ownsCurrentDatabase();
    const QString paneId = self->m_paneId;
    std::optional<ChapterEditorSaveResult> outcome;
    bool kept = false;
    QString keptAs;
    auto step = [&edited, &outcome, &kept, &keptAs, owns, paneId](WriterTransaction txn) -> QCoro::Task<bool> {
        if (!owns) throw StateError(QStringLiteral("账号已切换，不能写入其他账号"));
        const TBChapter chapters(txn);
        QCoro::Task<ChapterEditorSaveResult> save = chapters.saveEditorText(edited);
        outcome = co_await std::move(save);
        if (outcome->kind == ChapterEditorSaveResult::Kind::deleted) {
            kept = true;
            if (outcome->stored) {
                // Trashed meanwhile: the text is kept as a version of the chapter, which
                // the author finds with the chapter when it is restored.
                HistoryEntity version;
                version.chapterId = edited.id.value();
                version.title = edited.title;
                version.content = edited.content;
                version.wordCount = StringUtil::getTextContentCount(edited.content);
                const TBChapterHistory histories(txn);
                QCoro::Task<qint64> create = histories.createHistory(version);
                co_await std::move(create);
                co_return true;
            }
            // Erased meanwhile: a version would hang on nothing, so the text becomes a new
            // chapter of the book, marked as kept on this machine.
            ChapterEntity keptChapter;
            keptChapter.id = IDUtil::getId();
            keptChapter.bookId = edited.bookId;
            keptChapter.volumeId = edited.volumeId;
            keptChapter.title = edited.title.value() + QStringLiteral("（本机保留）");
            keptChapter.content = edited.content;
            keptChapter.wordCount = StringUtil::getTextContentCount(edited.content);
            keptChapter.type = edited.type;
            keptChapter.sort = edited.sort;
            keptChapter.lastInputPosition = edited.lastInputPosition;
            QCoro::Task<qint64> create = chapters.createChapter(keptChapter);
            co_await std::move(create);
            keptAs = keptChapter.title.value();
            co_return true;
        }
        if (outcome->kind == ChapterEditorSaveResult::Kind::sameText) co_return false;
        LogUtil::d(QStringLiteral("保存章节内容: chapterId=%1, lastInputPosition=%2")
                       .arg(edited.id.value())
                       .arg(edited.lastInputPosition));
        // The book remembers the chapter written last in its active pane.
        auto editor = paneBookEditor();
        auto manager = paneManager();
        if (editor && manager && editor->book().id.value() == edited.bookId.value()
            && editor->book().recentChapterId != edited.id.value() && manager->activePaneId() == paneId) {
            auto pane = manager->getTabLogic(paneId);
            if (pane && pane->showsChapter(edited.id.value())) {
                QCoro::Task<> recent = editor->updateBookRecentChapterId(edited.id.value(), txn);
                co_await std::move(recent);
            }
        }
        co_return true;
    };
    TBTransactionOptions transaction{.rollbackOnFalse = false, .session = WriterSession::capture()};
    QCoro::Task<bool> running = TBBase::runTransaction(step, transaction);
    const bool committed = co_await std::move(running);
    // The loop logs the failure ("保存章节失败：").
    if (!committed || !outcome) throw StateError(QStringLiteral("章节保存未完成"));
    if (kept) {
        const QString told = keptAs.isEmpty()
                                 ? QStringLiteral("章节已被删除，未保存的内容已存为历史版本")
                                 : QStringLiteral("章节已不存在，未保存的内容已存为新章节“%1”").arg(keptAs);
        LogUtil::w(told + QStringLiteral(" chapterId=") + edited.id.value());
        if (!self->showsChapter(edited.id.value())) co_return;
        self->m_searchChapter->title = edited.title;
        self->m_searchChapter->content = edited.content;
        self->rememberAppliedTexts(edited.title, edited.content);
        // Typed while the version was written: the pane keeps it and the next pass keeps
        // it too; only text that is stored leaves the pane.
        if (self->m_title.text() != edited.title || self->m_body.text() != edited.content) {
            self->m_saveRequested = true;
            co_return;
        }
        core::spawnDetached(HUDUtil::showToast(told),
                            QStringLiteral("EditorBodyTabLogic.saveChapterOnce"));
        self->clearDeletedChapter(edited.id.value());
        co_return;
    }
    if (outcome->kind == ChapterEditorSaveResult::Kind::sameText) {
        LogUtil::d(QStringLiteral("章节正文未修改，仅同步章节状态"));
        if (self->showsChapter(edited.id.value())) {
            self->syncChapterStateFrom(*outcome->stored);
            self->rememberAppliedTexts(edited.title, edited.content);
        }
        co_return;
    }
    if (self->showsChapter(edited.id.value())) {
        self->m_searchChapter = outcome->written;
        self->m_searchChapter->userId = edited.userId;
        self->rememberAppliedTexts(edited.title, edited.content);
    }
    if (auto editor = paneBookEditor()) editor->updateExistsChapter(outcome->written);
    if (owns && outcome->contentChanged && edited.type == 0)
        CharacterMentionService::instance().scheduleChapterScan(edited.bookId.value(), edited.id.value());
}

// ---- positioning ---------------------------------------------------------------------------

QCoro::Task<bool> EditorBodyTabLogic::openChapterAt(QString chapterId, int start, int length)
{
    auto self = shared_from_this();
    if (!showsChapter(chapterId)) {
        QCoro::Task<> load = updateEditChapterInfo(chapterId, EditorChapterLoadOptions{});
        co_await std::move(load);
    }
    if (self->m_closed || !self->showsChapter(chapterId)) co_return false;
    ++self->m_locationSerial;
    const int size = int(self->m_body.text().size());
    const int s = std::clamp(start, 0, size);
    const int e = std::clamp(s + std::max(length, 0), s, size);
    TextEditingValue value = self->m_body.value();
    value.selectionBase = s;
    value.selectionExtent = e;
    self->m_body.setValue(value);
    co_return true;
}

void EditorBodyTabLogic::focusContentEditor()
{
    if (m_view && !m_closed) m_view->focusBody();
}

void EditorBodyTabLogic::scheduleConfiguredChapterLocation()
{
    if (!m_searchChapter || m_closed) return;
    const qint64 serial = ++m_locationSerial;
    const QString id = m_searchChapter->id.value();
    std::weak_ptr<EditorBodyTabLogic> weak = weak_from_this();
    core::Scheduler::instance().nextFrame([weak, serial, id] {
        if (auto self = weak.lock()) self->applyConfiguredChapterLocation(serial, id, 0);
    });
}

void EditorBodyTabLogic::applyConfiguredChapterLocation(qint64 serial, QString chapterId, int retryCount)
{
    if (m_closed || m_locationSerial != serial || !showsChapter(chapterId)) return;
    if (!m_view || !m_view->isScrollAttached()) {
        if (retryCount >= kPaneLocationRetries) {
            LogUtil::d(QStringLiteral("章节内容定位未执行: chapterId=%1, reason=scrollControllerNotReady").arg(chapterId));
            return;
        }
        std::weak_ptr<EditorBodyTabLogic> weak = weak_from_this();
        core::Scheduler::instance().nextFrame([weak, serial, chapterId, retryCount] {
            if (auto self = weak.lock()) self->applyConfiguredChapterLocation(serial, chapterId, retryCount + 1);
        });
        return;
    }
    const int location =
        Get::isRegistered<EditorConfigLogic>() ? Get::find<EditorConfigLogic>()->enterChapterLocationIndex() : 0;
    if (location == 0) {
        m_view->animateTo(0, kPaneScrollAnimationMs);
        return;
    }
    if (location == 1) {
        m_view->animateTo(m_view->maxScrollExtent(), kPaneScrollAnimationMs);
        return;
    }
    const qint64 recorded = m_searchChapter->lastInputPosition;
    const int length = int(m_body.text().size());
    const bool fallbackToEnd = recorded < 0;
    const int applied = int(std::clamp<qint64>(fallbackToEnd ? length : recorded, 0, length));
    LogUtil::d(QStringLiteral("恢复章节最后输入位置: chapterId=%1, recorded=%2, applied=%3, fallbackToEnd=%4")
                   .arg(chapterId)
                   .arg(recorded)
                   .arg(applied)
                   .arg(fallbackToEnd ? QStringLiteral("true") : QStringLiteral("false")));
    restoreContentPosition(serial, chapterId, applied, 0);
}

void EditorBodyTabLogic::restoreContentPosition(qint64 serial, QString chapterId, int position, int retryCount)
{
    if (m_closed || m_locationSerial != serial || !showsChapter(chapterId)) return;
    auto retry = [this, serial, chapterId, retryCount](int at) {
        std::weak_ptr<EditorBodyTabLogic> weak = weak_from_this();
        core::Scheduler::instance().nextFrame([weak, serial, chapterId, at, retryCount] {
            if (auto self = weak.lock()) self->restoreContentPosition(serial, chapterId, at, retryCount + 1);
        });
    };
    if (!m_view || !m_view->isScrollAttached()) {
        if (retryCount >= kPaneLocationRetries) {
            LogUtil::d(QStringLiteral("恢复章节最后输入位置未完成: chapterId=%1, position=%2, reason=scrollControllerNotReady")
                           .arg(chapterId)
                           .arg(position));
            return;
        }
        retry(position);
        return;
    }
    const int length = int(m_body.text().size());
    const int p = std::clamp(position, 0, length);
    if (m_body.isSelectionWithinTextBounds(p, p)) {
        // The caret moves without taking the focus.
        TextEditingValue value = m_body.value();
        value.selectionBase = value.selectionExtent = p;
        value.composingStart = value.composingEnd = -1;
        m_body.setValue(value);
        m_lastValidContentOffset = p;
    }
    if (length == 0) {
        m_view->animateTo(0, kPaneScrollAnimationMs);
        return;
    }
    const std::optional<QRectF> caret = m_view->isBodyLaidOut() ? m_view->caretRect(p) : std::nullopt;
    if (!caret) {
        if (retryCount >= kPaneLocationRetries) {
            LogUtil::d(QStringLiteral("恢复章节最后输入位置未完成: chapterId=%1, position=%2, reason=renderEditableNotReady")
                           .arg(chapterId)
                           .arg(p));
            return;
        }
        retry(p);
        return;
    }
    const qreal target = caret->center().y() + EditorPaneViewAccess::kTitleRowHeight - m_viewportHeight / 2;
    m_view->animateTo(std::clamp<qreal>(target, 0, m_view->maxScrollExtent()), kPaneScrollAnimationMs);
}

void EditorBodyTabLogic::revealBookSearchTarget(const editor_stand_in::BookSearchTarget &target,
                                                const editor_stand_in::BookSearchSession &session)
{
    if (m_closed) return;
    const qint64 serial = ++m_locationSerial;
    const QString id = currentChapterId();
    std::weak_ptr<EditorBodyTabLogic> weak = weak_from_this();
    core::Scheduler::instance().nextFrame([weak, serial, id, target, session] {
        if (auto self = weak.lock()) self->revealAttempt(serial, id, target, session, 0);
    });
}

void EditorBodyTabLogic::revealAttempt(qint64 serial, QString chapterId, editor_stand_in::BookSearchTarget target,
                                       editor_stand_in::BookSearchSession session, int attempt)
{
    if (m_closed || !session.isCurrent() || m_locationSerial != serial || currentChapterId() != chapterId) return;
    const auto location =
        editor_stand_in::findBookSearchLocation(m_body.text(), target.queryText, target.matchedInTitle, m_title.text());
    if (!location) {
        core::spawnDetached(HUDUtil::showToast(QStringLiteral("内容已更新，当前没有匹配文字")),
                            QStringLiteral("EditorBodyTabLogic.revealBookSearchTarget"));
        return;
    }
    const bool ready = m_view && m_view->isScrollAttached()
                       && (location->inTitle ? m_view->isTitleMounted() : m_view->isBodyLaidOut());
    if (ready) {
        if (location->inTitle) {
            m_view->jumpTo(0);
            m_view->focusTitle();
            m_view->selectTitle(location->offset, location->offset + location->length);
        } else {
            scrollToTextRange({location->offset, location->offset + location->length}, true, location->length);
        }
        return;
    }
    if (attempt + 1 >= kPaneRevealAttempts) return;
    std::weak_ptr<EditorBodyTabLogic> weak = weak_from_this();
    core::Scheduler::instance().nextFrame([weak, serial, chapterId, target, session, attempt] {
        if (auto self = weak.lock()) self->revealAttempt(serial, chapterId, target, session, attempt + 1);
    });
}

void EditorBodyTabLogic::scrollToTextRange(TextRange range, bool moveSelection, int selectionLength)
{
    const int length = int(m_body.text().size());
    if (m_closed || range.start < 0 || range.end < 0 || range.end < range.start || range.end > length) return;
    if (!m_view || !m_view->isScrollAttached()) return;
    std::optional<std::pair<qreal, qreal>> extent;
    if (m_view->isBodyLaidOut()) {
        if (range.isCollapsed()) {
            if (const auto caret = m_view->caretRect(range.start)) extent = {caret->top(), caret->bottom()};
        } else {
            const QList<QRectF> boxes = m_view->selectionBoxes(range.start, range.end);
            if (!boxes.isEmpty()) extent = {boxes.first().top(), boxes.last().bottom()};
        }
    }
    if (extent) {
        const qreal top = extent->first + EditorPaneViewAccess::kTitleRowHeight;
        const qreal bottom = extent->second + EditorPaneViewAccess::kTitleRowHeight;
        const qreal offset = m_view->scrollOffset();
        if (top < offset || bottom > offset + m_viewportHeight) {
            const qreal target = top - m_viewportHeight / 2 + (bottom - top) / 2;
            m_view->animateTo(std::clamp<qreal>(target, 0, m_view->maxScrollExtent()), kPaneScrollAnimationMs);
        }
    }
    if (!moveSelection) return;
    int base = range.end;
    int extentOffset = range.end;
    if (selectionLength > 0) {
        base = range.start;
        extentOffset = range.start + selectionLength;
        if (!m_view->hasBodyFocus()) m_view->focusBody();
    }
    if (!m_body.isSelectionWithinTextBounds(base, extentOffset)) {
        LogUtil::d(QStringLiteral("光标操作失败，无效范围 selection:") + QStringLiteral("base=%1, extent=%2").arg(base).arg(extentOffset));
        return;
    }
    TextEditingValue value = m_body.value();
    value.selectionBase = base;
    value.selectionExtent = extentOffset;
    m_body.setValue(value);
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

void EditorBodyTabLogic::applyPersistedChapter(const ChapterEntity &chapter, int offset)
{
    if (m_closed || !ownsCurrentDatabase() || !showsChapter(chapter.id.value())) return;
    ++m_loadGeneration;
    ++m_contentChangeSerial;
    ++m_locationSerial;
    m_pendingChapterId.reset();
    m_searchChapter = ChapterEntity::fromJson(chapter.toJson());
    {
        m_isApplyingChapter = true;
        PaneScopeExit applied([this] { m_isApplyingChapter = false; });
        m_title.setText(chapter.title);
        const int at = std::clamp(offset, 0, int(chapter.content.size()));
        m_body.setText(chapter.content, at);
        rememberAppliedTexts(chapter.title, chapter.content);
        m_inputFormatter.reset();
        m_lastValidContentOffset = at;
        m_undoHistory.clear();
        onChapterApplied();
    }
    if (auto sidebar = paneStandIn<editor_stand_in::RightSidebarLogic>()) sidebar->closeSpeechFor(&m_body);
    detectAllSensitive();
    if (auto search = paneStandIn<editor_stand_in::EditorSearchBoxLogic>()) search->detectSearchAnnotations(true);
    m_changes.notify();
}

// ---- the body's caret and replacements -------------------------------------------------------

void EditorBodyTabLogic::scheduleAdjustCursorLocation()
{
    std::weak_ptr<EditorBodyTabLogic> weak = weak_from_this();
    m_adjustCursorTimer = core::Scheduler::instance().after(kPaneAdjustCursorDelayMs, [weak] {
        if (auto self = weak.lock()) self->adjustCursorLocation();
    });
}

void EditorBodyTabLogic::adjustCursorLocation()
{
    if (m_closed || !m_view) return;
    if (!m_view->hasBodyFocus()) {
        LogUtil::d(QStringLiteral("没有焦点，无需纠正光标位置"));
        return;
    }
    if (!m_settings.isAdaptiveEditorScroll) return;
    const int s = std::min(m_body.value().selectionBase, m_body.value().selectionExtent);
    if (s < 1 || s > m_body.text().size()) {
        LogUtil::d(QStringLiteral("无效的selection"));
        return;
    }
    if (!m_view->isScrollAttached() || !m_view->isBodyLaidOut()) return;
    const QList<QRectF> boxes = m_view->selectionBoxes(s - 1, s);
    if (boxes.isEmpty()) return;
    const qreal offset = m_view->scrollOffset();
    const qreal caretBottom = boxes.last().bottom() + EditorPaneViewAccess::kTitleRowHeight - offset;
    const qreal height = m_viewportHeight;
    const qreal bottomArea = m_settings.bottomPadding(height);
    if (caretBottom > height - bottomArea) {
        const qreal target = offset + caretBottom - (height - bottomArea);
        m_view->animateTo(std::clamp<qreal>(target, 0, m_view->maxScrollExtent()), kPaneScrollAnimationMs);
    }
}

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
    if (auto top = paneStandIn<editor_stand_in::EditorTopBarLogic>()) top->refresh();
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
