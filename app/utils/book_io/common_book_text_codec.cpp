#include "utils/book_io/common_book_text_codec.h"

namespace {

qsizetype chapterTextSize(const ChapterEntity &chapter)
{
    return chapter.title.optional().value_or(QString()).size() + chapter.content.size() + 2;
}

} // namespace

QString bookExportScopeLabel(BookExportScope scope)
{
    switch (scope) {
    case BookExportScope::body:
        return QStringLiteral("仅正文");
    case BookExportScope::outline:
        return QStringLiteral("仅大纲");
    case BookExportScope::all:
        break;
    }
    return {};
}

QString CommonBookTextCodec::encode(const BookEntity &book, BookExportScope scope)
{
    const QString lf = QStringLiteral("\n");
    const QList<BookCatalogueItem> items = book.itemList();

    // One allocation for the whole text: a long book is tens of megabytes.
    qsizetype size = book.name.optional().value_or(QString()).size() + book.author.size() + 16;
    if (includesOutlines(scope)) {
        for (const ChapterEntityPtr &outline : book.outlineList) size += chapterTextSize(*outline);
    }
    if (includesBody(scope)) {
        for (const BookCatalogueItem &item : items) {
            if (const auto *volume = std::get_if<VolumeEntityPtr>(&item)) {
                for (const ChapterEntityPtr &chapter : (*volume)->chapterList)
                    size += chapterTextSize(*chapter) + (*volume)->title.optional().value_or(QString()).size() + 3;
            } else {
                size += chapterTextSize(*std::get<ChapterEntityPtr>(item));
            }
        }
    }

    QString text;
    text.reserve(size);
    text += QStringLiteral("《") + book.name.value() + QStringLiteral("》") + lf;
    text += QStringLiteral("作者：") + book.author + lf + lf;
    if (includesOutlines(scope)) {
        for (const ChapterEntityPtr &outline : book.outlineList) {
            text += outline->title.value() + lf;
            text += outline->content + lf;
        }
    }
    if (includesBody(scope)) {
        for (const BookCatalogueItem &item : items) {
            if (const auto *volume = std::get_if<VolumeEntityPtr>(&item)) {
                const QString suffix = QStringLiteral(" | ") + (*volume)->title.value();
                for (const ChapterEntityPtr &chapter : (*volume)->chapterList) {
                    text += chapter->title.value() + suffix + lf;
                    text += chapter->content + lf;
                }
            } else {
                const ChapterEntityPtr &chapter = std::get<ChapterEntityPtr>(item);
                text += chapter->title.value() + lf;
                text += chapter->content + lf;
            }
        }
    }
    return text;
}

bool CommonBookTextCodec::hasContent(const BookEntity &book, BookExportScope scope)
{
    if (scope != BookExportScope::body && !book.outlineList.isEmpty()) return true;
    if (scope == BookExportScope::outline) return false;
    if (!book.chapterList.isEmpty()) return true;
    for (const VolumeEntityPtr &volume : book.volumeList) {
        if (!volume->chapterList.isEmpty()) return true;
    }
    return false;
}
