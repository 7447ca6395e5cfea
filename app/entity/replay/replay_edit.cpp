#include "entity/replay/replay_entities.h"

#include "core/text_diff.h"
#include "utils/format_error.h"
#include "utils/string_util.h"

#include <algorithm>
#include <cstring>

namespace {

bool isLowSurrogateUnit(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The number of equal trailing code units of a[0, aEnd) and b[0, bEnd), at most `limit`.
qsizetype replayCommonSuffix(const char16_t *a, qsizetype aEnd, const char16_t *b, qsizetype bEnd, qsizetype limit)
{
    constexpr qsizetype kBlock = 64;
    qsizetype n = 0;
    while (n + kBlock <= limit
           && std::memcmp(a + aEnd - n - kBlock, b + bEnd - n - kBlock, kBlock * sizeof(char16_t)) == 0)
        n += kBlock;
    while (n < limit && a[aEnd - n - 1] == b[bEnd - n - 1]) ++n;
    return n;
}

} // namespace

ReplayEdit ReplayEdit::between(const ReplayFrame &before, const ReplayFrame &after, qint64 sequence)
{
    const QString &oldText = before.content;
    const QString &newText = after.content;
    const auto *a = reinterpret_cast<const char16_t *>(oldText.utf16());
    const auto *b = reinterpret_cast<const char16_t *>(newText.utf16());
    const qsizetype oldLength = oldText.size();
    const qsizetype newLength = newText.size();

    // The editor compared this pair a moment ago: the answer is remembered.
    const core::TextDiff::Ends ends = core::TextDiff::commonEnds(oldText, newText);
    qsizetype start = ends.prefix;
    qsizetype shared = ends.suffix;
    if (start > 0 && start < oldLength && isLowSurrogateUnit(a[start])) {
        --start;
        shared = replayCommonSuffix(a, oldLength, b, newLength, std::min(oldLength, newLength) - start);
    }
    qsizetype endBefore = oldLength - shared;
    qsizetype endAfter = newLength - shared;
    if (endBefore < oldLength && endBefore > start && isLowSurrogateUnit(a[endBefore])) {
        ++endBefore;
        ++endAfter;
    }

    return spanning(before, after, sequence, start, endAfter, oldText.mid(start, endBefore - start),
                    newText.mid(start, endAfter - start));
}

ReplayEdit ReplayEdit::spanning(const ReplayFrame &before, const ReplayFrame &after, qint64 sequence, qint64 start,
                                qint64 endAfter, QString removed, QString inserted)
{
    ReplayEdit edit;
    edit.sequence = sequence;
    edit.time = after.time;
    edit.start = start;
    edit.removed = std::move(removed);
    edit.inserted = std::move(inserted);
    if (before.title != after.title) {
        edit.titleBefore = before.title;
        edit.titleAfter = after.title;
    }
    edit.caretBefore = before.caretOffset;
    edit.caretAfter = after.caretOffset < 0 ? endAfter : after.caretOffset;
    edit.wordsBefore = before.wordCount;
    edit.wordsAfter = before.wordCount + StringUtil::getTextContentCount(edit.inserted)
        - StringUtil::getTextContentCount(edit.removed);
    return edit;
}

ReplayFrame ReplayEdit::apply(const ReplayFrame &frame, bool backwards, std::optional<qint64> previousTime) const
{
    const QString &expected = backwards ? inserted : removed;
    const QString &replacement = backwards ? removed : inserted;
    const QString &text = frame.content;
    if (start < 0 || start + expected.size() > text.size()
        || QStringView(text).mid(start, expected.size()) != QStringView(expected))
        throw FormatError(QStringLiteral("这段回放数据不完整，无法还原正文"));
    ReplayFrame next =
        frameWithoutText(frame, text.size() - expected.size() + replacement.size(), backwards, previousTime);
    next.content = text;
    next.content.replace(start, expected.size(), replacement);
    return next;
}

ReplayFrame ReplayEdit::frameWithoutText(const ReplayFrame &frame, qsizetype textLength, bool backwards,
                                         std::optional<qint64> previousTime) const
{
    const std::optional<QString> &titleToCheck = backwards ? titleAfter : titleBefore;
    if (titleToCheck && *titleToCheck != frame.title) throw FormatError(QStringLiteral("回放标题记录不连续"));
    ReplayFrame next;
    const std::optional<QString> &newTitle = backwards ? titleBefore : titleAfter;
    next.title = newTitle ? *newTitle : frame.title;
    next.caretOffset = std::clamp<qint64>(backwards ? caretBefore : caretAfter, 0, textLength);
    next.wordCount = backwards ? wordsBefore : wordsAfter;
    next.time = backwards ? previousTime.value_or(frame.time) : time;
    return next;
}
