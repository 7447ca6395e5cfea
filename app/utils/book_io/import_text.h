#pragma once

// Plain-text rules shared by everything that reads an author's text from outside (book
// and chapter import, the chapter split): one notion of white space, of a blank line
// and of a line end.

#include <QString>
#include <QStringList>
#include <QStringView>

class ImportText {
public:
    // The longest text an import takes in, in UTF-16 code units: as many as the longest
    // text file the imports accept can give (each of its 20,971,520 bytes gives at most
    // one). A Word document, whose text is not bounded by its file's size, stops here.
    static constexpr qsizetype kMaxImportTextLength = 20'971'520;

    // Unicode White_Space (U+3000 included) or U+FEFF: a byte-order mark left inside a
    // text is as invisible as a space.
    static bool isWhiteSpace(QChar c) { return c.isSpace() || c.unicode() == 0xFEFF; }

    // Without white space at both ends.
    static QString trim(const QString &text);
    static QStringView trimmed(QStringView text);
    // Without white space at the start only.
    static QStringView trimmedStart(QStringView text);
    // Nothing but white space (or nothing at all).
    static bool isBlank(QStringView text);

    // The text with normalised line ends (TextFileUtil::normalizeLineEnds), split at every LF (an empty text is one empty
    // line).
    static QStringList lines(const QString &text);
};
