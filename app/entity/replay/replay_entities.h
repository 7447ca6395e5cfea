#pragma once

// What the replay recorder stores and the history screen plays back: the chapter
// state a segment starts from, its recorded edits, and the listed segments. All
// positions are UTF-16 code-unit offsets into the chapter text.

#include <QList>
#include <QString>

#include <optional>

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
};

// One pending write of the recorder: a step and the segment it belongs to.
struct ReplayWrite {
    QString segmentId;
    QString chapterId;
    QString reason;
    ReplayFrame baseline;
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
};
