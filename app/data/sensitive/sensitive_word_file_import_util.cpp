/*
 * Turns a chosen .txt file into text: the dialog yields a path, a worker reads and decodes the
 * file, and the coroutine resumes with the text or throws. The worker reports a bad file by
 * filling one of two locals of the waiting coroutine, and the error is thrown only after the wait.
 */
#include "data/sensitive/sensitive_word_file_import_util.h"

#include "core/worker_task.h"
#include "platform/file_dialog_service.h"
#include "utils/text_file_util.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

bool holdsPrivateUse(const QString &text)
{
    // Testing single UTF-16 units is enough for U+E000 to U+F8FF, because surrogates lie below
    // that range.
    for (const QChar c : text)
        if (c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF) return true;
    return false;
}

} // namespace

std::optional<QString> SensitiveWordFileImportUtil::decode(const QByteArray &bytes)
{
    if (std::optional<QString> text = TextFileUtil::decodeUtf8Strictly(bytes)) return text;
    // Stateless makes a character cut off at the end of the bytes an error instead of something
    // kept for a next call.
    QStringDecoder gbk("GBK", QStringConverter::Flag::Stateless);
    // Whether Qt knows GBK depends on how it was built; without it the file counts as undecodable.
    if (!gbk.isValid()) return std::nullopt;
    const QString text = gbk.decode(bytes);
    if (gbk.hasError() || holdsPrivateUse(text)) return std::nullopt;
    return text;
}

QCoro::Task<QString> SensitiveWordFileImportUtil::readTextFile(QString path)
{
    std::optional<QString> text;
    QString failure;
    // The references point into this coroutine's frame, which waits at the co_await below until
    // the lambda has finished.
    QCoro::Task<> work = core::runInWorker([path, &text, &failure] {
        // Refused past the limit also when the file grew after it was chosen.
        const TextFileUtil::WholeFile file = TextFileUtil::readWholeFile(path, kMaxFileBytes);
        if (file.status != TextFileUtil::WholeFileStatus::read) {
            failure = QString::fromUtf8(file.status == TextFileUtil::WholeFileStatus::tooLarge ? kTooLargeText
                                                                                                : kUnreadableText);
            return;
        }
        text = decode(file.bytes);
        if (!text) failure = QString::fromUtf8(kUndecodableText);
    });
    co_await std::move(work);
    if (!text) throw SensitiveWordFileImportError(failure);
    QString copy = *text;
    co_return copy;
}

QCoro::Task<std::optional<QString>> SensitiveWordFileImportUtil::pickTextContent()
{
    QList<FileTypeGroup> groups{FileTypeGroup{QStringLiteral("text"), {QStringLiteral("txt")}}};
    QCoro::Task<std::optional<QString>> choose = FileDialogService::instance().openFile(std::move(groups));
    const std::optional<QString> path = co_await std::move(choose);
    // An empty path counts as a cancelled choice too.
    if (!path || path->isEmpty()) co_return std::nullopt;
    QCoro::Task<QString> read = readTextFile(*path);
    QString text = co_await std::move(read);
    co_return std::optional<QString>(std::move(text));
}
