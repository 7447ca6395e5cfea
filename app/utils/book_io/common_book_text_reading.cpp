/*
 * Cuts free text into a book by rating lines as possible headings and then choosing a consistent
 * set of them. decode strips the heading marks into a second list of lines, reads the header and
 * passes both lists on from the first body line; their indices must agree, because the mark is
 * looked for in the raw line and the title taken from the plain one. _toHeadingCandidate judges a
 * line alone, _selectHeadings weighs the candidates against each other, and decode gathers the
 * lines between the chosen ones into chapters.
 */
#include "utils/book_io/common_book_text_reading.h"

#include "utils/book_io/common_book_text_codec.h"
#include "utils/book_io/import_text.h"
#include "utils/id_util.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <memory>

namespace {

struct BookTextPatternSource {
    const char16_t *pattern;
    EcmaRegex::Case letterCase;
};

// In the order of BookTextPattern.
const BookTextPatternSource kBookTextPatternSources[] = {
    {uR"re(^《(.+?)》$)re", EcmaRegex::Case::sensitive}, // bookTitle
    {uR"re(^(?:书\s*名|作品名)\s*[：:]\s*(.+)$)re", EcmaRegex::Case::sensitive}, // namedBookTitle
    {uR"re(^(?:作\s*者|著者)\s*[：:]\s*(.*)$)re", EcmaRegex::Case::sensitive}, // author
    {uR"re(^#{1,6}\s+(.+)$)re", EcmaRegex::Case::sensitive}, // markdownTitle
    {uR"re(^第[0-9０-９零〇○一二三四五六七八九十百千万两壹贰叁肆伍陆柒捌玖拾佰仟]{1,16}[章回节卷部篇集话幕册](?:$|(?:\s+|[：:—－-]).+))re", EcmaRegex::Case::sensitive}, // chapterUnitTitle
    {uR"re(^[卷章回节篇部话幕册][0-9０-９零〇○一二三四五六七八九十百千万两壹贰叁肆伍陆柒捌玖拾佰仟]{1,16}(?:(?:\s+|[：:—－-]).*)?$)re", EcmaRegex::Case::sensitive}, // prefixedChapterUnit
    {uR"re(^(?:(?:chapter|part|volume|book)\s+(?:\d+|[ivxlcdm]+)|prologue|epilogue|preface|afterword)(?:(?:\s+|[：:—－-]).*)?$)re", EcmaRegex::Case::ignored}, // englishChapter
    {uR"re(^第[0-9０-９零〇○一二三四五六七八九十百千万两壹贰叁肆伍陆柒捌玖拾佰仟]{1,16}[章回节卷部篇集话幕册][^\s，。！？；,!?;]{1,40}$)re", EcmaRegex::Case::sensitive}, // chapterUnitWithoutSeparator
    {uR"re(^(?:序章|序言|前言|楔子|引子|后记|尾声|终章|番外[0-9０-９零〇○一二三四五六七八九十百千万两壹贰叁肆伍陆柒捌玖拾佰仟]*|附录[0-9０-９零〇○一二三四五六七八九十百千万两壹贰叁肆伍陆柒捌玖拾佰仟]*)(?:(?:\s+|[：:—－-]).*)?$)re", EcmaRegex::Case::sensitive}, // supplementaryTitle
    {uR"re(^\s*(?:(?:[（(]?[0-9０-９]{1,6}[）)]|[0-9０-９]{1,6}[、.．])|(?:[（(][零〇○一二三四五六七八九十百千万两]+[）)]|[零〇○一二三四五六七八九十百千万两]+[、.．]))\s*(?:\S.*)?$)re", EcmaRegex::Case::sensitive}, // numberedTitle
    {uR"re(^[0-9０-９]{1,6}$)re", EcmaRegex::Case::sensitive}, // numberOnlyTitle
    {uR"re(^\[[ \t\u3000]*[0-9０-９]+[ \t\u3000]*\][ \t\u3000]*(?=第))re", EcmaRegex::Case::sensitive}, // bracketedNumberPrefix
    {uR"re(^第[ \t\u3000]*[0-9０-９零〇○一二三四五六七八九十百千万两壹贰叁肆伍陆柒捌玖拾佰仟]{1,16}[ \t\u3000]*[章回节卷部篇集话幕册](?:$|(?:\s+|[：:—－-]).+))re", EcmaRegex::Case::sensitive}, // extendedChapterUnitTitle
    {uR"re(^(?:第[ \t\u3000]*[0-9０-９零〇○一二三四五六七八九十百千万两壹贰叁肆伍陆柒捌玖拾佰仟]{1,16}[ \t\u3000]*[卷部册]|[卷部册][0-9０-９零〇○一二三四五六七八九十百千万两壹贰叁肆伍陆柒捌玖拾佰仟]{1,16}|(?:volume|part|book)\s+(?:\d+|[ivxlcdm]+))(?:$|[\s：:—－-]))re", EcmaRegex::Case::ignored}, // volumeHeading
    {uR"re(^[（(]?([0-9０-９]{1,6}))re", EcmaRegex::Case::sensitive}, // leadingArabicNumber
    {uR"re(^第[ \t\u3000]*[0-9０-９零〇○一二三四五六七八九十百千万两壹贰叁肆伍陆柒捌玖拾佰仟]{1,16}[ \t\u3000]*[章回节卷部篇集话幕册])re", EcmaRegex::Case::sensitive}, // chapterUnitPrefix
    {uR"re(^[：:—－-]\s*)re", EcmaRegex::Case::sensitive}, // chapterTitleSeparator
    {uR"re(^(?:(?:原书|原文|本书|书中)(?:中|里)?的?)?(?:这(?:一)?章|该章|此章|本章)(?:的?(?:内容|说明))?[ \t\u3000]*)re", EcmaRegex::Case::sensitive}, // chapterReferenceSubject
    {uR"re(^(?:请|需(?:要)?|应(?:当|该)?|建议|(?:可|可以)?(?:参见|参阅|详见|引自|摘自|节选自|引用自)))re", EcmaRegex::Case::sensitive}, // chapterReferenceCue
    {uR"re(^(?:(?:请|可|需(?:要)?|应(?:当|该)?|建议|可以)?[ \t\u3000]*(?:参见|参阅|详见|参照|参考|阅读|查看|引自|摘自|节选自|引用自)[ \t\u3000]*(?:(?:《[^《》]+》[ \t\u3000]*)?第[ \t\u3000]*[0-9０-９零〇○一二三四五六七八九十百千万两壹贰叁肆伍陆柒捌玖拾佰仟]{1,16}[ \t\u3000]*[章回节卷部篇集话幕册]|《[^《》]+》|(?:前|后|上|下)文|原文|原书|本书|正文|附录|注释|脚注|参考文献)[ \t\u3000]*(?:的(?:相关)?(?:内容|说明))?|(?:请|需(?:要)?|应(?:当|该)?|建议)?[ \t\u3000]*结合[ \t\u3000]*(?:(?:《[^《》]+》[ \t\u3000]*)?第[ \t\u3000]*[0-9０-９零〇○一二三四五六七八九十百千万两壹贰叁肆伍陆柒捌玖拾佰仟]{1,16}[ \t\u3000]*[章回节卷部篇集话幕册]|《[^《》]+》|(?:前|后|上|下)文|原文|原书|本书|正文|附录|注释|脚注|参考文献)[ \t\u3000]*(?:阅读|理解|对照))[ \t\u3000]*(?:[，,][ \t\u3000]*仅作参考)?[。；;.!?！？]?$)re", EcmaRegex::Case::sensitive}, // chapterReferenceAction
};
// The count catches a missing row, not two rows in the wrong order: bookTextPattern uses the enum
// value as the index into this table.
static_assert(std::size(kBookTextPatternSources) == kBookTextPatternCount);

// Longest titles: a heading longer than this is a paragraph; one the Word import marked
// may be longer.
constexpr qsizetype kMaxHeadingVisibleLength = 120;
// A marked line over this limit gives no candidate, so decode keeps it as body text without its
// mark. The number equals the title limit BookImportNormalizer applies to imported chapters.
constexpr qsizetype kMaxMarkedHeadingVisibleLength = 255;
// Headings may open a document after a short preamble: at most this many text lines.
constexpr qsizetype kNearDocumentStartLines = 10;

// Whether the text has more than `limit` visible characters, counting no further.
bool headingTextLongerThan(QStringView text, qsizetype limit)
{
    // A visible character takes at least one UTF-16 unit, so a short text needs no boundary
    // search. Above the limit the units prove nothing: 130 units made of 65 surrogate pairs are at
    // most 65 characters, which fits 120.
    if (text.size() <= limit) return false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype clusters = 0;
    while (finder.toNextBoundary() != -1) {
        if (++clusters > limit) return true;
    }
    return false;
}

// Whether a trimmed line that starts with `first` could match any heading rule: every
// rule's pattern opens with one of these characters (the numbered rule's leading "\s*"
// finds no white space in a trimmed line). Most lines of prose are turned away here
// without running a pattern.
bool mayOpenBookHeading(QChar first)
{
    // A new heading rule needs its opening characters here as well, or its lines are dropped
    // before the pattern is tried. Lines with the Word import's mark do not pass through this
    // test.
    static const QStringView openers =
        u"#第[卷章回节篇部话幕册序前楔引后尾终番附（(零〇○一二三四五六七八九十百千万两cCpPvVbBeEaA";
    const char16_t c = first.unicode();
    if ((c >= u'0' && c <= u'9') || (c >= u'０' && c <= u'９')) return true;
    return openers.contains(first);
}

bool matchesBookTextPattern(BookTextPattern pattern, QStringView text)
{
    return bookTextPattern(pattern).test(text);
}

// The text without the first match of the bracketed number prefix ("[12] 第3章" ->
// "第3章").
QStringView withoutBracketedNumberPrefix(QStringView text)
{
    const QRegularExpressionMatch m = bookTextPattern(BookTextPattern::bracketedNumberPrefix).match(text);
    if (!m.hasMatch()) return text;
    return text.sliced(m.capturedEnd(0));
}

BookHeadingCandidate makeBookHeadingCandidate(qsizetype index, QStringView title, BookHeadingKind kind, int weight)
{
    BookHeadingCandidate c;
    c.lineIndex = index;
    c.title = title.toString();
    c.kind = kind;
    c.weight = weight;
    return c;
}

qsizetype firstNonBlankBookLine(const QStringList &lines, qsizetype from)
{
    for (qsizetype i = from; i < lines.size(); ++i)
        if (!ImportText::isBlank(lines.at(i))) return i;
    return -1;
}

// Keeps the order of the source list. The selection relies on that: front() has to be the
// candidate that stands first in the text.
template<typename Predicate>
BookHeadingCandidates bookHeadingsWhere(const BookHeadingCandidates &from, Predicate keep)
{
    BookHeadingCandidates out;
    for (const BookHeadingCandidate &c : from)
        if (keep(c)) out.append(c);
    return out;
}

bool bookHeadingsHaveWeight(const BookHeadingCandidates &list, int weight)
{
    return std::any_of(list.cbegin(), list.cend(), [weight](const BookHeadingCandidate &c) { return c.weight >= weight; });
}

ChapterEntityPtr decodedBookChapter(const QString &title, const QStringList &lines, qint64 sort)
{
    auto chapter = std::make_shared<ChapterEntity>();
    chapter->id = IDUtil::getId();
    chapter->title = title;
    chapter->content = CommonBookTextReading::_joinWithoutTrailingEmptyLines(lines);
    chapter->type = 0;
    chapter->sort = sort;
    return chapter;
}

} // namespace

const EcmaRegex &bookTextPattern(BookTextPattern pattern)
{
    // Built together on first use; a function-local static is initialised once even
    // when two workers ask at the same time.
    static const std::array<std::unique_ptr<EcmaRegex>, kBookTextPatternCount> compiled = [] {
        std::array<std::unique_ptr<EcmaRegex>, kBookTextPatternCount> all;
        for (int i = 0; i < kBookTextPatternCount; ++i)
            all[size_t(i)] = std::make_unique<EcmaRegex>(QStringView(kBookTextPatternSources[i].pattern),
                                                         kBookTextPatternSources[i].letterCase);
        return all;
    }();
    return *compiled[size_t(pattern)];
}

QStringView CommonBookTextReading::explicitHeadingMark()
{
    return u"\uE000VREK-HEADING\uE001";
}

QString CommonBookTextReading::_removeExplicitHeadingMarker(const QString &line)
{
    // Only a mark with nothing but white space before it counts; further inside the line it is
    // content and stays. Indentation in front of the mark is kept.
    const qsizetype at = line.indexOf(explicitHeadingMark());
    if (at < 0 || !ImportText::isBlank(QStringView(line).first(at))) return line;
    QString plain = line;
    plain.remove(at, explicitHeadingMark().size());
    return plain;
}

// A title is recognised only in the first line with text, and an author only in the next one. With
// 《山河》, an empty line, 作者：某某, an empty line and 第1章, first is 0, next is 2 and bodyStart is 4.
// Without the author line, bodyStart is the line after the title that has text, so nothing of the
// body is lost.
BookTextHeader CommonBookTextReading::_parseHeader(const QStringList &plainLines)
{
    const qsizetype first = firstNonBlankBookLine(plainLines, 0);
    if (first < 0) return {};
    QString line = plainLines.at(first);
    const qsizetype mark = line.indexOf(QChar(0xFEFF));
    if (mark >= 0) line.remove(mark, 1);
    line = ImportText::trim(line);
    QRegularExpressionMatch m = bookTextPattern(BookTextPattern::bookTitle).match(line);
    if (!m.hasMatch()) m = bookTextPattern(BookTextPattern::namedBookTitle).match(line);
    if (!m.hasMatch()) return {};

    BookTextHeader header;
    const QString name = ImportText::trim(m.captured(1));
    // A name of white space, as in 《 》, stays unset while its line still counts as header:
    // hasBookHeader says false, and decode names the book 未命名 and starts the body after that line.
    if (!name.isEmpty()) header.name = name;
    const qsizetype next = firstNonBlankBookLine(plainLines, first + 1);
    if (next < 0) {
        header.bodyStart = plainLines.size();
        return header;
    }
    const QString second = ImportText::trim(plainLines.at(next));
    const QRegularExpressionMatch author = bookTextPattern(BookTextPattern::author).match(second);
    if (!author.hasMatch()) {
        header.bodyStart = next;
        return header;
    }
    header.author = ImportText::trim(author.captured(1));
    const qsizetype body = firstNonBlankBookLine(plainLines, next + 1);
    header.bodyStart = body < 0 ? plainLines.size() : body;
    return header;
}

// The order of the rules matters: the first match decides kind and weight, and a line gives at
// most one candidate. _selectHeadings treats structural weights of 4 and more as strong, so moving
// a rule can change which other headings survive.
std::optional<BookHeadingCandidate> CommonBookTextReading::_toHeadingCandidate(qsizetype index, QStringView rawLine,
                                                                               QStringView plainLine)
{
    const QStringView t = ImportText::trimmed(plainLine);
    if (t.isEmpty()) return std::nullopt;
    // plainLine has already lost the mark, so the raw line is asked. A marked line needs no
    // heading pattern to qualify.
    if (ImportText::trimmedStart(rawLine).startsWith(explicitHeadingMark())) {
        if (headingTextLongerThan(t, kMaxMarkedHeadingVisibleLength)) return std::nullopt;
        return makeBookHeadingCandidate(index, t, BookHeadingKind::explicitMark, 10);
    }
    if (!mayOpenBookHeading(t.front()) || headingTextLongerThan(t, kMaxHeadingVisibleLength)) return std::nullopt;

    // The title loses its # signs: "## 1、开端" is stored as "1、开端" with weight 5, and that pairing
    // is what _isExplicitNumberedHeading recognises later.
    const QRegularExpressionMatch markdown = bookTextPattern(BookTextPattern::markdownTitle).match(t);
    if (markdown.hasMatch())
        return makeBookHeadingCandidate(index, ImportText::trimmed(markdown.capturedView(1)), BookHeadingKind::structural,
                                        5);
    for (BookTextPattern p : {BookTextPattern::chapterUnitTitle, BookTextPattern::prefixedChapterUnit,
                              BookTextPattern::englishChapter}) {
        if (matchesBookTextPattern(p, t)) return makeBookHeadingCandidate(index, t, BookHeadingKind::structural, 5);
    }
    // Without a separator after the unit, "第3章雪夜" could also be the start of a sentence. Weight 2
    // lets _selectHeadings drop such lines where strong structural headings exist.
    if (matchesBookTextPattern(BookTextPattern::chapterUnitWithoutSeparator, t))
        return makeBookHeadingCandidate(index, t, BookHeadingKind::structural, 2);
    if (matchesBookTextPattern(BookTextPattern::supplementaryTitle, t))
        return makeBookHeadingCandidate(index, t, BookHeadingKind::supplementary, 4);
    if (matchesBookTextPattern(BookTextPattern::numberedTitle, t)
        || matchesBookTextPattern(BookTextPattern::numberOnlyTitle, t)) {
        BookHeadingCandidate c = makeBookHeadingCandidate(index, t, BookHeadingKind::numbered, 2);
        c.leadingNumber = _parseLeadingArabicNumber(t);
        return c;
    }
    // Reached by spellings the earlier rules refuse: "第 3 章 重逢" with inner spaces, or "[12] 第3章
    // 重逢". The tests use the text without the bracketed number, while the stored title keeps it.
    // looseMatch sends these lines through the separate choice at the start of _selectHeadings.
    const QStringView shortened = withoutBracketedNumberPrefix(t);
    if (matchesBookTextPattern(BookTextPattern::extendedChapterUnitTitle, shortened)
        && !_looksLikeChapterReference(shortened)) {
        BookHeadingCandidate c = makeBookHeadingCandidate(index, t, BookHeadingKind::structural, 5);
        c.looseMatch = true;
        return c;
    }
    return std::nullopt;
}

// Peels the line from the left and asks whether the remainder is wholly a pointer to some other
// passage. "第 3 章 请参见第5章" leaves "请参见第5章" and is a reference; "第 3 章 重逢" has neither a subject
// such as 本章 nor a cue such as 请 and is not.
bool CommonBookTextReading::_looksLikeChapterReference(QStringView s)
{
    const QRegularExpressionMatch prefix = bookTextPattern(BookTextPattern::chapterUnitPrefix).match(s);
    if (!prefix.hasMatch()) return false;
    QStringView rest = ImportText::trimmedStart(s.sliced(prefix.capturedEnd(0)));
    const QRegularExpressionMatch separator = bookTextPattern(BookTextPattern::chapterTitleSeparator).match(rest);
    if (separator.hasMatch()) rest = rest.sliced(separator.capturedEnd(0));
    const QRegularExpressionMatch subject = bookTextPattern(BookTextPattern::chapterReferenceSubject).match(rest);
    // A subject is cut off but a cue is left standing, because the action pattern has to match the
    // cue's own words.
    if (subject.hasMatch())
        rest = rest.sliced(subject.capturedEnd(0));
    else if (!matchesBookTextPattern(BookTextPattern::chapterReferenceCue, rest))
        return false;
    return matchesBookTextPattern(BookTextPattern::chapterReferenceAction, rest);
}

// The pattern takes at most six digits, so the value stays below 1000000 and cannot overflow.
// "（１２）" gives 1, then 1 * 10 + 2 = 12; a Chinese numeral such as "十、" gives nothing.
std::optional<qint64> CommonBookTextReading::_parseLeadingArabicNumber(QStringView t)
{
    const QRegularExpressionMatch m = bookTextPattern(BookTextPattern::leadingArabicNumber).match(t);
    if (!m.hasMatch()) return std::nullopt;
    qint64 value = 0;
    for (QChar c : m.capturedView(1)) {
        const char16_t u = c.unicode();
        value = value * 10 + (u >= u'０' ? u - u'０' : u - u'0'); // full-width digits count as their ASCII ones
    }
    return value;
}

bool CommonBookTextReading::_isVolumeHeading(const BookHeadingCandidate &c)
{
    return matchesBookTextPattern(BookTextPattern::volumeHeading, withoutBracketedNumberPrefix(c.title));
}

// True for a number that comes with a strong sign: the Word mark, or # signs already cut from the
// title. Plain numbered candidates have a kind of their own and fail the first test.
bool CommonBookTextReading::_isExplicitNumberedHeading(const BookHeadingCandidate &c)
{
    const bool strong = c.kind == BookHeadingKind::explicitMark || (c.kind == BookHeadingKind::structural && c.weight >= 4);
    return strong
           && (matchesBookTextPattern(BookTextPattern::numberedTitle, c.title)
               || matchesBookTextPattern(BookTextPattern::numberOnlyTitle, c.title));
}

bool CommonBookTextReading::_isNearDocumentStart(qsizetype index, const QStringList &bodyLines)
{
    qsizetype textLines = 0;
    for (qsizetype i = 0; i < index && i < bodyLines.size(); ++i) {
        if (!ImportText::isBlank(bodyLines.at(i)) && ++textLines > kNearDocumentStartLines) return false;
    }
    return true;
}

// A single number must stand near the start. Several must rise at least once and fall at most
// once, which allows one restart: 1, 2, 3, 1, 2 rises three times, falls once and passes, while 1,
// 2, 1, 2, 1 falls twice and fails. Equal neighbours count as neither, so 3, 3, 3 fails too.
bool CommonBookTextReading::_numberedCandidatesArePlausible(const BookHeadingCandidates &numbered,
                                                           const QStringList &bodyLines)
{
    if (numbered.isEmpty()) return false;
    if (numbered.size() == 1) return _isNearDocumentStart(numbered.front().lineIndex, bodyLines);
    QList<qint64> numbers;
    for (const BookHeadingCandidate &c : numbered)
        if (c.leadingNumber) numbers.append(*c.leadingNumber);
    // Chinese numerals carry no leadingNumber. With fewer than two values there is no sequence to
    // judge, and the group is accepted.
    if (numbers.size() < 2) return true;
    int ascending = 0;
    int descending = 0;
    for (qsizetype i = 1; i < numbers.size(); ++i) {
        if (numbers.at(i) > numbers.at(i - 1)) ++ascending;
        if (numbers.at(i) < numbers.at(i - 1)) ++descending;
    }
    return ascending >= 1 && descending <= 1;
}

bool CommonBookTextReading::_structuralCandidatesAreDominant(const BookHeadingCandidates &structural,
                                                            const BookHeadingCandidates &numbered,
                                                            const QStringList &bodyLines)
{
    if (structural.isEmpty()) return false;
    // One strong heading settles the question; past this line only headings of weight 2 are left
    // to compare with the numbered ones.
    if (bookHeadingsHaveWeight(structural, 4)) return true;
    if (structural.size() == 1) {
        if (numbered.size() >= 2) return false;
        return _isNearDocumentStart(structural.front().lineIndex, bodyLines);
    }
    if (numbered.size() < structural.size()) return true;
    if (!_numberedCandidatesArePlausible(numbered, bodyLines)) return true;
    // Both groups are plausible here, so the one that begins earlier in the text wins. front()
    // exists: numbered has at least as many entries as structural, which has two or more.
    return numbered.front().lineIndex >= structural.front().lineIndex;
}

std::map<qsizetype, QString> CommonBookTextReading::_selectHeadings(const QStringList &rawBodyLines,
                                                                   const QStringList &bodyLines)
{
    BookHeadingCandidates all;
    for (qsizetype i = 0; i < bodyLines.size(); ++i) {
        std::optional<BookHeadingCandidate> c = _toHeadingCandidate(i, rawBodyLines.at(i), bodyLines.at(i));
        if (c) all.append(std::move(*c));
    }
    const auto ofKind = [&all](BookHeadingKind kind) {
        return bookHeadingsWhere(all, [kind](const BookHeadingCandidate &c) { return c.kind == kind; });
    };
    const BookHeadingCandidates explicitOnes = ofKind(BookHeadingKind::explicitMark);
    const BookHeadingCandidates structural = ofKind(BookHeadingKind::structural);
    const BookHeadingCandidates supplementary = ofKind(BookHeadingKind::supplementary);
    const BookHeadingCandidates numbered = ofKind(BookHeadingKind::numbered);
    const BookHeadingCandidates strongStructural =
        bookHeadingsWhere(structural, [](const BookHeadingCandidate &c) { return c.weight >= 4; });

    std::map<qsizetype, QString> headings;
    // emplace keeps the first title for a line, so overlapping lists do no harm, and the map puts
    // the headings in line order whatever the order of the lists.
    const auto take = [&headings](const BookHeadingCandidates &list) {
        for (const BookHeadingCandidate &c : list) headings.emplace(c.lineIndex, c.title);
    };

    const BookHeadingCandidates loose =
        bookHeadingsWhere(structural, [](const BookHeadingCandidate &c) { return c.looseMatch; });
    if (!loose.isEmpty()) {
        const BookHeadingCandidates explicitNumbered = bookHeadingsWhere(all, &_isExplicitNumberedHeading);
        const auto inExplicitNumbered = [&explicitNumbered](const BookHeadingCandidate &c) {
            return std::any_of(explicitNumbered.cbegin(), explicitNumbered.cend(),
                               [&c](const BookHeadingCandidate &x) { return x.lineIndex == c.lineIndex; });
        };
        const BookHeadingCandidates volumes = bookHeadingsWhere(
            structural, [](const BookHeadingCandidate &c) { return !c.looseMatch && _isVolumeHeading(c); });
        const BookHeadingCandidates general = bookHeadingsWhere(structural, [&inExplicitNumbered](const BookHeadingCandidate &c) {
            return !c.looseMatch && !_isVolumeHeading(c) && !inExplicitNumbered(c);
        });
        // all_of is true for an empty list, so a text without Word marks qualifies. A marked
        // heading that is not a number, or a strong general one, sends the text to the ordinary
        // choice.
        const bool explicitAllNumbered = std::all_of(explicitOnes.cbegin(), explicitOnes.cend(), inExplicitNumbered);
        if (explicitAllNumbered && !bookHeadingsHaveWeight(general, 4)) {
            // A loose volume line may stand above the numbered chapters and would cut the lead
            // short, so it serves as anchor only when there is no other loose heading.
            const auto anchorAt = std::find_if(loose.cbegin(), loose.cend(),
                                               [](const BookHeadingCandidate &c) { return !_isVolumeHeading(c); });
            const qsizetype anchor = (anchorAt != loose.cend() ? *anchorAt : loose.front()).lineIndex;
            const qsizetype leadEnd =
                explicitNumbered.isEmpty() ? anchor : std::min(anchor, explicitNumbered.front().lineIndex);
            // Numbered lines from leadEnd on are not part of the lead and stay body text if this
            // branch makes the choice.
            const BookHeadingCandidates lead =
                bookHeadingsWhere(numbered, [leadEnd](const BookHeadingCandidate &c) { return c.lineIndex < leadEnd; });
            // A single lead needs more evidence: a bare "12" is refused, and "1、起因" must stand
            // near the start.
            const bool leadOk = lead.size() >= 2
                                || (lead.size() == 1
                                    && !matchesBookTextPattern(BookTextPattern::numberOnlyTitle, lead.front().title)
                                    && _isNearDocumentStart(lead.front().lineIndex, bodyLines));
            const BookHeadingCandidates chosen = _structuralCandidatesAreDominant(general, numbered, bodyLines)
                                                     ? general
                                                     : (leadOk ? lead : BookHeadingCandidates());
            // With nothing chosen, headings is still empty and the ordinary choice decides from
            // the same candidates.
            if (!chosen.isEmpty()) {
                for (const BookHeadingCandidates *list : {&chosen, &volumes, &loose, &supplementary, &explicitNumbered})
                    take(*list);
                return headings;
            }
        }
    }

    // Marks outrank patterns: one marked heading is enough to leave numbered lines and structural
    // ones of weight 2 in the body.
    if (!explicitOnes.isEmpty()) {
        take(explicitOnes);
        take(strongStructural);
    } else if (_structuralCandidatesAreDominant(structural, numbered, bodyLines)) {
        // Weak headings give way to a single strong one, so "第3章雪夜" stays body text in a book that
        // also has "第4章 归来".
        take(strongStructural.isEmpty() ? structural : strongStructural);
    } else if (_numberedCandidatesArePlausible(numbered, bodyLines)) {
        take(numbered);
    }
    // Added whatever was chosen above, so a text whose only heading is 尾声 is still cut there.
    take(supplementary);
    return headings;
}

QString CommonBookTextReading::_joinWithoutTrailingEmptyLines(const QStringList &lines)
{
    // Only lines of length zero are cut from the end; one with spaces stays, as do empty lines at
    // the front. If all are empty, end reaches 0 and the result is empty.
    qsizetype end = lines.size();
    while (end > 0 && lines.at(end - 1).isEmpty()) --end;
    qsizetype size = 0;
    for (qsizetype i = 0; i < end; ++i) size += lines.at(i).size() + 1;
    QString text;
    text.reserve(size);
    for (qsizetype i = 0; i < end; ++i) {
        if (i > 0) text += u'\n';
        text += lines.at(i);
    }
    return text;
}

bool CommonBookTextCodec::hasBookHeader(const QString &text)
{
    if (text.isEmpty()) return false;
    // The marks go first, as in decode, since the title patterns are anchored at the line's start
    // and would fail on a marked title.
    QStringList plain = ImportText::lines(text);
    for (QString &line : plain) line = CommonBookTextReading::_removeExplicitHeadingMarker(line);
    return CommonBookTextReading::_parseHeader(plain).name.has_value();
}

BookEntity CommonBookTextCodec::decode(const QString &text)
{
    const QStringList raw = ImportText::lines(text);
    QStringList plain = raw;
    for (QString &line : plain) line = CommonBookTextReading::_removeExplicitHeadingMarker(line);
    const BookTextHeader header = CommonBookTextReading::_parseHeader(plain);

    BookEntity book;
    book.id = IDUtil::getId();
    book.name = header.name.value_or(QStringLiteral("未命名"));
    book.author = header.author.value_or(QString());

    const QStringList body = plain.mid(header.bodyStart);
    const std::map<qsizetype, QString> headings =
        CommonBookTextReading::_selectHeadings(raw.mid(header.bodyStart), body);

    qint64 sort = 0;
    QStringList gathered;
    // Points into the const map, whose entries do not move, so it stays valid until the last
    // chapter is made. Null means that no heading has been met yet.
    const QString *currentTitle = nullptr;
    auto next = headings.cbegin();
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (next == headings.cend() || next->first != i) {
            gathered.append(body.at(i));
            continue;
        }
        if (currentTitle) {
            book.chapterList.append(decodedBookChapter(*currentTitle, gathered, ++sort));
        } else if (std::any_of(gathered.cbegin(), gathered.cend(), [](const QString &l) { return !l.isEmpty(); })) {
            // Empty lines alone in front of the first heading are dropped, but a line of spaces
            // counts as text and gets its 序言.
            book.chapterList.append(decodedBookChapter(QStringLiteral("序言"), gathered, ++sort));
        }
        gathered.clear();
        currentTitle = &next->second;
        ++next;
    }
    // Runs for every text: it closes the last chapter, and without a heading it puts the whole
    // body, even an empty one, under 正文. The book therefore has at least one chapter.
    book.chapterList.append(decodedBookChapter(currentTitle ? *currentTitle : QStringLiteral("正文"), gathered, ++sort));
    return book;
}
