/*
 * Compares each new state of the title and body with the last one kept and turns a difference into
 * a step of a segment. capture works from two full texts; after releaseBody has dropped the stored
 * body, captureChange derives the old text from the new one and the removed units. Both call
 * opensSegmentAt before they count the step, then finish in step, which builds the write and makes
 * the new state the last one.
 */
#include "utils/replay_capture.h"

#include "core/clock.h"
#include "utils/business_text_input_formatter.h"
#include "utils/id_util.h"
#include "utils/string_util.h"

#include <algorithm>
#include <functional>

ReplayCapture::ReplayCapture(Clock clock) : m_clock(std::move(clock)), m_reason(ReplayReason::kStarting.toString())
{
}

qint64 ReplayCapture::now() const
{
    return m_clock ? m_clock() : core::Clock::instance().nowMs();
}

void ReplayCapture::reset(std::optional<QString> chapterId, const QString &title, const QString &text, qint64 caret,
                          QStringView reason)
{
    m_chapterId = std::move(chapterId);
    ReplayFrame frame;
    frame.title = title;
    frame.content = text;
    // A caret of -1 becomes 0 here, whereas capture and captureChange keep -1 for a changed text.
    frame.caretOffset = std::clamp<qint64>(caret, 0, text.size());
    frame.wordCount = StringUtil::getTextContentCount(text);
    frame.time = now();
    m_frame = std::move(frame);
    breakSegment(reason);
}

// The step count, byte count and minute stay as they are; the missing id alone makes
// opensSegmentAt start afresh and clear them.
void ReplayCapture::breakSegment(QStringView reason)
{
    m_segmentId.reset();
    m_reason = reason.toString();
}

namespace {

bool isLowSurrogateUnit(QChar c)
{
    return c.isLowSurrogate();
}

// The old body of a change, read from the new one and the removed units.
struct OldBody {
    // Both members are references, so an OldBody must not outlive the text and change it was made
    // from.
    const QString &newText;
    const ReplayBodyChange &change;

    // With new text "abXYf", start 2, newEnd 4 and "cde" removed, the old size is 5 - 2 + 3 = 6,
    // for "abcdef". There oldEnd is 5, so at(5) reads newText[5 - 5 + 4], the "f".
    qsizetype size() const { return newText.size() - (change.newEnd - change.start) + change.removed.size(); }
    QChar at(qsizetype i) const
    {
        if (i < change.start) return newText[i];
        if (i < change.oldEnd) return change.removed[i - change.start];
        return newText[i - change.oldEnd + change.newEnd];
    }
    QString mid(qsizetype from, qsizetype n) const
    {
        QString out;
        out.reserve(n);
        for (qsizetype i = from; i < from + n; ++i) out.append(at(i));
        return out;
    }
    QString whole() const
    {
        QString out;
        out.reserve(size());
        out.append(QStringView(newText).left(change.start));
        out.append(change.removed);
        out.append(QStringView(newText).mid(change.newEnd));
        return out;
    }
};

// ReplayEdit::between for a change whose old text is gone: the same start, ends, texts,
// carets and word counts, found from the new text and the removed units.
ReplayEdit replayEditOfChange(const ReplayFrame &before, const ReplayFrame &after, const ReplayBodyChange &change,
                              qint64 sequence)
{
    const QString &newText = after.content;
    const OldBody old{newText, change};
    const qsizetype oldLength = old.size();
    const qsizetype newLength = newText.size();
    qsizetype start = change.start;
    qsizetype shared = oldLength - change.oldEnd;
    // A start on a low surrogate means the high half was counted into the common prefix. Replacing
    // D83D DE00 by D83D DE01 gives start 1; stepping back to 0 keeps the pair whole in the edit.
    if (start > 0 && start < oldLength && isLowSurrogateUnit(old.at(start))) {
        --start;
        // One more unit of room for the suffix.
        const qsizetype limit = std::min(oldLength, newLength) - start;
        while (shared < limit && old.at(oldLength - shared - 1) == newText[newLength - shared - 1]) ++shared;
    }
    qsizetype endBefore = oldLength - shared;
    qsizetype endAfter = newLength - shared;
    // The same care at the other end: if D83D DC00 becomes D83C DC00, the shared suffix begins
    // with DC00. Both ends move from 1 to 2, since that unit is the same in both texts.
    if (endBefore < oldLength && endBefore > start && isLowSurrogateUnit(old.at(endBefore))) {
        ++endBefore;
        ++endAfter;
    }
    return ReplayEdit::spanning(before, after, sequence, start, endAfter, old.mid(start, endBefore - start),
                                newText.mid(start, endAfter - start));
}

} // namespace

// Title, caret, word count and time stay in the frame; captureChange still needs them for the next
// edit.
void ReplayCapture::releaseBody()
{
    if (!m_frame) return;
    m_frame->content = QString();
    m_bodyReleased = true;
}

// Must run before the step is counted, because it sets the count to 0 and the first step of a
// segment is to be number 1. The byte limit is tested against earlier steps only, so one large
// step may pass it and the next opens a new segment.
bool ReplayCapture::opensSegmentAt(qint64 time)
{
    // Clock minutes count, not elapsed time: 119999 gives minute 1 and 120000 gives minute 2, so
    // steps one millisecond apart can fall into different segments.
    const qint64 minute = time / kMinuteMs;
    const bool opensSegment = !m_segmentId || m_stepCount >= kMaxSegmentSteps || m_minute != minute
                              || m_changedBytes >= kMaxSegmentChangedBytes;
    if (opensSegment) {
        // Without a current segment, the reason left by reset or breakSegment stands.
        if (m_segmentId) m_reason = ReplayReason::kContinued.toString();
        m_segmentId = IDUtil::getId();
        m_stepCount = 0;
        m_changedBytes = 0;
        m_minute = minute;
    }
    return opensSegment;
}

// Needs a segment id and a chapter id, which the callers ensure. `edit` must already be computed,
// since the frame it was compared with is replaced here.
std::optional<ReplayWrite> ReplayCapture::step(ReplayFrame after, const ReplayEdit &edit, bool opensSegment,
                                               const std::function<QString()> &lastContent)
{
    // Two bytes per UTF-16 unit: 3 inserted and 2 removed units add 10.
    m_changedBytes += 2 * (edit.inserted.size() + edit.removed.size());
    ReplayWrite write;
    write.segmentId = *m_segmentId;
    write.chapterId = *m_chapterId;
    write.reason = m_reason;
    if (opensSegment) {
        // The baseline is the state before this edit, so it is taken before m_frame moves on.
        // After a release that frame's body is empty, and lastContent supplies it; only an opening
        // step pays for rebuilding the whole text.
        write.baseline = *m_frame;
        if (lastContent) write.baseline->content = lastContent();
    }
    write.edit = edit;

    after.caretOffset = edit.caretAfter;
    after.wordCount = edit.wordsAfter;
    m_frame = std::move(after);
    m_bodyReleased = false;
    return write;
}

std::optional<ReplayWrite> ReplayCapture::capture(const QString &title, const TextEditingValue &value, bool allowed,
                                                  bool titleComposing)
{
    if (!m_chapterId || !m_frame) return std::nullopt;
    if (!allowed || m_bodyReleased) {
        // Without the last body there is nothing to compare with: a new segment starts here.
        reset(m_chapterId, title, value.text, value.selectionExtent,
              allowed ? ReplayReason::kTextUpdated : ReplayReason::kHeld);
        m_bodyReleased = false;
        return std::nullopt;
    }
    if (titleComposing) return std::nullopt;
    // An empty range such as 4 to 4 does not count as composition.
    const bool composing = value.composingStart >= 0 && value.composingEnd >= 0
        && value.composingStart != value.composingEnd;
    if (composing) return std::nullopt;

    const ReplayFrame &last = *m_frame;
    const bool changed = title != last.title || value.text != last.content;
    const qint64 time = changed ? now() : last.time;
    qint64 caret = 0;
    // Without a selection, an unchanged text keeps its last caret, while a changed one records -1.
    if (value.selectionExtent < 0)
        caret = changed ? -1 : last.caretOffset;
    else
        caret = std::clamp<qint64>(value.selectionExtent, 0, value.text.size());

    // A mere caret move updates the frame without making a step, and the time of the last state
    // stays.
    if (!changed) {
        ReplayFrame moved = last;
        moved.title = title;
        moved.content = value.text;
        moved.caretOffset = caret;
        m_frame = std::move(moved);
        return std::nullopt;
    }

    const bool opensSegment = opensSegmentAt(time);
    ++m_stepCount;
    ReplayFrame after;
    after.title = title;
    after.content = value.text;
    after.caretOffset = caret;
    after.wordCount = last.wordCount;
    after.time = time;
    // `last` refers into m_frame, so the edit is computed before step overwrites it.
    const ReplayEdit edit = ReplayEdit::between(last, after, m_stepCount);
    return step(std::move(after), edit, opensSegment, {});
}

std::optional<ReplayWrite> ReplayCapture::captureChange(const QString &title, const TextEditingValue &value,
                                                        const ReplayBodyChange &change, bool allowed,
                                                        bool titleComposing)
{
    // Past this line the stored body is known to be gone, so `change` is the only source for the
    // old text.
    if (!m_bodyReleased || !m_frame) return capture(title, value, allowed, titleComposing);
    if (!m_chapterId) return std::nullopt;
    if (!allowed) {
        // Held: the state follows the body as it is now, as a plain capture's does.
        reset(m_chapterId, title, value.text, value.selectionExtent, ReplayReason::kHeld);
        m_bodyReleased = false;
        return std::nullopt;
    }
    const bool composing = value.composingStart >= 0 && value.composingEnd >= 0
        && value.composingStart != value.composingEnd;
    if (titleComposing || composing) {
        // Not recorded now: the last state takes its body back, as a plain capture keeps it.
        m_frame->content = OldBody{value.text, change}.whole();
        m_bodyReleased = false;
        return capture(title, value, allowed, titleComposing);
    }
    const ReplayFrame &last = *m_frame;
    const qint64 time = now();
    // An extent beyond the text is cut to its end: 9 in a text of 5 units gives 5.
    const qint64 caret = value.selectionExtent < 0 ? -1 : std::clamp<qint64>(value.selectionExtent, 0, value.text.size());
    const bool opensSegment = opensSegmentAt(time);
    ++m_stepCount;
    ReplayFrame after;
    after.title = title;
    after.content = value.text;
    after.caretOffset = caret;
    after.wordCount = last.wordCount;
    after.time = time;
    const ReplayEdit edit = replayEditOfChange(last, after, change, m_stepCount);
    // The lambda holds references to the arguments, which is enough because step calls it before
    // returning.
    return step(std::move(after), edit, opensSegment, [&] { return OldBody{value.text, change}.whole(); });
}
