#pragma once

// The one text diff of the application, in UTF-16 code units.
//
// `commonPrefix` and `commonSuffix` serve every keystroke of the editor (they compare in
// blocks with memcmp, so a 1M-unit chapter costs a memory pass). `diff` compares two
// versions of a text for a person to read: Myers' O(ND) difference with the middle
// snake, run on paragraphs first when the texts are long, then the semantic clean-up
// (small equalities swallowed by the edits around them, edits slid to word and line
// boundaries, overlaps of a deletion and an insertion turned into common text).
//
// A diff has a deadline. Once it passes, the parts not compared yet come out as one
// deletion and one insertion: the result is coarser but always complete, so the old
// text is the equal and removed pieces in order and the new text the equal and inserted
// pieces in order. Long texts belong in a worker (`diffInWorker`), never on the UI thread.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringView>

#include <chrono>
#include <optional>

namespace TextDiff {

enum class Op { equal, insert, remove };

struct Piece {
    Op op = Op::equal;
    QString text;
    bool operator==(const Piece &) const = default;
};

struct Result {
    QList<Piece> pieces;
    // The deadline passed: some parts are compared only as a whole.
    bool timedOut = false;
};

using Deadline = std::chrono::steady_clock::time_point;

// The number of leading code units `a` and `b` share (at most the shorter length).
qsizetype commonPrefix(QStringView a, QStringView b);
// The number of trailing code units `a` and `b` share, never reaching into the first
// `floor` units of either text (the suffix is at most min(a, b) - floor long).
qsizetype commonSuffix(QStringView a, QStringView b, qsizetype floor = 0);

// The pieces that turn `oldText` into `newText`, cleaned up for reading. No deadline:
// compares to the end.
Result diff(const QString &oldText, const QString &newText, std::optional<Deadline> deadline = std::nullopt);

// `diff` with a deadline `timeoutMs` from now, on a thread of the worker pool.
QCoro::Task<Result> diffInWorker(QString oldText, QString newText, int timeoutMs);

// The clean-up steps on their own (diff runs them): the semantic clean-up, and the merge
// of neighbouring pieces of one kind with common text of an edit pair moved out.
void cleanupSemantic(QList<Piece> &pieces);
void cleanupMerge(QList<Piece> &pieces);

// The two texts a list of pieces stands for.
QString oldTextOf(const QList<Piece> &pieces);
QString newTextOf(const QList<Piece> &pieces);

} // namespace TextDiff
