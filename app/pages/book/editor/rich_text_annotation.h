#pragma once

// One highlight range over editor text, held only in memory: search hits, sensitive
// words, character names, foreshadow anchors, dialogue and AI-correction edits. Each
// producer hands its ranges to the pane's RichTextEditingController, which paints them
// over the plain text; nothing of it is ever stored with the chapter.
//
// Offsets are UTF-16 code units into the controller's text, end exclusive.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A range of text offsets; (-1, -1) is the empty range.
struct TextRange {
    int start = -1;
    int end = -1;

    static TextRange empty() { return {}; }
    static TextRange collapsed(int offset) { return {offset, offset}; }
    bool isCollapsed() const { return start == end; }
    bool isNormalized() const { return start <= end; }
    bool operator==(const TextRange &) const = default;
    QString toString() const;
};

// The style one annotation lays over the runs it covers. Unset properties change
// nothing; merging sets the other style's set properties over this one's.
struct EditorTextStyle {
    enum class Decoration { none, underline, lineThrough };
    enum class DecorationStyle { solid, dotted, dashed, wavy };

    std::optional<QColor> color;
    std::optional<QColor> backgroundColor;
    std::optional<Decoration> decoration;
    std::optional<QColor> decorationColor;
    std::optional<DecorationStyle> decorationStyle;
    std::optional<qreal> decorationThickness;
    std::optional<int> fontWeight; // 400 regular, 600 semi-bold

    EditorTextStyle merge(const EditorTextStyle &other) const;
    bool isEmpty() const;
    bool hasUnderline() const { return decoration == Decoration::underline; }
    bool hasLineThrough() const { return decoration == Decoration::lineThrough; }
    bool operator==(const EditorTextStyle &) const = default;
    QString toString() const;
};

enum class AnnotationType { searchResult, sensitive, character, foreshadow, dialogue, correction, comparison };

// "AnnotationType." followed by the value's name.
QString annotationTypeName(AnnotationType type);

struct RichTextAnnotation {
    AnnotationType type = AnnotationType::searchResult;
    TextRange range;
    std::optional<EditorTextStyle> style; // none: changes nothing
    int index = -1;                       // -1 when the producer does not number
    QString dataId;                       // the character's or foreshadow's id; null when none

    // Annotations order by range start only; equal starts compare equal.
    int compareTo(const RichTextAnnotation &other) const
    {
        return range.start < other.range.start ? -1 : (range.start > other.range.start ? 1 : 0);
    }
    RichTextAnnotation copyWith() const { return *this; }
    bool operator==(const RichTextAnnotation &) const = default;
    QString toString() const;

    // The search hits of `words` in `text`: each word's occurrences left to right
    // (never overlapping one another), empty words skipped; then sorted by start (stable,
    // so at a tie the earlier word comes first), dropping every hit that begins before
    // the end of the last kept one; kept hits are numbered from 0 in text order.
    static QList<RichTextAnnotation> matchWordList(const QString &text, const std::optional<EditorTextStyle> &style,
                                                   const QStringList &words);
};
