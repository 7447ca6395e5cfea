/*
 * Holds the shared chapter import object and words the refusals of titles and files. install() and
 * installed() work on one static slot, which the registered singleton reset empties, so
 * installed() can answer null.
 */
#include "pages/book/catalogue/book_menu_chapter_import.h"

#include "core/singletons.h"
#include "utils/business_text.h"

namespace {

std::shared_ptr<BookMenuChapterImport> &bookMenuChapterImportSlot()
{
    static std::shared_ptr<BookMenuChapterImport> slot;
    // A function-local static is initialised once, so the reset is registered at the first use of
    // the slot and not again at later calls.
    static const bool registered = core::registerSingletonReset([] { bookMenuChapterImportSlot().reset(); });
    Q_UNUSED(registered);
    return slot;
}

} // namespace

std::optional<QString> BookMenuChapterImport::titleLimitError(const QString &title)
{
    const bool tooLong = BusinessText::length(title) > kTitleMaxLength;
    // Either limit refuses the title: the count of visible characters, or the storage check of the
    // database column, which a title within the count can still fail.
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
    // Neither status has a text of its own; both leave the switch for the general message below.
    case Status::success:
    case Status::readFailed: break;
    }
    return QStringLiteral("读取章节文件失败");
}

std::shared_ptr<BookMenuChapterImport> BookMenuChapterImport::installed()
{
    return bookMenuChapterImportSlot();
}

void BookMenuChapterImport::install(std::shared_ptr<BookMenuChapterImport> import)
{
    bookMenuChapterImportSlot() = std::move(import);
}
