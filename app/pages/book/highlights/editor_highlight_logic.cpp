/*
 * Keeps two annotation layers of a pane's body controller, the focus range and the dialogue
 * colours, in step with the text, the caret, the settings and the theme. Binding subscribes to
 * those sources and refreshes both layers; unbinding drops the subscriptions. Value changes lead
 * to `refreshFocus`, which applies a range at once or, for the visual line, asks for a measurement
 * in the next frame. Text changes lead to a debounced `refreshDialogue`. Callbacks hold the logic
 * weakly and look the pane up again when they run, because either may be gone by then.
 */
#include "pages/book/highlights/editor_highlight_logic.h"

#include "core/locator.h"
#include "pages/book/panes/editor_body_tab_logic.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/highlights/dialogue_highlight_parser.h"
#include "pages/book/highlights/editor_focus_range_resolver.h"
#include "pages/book/panes/editor_pane_view_access.h"
#include "utils/theme_util.h"

#include <QObject>

namespace {

// Null while no configuration is registered; the refreshes then treat both modes as off and clear
// their layers.
std::shared_ptr<EditorConfigLogic> highlightConfig()
{
    if (!Get::isRegistered<EditorConfigLogic>()) return nullptr;
    return Get::find<EditorConfigLogic>();
}

bool highlightShowsTextChapter(const EditorBodyTabLogic &pane)
{
    return pane.currentChapter() && pane.currentChapter()->type == 0;
}

} // namespace

EditorHighlightLogic::EditorHighlightLogic(QString paneTag) : m_paneTag(std::move(paneTag)) {}

// Defined here because the header only forward-declares `QObject`, and destroying the `unique_ptr`
// member needs the complete type.
EditorHighlightLogic::~EditorHighlightLogic() = default;

void EditorHighlightLogic::onInit()
{
    // `m_closed` is not reset, so an instance that was closed does not bind again.
    if (m_closed || !Get::isRegistered<EditorBodyTabLogic>(m_paneTag)) return;
    bind(Get::find<EditorBodyTabLogic>(m_paneTag));
}

void EditorHighlightLogic::onClose()
{
    // Set before unbinding, so a theme, frame or timer callback that still runs returns without
    // touching a layer.
    m_closed = true;
    unbind();
}

// Does nothing for a null pane or the one already bound, and otherwise leaves the old pane first.
// The object must already be owned by a `shared_ptr`: without an owner `weak_from_this` is empty
// and none of the callbacks would do anything, which is why binding happens in `onInit` and not in
// the constructor.
void EditorHighlightLogic::bind(const std::shared_ptr<EditorBodyTabLogic> &pane)
{
    if (!pane || pane == m_pane.lock()) return;
    unbind();
    m_pane = pane;
    std::weak_ptr<EditorHighlightLogic> weak = weak_from_this();
    m_valueSubscription = pane->bodyController().listeners().listen([weak] {
        if (auto self = weak.lock()) self->refreshFocus();
    });
    m_textSubscription = pane->bodyController().textChanges().listen([weak] {
        if (auto self = weak.lock()) self->scheduleDialogueRefresh();
    });
    // The receiver context of the connections below: destroying it disconnects them together, so
    // `unbind` needs no list of them.
    m_configContext = std::make_unique<QObject>();
    if (auto config = highlightConfig()) {
        QObject::connect(config.get(), &EditorConfigLogic::highlightRevisionChanged, m_configContext.get(),
                         [weak](int) {
                             if (auto self = weak.lock()) self->refreshAll();
                         });
        QObject::connect(config.get(), &EditorConfigLogic::editorTextLayoutRevisionChanged, m_configContext.get(),
                         [weak](int) {
                             if (auto self = weak.lock()) self->refreshAfterTextLayoutChange();
                         });
    }
    // The automatic dialogue colour follows the theme: colour the dialogue again once the
    // new theme has been drawn.
    QObject::connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, m_configContext.get(), [weak](bool) {
        core::Scheduler::instance().nextFrame([weak] {
            auto self = weak.lock();
            if (!self || self->m_closed) return;
            self->refreshDialogue();
            self->refreshFocus();
        });
    });
    refreshAll();
}

// A frame callback already queued has no handle to cancel; once the pane is reset here it finds
// none to lock and returns.
void EditorHighlightLogic::unbind()
{
    m_dialogueTimer.cancel();
    m_valueSubscription.cancel();
    m_textSubscription.cancel();
    m_configContext.reset();
    m_pane.reset();
    m_visualLinePending = false;
}

void EditorHighlightLogic::refreshAll()
{
    refreshDialogue();
    refreshFocus();
}

void EditorHighlightLogic::refreshAfterTextLayoutChange()
{
    const auto config = highlightConfig();
    // Paragraph and sentence ranges come from the text alone, so a new wrapping does not move
    // them.
    if (config && config->editorFocusMode() == EditorFocusMode::visualLine) scheduleVisualLineRefresh();
}

bool EditorHighlightLogic::focusAllowed(EditorBodyTabLogic &pane) const
{
    if (pane.isClosed() || !highlightShowsTextChapter(pane)) return false;
    RichTextEditingController &body = pane.bodyController();
    const TextEditingValue &value = body.value();
    // Focus needs a plain caret: a negative offset means there is no selection, and differing ends
    // mean that text is selected.
    if (value.selectionBase < 0 || value.selectionExtent < 0 || value.selectionBase != value.selectionExtent)
        return false;
    // A caret beyond the text is refused before a range is computed from it; one equal to the
    // size, at the very end, is accepted.
    if (value.selectionExtent > value.text.size()) return false;
    if (pane.view() && pane.view()->hasTitleFocus()) return false;
    // While the correction or the search layer is enabled, the focus range gives way to it.
    return !body.isLayerEnabled(RichTextEditingController::Correction)
           && !body.isLayerEnabled(RichTextEditingController::Search);
}

void EditorHighlightLogic::refreshFocus()
{
    const auto pane = m_pane.lock();
    // `applyFocusRange` changes the controller, whose listeners lead back here; the flag stops
    // that recursion.
    if (!pane || m_applyingFocus) return;
    const auto config = highlightConfig();
    const EditorFocusMode mode = config ? config->editorFocusMode() : EditorFocusMode::off;
    if (mode == EditorFocusMode::off || !focusAllowed(*pane)) {
        applyFocusRange(TextRange::empty(), false);
        return;
    }
    const QString &text = pane->bodyController().text();
    const int caret = pane->bodyController().value().selectionExtent;
    switch (mode) {
    case EditorFocusMode::paragraph:
        applyFocusRange(EditorFocusRangeResolver::paragraph(text, caret), true);
        break;
    case EditorFocusMode::sentence:
        applyFocusRange(EditorFocusRangeResolver::sentence(text, caret), true);
        break;
    case EditorFocusMode::visualLine:
        // The range applied earlier stays in place until the frame callback has measured the new
        // line.
        scheduleVisualLineRefresh();
        break;
    case EditorFocusMode::off:
        break;
    }
}

void EditorHighlightLogic::scheduleVisualLineRefresh()
{
    if (m_visualLinePending || !isBound()) return;
    m_visualLinePending = true;
    std::weak_ptr<EditorHighlightLogic> weak = weak_from_this();
    core::Scheduler::instance().nextFrame([weak] {
        auto self = weak.lock();
        if (!self) return;
        // Cleared before the checks below, since a return at one of them would otherwise block
        // later requests for good.
        self->m_visualLinePending = false;
        const auto pane = self->m_pane.lock();
        const auto config = highlightConfig();
        // The mode, the pane and the caret may have changed since the request, so everything is
        // read again and nothing is captured from that time.
        if (self->m_closed || !pane || !config || config->editorFocusMode() != EditorFocusMode::visualLine) return;
        if (!self->focusAllowed(*pane) || !self->m_visualLine) return;
        const std::optional<TextRange> line = self->m_visualLine(pane->bodyController().value().selectionExtent);
        // Without a laid-out line the current focus state is left as it is, neither moved nor
        // cleared.
        if (!line) return;
        self->applyFocusRange(*line, true);
    });
}

void EditorHighlightLogic::applyFocusRange(TextRange range, bool enabled)
{
    const auto pane = m_pane.lock();
    if (!pane) return;
    RichTextEditingController &body = pane->bodyController();
    const int length = int(body.text().size());
    // A range that does not fit is refused whole, not clipped: in a text of 10 units, 4 to 12
    // shows no focus. Empty text shows none either, so the title is not faded over an empty body.
    const bool shown = enabled && length > 0 && range.start >= 0 && range.start <= range.end && range.end <= length;
    // Publish before the controller's change: its listeners run refreshFocus again, and
    // the view must already know whether the title fades.
    const bool changed = shown != m_focusShown;
    m_focusShown = shown;
    // The controller tells its listeners, this logic among them, about the new layer;
    // nothing else changed, so that call has nothing to refresh.
    m_applyingFocus = true;
    body.changeFocusRange(shown ? range : TextRange::empty(), shown);
    m_applyingFocus = false;
    // Notified after the guard is lifted, so a listener that calls `refreshFocus` is not ignored,
    // and only when the shown state flips, not when the range merely moves.
    if (changed) m_updates.notify();
}

void EditorHighlightLogic::refreshDialogue()
{
    const auto pane = m_pane.lock();
    if (!pane) return;
    // This pass reads the current text, so it also covers edits the timer was still waiting for.
    m_dialogueTimer.cancel();
    RichTextEditingController &body = pane->bodyController();
    const auto config = highlightConfig();
    const EditorDialogueHighlightMode mode = config ? config->editorDialogueHighlightMode() : EditorDialogueHighlightMode::off;
    if (!highlightShowsTextChapter(*pane) || mode == EditorDialogueHighlightMode::off) {
        body.changeDialogueAnnotations({}, false);
        return;
    }
    const QList<TextRange> ranges =
        DialogueHighlightParser::parse(body.text(), mode == EditorDialogueHighlightMode::contentAndSymbols);
    EditorTextStyle style;
    // `config` is not null here: without one the mode is off and the function has already
    // returned.
    style.color = config->currentEditorDialogueHighlightColor();
    QList<RichTextAnnotation> annotations;
    annotations.reserve(ranges.size());
    for (const TextRange &range : ranges) {
        RichTextAnnotation annotation;
        annotation.type = AnnotationType::dialogue;
        annotation.range = range;
        annotation.style = style;
        annotation.index = -1;
        annotations.append(annotation);
    }
    body.changeDialogueAnnotations(annotations, true);
}

void EditorHighlightLogic::scheduleDialogueRefresh()
{
    if (!isBound()) return;
    // A key only moves the deadline; the running timer waits for the rest when it fires
    // early and then colours the text as it stands.
    m_dialogueDueAtMs = core::Clock::instance().monotonicMs() + kDialogueDebounceMs;
    if (!m_dialogueTimer.isActive()) armDialogueTimer(kDialogueDebounceMs);
}

void EditorHighlightLogic::armDialogueTimer(qint64 delayMs)
{
    std::weak_ptr<EditorHighlightLogic> weak = weak_from_this();
    m_dialogueTimer = core::Scheduler::instance().after(delayMs, [weak] {
        auto self = weak.lock();
        if (!self || self->m_closed) return;
        // With edits at 0 and 60 ms the timer fires at 90, finds the deadline at 150, runs another
        // 60 ms and then parses once.
        const qint64 left = self->m_dialogueDueAtMs - core::Clock::instance().monotonicMs();
        if (left > 0) {
            self->armDialogueTimer(left);
            return;
        }
        self->refreshDialogue();
    });
}
