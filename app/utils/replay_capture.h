#pragma once

// Turns the successive states of an editor pane into replay steps and decides where
// segments begin. Pure memory work: a change costs one prefix and suffix scan of the
// body text. Text under input-method composition is never recorded; once committed it
// becomes one step against the last recorded state.
//
// A segment holds at most 200 steps, never spans two clock minutes and stops taking
// steps once they changed 131072 bytes (65536 UTF-16 units) of text.

#include "entity/replay/replay_entities.h"

#include <QString>

#include <functional>
#include <optional>

struct TextEditingValue;

// A change of the body as its editor published it: [start, oldEnd) of the old text,
// which held `removed`, became [start, newEnd) of the new text (common prefix and suffix
// left out).
struct ReplayBodyChange {
    qsizetype start = 0;
    qsizetype oldEnd = 0;
    qsizetype newEnd = 0;
    QString removed;
};

class ReplayCapture {
public:
    static constexpr qint64 kMaxSegmentSteps = 200;
    static constexpr qint64 kMaxSegmentChangedBytes = 131072;
    static constexpr qint64 kMinuteMs = 60000;

    // Milliseconds since the epoch; the process clock when empty.
    using Clock = std::function<qint64()>;

    explicit ReplayCapture(Clock clock = {});

    // The step for this state of the title and body, or none. `value` is the body
    // field's editing value: its selection extent is the caret (-1: none). With
    // `allowed` false the last state follows the text and the next step opens a
    // segment.
    std::optional<ReplayWrite> capture(const QString &title, const TextEditingValue &value, bool allowed,
                                       bool titleComposing);
    // The body is about to change in place: the capture lets go of the body text it holds
    // (it would have to be copied otherwise) and takes the next state with the change
    // that made it, `captureChange`. A plain `capture` meanwhile has nothing to compare
    // with: it starts over from the state it is given, in a new segment.
    void releaseBody();
    bool holdsBody() const { return !m_bodyReleased; }
    // As `capture`, for the state the released body's change made.
    std::optional<ReplayWrite> captureChange(const QString &title, const TextEditingValue &value,
                                             const ReplayBodyChange &change, bool allowed, bool titleComposing);
    // Starts over from this state; the next step opens a segment with `reason`.
    void reset(std::optional<QString> chapterId, const QString &title, const QString &text, qint64 caret,
               QStringView reason);
    void breakSegment(QStringView reason);

    const std::optional<QString> &chapterId() const { return m_chapterId; }
    void setChapterId(std::optional<QString> chapterId) { m_chapterId = std::move(chapterId); }
    const std::optional<ReplayFrame> &frame() const { return m_frame; }
    const std::optional<QString> &segmentId() const { return m_segmentId; }
    qint64 stepCount() const { return m_stepCount; }
    const QString &reason() const { return m_reason; }

private:
    qint64 now() const;
    // The step from the last state to `after`, whose edit is given.
    std::optional<ReplayWrite> step(ReplayFrame after, const ReplayEdit &edit, bool opensSegment,
                                    const std::function<QString()> &lastContent);
    bool opensSegmentAt(qint64 time);

    Clock m_clock;
    std::optional<QString> m_chapterId;
    std::optional<ReplayFrame> m_frame;
    std::optional<QString> m_segmentId;
    qint64 m_stepCount = 0;
    qint64 m_minute = -1;
    qint64 m_changedBytes = 0;
    QString m_reason;
    bool m_bodyReleased = false;
};
