/*
 * Reads a picked file into a status and a text for the catalogue, and checks the title the new
 * chapter will carry. One shared slot holds the reader in use: installed() fills an empty slot
 * with the file-backed reader, and install() swaps it. That reader maps the import layer's
 * statuses to this interface's own, and statusText() turns those into the words shown to the user.
 */
#include "pages/book/catalogue/create/book_menu_chapter_import.h"

#include "core/singletons.h"
#include "data/book_io/chapter_import_file_reader.h"
#include "entity/book/chapter_entity.h"
#include "utils/book_io/book_import_normalizer.h"
#include "utils/business_text.h"
#include "utils/format_error.h"

namespace {

// The switch has no default label, so a compiler with switch warnings can point out a new reader
// status that has no match here.
BookMenuChapterFile::Status bookMenuChapterFileStatus(ChapterImportFileReadStatus status)
{
    using Status = BookMenuChapterFile::Status;
    switch (status) {
    case ChapterImportFileReadStatus::success: return Status::success;
    case ChapterImportFileReadStatus::unsupportedFormat: return Status::unsupportedFormat;
    case ChapterImportFileReadStatus::fileNotFound: return Status::fileNotFound;
    case ChapterImportFileReadStatus::fileTooLarge: return Status::fileTooLarge;
    case ChapterImportFileReadStatus::empty: return Status::empty;
    case ChapterImportFileReadStatus::invalidEncoding: return Status::invalidEncoding;
    case ChapterImportFileReadStatus::invalidDocx: return Status::invalidDocx;
    case ChapterImportFileReadStatus::contentTooLong: return Status::contentTooLong;
    case ChapterImportFileReadStatus::readFailed: break;
    }
    return Status::readFailed;
}

class ChapterFileImport final : public BookMenuChapterImport {
public:
    // The parameters are taken by value so that they live in the coroutine's frame across the
    // wait; references could dangle once the caller has moved on.
    QCoro::Task<BookMenuChapterFile> read(QString path, QString fileName) override
    {
        QCoro::Task<ChapterImportFileReadResult> reading = ChapterImportFileReader::read(path, fileName);
        const ChapterImportFileReadResult result = co_await std::move(reading);
        // A result without content gives an empty text, so callers must go by the status and not
        // by the text.
        co_return BookMenuChapterFile{bookMenuChapterFileStatus(result.status), result.content.value_or(QString())};
    }

    // The normaliser works on an entity and refuses by throwing, so a throwaway chapter carries
    // the title and its normalised form is dropped. Only FormatError becomes a message; other
    // exceptions reach the caller.
    std::optional<QString> checkTitle(const QString &title) const override
    {
        ChapterEntity chapter;
        chapter.title = title;
        try {
            BookImportNormalizer::normalizeChapterTitle(chapter);
        } catch (const FormatError &e) {
            return e.message();
        }
        return std::nullopt;
    }
};

std::shared_ptr<BookMenuChapterImport> &bookMenuChapterImportSlot()
{
    static std::shared_ptr<BookMenuChapterImport> slot;
    // Being a function-local static, this registers the reset once, on the first call. After a
    // reset the slot is empty and the next installed() builds a fresh reader.
    static const bool registered = core::registerSingletonReset([] { bookMenuChapterImportSlot().reset(); });
    Q_UNUSED(registered);
    return slot;
}

} // namespace

std::optional<QString> BookMenuChapterImport::titleLimitError(const QString &title)
{
    const bool tooLong = BusinessText::length(title) > kTitleMaxLength;
    if (tooLong || BusinessText::validateStorage(title, QString(), QStringLiteral("tb_book_chapter.title")))
        return QStringLiteral("导入文本超过%1个可见字符或存储容量，原文未被截断").arg(kTitleMaxLength);
    return std::nullopt;
}

QString BookMenuChapterImport::statusText(BookMenuChapterFile::Status status)
{
    using Status = BookMenuChapterFile::Status;
    switch (status) {
    case Status::unsupportedFormat: return QStringLiteral("仅支持导入TXT、DOCX文件");
    case Status::fileNotFound: return QStringLiteral("无法读取该文件，请确认文件仍然存在");
    case Status::fileTooLarge: return QStringLiteral("文件不能超过20MB");
    case Status::empty: return QStringLiteral("文件内容为空");
    case Status::invalidEncoding: return QStringLiteral("TXT文件编码无法识别，请使用UTF-8、GBK或UTF-16编码");
    case Status::invalidDocx: return QStringLiteral("DOCX文件已损坏或不是有效的Word文档");
    case Status::contentTooLong: return QStringLiteral("文件内容过长");
    // A success passed in here would get the general failure message, so check the status before
    // asking for its text.
    case Status::success:
    case Status::readFailed: break;
    }
    return QStringLiteral("读取章节文件失败");
}

std::shared_ptr<BookMenuChapterImport> BookMenuChapterImport::fileReader()
{
    return std::make_shared<ChapterFileImport>();
}

std::shared_ptr<BookMenuChapterImport> BookMenuChapterImport::installed()
{
    std::shared_ptr<BookMenuChapterImport> &slot = bookMenuChapterImportSlot();
    if (!slot) slot = fileReader();
    return slot;
}

void BookMenuChapterImport::install(std::shared_ptr<BookMenuChapterImport> import)
{
    bookMenuChapterImportSlot() = std::move(import);
}
