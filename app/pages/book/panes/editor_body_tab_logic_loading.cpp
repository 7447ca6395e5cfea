/*
 * Brings a stored chapter into the pane's title and body and takes it out again. Opening,
 * reloading and the book switch share the loadChapter coroutine: it saves what the pane holds,
 * obtains the row, replaces texts and caret, then refreshes highlights, search marks and bars. It
 * suspends between these steps, so a load takes a number from m_loadGeneration and gives up before
 * replacing text once a newer number exists or the pane is closed. clearDeletedChapter and
 * applyPersistedChapter run without suspending and can raise the same counter to stop a load under
 * way. Texts are replaced while m_isApplyingChapter is set, which tells a load apart from typing.
 */
#include "pages/book/panes/editor_body_tab_logic.h"
#include "pages/book/panes/editor_body_tab_logic_internal.h"

#include "data/local/mapper/tb_chapter.h"
#include "data/local/mapper/tb_chapter_history.h"
#include "data/local/writer_session.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/panes/editor_pane_view_access.h"
#include "pages/book/editor/editor_text_selection_mapper.h"
#include "utils/log_util.h"
#include "utils/string_util.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "pages/book/bars/editor_top_bar_logic.h"
#include "pages/book/bars/right_sidebar_logic.h"
#include "pages/book/correction/text_smart_correction_logic.h"
#include "pages/book/search/editor_search_box_logic.h"
#include "pages/book/statistics/editor_bottom_bar_logic.h"

// Loading a chapter into the pane (opening, reloading, the reload after a sync), taking a
// chapter another part rewrote, and emptying the pane when its chapter is deleted.

namespace {

// A missing row counts as deleted too, so a caller may dereference the optional whenever this
// returns false.
bool isStoredChapterDeleted(const std::optional<ChapterEntity> &chapter)
{
    return !chapter || chapter->deletedAt != 0 || chapter->expunged == 1;
}

// Blank in the sense of the indent rule: only Unicode white space (U+3000 included).
bool isBlankChapterText(const QString &text)
{
    // An empty string never enters the loop and counts as blank, which is how a chapter without
    // any content gets the indent.
    for (QChar c : text)
        if (!c.isSpace()) return false;
    return true;
}

QString paneIndentText()
{
    // Both characters are white space to isBlankChapterText, so a chapter that holds just this
    // indent is still treated as blank and is given the same two characters again.
    return QStringLiteral("\u3000\u3000");
}

// Runs `fn` when it goes out of scope (also when the coroutine unwinds).
template<typename F>
class PaneScopeExit {
public:
    explicit PaneScopeExit(F fn) : m_fn(std::move(fn)) {}
    // Destructors are noexcept by default, so an exception leaving m_fn here would end the
    // program.
    ~PaneScopeExit() { m_fn(); }
    // A copy would run m_fn a second time when it is destroyed, so copying is ruled out.
    PaneScopeExit(const PaneScopeExit &) = delete;
    PaneScopeExit &operator=(const PaneScopeExit &) = delete;

private:
    F m_fn;
};

} // namespace

// ---- loading ------------------------------------------------------------------------------

QCoro::Task<> EditorBodyTabLogic::updateEditChapterInfo(std::optional<QString> chapterId,
                                                        EditorChapterLoadOptions options)
{
    // The shared pointer lives in the coroutine's frame and keeps the pane alive across its
    // suspensions, even if the locator lets go of it meanwhile.
    return loadChapter(shared_from_this(), std::move(chapterId), std::move(options));
}

QCoro::Task<> EditorBodyTabLogic::reloadChapter(bool forceTextReload, bool isSync)
{
    // With no chapter there is nothing to reload; the caller still gets a task it can await. The
    // lambda captures nothing, so its coroutine does not depend on the temporary closure.
    if (!m_searchChapter) return []() -> QCoro::Task<> { co_return; }();
    EditorChapterLoadOptions options;
    options.forceTextReload = forceTextReload;
    options.isSync = isSync;
    return updateEditChapterInfo(m_searchChapter->id.value(), std::move(options));
}

// Id, options and pane are taken by value, since references to a caller's arguments could dangle
// after the first suspension. An empty id is a valid request: it saves and then empties the pane.
QCoro::Task<> EditorBodyTabLogic::loadChapter(std::shared_ptr<EditorBodyTabLogic> self,
                                              std::optional<QString> chapterId, EditorChapterLoadOptions options)
{
    // The latest load wins. If load 4 is waiting for the database when load 5 starts, the counter
    // becomes 5, and load 4 leaves at its next stillCurrent() without touching the texts.
    const qint64 generation = ++self->m_loadGeneration;
    // clearDeletedChapter compares against this id to find out whether the chapter being deleted
    // is the one still on its way in.
    self->m_pendingChapterId = chapterId;
    const QString id = chapterId.value_or(QString());
    // The captured references point into this coroutine's own frame, so they stay valid across
    // suspensions. The answer holds only until the next co_await and has to be asked for again
    // after it.
    auto stillCurrent = [&self, &options, generation] {
        return self->m_loadGeneration == generation && !self->m_closed
               && (!options.searchIsCurrent || options.searchIsCurrent());
    };

    // Reloading the chapter already shown skips this save; its unsaved text is dealt with further
    // down, through keepReplacedText or heldUnsaved.
    if (id.isEmpty() || !self->showsChapter(id)) {
        // The pane's unsaved text goes first; when it cannot be written the pane keeps it.
        QCoro::Task<> flush = self->flushPendingSave();
        co_await std::move(flush);
        if (!stillCurrent()) co_return;
    }

    std::optional<ChapterEntity> chapter;
    if (!id.isEmpty()) {
        // A row handed in by the caller is used as it is, without a database read.
        if (options.searchChapter) {
            chapter = options.searchChapter;
        } else {
            QCoro::Task<std::optional<ChapterEntity>> find = TBChapter(WriterSession::capture()).findChapter(id);
            chapter = co_await std::move(find);
        }
        if (!stillCurrent()) co_return;
        if (isStoredChapterDeleted(chapter)) {
            // This empties the pane only if it shows the deleted id. The nested load without an id
            // then empties it whatever it shows, saving another chapter's text first, and takes
            // its own generation.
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
    // The author can go on typing while the row is fetched, so the save is repeated right before
    // another chapter takes the pane's place.
    if (self->currentChapterId() != newId) {
        if (auto sidebar = paneNeighbour<RightSidebarLogic>()) sidebar->closeSpeechFor(&self->m_body);
        QCoro::Task<> flush = self->flushPendingSave();
        co_await std::move(flush);
        if (!stillCurrent()) co_return;
    }
    // A changed id is applied without any further suspension from here, so the load no longer has
    // to be found through the pending id.
    self->m_pendingChapterId.reset();

    // The row is compared with the record the pane holds, not with the text in its fields. Text
    // typed since then therefore stays as well, provided the stored title and content are the
    // same.
    if (!options.forceTextReload && chapter && self->m_searchChapter && self->showsChapter(newId)
        && self->m_searchChapter->title == chapter->title && self->m_searchChapter->content == chapter->content) {
        // Nothing the author sees changed: caret, undo and highlights stay.
        self->syncChapterStateFrom(*chapter);
        if (options.isOpenChapter) self->scheduleConfiguredChapterLocation();
        co_return;
    }

    // The stored chapter changed behind a pane that holds unsaved text (the reload after a
    // conflict resolution, say): that text is kept as a version before it is replaced.
    // When the version cannot be written the pane keeps its text and nothing is replaced.
    QString keptTitle;
    QString keptBody;
    // Typing can continue while the version is written, so the loop repeats until the text kept is
    // the text in the pane. If "ab" is being written when the author adds "c", a second version
    // with "abc" follows and the next pass ends the loop. The kept texts start empty, so a pane
    // with empty title and body writes no version.
    while (chapter && !options.isSync && self->showsChapter(newId) && self->hasUnsavedText()
           && (self->m_title.text() != keptTitle || self->m_body.text() != keptBody)) {
        keptTitle = self->m_title.text();
        keptBody = self->m_body.text();
        QCoro::Task<bool> keep = keepReplacedText(newId, keptTitle, keptBody);
        const bool kept = co_await std::move(keep);
        if (!kept || !stillCurrent()) co_return;
    }

    const QString previousId = self->currentChapterId();
    const bool idChanged = previousId != newId;
    // While a book switch is being prepared, this load leaves the correction panel, the search box
    // and the bars alone.
    if (!self->m_isPreparingBookSwitch && idChanged) {
        if (auto correction = paneNeighbour<TextSmartCorrectionLogic>())
            correction->closeTextSmartCorrectionPanel();
    }
    // Taken before the texts are replaced; the caret, the selection mapping and the decision about
    // the undo steps below depend on it.
    const TextEditingValue previousBody = self->m_body.value();
    // Text not stored yet survives a sync reload of its chapter, focused or not. A pane
    // without such text takes the pulled text, even with the caret in it: keeping the
    // text it loaded would make the next save write it over the other device's edit.
    const bool heldUnsaved = options.isSync && self->showsChapter(newId) && self->hasUnsavedText();

    bool keptTypedText = false;
    {
        self->m_isApplyingChapter = true;
        // Runs at the closing brace, when the body has its final text, so the offset is limited by
        // the new length: a stored position of 500 in 300 characters becomes 300, and -1 becomes
        // 0. An exception also passes through here, so the flag cannot stay set.
        PaneScopeExit applied([&self, &chapter] {
            self->m_isApplyingChapter = false;
            const int length = int(self->m_body.text().size());
            const qint64 last = chapter ? chapter->lastInputPosition : -1;
            self->m_lastValidContentOffset = int(std::clamp<qint64>(last, 0, length));
        });
        // Outdates a caret capture still queued by captureLastInputPositionAfterContentChange for
        // the previous text.
        ++self->m_contentChangeSerial;
        self->m_searchChapter = chapter;
        if (!chapter) {
            self->m_title.setText(QString());
            self->m_body.setText(self->m_settings.isFormatIntent ? paneIndentText() : QString());
        } else if (heldUnsaved) {
            LogUtil::d(QStringLiteral("正在输入过程中云同步，不更新文本内容"));
            // Stays false when the author typed exactly what was pulled; then there is no second
            // text to keep as a version.
            keptTypedText = self->m_title.text() != chapter->title || self->m_body.text() != chapter->content;
            // What the pane holds now differs from the stored row: the next flush writes it.
            self->rememberAppliedTexts(chapter->title, chapter->content);
        } else {
            self->m_title.setText(chapter->title);
            TextEditingValue body;
            // A row supplied by the caller is shown as stored, even when it is blank; the indent
            // is added only to rows read here.
            if (!options.searchChapter && isBlankChapterText(chapter->content) && self->m_settings.isFormatIntent) {
                body.text = paneIndentText();
            } else if (self->m_view && self->m_view->hasBodyFocus() && !previousBody.text.isEmpty()
                       && previousBody.selectionBase > 0) {
                body.text = chapter->content;
                // A selection collapses to its base, cut to the new length: base 120 in a text of
                // 80 characters puts the caret at 80.
                body.selectionBase = body.selectionExtent =
                    std::min(previousBody.selectionBase, int(chapter->content.size()));
            } else {
                body.text = chapter->content;
            }
            self->m_body.setValue(body);
        }
        if (!chapter || !heldUnsaved) {
            // The texts are read back from the fields so that an indent added above belongs to the
            // remembered state. With heldUnsaved this is skipped, because the stored texts were
            // remembered instead and the typed text must still differ from them.
            self->rememberAppliedTexts(self->m_title.text(), self->m_body.text());
            self->onChapterApplied();
        }
    }

    // A forced reload carries the old selection over to the new text and replaces the caret chosen
    // above. An offset of -1 means there was no valid selection to carry over.
    if (options.forceTextReload && previousBody.selectionBase >= 0 && previousBody.selectionExtent >= 0) {
        const EditorTextSelection mapped = EditorTextSelectionMapper::mapAfterFormatting(
            self->m_body.text(), EditorTextSelection::of(previousBody), previousBody.text);
        TextEditingValue value = self->m_body.value();
        value.selectionBase = mapped.base;
        value.selectionExtent = mapped.extent;
        if (self->m_body.isSelectionWithinTextBounds(mapped.base, mapped.extent)) self->m_body.setValue(value);
    }

    // The id counts as well as the text: two chapters can hold equal text, and undo in one must
    // not bring back steps made in the other.
    if (idChanged || options.forceTextReload || self->m_body.text() != previousBody.text) {
        self->m_inputFormatter.reset();
        self->forgetUndoSteps();
    }
    if (idChanged && self->m_view && self->m_view->isScrollAttached()) self->m_view->jumpTo(0);
    if (Get::isRegistered<EditorConfigLogic>() && Get::find<EditorConfigLogic>()->isSensitiveHighlight())
        self->detectAllSensitive();
    if (!self->m_isPreparingBookSwitch) {
        if (auto search = paneNeighbour<EditorSearchBoxLogic>()) search->detectSearchAnnotations(true);
    }
    // Listeners learn of the new text before the highlight refreshes are awaited; the second
    // notification below follows those refreshes.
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
        if (auto top = paneNeighbour<EditorTopBarLogic>()) top->refresh();
        if (auto bottom = paneNeighbour<EditorBottomBarLogic>()) bottom->refresh();
    }
    self->m_changes.notify();
    if (options.isOpenChapter) self->scheduleConfiguredChapterLocation();
}

// Exceptions stop here: a changed database session is passed over silently, others are logged.
// Either way the load that awaits this can go on.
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

// Any exception, a changed database session included, gives false, and the caller then leaves the
// pane's text in place.
QCoro::Task<bool> EditorBodyTabLogic::keepReplacedText(QString chapterId, QString title, QString body)
{
    try {
        HistoryEntity version;
        version.chapterId = chapterId;
        version.title = title;
        version.content = body;
        // Unsaved text has no stored count of its own, so it is counted here, while
        // keepPulledVersion takes over the count of the row.
        version.wordCount = StringUtil::getTextContentCount(body);
        QCoro::Task<qint64> create = TBChapterHistory(WriterSession::capture()).createHistory(version);
        co_await std::move(create);
        LogUtil::i(QStringLiteral("重新载入前未保存的章节内容已存为历史版本 chapterId=") + chapterId);
        co_return true;
    } catch (...) {
        LogUtil::e(QStringLiteral("未保存的章节内容存为历史版本失败，保留编辑中的内容：")
                       + core::describeException(std::current_exception()),
                   QString(), false);
    }
    co_return false;
}

void EditorBodyTabLogic::syncChapterStateFrom(const ChapterEntity &stored)
{
    if (!m_searchChapter) return;
    // Read before the record is overwritten: everything else comes from the stored row, but the
    // pane keeps the user id it had.
    const qint64 userId = m_searchChapter->userId;
    m_searchChapter = stored;
    m_searchChapter->userId = userId;
    m_changes.notify();
}

void EditorBodyTabLogic::clearDeletedChapter(const QString &chapterId)
{
    if (m_closed) return;
    // The chapter on its way in and the chapter on show are handled separately. If the pane shows
    // A while B is loading, deleting B stops that load and leaves A untouched.
    if (m_pendingChapterId && *m_pendingChapterId == chapterId) {
        ++m_loadGeneration;
        m_pendingChapterId.reset();
    }
    if (!showsChapter(chapterId)) return;
    // The two serials outdate queued caret captures and scroll steps, which would otherwise act on
    // positions in the removed text.
    ++m_contentChangeSerial;
    ++m_locationSerial;
    m_adjustCursorTimer.cancel();
    // Pending saves are dropped, not flushed, since their text belongs to the deleted chapter.
    cancelPendingSaves();
    m_searchChapter.reset();
    m_lastValidContentOffset = 0;
    m_inputFormatter.reset();
    forgetUndoSteps();
    if (m_view) m_view->unfocusFields();
    {
        m_isApplyingChapter = true;
        PaneScopeExit applied([this] { m_isApplyingChapter = false; });
        m_title.setText(QString());
        m_body.setText(QString());
        // Empty texts become the remembered state, so the emptied fields do not pass for an edit.
        rememberAppliedTexts(QString(), QString());
        onChapterApplied();
    }
    if (m_characterHighlights) m_characterHighlights->reset();
    if (m_foreshadowHighlights) m_foreshadowHighlights->reset();
    // The marks refer to ranges in the text just removed, and each kind is held separately, so
    // each is cleared by its own call.
    m_title.changeSensitiveAnnotations(false, std::nullopt, QList<RichTextAnnotation>());
    m_body.changeSensitiveAnnotations(false, std::nullopt, QList<RichTextAnnotation>());
    m_body.changeSearchAnnotations(false, {});
    m_body.changeCharacterAnnotations({}, false);
    m_body.changeForeshadowAnnotations({}, false);
    if (m_view && m_view->isScrollAttached()) m_view->jumpTo(0);
    if (!m_isPreparingBookSwitch) {
        if (auto correction = paneNeighbour<TextSmartCorrectionLogic>())
            correction->closeTextSmartCorrectionPanel();
        if (auto search = paneNeighbour<EditorSearchBoxLogic>()) search->detectSearchAnnotations(true);
        if (auto top = paneNeighbour<EditorTopBarLogic>()) top->refresh();
        if (auto bottom = paneNeighbour<EditorBottomBarLogic>()) bottom->refresh();
    }
    m_changes.notify();
}

void EditorBodyTabLogic::applyPersistedChapter(const ChapterEntity &chapter, int offset)
{
    // A chapter from another database or one the pane does not show is ignored, without any
    // notification.
    if (m_closed || !ownsCurrentDatabase() || !showsChapter(chapter.id.value())) return;
    // Stops a load under way, which could otherwise put an older row over the text applied here.
    ++m_loadGeneration;
    ++m_contentChangeSerial;
    ++m_locationSerial;
    m_pendingChapterId.reset();
    m_searchChapter = ChapterEntity::fromJson(chapter.toJson());
    {
        m_isApplyingChapter = true;
        PaneScopeExit applied([this] { m_isApplyingChapter = false; });
        m_title.setText(chapter.title);
        // An offset of 900 in a text of 400 characters becomes 400, and a negative one becomes 0.
        const int at = std::clamp(offset, 0, int(chapter.content.size()));
        m_body.setText(chapter.content, at);
        rememberAppliedTexts(chapter.title, chapter.content);
        m_inputFormatter.reset();
        m_lastValidContentOffset = at;
        forgetUndoSteps();
        onChapterApplied();
    }
    if (auto sidebar = paneNeighbour<RightSidebarLogic>()) sidebar->closeSpeechFor(&m_body);
    detectAllSensitive();
    if (auto search = paneNeighbour<EditorSearchBoxLogic>()) search->detectSearchAnnotations(true);
    m_changes.notify();
}

// ---- a book switch --------------------------------------------------------------------------

QCoro::Task<> EditorBodyTabLogic::prepareBookChapter(std::optional<ChapterEntity> chapter,
                                                     std::function<bool()> isCurrent)
{
    // Set before the load starts, because the load reads it to decide which neighbours to leave
    // alone. It stays set until activatePreparedBookChapter.
    m_isPreparingBookSwitch = true;
    EditorChapterLoadOptions options;
    options.searchIsCurrent = std::move(isCurrent);
    // Without a chapter this stays empty, and the load then empties the pane.
    std::optional<QString> chapterId;
    if (chapter) {
        // The pane's own record: nothing the switch holds changes with it. A value copy
        // is enough (its texts are copied on the first write) without the catalogue's
        // in-memory marks; a round trip through JSON cost two conversions of the whole
        // text, a tenth of a second for a long chapter.
        chapterId = chapter->id.value();
        ChapterEntity own = std::move(*chapter);
        own.isSelected = false;
        own.key.reset();
        options.searchChapter = std::move(own);
    }
    return updateEditChapterInfo(std::move(chapterId), std::move(options));
}

void EditorBodyTabLogic::activatePreparedBookChapter()
{
    // Lowered even for a closed pane; from here on, loads reach the correction panel, the search
    // box and the bars again.
    m_isPreparingBookSwitch = false;
    if (m_closed) return;
    startHistoryBackupTimer();
    scheduleConfiguredChapterLocation();
}
