#include "utils/book_io/book_file_name_util.h"

namespace {

bool isFileNameSpace(QChar c)
{
    return c.isSpace() || c == QChar(0xFEFF);
}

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
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isFileNameSpace(text.at(begin))) ++begin;
    while (end > begin && isFileNameSpace(text.at(end - 1))) --end;
    return text.mid(begin, end - begin);
}

QString BookFileNameUtil::sanitize(const QString &text, const QString &fallback)
{
    QString s = trim(text);
    for (QChar &c : s) {
        if (isForbiddenInFileName(c)) c = QLatin1Char('_');
    }
    qsizetype end = s.size();
    while (end > 0 && (s.at(end - 1) == QLatin1Char('.') || s.at(end - 1) == QLatin1Char(' '))) --end;
    s = trim(s.left(end));
    if (s.size() > kMaxLength) {
        qsizetype keep = kMaxLength;
        // Half a surrogate pair is no character at all; the file system would get "?".
        if (s.at(keep - 1).isHighSurrogate()) --keep;
        s.truncate(keep);
    }
    return s.isEmpty() ? fallback : s;
}
