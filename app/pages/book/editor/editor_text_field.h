#pragma once

// The chapter body's text field: the widget the author types into.
//
// One QString is the source of truth: the text of the pane's RichTextEditingController.
// The field owns no text of its own; it lays the controller's text out (EditorTextLayout)
// and paints it with the controller's highlight runs, the selection and a caret drawn
// from the editor's caret settings.
//
// Every change the author makes (keys, input-method commits, paste, cut, deletes, drops)
// is built as the new editing value and handed to the input formatter (the pane's
// `formatContentInput`); the formatted value is set on the controller, and the field
// follows any change of the controller's text (its own, undo, a reload) as one minimal
// replacement of its layout. A plain key of a long body is the exception: the pane applies
// it as a range (`setEditApplier`), the controller changes its string in place, and the
// layout lets go of the text for that moment. The field has no undo of its own.
//
// The input method's composing text never enters the text: it is laid out in place and
// the formatter sees it only as a composing value; its commit is one edit. Undo and redo
// (on every route: keys, hot keys, the top bar) end an open composition first as the
// platform does, resetting the input method and dropping its letters; so does a change
// of the text from elsewhere under it.
//
// Scrolling is by pixels and anchored to the text position at the top of the view, so
// estimated heights that turn exact never move what is shown. An optional title row
// (60 px) sits above the text and scrolls with it.

#include "core/clock.h"
#include "pages/book/editor/editor_text_settings.h"
#include "pages/book/statistics/editor_writing_origin.h"
#include "pages/book/editor/rich_text_editing_controller.h"
#include "pages/book/editor/editor_text_layout.h"

#include <QAbstractScrollArea>
#include <QKeySequence>
#include <QPointer>
#include <QRegion>

#include <functional>
#include <memory>
#include <optional>

class EditorBodyTabLogic;
class QMimeData;

class EditorTextField : public QAbstractScrollArea, public EditorPasteTarget {
public:
    static constexpr int kTitleRowHeight = 60;

    using InputFormatter = std::function<TextEditingValue(const TextEditingValue &, const TextEditingValue &)>;

    explicit EditorTextField(QWidget *parent = nullptr);
    ~EditorTextField() override;

    // ---- wiring --------------------------------------------------------------------------
    // The controller whose value the field edits (not owned; it must outlive the field or
    // be replaced first).
    void setController(RichTextEditingController *controller);
    RichTextEditingController *controller() const { return m_controller; }
    void setInputFormatter(InputFormatter formatter) { m_formatter = std::move(formatter); }
    // A key's replacement the pane applies itself, without building the new value for the
    // formatter (EditorBodyTabLogic::applyTypedEdit); false: the value path runs.
    // `composition`: the composing value the edit commits (none: a plain key).
    using EditApplier =
        std::function<bool(int from, int to, const QString &text, const TextEditingValue *composition)>;
    void setEditApplier(EditApplier applier) { m_editApplier = std::move(applier); }
    // A change of the input method's composition the pane follows from its range
    // (EditorBodyTabLogic::followComposition): `composing` holds no text, `old` is the
    // value the last call saw. False: the field builds the composing text for the
    // formatter as usual.
    using CompositionApplier =
        std::function<bool(const TextEditingValue &old, const TextEditingValue &composing, bool textChanged)>;
    void setCompositionApplier(CompositionApplier applier) { m_compositionApplier = std::move(applier); }
    void setUndoHandlers(std::function<void()> undo, std::function<void()> redo);
    // Pastes and drops run through the origin, so the pane counts them as pasted.
    void setWritingOrigin(std::optional<EditorWritingOrigin> origin) { m_origin = std::move(origin); }
    // All of the above for a pane's body.
    void bindTab(const std::shared_ptr<EditorBodyTabLogic> &tab);
    // Replaces the standard right-click menu: called with the click's window position
    // (after the composing text was committed).
    void setContextMenuHandler(std::function<void(QPoint windowPosition)> handler)
    {
        m_contextMenuHandler = std::move(handler);
    }

    void setSettings(const EditorTextSettings &settings);
    const EditorTextSettings &settings() const { return m_settings; }
    // The widget shown in the title row above the text (owned by the field); nullptr
    // removes the row.
    void setTitleRow(QWidget *widget, int height = kTitleRowHeight);
    QWidget *titleRow() const { return m_titleRow; }
    // Invalid: transparent (the pane paints the editor's background).
    void setBackgroundColor(const QColor &color);
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    void setInteractiveSelection(bool enabled) { m_interactiveSelection = enabled; }
    bool allowsInteractiveSelection() const override { return m_interactiveSelection; }

    // ---- editing -------------------------------------------------------------------------
    // Replaces the selection as the author would (through the formatter).
    void insertText(const QString &text);
    void setSelection(int base, int extent);
    void selectAll();
    void copy();
    void cut();
    // Ctrl+V and the menu's paste: through the paste origin when there is one.
    void paste();
    QCoro::Task<> pasteClipboard(EditorPasteCause cause) override;
    // Inserts the plain text of `source` at the selection ("\r\n", "\r", U+2028 and
    // U+2029 become "\n"); false when it holds no text.
    bool insertFromMimeData(const QMimeData *source);
    void deleteBackward(bool word = false);
    void deleteForward(bool word = false);

    // The composing text of the input method (never part of the value).
    bool isComposing() const { return !m_preedit.isEmpty(); }
    const QString &preeditText() const { return m_preedit; }
    // Asks the input method to commit; a composition it does not commit is dropped.
    void commitPreedit();
    // Ends the composition the way the platform does before undo and redo: the composing
    // text is dropped and the input method reset (QInputMethod::reset()). Whatever the
    // input method sends while it resets (Fcitx 5 commits the letters it showed) belongs
    // to the dropped composition and is dropped too: the letters never reach the value.
    void endComposition();

    // How the field asks the platform's input method to commit or reset; tests put a
    // double in its place (an empty function: QGuiApplication::inputMethod()).
    struct InputMethodPort {
        std::function<void()> commit;
        std::function<void()> reset;
    };
    static void setInputMethodPortForTesting(InputMethodPort port);

    // ---- geometry --------------------------------------------------------------------
    qreal scrollY();
    void setScrollY(qreal y);
    qreal maxScrollY();
    qreal contentHeight();
    qreal textTop() const { return m_titleRow ? m_titleRowHeight : 0; }
    qreal horizontalPadding() const;
    // The caret's box and a position's caret box, in viewport coordinates.
    QRectF caretRect();
    QRectF caretRectFor(int position, bool upstream = false);
    // Boxes of the text [from, to) on each line, in viewport coordinates.
    QList<QRectF> selectionBoxes(int from, int to);
    // The text position under a viewport point.
    int positionAt(QPointF viewportPoint);
    void ensureCaretVisible();
    EditorTextLayout &textLayout() { return m_layout; }
    // Repaints `region` of the viewport less the title row above the text: nothing of
    // the text is drawn there, and the first line's repaint (with its pixel of margin) or
    // its caret's would otherwise draw the title field again at every key and blink.
    void updateTextArea(const QRegion &region);

    // The visual line the caret is shown on (at a wrap, the upper line when the caret
    // sits at its end).
    EditorTextLayout::Line caretVisualLine();
    // Paints under the text, after the background, with the exposed rectangle (viewport
    // coordinates): the pane's current-line band and grid lines.
    void setUnderlay(std::function<void(QPainter &, const QRectF &)> underlay) { m_underlay = std::move(underlay); }
    // Paints over the text and the caret, with the exposed rectangle (viewport
    // coordinates): marks that point into the text, such as a suggested insertion.
    void setOverlay(std::function<void(QPainter &, const QRectF &)> overlay) { m_overlay = std::move(overlay); }

    // The caret as painted now: shown (blink phase) and its opacity.
    bool isCaretShown() const;
    qreal caretOpacity() const { return m_caretOpacity; }

    // Whether the layout agrees with the controller's text; tests call it after every
    // step, and debug builds after every edit.
    bool checkConsistency(QString *why = nullptr);
    static void setConsistencyChecks(bool enabled);
    static int consistencyFailures();

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    enum class SelectUnit { character, word, paragraph };
    struct KeyCommand {
        QKeySequence::StandardKey key;
        QKeySequence::StandardKey selectKey; // the same command extending the selection
        std::function<void(bool extend)> run;
    };
    const QList<KeyCommand> &keyCommands();
    void moveToLineEnd(bool extend);
    void deleteAtCaret(bool forward, bool word);

    void onControllerChanged();
    void syncLayoutText();
    // One replacement of the laid-out text: what the old layout showed where it starts,
    // measured before the layout follows; what to repaint is worked out after.
    struct LayoutEdit {
        int start = 0;
        int oldEnd = 0;
        int newEnd = 0;
        bool shown = false;
        int paragraph = -1;
        int paragraphs = 0;
        qreal lineTop = 0;
        qreal height = 0;
        int oldLineStart = -1;
        qreal oldX = 0;
        quint64 revision = 0;
    };
    LayoutEdit measureLayoutEdit(int start, int oldEnd, int newEnd, bool shown);
    void moveAnchorFor(const LayoutEdit &edit);
    void damageLayoutEdit(const QString &text, const LayoutEdit &edit);
    // The controller changes its text in place: the layout lets go of it and follows.
    void onTextWillChange(int start, int oldEnd, int newEnd);
    void onTextDidChange();
    std::pair<int, int> visibleTextRange();
    void damageTextRange(int from, int to);
    void damageBand(qreal top, qreal bottom);
    void applyFont();
    void updateScrollBar();
    void placeTitleRow();
    void applyValue(const TextEditingValue &oldValue, const TextEditingValue &newValue);
    void replaceRange(int from, int to, const QString &text);
    void moveCaret(int position, bool extend, bool upstream = false);
    void moveVertical(int lines, bool extend);
    void movePage(int direction, bool extend);
    bool handleKey(QKeyEvent *event);
    std::optional<std::pair<int, bool>> hit(QPointF viewportPoint);
    EditorTextLayout::Line caretLine(int position, bool upstream);
    int selectionStart() const;
    int selectionEnd() const;
    QString selectedText() const;
    int previousGrapheme(int position) const;
    int nextGrapheme(int position) const;
    int previousWordStart(int position) const;
    int nextWordEnd(int position) const;
    std::pair<int, int> wordAt(int position) const;
    void extendSelectionTo(int position);
    void restartBlink();
    void stopBlink();
    void blinkTick();
    void updateCaret();
    void startAutoScroll();
    void autoScrollTick();
    void cancelComposition();
    // Resets the platform's input method when this field holds its focus; what it sends
    // meanwhile is dropped.
    void resetInputMethod();
    void paintLine(QPainter &painter, const EditorTextLayout::Line &line, qreal offsetY, qreal x0,
                   const EditorTextStyle &base, int selectionFrom, int selectionTo);
    void paintCaret(QPainter &painter);
    void startDrag();
    void runExternal(std::function<void()> edit);

    RichTextEditingController *m_controller = nullptr;
    EditorChangeNotifier::Subscription m_controllerSubscription;
    InputFormatter m_formatter;
    EditApplier m_editApplier;
    CompositionApplier m_compositionApplier;
    // The controller's text revision the layout holds.
    quint64 m_layoutRevision = 0;
    // An in-place change the layout followed, whose repaint waits for the notification.
    std::optional<LayoutEdit> m_pendingLayoutEdit;
    std::function<void()> m_undo;
    std::function<void()> m_redo;
    std::optional<EditorWritingOrigin> m_origin;
    std::shared_ptr<EditorBodyTabLogic> m_tab;
    std::function<void(QPoint)> m_contextMenuHandler;
    std::function<void(QPainter &, const QRectF &)> m_underlay;
    std::function<void(QPainter &, const QRectF &)> m_overlay;

    EditorTextSettings m_settings;
    EditorTextLayout m_layout;
    QPointer<QWidget> m_titleRow;
    int m_titleRowHeight = kTitleRowHeight;
    QColor m_background;
    bool m_readOnly = false;
    bool m_interactiveSelection = true;

    // Scroll position: the line holding m_anchor (−1: the title row) plus an offset.
    int m_anchor = -1;
    qreal m_anchorOffset = 0;
    bool m_updatingScrollBar = false;

    bool m_upstream = false;         // the caret at a wrap shows at the end of the upper line
    std::optional<qreal> m_goalX;    // kept across vertical moves

    // What the change being handled needs repainted, and what was painted last.
    QRegion m_damage;
    bool m_damageAll = false;
    std::pair<int, int> m_paintedSelection{-1, -1};
    QRectF m_paintedCaret;

    QString m_preedit;
    int m_preeditCursor = -1;
    std::optional<TextEditingValue> m_composingValue; // what the formatter saw last
    bool m_resettingInputMethod = false;              // input-method events are dropped

    // Caret blinking.
    core::TimerHandle m_blinkTimer;
    qint64 m_blinkStartedAt = 0;
    int m_blinkInterval = 0;
    bool m_caretOn = true;
    qreal m_caretOpacity = 1.0;

    // Mouse selection and dragging.
    bool m_selecting = false;
    SelectUnit m_selectUnit = SelectUnit::character;
    std::pair<int, int> m_selectOrigin{0, 0};
    bool m_dragCandidate = false;
    QPointF m_pressPoint;
    QPointF m_lastMousePoint;
    qint64 m_lastDoubleClickAt = -1;
    QPointF m_lastDoubleClickPoint;
    core::TimerHandle m_autoScrollTimer;
    int m_dropPosition = -1;
    QList<KeyCommand> m_keyCommands;
};
