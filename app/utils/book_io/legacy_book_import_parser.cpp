/*
 * Reads the text in one pass: a section marker decides how the lines after it are taken, and a
 * line that is no heading in the outline or chapter section joins the latest outline or chapter.
 * Entries go into the book's lists as soon as their heading is read and are filled afterwards
 * through their shared pointers. Where a chapter's lines go depends on whether the last heading
 * named a volume. Trailing line ends come off after the last line, when no more content can
 * follow.
 */
#include "utils/book_io/legacy_book_import_parser.h"

#include "utils/book_io/import_text.h"
#include "utils/book_io/strict_decimal.h"
#include "utils/id_util.h"
#include "utils/text_file_util.h"

namespace {

enum class LegacyBookSection { none, bookInfo, outlines, chapters };

constexpr QStringView kLegacyBookInfoMarker = u"###书籍信息###";
constexpr QStringView kLegacyOutlinesMarker = u"###大纲内容###";
constexpr QStringView kLegacyChaptersMarker = u"###章节内容###";
constexpr QStringView kLegacyOutlineMark = u"#O#";
constexpr QStringView kLegacyChapterMark = u"#C#";
constexpr QStringView kLegacyVolumeMark = u"#V#";
// Holds the chapter title's closing mark and the volume title's opening mark, so cutting at it
// strips both.
constexpr QStringView kLegacyVolumeSeparator = u"#C# | #V#";

// Serves outlines and chapters alike; the content starts empty and grows line by line.
ChapterEntityPtr legacyBookChapter(const QString &title, qint64 type, qint64 sort)
{
    auto chapter = std::make_shared<ChapterEntity>();
    chapter->id = IDUtil::getId();
    chapter->title = title;
    chapter->type = type;
    chapter->sort = sort;
    return chapter;
}

// Adds an LF after each line, the last one included; _removeTrailingNewLines takes the surplus
// off.
void appendLegacyContentLine(const ChapterEntityPtr &chapter, QStringView line)
{
    chapter->content += line;
    chapter->content += u'\n';
}

void chopLegacyTrailingNewLines(QString &content)
{
    qsizetype end = content.size();
    while (end > 0 && content.at(end - 1) == u'\n') --end;
    content.truncate(end);
}

// The text after `prefix` when `line` starts with it.
std::optional<QStringView> legacyFieldValue(QStringView line, QStringView prefix)
{
    // A bare prefix gives an empty view rather than nullopt, so the line still counts as that
    // field and sets it to empty.
    if (!line.startsWith(prefix)) return std::nullopt;
    return line.sliced(prefix.size());
}

} // namespace

std::optional<LegacyBookImportParser::ChapterHeader> LegacyBookImportParser::_parseChapterHeader(QStringView line)
{
    const qsizetype mark = kLegacyChapterMark.size();
    if (line.startsWith(kLegacyChapterMark) && line.endsWith(kLegacyVolumeMark)) {
        // The last separator counts, so an earlier one stays in the chapter title. For "#C#A#C# |
        // #V#B#V#" the separator is at 4, volumeStart is 13 and volumeEnd 14, which gives "A" and
        // "B". With no separator the -1 fails the test below, as does an empty chapter title.
        const qsizetype separator = line.lastIndexOf(kLegacyVolumeSeparator);
        const qsizetype volumeStart = separator + kLegacyVolumeSeparator.size();
        const qsizetype volumeEnd = line.size() - kLegacyVolumeMark.size();
        // The separator's own "#V#" may be the line's last one: then there is no volume title.
        if (separator > mark && volumeEnd > volumeStart) {
            return ChapterHeader{line.sliced(mark, separator - mark).toString(),
                                 line.sliced(volumeStart, volumeEnd - volumeStart).toString()};
        }
    }
    // The length test refuses "#C#", whose single mark is both start and end, and "#C##C#", whose
    // title is empty; both are read as content.
    if (line.startsWith(kLegacyChapterMark) && line.endsWith(kLegacyChapterMark) && line.size() > 2 * mark)
        return ChapterHeader{line.sliced(mark, line.size() - 2 * mark).toString(), std::nullopt};
    return std::nullopt;
}

BookEntity LegacyBookImportParser::_parseLegacyText(const QString &text)
{
    BookEntity book;
    book.id = IDUtil::getId();
    // Stays when the text has no name line; an empty name line replaces it with an empty name.
    book.name = QStringLiteral("未命名");
    LegacyBookSection section = LegacyBookSection::none;
    // True from an introduction line until another field or a book or outline marker; meanwhile
    // unrecognised lines continue the introduction.
    bool introductionOpen = false;
    // Empty while content belongs to the book's own chapters, otherwise content goes to the last
    // volume's last chapter. _parseChapterHeader never gives an empty volume title, so the two
    // cases can't mix.
    QString currentVolumeTitle;
    qint64 outlineSort = 0;

    // The import has made every line end LF already; a text that comes another way is
    // read the same.
    const QString normalized = TextFileUtil::normalizeLineEnds(text);
    // The lines are views into `normalized`, which must stay unchanged until the loop ends.
    for (QStringView line : QStringView(normalized).split(u'\n')) {
        // A marker must be the whole line: with a space after it, the line is read as part of the
        // current section.
        if (line == kLegacyBookInfoMarker || line == kLegacyOutlinesMarker) {
            section = line == kLegacyBookInfoMarker ? LegacyBookSection::bookInfo : LegacyBookSection::outlines;
            introductionOpen = false;
            continue;
        }
        // introductionOpen can stay as it is: only the book section reads it, and that section's
        // marker clears it.
        if (line == kLegacyChaptersMarker) {
            section = LegacyBookSection::chapters;
            continue;
        }
        switch (section) {
        case LegacyBookSection::none:
            break;
        case LegacyBookSection::bookInfo:
            if (const auto name = legacyFieldValue(line, u"书名：")) {
                book.name = ImportText::trimmed(*name).toString();
                introductionOpen = false;
            } else if (const auto author = legacyFieldValue(line, u"作者：")) {
                book.author = ImportText::trimmed(*author).toString();
                introductionOpen = false;
            } else if (const auto quickInput = legacyFieldValue(line, u"快捷输入：")) {
                book.quickInput = ImportText::trimmed(*quickInput).toString();
                introductionOpen = false;
            } else if (const auto introduction = legacyFieldValue(line, u"简介：")) {
                // Kept untrimmed, unlike the other fields; a second introduction line starts the
                // text over.
                book.tag = introduction->toString();
                introductionOpen = true;
            } else if (introductionOpen) {
                book.tag += u'\n';
                book.tag += line;
            }
            break;
        case LegacyBookSection::outlines: {
            // The last mark parts title from type, so a title may hold "#O#" itself. "#O#A#O#2"
            // has its last mark at 4, giving title "A" and type 2. An empty title or a type that
            // is no whole number makes the line content.
            const qsizetype last = line.lastIndexOf(kLegacyOutlineMark);
            const std::optional<qint64> type = line.startsWith(kLegacyOutlineMark) && last > kLegacyOutlineMark.size()
                                                   ? parseStrictDecimal(line.sliced(last + kLegacyOutlineMark.size()))
                                                   : std::nullopt;
            if (type) {
                const QString title = line.sliced(kLegacyOutlineMark.size(), last - kLegacyOutlineMark.size()).toString();
                // Sorts start at 1 and run on when the outline section comes back.
                book.outlineList.append(legacyBookChapter(title, *type, ++outlineSort));
            } else if (!book.outlineList.isEmpty()) {
                appendLegacyContentLine(book.outlineList.back(), line);
            }
            break;
        }
        case LegacyBookSection::chapters: {
            const std::optional<ChapterHeader> header = _parseChapterHeader(line);
            if (header && !header->volumeTitle) {
                book.chapterList.append(legacyBookChapter(header->chapterTitle, 0, book.chapterList.size() + 1));
                currentVolumeTitle.clear();
            } else if (header) {
                const QString &volumeTitle = *header->volumeTitle;
                // Only the latest volume is compared: chapters outside volumes don't end it, but a
                // title that returns after another volume opens a new one.
                if (book.volumeList.isEmpty() || book.volumeList.back()->title.value() != volumeTitle) {
                    auto volume = std::make_shared<VolumeEntity>();
                    volume->id = IDUtil::getId();
                    volume->title = volumeTitle;
                    volume->sort = book.volumeList.size() + 1;
                    book.volumeList.append(std::move(volume));
                }
                QList<ChapterEntityPtr> &chapters = book.volumeList.back()->chapterList;
                // Sorts start again at 1 in each volume, apart from those of the chapters outside
                // volumes.
                const qint64 sort = chapters.isEmpty() ? 1 : chapters.back()->sort + 1;
                chapters.append(legacyBookChapter(header->chapterTitle, 0, sort));
                currentVolumeTitle = volumeTitle;
            } else if (!currentVolumeTitle.isEmpty()) {
                if (!book.volumeList.isEmpty() && !book.volumeList.back()->chapterList.isEmpty())
                    appendLegacyContentLine(book.volumeList.back()->chapterList.back(), line);
            } else if (!book.chapterList.isEmpty()) {
                appendLegacyContentLine(book.chapterList.back(), line);
            }
            break;
        }
        }
    }
    _removeTrailingNewLines(book);
    return book;
}

void LegacyBookImportParser::_removeTrailingNewLines(BookEntity &book)
{
    // The loops hold const pointers to entities that can still change, so the book's own contents
    // are cut.
    for (const ChapterEntityPtr &outline : book.outlineList) chopLegacyTrailingNewLines(outline->content);
    for (const ChapterEntityPtr &chapter : book.chapterList) chopLegacyTrailingNewLines(chapter->content);
    for (const VolumeEntityPtr &volume : book.volumeList) {
        for (const ChapterEntityPtr &chapter : volume->chapterList) chopLegacyTrailingNewLines(chapter->content);
    }
}

LegacyBookImportResult LegacyBookImportParser::parse(const QString &text)
{
    return LegacyBookImportResult{_parseLegacyText(text)};
}
