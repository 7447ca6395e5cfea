#pragma once

// The steps of reading a book from plain text (CommonBookTextCodec::decode): the header,
// the heading candidates of the body lines and the rules that choose which of them
// divide the book. Kept apart from the codec's header, which the backup includes, and
// open for the tests.

#include "utils/ecma_regex.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <map>
#include <optional>

// The line patterns, in this order.
enum class BookTextPattern {
    bookTitle,
    namedBookTitle,
    author,
    markdownTitle,
    chapterUnitTitle,
    prefixedChapterUnit,
    englishChapter,
    chapterUnitWithoutSeparator,
    supplementaryTitle,
    numberedTitle,
    numberOnlyTitle,
    bracketedNumberPrefix,
    extendedChapterUnitTitle,
    volumeHeading,
    leadingArabicNumber,
    chapterUnitPrefix,
    chapterTitleSeparator,
    chapterReferenceSubject,
    chapterReferenceCue,
    chapterReferenceAction,
};
inline constexpr int kBookTextPatternCount = int(BookTextPattern::chapterReferenceAction) + 1;

// Compiled on first use and shared by every thread.
const EcmaRegex &bookTextPattern(BookTextPattern pattern);

struct BookTextHeader {
    std::optional<QString> name;
    std::optional<QString> author;
    qsizetype bodyStart = 0;
};

enum class BookHeadingKind { explicitMark, structural, supplementary, numbered };

struct BookHeadingCandidate {
    qsizetype lineIndex = 0; // within the body lines
    QString title;
    BookHeadingKind kind = BookHeadingKind::structural;
    int weight = 0;
    std::optional<qint64> leadingNumber; // numbered candidates only
    bool looseMatch = false;
};

using BookHeadingCandidates = QList<BookHeadingCandidate>;

class CommonBookTextReading {
public:
    // U+E000 "VREK-HEADING" U+E001: the Word import's mark in front of a heading.
    static QStringView explicitHeadingMark();

    // The raw lines (line ends normalised) with the explicit heading mark removed where
    // only white space stands before it.
    static QString _removeExplicitHeadingMarker(const QString &line);
    static BookTextHeader _parseHeader(const QStringList &plainLines);

    static std::optional<BookHeadingCandidate> _toHeadingCandidate(qsizetype index, QStringView rawLine,
                                                                   QStringView plainLine);
    // A sentence that refers to a chapter ("第 3 章 请参见附录。") rather than opening one.
    static bool _looksLikeChapterReference(QStringView s);
    static std::optional<qint64> _parseLeadingArabicNumber(QStringView t);
    static bool _isVolumeHeading(const BookHeadingCandidate &c);
    static bool _isExplicitNumberedHeading(const BookHeadingCandidate &c);
    static bool _isNearDocumentStart(qsizetype index, const QStringList &bodyLines);
    static bool _numberedCandidatesArePlausible(const BookHeadingCandidates &numbered, const QStringList &bodyLines);
    static bool _structuralCandidatesAreDominant(const BookHeadingCandidates &structural,
                                                 const BookHeadingCandidates &numbered, const QStringList &bodyLines);
    // Body line index -> chapter title.
    static std::map<qsizetype, QString> _selectHeadings(const QStringList &rawBodyLines, const QStringList &bodyLines);
    static QString _joinWithoutTrailingEmptyLines(const QStringList &lines);
};
