/*
 * Checks text edits against the exact text they were made for, applies them, and moves the others
 * along once one has been applied. Offsets count UTF-16 units, as QString does, and an edit's end
 * is exclusive. The functions keep no state between calls. apply validates its input itself, while
 * remaining relies on a list that has passed validate, because its shift is right only for edits
 * that do not overlap.
 */
#include "data/correction/correction_edits.h"

#include "vrek_onnxruntime/sha256.h"

#include <QLocale>
#include <QSet>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

[[noreturn]] void refuseCorrectionEdits()
{
    throw CorrectionFormatError(QString::fromUtf8(CorrectionEdits::kMismatch));
}

} // namespace

bool CorrectionEdits::isWellFormed(const QString &text)
{
    const qsizetype n = text.size();
    const char16_t *units = reinterpret_cast<const char16_t *>(text.utf16());
    constexpr qsizetype kBlock = 256;
    qsizetype i = 0;
    while (i < n) {
        // A chapter rarely holds a surrogate: a block without one is passed over in a
        // scan the compiler vectorises; only a block with one is walked unit by unit.
        const qsizetype end = std::min(n, i + kBlock);
        bool surrogate = false;
        // The mask keeps the top five bits, so both halves of a pair match: 0xDC12 gives 0xD800
        // just as 0xD83D does.
        for (qsizetype j = i; j < end; ++j) surrogate |= (units[j] & 0xF800) == 0xD800;
        if (!surrogate) {
            i = end;
            continue;
        }
        for (; i < end; ++i) {
            const char16_t c = units[i];
            if ((c & 0xFC00) == 0xD800) {
                // The look-ahead is bounded by the text, not the block. With a high half at 255
                // and its low half at 256, the loop leaves i at 257, where the next block begins.
                if (i + 1 >= n || (units[i + 1] & 0xFC00) != 0xDC00) return false;
                ++i; // the pair may close past this block: the next one starts after it
            } else if ((c & 0xFC00) == 0xDC00) {
                return false;
            }
        }
    }
    return true;
}

void CorrectionEdits::unicode(const QString &text)
{
    if (!isWellFormed(text)) throw CorrectionFormatError(QString::fromUtf8(kInvalidUnicode));
}

bool CorrectionEdits::boundary(const QString &text, qint64 offset)
{
    if (offset < 0 || offset > text.size()) return false;
    if (offset == 0 || offset == text.size()) return true;
    // In a text of a letter, a surrogate pair and a letter, offsets 0, 1, 3 and 4 pass and 2 is
    // refused.
    return !(text.at(offset - 1).isHighSurrogate() && text.at(offset).isLowSurrogate());
}

QList<CorrectionEditEntity> CorrectionEdits::validate(const QString &text, const QList<CorrectionEditEntity> &edits)
{
    unicode(text);
    // Sorted through their places, so each edit is copied once, into the answer.
    std::vector<qsizetype> order(size_t(edits.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    const auto before = [&edits](qsizetype x, qsizetype y) {
        const CorrectionEditEntity &a = edits[x];
        const CorrectionEditEntity &b = edits[y];
        return a.start != b.start ? a.start < b.start : a.end < b.end;
    };
    if (!std::is_sorted(order.begin(), order.end(), before)) std::stable_sort(order.begin(), order.end(), before);
    QSet<QString> seen;
    seen.reserve(edits.size());
    QList<CorrectionEditEntity> sorted;
    sorted.reserve(edits.size());
    const CorrectionEditEntity *previous = nullptr;
    for (const qsizetype index : order) {
        const CorrectionEditEntity &edit = edits[index];
        unicode(edit.replacement);
        // A set does not grow when it is given an id it already holds, so an unchanged size
        // reveals a duplicate.
        const qsizetype known = seen.size();
        if (edit.id.isEmpty()) refuseCorrectionEdits();
        seen.insert(edit.id);
        if (seen.size() == known) refuseCorrectionEdits();
        // Must come before the comparison below, because mid clamps an out-of-range position
        // instead of failing.
        if (!boundary(text, edit.start) || !boundary(text, edit.end)) refuseCorrectionEdits();
        if (edit.end < edit.start) refuseCorrectionEdits();
        if (QStringView(text).mid(edit.start, edit.end - edit.start) != QStringView(edit.original))
            refuseCorrectionEdits();
        if (edit.original == edit.replacement) refuseCorrectionEdits();
        // After [0,3), an edit [3,5) passes and [2,5) is refused as an overlap. Two insertions at
        // 4 do not overlap, but they share a start, which leaves their order open, so they are
        // refused too.
        if (previous && (edit.start < previous->end || edit.start == previous->start)) refuseCorrectionEdits();
        // Points into the caller's list, not into sorted, so appending cannot invalidate it.
        previous = &edit;
        sorted.append(edit);
    }
    return sorted;
}

QString CorrectionEdits::hash(const QString &text)
{
    // The program's one SHA-256 (OpenSSL's, on the CPU's SHA instructions), fed the UTF-8
    // bytes in slices: no copy of the whole chapter is made, and a slice never ends
    // between the halves of a pair, so the bytes are those of the whole text at once
    // (a lone surrogate becomes U+FFFD either way).
    constexpr qsizetype kSlice = 32 * 1024;
    vrek::Sha256 digest;
    const QStringView all(text);
    QByteArray bytes;
    for (qsizetype from = 0; from < all.size();) {
        qsizetype length = std::min(kSlice, all.size() - from);
        // A shortened slice leaves its high half to open the next one. It still holds 32767 units,
        // so the loop always advances.
        if (from + length < all.size() && all[from + length - 1].isHighSurrogate()) --length;
        bytes = all.sliced(from, length).toUtf8();
        digest.add(bytes.constData(), bytes.size());
        from += length;
    }
    return QString::fromLatin1(digest.hex());
}

QString CorrectionEdits::apply(const QString &text, const QList<CorrectionEditEntity> &edits)
{
    const QList<CorrectionEditEntity> sorted = validate(text, edits);
    qsizetype size = text.size();
    // Gives the exact final length. For "abcdef" with [1,3) becoming "X" and "YY" inserted at 4,
    // it is 6 - 1 + 2 = 7, the length of "aXdYYef".
    for (const CorrectionEditEntity &edit : sorted) size += edit.replacement.size() - (edit.end - edit.start);
    QString out;
    out.reserve(size);
    qsizetype from = 0;
    for (const CorrectionEditEntity &edit : sorted) {
        out.append(QStringView(text).mid(from, edit.start - from));
        out.append(edit.replacement);
        from = edit.end;
    }
    out.append(QStringView(text).mid(from));
    return out;
}

QList<CorrectionEditEntity> CorrectionEdits::remaining(const QList<CorrectionEditEntity> &validated,
                                                       const CorrectionEditEntity &applied)
{
    // Replacing [2,5) with one unit gives 1 + 2 - 5 = -2, so an edit at [8,9) moves to [6,7).
    // Edits that start before the applied end lie wholly in front of it and keep their offsets.
    const qint64 delta = applied.replacement.size() + applied.start - applied.end;
    QList<CorrectionEditEntity> rest;
    rest.reserve(validated.size());
    for (const CorrectionEditEntity &edit : validated) {
        if (edit.id == applied.id) continue;
        CorrectionEditEntity copy = edit;
        if (copy.start >= applied.end) {
            copy.start += delta;
            copy.end += delta;
        }
        rest.append(copy);
    }
    return rest;
}

qint64 CorrectionEdits::codePoints(const QString &text)
{
    const qsizetype n = text.size();
    const QChar *units = text.constData();
    qint64 count = 0;
    // A full pair counts once and a lone half counts as one, so a letter followed by a pair gives
    // 2.
    for (qsizetype i = 0; i < n; ++i, ++count)
        if (units[i].isHighSurrogate() && i + 1 < n && units[i + 1].isLowSurrogate()) ++i;
    return count;
}

QString correctionTextLimitMessage(qint64 actual, qint64 limit, const QString &tierName)
{
    // The locale is fixed, so 12345 reads 12,345 on every system. Callers pass an actual count
    // above the limit: 12345 against 10000 reports 2,345 over.
    static const QLocale grouping(QLocale::English, QLocale::UnitedStates);
    return QStringLiteral("当前正文 ") + grouping.toString(actual) + QStringLiteral(" 字符，超过“") + tierName
           + QStringLiteral("”单篇 ") + grouping.toString(limit) + QStringLiteral(" 字符上限，超出 ")
           + grouping.toString(actual - limit) + QStringLiteral(" 字符。请缩减正文或拆分章节后重试。");
}
