#pragma once

// A character-level diff of two texts: Myers' O(ND) algorithm with the middle snake,
// a paragraph-level first pass for long texts, and a semantic clean-up that folds tiny
// coincidental equalities into the edits around them, so a reader sees "this sentence
// was rewritten" rather than every shared particle.
//
// Work is bounded by a deadline: once it passes, the remaining differences are given as
// whole deletions and insertions, coarser but still exact. Whatever the segmentation,
// the old text is the equal and deleted segments in order, and the new text the equal
// and inserted ones.
//
// Texts are compared by code point: no segment ever starts or ends inside a surrogate
// pair. Pure computation with no Qt objects, safe on any thread.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>

namespace core {

struct TextDiffSegment {
    enum class Kind { equal, deleted, inserted };
    Kind kind = Kind::equal;
    QString text;
    bool operator==(const TextDiffSegment &) const = default;
};

class TextDiff {
public:
    // The default bound of one comparison.
    static constexpr qint64 kDefaultDeadlineMs = 1000;

    // Asked between rounds of work; true ends the search for a finer result.
    using Expired = std::function<bool()>;

    // `oldText` against `newText` within `deadlineMs` of wall time (0 or less: no bound).
    static QList<TextDiffSegment> compute(QStringView oldText, QStringView newText,
                                          qint64 deadlineMs = kDefaultDeadlineMs);
    // The same with the caller's own test of the deadline.
    static QList<TextDiffSegment> compute(QStringView oldText, QStringView newText, const Expired &expired);
    // `compute` on a thread of the worker pool.
    static QCoro::Task<QList<TextDiffSegment>> computeInWorker(QString oldText, QString newText,
                                                               qint64 deadlineMs = kDefaultDeadlineMs);

    // The texts a segmentation stands for.
    static QString oldTextOf(const QList<TextDiffSegment> &segments);
    static QString newTextOf(const QList<TextDiffSegment> &segments);

    // Common prefix and suffix in UTF-16 code units, compared in blocks with memcmp so a
    // long shared stretch costs a memory pass. The suffix never reaches into the first
    // `floor` units of either text.
    static qsizetype commonPrefix(QStringView a, QStringView b);
    static qsizetype commonSuffix(QStringView a, QStringView b, qsizetype floor = 0);

    // Both at once: the common prefix, and the common suffix that does not reach into it.
    // A key in a long chapter has its old and new text compared by several listeners
    // (the edit, the undo step, the replay step): the last pair asked on this thread is
    // remembered with its answer. It holds both texts, so neither can be freed or changed
    // in place while remembered, and a text with the same buffer and size is the same text.
    struct Ends {
        qsizetype prefix = 0;
        qsizetype suffix = 0;
    };
    static Ends commonEnds(const QString &a, const QString &b);
    // Tells commonEnds that `b` is `a` with [from, aEnd) replaced by b's [from, bEnd), as
    // an editor that made `b` knows: the pair is remembered with the same answer a full
    // comparison gives, found by comparing only around the replaced range.
    static void rememberEdit(const QString &a, const QString &b, qsizetype from, qsizetype aEnd, qsizetype bEnd);
};

} // namespace core
