/*
 * Finds the text an edit added and the last character worth showing from a string. insertedText
 * relies on the selection offsets first and compares the two strings only when those don't fit.
 */
#include "pages/book/effects/typing_effect_text_util.h"

#include <QTextBoundaryFinder>

#include <algorithm>

std::optional<QString> TypingEffectTextUtil::insertedText(const TypingTextValue &previous,
                                                          const TypingTextValue &current)
{
    const int previousLength = int(previous.text.size());
    const int currentLength = int(current.text.size());
    const int previousStart = previous.selectionStart();
    const int previousEnd = previous.selectionEnd();
    if (previous.selectionBase >= 0 && previous.selectionExtent >= 0 && current.isCollapsed()) {
        // Replacing "bc" in "abcd" with "X" gives newEnd = 3 + (3 - 4) = 2, so with the caret at 2
        // the answer is the one unit from 1.
        const int newEnd = previousEnd + (currentLength - previousLength);
        if (newEnd - previousStart > 0 && newEnd == current.selectionExtent && currentLength >= newEnd
            && previousStart <= currentLength)
            return current.text.mid(previousStart, newEnd - previousStart);
    }
    const int shorter = std::min(previousLength, currentLength);
    int prefix = 0;
    while (prefix < shorter && previous.text.at(prefix) == current.text.at(prefix)) ++prefix;
    int suffix = 0;
    // The suffix may not reach into the prefix: for "aa" becoming "aaa" the prefix takes 2, the
    // suffix stays 0 and "a" is returned, where an overlap would report nothing.
    while (suffix < shorter - prefix
           && previous.text.at(previousLength - 1 - suffix) == current.text.at(currentLength - 1 - suffix))
        ++suffix;
    const int end = currentLength - suffix;
    if (end <= prefix) return std::nullopt;
    return current.text.mid(prefix, end - prefix);
}

QString TypingEffectTextUtil::lastVisibleGlyph(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    finder.toEnd();
    const qsizetype end = finder.position();
    const qsizetype start = finder.toPreviousBoundary();
    if (start < 0) return trimmed;
    return trimmed.mid(start, end - start);
}
