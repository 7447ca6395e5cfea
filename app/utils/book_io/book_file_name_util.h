#pragma once

// File names made from what an author typed (book names, titles) or from ids.

#include <QString>

class BookFileNameUtil {
public:
    static constexpr qsizetype kMaxLength = 80; // UTF-16 code units

    // The text trimmed, with < > : " / \ | ? * and the control characters U+0000 to
    // U+001F replaced by "_", trailing dots and spaces removed, trimmed again and cut
    // to its first kMaxLength units (never inside a surrogate pair); `fallback` when
    // nothing is left.
    static QString sanitize(const QString &text, const QString &fallback = {});

    // ImportText::trim, the one trim of imported and typed texts (white space and U+FEFF
    // at both ends); kept here for the callers that check titles beside file names.
    static QString trim(const QString &text);
};
