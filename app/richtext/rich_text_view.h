#pragma once

// The rich-text editor and viewer (QTextEdit) over a RichTextController: padding, a
// placeholder, the rich-text context menu, list markers, check boxes, quote bars and rounded
// code backgrounds painted under the visible blocks, embeds (with their clicks and child
// widgets), links and the clipboard.
//
// - Enter at the end of a header starts a plain line (inside one it splits the header), and
//   continues lists, quotes and code (ends them on an empty line);
//   a check box click toggles it (editor only).
// - Links open in the viewer with a click and in the editor with Ctrl+click, only as http or
//   https with a host (`AppJumpUtil::openWebAddress`); anything else shows "链接地址不可用",
//   a browser that does not start "无法打开链接". A screen may pass its own handler.
// - Copy writes the plain text (embeds as their builders' copy text) and the selection's
//   delta under a private type; paste and drop take that, else plain text only; no
//   resource (a file or image of pasted HTML) is ever read.
// - The viewer has no caret, stays selectable and either scrolls or takes its content's
//   height (`setScrollsItself(false)`, inside a dialog's own scroll view).
// - A long document is laid out as far as a frame shows and the rest in idle turns; an
//   embed's widget is made once the layout has reached its line, never by laying it out.

#include "richtext/rich_text_controller.h"

#include <QMarginsF>
#include <QPointer>
#include <QTextEdit>

#include <functional>

class RichTextView : public QTextEdit {
    Q_OBJECT
public:
    static constexpr const char *kDeltaMimeType = "application/x-sorvantine-rich-text-delta";

    // How a link click ended.
    enum class LinkOutcome { opened, refused, failed, handled };
    using LinkHandler = std::function<void(const QString &href)>;

    RichTextController *controller() const { return m_controller; }

    void setPadding(const QMarginsF &padding) { m_controller->setPadding(padding); }
    QMarginsF padding() const { return m_controller->padding(); }
    void setPlaceholder(const QString &text);
    QString placeholder() const { return m_placeholder; }
    // Whether the placeholder shows: an empty plain first line, and no input-method
    // composition open on it.
    bool placeholderShown() const;
    void setLinkHandler(LinkHandler handler) { m_linkHandler = std::move(handler); }
    // A fragment pasted or dropped passes through this before it is inserted (a screen
    // may rewrite what its embeds refer to).
    using PasteFilter = std::function<Delta(const Delta &fragment)>;
    void setPasteFilter(PasteFilter filter) { m_pasteFilter = std::move(filter); }

    // Focuses the view and selects [start, end); after the next turn of the event loop, if
    // the selection is still that range, scrolls its start into view (the memo search's
    // reveal seam, MemoSearchRevealField).
    void focusAndSelect(qsizetype start, qsizetype end);

    // Opens a link as a screen without handler does (the toasts included).
    static LinkOutcome openLinkDefault(const QString &href);
    // Opens a link through the handler, else by default.
    LinkOutcome openLink(const QString &href);

    // In viewport coordinates: the rectangle of the embed at `position`, the check box of
    // the line at `position` (empty unless a check list line).
    QRectF embedRect(int position) const;
    QRectF checkBoxRect(int position) const;
    // The marker text of a list line ("3.", "•"), empty for other lines.
    QString markerText(int position) const;

protected:
    RichTextView(RichTextController *controller, bool editor, QWidget *parent);

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    QVariant loadResource(int type, const QUrl &name) override;

    bool isEditor() const { return m_editor; }
    void updateContentHeight();
    bool m_scrollsItself = true;

private:
    void showDocument(bool keepScroll);
    void paintUnderlay(QPainter &p, const QRect &clip);
    void syncEmbedWidgets();
    void cleanTypingFormat();
    QPointF scrollOffset() const;
    int listNumber(const QTextBlock &block) const;
    bool toggleCheckBoxAt(QPoint pos);

    RichTextController *m_controller;
    bool m_editor;
    QString m_placeholder;
    LinkHandler m_linkHandler;
    PasteFilter m_pasteFilter;
    QPoint m_pressPos;
    bool m_pressOnLink = false;
    struct EmbedWidget {
        QTextCursor tracker;
        DeltaEmbed embed;
        QPointer<QWidget> widget;
    };
    QList<EmbedWidget> m_embedWidgets;
    bool m_embedWidgetsDirty = true;
    // Embeds whose lines were not laid out yet when the widgets were made, in document
    // order: each gets its widget once its line is laid out (a paint reaching it, or the
    // document's lazy layout in idle turns), so no line is laid out early for a widget.
    QList<int> m_waitingEmbeds;
    bool m_waitingEmbedsQueued = false;
    int makeWaitingEmbedWidgets(int limit, double bottom);
    void queueWaitingEmbedWidgets();
    QWidget *makeEmbedWidget(int position, QList<EmbedWidget> &into);
};

class RichTextEditor : public RichTextView {
    Q_OBJECT
public:
    explicit RichTextEditor(RichTextController *controller, QWidget *parent = nullptr);
};

class RichTextViewer : public RichTextView {
    Q_OBJECT
public:
    explicit RichTextViewer(RichTextController *controller, QWidget *parent = nullptr);
    // Scrolls by itself (default), or takes the height of its content.
    void setScrollsItself(bool scrolls);
    bool scrollsItself() const { return m_scrollsItself; }
};
