#pragma once

// Common prefix and suffix of two texts, in UTF-16 code units. Every keystroke of the
// editor compares the chapter before and after the edit a few times (the edit, the undo
// step, the layout update), so these compare in blocks with memcmp and only scan unit by
// unit inside the first block that differs: a 1M-unit chapter costs a memory pass, not a
// loop over a million QChars. They are the fast trim of the application's one text diff
// (core/text_diff.h), which compares whole versions.

#include <QString>
#include <QStringView>

namespace EditorTextDiff {

// The number of leading code units `a` and `b` share (at most the shorter length).
qsizetype commonPrefix(QStringView a, QStringView b);

// The number of trailing code units `a` and `b` share, never reaching into the first
// `floor` units of either text (the suffix is at most min(a, b) - floor long).
qsizetype commonSuffix(QStringView a, QStringView b, qsizetype floor = 0);

// `text` with [from, to) replaced by `insert`, in one new buffer. Its capacity is rounded
// up to 64K units: an edit of a shared text makes a new chapter string (the old one is
// still held), and buffers of one size let the allocator reuse the block just freed
// instead of growing the heap by a chapter per key.
QString spliced(const QString &text, qsizetype from, qsizetype to, QStringView insert);

// `oldText` with [from, to) replaced by `inserted`, read without being built: what the
// typing path knows of a key before it changes the chapter in place. Offsets are into
// the new text.
struct Splice {
    QStringView oldText;
    qsizetype from = 0;
    qsizetype to = 0;
    QStringView inserted;

    qsizetype oldSize() const { return oldText.size(); }
    qsizetype size() const { return oldText.size() - (to - from) + inserted.size(); }
    QChar at(qsizetype i) const
    {
        if (i < from) return oldText[i];
        if (i < from + inserted.size()) return inserted[i - from];
        return oldText[i - inserted.size() + (to - from)];
    }
    QString mid(qsizetype position, qsizetype n) const;
    // The common prefix and suffix of the old and the new text, the suffix never reaching
    // into the prefix: what core::TextDiff::commonEnds answers for the built texts, found by
    // comparing only around the replaced range.
    struct Ends {
        qsizetype prefix = 0;
        qsizetype suffix = 0;
    };
    Ends ends() const;
    // The common suffix that does not reach into the first `floor` units of either text.
    qsizetype commonSuffix(qsizetype floor) const;
};

// True when both are the same text; shared data compares in O(1).
inline bool sameText(const QString &a, const QString &b)
{
    if (a.size() != b.size()) return false;
    if (a.constData() == b.constData()) return true;
    return QStringView(a) == QStringView(b);
}

} // namespace EditorTextDiff
