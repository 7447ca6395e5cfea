/*
 * Turns typed text into a file name by replacing forbidden characters, stripping the end and
 * cutting to length, in that order.
 */
#include "utils/book_io/book_file_name_util.h"

#include "utils/book_io/import_text.h"

namespace {

bool isForbiddenInFileName(QChar c)
{
    if (c.unicode() <= 0x1F) return true;
    switch (c.unicode()) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '/':
    case '\\':
    case '|':
    case '?':
    case '*':
        return true;
    default:
        return false;
    }
}

} // namespace

QString BookFileNameUtil::trim(const QString &text)
{
    return ImportText::trim(text);
}

QString BookFileNameUtil::sanitize(const QString &text, const QString &fallback)
{
    QString s = ImportText::trim(text);
    for (QChar &c : s) {
        if (isForbiddenInFileName(c)) c = QLatin1Char('_');
    }
    qsizetype end = s.size();
    while (end > 0 && (s.at(end - 1) == QLatin1Char('.') || s.at(end - 1) == QLatin1Char(' '))) --end;
    // Removing a dot can uncover other white space, such as an ideographic space before it, so the
    // text is trimmed once more.
    s = ImportText::trim(s.left(end));
    if (s.size() > kMaxLength) {
        qsizetype keep = kMaxLength;
        // Half a surrogate pair is no character at all; the file system would get "?".
        if (s.at(keep - 1).isHighSurrogate()) --keep;
        s.truncate(keep);
    }
    // The fallback is returned as given; none of the steps above are applied to it.
    return s.isEmpty() ? fallback : s;
}
