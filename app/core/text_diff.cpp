/*
 * Computes the difference between two UTF-16 texts as a list of equal, deleted and inserted
 * segments. TextDiff::compute trims the shared ends, turns the rest into code points and hands it
 * to diffMain, which trims again and lets diffCompute choose a strategy; most strategies call
 * diffMain again on smaller pieces. diffCleanupMerge normalises what comes back, and
 * diffCleanupSemantic finally trades a minimal result for a readable one. One DiffBudget goes by
 * reference through the whole recursion, so once it has expired the remaining searches give up
 * too. Separately, commonEnds and rememberEdit share a per-thread memory of the last pair of long
 * texts.
 */
#include "core/text_diff.h"

#include "core/worker_task.h"

#include <QChar>
#include <QDeadlineTimer>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace core {

namespace {

using DiffText = std::u32string;
using DiffView = std::u32string_view;

enum class DiffOp { equal, deleted, inserted };

// One stretch of the result. The rule all passes keep: the equal and deleted pieces joined in
// order give the old text, the equal and inserted ones the new text.
struct DiffPiece {
    DiffOp op;
    DiffText text;
};
using DiffPieces = std::vector<DiffPiece>;

// Both texts of a paragraph pass must be at least this long before paragraphs are
// compared first: below it the character pass is cheap anyway.
constexpr size_t kDiffLineModeMinimum = 100;
// In UTF-16 units, so one memcmp covers 512 bytes; a difference inside a block is then located
// unit by unit.
constexpr qsizetype kDiffCompareBlockUnits = 256;

// Remembers an expiry once seen, so every later round gives up at once.
struct DiffBudget {
    // Only a reference: the callable must outlive the budget and all the recursion that uses it.
    const TextDiff::Expired &expired;
    bool hit = false;

    bool over()
    {
        // An empty callable is never called and never counts as expired, which is how an unlimited
        // run works.
        if (!hit && expired && expired()) hit = true;
        return hit;
    }
    // Says whether there is a limit at all, not whether it has passed; diffCompute allows the half
    // match only when this is true.
    bool bounded() const { return static_cast<bool>(expired); }
};

// Code points; a lone surrogate stays as its own value, so every text round-trips.
DiffText diffCodePoints(QStringView text)
{
    DiffText out;
    // An upper bound, since a surrogate pair takes two units but gives one code point.
    out.reserve(size_t(text.size()));
    const QChar *data = text.data();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = data[i];
        // The bounds test comes before the look at the next unit, so a high surrogate at the very
        // end falls to the other branch. The extra step skips the low half: "a" followed by one
        // pair is three units and gives two code points.
        if (c.isHighSurrogate() && i + 1 < n && data[i + 1].isLowSurrogate()) {
            out.push_back(QChar::surrogateToUcs4(c, data[i + 1]));
            ++i;
        } else {
            out.push_back(char32_t(c.unicode()));
        }
    }
    return out;
}

void diffAppendUtf16(QString &out, DiffView text)
{
    for (const char32_t c : text) {
        // Only values from 0x10000 up were made from a pair. A lone surrogate lies below that and
        // goes back as the single unit it was.
        if (c >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(c)));
            out.append(QChar(QChar::lowSurrogate(c)));
        } else {
            out.append(QChar(char16_t(c)));
        }
    }
}

size_t diffPrefixLength(DiffView a, DiffView b)
{
    const size_t n = std::min(a.size(), b.size());
    return size_t(std::mismatch(a.begin(), a.begin() + n, b.begin()).first - a.begin());
}

// Knows nothing of a shared start: for "aa" and "aaa" both this and diffPrefixLength give 2.
// Callers that want both must cut the prefix off first, or the same code points count twice.
size_t diffSuffixLength(DiffView a, DiffView b)
{
    const size_t n = std::min(a.size(), b.size());
    size_t k = 0;
    while (k < n && a[a.size() - 1 - k] == b[b.size() - 1 - k]) ++k;
    return k;
}

// An empty `start` matches every text, so callers that act on a match need a non-empty one.
bool diffStartsWith(DiffView text, DiffView start)
{
    return text.size() >= start.size() && text.substr(0, start.size()) == start;
}

bool diffEndsWith(DiffView text, DiffView end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The length of the longest suffix of `a` that is a prefix of `b`.
size_t diffCommonOverlap(DiffView a, DiffView b)
{
    if (a.empty() || b.empty()) return 0;
    // An overlap cannot be longer than the shorter text, so only the end of `a` and the start of
    // `b` matter. From here on both views have the same length.
    if (a.size() > b.size()) a = a.substr(a.size() - b.size());
    else if (b.size() > a.size()) b = b.substr(0, a.size());
    const size_t length = a.size();
    if (a == b) return length;
    size_t best = 0;
    size_t tried = 1;
    while (true) {
        // Looks for the last `tried` code points of `a` in `b`. If they first occur at `found`, no
        // overlap shorter than tried + found is left to check, so `tried` jumps there. For "xab"
        // and "abx": "b" is found at 1, tried becomes 2, "ab" matches and best is 2; then "xab" is
        // not found and 2 is returned.
        const DiffView pattern = a.substr(length - tried);
        const size_t found = b.find(pattern);
        if (found == DiffView::npos) return best;
        tried += found;
        if (found == 0 || a.substr(length - tried) == b.substr(0, tried)) {
            best = tried;
            ++tried;
        }
        if (tried > length) return best;
    }
}

// Declared ahead because the strategies below call back into it. The texts come by value since it
// trims them in place.
DiffPieces diffMain(DiffText a, DiffText b, bool byParagraph, DiffBudget &budget);

// Folds runs of edits into one deletion and one insertion, moves shared starts and ends of
// such a pair into the equalities around it, joins neighbouring equalities, and slides a
// single edit over an equality that repeats it. Rebuilds the list instead of erasing in
// place, so long lists stay linear.
void diffCleanupMerge(DiffPieces &diffs)
{
    bool again = true;
    while (again) {
        DiffPieces out;
        out.reserve(diffs.size());
        DiffText deleted;
        DiffText inserted;
        // Keeps two rules for the new list: no empty equality, and no two equalities side by side.
        auto pushEqual = [&out](DiffText text) {
            if (text.empty()) return;
            if (!out.empty() && out.back().op == DiffOp::equal) out.back().text += text;
            else out.push_back({DiffOp::equal, std::move(text)});
        };
        // Writes out the edits gathered since the last equality. With deleted "cat" and inserted
        // "cut" the list gets equal "c", deleted "a", inserted "u", equal "t".
        auto flushEdits = [&] {
            // Held back until both edits are written, because it belongs after them.
            DiffText sharedEnd;
            if (!deleted.empty() && !inserted.empty()) {
                const size_t prefix = diffPrefixLength(inserted, deleted);
                if (prefix > 0) {
                    pushEqual(inserted.substr(0, prefix));
                    inserted.erase(0, prefix);
                    deleted.erase(0, prefix);
                }
                // Measured only after the prefix is gone: "aa" against "aaa" leaves nothing and
                // "a", so no code point is claimed by both ends.
                const size_t suffix = diffSuffixLength(inserted, deleted);
                if (suffix > 0) {
                    sharedEnd = inserted.substr(inserted.size() - suffix);
                    inserted.resize(inserted.size() - suffix);
                    deleted.resize(deleted.size() - suffix);
                }
            }
            // The deletion always goes first; the overlap pass in diffCleanupSemantic looks for
            // exactly that order.
            if (!deleted.empty()) out.push_back({DiffOp::deleted, std::move(deleted)});
            if (!inserted.empty()) out.push_back({DiffOp::inserted, std::move(inserted)});
            // A moved-from string has no guaranteed content, so both are emptied explicitly before
            // the next run gathers into them.
            deleted.clear();
            inserted.clear();
            pushEqual(std::move(sharedEnd));
        };
        for (DiffPiece &piece : diffs) {
            switch (piece.op) {
            case DiffOp::deleted:
                deleted += piece.text;
                break;
            case DiffOp::inserted:
                inserted += piece.text;
                break;
            case DiffOp::equal:
                flushEdits();
                pushEqual(std::move(piece.text));
                break;
            }
        }
        // Edits at the end of the list have no equality after them to trigger the flush.
        flushEdits();
        diffs = std::move(out);

        // A single edit between two equalities slides left or right when it repeats the
        // equality on that side, which removes the equality: "a[ba]c" is "[ab]ac".
        again = false;
        // Starts at 1 and tests p + 1, so lists of fewer than three pieces are left alone without
        // an unsigned subtraction.
        for (size_t p = 1; p + 1 < diffs.size(); ++p) {
            if (diffs[p - 1].op != DiffOp::equal || diffs[p + 1].op != DiffOp::equal) continue;
            DiffText &previous = diffs[p - 1].text;
            DiffText &edit = diffs[p].text;
            DiffText &next = diffs[p + 1].text;
            if (diffEndsWith(edit, previous)) {
                edit = previous + edit.substr(0, edit.size() - previous.size());
                next = previous + next;
                // Must come last: erasing shifts the pieces, after which the three references no
                // longer name the pieces they were taken for. Losing the equality can bring edits
                // side by side, hence another round.
                diffs.erase(diffs.begin() + qsizetype(p) - 1);
                again = true;
            } else if (diffStartsWith(edit, next)) {
                previous += next;
                edit = edit.substr(next.size()) + next;
                diffs.erase(diffs.begin() + qsizetype(p) + 1);
                again = true;
            }
        }
    }
}

// How well a boundary between `one` and `two` falls: 6 at an end of the text, then blank
// lines, line breaks, a sentence's end, white space, other punctuation, 0 inside a word.
int diffBoundaryScore(DiffView one, DiffView two)
{
    if (one.empty() || two.empty()) return 6;
    const char32_t c1 = one.back();
    const char32_t c2 = two.front();
    const bool other1 = !QChar::isLetterOrNumber(c1);
    const bool other2 = !QChar::isLetterOrNumber(c2);
    const bool space1 = other1 && QChar::isSpace(c1);
    const bool space2 = other2 && QChar::isSpace(c2);
    const bool lineBreak1 = space1 && (c1 == U'\r' || c1 == U'\n');
    const bool lineBreak2 = space2 && (c2 == U'\r' || c2 == U'\n');
    // A blank line counts only when it lies wholly on one side. "a\n" before "\nb" scores 4 as a
    // line break, while "a\n\n" before "b" scores 5.
    const bool blank1 = lineBreak1 && (diffEndsWith(one, U"\n\n") || diffEndsWith(one, U"\n\r\n"));
    const bool blank2 = lineBreak2
                        && (diffStartsWith(two, U"\n\n") || diffStartsWith(two, U"\r\n\n")
                            || diffStartsWith(two, U"\n\r\n") || diffStartsWith(two, U"\r\n\r\n"));
    if (blank1 || blank2) return 5;
    if (lineBreak1 || lineBreak2) return 4;
    // Any punctuation followed by white space qualifies, a comma as well as a full stop. The cut
    // before the space wins: "end." and " Next" score 3, "end. " and "Next" only 2.
    if (other1 && !space1 && space2) return 3;
    if (space1 || space2) return 2;
    if (other1 || other2) return 1;
    return 0;
}

// Slides each single edit between two equalities to the best-scoring boundary, so a
// change covers whole words, sentences or lines where it can.
void diffCleanupSemanticLossless(DiffPieces &diffs)
{
    // Signed, because removing emptied neighbours below can take it to -1 before the step at the
    // end of the loop; the p >= 1 test then skips position 0.
    qsizetype p = 1;
    while (p + 1 < qsizetype(diffs.size())) {
        if (p >= 1 && diffs[p - 1].op == DiffOp::equal && diffs[p + 1].op == DiffOp::equal) {
            DiffText first = diffs[p - 1].text;
            DiffText edit = diffs[p].text;
            DiffText last = diffs[p + 1].text;
            // As far left as the edit can go.
            const size_t shared = diffSuffixLength(first, edit);
            if (shared > 0) {
                // Moves the shared stretch from the edit's end to its start. For "The c", inserted
                // "at c" and "ame", the shared part is " c", giving "The", " cat" and " came": the
                // same whole text with the edit further left.
                const DiffText common = edit.substr(edit.size() - shared);
                first.resize(first.size() - shared);
                edit = common + edit.substr(0, edit.size() - shared);
                last = common + last;
            }
            // Then step right one code point at a time over the whole of it, keeping the
            // best boundary; `start` is where the edit begins in first + edit + last.
            const DiffText whole = first + edit + last;
            const DiffView view(whole);
            const size_t length = edit.size();
            size_t start = first.size();
            size_t bestStart = start;
            int bestScore = diffBoundaryScore(view.substr(0, start), view.substr(start, length))
                            + diffBoundaryScore(view.substr(start, length), view.substr(start + length));
            // The edit may move right only while the code point it leaves behind equals the one it
            // takes in; otherwise one of the two texts would change. In "The cat came" the edit "
            // cat" starts at 3 with score 4, "cat " at 4 ties with 4 and wins, and the two steps
            // after it cut words and score 0.
            while (length > 0 && start + length < whole.size() && whole[start] == whole[start + length]) {
                ++start;
                const int score = diffBoundaryScore(view.substr(0, start), view.substr(start, length))
                                  + diffBoundaryScore(view.substr(start, length), view.substr(start + length));
                // Later ties win: the edit then ends at the boundary rather than starts there.
                if (score >= bestScore) {
                    bestScore = score;
                    bestStart = start;
                }
            }
            // The list still holds the original pieces here, so this asks whether the best place
            // differs from where the edit already was.
            if (bestStart != diffs[p - 1].text.size()) {
                DiffText bestFirst(view.substr(0, bestStart));
                DiffText bestEdit(view.substr(bestStart, length));
                DiffText bestLast(view.substr(bestStart + length));
                if (!bestFirst.empty()) {
                    diffs[p - 1].text = std::move(bestFirst);
                } else {
                    // An equality with no text left is removed, and the index follows the edit to
                    // its new position so the lines below address the right pieces.
                    diffs.erase(diffs.begin() + p - 1);
                    --p;
                }
                diffs[p].text = std::move(bestEdit);
                if (!bestLast.empty()) {
                    diffs[p + 1].text = std::move(bestLast);
                } else {
                    diffs.erase(diffs.begin() + p + 1);
                    --p;
                }
            }
        }
        ++p;
    }
}

// Folds an equality into the edits around it when it is no longer than the edits on
// either side (a shared particle in a rewritten sentence), then tidies the boundaries and
// turns a deletion and insertion that overlap by half into an equality between them.
void diffCleanupSemantic(DiffPieces &diffs)
{
    bool changes = false;
    // Indices of the equalities passed so far, used as a stack so that the scan can back up after
    // a fold.
    std::vector<qsizetype> equalities;
    bool hasEquality = false;
    size_t equalityLength = 0;
    // These four add up the edit lengths on either side of the latest equality. They are kept
    // apart by kind because the longer of the two is compared, not their sum.
    size_t insertedBefore = 0;
    size_t deletedBefore = 0;
    size_t insertedAfter = 0;
    size_t deletedAfter = 0;
    qsizetype p = 0;
    while (p < qsizetype(diffs.size())) {
        if (diffs[p].op == DiffOp::equal) {
            equalities.push_back(p);
            // What followed the previous equality is what precedes this one.
            insertedBefore = insertedAfter;
            deletedBefore = deletedAfter;
            insertedAfter = 0;
            deletedAfter = 0;
            hasEquality = true;
            equalityLength = diffs[p].text.size();
        } else {
            if (diffs[p].op == DiffOp::inserted) insertedAfter += diffs[p].text.size();
            else deletedAfter += diffs[p].text.size();
            // With deleted "abc", equal "x" and inserted "de", the equality has length 1 against 3
            // before and 2 after, so it is folded. Merging then gives deleted "abcx" and inserted
            // "xde".
            if (hasEquality && equalityLength <= std::max(insertedBefore, deletedBefore)
                && equalityLength <= std::max(insertedAfter, deletedAfter)) {
                const qsizetype at = equalities.back();
                // Puts a deleted copy in front and turns the equality itself into an insertion, so
                // both texts still contain it.
                diffs.insert(diffs.begin() + at, DiffPiece{DiffOp::deleted, diffs[at].text});
                diffs[at + 1].op = DiffOp::inserted;
                equalities.pop_back();
                // The equality before it now has longer edits after it and must be weighed again,
                // so it leaves the stack too. The scan resumes just past the one before that, or
                // from the start by way of -1, and the counts begin at zero.
                if (!equalities.empty()) equalities.pop_back();
                p = equalities.empty() ? -1 : equalities.back();
                insertedBefore = deletedBefore = insertedAfter = deletedAfter = 0;
                hasEquality = false;
                changes = true;
            }
        }
        ++p;
    }
    // Folding leaves several deletions and insertions in a row. They have to be joined first,
    // because the boundary pass only moves a single edit between two equalities.
    if (changes) diffCleanupMerge(diffs);
    diffCleanupSemanticLossless(diffs);

    p = 1;
    while (p < qsizetype(diffs.size())) {
        if (diffs[p - 1].op == DiffOp::deleted && diffs[p].op == DiffOp::inserted) {
            const DiffText deletion = diffs[p - 1].text;
            const DiffText insertion = diffs[p].text;
            // The first measures the deletion's end against the insertion's start, the second the
            // insertion's end against the deletion's start.
            const size_t overlapAfter = diffCommonOverlap(deletion, insertion);
            const size_t overlapBefore = diffCommonOverlap(insertion, deletion);
            if (overlapAfter >= overlapBefore) {
                if (overlapAfter > 0
                    && (overlapAfter * 2 >= deletion.size() || overlapAfter * 2 >= insertion.size())) {
                    // Deleted "abcxxx" and inserted "xxxdef" overlap by 3, and 3 * 2 reaches 6, so
                    // they become deleted "abc", equal "xxx", inserted "def".
                    diffs.insert(diffs.begin() + p, DiffPiece{DiffOp::equal, insertion.substr(0, overlapAfter)});
                    diffs[p - 1].text = deletion.substr(0, deletion.size() - overlapAfter);
                    diffs[p + 1].text = insertion.substr(overlapAfter);
                    ++p;
                }
            } else if (overlapBefore * 2 >= deletion.size() || overlapBefore * 2 >= insertion.size()) {
                // The mirrored case has to swap the order: deleted "xxxabc" and inserted "defxxx"
                // become inserted "def", equal "xxx", deleted "abc". No test for zero is needed,
                // since overlapBefore is larger than overlapAfter here.
                diffs.insert(diffs.begin() + p, DiffPiece{DiffOp::equal, deletion.substr(0, overlapBefore)});
                diffs[p - 1] = DiffPiece{DiffOp::inserted, insertion.substr(0, insertion.size() - overlapBefore)};
                diffs[p + 1] = DiffPiece{DiffOp::deleted, deletion.substr(overlapBefore)};
                ++p;
            }
            ++p;
        }
        ++p;
    }
    // Taking out an overlap can use up a whole edit and leave it without text.
    std::erase_if(diffs, [](const DiffPiece &piece) { return piece.text.empty(); });
}

// The parts of a split: `a` is firstA + common + secondA and `b` is firstB + common + secondB.
// While diffHalfMatchAt fills it, the A parts belong to the longer text; diffHalfMatch swaps them
// back if needed.
struct DiffHalfMatch {
    DiffText firstA, firstB, secondA, secondB, common;
};

// Whether a substring of `shortText` at least half as long as `longText` holds the
// quarter of `longText` that starts at `i`.
std::optional<DiffHalfMatch> diffHalfMatchAt(const DiffText &longText, const DiffText &shortText, size_t i)
{
    const DiffView seed = DiffView(longText).substr(i, longText.size() / 4);
    size_t best = 0;
    DiffHalfMatch match;
    size_t j = shortText.find(seed);
    while (j != DiffText::npos) {
        // Each place where the seed occurs is grown both ways: forwards from `i` and `j`, which
        // includes the seed itself, and backwards from just before them.
        const size_t prefix = diffPrefixLength(DiffView(longText).substr(i), DiffView(shortText).substr(j));
        const size_t suffix = diffSuffixLength(DiffView(longText).substr(0, i), DiffView(shortText).substr(0, j));
        if (best < suffix + prefix) {
            best = suffix + prefix;
            match.common = shortText.substr(j - suffix, suffix + prefix);
            match.firstA = longText.substr(0, i - suffix);
            match.secondA = longText.substr(i + prefix);
            match.firstB = shortText.substr(0, j - suffix);
            match.secondB = shortText.substr(j + prefix);
        }
        // Moves on by one rather than by the seed's length, so overlapping occurrences are tried
        // as well.
        j = shortText.find(seed, j + 1);
    }
    if (best * 2 < longText.size()) return std::nullopt;
    return match;
}

// A shared stretch at least half as long as the longer text splits the work in two. Its
// result may not be minimal, so it is used only when the time is bounded.
std::optional<DiffHalfMatch> diffHalfMatch(const DiffText &a, const DiffText &b)
{
    const bool aLonger = a.size() > b.size();
    const DiffText &longText = aLonger ? a : b;
    const DiffText &shortText = aLonger ? b : a;
    // Below four code points a quarter would be an empty seed, and a text shorter than half the
    // longer one cannot hold a stretch of half its length.
    if (longText.size() < 4 || shortText.size() * 2 < longText.size()) return std::nullopt;
    // Two seeds are enough: a run covering half the longer text contains either its second or its
    // third quarter whole. At length 16 the seeds start at 4 and 8 and are 4 long, and any run of
    // 8 covers one of them.
    auto second = diffHalfMatchAt(longText, shortText, (longText.size() + 3) / 4);
    auto third = diffHalfMatchAt(longText, shortText, (longText.size() + 1) / 2);
    std::optional<DiffHalfMatch> match;
    if (!second && !third) return std::nullopt;
    if (!third) match = std::move(second);
    else if (!second) match = std::move(third);
    else match = second->common.size() > third->common.size() ? std::move(second) : std::move(third);
    if (!aLonger) {
        std::swap(match->firstA, match->firstB);
        std::swap(match->secondA, match->secondB);
    }
    return match;
}

// Cuts both texts where the two paths met and solves the parts independently; joined in order they
// rebuild `a` and `b`. Neighbouring pieces at the joint are merged by the diffMain that led here.
DiffPieces diffBisectSplit(const DiffText &a, const DiffText &b, size_t x, size_t y, DiffBudget &budget)
{
    DiffPieces diffs = diffMain(a.substr(0, x), b.substr(0, y), false, budget);
    DiffPieces rest = diffMain(a.substr(x), b.substr(y), false, budget);
    diffs.insert(diffs.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
    return diffs;
}

// Myers' middle snake: walks forwards from the start and backwards from the end until the
// paths meet, then solves both halves. Without a result in time, the texts are given
// whole as deleted and inserted.
DiffPieces diffBisect(const DiffText &a, const DiffText &b, DiffBudget &budget)
{
    const qsizetype n1 = qsizetype(a.size());
    const qsizetype n2 = qsizetype(b.size());
    // Each side has to cover at most half of the edits, rounded up.
    const qsizetype maxD = (n1 + n2 + 1) / 2;
    // Diagonals k = x - y can be negative; adding this makes them array indices.
    const qsizetype offset = maxD;
    const qsizetype vLength = 2 * maxD;
    std::vector<qsizetype> v1(size_t(vLength), -1);
    std::vector<qsizetype> v2(size_t(vLength), -1);
    // Lets round 0 start at x = 0 by reading diagonal 1. The slot exists because diffCompute
    // settles texts of one code point before this: with two each, maxD is 2, there are 4 slots and
    // this is index 3, the last.
    v1[size_t(offset + 1)] = 0;
    v2[size_t(offset + 1)] = 0;
    const qsizetype delta = n1 - n2;
    // With an odd delta the forward path meets the reverse one; with an even delta the
    // reverse path meets the forward one.
    const bool front = delta % 2 != 0;
    // How many diagonals at either edge are given up because their path left the grid; later
    // rounds skip them.
    qsizetype k1start = 0, k1end = 0, k2start = 0, k2end = 0;
    for (qsizetype d = 0; d < maxD; ++d) {
        if (budget.over()) break;
        // Steps by two because after d edits only diagonals with the parity of d can be reached,
        // so the neighbours read here still hold the previous round's values.
        for (qsizetype k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
            const qsizetype k1Offset = offset + k1;
            // Takes the neighbour that got further: from k1 + 1 by an insertion, which keeps x, or
            // from k1 - 1 by a deletion, which adds one to x. At the two edge diagonals only one
            // neighbour is available.
            qsizetype x1 = (k1 == -d || (k1 != d && v1[size_t(k1Offset - 1)] < v1[size_t(k1Offset + 1)]))
                               ? v1[size_t(k1Offset + 1)]
                               : v1[size_t(k1Offset - 1)] + 1;
            qsizetype y1 = x1 - k1;
            // Equal code points cost no edit, so the path follows them as far as they go.
            while (x1 < n1 && y1 < n2 && a[size_t(x1)] == b[size_t(y1)]) {
                ++x1;
                ++y1;
            }
            v1[size_t(k1Offset)] = x1;
            if (x1 > n1) {
                k1end += 2; // ran off the right of the grid
            } else if (y1 > n2) {
                k1start += 2; // ran off the bottom
            } else if (front) {
                // The same diagonal as seen by the reverse walk, which counts from the ends: x2 -
                // y2 is (n1 - x) - (n2 - y), that is delta - k1.
                const qsizetype k2Offset = offset + delta - k1;
                if (k2Offset >= 0 && k2Offset < vLength && v2[size_t(k2Offset)] != -1) {
                    // Turns the reverse distance into a position from the start, so the two can be
                    // compared; an entry of -1 means the reverse walk has not been there.
                    const qsizetype x2 = n1 - v2[size_t(k2Offset)];
                    if (x1 >= x2) return diffBisectSplit(a, b, size_t(x1), size_t(y1), budget);
                }
            }
        }
        // The same walk on the mirrored texts: x2 and y2 count code points from the ends, hence
        // the reversed indices.
        for (qsizetype k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
            const qsizetype k2Offset = offset + k2;
            qsizetype x2 = (k2 == -d || (k2 != d && v2[size_t(k2Offset - 1)] < v2[size_t(k2Offset + 1)]))
                               ? v2[size_t(k2Offset + 1)]
                               : v2[size_t(k2Offset - 1)] + 1;
            qsizetype y2 = x2 - k2;
            while (x2 < n1 && y2 < n2 && a[size_t(n1 - x2 - 1)] == b[size_t(n2 - y2 - 1)]) {
                ++x2;
                ++y2;
            }
            v2[size_t(k2Offset)] = x2;
            if (x2 > n1) {
                k2end += 2;
            } else if (y2 > n2) {
                k2start += 2;
            } else if (!front) {
                const qsizetype k1Offset = offset + delta - k2;
                if (k1Offset >= 0 && k1Offset < vLength && v1[size_t(k1Offset)] != -1) {
                    const qsizetype x1 = v1[size_t(k1Offset)];
                    // This is x1 - k1, since k1Offset already includes the offset.
                    const qsizetype y1 = offset + x1 - k1Offset;
                    if (x1 >= n1 - x2) return diffBisectSplit(a, b, size_t(x1), size_t(y1), budget);
                }
            }
        }
    }
    return {{DiffOp::deleted, a}, {DiffOp::inserted, b}};
}

// Lines (each with its line break) as one symbol each.
DiffText diffLinesToSymbols(const DiffText &text, std::vector<DiffText> &lines,
                            std::unordered_map<DiffText, char32_t> &ids)
{
    DiffText symbols;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(U'\n', start);
        // The last line may lack a line break and then keeps the rest, so "b" at the end of a text
        // and "b\n" elsewhere get different symbols.
        end = end == DiffText::npos ? text.size() : end + 1;
        DiffText line = text.substr(start, end - start);
        auto found = ids.find(line);
        if (found == ids.end()) {
            // The id is the line's index in `lines`, so it has to be taken before the line is
            // added. The map gets its own copy, which leaves the line free to be moved afterwards.
            found = ids.emplace(line, char32_t(lines.size())).first;
            lines.push_back(std::move(line));
        }
        symbols.push_back(found->second);
        start = end;
    }
    return symbols;
}

// Cuts as diffLinesToSymbols does: each line keeps its break, so the lines joined give the text
// back, and an empty text gives no lines.
std::vector<DiffText> diffSplitLines(const DiffText &text)
{
    std::vector<DiffText> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(U'\n', start);
        end = end == DiffText::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// A block of rewritten paragraphs compared character by character. As many paragraphs
// removed as written are compared pair by pair: an author who revised every paragraph
// of a chapter gets each paragraph's changes, not one giant search across all of them.
DiffPieces diffRewrittenBlock(const DiffText &deleted, const DiffText &inserted, DiffBudget &budget)
{
    const std::vector<DiffText> before = diffSplitLines(deleted);
    const std::vector<DiffText> after = diffSplitLines(inserted);
    // Pairing is by position alone, so it needs equal counts; with a single line on either side
    // there is nothing to pair.
    if (before.size() < 2 || before.size() != after.size()) return diffMain(deleted, inserted, false, budget);
    DiffPieces diffs;
    for (size_t i = 0; i < before.size(); ++i) {
        // All pairs draw on the same budget. After it has run out, later pairs still get their
        // shared ends trimmed, but their search gives up.
        DiffPieces pair = diffMain(before[i], after[i], false, budget);
        diffs.insert(diffs.end(), std::make_move_iterator(pair.begin()), std::make_move_iterator(pair.end()));
    }
    return diffs;
}

// Paragraphs first, then the characters of the paragraphs that changed.
DiffPieces diffByParagraph(const DiffText &a, const DiffText &b, DiffBudget &budget)
{
    // Shared by both calls below, so a line found in both texts gets the same symbol.
    std::vector<DiffText> lines;
    std::unordered_map<DiffText, char32_t> ids;
    const DiffText symbolsA = diffLinesToSymbols(a, lines, ids);
    const DiffText symbolsB = diffLinesToSymbols(b, lines, ids);
    // The paragraph pass must stay off here, because these are line numbers rather than text: the
    // line with id 10 would be taken for a line break.
    DiffPieces byLine = diffMain(symbolsA, symbolsB, false, budget);
    for (DiffPiece &piece : byLine) {
        DiffText text;
        for (const char32_t id : piece.text) text += lines[size_t(id)];
        piece.text = std::move(text);
    }
    // Works on the real text again, so lengths count code points, not lines. A short unchanged
    // paragraph between two larger rewrites joins them and is compared again with the whole block.
    diffCleanupSemantic(byLine);

    DiffPieces diffs;
    DiffText deleted;
    DiffText inserted;
    auto flush = [&] {
        // Only a stretch with both sides needs the character pass; text that was purely removed or
        // purely added goes out as it is.
        if (!deleted.empty() && !inserted.empty()) {
            DiffPieces block = diffRewrittenBlock(deleted, inserted, budget);
            diffs.insert(diffs.end(), std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
        } else if (!deleted.empty()) {
            diffs.push_back({DiffOp::deleted, deleted});
        } else if (!inserted.empty()) {
            diffs.push_back({DiffOp::inserted, inserted});
        }
        deleted.clear();
        inserted.clear();
    };
    for (DiffPiece &piece : byLine) {
        if (piece.op == DiffOp::deleted) {
            deleted += piece.text;
        } else if (piece.op == DiffOp::inserted) {
            inserted += piece.text;
        } else {
            flush();
            diffs.push_back(std::move(piece));
        }
    }
    // Edits after the last equal piece are still waiting here.
    flush();
    return diffs;
}

// Expects what diffMain leaves: two different texts without a shared start or end. The cases run
// from cheap to costly, and the early ones protect the later ones from empty or one-long texts.
DiffPieces diffCompute(const DiffText &a, const DiffText &b, bool byParagraph, DiffBudget &budget)
{
    if (a.empty()) return {{DiffOp::inserted, b}};
    if (b.empty()) return {{DiffOp::deleted, a}};
    const bool aLonger = a.size() > b.size();
    const DiffText &longText = aLonger ? a : b;
    const DiffText &shortText = aLonger ? b : a;
    const size_t at = longText.find(shortText);
    if (at != DiffText::npos) {
        const DiffOp op = aLonger ? DiffOp::deleted : DiffOp::inserted;
        // With "xaby" and "ab" this gives deleted "x", equal "ab", deleted "y". An outer piece can
        // be empty; the merge in diffMain drops it.
        return {{op, longText.substr(0, at)},
                {DiffOp::equal, shortText},
                {op, longText.substr(at + shortText.size())}};
    }
    // The containment test has failed, so this single code point does not occur in the other text
    // and nothing is shared.
    if (shortText.size() == 1) return {{DiffOp::deleted, a}, {DiffOp::inserted, b}};
    if (budget.bounded()) {
        if (auto half = diffHalfMatch(a, b)) {
            // The paragraph setting is passed on, so a half that is still long can be compared by
            // paragraphs.
            DiffPieces diffs = diffMain(std::move(half->firstA), std::move(half->firstB), byParagraph, budget);
            diffs.push_back({DiffOp::equal, std::move(half->common)});
            DiffPieces rest = diffMain(std::move(half->secondA), std::move(half->secondB), byParagraph, budget);
            diffs.insert(diffs.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
            return diffs;
        }
    }
    if (byParagraph && a.size() > kDiffLineModeMinimum && b.size() > kDiffLineModeMinimum)
        return diffByParagraph(a, b, budget);
    return diffBisect(a, b, budget);
}

DiffPieces diffMain(DiffText a, DiffText b, bool byParagraph, DiffBudget &budget)
{
    if (a == b) {
        // Two empty texts give no pieces at all rather than an empty equality.
        if (a.empty()) return {};
        return {{DiffOp::equal, std::move(a)}};
    }
    const size_t prefix = diffPrefixLength(a, b);
    DiffText commonStart = a.substr(0, prefix);
    a.erase(0, prefix);
    b.erase(0, prefix);
    // Measured on what remains after the prefix. "the cat sat" and "the dog sat" lose "the " and
    // then " sat", so only "cat" and "dog" go on.
    const size_t suffix = diffSuffixLength(a, b);
    DiffText commonEnd = a.substr(a.size() - suffix);
    a.resize(a.size() - suffix);
    b.resize(b.size() - suffix);

    DiffPieces diffs;
    if (!commonStart.empty()) diffs.push_back({DiffOp::equal, std::move(commonStart)});
    DiffPieces middle = diffCompute(a, b, byParagraph, budget);
    diffs.insert(diffs.end(), std::make_move_iterator(middle.begin()), std::make_move_iterator(middle.end()));
    if (!commonEnd.empty()) diffs.push_back({DiffOp::equal, std::move(commonEnd)});
    // Joins the trimmed ends with equalities from the middle and removes the empty pieces that
    // diffCompute may return.
    diffCleanupMerge(diffs);
    return diffs;
}

} // namespace

qsizetype TextDiff::commonPrefix(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const QChar *pa = a.data();
    const QChar *pb = b.data();
    // Both views start at the same address, so the shorter one is a prefix of the other and no
    // unit needs reading.
    if (pa == pb) return n;
    qsizetype i = 0;
    // Texts that first differ at unit 600 pass two blocks, up to 512, and the loop after this
    // takes the remaining 88 steps.
    while (i + kDiffCompareBlockUnits <= n
           && std::memcmp(pa + i, pb + i, kDiffCompareBlockUnits * sizeof(QChar)) == 0)
        i += kDiffCompareBlockUnits;
    while (i < n && pa[i] == pb[i]) ++i;
    return i;
}

// `floor` is the length already claimed by a shared start. It lowers the limit so that the two
// ends cannot overlap in the shorter text: for "aa" and "aaa" with a floor of 2 the result is 0.
qsizetype TextDiff::commonSuffix(QStringView a, QStringView b, qsizetype floor)
{
    const qsizetype limit = std::max<qsizetype>(0, std::min(a.size(), b.size()) - std::max<qsizetype>(0, floor));
    const QChar *ea = a.data() + a.size();
    const QChar *eb = b.data() + b.size();
    if (ea == eb) return limit;
    qsizetype k = 0;
    while (k + kDiffCompareBlockUnits <= limit
           && std::memcmp(ea - k - kDiffCompareBlockUnits, eb - k - kDiffCompareBlockUnits,
                          kDiffCompareBlockUnits * sizeof(QChar))
                  == 0)
        k += kDiffCompareBlockUnits;
    while (k < limit && ea[-k - 1] == eb[-k - 1]) ++k;
    return k;
}

namespace {

// The strings are held as copies on purpose. Sharing keeps their buffers alive, so another text
// cannot turn up at the same address, and a caller who changes its own string detaches from this
// one.
struct RememberedEnds {
    QString a;
    QString b;
    TextDiff::Ends ends;
};

// Each thread has its own entry, so no lock is needed; what one thread remembers is not found by
// another.
RememberedEnds &rememberedEnds()
{
    thread_local RememberedEnds last;
    return last;
}

// Small texts cost less to compare than to remember.
constexpr qsizetype kRememberEndsFrom = 4096;

// Only texts that own their buffer: a raw-data text's buffer is not held by a copy.
bool canRememberEnds(const QString &a, const QString &b)
{
    return std::min(a.size(), b.size()) >= kRememberEndsFrom && a.data_ptr().isMutable() && b.data_ptr().isMutable();
}

} // namespace

TextDiff::Ends TextDiff::commonEnds(const QString &a, const QString &b)
{
    RememberedEnds &last = rememberedEnds();
    // Compares addresses and sizes, never contents, so a hit costs the same at any length. Null
    // strings are excluded because the entry starts out with two of them and no computed ends.
    const bool same = last.a.constData() == a.constData() && last.a.size() == a.size()
                      && last.b.constData() == b.constData() && last.b.size() == b.size() && !a.isNull()
                      && !b.isNull();
    if (same) return last.ends;
    Ends ends;
    ends.prefix = commonPrefix(a, b);
    ends.suffix = commonSuffix(a, b, ends.prefix);
    if (canRememberEnds(a, b)) {
        last.a = a;
        last.b = b;
        last.ends = ends;
    }
    return ends;
}

// Records the ends of an edit that replaced a[from, aEnd) with b[from, bEnd), so that the next
// commonEnds on these strings in this thread need not scan them. The caller must guarantee that
// the texts agree outside those ranges; only the positions and the equal length of the tails are
// checked.
void TextDiff::rememberEdit(const QString &a, const QString &b, qsizetype from, qsizetype aEnd, qsizetype bEnd)
{
    if (!canRememberEnds(a, b) || from < 0 || from > aEnd || from > bEnd || aEnd > a.size() || bEnd > b.size()
        || a.size() - aEnd != b.size() - bEnd)
        return;
    const QStringView av(a);
    const QStringView bv(b);
    // The texts agree before `from` and after the ends: only the units next to the
    // replaced range are compared, to find where they stop agreeing.
    Ends ends;
    ends.prefix = from + commonPrefix(av.mid(from), bv.mid(from));
    // What the shorter text has left once the prefix is taken; the suffix may not exceed it.
    const qsizetype room = std::min(a.size(), b.size()) - ends.prefix;
    const qsizetype tail = a.size() - aEnd;
    // Length threshold aside, inserting an "a" at 1 into "aaa" gives prefix 3, room 0 and tail 2,
    // so the suffix is 0, the same as commonEnds would find. Without this cap the tail would count
    // code units the prefix already has.
    ends.suffix = tail >= room ? room : tail + commonSuffix(av.left(aEnd), bv.left(bEnd), ends.prefix);
    RememberedEnds &last = rememberedEnds();
    last.a = a;
    last.b = b;
    last.ends = ends;
}

QList<TextDiffSegment> TextDiff::compute(QStringView oldText, QStringView newText, qint64 deadlineMs)
{
    // Zero or less means no limit. The empty callable also makes the budget unbounded, which turns
    // the half match off.
    if (deadlineMs <= 0) return compute(oldText, newText, Expired{});
    const QDeadlineTimer deadline(deadlineMs);
    return compute(oldText, newText, Expired([deadline] { return deadline.hasExpired(); }));
}

QList<TextDiffSegment> TextDiff::compute(QStringView oldText, QStringView newText, const Expired &expired)
{
    // The shared start and end are found on the UTF-16 texts with memcmp; a boundary
    // inside a surrogate pair moves back to the pair's start.
    qsizetype prefix = commonPrefix(oldText, newText);
    // Two pairs with the same high half but different low halves share one unit; the prefix goes
    // from 1 back to 0 so that the pair is compared whole.
    if (prefix > 0 && oldText[prefix - 1].isHighSurrogate()) --prefix;
    qsizetype suffix = commonSuffix(oldText, newText, prefix);
    // The same at the other end: a suffix that starts with a low surrogate gives it up to the
    // middle part.
    if (suffix > 0 && oldText[oldText.size() - suffix].isLowSurrogate()) --suffix;

    DiffBudget budget{expired};
    DiffPieces diffs;
    if (prefix > 0) diffs.push_back({DiffOp::equal, diffCodePoints(oldText.left(prefix))});
    DiffPieces middle = diffMain(diffCodePoints(oldText.mid(prefix, oldText.size() - prefix - suffix)),
                                 diffCodePoints(newText.mid(prefix, newText.size() - prefix - suffix)), true, budget);
    diffs.insert(diffs.end(), std::make_move_iterator(middle.begin()), std::make_move_iterator(middle.end()));
    if (suffix > 0) diffs.push_back({DiffOp::equal, diffCodePoints(oldText.right(suffix))});
    // The middle is already merged, but adding the ends can put two equalities together or let an
    // edit slide over one of them.
    diffCleanupMerge(diffs);
    diffCleanupSemantic(diffs);

    QList<TextDiffSegment> segments;
    segments.reserve(qsizetype(diffs.size()));
    for (const DiffPiece &piece : diffs) {
        TextDiffSegment segment;
        segment.kind = piece.op == DiffOp::equal     ? TextDiffSegment::Kind::equal
                       : piece.op == DiffOp::deleted ? TextDiffSegment::Kind::deleted
                                                     : TextDiffSegment::Kind::inserted;
        segment.text.reserve(qsizetype(piece.text.size()));
        diffAppendUtf16(segment.text, piece.text);
        segments.append(std::move(segment));
    }
    return segments;
}

QCoro::Task<QList<TextDiffSegment>> TextDiff::computeInWorker(QString oldText, QString newText, qint64 deadlineMs)
{
    // Owned by both the coroutine and the job, so the job has somewhere to write for as long as it
    // holds its copy.
    auto result = std::make_shared<QList<TextDiffSegment>>();
    // The strings are captured by value, so the job does not depend on the coroutine's parameters.
    // The deadline starts counting inside compute, so time spent waiting for a worker is not
    // charged to it.
    QCoro::Task<> working = runInWorker([result, oldText, newText, deadlineMs] {
        *result = compute(oldText, newText, deadlineMs);
    });
    co_await std::move(working);
    // The list may be read only after the wait above, since the job writes to it without a lock.
    QList<TextDiffSegment> segments = *result;
    co_return segments;
}

// Equal and deleted segments in order are the old text. For the result of compute this gives back
// its input unit for unit, lone surrogates included.
QString TextDiff::oldTextOf(const QList<TextDiffSegment> &segments)
{
    QString out;
    for (const TextDiffSegment &segment : segments)
        if (segment.kind != TextDiffSegment::Kind::inserted) out += segment.text;
    return out;
}

// The counterpart for the new text, from the equal and inserted segments.
QString TextDiff::newTextOf(const QList<TextDiffSegment> &segments)
{
    QString out;
    for (const TextDiffSegment &segment : segments)
        if (segment.kind != TextDiffSegment::Kind::deleted) out += segment.text;
    return out;
}

} // namespace core
