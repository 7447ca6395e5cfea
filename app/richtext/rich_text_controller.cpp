/*
 * Holds rich text as a QTextDocument and translates between it and the delta model. New content or
 * a new look builds a separate document, which replaceDocument wires up and swaps in before
 * deleting the old one. Edits run inside edit(), and the document's change signal then reaches
 * onContentsChange, which refreshes the delta cache and reports the change. m_silent marks changes
 * the controller makes itself, so they are not reported as user edits or cursor moves. With a view
 * attached, m_cursor follows the view's cursor; without one it is the caret itself.
 */
#include "richtext/rich_text_controller.h"

#include "richtext/rich_text_document.h"
#include "richtext/rich_text_history.h"
#include "richtext/rich_text_view.h"

#include <QAbstractTextDocumentLayout>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>

// Starts with an empty document, so the other methods can use m_document without a null check.
RichTextController::RichTextController(QObject *parent) : QObject(parent), m_styles(RichTextStyleSet::defaults())
{
    replaceDocument(buildDocument(Delta::parse(QStringView()).value_or(Delta())), false);
}

RichTextController::~RichTextController() = default;

// ---- Content -----------------------------------------------------------------------

bool RichTextController::load(const QString &json, const std::optional<QString> &unreadableText)
{
    DeltaParseError error;
    std::optional<Delta> delta = Delta::parse(json, &error);
    const bool wasReadOnly = isReadOnly();
    // The input is kept exactly as given, because toJson returns it while the content is
    // unreadable.
    m_raw = json;
    if (!delta) {
        m_unreadable = true;
        m_loadError = error;
        // Shows the caller's substitute text if there is one, else the JSON itself. It is stored
        // because restyle has to build the fallback again.
        m_unreadableText = unreadableText.value_or(json);
        replaceDocument(buildFallback(m_unreadableText), false);
    } else {
        m_unreadable = false;
        m_loadError.reset();
        replaceDocument(buildDocument(*delta), false);
    }
    // Sent after the document is in place, and only if the effective state differs from the one
    // read at the start.
    if (wasReadOnly != isReadOnly()) emit readOnlyChanged(isReadOnly());
    return delta.has_value();
}

void RichTextController::setDelta(const Delta &delta)
{
    const bool wasReadOnly = isReadOnly();
    Delta d = delta;
    // Works on a copy, so the caller's delta is not given the final line break.
    d.ensureFinalNewline();
    m_unreadable = false;
    m_loadError.reset();
    m_raw.clear();
    m_unreadableText.clear();
    replaceDocument(buildDocument(d), false);
    if (wasReadOnly != isReadOnly()) emit readOnlyChanged(isReadOnly());
}

Delta RichTextController::delta() const
{
    // The fallback text is for display; returning it as a delta would pass it off as the content.
    if (m_unreadable) return Delta();
    return richtext_doc::toDelta(m_document);
}

QString RichTextController::toJson() const
{
    // Hands back the stored input untouched, so saving an unreadable value does not lose it.
    if (m_unreadable) return m_raw;
    return delta().toJsonString();
}

QString RichTextController::plainText() const
{
    return richtext_doc::plainText(m_document);
}

int RichTextController::length() const
{
    // Qt counts the final paragraph separator, so an empty document has length 1 and the last
    // caret position is length() - 1.
    return m_document->characterCount();
}

// The caller takes charge of the result: it either goes to replaceDocument or has to be deleted,
// as restyle does after a failed replay.
QTextDocument *RichTextController::buildDocument(const Delta &delta) const
{
    auto *doc = new RichTextTextDocument(const_cast<RichTextController *>(this));
    // Undo is off during the build so that the first undo cannot take away the loaded content.
    doc->setUndoRedoEnabled(false);
    doc->setDocumentMargin(0);
    // The padding is put on the root frame, with the document's own margin at zero, so the two do
    // not add up.
    QTextFrameFormat root = doc->rootFrame()->frameFormat();
    root.setLeftMargin(m_padding.left());
    root.setTopMargin(m_padding.top());
    root.setRightMargin(m_padding.right());
    root.setBottomMargin(m_padding.bottom());
    doc->rootFrame()->setFrameFormat(root);
    if (m_styles.paragraph) {
        QTextCharFormat base;
        m_styles.paragraph->text.applyTo(base);
        doc->setDefaultFont(base.font());
    }
    richtext_doc::build(doc, delta, m_styles);
    doc->setUndoRedoEnabled(true);
    return doc;
}

QTextDocument *RichTextController::buildFallback(const QString &raw) const
{
    // The text as it is, plainly (the first 200,000 characters of a larger one).
    Delta d;
    // The cut affects what is shown; toJson still returns the whole input.
    d.insert(Delta::normalisedText(raw.left(200000)));
    d.ensureFinalNewline();
    return buildDocument(d);
}

void RichTextController::replaceDocument(QTextDocument *document, bool keepScroll,
                                         std::optional<RichTextSelection> selection)
{
    // Read before m_cursor is replaced. A selection passed in wins, since restyle moves through
    // the old document's history before it gets here.
    const RichTextSelection keep = selection ? *selection : (m_document ? this->selection() : RichTextSelection{});
    QTextDocument *old = m_document;
    {
        // Covers the whole swap, so cursor reports from the view and layout changes are ignored
        // until the new document is ready.
        QScopedValueRollback<bool> silent(m_silent, true);
        m_document = document;
        // Laid out at the view's width from the start, not once at a guess and again.
        if (m_view) document->setTextWidth(m_view->viewport()->width());
        RichTextObjectHandler::install(document, m_builders, isReadOnly());
        connect(document, &QTextDocument::contentsChange, this, &RichTextController::onContentsChange);
        // Every change reaches onContentsChange: reading the delta after a key rebuilds
        // only the lines the key touched.
        richtext_doc::keepDeltaCache(document);
        connect(document, &QTextDocument::undoAvailable, this, &RichTextController::undoRedoChanged);
        connect(document, &QTextDocument::redoAvailable, this, &RichTextController::undoRedoChanged);
        m_cursor = QTextCursor(document);
        // The new document may be shorter: with 11 characters, a kept selection of 12 to 20 is
        // clamped to 10 at both ends.
        const int last = document->characterCount() - 1;
        if (keepScroll) {
            m_cursor.setPosition(std::clamp(keep.base, 0, last));
            m_cursor.setPosition(std::clamp(keep.extent, 0, last), QTextCursor::KeepAnchor);
        }
        emit documentReplaced(keepScroll);
    }
    // The old document stays alive until documentReplaced has been handled, as listeners may still
    // point to it before then.
    delete old;
    emitSelectionIfChanged();
    // The new document has its own undo stack, so both states may differ from before.
    emit undoRedoChanged();
}

void RichTextController::onContentsChange(int from, int removed, int added)
{
    Q_UNUSED(removed);
    // Comes before the early return: silent changes and input method composition alter the text
    // too, and the cached lines must not go stale. Only the signal is held back.
    richtext_doc::invalidate(m_document, from, added);
    if (m_silent || m_inPreedit || m_document->property("sorvRelayout").toBool()) return;
    emit contentChanged();
}

// ---- Looks -------------------------------------------------------------------------

void RichTextController::restyle(const RichTextStyleSet &styles)
{
    // Set first, because buildDocument and buildFallback read m_styles.
    m_styles = styles;
    if (m_unreadable) {
        replaceDocument(buildFallback(m_unreadableText), true);
        return;
    }
    // The document is built again in the new look, with the same undo history: its states
    // are read from the old document and stepped through again in the new one.
    const RichTextSelection selection = this->selection();
    richtext_history::States history;
    {
        // Capturing steps the old document through its undo states, and these steps must not be
        // reported as edits.
        QScopedValueRollback<bool> silent(m_silent, true);
        history = richtext_history::capture(m_document, kCarriedUndoSteps);
    }
    const Delta current = history.states.value(history.current);
    // Building begins from the oldest captured state; replay then moves forward from there to
    // rebuild the undo steps. With a single state there is nothing to replay.
    QTextDocument *document = buildDocument(history.states.first());
    if (history.states.size() > 1 && !richtext_history::replay(document, history, m_styles)) {
        // The text matters more than its history: the current state alone.
        delete document;
        document = buildDocument(current);
    }
    // Passes the selection read before the capture, as stepping through history can move m_cursor.
    replaceDocument(document, true, selection);
}

void RichTextController::restyle(const RichTextStyleSet &styles, const QMarginsF &padding)
{
    // Stored before the call so that one rebuild covers both the styles and the padding.
    m_padding = padding;
    restyle(styles);
}

void RichTextController::setPadding(const QMarginsF &padding)
{
    // Equal padding returns early, which spares a full rebuild and history replay.
    if (padding == m_padding) return;
    m_padding = padding;
    restyle(m_styles);
}

void RichTextController::setEmbedBuilders(RichTextEmbedBuilders builders)
{
    // Also stored for documents built later, since replaceDocument installs the handler with
    // m_builders.
    m_builders = std::move(builders);
    // The same document (its text, selection and undo history stay): every embed is
    // measured and drawn again by the new builders.
    RichTextObjectHandler *handler = RichTextObjectHandler::of(m_document);
    if (!handler) return; // installed with every document
    handler->setBuilders(m_builders);
    {
        // Only the lines that hold an embed are laid out again.
        QScopedValueRollback<bool> silent(m_silent, true);
        for (QTextBlock b = m_document->begin(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                // One embed is enough to mark the whole line, hence the break after it.
                if (!it.fragment().charFormat().hasProperty(richtext_doc::kEmbed)) continue;
                m_document->markContentsDirty(b.position(), b.length());
                break;
            }
        }
    }
    emit embedBuildersChanged();
}

// ---- Selection ---------------------------------------------------------------------

RichTextSelection RichTextController::selection() const
{
    // The anchor is the base and the moving end is the extent, so base is the larger number when
    // selecting backwards.
    return {m_cursor.anchor(), m_cursor.position()};
}

void RichTextController::setSelection(int base, int extent)
{
    const int last = length() - 1;
    m_cursor.setPosition(std::clamp(base, 0, last));
    m_cursor.setPosition(std::clamp(extent, 0, last), QTextCursor::KeepAnchor);
    if (m_view) {
        // Keeps a cursor report coming back from the view out of viewCursorChanged; the one signal
        // is sent below.
        QScopedValueRollback<bool> silent(m_silent, true);
        m_view->setTextCursor(m_cursor);
    }
    emitSelectionIfChanged();
}

void RichTextController::viewCursorChanged(const QTextCursor &cursor)
{
    // During a swap the view can still report a cursor of the old document. Storing it would leave
    // m_cursor pointing into a document about to be deleted.
    if (m_silent || cursor.document() != m_document) return;
    m_cursor = cursor;
    emitSelectionIfChanged();
}

void RichTextController::emitSelectionIfChanged()
{
    // Several paths may lead here for one move; comparing with the last reported selection gives a
    // single signal.
    const RichTextSelection now = selection();
    if (now == m_lastSelection) return;
    m_lastSelection = now;
    emit selectionChanged();
}

DeltaAttributes RichTextController::caretAttributes() const
{
    const QTextCharFormat f = m_view ? m_view->textCursor().charFormat() : m_cursor.charFormat();
    // The format at an image describes the embed and not typing, so no attributes are reported
    // there.
    if (f.hasProperty(richtext_doc::kEmbed)) return {};
    return richtext_doc::inlineAttributes(f);
}

namespace {

// Keeps the keys that both sides hold with the same value: {bold, link x} and {bold, link y} give
// {bold}.
DeltaAttributes richTextCommon(const DeltaAttributes &a, const DeltaAttributes &b)
{
    return a.filtered([&](const QString &key) {
        const core::Json *v = b.value(key);
        const core::Json *w = a.value(key);
        return v && w && delta_text::sameValue(*v, *w);
    });
}

// A half-open range of document positions with the complete format it is to receive.
struct RichTextRun {
    int from, to;
    QTextCharFormat format;
};

// The runs of [from, to) in a block that `look` gives a new format (none: left as it is).
template<typename Look>
void richTextCollectRuns(const QTextBlock &block, int from, int to, Look &&look, QList<RichTextRun> &out)
{
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        // Cuts the fragment to the range: one at 10 with length 5 and a range of 12 to 40 gives
        // the run 12 to 15.
        const int a = std::max(f.position(), from);
        const int e = std::min(f.position() + f.length(), to);
        if (a >= e) continue;
        // Runs are gathered and applied later, because changing formats during the walk can split
        // or merge the fragments being iterated.
        if (std::optional<QTextCharFormat> format = look(f.charFormat())) out.append({a, e, *format});
    }
}

void richTextApplyRuns(QTextDocument *document, const QList<RichTextRun> &runs)
{
    for (const RichTextRun &r : runs) {
        QTextCursor c(document);
        c.setPosition(r.from);
        c.setPosition(r.to, QTextCursor::KeepAnchor);
        // Replaces the whole format and does not merge, so attributes that were removed really go.
        // Text positions do not move, which keeps the remaining runs valid.
        c.setCharFormat(r.format);
    }
}

} // namespace

DeltaAttributes RichTextController::selectionAttributes() const
{
    const RichTextSelection sel = selection();
    DeltaAttributes inlineCommon;
    DeltaAttributes lineCommon;
    if (sel.isCollapsed()) {
        inlineCommon = caretAttributes();
        lineCommon = richtext_doc::lineAttributes(m_document->findBlock(sel.extent));
    } else {
        bool firstRun = true;
        bool firstLine = true;
        const int from = sel.start();
        const int to = sel.end();
        // Uses to - 1 so that a selection ending at the start of a line leaves that line out. With
        // "ab" above "cd", selecting 0 to 3 looks up position 2, still the first line.
        const QTextBlock last = m_document->findBlock(std::max(from, to - 1));
        for (QTextBlock b = m_document->findBlock(from); b.isValid(); b = b.next()) {
            const DeltaAttributes line = richtext_doc::lineAttributes(b);
            // The first line is taken whole; starting from an empty set would make each comparison
            // end up empty.
            lineCommon = firstLine ? line : richTextCommon(lineCommon, line);
            firstLine = false;
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                // Fragments that merely touch an end of the selection are not part of it.
                if (f.position() + f.length() <= from || f.position() >= to) continue;
                const DeltaAttributes attrs = richtext_doc::inlineAttributes(f.charFormat());
                inlineCommon = firstRun ? attrs : richTextCommon(inlineCommon, attrs);
                firstRun = false;
            }
            if (b == last) break;
        }
    }
    DeltaAttributes out = inlineCommon;
    for (const auto &[key, value] : lineCommon.entries()) out.set(key, value);
    return out;
}

// ---- Editing -----------------------------------------------------------------------

int RichTextController::clampIndex(int index) const
{
    return std::clamp(index, 0, length() - 1);
}

QTextCursor RichTextController::cursorFor(int from, int to) const
{
    QTextCursor c(m_document);
    const int last = length() - 1;
    c.setPosition(std::clamp(from, 0, last));
    c.setPosition(std::clamp(to, 0, last), QTextCursor::KeepAnchor);
    return c;
}

// Groups all changes made by body into one undo step. A return inside the body still reaches
// endEditBlock.
template<typename F>
void RichTextController::edit(F &&body)
{
    QTextCursor c(m_document);
    c.beginEditBlock();
    body();
    c.endEditBlock();
}

void RichTextController::format(int index, int length, const QString &key, const std::optional<core::Json> &value)
{
    if (isReadOnly()) return;
    index = clampIndex(index);
    // The range may include the final separator: for "abc", length() is 4, so index 1 with length
    // 99 becomes 3.
    length = std::clamp(length, 0, this->length() - index);
    auto change = [&](DeltaAttributes attrs) {
        if (value) attrs.set(key, *value);
        else attrs.remove(key);
        return attrs;
    };
    // A line key applies to each whole line the range touches, even if it covers part of it. With
    // length 0 that is the caret's line.
    if (richtext_keys::isLineKey(key)) {
        edit([&] {
            const int lastPos = std::max(index, index + length - 1);
            const int lastStart = m_document->findBlock(lastPos).position();
            for (QTextBlock b = m_document->findBlock(index); b.isValid() && b.position() <= lastStart;) {
                DeltaAttributes line = richtext_doc::lineAttributes(b);
                // Setting a header, for example, clears a competing exclusive key first; removing
                // a key leaves the others alone.
                if (value && richtext_keys::isExclusiveLineKey(key)) {
                    line = line.filtered([&](const QString &k) { return k == key || !richtext_keys::isExclusiveLineKey(k); });
                }
                const DeltaAttributes changed = change(line);
                const int pos = b.position();
                // Unchanged lines are skipped so that they add nothing to the undo history.
                if (!(changed == richtext_doc::lineAttributes(b)))
                    richtext_doc::setLineAttributes(m_document, b, changed, m_styles);
                // The block is looked up again by position, as the one held may be out of date
                // after the change.
                b = m_document->findBlock(pos).next();
            }
        });
        return;
    }
    if (length == 0) {
        const DeltaAttributes attrs = change(caretAttributes());
        // Includes the line's attributes, so text typed in a header keeps the header's look.
        const QTextCharFormat f =
            richtext_doc::charFormat(attrs, richtext_doc::lineAttributes(m_document->findBlock(index)), m_styles);
        if (m_view) {
            QTextCursor vc = m_view->textCursor();
            // With the caret elsewhere or text selected, setting the format would affect the wrong
            // place.
            if (vc.position() == index && !vc.hasSelection()) {
                m_view->setCurrentCharFormat(f);
                m_cursor = m_view->textCursor();
            }
        } else if (m_cursor.position() == index && !m_cursor.hasSelection()) {
            m_cursor.setCharFormat(f);
        }
        // Sent directly: the caret has not moved, so emitSelectionIfChanged would stay quiet
        // although the attributes at the caret may be new.
        emit selectionChanged();
        return;
    }
    edit([&] {
        QList<RichTextRun> runs;
        const int to = index + length;
        const QTextBlock last = m_document->findBlock(std::max(index, to - 1));
        for (QTextBlock b = m_document->findBlock(index); b.isValid(); b = b.next()) {
            const DeltaAttributes line = richtext_doc::lineAttributes(b);
            richTextCollectRuns(b, index, to, [&](const QTextCharFormat &old) -> std::optional<QTextCharFormat> {
                const DeltaAttributes before = richtext_doc::inlineAttributes(old);
                const DeltaAttributes after = change(before);
                if (after == before) return std::nullopt;
                // The embed is carried into the new format, since replacing the format without it
                // would lose the image.
                const std::optional<DeltaEmbed> embed = richtext_doc::embedOf(old);
                return richtext_doc::charFormat(after, line, m_styles, embed ? &*embed : nullptr);
            }, runs);
            if (b == last) break;
        }
        richTextApplyRuns(m_document, runs);
    });
}

void RichTextController::formatSelection(const QString &key, const std::optional<core::Json> &value)
{
    const RichTextSelection sel = selection();
    // A collapsed selection gives length 0, which sets the format for the next typed text.
    format(sel.start(), sel.end() - sel.start(), key, value);
}

void RichTextController::clearFormat(int index, int length)
{
    if (isReadOnly()) return;
    index = clampIndex(index);
    length = std::clamp(length, 0, this->length() - index);
    if (length == 0) {
        // Removes the caret's attributes one by one through format, then goes on to the block
        // below, where no run matches and the line's own attributes are cleared.
        const DeltaAttributes atCaret = caretAttributes();
        for (const auto &[key, value] : atCaret.entries()) format(index, 0, key, std::nullopt);
    }
    edit([&] {
        const int to = index + length;
        const int lastStart = m_document->findBlock(std::max(index, to - 1)).position();
        for (QTextBlock b = m_document->findBlock(index); b.isValid() && b.position() <= lastStart;) {
            const int pos = b.position();
            QList<RichTextRun> runs;
            richTextCollectRuns(b, index, to, [&](const QTextCharFormat &old) -> std::optional<QTextCharFormat> {
                if (richtext_doc::inlineAttributes(old).isEmpty()) return std::nullopt;
                const std::optional<DeltaEmbed> embed = richtext_doc::embedOf(old);
                // Formats are made with no line attributes because the line loses them in the next
                // step.
                return richtext_doc::charFormat({}, {}, m_styles, embed ? &*embed : nullptr);
            }, runs);
            richTextApplyRuns(m_document, runs);
            const QTextBlock now = m_document->findBlock(pos);
            // Clearing the line attributes already goes through setLineAttributes; a plain line is
            // given its look again only if some of its runs changed.
            if (!richtext_doc::lineAttributes(now).isEmpty())
                richtext_doc::setLineAttributes(m_document, now, {}, m_styles);
            else if (!runs.isEmpty())
                richtext_doc::relookBlock(m_document, now, m_styles);
            b = m_document->findBlock(pos).next();
        }
    });
}

void RichTextController::indentSelection(int delta)
{
    if (isReadOnly()) return;
    const RichTextSelection sel = selection();
    edit([&] {
        const int lastStart = m_document->findBlock(std::max(sel.start(), sel.end() - 1)).position();
        for (QTextBlock b = m_document->findBlock(sel.start()); b.isValid() && b.position() <= lastStart;) {
            const int pos = b.position();
            DeltaAttributes line = richtext_doc::lineAttributes(b);
            const core::Json *v = line.value(u"indent");
            // A missing or non-integer indent counts as 0 and larger values as 8, so adding 1 at 8
            // changes nothing.
            const int now = v && v->is_number_integer() ? int(std::clamp<std::int64_t>(v->get<std::int64_t>(), 0, 8)) : 0;
            const int next = std::clamp(now + delta, 0, 8);
            if (next != now) {
                // Level zero is stored as no key at all, matching what the HTML list rule
                // produces.
                if (next == 0) line.remove(u"indent");
                else line.set(QStringLiteral("indent"), next);
                richtext_doc::setLineAttributes(m_document, b, line, m_styles);
            }
            b = m_document->findBlock(pos).next();
        }
    });
}

void RichTextController::replace(int index, int length, const QString &text, const DeltaAttributes &attributes)
{
    Delta d;
    d.insert(text, attributes);
    insertFragment(index, length, d);
}

void RichTextController::replace(int index, int length, const DeltaEmbed &embed, const DeltaAttributes &attributes)
{
    Delta d;
    d.insertEmbed(embed, attributes);
    insertFragment(index, length, d);
}

void RichTextController::insertFragment(int index, int length, const Delta &fragment)
{
    if (isReadOnly()) return;
    index = clampIndex(index);
    // One less than in format, because the final separator cannot be removed: in "abc", index 1
    // allows at most 2 characters.
    length = std::clamp(length, 0, this->length() - 1 - index);
    QTextCursor c = cursorFor(index, index + length);
    edit([&] {
        // Removing and inserting share one edit, so a single undo brings the old text back.
        if (c.hasSelection()) c.removeSelectedText();
        richtext_doc::insertOps(c, fragment.ops(), m_styles);
    });
    if (m_view) {
        QScopedValueRollback<bool> silent(m_silent, true);
        QTextCursor vc = m_view->textCursor();
        m_view->setTextCursor(vc);
        // Qt has already shifted the view's cursor along with the edit; m_cursor takes over that
        // position.
        m_cursor = m_view->textCursor();
    }
    emitSelectionIfChanged();
}

int RichTextController::insertBlockEmbed(int index, const DeltaEmbed &embed, const DeltaAttributes &attributes)
{
    if (isReadOnly()) return index;
    index = clampIndex(index);
    const QTextBlock block = m_document->findBlock(index);
    Delta d;
    int after = index;
    // In the middle of a line, the text before the embed is closed first with that line's
    // attributes, so it stays a header or list item.
    if (index != block.position()) {
        d.insert(QStringLiteral("\n"), richtext_doc::lineAttributes(block));
        ++after;
    }
    d.insertEmbed(embed, attributes);
    d.insert(QStringLiteral("\n"));
    // The embed and its line break take one position each: index 3 returns 5 at a line's start and
    // 6 inside a line.
    after += 2;
    insertFragment(index, 0, d);
    return after;
}

void RichTextController::insertNewline()
{
    if (isReadOnly()) return;
    QTextCursor c = m_view ? m_view->textCursor() : m_cursor;
    edit([&] {
        if (c.hasSelection()) c.removeSelectedText();
        const QTextBlock block = c.block();
        DeltaAttributes line = richtext_doc::lineAttributes(block);
        // A block of length 1 holds just its separator.
        const bool empty = block.length() == 1;
        // Enter on an empty list item, quote or code line turns it into a plain line and adds no
        // new one, which is how typing leaves such a block.
        if (empty && (line.contains(u"list") || line.contains(u"blockquote") || line.contains(u"code-block"))) {
            line.remove(u"list");
            line.remove(u"blockquote");
            line.remove(u"code-block");
            line.remove(u"indent");
            richtext_doc::setLineAttributes(m_document, block, line, m_styles);
            return;
        }
        DeltaAttributes next = line;
        // Enter at the end of a header starts a plain line; inside one it splits the header
        // into two headers.
        if (c.atBlockEnd()) next.remove(u"header");
        // The new item after a ticked one starts unticked.
        if (const core::Json *list = next.value(u"list"); list && delta_text::stringOf(*list) == u"checked")
            next.set(QStringLiteral("list"), "unchecked");
        const QTextCharFormat typing = c.charFormat();
        c.insertBlock(richtext_doc::blockFormat(next, m_styles), richtext_doc::charFormat({}, next, m_styles));
        // Text carried over from the split still has the old line's look, so it is redone when the
        // attributes differ.
        if (!(next == line)) richtext_doc::relookBlock(m_document, c.block(), m_styles);
        Q_UNUSED(typing);
    });
    if (m_view) {
        QScopedValueRollback<bool> silent(m_silent, true);
        m_view->setTextCursor(c);
    }
    // The cursor the edit worked with is now behind the new break and becomes the caret, with or
    // without a view.
    m_cursor = c;
    emitSelectionIfChanged();
}

void RichTextController::undo()
{
    if (isReadOnly()) return;
    // The view moves its own caret as it undoes; without one, m_cursor is passed so that Qt places
    // it where the change happened.
    if (m_view) m_view->undo();
    else m_document->undo(&m_cursor);
    emitSelectionIfChanged();
}

void RichTextController::redo()
{
    if (isReadOnly()) return;
    if (m_view) m_view->redo();
    else m_document->redo(&m_cursor);
    emitSelectionIfChanged();
}

bool RichTextController::canUndo() const
{
    // False while read-only, even if the document still holds undo steps.
    return !isReadOnly() && m_document->isUndoAvailable();
}

bool RichTextController::canRedo() const
{
    return !isReadOnly() && m_document->isRedoAvailable();
}

void RichTextController::setReadOnly(bool readOnly)
{
    if (m_readOnly == readOnly) return;
    // Compared through isReadOnly() and not the flag alone, so a flag change that leaves the
    // result the same sends no signal.
    const bool was = isReadOnly();
    m_readOnly = readOnly;
    if (auto *h = RichTextObjectHandler::of(m_document)) h->setReadOnly(isReadOnly());
    if (was != isReadOnly()) emit readOnlyChanged(isReadOnly());
}

// ---- Geometry ----------------------------------------------------------------------

int RichTextController::positionAt(QPoint viewportPoint) const
{
    // Returns -1 without a view, as there is no layout on screen to ask.
    if (!m_view) return -1;
    return m_view->cursorForPosition(viewportPoint).position();
}

QRect RichTextController::caretRect(int index) const
{
    if (!m_view) return QRect();
    QTextCursor c(m_document);
    // The index is clamped, so a position past the end gives the rectangle of the last caret
    // position.
    c.setPosition(clampIndex(index));
    return m_view->cursorRect(c);
}

void RichTextController::attachView(RichTextView *view)
{
    // Stores the pointer and nothing more: the present document is not laid out again here, and
    // its text width is taken from the view at the next replaceDocument.
    m_view = view;
}

RichTextView *RichTextController::view() const
{
    return m_view.data();
}
