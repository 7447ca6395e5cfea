#include "core/text_diff.h"

#include "core/worker_task.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace TextDiff {

namespace {

constexpr qsizetype kTextDiffCompareBlock = 256;
// Paragraphs are compared first once both texts are longer than this.
constexpr qsizetype kTextDiffLineModeMin = 100;
// Lines get one code unit each; past these many distinct lines the rest of a text is one line.
constexpr qsizetype kTextDiffMaxLinesOld = 40000;
constexpr qsizetype kTextDiffMaxLinesNew = 65535;
// An edit slides towards a better boundary at most this far.
constexpr int kTextDiffMaxSlide = 256;
// Overlaps of a deletion and an insertion are looked for only in pieces up to this long.
constexpr qsizetype kTextDiffMaxOverlapScan = 20000;

using Pieces = QList<Piece>;

struct TextDiffRun {
    std::optional<Deadline> deadline;
    bool timedOut = false;

    bool expired()
    {
        if (timedOut) return true;
        if (deadline && std::chrono::steady_clock::now() > *deadline) timedOut = true;
        return timedOut;
    }
};

Pieces textDiffMain(const QString &text1, const QString &text2, bool checkLines, TextDiffRun &run);

void appendPieces(Pieces &to, const Pieces &from)
{
    to.reserve(to.size() + from.size());
    for (const Piece &p : from) to.append(p);
}

Pieces textDiffBisectSplit(const QString &text1, const QString &text2, qsizetype x, qsizetype y, TextDiffRun &run)
{
    Pieces out = textDiffMain(text1.left(x), text2.left(y), false, run);
    appendPieces(out, textDiffMain(text1.mid(x), text2.mid(y), false, run));
    return out;
}

// Myers' middle snake: the point where the forward and the backward paths of a shortest
// edit script meet; the two halves are then compared on their own.
Pieces textDiffBisect(const QString &text1, const QString &text2, TextDiffRun &run)
{
    const qsizetype n1 = text1.size();
    const qsizetype n2 = text2.size();
    const QChar *t1 = text1.constData();
    const QChar *t2 = text2.constData();
    const qsizetype maxD = (n1 + n2 + 1) / 2;
    const qsizetype vOffset = maxD;
    const qsizetype vLength = 2 * maxD;
    std::vector<qsizetype> v1(size_t(vLength), -1);
    std::vector<qsizetype> v2(size_t(vLength), -1);
    v1[size_t(vOffset + 1)] = 0;
    v2[size_t(vOffset + 1)] = 0;
    const qsizetype delta = n1 - n2;
    const bool front = delta % 2 != 0;
    qsizetype k1start = 0, k1end = 0, k2start = 0, k2end = 0;
    for (qsizetype d = 0; d < maxD; ++d) {
        if (run.expired()) break;
        for (qsizetype k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
            const qsizetype k1Offset = vOffset + k1;
            qsizetype x1;
            if (k1 == -d || (k1 != d && v1[size_t(k1Offset - 1)] < v1[size_t(k1Offset + 1)]))
                x1 = v1[size_t(k1Offset + 1)];
            else
                x1 = v1[size_t(k1Offset - 1)] + 1;
            qsizetype y1 = x1 - k1;
            while (x1 < n1 && y1 < n2 && t1[x1] == t2[y1]) {
                ++x1;
                ++y1;
            }
            v1[size_t(k1Offset)] = x1;
            if (x1 > n1) {
                k1end += 2;
            } else if (y1 > n2) {
                k1start += 2;
            } else if (front) {
                const qsizetype k2Offset = vOffset + delta - k1;
                if (k2Offset >= 0 && k2Offset < vLength && v2[size_t(k2Offset)] != -1) {
                    const qsizetype x2 = n1 - v2[size_t(k2Offset)];
                    if (x1 >= x2) return textDiffBisectSplit(text1, text2, x1, y1, run);
                }
            }
        }
        for (qsizetype k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
            const qsizetype k2Offset = vOffset + k2;
            qsizetype x2;
            if (k2 == -d || (k2 != d && v2[size_t(k2Offset - 1)] < v2[size_t(k2Offset + 1)]))
                x2 = v2[size_t(k2Offset + 1)];
            else
                x2 = v2[size_t(k2Offset - 1)] + 1;
            qsizetype y2 = x2 - k2;
            while (x2 < n1 && y2 < n2 && t1[n1 - x2 - 1] == t2[n2 - y2 - 1]) {
                ++x2;
                ++y2;
            }
            v2[size_t(k2Offset)] = x2;
            if (x2 > n1) {
                k2end += 2;
            } else if (y2 > n2) {
                k2start += 2;
            } else if (!front) {
                const qsizetype k1Offset = vOffset + delta - k2;
                if (k1Offset >= 0 && k1Offset < vLength && v1[size_t(k1Offset)] != -1) {
                    const qsizetype x1 = v1[size_t(k1Offset)];
                    const qsizetype y1 = vOffset + x1 - k1Offset;
                    if (x1 >= n1 - x2) return textDiffBisectSplit(text1, text2, x1, y1, run);
                }
            }
        }
    }
    // Out of time (or no overlap found): the whole as one replacement.
    return Pieces{{Op::remove, text1}, {Op::insert, text2}};
}

struct TextDiffHalfMatch {
    QString text1a, text1b, text2a, text2b, common;
};

// Whether a substring of `longText` at least half its length, seeded at `i`, is in `shortText`.
std::optional<TextDiffHalfMatch> textDiffHalfMatchAt(const QString &longText, const QString &shortText, qsizetype i)
{
    const QString seed = longText.mid(i, longText.size() / 4);
    qsizetype j = -1;
    QString bestCommon;
    QString bestLongA, bestLongB, bestShortA, bestShortB;
    while ((j = shortText.indexOf(seed, j + 1)) != -1) {
        const qsizetype prefixLength = commonPrefix(QStringView(longText).mid(i), QStringView(shortText).mid(j));
        const qsizetype suffixLength = commonSuffix(QStringView(longText).left(i), QStringView(shortText).left(j));
        if (bestCommon.size() < suffixLength + prefixLength) {
            bestCommon = shortText.mid(j - suffixLength, suffixLength + prefixLength);
            bestLongA = longText.left(i - suffixLength);
            bestLongB = longText.mid(i + prefixLength);
            bestShortA = shortText.left(j - suffixLength);
            bestShortB = shortText.mid(j + prefixLength);
        }
    }
    if (bestCommon.size() * 2 < longText.size()) return std::nullopt;
    return TextDiffHalfMatch{bestLongA, bestLongB, bestShortA, bestShortB, bestCommon};
}

// Two texts that share a run at least half as long as the longer one split there: a fast
// answer that may not be the shortest, used only when the diff has a deadline.
std::optional<TextDiffHalfMatch> textDiffHalfMatch(const QString &text1, const QString &text2)
{
    const QString &longText = text1.size() > text2.size() ? text1 : text2;
    const QString &shortText = text1.size() > text2.size() ? text2 : text1;
    if (longText.size() < 4 || shortText.size() * 2 < longText.size()) return std::nullopt;
    const auto hm1 = textDiffHalfMatchAt(longText, shortText, (longText.size() + 3) / 4);
    const auto hm2 = textDiffHalfMatchAt(longText, shortText, (longText.size() + 1) / 2);
    if (!hm1 && !hm2) return std::nullopt;
    TextDiffHalfMatch hm;
    if (!hm2) hm = *hm1;
    else if (!hm1) hm = *hm2;
    else hm = hm1->common.size() > hm2->common.size() ? *hm1 : *hm2;
    if (text1.size() > text2.size()) return hm;
    return TextDiffHalfMatch{hm.text2a, hm.text2b, hm.text1a, hm.text1b, hm.common};
}

// Each line becomes one code unit (its number in `lines`), so the texts compare line by line.
QString textDiffLinesToChars(const QString &text, QStringList &lines, QHash<QString, int> &numbers, qsizetype maxLines)
{
    QString out;
    qsizetype lineStart = 0;
    while (lineStart < text.size()) {
        qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd == -1) lineEnd = text.size() - 1;
        QString line = text.mid(lineStart, lineEnd - lineStart + 1);
        auto found = numbers.constFind(line);
        if (found != numbers.cend()) {
            out.append(QChar(char16_t(found.value())));
        } else {
            if (lines.size() == maxLines) {
                // The rest of the text is one last line.
                line = text.mid(lineStart);
                lineEnd = text.size();
            }
            lines.append(line);
            numbers.insert(line, int(lines.size() - 1));
            out.append(QChar(char16_t(lines.size() - 1)));
        }
        lineStart = lineEnd + 1;
    }
    return out;
}

Pieces textDiffLineMode(const QString &text1, const QString &text2, TextDiffRun &run)
{
    QStringList lines{QString()};
    QHash<QString, int> numbers;
    const QString chars1 = textDiffLinesToChars(text1, lines, numbers, kTextDiffMaxLinesOld);
    const QString chars2 = textDiffLinesToChars(text2, lines, numbers, kTextDiffMaxLinesNew);
    Pieces pieces = textDiffMain(chars1, chars2, false, run);
    for (Piece &piece : pieces) {
        QString text;
        for (QChar c : std::as_const(piece.text)) text += lines.at(c.unicode());
        piece.text = text;
    }
    cleanupSemantic(pieces);

    // Replaced runs of lines are compared again character by character.
    pieces.append(Piece{Op::equal, QString()});
    qsizetype pointer = 0;
    int countDelete = 0, countInsert = 0;
    QString textDelete, textInsert;
    while (pointer < pieces.size()) {
        switch (pieces[pointer].op) {
        case Op::insert:
            ++countInsert;
            textInsert += pieces[pointer].text;
            break;
        case Op::remove:
            ++countDelete;
            textDelete += pieces[pointer].text;
            break;
        case Op::equal:
            if (countDelete >= 1 && countInsert >= 1) {
                pointer -= countDelete + countInsert;
                pieces.remove(pointer, countDelete + countInsert);
                const Pieces sub = textDiffMain(textDelete, textInsert, false, run);
                for (qsizetype k = 0; k < sub.size(); ++k) pieces.insert(pointer + k, sub[k]);
                pointer += sub.size();
            }
            countInsert = countDelete = 0;
            textDelete.clear();
            textInsert.clear();
            break;
        }
        ++pointer;
    }
    pieces.removeLast();
    return pieces;
}

Pieces textDiffCompute(const QString &text1, const QString &text2, bool checkLines, TextDiffRun &run)
{
    if (text1.isEmpty()) return Pieces{{Op::insert, text2}};
    if (text2.isEmpty()) return Pieces{{Op::remove, text1}};
    const bool firstLonger = text1.size() > text2.size();
    const QString &longText = firstLonger ? text1 : text2;
    const QString &shortText = firstLonger ? text2 : text1;
    const qsizetype i = longText.indexOf(shortText);
    if (i != -1) {
        const Op op = firstLonger ? Op::remove : Op::insert;
        Pieces out;
        if (i > 0) out.append(Piece{op, longText.left(i)});
        out.append(Piece{Op::equal, shortText});
        if (i + shortText.size() < longText.size()) out.append(Piece{op, longText.mid(i + shortText.size())});
        return out;
    }
    if (shortText.size() == 1) return Pieces{{Op::remove, text1}, {Op::insert, text2}};
    if (run.deadline) {
        if (const auto hm = textDiffHalfMatch(text1, text2)) {
            Pieces out = textDiffMain(hm->text1a, hm->text2a, checkLines, run);
            out.append(Piece{Op::equal, hm->common});
            appendPieces(out, textDiffMain(hm->text1b, hm->text2b, checkLines, run));
            return out;
        }
    }
    if (checkLines && text1.size() > kTextDiffLineModeMin && text2.size() > kTextDiffLineModeMin)
        return textDiffLineMode(text1, text2, run);
    return textDiffBisect(text1, text2, run);
}

Pieces textDiffMain(const QString &text1, const QString &text2, bool checkLines, TextDiffRun &run)
{
    if (text1 == text2) return text1.isEmpty() ? Pieces{} : Pieces{{Op::equal, text1}};
    const qsizetype prefix = commonPrefix(text1, text2);
    const qsizetype suffix = commonSuffix(text1, text2, prefix);
    const QString middle1 = text1.mid(prefix, text1.size() - prefix - suffix);
    const QString middle2 = text2.mid(prefix, text2.size() - prefix - suffix);
    Pieces pieces = textDiffCompute(middle1, middle2, checkLines, run);
    if (prefix > 0) pieces.prepend(Piece{Op::equal, text1.left(prefix)});
    if (suffix > 0) pieces.append(Piece{Op::equal, text1.right(suffix)});
    cleanupMerge(pieces);
    return pieces;
}

// Empty pieces go; neighbours of one kind become one piece.
void textDiffJoinNeighbours(Pieces &pieces)
{
    Pieces joined;
    joined.reserve(pieces.size());
    for (Piece &piece : pieces) {
        if (piece.text.isEmpty()) continue;
        if (!joined.isEmpty() && joined.back().op == piece.op) {
            joined.back().text += piece.text;
            continue;
        }
        joined.append(std::move(piece));
    }
    pieces = std::move(joined);
}

// How far the end of `one` overlaps the start of `two`.
qsizetype textDiffCommonOverlap(QString text1, QString text2)
{
    const qsizetype length1 = text1.size();
    const qsizetype length2 = text2.size();
    if (length1 == 0 || length2 == 0) return 0;
    if (length1 > length2) text1 = text1.right(length2);
    else if (length1 < length2) text2 = text2.left(length1);
    const qsizetype textLength = std::min(length1, length2);
    if (text1 == text2) return textLength;
    qsizetype best = 0;
    qsizetype length = 1;
    while (true) {
        const QString pattern = text1.right(length);
        const qsizetype found = text2.indexOf(pattern);
        if (found == -1) return best;
        length += found;
        if (found == 0 || QStringView(text1).right(length) == QStringView(text2).left(length)) {
            best = length;
            ++length;
        }
    }
}

// How good a boundary between `one` and `two` is for an edit to start or end at: 6 at the
// edge of the text, 5 at a blank line, 4 at a line break, 3 at the end of a sentence
// before a blank, 2 at a blank, 1 at punctuation, 0 inside a word.
int textDiffBoundaryScore(QStringView one, QStringView two)
{
    if (one.isEmpty() || two.isEmpty()) return 6;
    const QChar char1 = one.back();
    const QChar char2 = two.front();
    const bool nonAlnum1 = !char1.isLetterOrNumber();
    const bool nonAlnum2 = !char2.isLetterOrNumber();
    const bool space1 = nonAlnum1 && char1.isSpace();
    const bool space2 = nonAlnum2 && char2.isSpace();
    const bool break1 = space1 && (char1 == QLatin1Char('\n') || char1 == QLatin1Char('\r'));
    const bool break2 = space2 && (char2 == QLatin1Char('\n') || char2 == QLatin1Char('\r'));
    const bool blank1 = break1 && (one.endsWith(u"\n\n") || one.endsWith(u"\n\r\n"));
    const bool blank2 = break2 && (two.startsWith(u"\n\n") || two.startsWith(u"\r\n\n") || two.startsWith(u"\n\r\n")
                                   || two.startsWith(u"\r\n\r\n"));
    if (blank1 || blank2) return 5;
    if (break1 || break2) return 4;
    if (nonAlnum1 && !space1 && space2) return 3;
    if (space1 || space2) return 2;
    if (nonAlnum1 || nonAlnum2) return 1;
    return 0;
}

// A single edit between two equalities slides sideways to the best boundary nearby.
void textDiffCleanupSemanticLossless(Pieces &pieces)
{
    qsizetype pointer = 1;
    while (pointer < pieces.size() - 1) {
        if (pieces[pointer - 1].op == Op::equal && pieces[pointer + 1].op == Op::equal) {
            QString equality1 = pieces[pointer - 1].text;
            QString edit = pieces[pointer].text;
            QString equality2 = pieces[pointer + 1].text;
            const qsizetype offset = commonSuffix(equality1, edit);
            if (offset > 0) {
                const QString common = edit.right(offset);
                equality1.chop(offset);
                edit = common + edit.left(edit.size() - offset);
                equality2 = common + equality2;
            }
            QString bestEquality1 = equality1;
            QString bestEdit = edit;
            QString bestEquality2 = equality2;
            int bestScore = textDiffBoundaryScore(equality1, edit) + textDiffBoundaryScore(edit, equality2);
            int slide = 0;
            while (!edit.isEmpty() && !equality2.isEmpty() && edit.front() == equality2.front()
                   && slide++ < kTextDiffMaxSlide) {
                equality1 += edit.front();
                edit = edit.mid(1) + equality2.front();
                equality2 = equality2.mid(1);
                const int score = textDiffBoundaryScore(equality1, edit) + textDiffBoundaryScore(edit, equality2);
                if (score >= bestScore) {
                    bestScore = score;
                    bestEquality1 = equality1;
                    bestEdit = edit;
                    bestEquality2 = equality2;
                }
            }
            if (pieces[pointer - 1].text != bestEquality1) {
                if (!bestEquality1.isEmpty()) {
                    pieces[pointer - 1].text = bestEquality1;
                } else {
                    pieces.removeAt(pointer - 1);
                    --pointer;
                }
                pieces[pointer].text = bestEdit;
                if (!bestEquality2.isEmpty()) {
                    pieces[pointer + 1].text = bestEquality2;
                } else {
                    pieces.removeAt(pointer + 1);
                    --pointer;
                }
            }
        }
        ++pointer;
    }
}

} // namespace

qsizetype commonPrefix(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const QChar *pa = a.data();
    const QChar *pb = b.data();
    if (pa == pb) return n;
    qsizetype i = 0;
    while (i + kTextDiffCompareBlock <= n && std::memcmp(pa + i, pb + i, kTextDiffCompareBlock * sizeof(QChar)) == 0)
        i += kTextDiffCompareBlock;
    while (i < n && pa[i] == pb[i]) ++i;
    return i;
}

qsizetype commonSuffix(QStringView a, QStringView b, qsizetype floor)
{
    const qsizetype limit = std::max<qsizetype>(0, std::min(a.size(), b.size()) - std::max<qsizetype>(0, floor));
    const QChar *ea = a.data() + a.size();
    const QChar *eb = b.data() + b.size();
    if (ea == eb) return limit;
    qsizetype k = 0;
    while (k + kTextDiffCompareBlock <= limit
           && std::memcmp(ea - k - kTextDiffCompareBlock, eb - k - kTextDiffCompareBlock,
                          kTextDiffCompareBlock * sizeof(QChar)) == 0)
        k += kTextDiffCompareBlock;
    while (k < limit && ea[-k - 1] == eb[-k - 1]) ++k;
    return k;
}

void cleanupMerge(QList<Piece> &pieces)
{
    pieces.append(Piece{Op::equal, QString()});
    qsizetype pointer = 0;
    int countDelete = 0, countInsert = 0;
    QString textDelete, textInsert;
    while (pointer < pieces.size()) {
        switch (pieces[pointer].op) {
        case Op::insert:
            ++countInsert;
            textInsert += pieces[pointer].text;
            ++pointer;
            break;
        case Op::remove:
            ++countDelete;
            textDelete += pieces[pointer].text;
            ++pointer;
            break;
        case Op::equal:
            if (countDelete + countInsert > 1) {
                if (countDelete != 0 && countInsert != 0) {
                    // Text common to both sides of the edit moves out of it.
                    qsizetype common = commonPrefix(textInsert, textDelete);
                    if (common != 0) {
                        const qsizetype before = pointer - countDelete - countInsert - 1;
                        if (before >= 0 && pieces[before].op == Op::equal) {
                            pieces[before].text += textInsert.left(common);
                        } else {
                            pieces.prepend(Piece{Op::equal, textInsert.left(common)});
                            ++pointer;
                        }
                        textInsert = textInsert.mid(common);
                        textDelete = textDelete.mid(common);
                    }
                    common = commonSuffix(textInsert, textDelete);
                    if (common != 0) {
                        pieces[pointer].text = textInsert.right(common) + pieces[pointer].text;
                        textInsert.chop(common);
                        textDelete.chop(common);
                    }
                }
                pointer -= countDelete + countInsert;
                pieces.remove(pointer, countDelete + countInsert);
                if (!textDelete.isEmpty()) pieces.insert(pointer++, Piece{Op::remove, textDelete});
                if (!textInsert.isEmpty()) pieces.insert(pointer++, Piece{Op::insert, textInsert});
                ++pointer;
            } else if (pointer != 0 && pieces[pointer - 1].op == Op::equal) {
                pieces[pointer - 1].text += pieces[pointer].text;
                pieces.removeAt(pointer);
            } else {
                ++pointer;
            }
            countInsert = countDelete = 0;
            textDelete.clear();
            textInsert.clear();
            break;
        }
    }
    // Neighbouring equalities (left by an edit that vanished) join; empty pieces go.
    textDiffJoinNeighbours(pieces);

    // A single edit between two equalities that repeats one of them moves over it, which
    // may leave two equalities side by side: then once more.
    bool changes = false;
    pointer = 1;
    while (pointer < pieces.size() - 1) {
        const Piece &previous = pieces[pointer - 1];
        const Piece &next = pieces[pointer + 1];
        if (previous.op == Op::equal && next.op == Op::equal) {
            const QString edit = pieces[pointer].text;
            if (edit.endsWith(previous.text)) {
                const QString before = previous.text;
                pieces[pointer].text = before + edit.left(edit.size() - before.size());
                pieces[pointer + 1].text = before + pieces[pointer + 1].text;
                pieces.removeAt(pointer - 1);
                changes = true;
            } else if (edit.startsWith(next.text)) {
                const QString after = next.text;
                pieces[pointer - 1].text += after;
                pieces[pointer].text = edit.mid(after.size()) + after;
                pieces.removeAt(pointer + 1);
                changes = true;
            }
        }
        ++pointer;
    }
    if (changes) cleanupMerge(pieces);
}

void cleanupSemantic(QList<Piece> &pieces)
{
    bool changes = false;
    QList<qsizetype> equalities;
    QString lastEquality;
    qsizetype pointer = 0;
    qsizetype insertions1 = 0, deletions1 = 0, insertions2 = 0, deletions2 = 0;
    while (pointer < pieces.size()) {
        if (pieces[pointer].op == Op::equal) {
            equalities.append(pointer);
            insertions1 = insertions2;
            deletions1 = deletions2;
            insertions2 = deletions2 = 0;
            lastEquality = pieces[pointer].text;
        } else {
            if (pieces[pointer].op == Op::insert) insertions2 += pieces[pointer].text.size();
            else deletions2 += pieces[pointer].text.size();
            // An equality no longer than the edits on either side of it reads better as
            // part of them.
            if (!lastEquality.isEmpty() && lastEquality.size() <= std::max(insertions1, deletions1)
                && lastEquality.size() <= std::max(insertions2, deletions2)) {
                const qsizetype at = equalities.back();
                pieces.insert(at, Piece{Op::remove, lastEquality});
                pieces[at + 1].op = Op::insert;
                equalities.removeLast();
                if (!equalities.isEmpty()) equalities.removeLast();
                pointer = equalities.isEmpty() ? -1 : equalities.back();
                insertions1 = deletions1 = insertions2 = deletions2 = 0;
                lastEquality.clear();
                changes = true;
            }
        }
        ++pointer;
    }
    if (changes) cleanupMerge(pieces);
    textDiffCleanupSemanticLossless(pieces);

    // A deletion and an insertion that overlap: the overlap is common text.
    pointer = 1;
    while (pointer < pieces.size()) {
        if (pieces[pointer - 1].op == Op::remove && pieces[pointer].op == Op::insert) {
            const QString deletion = pieces[pointer - 1].text;
            const QString insertion = pieces[pointer].text;
            if (std::min(deletion.size(), insertion.size()) <= kTextDiffMaxOverlapScan) {
                const qsizetype overlap1 = textDiffCommonOverlap(deletion, insertion);
                const qsizetype overlap2 = textDiffCommonOverlap(insertion, deletion);
                if (overlap1 >= overlap2) {
                    if (overlap1 * 2 >= deletion.size() || overlap1 * 2 >= insertion.size()) {
                        pieces.insert(pointer, Piece{Op::equal, insertion.left(overlap1)});
                        pieces[pointer - 1].text = deletion.left(deletion.size() - overlap1);
                        pieces[pointer + 1].text = insertion.mid(overlap1);
                        ++pointer;
                    }
                } else if (overlap2 * 2 >= deletion.size() || overlap2 * 2 >= insertion.size()) {
                    pieces.insert(pointer, Piece{Op::equal, deletion.left(overlap2)});
                    pieces[pointer - 1] = Piece{Op::insert, insertion.left(insertion.size() - overlap2)};
                    pieces[pointer + 1] = Piece{Op::remove, deletion.mid(overlap2)};
                    ++pointer;
                }
            }
            ++pointer;
        }
        ++pointer;
    }
    // An overlap that took a whole side, or an equality the slide used up, leaves an empty
    // piece or two edits of one kind side by side.
    textDiffJoinNeighbours(pieces);
}

Result diff(const QString &oldText, const QString &newText, std::optional<Deadline> deadline)
{
    TextDiffRun run{deadline};
    Result result;
    result.pieces = textDiffMain(oldText, newText, true, run);
    cleanupSemantic(result.pieces);
    result.timedOut = run.timedOut;
    return result;
}

QCoro::Task<Result> diffInWorker(QString oldText, QString newText, int timeoutMs)
{
    auto result = std::make_shared<Result>();
    const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    QCoro::Task<void> work = core::runInWorker([result, oldText, newText, deadline] {
        *result = diff(oldText, newText, deadline);
    });
    co_await std::move(work);
    co_return *result;
}

QString oldTextOf(const QList<Piece> &pieces)
{
    QString text;
    for (const Piece &piece : pieces)
        if (piece.op != Op::insert) text += piece.text;
    return text;
}

QString newTextOf(const QList<Piece> &pieces)
{
    QString text;
    for (const Piece &piece : pieces)
        if (piece.op != Op::remove) text += piece.text;
    return text;
}

} // namespace TextDiff
