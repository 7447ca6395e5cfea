/*
 * Writes a book as plain text and tells beforehand whether a scope would yield any records.
 * encodeTo alone holds the layout; encode runs it twice, once to add up lengths and once to fill
 * the string, so both passes must emit the same pieces. Volumes are not written as records of
 * their own: their titles appear only behind those of their chapters.
 */
#include "utils/book_io/common_book_text_codec.h"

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

void CommonBookTextCodec::encodeTo(const BookEntity &book, BookExportScope scope,
                                   const std::function<void(QStringView)> &append)
{
    const QString lf = QStringLiteral("\n");
    // A view handed to append may point into a temporary that dies with the statement, so the
    // callback must use or copy the piece before it returns.
    append(QStringView(QStringLiteral("《") + book.name.value() + QStringLiteral("》\n")));
    append(QStringView(QStringLiteral("作者：") + book.author + QStringLiteral("\n\n")));
    const auto chapter = [&append, &lf](const ChapterEntity &c, const QString &suffix) {
        append(QStringView(c.title.value() + suffix + lf));
        append(QStringView(c.content));
        append(QStringView(lf));
    };
    if (includesOutlines(scope)) {
        for (const ChapterEntityPtr &outline : book.outlineList) chapter(*outline, QString());
    }
    if (!includesBody(scope)) return;
    for (const BookCatalogueItem &item : book.itemList()) {
        if (const auto *volume = std::get_if<VolumeEntityPtr>(&item)) {
            const QString suffix = QStringLiteral(" | ") + (*volume)->title.value();
            for (const ChapterEntityPtr &c : (*volume)->chapterList) chapter(*c, suffix);
        } else {
            chapter(*std::get<ChapterEntityPtr>(item), QString());
        }
    }
}

QString CommonBookTextCodec::encode(const BookEntity &book, BookExportScope scope)
{
    // Measured first, then written into one allocation: a long book is tens of megabytes.
    qsizetype size = 0;
    encodeTo(book, scope, [&size](QStringView piece) { size += piece.size(); });
    QString text;
    text.reserve(size);
    encodeTo(book, scope, [&text](QStringView piece) { text.append(piece); });
    return text;
}

// Mirrors encodeTo: a volume without chapters writes nothing there, so it does not count here, and
// outlines alone are enough for `all` but not for `body`.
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
