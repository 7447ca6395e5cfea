#include "utils/replay_capture.h"

#include "core/clock.h"
#include "utils/business_text_input_formatter.h"
#include "utils/id_util.h"
#include "utils/string_util.h"

#include <algorithm>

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
    frame.caretOffset = std::clamp<qint64>(caret, 0, text.size());
    frame.wordCount = StringUtil::getTextContentCount(text);
    frame.time = now();
    m_frame = std::move(frame);
    breakSegment(reason);
}

void ReplayCapture::breakSegment(QStringView reason)
{
    m_segmentId.reset();
    m_reason = reason.toString();
}

std::optional<ReplayWrite> ReplayCapture::capture(const QString &title, const TextEditingValue &value, bool allowed,
                                                  bool titleComposing)
{
    if (!m_chapterId || !m_frame) return std::nullopt;
    if (!allowed) {
        reset(m_chapterId, title, value.text, value.selectionExtent, ReplayReason::kHeld);
        return std::nullopt;
    }
    if (titleComposing) return std::nullopt;
    const bool composing = value.composingStart >= 0 && value.composingEnd >= 0
        && value.composingStart != value.composingEnd;
    if (composing) return std::nullopt;

    const ReplayFrame &last = *m_frame;
    const bool changed = title != last.title || value.text != last.content;
    const qint64 time = changed ? now() : last.time;
    qint64 caret = 0;
    if (value.selectionExtent < 0)
        caret = changed ? -1 : last.caretOffset;
    else
        caret = std::clamp<qint64>(value.selectionExtent, 0, value.text.size());

    if (!changed) {
        ReplayFrame moved = last;
        moved.title = title;
        moved.content = value.text;
        moved.caretOffset = caret;
        m_frame = std::move(moved);
        return std::nullopt;
    }

    const qint64 minute = time / kMinuteMs;
    const bool opensSegment = !m_segmentId || m_stepCount >= kMaxSegmentSteps || m_minute != minute
                              || m_changedBytes >= kMaxSegmentChangedBytes;
    if (opensSegment) {
        if (m_segmentId) m_reason = ReplayReason::kContinued.toString();
        m_segmentId = IDUtil::getId();
        m_stepCount = 0;
        m_changedBytes = 0;
        m_minute = minute;
    }

    ++m_stepCount;
    ReplayFrame after;
    after.title = title;
    after.content = value.text;
    after.caretOffset = caret;
    after.wordCount = last.wordCount;
    after.time = time;
    const ReplayEdit edit = ReplayEdit::between(last, after, m_stepCount);
    m_changedBytes += 2 * (edit.inserted.size() + edit.removed.size());

    ReplayWrite write;
    write.segmentId = *m_segmentId;
    write.chapterId = *m_chapterId;
    write.reason = m_reason;
    if (opensSegment) write.baseline = last;
    write.edit = edit;

    after.caretOffset = edit.caretAfter;
    after.wordCount = edit.wordsAfter;
    m_frame = std::move(after);
    return write;
}
