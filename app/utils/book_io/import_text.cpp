/*
 * Trims by narrowing a view and copies characters only where a QString must be returned; the views
 * point into the caller's text, which must outlive them.
 */
#include "utils/book_io/import_text.h"
#include "utils/text_file_util.h"

QStringView ImportText::trimmedStart(QStringView text)
{
    qsizetype begin = 0;
    while (begin < text.size() && isWhiteSpace(text.at(begin))) ++begin;
    return text.sliced(begin);
}

QStringView ImportText::trimmed(QStringView text)
{
    text = trimmedStart(text);
    // White space alone has left an empty view by now, so the backward scan stops at once.
    qsizetype end = text.size();
    while (end > 0 && isWhiteSpace(text.at(end - 1))) --end;
    return text.first(end);
}

QString ImportText::trim(const QString &text)
{
    const QStringView view = trimmed(text);
    if (view.size() == text.size()) return text; // shares the data
    return view.toString();
}

bool ImportText::isBlank(QStringView text)
{
    return trimmedStart(text).isEmpty();
}

QStringList ImportText::lines(const QString &text)
{
    return TextFileUtil::normalizeLineEnds(text).split(u'\n');
}
