// Book import: the picked file checked, read and decoded (or a Word document reduced to
// its text) in a worker, normalised and told apart in a worker, parsed in a worker, and
// written by the import writer; one toast tells the author how it ended.

#include "data/book_io/book_ie_util.h"

#include "core/async.h"
#include "core/worker_task.h"
#include "data/book_io/book_import_content_router.h"
#include "data/book_io/book_import_writer.h"
#include "data/book_io/docx_text.h"
#include "utils/book_io/book_import_normalizer.h"
#include "utils/book_io/book_archive_codec.h"
#include "utils/book_io/book_import_text_decoder.h"
#include "utils/book_io/import_text.h"
#include "utils/format_error.h"
#include "utils/log_util.h"
#include "utils/string_util.h"
#include "utils/text_file_util.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace {

// Characters of a file's base name that name a book without a header.
constexpr qsizetype kImportedBookNameCodePoints = 40;

// The file's bytes within the cap of its kind, enforced while reading; none when it
// holds more. Throws on a read error.
std::optional<QByteArray> readImportBookFile(const QString &path, const QString &extension)
{
    TextFileUtil::WholeFile read = TextFileUtil::readWholeFile(path, BookIEUtil::maxImportFileBytes(extension));
    if (read.status == TextFileUtil::WholeFileStatus::tooLarge) return std::nullopt;
    if (read.status != TextFileUtil::WholeFileStatus::read) throw std::runtime_error(read.error.toStdString());
    return std::move(read.bytes);
}

// A ZIP archive (its local, empty or spanned header first) is none of the texts a book
// is imported from; only a Word document is read as one.
bool startsAsZipArchive(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file.read(4);
    return head == QByteArrayLiteral("PK\x03\x04") || head == QByteArrayLiteral("PK\x05\x06")
           || head == QByteArrayLiteral("PK\x07\x08");
}

QString importFailedToast(const QString &name)
{
    return QStringLiteral("导入《") + name + QStringLiteral("》失败");
}

} // namespace

QList<FileTypeGroup> BookIEUtil::importBookFileTypes()
{
    return {FileTypeGroup{
        QStringLiteral("book"),
        {QStringLiteral("vrekbook"), QStringLiteral("txt"), QStringLiteral("docx")},
        {QStringLiteral("application/vnd.sorvantine.vrek-book"), QStringLiteral("application/octet-stream"),
         QStringLiteral("text/plain"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
    }};
}

QCoro::Task<> BookIEUtil::showSelectImportBookFileDialog(BookImportFeedback feedback)
{
    QCoro::Task<std::optional<QString>> picking = FileDialogService::instance().openFile(importBookFileTypes());
    const std::optional<QString> path = co_await std::move(picking);
    if (!path || path->isEmpty()) co_return;
    QCoro::Task<bool> importing = importBook(*path, std::move(feedback));
    co_await std::move(importing);
}

qint64 BookIEUtil::maxImportFileBytes(const QString &extension)
{
    return extension == QLatin1String(".vrekbook") ? BookArchiveCodec::maxFileBytes() : kMaxImportFileBytes;
}

QString BookIEUtil::importFileTooLargeText(const QString &extension)
{
    return extension == QLatin1String(".vrekbook") ? QStringLiteral("书籍备份文件过大，无法导入")
                                                   : QStringLiteral("文件不能超过20MB");
}

BookIEUtil::ImportFileText BookIEUtil::_readImportFile(const QString &path, const QString &extension)
{
    ImportFileText result;
    const bool word = extension == QLatin1String(".docx");
    if (!word && startsAsZipArchive(path)) {
        result.reason = QStringLiteral("压缩包不是可导入的书籍");
        return result;
    }
    if (!word && extension != QLatin1String(".vrekbook") && extension != QLatin1String(".txt")) return result;
    if (!word) {
        std::optional<QByteArray> bytes;
        try {
            bytes = readImportBookFile(path, extension);
        } catch (const std::exception &e) {
            qDebug().noquote() << QStringLiteral("读取TXT导入文件失败: ") + QString::fromStdString(e.what());
            return result;
        }
        if (!bytes) {
            result.refusal = importFileTooLargeText(extension);
            return result;
        }
        result.text = BookImportTextDecoder::decode(*bytes).value_or(QString());
        return result;
    }
    // A Word file is read where it lies: only its text is held in memory.
    try {
        std::optional<QString> text = DocxFileTextExtractor::extractFile(path, maxImportFileBytes(extension), true);
        if (text) result.text = std::move(*text);
        else result.refusal = importFileTooLargeText(extension);
    } catch (const FormatError &e) {
        qDebug().noquote() << QStringLiteral("解析DOCX导入文件失败: ") + e.message();
        result.reason = DocxFileTextExtractor::failureText(DocxFileTextExtractor::failureOf(e));
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("解析DOCX导入文件失败: ") + QString::fromStdString(e.what());
        result.reason = DocxFileTextExtractor::failureText(DocxFileTextExtractor::Failure::damaged);
    }
    return result;
}

QString BookIEUtil::_readFileData(const QString &path)
{
    const QString extension = TextFileUtil::extensionOf(path);
    return _readImportFile(path, extension == QLatin1String(".vrekbook") ? extension : QStringLiteral(".txt")).text;
}

QCoro::Task<QString> BookIEUtil::_extractTextFromTxt(QString path)
{
    QString text;
    QCoro::Task<void> reading = core::runInWorker([&text, path] { text = _readFileData(path); });
    co_await std::move(reading);
    co_return text;
}

QString BookIEUtil::_extractTextFromDocxComputeFunction(const QString &path)
{
    return _readImportFile(path, QStringLiteral(".docx")).text;
}

QCoro::Task<QString> BookIEUtil::_extractTextFromDocx(QString path)
{
    QString text;
    QCoro::Task<void> reading = core::runInWorker([&text, path] { text = _extractTextFromDocxComputeFunction(path); });
    co_await std::move(reading);
    co_return text;
}

QCoro::Task<bool> BookIEUtil::importBook(QString path, BookImportFeedback feedback)
{
    const WriterSession session = WriterSession::capture();
    const auto toast = [&feedback](const QString &message) {
        if (feedback.showToast) feedback.showToast(message);
    };
    // An import the account left behind ends without a word.
    const auto abandoned = [&feedback, &session] {
        if (session.isCurrent()) return false;
        if (feedback.dismissLoading) feedback.dismissLoading();
        return true;
    };
    if (feedback.showLoading) feedback.showLoading();

    // The file itself.
    const QString extension = TextFileUtil::extensionOf(path);
    const QString baseName = TextFileUtil::baseNameOf(path);
    std::optional<QString> refusal;
    try {
        const QFileInfo info(path);
        if (!info.exists() || !info.isFile())
            refusal = QStringLiteral("无法读取该文件，请确认文件仍然存在");
        else if (info.size() == 0)
            refusal = QStringLiteral("文件内容为空，无法导入");
        else if (info.size() > maxImportFileBytes(extension))
            refusal = importFileTooLargeText(extension);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        LogUtil::e(QStringLiteral("校验导入书籍文件失败: ") + core::describeException(error), core::exceptionTypeName(error),
                   false);
        refusal = QStringLiteral("无法读取该文件，请稍后重试");
    }
    if (refusal) {
        toast(*refusal);
        co_return false;
    }

    std::optional<BookImportData> data;
    BookImportFormat format = BookImportFormat::commonText;
    try {
        // The text: decoded, or a Word document's with its headings marked; any other
        // extension gives none.
        ImportFileText read;
        QCoro::Task<void> reading = core::runInWorker([&read, path, extension] { read = _readImportFile(path, extension); });
        co_await std::move(reading);
        if (abandoned()) co_return false;
        if (!read.refusal.isEmpty()) {
            toast(read.refusal);
            co_return false;
        }
        if (!read.reason.isEmpty()) {
            toast(importFailedToast(baseName) + QStringLiteral("：") + read.reason);
            co_return false;
        }
        QString text = std::move(read.text);

        // Normalised and told apart off the UI thread: the text may be millions of
        // characters long.
        QCoro::Task<void> detecting = core::runInWorker([&text, &format] {
            text = BookImportNormalizer::normalizeContent(text);
            format = BookImportContentRouter::detectFormat(text);
        });
        co_await std::move(detecting);
        if (abandoned()) co_return false;
        if (extension == QLatin1String(".vrekbook") && format != BookImportFormat::archiveV1) {
            toast(QStringLiteral("该书籍备份已损坏或格式不正确"));
            co_return false;
        }

        // Parsed in a worker, together with the question whether a plain text names
        // its book (which reads every line too).
        bool hasHeader = false;
        try {
            const QHash<QString, QString> message{{QStringLiteral("content"), text},
                                                  {QStringLiteral("format"), bookImportFormatName(format)}};
            text.clear(); // the message holds the text now
            QCoro::Task<void> parsing = core::runInWorker([message, format, &data, &hasHeader] {
                data = _parseImportBookContentInBackground(message);
                if (data && format == BookImportFormat::commonText)
                    hasHeader = CommonBookTextCodec::hasBookHeader(message.value(QStringLiteral("content")));
            });
            co_await std::move(parsing);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            if (abandoned()) co_return false;
            LogUtil::e(QStringLiteral("解析导入书籍数据失败: ") + core::describeException(error),
                       core::exceptionTypeName(error), false);
            toast(format == BookImportFormat::commonText ? importFailedToast(baseName)
                                                         : QStringLiteral("备份数据已损坏，未执行导入"));
            co_return false;
        }
        if (abandoned()) co_return false;
        if (!data) {
            toast(importFailedToast(baseName));
            co_return false;
        }
        if (format == BookImportFormat::commonText && !hasHeader)
            data->book.name = StringUtil::limitStringLength(baseName, kImportedBookNameCodePoints);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (abandoned()) co_return false;
        LogUtil::e(QStringLiteral("读取导入书籍失败: ") + core::describeException(error), core::exceptionTypeName(error),
                   false);
        toast(importFailedToast(baseName));
        co_return false;
    }

    // The name the toasts give when the writer does not report one: the preparation's
    // default for a blank name.
    const QString parsedName = ImportText::isBlank(data->book.name.value()) ? QStringLiteral("未命名")
                                                                           : data->book.name.value();
    QCoro::Task<BookImportWriteResult> writing = BookImportWriter::save(std::move(*data), session);
    const BookImportWriteResult result = co_await std::move(writing);
    if (abandoned()) co_return false;
    const QString bookName = result.bookName.isEmpty() ? parsedName : result.bookName;
    if (result.status == BookImportWriteStatus::success) {
        toast(QStringLiteral("导入《") + bookName + QStringLiteral("》成功"));
        co_return true;
    }
    if (result.status == BookImportWriteStatus::invalidData && format != BookImportFormat::commonText)
        toast(QStringLiteral("备份数据已损坏或字段不符合要求，未执行导入"));
    else
        toast(importFailedToast(bookName));
    co_return false;
}
