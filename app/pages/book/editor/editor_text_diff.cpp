#include "pages/book/editor/editor_text_diff.h"

#include "core/text_diff.h"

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
    if (size >= kGranule) out.reserve((size / kGranule + 1) * kGranule);
    else out.reserve(size);
    out.append(QStringView(text).left(from));
    out.append(insert);
    out.append(QStringView(text).mid(to));
    return out;
}

} // namespace EditorTextDiff
