#pragma once

// What the replay recorder stores and the history screen plays back: the chapter
// state a segment starts from, its recorded edits, and the listed segments. All
// positions are UTF-16 code-unit offsets into the chapter text.

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// Why a segment began, stored with it and shown in the history.
namespace ReplayReason {
inline constexpr QStringView kTextUpdated = u"正文更新";     // the pane showed, (re)loaded or took over its chapter
inline constexpr QStringView kContinued = u"连续编辑";       // the previous segment reached a limit
inline constexpr QStringView kResumed = u"记录恢复";         // recording resumed after a full write queue
inline constexpr QStringView kSettingsChanged = u"设置变更后开始"; // a replay setting changed or data was cleared
inline constexpr QStringView kRestored = u"恢复历史版本";     // a history version was restored
// Interim values that never reach a stored segment.
inline constexpr QStringView kStarting = u"开始记录";
inline constexpr QStringView kHeld = u"重新开启记录";
} // namespace ReplayReason

struct ReplayFrame {
    QString title;
    QString content;
    qint64 caretOffset = 0;
    qint64 wordCount = 0;
    qint64 time = 0; // milliseconds

    bool operator==(const ReplayFrame &) const = default;
};

struct ReplayEdit {
    qint64 sequence = 0;
    qint64 time = 0; // milliseconds
    qint64 start = 0;
    QString removed;
    QString inserted;
    std::optional<QString> titleBefore; // none when the title did not change
    std::optional<QString> titleAfter;
    qint64 caretBefore = 0;
    qint64 caretAfter = 0;
    qint64 wordsBefore = 0;
    qint64 wordsAfter = 0;

    bool operator==(const ReplayEdit &) const = default;

    // The step that turns `before` into `after`: the one changed range between their
    // common prefix and suffix, widened so that it never splits a surrogate pair.
    static ReplayEdit between(const ReplayFrame &before, const ReplayFrame &after, qint64 sequence);
    // The step whose changed range starts at `start` and ends at `endAfter` in `after`:
    // the texts it removed and inserted, with the titles, carets and word counts of the
    // two frames. For callers that found the range themselves.
    static ReplayEdit spanning(const ReplayFrame &before, const ReplayFrame &after, qint64 sequence, qint64 start,
                               qint64 endAfter, QString removed, QString inserted);
    // The frame after this step (or, backwards, before it). FormatError
    // "这段回放数据不完整，无法还原正文" when the frame's text does not hold the expected
    // range, "回放标题记录不连续" when its title is not the step's. Going backwards the
    // frame takes `previousTime` (its own time when none).
    ReplayFrame apply(const ReplayFrame &frame, bool backwards = false,
                      std::optional<qint64> previousTime = std::nullopt) const;
    // Everything apply gives but the text, for a walk that keeps the text elsewhere:
    // the title (FormatError "回放标题记录不连续" as in apply), the caret clamped to
    // `textLength` (the length after the step), the word count and the time.
    ReplayFrame frameWithoutText(const ReplayFrame &frame, qsizetype textLength, bool backwards = false,
                                 std::optional<qint64> previousTime = std::nullopt) const;
};

// One pending write of the recorder: a step and the segment it belongs to. Only the
// segment's first write carries the frame the segment starts from; the others are the
// step alone, so a queue of keystrokes on a long chapter holds the chapter once, not
// once per key.
struct ReplayWrite {
    QString segmentId;
    QString chapterId;
    QString reason;
    std::optional<ReplayFrame> baseline;
    ReplayEdit edit;
};

struct ReplaySegment {
    QString id;
    qint64 sortId = 0;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    qint64 stepCount = 0;
    qint64 wordCount = 0;
};

struct ReplayDocument {
    ReplayFrame baseline;
    QList<ReplayEdit> edits;
    // Playback state.
    ReplayFrame current;
    int position = 0;

    // The frame after exactly `target` steps (0 … edits.size(), else std::out_of_range),
    // walked step by step from the current position. A step that cannot be applied
    // raises apply's FormatError and leaves the document where the last good step put
    // it. The walk edits the text as a list of pieces and joins it once at the end, so
    // crossing many steps of a long chapter costs one copy of it, not one per step.
    const ReplayFrame &seek(int target);
};
