#pragma once

// The non-visual core of splitting one chapter into several: the analysis of the text
// (line starts, sentence ends, heading lines, running word counts), the split points
// proposed at headings or by a target word count, the segments a set of split points
// makes, and the cuts of the preview. Every operation is a pure function of its
// arguments; refusals are FormatErrors whose Chinese message the caller shows as is.
// Offsets are UTF-16 code units.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringView>

#include <optional>

enum class ChapterSplitMode { headings, wordCount, manual };

// "按标题", "按字数", "手动分章".
QString chapterSplitModeLabel(ChapterSplitMode mode);

struct ChapterSplitHeading {
    int start = 0;
    int end = 0; // the next line start: the line break belongs to the heading
    QString title;
    bool operator==(const ChapterSplitHeading &) const = default;
};

struct ChapterSplitDocument {
    QString text;
    QList<int> lineStarts;
    QList<int> sentenceEnds;
    QMap<int, ChapterSplitHeading> headings;
    // Entry i: the word count of [0, i).
    QList<quint32> prefixCounts;

    qint64 count(int from, int to) const { return qint64(prefixCounts[to]) - qint64(prefixCounts[from]); }
    qint64 totalWordCount() const { return prefixCounts.isEmpty() ? 0 : prefixCounts.last(); }
};

struct ChapterSplitSegment {
    int start = 0;
    int end = 0;
    QString title;
    std::optional<ChapterSplitHeading> heading;

    // The body: without the heading line when the heading became the title.
    QString content(const QString &text) const;
    qint64 wordCount(const ChapterSplitDocument &document) const;
    bool operator==(const ChapterSplitSegment &) const = default;
};

class ChapterSplitEngine {
public:
    static constexpr int kMaxTextLength = 2000000;
    static constexpr int kMaxSegments = 1000;
    static constexpr int kMinTarget = 100;
    static constexpr int kMaxTarget = 100000;
    static constexpr int kMaxTitleCodePoints = 40;
    static constexpr int kMaxHeadingLength = 120;
    static constexpr int kPreviewPiece = 2000;

    // Runs in a background worker.
    static ChapterSplitDocument analyze(const QString &text);
    static QList<int> headingBoundaries(const ChapterSplitDocument &document);
    // Runs in a background worker.
    static QList<int> wordBoundaries(const ChapterSplitDocument &document, int targetWords);
    static QList<ChapterSplitSegment> segments(const ChapterSplitDocument &document, QList<int> boundaries,
                                               bool extractHeadings, ChapterSplitMode mode,
                                               const QString &fallbackTitle, int startNumber,
                                               const QMap<int, QString> &titles = {});
    static QList<int> previewOffsets(const ChapterSplitDocument &document, const QList<ChapterSplitSegment> &segments);

    static bool _safeBoundary(QStringView text, int offset);
    static int _lowerBound(const QList<int> &list, int value);

    // Shared with the writer and the logic.
    static bool isSplitWhiteSpace(char16_t unit);
    static QString trimmed(QStringView text);
    static bool isBlank(QStringView text) { return trimmed(text).isEmpty(); }
    static int codePointCount(QStringView text);
    // The cleaned text of one line (trimmed, a byte order mark and a Markdown heading
    // mark removed) when it reads as a chapter heading.
    static std::optional<QString> headingTitle(QStringView line);
};
