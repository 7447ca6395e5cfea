/*
 * Cuts a long text into chapters at its heading lines, near a target size, or at offsets the
 * caller supplies. analyze runs first and builds the index the later steps read: line starts,
 * sentence ends, running counts and headings. headingBoundaries or wordBoundaries turns that index
 * into cut offsets, segments turns offsets into titled ranges, and previewOffsets breaks the text
 * into small pieces. Offsets are UTF-16 positions in the analyzed text and mean nothing for
 * another text. Input over a limit and unusable offsets raise FormatError with a message in
 * Chinese.
 */
#include "utils/chapter_split/chapter_split_engine.h"

#include "utils/ecma_regex.h"
#include "utils/format_error.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const QString splitKTooLong = QStringLiteral("当前正文超过200万字符，请先分段整理后重试");
const QString splitKBadTarget = QStringLiteral("目标字数需在100至100000之间");
const QString splitKTooManyPoints = QStringLiteral("拆分结果超过1000章，请增加目标字数");
const QString splitKTooManySegments = QStringLiteral("单次最多拆分1000章");
const QString splitKBadBoundary = QStringLiteral("分章位置无效，请重新预览");

// Only line breaks, the plain space and the ideographic space are left out of the counts. This is
// narrower than isSplitWhiteSpace: a tab is white space there but still counts here.
bool splitIsCounted(char16_t c)
{
    return c != u'\n' && c != u'\r' && c != u' ' && c != u'\u3000';
}

// The ASCII full stop is not in the set, so "3.14" yields no sentence end.
bool splitIsTerminator(char16_t c)
{
    switch (c) {
    case u'\u3002': case u'\uFF01': case u'\uFF1F': case u'!': case u'?': case u'\uFF1B': case u';':
        return true;
    default:
        return false;
    }
}

bool splitIsClosingMark(char16_t c)
{
    switch (c) {
    case u'\u201D': case u'\u2019': case u'\u300D': case u'\u300F': case u'\uFF09': case u')': case u']':
    case u'"': case u'\'':
        return true;
    default:
        return false;
    }
}

// Compiled once and only read afterwards; matching is thread-safe.
const EcmaRegex &splitChapterPattern()
{
    // The mark must be followed by the end of the line, white space or a separator: "第三章 归来" is a
    // heading, while "第三章归来" is not.
    static const EcmaRegex pattern(
        u"^第[0-9０-９零〇○一二三四五六七八九十百千万两壹贰叁肆伍陆柒捌玖拾佰仟]{1,16}[章回节](?:$|[\\s：:—－-].*)");
    return pattern;
}
const EcmaRegex &splitExtraPattern()
{
    static const EcmaRegex pattern(
        u"^(?:序章|楔子|引子|尾声|终章|番外[0-9０-９零〇○一二三四五六七八九十百千万两壹贰叁肆伍陆柒捌玖拾佰仟]*)(?:$|[\\s：:—－-].*)");
    return pattern;
}
const EcmaRegex &splitEnglishPattern()
{
    static const EcmaRegex pattern(u"^(?:chapter\\s+(?:\\d+|[ivxlcdm]+)|prologue|epilogue)(?:$|[\\s:—-].*)",
                                   EcmaRegex::Case::ignored);
    return pattern;
}

// Rounds halves away from zero (2000 × 0.75 = 1500, 101 × 1.5 = 151.5 → 152).
qint64 splitRoundHalfAway(double value)
{
    return qint64(std::round(value));
}

} // namespace

QString chapterSplitModeLabel(ChapterSplitMode mode)
{
    switch (mode) {
    case ChapterSplitMode::headings: return QStringLiteral("按标题");
    case ChapterSplitMode::wordCount: return QStringLiteral("按字数");
    case ChapterSplitMode::manual: return QStringLiteral("手动分章");
    }
    return {};
}

bool ChapterSplitEngine::isSplitWhiteSpace(char16_t c)
{
    // U+FEFF counts as white space here, so trimming also drops a byte order mark at the start of
    // the text.
    if (c >= 0x09 && c <= 0x0D) return true;
    switch (c) {
    case 0x20: case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

QString ChapterSplitEngine::trimmed(QStringView text)
{
    qsizetype a = 0;
    qsizetype b = text.size();
    while (a < b && isSplitWhiteSpace(text[a].unicode())) ++a;
    while (b > a && isSplitWhiteSpace(text[b - 1].unicode())) --b;
    return text.sliced(a, b - a).toString();
}

// A surrogate pair counts once and a lone surrogate counts as one, so three units holding a letter
// and an emoji give 2.
int ChapterSplitEngine::codePointCount(QStringView text)
{
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
        ++n;
    }
    return n;
}

std::optional<QString> ChapterSplitEngine::headingTitle(QStringView line)
{
    QString cleaned = trimmed(line);
    if (cleaned.startsWith(QChar(0xFEFF))) cleaned.remove(0, 1);
    // A Markdown heading mark: one to six "#" and white space.
    int hashes = 0;
    while (hashes < cleaned.size() && hashes < 7 && cleaned[hashes] == u'#') ++hashes;
    // The count above can reach seven, which tells seven marks from six. Marks that are too many
    // or have no white space after them stay in place, and the line then fails the first-character
    // check below.
    if (hashes >= 1 && hashes <= 6 && hashes < cleaned.size() && isSplitWhiteSpace(cleaned[hashes].unicode())) {
        int after = hashes;
        while (after < cleaned.size() && isSplitWhiteSpace(cleaned[after].unicode())) ++after;
        cleaned = cleaned.mid(after);
    }
    if (cleaned.isEmpty() || cleaned.size() > kMaxHeadingLength) return std::nullopt;
    // Only lines that can start a heading meet the patterns.
    const char16_t first = cleaned[0].unicode();
    // A pattern whose first character is missing from this list can never match. The English
    // pattern ignores case, so both cases of its initials are listed.
    const bool candidate = first == u'第' || first == u'序' || first == u'楔' || first == u'引' || first == u'尾'
                           || first == u'终' || first == u'番' || first == u'c' || first == u'C' || first == u'p'
                           || first == u'P' || first == u'e' || first == u'E';
    if (!candidate) return std::nullopt;
    if (splitChapterPattern().test(cleaned) || splitExtraPattern().test(cleaned) || splitEnglishPattern().test(cleaned))
        return cleaned;
    return std::nullopt;
}

ChapterSplitDocument ChapterSplitEngine::analyze(const QString &text)
{
    // The limit comes before any indexing, which also keeps the offsets cast to int below in
    // range.
    if (text.size() > kMaxTextLength) throw FormatError(splitKTooLong);
    ChapterSplitDocument document;
    document.text = text;
    const qsizetype n = text.size();
    const char16_t *units = reinterpret_cast<const char16_t *>(text.utf16());
    // Entry i holds the counted units before offset i, hence one entry more than the text has. "a
    // b" gives 0, 1, 1, 2. Units are counted, not code points, so a surrogate pair adds 2.
    document.prefixCounts.resize(n + 1);
    quint32 *counts = document.prefixCounts.data();
    counts[0] = 0;
    document.lineStarts.append(0);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = units[i];
        counts[i + 1] = counts[i] + (splitIsCounted(c) ? 1 : 0);
        // In a CR LF pair only the LF starts a new line; a lone CR does so by itself. A text
        // ending in a line break gets a last start equal to its length, which the heading loop
        // skips as an empty line.
        if (c == u'\n' || (c == u'\r' && (i + 1 == n || units[i + 1] != u'\n'))) document.lineStarts.append(int(i + 1));
        if (splitIsTerminator(c)) {
            // Closing quotes and brackets stay with their sentence. No closing mark is a
            // terminator, so the ends come out in ascending order, as the binary search in
            // _lowerBound requires.
            qsizetype j = i + 1;
            while (j < n && splitIsClosingMark(units[j])) ++j;
            document.sentenceEnds.append(int(j));
        }
    }
    for (qsizetype k = 0; k < document.lineStarts.size(); ++k) {
        const int start = document.lineStarts[k];
        // The end of a heading is the next line's start, so removing the heading also removes its
        // line break.
        const int end = k + 1 < document.lineStarts.size() ? document.lineStarts[k + 1] : int(n);
        if (start >= end) continue;
        if (auto title = headingTitle(QStringView(text).sliced(start, end - start)))
            document.headings.insert(start, ChapterSplitHeading{start, end, *title});
    }
    return document;
}

QList<int> ChapterSplitEngine::headingBoundaries(const ChapterSplitDocument &document)
{
    const QString &text = document.text;
    // A heading with only white space before it gives no boundary, since a cut there would leave a
    // blank first chapter. segments attaches that heading to the first segment instead.
    int firstText = 0;
    while (firstText < text.size() && isSplitWhiteSpace(text[firstText].unicode())) ++firstText;
    QList<int> points;
    for (auto it = document.headings.cbegin(); it != document.headings.cend(); ++it) {
        if (it.key() > 0 && it.key() > firstText) points.append(it.key());
    }
    return points;
}

int ChapterSplitEngine::_lowerBound(const QList<int> &list, int value)
{
    return int(std::lower_bound(list.cbegin(), list.cend(), value) - list.cbegin());
}

QList<int> ChapterSplitEngine::wordBoundaries(const ChapterSplitDocument &document, int targetWords)
{
    if (targetWords < kMinTarget || targetWords > kMaxTarget) throw FormatError(splitKBadTarget);
    // For a target of 2000 a chapter may run from 1500 to 3000 counted units before a worse kind
    // of cut is tried.
    const qint64 upper = splitRoundHalfAway(1.5 * targetWords);
    const qint64 lower = splitRoundHalfAway(0.75 * targetWords);
    const QString &text = document.text;
    const int length = int(text.size());
    const QList<quint32> &counts = document.prefixCounts;
    QList<int> points;
    int p = 0;
    // Prefers the first candidate at or past the target, then the last one before it. With a
    // target of 2000 and line starts at 1600 and 3200 units, 3200 exceeds 3000, so 1600 is taken;
    // at 1400 instead of 1600 neither fits and the caller tries sentence ends.
    auto choose = [&](const QList<int> &candidates, int target) -> std::optional<int> {
        const int b = _lowerBound(candidates, target);
        if (b < candidates.size() && document.count(p, candidates[b]) <= upper) return candidates[b];
        if (b == 0) return std::nullopt;
        const int c = candidates[b - 1];
        if (c <= p) return std::nullopt;
        if (document.count(p, c) >= lower) return c;
        return std::nullopt;
    };
    while (true) {
        // A remainder no larger than the target becomes the last chapter, however short it is.
        if (document.count(p, length) <= targetWords) return points;
        const quint32 wanted = counts[p] + quint32(targetWords);
        // Running counts never decrease, so a binary search finds the first offset where the
        // chapter reaches the target.
        const int target = int(std::lower_bound(counts.cbegin() + p, counts.cend(), wanted) - counts.cbegin());
        std::optional<int> chosen = choose(document.lineStarts, target);
        if (!chosen) chosen = choose(document.sentenceEnds, target);
        if (!chosen) {
            // An overlong paragraph stays whole: the next line start, or the end.
            const int b = _lowerBound(document.lineStarts, target);
            chosen = b < document.lineStarts.size() ? document.lineStarts[b] : length;
        }
        // The next chapter starts at visible text; blank lines and indentation skipped here fall
        // to the end of the chapter before.
        int r = *chosen;
        while (r < length && isSplitWhiteSpace(text[r].unicode())) ++r;
        if (r <= p || r >= length) return points;
        points.append(r);
        // N points make N + 1 chapters, so reaching the limit is already one too many.
        if (points.size() >= kMaxSegments) throw FormatError(splitKTooManyPoints);
        p = r;
    }
}

// Refuses a cut inside a surrogate pair or between CR and LF. Both ends of the text are accepted.
bool ChapterSplitEngine::_safeBoundary(QStringView text, int offset)
{
    if (offset <= 0 || offset >= text.size()) return true;
    const QChar before = text[offset - 1];
    const QChar at = text[offset];
    if (before.isHighSurrogate() && at.isLowSurrogate()) return false;
    if (before == u'\r' && at == u'\n') return false;
    return true;
}

QList<ChapterSplitSegment> ChapterSplitEngine::segments(const ChapterSplitDocument &document, QList<int> boundaries,
                                                        bool extractHeadings, ChapterSplitMode mode,
                                                        const QString &fallbackTitle, int startNumber,
                                                        const QMap<int, QString> &titles)
{
    const QString &text = document.text;
    const int length = int(text.size());
    // With both ends added, then sorted and deduplicated, the caller's list may be unordered or
    // repeat offsets. An empty text leaves the single offset 0 and so no segments.
    boundaries.append(0);
    boundaries.append(length);
    std::sort(boundaries.begin(), boundaries.end());
    boundaries.erase(std::unique(boundaries.begin(), boundaries.end()), boundaries.end());
    if (boundaries.size() > kMaxSegments + 1) throw FormatError(splitKTooManySegments);
    for (int offset : std::as_const(boundaries)) {
        if (offset < 0 || offset > length || !_safeBoundary(text, offset)) throw FormatError(splitKBadBoundary);
    }
    QList<ChapterSplitSegment> result;
    result.reserve(boundaries.size() - 1);
    for (qsizetype j = 0; j + 1 < boundaries.size(); ++j) {
        const int s = boundaries[j];
        const int e = boundaries[j + 1];
        std::optional<ChapterSplitHeading> h;
        if (auto it = document.headings.constFind(s); it != document.headings.cend()) h = *it;
        if (s == 0 && !h && !document.headings.isEmpty()) {
            const ChapterSplitHeading &first = document.headings.first();
            // The first segment takes a heading that follows only blank text, provided the segment
            // holds the whole heading line.
            if (e >= first.end && isBlank(QStringView(text).sliced(0, first.start))) h = first;
        }
        // A heading whose title is too long is not used as the title and is not extracted, so its
        // line stays in the body.
        const bool usable = mode == ChapterSplitMode::headings && h && codePointCount(h->title) <= kMaxTitleCodePoints;
        ChapterSplitSegment segment;
        segment.start = s;
        segment.end = e;
        // Typed titles are looked up by the segment's start offset and win over the rest.
        // Generated numbers follow the position: a start number of 5 gives the third segment
        // "第7章".
        if (auto typed = titles.constFind(s); typed != titles.cend()) segment.title = *typed;
        else if (usable) segment.title = h->title;
        else if (mode == ChapterSplitMode::wordCount || j > 0)
            segment.title = QStringLiteral("第%1章").arg(qint64(startNumber) + j);
        else segment.title = fallbackTitle;
        if (usable && extractHeadings) segment.heading = h;
        result.append(std::move(segment));
    }
    return result;
}

QList<int> ChapterSplitEngine::previewOffsets(const ChapterSplitDocument &document,
                                              const QList<ChapterSplitSegment> &segments)
{
    const QString &text = document.text;
    const int length = int(text.size());
    std::vector<int> cuts;
    // Line starts, segment starts and heading edges are all cuts, so no preview piece straddles
    // one of them.
    cuts.reserve(document.lineStarts.size() + segments.size() * 3 + 2);
    cuts.push_back(0);
    cuts.push_back(length);
    cuts.insert(cuts.end(), document.lineStarts.cbegin(), document.lineStarts.cend());
    for (const ChapterSplitSegment &segment : segments) {
        cuts.push_back(segment.start);
        if (segment.heading) {
            cuts.push_back(segment.heading->start);
            cuts.push_back(segment.heading->end);
        }
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    QList<int> out;
    out.reserve(qsizetype(cuts.size()) + length / kPreviewPiece + 1);
    auto push = [&out](int offset) {
        // Dropping offsets that do not advance keeps the list strictly ascending when a piece ends
        // exactly on the next cut.
        if (out.isEmpty() || out.last() < offset) out.append(offset);
    };
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        const int a = cuts[k];
        const int b = cuts[k + 1];
        push(a);
        int j = a;
        while (b - j > kPreviewPiece) {
            j = std::min(j + kPreviewPiece, b);
            // One step forward clears a surrogate pair or CR LF, so a piece may be one unit longer
            // than kPreviewPiece. It cannot pass b, because j was still below b.
            if (!_safeBoundary(text, j)) ++j;
            push(j);
        }
    }
    push(length);
    return out;
}

QString ChapterSplitSegment::content(const QString &text) const
{
    if (!heading) return text.mid(start, end - start);
    // Blank text before the heading is kept and joined to what follows it. The text must be the
    // one that was analyzed.
    return text.mid(start, heading->start - start) + text.mid(heading->end, end - heading->end);
}

qint64 ChapterSplitSegment::wordCount(const ChapterSplitDocument &document) const
{
    qint64 count = document.count(start, end);
    // Leaves out the same range as content does, so the count matches the extracted body.
    if (heading) count -= document.count(heading->start, heading->end);
    return count;
}
