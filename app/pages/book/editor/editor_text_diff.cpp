#include "pages/book/editor/editor_text_diff.h"

#include <algorithm>
#include <cstring>

namespace EditorTextDiff {

namespace {
constexpr qsizetype kCompareBlockUnits = 256;
}

qsizetype commonPrefix(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const QChar *pa = a.data();
    const QChar *pb = b.data();
    if (pa == pb) return n;
    qsizetype i = 0;
    while (i + kCompareBlockUnits <= n && std::memcmp(pa + i, pb + i, kCompareBlockUnits * sizeof(QChar)) == 0) i += kCompareBlockUnits;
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
    while (k + kCompareBlockUnits <= limit && std::memcmp(ea - k - kCompareBlockUnits, eb - k - kCompareBlockUnits, kCompareBlockUnits * sizeof(QChar)) == 0)
        k += kCompareBlockUnits;
    while (k < limit && ea[-k - 1] == eb[-k - 1]) ++k;
    return k;
}

QString spliced(const QString &text, qsizetype from, qsizetype to, QStringView insert)
{
    constexpr qsizetype kGranule = 64 * 1024;
    const qsizetype size = text.size() - (to - from) + insert.size();
    QString out;
    if (size >= kGranule) out.reserve((size / kGranule + 1) * kGranule);
    else out.reserve(size);
    out.append(QStringView(text).left(from));
    out.append(insert);
    out.append(QStringView(text).mid(to));
    return out;
}

} // namespace EditorTextDiff
