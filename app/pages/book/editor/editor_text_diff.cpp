/*
 * Compares and splices texts around one replaced range. The free functions work on built strings,
 * while `Splice` reads the new text through `at` and skips the parts both texts are known to
 * share.
 */
#include "pages/book/editor/editor_text_diff.h"

#include "core/text_diff.h"

#include <algorithm>

namespace EditorTextDiff {

qsizetype commonPrefix(QStringView a, QStringView b)
{
    return core::TextDiff::commonPrefix(a, b);
}

qsizetype commonSuffix(QStringView a, QStringView b, qsizetype floor)
{
    return core::TextDiff::commonSuffix(a, b, floor);
}

QString spliced(const QString &text, qsizetype from, qsizetype to, QStringView insert)
{
    constexpr qsizetype kGranule = 64 * 1024;
    const qsizetype size = text.size() - (to - from) + insert.size();
    QString out;
    // A result of 100000 units reserves 131072, two granules; smaller results below one granule
    // reserve their exact size.
    if (size >= kGranule) out.reserve((size / kGranule + 1) * kGranule);
    else out.reserve(size);
    out.append(QStringView(text).left(from));
    out.append(insert);
    out.append(QStringView(text).mid(to));
    return out;
}

QString Splice::mid(qsizetype position, qsizetype n) const
{
    QString out;
    out.reserve(n);
    for (qsizetype i = position; i < position + n; ++i) out.append(at(i));
    return out;
}

qsizetype Splice::commonSuffix(qsizetype floor) const
{
    const qsizetype oldLength = oldSize();
    const qsizetype newLength = size();
    const qsizetype limit = std::max<qsizetype>(0, std::min(oldLength, newLength) - std::max<qsizetype>(0, floor));
    // Both texts end in old[to, end).
    qsizetype k = std::min(limit, oldLength - to);
    while (k < limit && oldText[oldLength - 1 - k] == at(newLength - 1 - k)) ++k;
    return k;
}

Splice::Ends Splice::ends() const
{
    // Inserting "a" at 1 in "aab" gives prefix 2; that leaves the suffix at most 3 - 2 = 1, so the
    // repeated letter is not counted twice.
    const qsizetype shortest = std::min(oldSize(), size());
    // Both texts start with old[0, from).
    qsizetype p = std::min(from, shortest);
    while (p < shortest && oldText[p] == at(p)) ++p;
    return {p, commonSuffix(p)};
}

} // namespace EditorTextDiff
