#pragma once

// The document and selection of one rich-text editor or viewer (the memo body): loading
// (no undo step, no change notice), reading back as a delta, the selection in delta
// offsets, formatting, replacing, block embeds, undo and redo, and the geometry questions
// of the view that shows it. A text that is not a document makes the controller read-only:
// it shows the text plainly and hands the raw text back unchanged.
//
// Notices: `contentChanged` once per edit (typing, a command, an undo step), never for a
// selection change, an input method's preedit, loading or restyling; `selectionChanged`
// whenever the selection's offsets change.

#include "richtext/delta.h"
#include "richtext/rich_text_embed.h"
#include "richtext/rich_text_style_set.h"

#include <QMarginsF>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTextCursor>

#include <optional>

class QTextDocument;
class RichTextView;

struct RichTextSelection {
    int base = 0; // the anchor
    int extent = 0; // the caret
    int start() const { return std::min(base, extent); }
    int end() const { return std::max(base, extent); }
    bool isCollapsed() const { return base == extent; }
    bool operator==(const RichTextSelection &) const = default;
};

class RichTextController : public QObject {
    Q_OBJECT
public:
    explicit RichTextController(QObject *parent = nullptr);
    ~RichTextController() override;

    // ---- Content ----
    // Loads a stored text: a document, or (unreadable) read-only with a fallback view:
    // `unreadableText` when given (the note's own plain text), else the raw text. Answers
    // whether it was a document.
    bool load(const QString &json, const std::optional<QString> &unreadableText = std::nullopt);
    void setDelta(const Delta &delta);
    bool isUnreadable() const { return m_unreadable; }
    std::optional<DeltaParseError> loadError() const { return m_loadError; }

    Delta delta() const;
    // The text to store: the delta's JSON, or the raw text given to an unreadable load.
    QString toJson() const;
    // With U+FFFC per embed and "\n" per line end.
    QString plainText() const;
    // Units, the final "\n" included.
    int length() const;
    QTextDocument *document() const { return m_document; }

    // ---- Looks ----
    const RichTextStyleSet &styleSet() const { return m_styles; }
    // Undo steps a restyle carries over to the document built in the new look.
    static constexpr int kCarriedUndoSteps = 100;

    // Applies a style set: the document is built again; delta, selection, scroll and the
    // undo history (its last kCarriedUndoSteps steps each way) stay.
    void restyle(const RichTextStyleSet &styles);
    // Both at once, with one build of the document.
    void restyle(const RichTextStyleSet &styles, const QMarginsF &padding);
    void setPadding(const QMarginsF &padding);
    QMarginsF padding() const { return m_padding; }
    // The embeds are drawn by these builders from now on; the document stays (with its
    // undo history).
    void setEmbedBuilders(RichTextEmbedBuilders builders);
    const RichTextEmbedBuilders &embedBuilders() const { return m_builders; }

    // ---- Selection ----
    RichTextSelection selection() const;
    void setSelection(int base, int extent);
    // Common attributes of the selection: inline keys every character carries with one
    // value (at a caret: what the next typed text gets), then the line keys every touched
    // line carries.
    DeltaAttributes selectionAttributes() const;
    // The inline attributes the next typed text gets at the caret.
    DeltaAttributes caretAttributes() const;

    // ---- Editing ----
    // Sets (a value) or removes (none) one attribute. Inline keys: on the characters of the
    // range, or at a caret (length 0) on the next typed text. Line keys: on each touched
    // line; header, list, blockquote and code-block exclude one another.
    void format(int index, int length, const QString &key, const std::optional<core::Json> &value);
    void formatSelection(const QString &key, const std::optional<core::Json> &value);
    // Removes the inline attributes of the range and the line attributes of its lines.
    void clearFormat(int index, int length);
    // Raises or lowers the "indent" of every line the selection touches (0 to 8), in one step.
    void indentSelection(int delta);
    void replace(int index, int length, const QString &text, const DeltaAttributes &attributes = {});
    void replace(int index, int length, const DeltaEmbed &embed, const DeltaAttributes &attributes = {});
    // Inserts a delta fragment (the clipboard's) over the range.
    void insertFragment(int index, int length, const Delta &fragment);
    // The embed on a line of its own at `index`; answers the offset after its line.
    int insertBlockEmbed(int index, const DeltaEmbed &embed, const DeltaAttributes &attributes = {});
    // Enter at the selection: at a header's end starts a plain line (inside one, both halves
    // stay headers), continues lists, quotes and code; on an empty list, quote or code line
    // it ends that kind instead.
    void insertNewline();

    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;

    bool isReadOnly() const { return m_readOnly || m_unreadable; }
    void setReadOnly(bool readOnly);

    // ---- Geometry (of the attached view; none without one) ----
    // The offset nearest to a point of the view's viewport.
    int positionAt(QPoint viewportPoint) const;
    // The caret rectangle at an offset, in viewport coordinates.
    QRect caretRect(int index) const;

    // ---- The view ----
    void attachView(RichTextView *view);
    RichTextView *view() const;
    // The view reports its cursor (selection) here.
    void viewCursorChanged(const QTextCursor &cursor);

signals:
    void contentChanged();
    void selectionChanged();
    // The document object was replaced (load, restyle); views show the new one.
    void documentReplaced(bool keepScroll);
    void readOnlyChanged(bool readOnly);
    void undoRedoChanged();
    // Other builders draw the embeds: widgets made by the old ones go.
    void embedBuildersChanged();

private:
    friend class RichTextView; // marks an input method's preedit, which only relays a line out

    // `selection` (else the current one) is kept when `keepScroll`.
    void replaceDocument(QTextDocument *document, bool keepScroll,
                         std::optional<RichTextSelection> selection = std::nullopt);
    QTextDocument *buildDocument(const Delta &delta) const;
    QTextDocument *buildFallback(const QString &raw) const;
    void onContentsChange(int from, int removed, int added);
    void emitSelectionIfChanged();
    QTextCursor cursorFor(int from, int to) const;
    int clampIndex(int index) const;
    template<typename F>
    void edit(F &&body);

    QTextDocument *m_document = nullptr;
    QTextCursor m_cursor;
    RichTextStyleSet m_styles;
    QMarginsF m_padding;
    RichTextEmbedBuilders m_builders;
    QPointer<RichTextView> m_view;
    bool m_readOnly = false;
    bool m_unreadable = false;
    QString m_raw;
    QString m_unreadableText; // what an unreadable load shows
    std::optional<DeltaParseError> m_loadError;
    bool m_silent = false;
    bool m_inPreedit = false;
    int m_editDepth = 0;
    bool m_changedInEdit = false;
    RichTextSelection m_lastSelection;
    std::optional<DeltaAttributes> m_caretAttributes; // set by format at a caret
    int m_caretAttributesAt = -1;
};
