/*
 * Turns notes, books, chapters, favourites and articles into row descriptions that a list widget
 * can draw, without touching widgets or shared state. The memo and chapter builders also return a
 * list of entries, filled in step with the rows, so that the index of a tapped row finds its
 * entity. Rows that are just headings get an empty entry to keep the two lists the same length.
 * Stored titles may be missing, so they become an empty string first and then a fixed fallback
 * word.
 */
#include "pages/book/reference/editor_reference_rows.h"

#include "entity/learning/learning_texts.h"
#include "utils/time_util.h"

#include <QRegularExpression>

namespace editor_reference {

namespace {

// Returns the trimmed text, not the original, so outer spaces don't reach the row and a title of
// spaces alone counts as missing.
QString orFallback(const QString &value, const QString &fallback)
{
    const QString trimmed = value.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

QString idOf(const ChapterEntity &chapter)
{
    return chapter.id.optional().value_or(QString());
}

QString titleOf(const ChapterEntity &chapter)
{
    return chapter.title.optional().value_or(QString());
}

// Shared by chapters inside and outside volumes. The caller picks the tail after the word count
// and the indent, which are the two things that tell the kinds apart.
EditorReferenceRow chapterRow(const ChapterEntity &chapter, const QString &tail, int indent, bool loading)
{
    EditorReferenceRow row;
    row.title = chapterTitle(titleOf(chapter));
    row.subtitle = QStringLiteral("%1字 · %2").arg(chapter.wordCount).arg(tail);
    row.indent = indent;
    row.chevron = true;
    row.loading = loading;
    row.tappable = true;
    row.accessibleLabel = QStringLiteral("在侧栏只读预览章节") + titleOf(chapter);
    return row;
}

} // namespace

QString bookName(const QString &name)
{
    return orFallback(name, QStringLiteral("未命名书籍"));
}

QString volumeTitle(const QString &title)
{
    return orFallback(title, QStringLiteral("未命名分卷"));
}

QString chapterTitle(const QString &title)
{
    return orFallback(title, QStringLiteral("未命名"));
}

QString memoExcerpt(const QString &plainText)
{
    QString text = plainText;
    // U+FFFC is the object replacement character that rich text keeps in place of an embedded
    // image. It is swapped before the white space is folded: "A", two line breaks, the character
    // and "B" give "A [图片]B".
    text.replace(QChar(0xFFFC), QStringLiteral("[图片]"));
    // Static, so the pattern is compiled once and not for each note.
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    text.replace(spaces, QStringLiteral(" "));
    // Trimmed after folding, so text of line breaks alone has become one space by now and ends up
    // empty, which selects the fallback.
    text = text.trimmed();
    return text.isEmpty() ? QStringLiteral("暂无正文") : text;
}

// With author "A", 12 chapters and 30000 words the line is "A · 12章 · 30000字"; a blank author
// leaves out the first part and its dot.
QString bookCountsLine(const BookEntity &book)
{
    const QString counts = QStringLiteral("%1章 · %2字").arg(book.chapterCount).arg(book.chapterWordCount);
    const QString author = book.author.trimmed();
    return author.isEmpty() ? counts : author + QStringLiteral(" · ") + counts;
}

// Each section adds a header and then its notes, in the order given. A section with two notes
// fills rows 0 to 2: the header at 0 with an empty entry, the notes at 1 and 2.
MemoRows memoRows(const QList<EditorReferenceMemoSection> &sections, qint64 nowMs)
{
    MemoRows out;
    for (const EditorReferenceMemoSection &section : sections) {
        EditorReferenceRow header;
        header.kind = EditorReferenceRow::Kind::group;
        header.icon = QStringLiteral("reference_folder");
        header.iconColor = accentColor();
        header.title = section.title;
        header.trailingText = QStringLiteral("%1 条").arg(section.notes.size());
        out.rows.append(header);
        // Must go along with each header row; without it every later tap would open the note after
        // the one tapped.
        out.entries.append(std::monostate{});
        for (const MemoNoteEntity &note : section.notes) {
            EditorReferenceRow row;
            // A pin time of 0 means not pinned. It changes the icon and its colour here, not the
            // note's place in the list.
            const bool pinned = note.pinnedAt > 0;
            row.icon = pinned ? QStringLiteral("reference_pin") : QStringLiteral("reference_note");
            row.iconColor = pinned ? brandTextColor() : secondaryTextColor();
            row.title = note.displayTitle();
            row.subtitle = memoExcerpt(note.plainText);
            row.subtitleLines = 2;
            // The raw time goes out together with the caller's current time, so this function
            // reads no clock and gives the same rows for the same input.
            row.metaTimeMs = note.updatedAt;
            row.metaNowMs = nowMs;
            row.tappable = true;
            row.accessibleLabel = QStringLiteral("预览备忘录 ") + note.displayTitle();
            out.rows.append(row);
            out.entries.append(note);
        }
    }
    return out;
}

EditorReferenceRow bookRow(const BookEntity &book)
{
    EditorReferenceRow row;
    row.icon = QStringLiteral("reference_book");
    row.iconTile = true;
    row.title = bookName(book.name.optional().value_or(QString()));
    row.subtitle = bookCountsLine(book);
    row.chevron = true;
    row.tappable = true;
    row.accessibleLabel = QStringLiteral("查看书籍%1，%2章 · %3字").arg(row.title).arg(book.chapterCount).arg(book.chapterWordCount);
    return row;
}

// A volume without chapters doesn't count, so a book made of empty volumes has no content although
// chapterRows() would still give their headers.
bool bookHasContent(const BookEntity &book)
{
    if (!book.chapterList.isEmpty()) return true;
    for (const VolumeEntityPtr &volume : book.volumeList)
        if (volume && !volume->chapterList.isEmpty()) return true;
    return false;
}

// Volumes come first, then the chapters outside them. One volume with two chapters plus one loose
// chapter gives header, chapter, chapter, banner, chapter, at rows 0 to 4. The chapter whose id
// equals openingChapterId is marked as loading.
ChapterRows chapterRows(const BookEntity &book, const QString &openingChapterId)
{
    ChapterRows out;
    for (const VolumeEntityPtr &volume : book.volumeList) {
        if (!volume) continue;
        const QString title = volumeTitle(volume->title.optional().value_or(QString()));
        EditorReferenceRow header;
        header.kind = EditorReferenceRow::Kind::group;
        header.icon = QStringLiteral("reference_folder");
        header.iconColor = accentColor();
        header.title = title;
        header.trailingText = QStringLiteral("%1章").arg(volume->chapterList.size());
        out.rows.append(header);
        out.entries.append(std::monostate{});
        for (const ChapterEntityPtr &chapter : volume->chapterList) {
            // A null chapter is skipped before either list grows, so rows and entries stay in
            // step.
            if (!chapter) continue;
            out.rows.append(chapterRow(*chapter, title, 12, idOf(*chapter) == openingChapterId));
            out.entries.append(*chapter);
        }
    }
    // The banner marks where the volumes end, so it needs both kinds. A book without volumes
    // starts directly with its chapters.
    if (!book.volumeList.isEmpty() && !book.chapterList.isEmpty()) {
        EditorReferenceRow banner;
        banner.kind = EditorReferenceRow::Kind::banner;
        banner.title = QStringLiteral("未分卷（以下%1章）").arg(book.chapterList.size());
        out.rows.append(banner);
        out.entries.append(std::monostate{});
    }
    for (const ChapterEntityPtr &chapter : book.chapterList) {
        if (!chapter) continue;
        // No volume title to show here, so the update time takes its place after the word count,
        // and the row isn't indented.
        out.rows.append(chapterRow(*chapter, TimeUtil::dateTimeStr(chapter->updatedAt), 0,
                                   idOf(*chapter) == openingChapterId));
        out.entries.append(*chapter);
    }
    return out;
}

// The flag chooses between two layouts: a book gets a cover and a summary of up to two lines, an
// article gets no cover but a two-line title and a line made from channel and date.
EditorReferenceRow favoriteRow(const LearningFavoriteEntity &favorite, bool bookType)
{
    EditorReferenceRow row;
    row.chevron = true;
    row.tappable = true;
    const QString stored = favorite.title.value_or(QString());
    if (bookType) {
        row.cover = true;
        row.title = orFallback(stored, QStringLiteral("无标题书籍"));
        row.subtitle = learningBookSummaryText(favorite.summary);
        row.subtitleLines = 2;
        row.accessibleLabel = QStringLiteral("预览收藏书籍 ") + stored;
        return row;
    }
    row.title = orFallback(stored, QStringLiteral("无标题文章"));
    row.titleLines = 2;
    row.subtitle = favorite.summary.value_or(QString()).trimmed();
    row.subtitleLines = 2;
    row.meta = learningArticleMetaText(favorite.channelName, favorite.createdAt);
    row.accessibleLabel = QStringLiteral("在侧栏阅读收藏文章 ") + stored;
    return row;
}

// Like an article favourite, but without the channel and date line.
EditorReferenceRow bookArticleRow(const LearningArticleSummaryEntity &article)
{
    EditorReferenceRow row;
    const QString stored = article.title.value_or(QString());
    row.title = orFallback(stored, QStringLiteral("无标题文章"));
    row.titleLines = 2;
    row.subtitle = article.summary.value_or(QString()).trimmed();
    row.subtitleLines = 2;
    row.chevron = true;
    row.tappable = true;
    row.accessibleLabel = QStringLiteral("在侧栏阅读文章 ") + stored;
    return row;
}

} // namespace editor_reference
