#pragma once

// A regular expression written with the ECMAScript meaning, run by QRegularExpression.
// PCRE reads the same text differently in a few places that matter for Chinese text:
// its "\s" knows neither U+3000 nor U+FEFF, its "." stops only at LF, its "$" also
// matches before a final LF, and "\u3000" is no escape at all. The pattern is rewritten
// once, when the object is made, with explicit classes:
//   \s  every Unicode white-space character (U+3000, U+2028, U+0085 ...) and U+FEFF,
//       the same set ImportText trims;  \S its complement (outside [...] only);
//   \d  the ASCII digits only;  \D its complement (outside [...] only);
//   .   anything but LF, CR, U+2028 and U+2029;
//   $   the end of the text only;
//   \uXXXX  that code unit.
// Everything else (groups, lazy and possessive counts, look-ahead, classes) has the same
// meaning in both. Matching is thread-safe: one object may serve several workers.

#include <QRegularExpression>
#include <QString>
#include <QStringView>

class EcmaRegex {
public:
    enum class Case { sensitive, ignored };

    explicit EcmaRegex(QStringView ecmaPattern, Case letterCase = Case::sensitive);

    // The pattern as QRegularExpression reads it.
    static QString toPcre(QStringView ecmaPattern);

    // False only for a pattern that does not compile (a programming error).
    bool isValid() const { return m_regex.isValid(); }
    const QRegularExpression &regex() const { return m_regex; }

    // The first match anywhere in `subject` (patterns that start with "^" match at the
    // start only). `subject` must outlive the result.
    QRegularExpressionMatch match(QStringView subject) const;
    bool test(QStringView subject) const { return match(subject).hasMatch(); }

private:
    QRegularExpression m_regex;
};
