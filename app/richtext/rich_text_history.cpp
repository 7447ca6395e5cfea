#include "richtext/rich_text_history.h"

#include "richtext/rich_text_document.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace richtext_history {

namespace {

// Reading and replaying the history costs about (steps x length); beyond this many units
// fewer steps are carried (the most recent ones).
constexpr qsizetype kHistoryUnitBudget = 20'000'000;

// One unit of a delta: its character (U+FFFC for an embed) and the operation it is in.
struct HistoryUnit {
    char16_t ch;
    int op;
};

QList<HistoryUnit> historyUnits(const Delta &delta)
{
    QList<HistoryUnit> units;
    units.reserve(delta.length());
    const QList<DeltaOp> &ops = delta.ops();
    for (int i = 0; i < ops.size(); ++i) {
        if (ops[i].embed) {
            units.append({Delta::kEmbedChar, i});
            continue;
        }
        for (const QChar c : ops[i].text) units.append({c.unicode(), i});
    }
    return units;
}

// Whether a unit of `a` and one of `b` are the same: the character, and the operation's
// attributes (and embed) alike. The last comparison of two operations is remembered.
class HistoryUnitCompare {
public:
    HistoryUnitCompare(const Delta &a, const Delta &b) : m_a(a.ops()), m_b(b.ops()) {}

    bool same(const HistoryUnit &x, const HistoryUnit &y)
    {
        if (x.ch != y.ch) return false;
        if (x.op != m_lastA || y.op != m_lastB) {
            m_lastA = x.op;
            m_lastB = y.op;
            const DeltaOp &p = m_a[x.op];
            const DeltaOp &q = m_b[y.op];
            m_lastSame = p.attributes == q.attributes && p.embed == q.embed;
        }
        return m_lastSame;
    }

private:
    const QList<DeltaOp> &m_a;
    const QList<DeltaOp> &m_b;
    int m_lastA = -1;
    int m_lastB = -1;
    bool m_lastSame = false;
};

DeltaAttributes historyFinalLine(const Delta &delta)
{
    return delta.ops().isEmpty() ? DeltaAttributes() : delta.ops().last().attributes;
}

// One edit step that turns the document, which shows `from`, into `to`.
void historyStep(QTextDocument *document, const Delta &from, const Delta &to, const RichTextStyleSet &styles)
{
    const QList<HistoryUnit> a = historyUnits(from);
    const QList<HistoryUnit> b = historyUnits(to);
    // Both end with the document's last line break, which is never replaced: its line's
    // attributes are set on their own below.
    const qsizetype lenA = a.size() - 1;
    const qsizetype lenB = b.size() - 1;
    HistoryUnitCompare compare(from, to);
    qsizetype prefix = 0;
    const qsizetype shorter = std::min(lenA, lenB);
    while (prefix < shorter && compare.same(a[prefix], b[prefix])) ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && compare.same(a[lenA - 1 - suffix], b[lenB - 1 - suffix])) ++suffix;
    // A surrogate pair is replaced whole, never cut.
    if (prefix > 0 && QChar::isHighSurrogate(a[prefix - 1].ch)) --prefix;
    if (suffix > 0 && QChar::isLowSurrogate(a[lenA - suffix].ch)) --suffix;
    const int removeFrom = int(prefix);
    const int removeTo = int(lenA - suffix);
    const Delta inserted = slice(to, prefix, lenB - suffix);

    QTextCursor c(document);
    c.beginEditBlock();
    // The line the replaced part ends in keeps its own attributes: a removed line break
    // would leave it those of the line it joins.
    const DeltaAttributes tailLine = richtext_doc::lineAttributes(document->findBlock(removeTo));
    c.setPosition(removeFrom);
    c.setPosition(removeTo, QTextCursor::KeepAnchor);
    if (c.hasSelection()) c.removeSelectedText();
    richtext_doc::insertOps(c, inserted.ops(), styles);
    const QTextBlock tail = document->findBlock(removeFrom + int(inserted.length()));
    if (richtext_doc::lineAttributes(tail) != tailLine) richtext_doc::setLineAttributes(document, tail, tailLine, styles);
    const DeltaAttributes lastLine = historyFinalLine(to);
    const QTextBlock last = document->lastBlock();
    if (richtext_doc::lineAttributes(last) != lastLine) richtext_doc::setLineAttributes(document, last, lastLine, styles);
    c.endEditBlock();
}

} // namespace

Delta slice(const Delta &delta, qsizetype from, qsizetype to)
{
    Delta out;
    qsizetype at = 0;
    for (const DeltaOp &op : delta.ops()) {
        if (at >= to) break;
        const qsizetype length = op.length();
        const qsizetype start = std::max(from, at);
        const qsizetype end = std::min(to, at + length);
        if (start < end) {
            if (op.embed) out.insertEmbed(*op.embed, op.attributes);
            else out.insert(op.text.mid(start - at, end - start), op.attributes);
        }
        at += length;
    }
    return out;
}

States capture(QTextDocument *document, int maxSteps)
{
    States out;
    const Delta current = richtext_doc::toDelta(document);
    const qsizetype length = std::max<qsizetype>(1, current.length());
    const int budget = int(std::min<qsizetype>(maxSteps, kHistoryUnitBudget / length / 2));
    // (availableUndoSteps() counts the commands inside the steps, not the steps.)
    QList<Delta> earlier;
    while (int(earlier.size()) < budget && document->isUndoAvailable()) {
        document->undo();
        earlier.prepend(richtext_doc::toDelta(document));
    }
    for (qsizetype i = 0; i < earlier.size(); ++i) document->redo();
    out.states = earlier;
    out.states.append(current);
    out.current = int(earlier.size());
    int redone = 0;
    while (redone < budget && document->isRedoAvailable()) {
        document->redo();
        ++redone;
        out.states.append(richtext_doc::toDelta(document));
    }
    for (int i = 0; i < redone; ++i) document->undo();
    return out;
}

bool replay(QTextDocument *document, const States &states, const RichTextStyleSet &styles)
{
    if (states.states.isEmpty()) return false;
    // A step that changed nothing left no undo step behind it: none is made for it.
    int redoSteps = 0;
    for (qsizetype i = 1; i < states.states.size(); ++i) {
        if (states.states[i] == states.states[i - 1]) continue;
        historyStep(document, states.states[i - 1], states.states[i], styles);
        if (i > states.current) ++redoSteps;
    }
    for (int i = 0; i < redoSteps; ++i) document->undo();
    // Without a layout the document tells of no change: its lines are read afresh.
    richtext_doc::invalidate(document, 0, document->characterCount());
    return richtext_doc::toDelta(document) == states.states.value(states.current);
}

} // namespace richtext_history
