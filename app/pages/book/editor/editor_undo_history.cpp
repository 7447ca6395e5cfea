/*
 * Keeps undo and redo as two stacks of text differences around one followed text, m_currentText.
 * Recording pushes a step on the undo stack and empties the redo stack; undoing or redoing moves
 * the top step to the other stack and applies it to the followed text. Steps hold only offsets and
 * fragments, so they fit just the text they were made for. That is why each path calls
 * alignCurrent before it touches the stacks.
 */
#include "pages/book/editor/editor_undo_history.h"

#include "core/text_diff.h"
#include "pages/book/editor/editor_text_diff.h"

namespace {

TextEditingValue undoValueOf(const QString &text, EditorTextSelection selection)
{
    TextEditingValue value;
    value.text = text;
    value.selectionBase = selection.base;
    value.selectionExtent = selection.extent;
    return value;
}

} // namespace

QString EditorUndoHistory::Step::forward(const QString &text) const
{
    return EditorTextDiff::spliced(text, offset, offset + removed.size(), inserted);
}

QString EditorUndoHistory::Step::backward(const QString &text) const
{
    return EditorTextDiff::spliced(text, offset, offset + inserted.size(), removed);
}

EditorUndoHistory::Step EditorUndoHistory::Step::between(const QString &a, const QString &b,
                                                         EditorTextSelection before, EditorTextSelection after)
{
    const core::TextDiff::Ends ends = core::TextDiff::commonEnds(a, b);
    qsizetype p = ends.prefix;
    qsizetype suffix = ends.suffix;
    // The texts may differ only in the low half of a surrogate pair. Stepping back one unit puts
    // the whole pair into the replaced range, and the suffix is counted again because its limit
    // has moved with the prefix.
    if (p > 0 && p < a.size() && a.at(p).isLowSurrogate()) {
        --p;
        suffix = EditorTextDiff::commonSuffix(a, b, p);
    }
    qsizetype ea = a.size() - suffix;
    qsizetype eb = b.size() - suffix;
    // A common suffix that begins with a low surrogate would cut a pair. Its first unit goes into
    // the replaced range on both sides, since it is the same unit in a and b.
    if (ea < a.size() && p < ea && a.at(ea).isLowSurrogate()) {
        ++ea;
        ++eb;
    }
    return {int(p), a.mid(p, ea - p), b.mid(p, eb - p), before, after};
}

// Follows the same steps as between, with splice.size() and splice.mid() standing in for the new
// text. A change to the boundary rules has to be made in both, or equal edits would be recorded
// differently.
EditorUndoHistory::Step EditorUndoHistory::Step::ofSplice(const EditorTextDiff::Splice &splice,
                                                          EditorTextSelection before, EditorTextSelection after)
{
    const QStringView a = splice.oldText;
    const EditorTextDiff::Splice::Ends ends = splice.ends();
    qsizetype p = ends.prefix;
    qsizetype suffix = ends.suffix;
    if (p > 0 && p < a.size() && a.at(p).isLowSurrogate()) {
        --p;
        suffix = splice.commonSuffix(p);
    }
    qsizetype ea = a.size() - suffix;
    qsizetype eb = splice.size() - suffix;
    if (ea < a.size() && p < ea && a.at(ea).isLowSurrogate()) {
        ++ea;
        ++eb;
    }
    return {int(p), a.mid(p, ea - p).toString(), splice.mid(p, eb - p), before, after};
}

void EditorUndoHistory::recordReplacement(const TextEditingValue &before, int from, int to, const QString &inserted,
                                          EditorTextSelection after)
{
    const EditorTextDiff::Splice splice{before.text, from, to, inserted};
    const EditorTextDiff::Splice::Ends ends = splice.ends();
    // An edit that leaves the text as it was must not cost the user the redo steps.
    if (splice.size() == splice.oldSize() && ends.prefix == splice.oldSize()) return;
    // Has to run before the push, because it rewrites the newest undo step, which must still be
    // the one that led to m_currentText.
    alignCurrent(before);
    for (const Step &step : m_redo) m_totalBytes -= step.cost();
    m_redo.clear();
    Step step = Step::ofSplice(splice, EditorTextSelection::of(before), after);
    m_totalBytes += step.cost();
    m_undo.push_back(std::move(step));
    // alignCurrent has just made this string share the buffer of before.text. Holding on to it
    // would keep the controller's string from being detached, and its replaceText would then copy
    // the whole text.
    m_currentText.reset();
    trim();
}

void EditorUndoHistory::record(const TextEditingValue &before, const TextEditingValue &after)
{
    if (EditorTextDiff::sameText(before.text, after.text)) return;
    alignCurrent(before);
    for (const Step &step : m_redo) m_totalBytes -= step.cost();
    m_redo.clear();
    Step step = Step::between(before.text, after.text, EditorTextSelection::of(before), EditorTextSelection::of(after));
    m_totalBytes += step.cost();
    m_undo.push_back(std::move(step));
    m_currentText = after.text;
    trim();
}

void EditorUndoHistory::alignCurrent(const TextEditingValue &value)
{
    if (m_currentText && !EditorTextDiff::sameText(*m_currentText, value.text)) {
        const QString t = *m_currentText;
        const EditorTextSelection selection = EditorTextSelection::of(value);
        if (!m_undo.empty()) {
            Step s = std::move(m_undo.back());
            m_undo.pop_back();
            // If the step inserted "b" into "a" and the text has since become "abc", going back
            // from "ab" gives "a", and the new step inserts "bc". Its earlier selection stays, the
            // later one is the present selection.
            const QString base = s.backward(t);
            Step aligned = Step::between(base, value.text, s.selectionBefore, selection);
            m_totalBytes += aligned.cost() - s.cost();
            m_undo.push_back(std::move(aligned));
        }
        if (!m_redo.empty()) {
            Step r = std::move(m_redo.back());
            m_redo.pop_back();
            // The redo step keeps its destination and gets a new starting point: with "a" leading
            // to "ab" and a real text of "ax", it now replaces "x" by "b".
            const QString target = r.forward(t);
            Step aligned = Step::between(value.text, target, selection, r.selectionAfter);
            m_totalBytes += aligned.cost() - r.cost();
            m_redo.push_back(std::move(aligned));
        }
    }
    m_currentText = value.text;
}

std::optional<TextEditingValue> EditorUndoHistory::undo(const TextEditingValue &current)
{
    return travel(m_undo, m_redo, current, false);
}

std::optional<TextEditingValue> EditorUndoHistory::redo(const TextEditingValue &current)
{
    return travel(m_redo, m_undo, current, true);
}

std::optional<TextEditingValue> EditorUndoHistory::travel(std::deque<Step> &from, std::deque<Step> &to,
                                                          const TextEditingValue &current, bool forward)
{
    if (from.empty()) return std::nullopt;
    // Aligns while the step is still on its stack, and makes sure m_currentText is set for the
    // dereference below.
    alignCurrent(current);
    Step step = std::move(from.back());
    from.pop_back();
    // The selection the author had when they pressed the key comes back when the step
    // is travelled the other way.
    (forward ? step.selectionBefore : step.selectionAfter) = EditorTextSelection::of(current);
    const QString text = forward ? step.forward(*m_currentText) : step.backward(*m_currentText);
    const EditorTextSelection selection = forward ? step.selectionAfter : step.selectionBefore;
    // Only a selection has changed, so the step costs the same on either stack and m_totalBytes
    // stays right.
    to.push_back(std::move(step));
    m_currentText = text;
    trim();
    return undoValueOf(text, selection);
}

void EditorUndoHistory::trim()
{
    qsizetype n = qsizetype(m_undo.size() + m_redo.size());
    // Steps leave from the front, the end farthest from the current text, so those remaining still
    // connect to it. Redo steps go only once no undo step is left.
    while (n >= 2 && (m_totalBytes > m_maxBytes || n > m_maxEdits)) {
        if (!m_undo.empty()) {
            m_totalBytes -= m_undo.front().cost();
            m_undo.pop_front();
        } else {
            m_totalBytes -= m_redo.front().cost();
            m_redo.pop_front();
        }
        --n;
    }
}

void EditorUndoHistory::clear()
{
    m_undo.clear();
    m_redo.clear();
    m_currentText.reset();
    m_totalBytes = 0;
}
