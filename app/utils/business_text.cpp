/*
 * Measures a text in three units and turns a broken limit into a message. validate checks visible
 * characters first and then hands over to validateStorage, which checks code points before bytes,
 * so the first broken limit gives the message. Each limit is widened to the original's size in the
 * same unit.
 */
#include "utils/business_text.h"

#include "utils/string_util.h"

#include <QTextBoundaryFinder>

#include <algorithm>

qsizetype BusinessText::length(const QString &text)
{
    if (text.isEmpty()) return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The finder starts at 0, so each boundary closes one cluster, the last at the text's end.
    qsizetype clusters = 0;
    while (finder.toNextBoundary() != -1) ++clusters;
    return clusters;
}

qsizetype BusinessText::bytes(const QString &text)
{
    // Counted without encoding: 1 byte below U+0080, 2 below U+0800, 4 for a
    // surrogate pair, 3 for every other unit (a lone surrogate is encoded as the
    // three-byte replacement character).
    qsizetype total = 0;
    const auto *data = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype size = text.size();
    // "a中😀" gives 1 + 3 + 4 = 8; the pair's second unit is skipped, or it would add 3 more.
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i];
        if (c < 0x80) {
            total += 1;
        } else if (c < 0x800) {
            total += 2;
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < size && data[i + 1] >= 0xDC00 && data[i + 1] <= 0xDFFF) {
            total += 4;
            ++i;
        } else {
            total += 3;
        }
    }
    return total;
}

qsizetype BusinessText::codePoints(const QString &text)
{
    return StringUtil::getRuneLength(text);
}

std::optional<QString> BusinessText::validate(const QString &text, int maxLength, const QString &label,
                                              const std::optional<QString> &storageKey,
                                              const std::optional<QString> &original)
{
    // With a limit of 10 and an original of 12, a text of 12 passes and 13 is refused, while the
    // message still names 10.
    const qsizetype allowed = std::max<qsizetype>(maxLength, original ? length(*original) : 0);
    if (length(text) > allowed)
        return label + QStringLiteral("最多") + QString::number(maxLength) + QStringLiteral("个可见字符");
    return validateStorage(text, label, storageKey, original);
}

std::optional<QString> BusinessText::validateStorage(const QString &text, const QString &label,
                                                     const std::optional<QString> &storageKey,
                                                     const std::optional<QString> &original)
{
    const BusinessTextStorage limits = BusinessTextStorage::forKey(storageKey);
    // A maxCodePoints of zero or less means no code point limit; the byte check has no such
    // exception.
    if (limits.maxCodePoints > 0
        && codePoints(text) > std::max<qsizetype>(limits.maxCodePoints, original ? codePoints(*original) : 0))
        return label + QStringLiteral("包含过多组合字符，超过存储容量，原文未被截断");
    if (bytes(text) > std::max<qsizetype>(limits.maxUtf8Bytes, original ? bytes(*original) : 0))
        return label + QStringLiteral("超过存储容量，原文未被截断");
    return std::nullopt;
}
