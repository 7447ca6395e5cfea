/*
 * Holds the text, its selection and the mention ranges, and keeps the three consistent. The insert
 * methods build a whole new value and pass it to setValue, which finds the changed stretch by
 * comparing old and new text, then drops or shifts ranges to match. Ranges stay sorted and each
 * one's text equals the characters it covers. The document, the request form and the length are
 * worked out from this state on demand, and notify tells listeners after each change.
 */
#include "pages/circle/composer/circle_comment_text_controller.h"

#include "core/json/json.h"
#include "entity/circle/circle_author_entity.h"
#include "pages/circle/emoji/circle_comment_emoji.h"
#include "pages/circle/emoji/circle_comment_emoji_catalog.h"
#include "utils/business_text.h"

#include <algorithm>

CircleCommentTextController::CircleCommentTextController()
    : m_supported(CircleCommentEmojiCatalog::allCodes())
{
}

void CircleCommentTextController::setValue(const TextEditingValue &value)
{
    const QString &before = m_value.text;
    const QString &after = value.text;
    // A change of selection alone cannot move a mention, so the comparison is skipped.
    if (before != after && !m_ranges.isEmpty()) {
        // The edit replaced the old stretch [P, O) by the new [P, N).
        const int oldLength = int(before.size());
        const int newLength = int(after.size());
        int prefix = 0;
        const int shorter = std::min(oldLength, newLength);
        while (prefix < shorter && before.at(prefix) == after.at(prefix)) ++prefix;
        int oldEnd = oldLength;
        int newEnd = newLength;
        while (oldEnd > prefix && newEnd > prefix && before.at(oldEnd - 1) == after.at(newEnd - 1)) {
            --oldEnd;
            --newEnd;
        }
        // With "hi @Ann x" and a mention at [3, 7), typing "!" in front gives delta 1 and moves it
        // to [4, 8). Deleting the last "n" gives the old stretch [6, 7), which lies in the
        // mention, so the mention is dropped and its text stays as plain text.
        const int delta = newEnd - oldEnd;
        QList<CircleCommentMentionRange> kept;
        kept.reserve(m_ranges.size());
        for (const CircleCommentMentionRange &range : std::as_const(m_ranges)) {
            CircleCommentMentionRange moved = range;
            if (range.end <= prefix) {
                // before the edit: unchanged
            } else if (range.start < oldEnd) {
                // Text inserted exactly at either edge of a mention does not reach into it: at its
                // end the range stays, at its start it shifts.
                continue; // the edit reached into it
            } else {
                moved = range.shift(delta);
            }
            // Last check of the invariant: a range that does not cover its own text in the new
            // value is dropped.
            if (moved.start < 0 || moved.end > newLength
                || QStringView(after).mid(moved.start, moved.end - moved.start) != moved.text)
                continue;
            kept.append(moved);
        }
        m_ranges = std::move(kept);
    }
    m_value = value;
    notify();
}

std::pair<int, int> CircleCommentTextController::insertionStretch() const
{
    const int length = int(m_value.text.size());
    if (m_value.selectionBase < 0 || m_value.selectionExtent < 0) return {length, length};
    // Base may lie after extent in a backward selection: base 5 and extent 2 give {2, 5}. Clamping
    // keeps both ends within the text.
    const int lowEnd = std::min(m_value.selectionBase, m_value.selectionExtent);
    const int highEnd = std::max(m_value.selectionBase, m_value.selectionExtent);
    const int start = std::clamp(lowEnd, 0, length);
    const int end = std::clamp(highEnd, start, length);
    return {start, end};
}

int CircleCommentTextController::insertText(const QString &text)
{
    const auto [start, end] = insertionStretch();
    TextEditingValue next;
    // Inserting "X" over [1, 3) of "abcd" gives "aXd", with the caret at 2 and a return value of
    // 1.
    next.text = m_value.text.left(start) + text + m_value.text.mid(end);
    next.selectionBase = next.selectionExtent = start + int(text.size());
    setValue(next);
    return start;
}

void CircleCommentTextController::insertEmoji(const CircleCommentEmoji &emoji)
{
    insertText(emoji.token());
}

bool CircleCommentTextController::insertMention(const CircleAuthorEntity &author)
{
    const QString nick = author.nick.value_or(QString()).trimmed();
    if (!author.id || *author.id <= 0 || nick.isEmpty()) return false;
    const qint64 userId = *author.id;
    const auto [selStart, selEnd] = insertionStretch();
    QSet<qint64> users;
    for (const CircleCommentMentionRange &range : std::as_const(m_ranges)) {
        // Mentions the insertion will replace do not count towards the limit. A bare caret inside
        // a mention counts as overlapping too, since inserting there breaks it.
        const bool overlaps = selStart < range.end && range.start < selEnd;
        if (!overlaps) users.insert(range.userId);
    }
    if (users.size() >= kMaxMentionedUsers && !users.contains(userId)) return false;

    const QString mention = QLatin1Char('@') + nick;
    // Listeners hear twice: here with the new text, and below once the range exists. The trailing
    // space stays outside the mention, so typing on after it leaves the mention whole.
    const int start = insertText(mention + QLatin1Char(' '));
    const int end = start + int(mention.size());
    // setValue places the edit by comparing text alone, so with repeated text a surviving range
    // can sit on the characters just inserted. Removing it keeps ranges from overlapping.
    m_ranges.erase(std::remove_if(m_ranges.begin(), m_ranges.end(),
                                  [&](const CircleCommentMentionRange &r) { return start < r.end && r.start < end; }),
                   m_ranges.end());
    m_ranges.append({start, end, userId, mention});
    std::stable_sort(m_ranges.begin(), m_ranges.end(),
                     [](const CircleCommentMentionRange &a, const CircleCommentMentionRange &b) { return a.start < b.start; });
    notify();
    return true;
}

void CircleCommentTextController::reset()
{
    m_ranges.clear();
    m_value = TextEditingValue();
    m_value.selectionBase = m_value.selectionExtent = 0;
    notify();
}

void CircleCommentTextController::setSupportedEmojiCodes(const QSet<QString> &codes)
{
    m_supported = codes;
    // The codes are an input to document(), so its result can change although the text did not.
    notify();
}

CircleCommentRichContentEntity CircleCommentTextController::document() const
{
    return circleCommentDocument(m_value.text, m_ranges, m_supported);
}

core::Json CircleCommentTextController::requestContent() const
{
    return circleCommentRequestContent(document());
}

int CircleCommentTextController::contentLength() const
{
    qsizetype length = 0;
    QString run;
    // Neighbouring text parts are joined before measuring, so a character split between two parts
    // is not counted twice. Text "hi", an emoji and "@Ann" give 2 + 1 + 4 = 7.
    const auto closeRun = [&] {
        if (!run.isEmpty()) length += BusinessText::length(run);
        run.clear();
    };
    for (const CircleCommentPartEntity &part : document().parts) {
        const QString type = part.type.value_or(QString());
        if (type == QLatin1String("text")) {
            run += part.text.value_or(QString());
            continue;
        }
        closeRun();
        if (type == QLatin1String("emoji")) length += 1;
        else if (type == QLatin1String("mention")) length += BusinessText::length(part.text.value_or(QString()));
    }
    closeRun();
    return int(length);
}

int CircleCommentTextController::addListener(std::function<void()> listener)
{
    const int id = m_nextListener++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void CircleCommentTextController::removeListener(int id)
{
    m_listeners.erase(id);
}

void CircleCommentTextController::notify()
{
    // A listener may remove itself (or another) while they run.
    std::vector<int> ids;
    // Ids are collected first and looked up again before each call, so a listener removed
    // meanwhile is skipped and one added meanwhile waits for the next change.
    for (const auto &[id, _] : m_listeners) ids.push_back(id);
    for (const int id : ids) {
        const auto found = m_listeners.find(id);
        if (found != m_listeners.end() && found->second) found->second();
    }
}
