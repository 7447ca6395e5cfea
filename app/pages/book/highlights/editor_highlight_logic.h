#pragma once

// The writing aids of one editor pane that colour the body text: focus mode (everything
// but the paragraph, visual line or sentence holding the caret drawn faded, and the
// pane's title with it) and the dialogue highlight (quoted speech in a colour). Both are
// handed to the pane's body controller as annotation layers; the controller repaints
// only when a layer really changed.
//
// One per pane, registered in the locator under the pane's tag ("pane_<n>") right after
// the pane's EditorBodyTabLogic; registering binds it to that pane, removing it unbinds.
// The settings come from EditorConfigLogic and apply to every pane at once.
//
// The focus range follows every change of text, selection, layers and field focus at
// once; the visual line is known only after layout, so it is measured after the next
// frame (many requests in one frame measure once). The dialogue parse waits until 90 ms
// after the last edit. UI thread only.

#include "pages/book/editor/editor_change_notifier.h"
#include "pages/book/editor/rich_text_annotation.h"

#include "core/clock.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class EditorBodyTabLogic;
class QObject;

class EditorHighlightLogic : public std::enable_shared_from_this<EditorHighlightLogic> {
public:
    static constexpr qint64 kDialogueDebounceMs = 90;
    static constexpr qreal kFocusOpacity = 0.32;
    // The id of the update the pane view listens to for the title's opacity.
    static constexpr const char *kFocusVisualUpdateId = "editorFocusVisual";

    // The visual (wrapped) line holding a body offset, as the pane's view lays it out
    // now; none while the body is not laid out.
    using VisualLineProvider = std::function<std::optional<TextRange>(int offset)>;

    explicit EditorHighlightLogic(QString paneTag);
    ~EditorHighlightLogic();
    EditorHighlightLogic(const EditorHighlightLogic &) = delete;
    EditorHighlightLogic &operator=(const EditorHighlightLogic &) = delete;

    // Locator hooks: binds to the pane of the same tag, and unbinds.
    void onInit();
    void onClose();

    const QString &paneTag() const { return m_paneTag; }
    bool isBound() const { return bool(m_pane.lock()); }

    // The dialogue layer, then the focus range.
    void refreshAll();
    // A setting that changes the text layout changed, or the body's width: the visual
    // line is measured again after the next frame (visual-line mode only).
    void refreshAfterTextLayoutChange();
    void refreshFocus();
    void refreshDialogue();
    // The title or body field gained or lost the focus.
    void onFieldFocusChanged() { refreshFocus(); }

    // Set by the pane's view while it shows the body.
    void setVisualLineProvider(VisualLineProvider provider) { m_visualLine = std::move(provider); }

    // Whether a focus range is applied now: the view draws the title at 0.32 while it is.
    bool isFocusShown() const { return m_focusShown; }
    // Notified with the update "editorFocusVisual" whenever `isFocusShown` changes.
    EditorChangeNotifier &updates() { return m_updates; }

    bool isDialogueRefreshPending() const { return m_dialogueTimer.isActive(); }
    bool isVisualLineRefreshPending() const { return m_visualLinePending; }

private:
    void bind(const std::shared_ptr<EditorBodyTabLogic> &pane);
    void unbind();
    void scheduleDialogueRefresh();
    void armDialogueTimer(qint64 delayMs);
    void scheduleVisualLineRefresh();
    void applyFocusRange(TextRange range, bool enabled);
    // Whether the bound pane may show a focus range now (every condition but the mode).
    bool focusAllowed(EditorBodyTabLogic &pane) const;

    QString m_paneTag;
    std::weak_ptr<EditorBodyTabLogic> m_pane;
    EditorChangeNotifier::Subscription m_valueSubscription;
    EditorChangeNotifier::Subscription m_textSubscription;
    std::unique_ptr<QObject> m_configContext;
    core::TimerHandle m_dialogueTimer;
    // When the dialogue is coloured again (monotonic ms); the timer runs to it.
    qint64 m_dialogueDueAtMs = 0;
    bool m_visualLinePending = false;
    bool m_focusShown = false;
    bool m_applyingFocus = false;
    bool m_closed = false;
    VisualLineProvider m_visualLine;
    EditorChangeNotifier m_updates;
};
