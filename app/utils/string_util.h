#pragma once

// Text helpers that must count the same everywhere: the word count shown in the
// editor, the statistics, the plans, the writing rooms and the pet all come from
// getTextContentCount.

#include <QString>
#include <QStringView>

#include <optional>

class StringUtil {
public:
    // The word count: UTF-16 code units other than line feed, carriage return, space
    // and ideographic space (U+3000). A surrogate pair counts 2, a tab 1.
    static qsizetype getTextContentCount(QStringView text);
    // The word count of the code units in [start, end). Throws std::out_of_range
    // unless 0 <= start <= end <= text length.
    static qsizetype getTextContentCountInRange(QStringView text, qsizetype start, qsizetype end);

    // The number of code points (a surrogate pair is one; a lone surrogate is one).
    static qsizetype getRuneLength(QStringView text);
    // The first n code points: "" when n < 1, the text itself when n reaches its length.
    static QString splitStringAtRuneLength(const QString &text, qsizetype n);
    static QString limitStringLength(const QString &text, qsizetype n) { return splitStringAtRuneLength(text, n); }

    // With 11 or more code units, the units at indexes 3..7 become "*****"
    // (13812345678 -> 138*****678); shorter texts are returned unchanged.
    static QString concealMobile(const QString &text);

    static bool isNotEmpty(const QString &text) { return !text.isEmpty(); }
    static bool isNotEmpty(const std::optional<QString> &text) { return text && !text->isEmpty(); }
};
