/*
 * Reads one chapter file in two stages. Checks that need no content (extension, existence, size)
 * end the read early; a worker then extracts or decodes the text and answers with a status name
 * and, on success, the text. One table translates the status in both directions. An exception
 * during the reading becomes readFailed on either side, and the worker applies the size cap again
 * because the file can change after the first check.
 */
#include "data/book_io/chapter_import_file_reader.h"

#include "core/worker_task.h"
#include "data/book_io/docx_text.h"
#include "utils/book_io/book_import_text_decoder.h"
#include "utils/book_io/capped_file_reader.h"
#include "utils/book_io/import_text.h"
#include "utils/format_error.h"
#include "utils/text_file_util.h"

#include <QFileInfo>

#include <stdexcept>

namespace {

struct ChapterImportStatusName {
    ChapterImportFileReadStatus status;
    const char *name;
};

// Each status needs an entry: one without would cross the worker as an empty name, match nothing
// on the way back and end as readFailed.
constexpr ChapterImportStatusName kChapterImportStatusNames[] = {
    {ChapterImportFileReadStatus::success, "success"},
    {ChapterImportFileReadStatus::unsupportedFormat, "unsupportedFormat"},
    {ChapterImportFileReadStatus::fileNotFound, "fileNotFound"},
    {ChapterImportFileReadStatus::fileTooLarge, "fileTooLarge"},
    {ChapterImportFileReadStatus::empty, "empty"},
    {ChapterImportFileReadStatus::invalidEncoding, "invalidEncoding"},
    {ChapterImportFileReadStatus::invalidDocx, "invalidDocx"},
    {ChapterImportFileReadStatus::contentTooLong, "contentTooLong"},
    {ChapterImportFileReadStatus::readFailed, "readFailed"},
};

QHash<QString, QString> chapterImportReply(ChapterImportFileReadStatus status, const QString &content = {})
{
    QHash<QString, QString> reply{{QStringLiteral("status"), chapterImportFileReadStatusName(status)}};
    // Content given with any other status is left out of the reply.
    if (status == ChapterImportFileReadStatus::success) reply.insert(QStringLiteral("content"), content);
    return reply;
}

} // namespace

QString chapterImportFileReadStatusName(ChapterImportFileReadStatus status)
{
    for (const ChapterImportStatusName &entry : kChapterImportStatusNames)
        if (entry.status == status) return QString::fromLatin1(entry.name);
    return {};
}

std::optional<ChapterImportFileReadStatus> chapterImportFileReadStatusNamed(const QString &name)
{
    for (const ChapterImportStatusName &entry : kChapterImportStatusNames)
        if (name == QLatin1String(entry.name)) return entry.status;
    return std::nullopt;
}

QCoro::Task<ChapterImportFileReadResult> ChapterImportFileReader::read(QString path, QString name)
{
    using Status = ChapterImportFileReadStatus;
    ChapterImportFileReadResult result;
    const QString extension = TextFileUtil::extensionOf(name);
    if (extension != QLatin1String(".txt") && extension != QLatin1String(".docx")) {
        result.status = Status::unsupportedFormat;
        co_return result;
    }
    QHash<QString, QString> reply;
    try {
        const QFileInfo info(path);
        if (!info.exists() || !info.isFile()) {
            result.status = Status::fileNotFound;
            co_return result;
        }
        // The cap itself is allowed: 20971520 bytes pass and one byte more is too large.
        if (info.size() > kMaxFileBytes) {
            result.status = Status::fileTooLarge;
            co_return result;
        }
        // Settled before the worker starts, for Word files too: there an empty file would fail the
        // header check and be told as invalidDocx.
        if (info.size() == 0) {
            result.status = Status::empty;
            co_return result;
        }
        const QHash<QString, QString> message{{QStringLiteral("filePath"), path},
                                              {QStringLiteral("extension"), extension}};
        // `reply` is written through a reference into this coroutine's frame, which lasts until
        // the co_await ends, and it may be read only after that. The message is captured as a
        // copy.
        QCoro::Task<void> reading = core::runInWorker([message, &reply] { reply = _readChapterImportFile(message); });
        co_await std::move(reading);
    } catch (...) {
        result.status = Status::readFailed;
        co_return result;
    }
    result.status = chapterImportFileReadStatusNamed(reply.value(QStringLiteral("status"))).value_or(Status::readFailed);
    if (result.status == Status::success) result.content = reply.value(QStringLiteral("content"));
    co_return result;
}

QHash<QString, QString> ChapterImportFileReader::_readChapterImportFile(const QHash<QString, QString> &message)
{
    using Status = ChapterImportFileReadStatus;
    try {
        const QString path = message.value(QStringLiteral("filePath"));
        QString text;
        // Anything but ".docx" is read as plain text here; it is read that holds back other
        // extensions beforehand.
        if (message.value(QStringLiteral("extension")) == QLatin1String(".docx")) {
            // Read where it lies, as the book import reads one: only the text is in memory.
            try {
                // None means that the file was over the cap when it was opened. A file that cannot
                // be opened raises a runtime_error, not a FormatError, so it passes the inner
                // catch and ends as readFailed.
                std::optional<QString> read = DocxFileTextExtractor::extractFile(path, kMaxFileBytes);
                if (!read) return chapterImportReply(Status::fileTooLarge);
                text = std::move(*read);
            } catch (const FormatError &e) {
                // A Word text over the import's limit is told as such; every other
                // fault of the document is an invalid Word document.
                if (DocxFileTextExtractor::failureOf(e) == DocxFileTextExtractor::Failure::tooLong)
                    return chapterImportReply(Status::contentTooLong);
                return chapterImportReply(Status::invalidDocx);
            }
        } else {
            CappedFileRead read = CappedFileReader::read(path, kMaxFileBytes);
            if (read.tooLarge) return chapterImportReply(Status::fileTooLarge);
            std::optional<QString> decoded = BookImportTextDecoder::decode(read.bytes);
            if (!decoded) return chapterImportReply(Status::invalidEncoding);
            text = std::move(*decoded);
        }
        text = TextFileUtil::normalizeLineEnds(std::move(text));
        // Catches what the size check cannot: a text file of white space only, or a Word document
        // without any text.
        if (ImportText::isBlank(text)) return chapterImportReply(Status::empty);
        return chapterImportReply(Status::success, text);
    } catch (...) {
        // Also the end for exceptions that the Word branch does not handle, so that the caller
        // gets a status in each case.
        return chapterImportReply(Status::readFailed);
    }
}
