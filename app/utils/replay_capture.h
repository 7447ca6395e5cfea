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

    Clock m_clock;
    std::optional<QString> m_chapterId;
    std::optional<ReplayFrame> m_frame;
    std::optional<QString> m_segmentId;
    qint64 m_stepCount = 0;
    qint64 m_minute = -1;
    qint64 m_changedBytes = 0;
    QString m_reason;
};
