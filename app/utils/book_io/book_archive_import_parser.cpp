/*
 * Builds a new book from an archive's text. The codec decodes and checks the text, _createBook
 * copies the book's own fields and chapters under new ids, and parse then moves the remaining
 * three sections across untouched. Text that holds no archive gives no value, and the codec's
 * exceptions pass through.
 */
#include "utils/book_io/book_archive_import_parser.h"

#include "utils/book_cover_util.h"
#include "utils/book_io/book_archive_codec.h"
#include "utils/mind_map/mind_map_node_marker_config.h"
#include "utils/id_util.h"

namespace {

// Serves outlines, loose chapters and the chapters of a volume alike. List order and `sort` are
// taken over as they are, without renumbering.
QList<ChapterEntityPtr> importedChaptersOf(const QList<BookArchiveChapterData> &chapters)
{
    QList<ChapterEntityPtr> list;
    list.reserve(chapters.size());
    for (const BookArchiveChapterData &data : chapters) {
        auto chapter = std::make_shared<ChapterEntity>();
        chapter->id = IDUtil::getId();
        chapter->title = data.title;
        chapter->content = data.content;
        chapter->type = data.type;
        chapter->sort = data.sort;
        list.append(std::move(chapter));
    }
    return list;
}

} // namespace

BookEntity BookArchiveImportParser::_createBook(const BookArchiveData &payload)
{
    BookEntity book;
    book.id = IDUtil::getId();
    book.coverPreset = BookCoverUtil::resolvePreset(payload.coverPreset);
    book.name = payload.name;
    book.author = payload.author;
    book.tag = payload.tag;
    book.quickInput = payload.quickInput;
    // Decoded and encoded again, so the book stores the text that MindMapNodeMarkerConfig writes
    // instead of the archive's own.
    book.mindMapMarkerJson = MindMapNodeMarkerConfig::decode(payload.mindMapMarkerJson).encode();
    book.outlineList = importedChaptersOf(payload.outlines);
    book.chapterList = importedChaptersOf(payload.chapters);
    book.volumeList.reserve(payload.volumes.size());
    for (const BookArchiveVolumeData &data : payload.volumes) {
        auto volume = std::make_shared<VolumeEntity>();
        volume->id = IDUtil::getId();
        volume->title = data.title;
        volume->sort = data.sort;
        volume->chapterList = importedChaptersOf(data.chapters);
        book.volumeList.append(std::move(volume));
    }
    return book;
}

std::optional<BookImportData> BookArchiveImportParser::parse(const QString &text)
{
    std::optional<BookArchiveData> payload = BookArchiveCodec::decode(text);
    if (!payload) return std::nullopt;
    BookImportData data;
    data.format = BookImportFormat::archiveV1;
    data.book = _createBook(*payload);
    // The payload is local and not read again, so its sections can be moved; _createBook has used
    // only the other fields.
    data.characterData = std::move(payload->characterData);
    data.foreshadowData = std::move(payload->foreshadowData);
    data.mindMapData = std::move(payload->mindMapData);
    return data;
}
