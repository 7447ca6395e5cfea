/*
 * Shows file and folder dialogs as coroutines: a dialog is built and configured, opened without
 * blocking, and its answer awaited. When the caller names no folder, the dialog starts in the
 * remembered one and a successful choice is remembered in turn. The service in use sits in one
 * process-wide slot, filled with the QFileDialog version on first use unless another was set.
 */
#include "platform/file_dialog_service.h"

#include "core/async.h"
#include "core/singletons.h"
#include "utils/hive_util.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

namespace {

std::shared_ptr<FileDialogService> &fileDialogServiceSlot()
{
    static std::shared_ptr<FileDialogService> service;
    return service;
}

// Runs during static initialisation. The reset only empties the slot; the next instance() call
// builds a new service.
const bool g_fileDialogServiceResetRegistered = core::registerSingletonReset([] { fileDialogServiceSlot().reset(); });

// Where the author last chose a file or folder in a dialog that named no folder of its own.
const QString kLastDirectoryKey = QStringLiteral("fileDialogLastDirectory");

// Answers an absolute path for a folder that exists now, otherwise an empty string. The empty path
// is ruled out first because QDir takes it as the current directory.
QString existingFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir() ? QDir(path).absolutePath() : QString();
}

QString dialogStartDirectory()
{
    // Preferences can be read only while the store is open. A remembered folder that has since
    // been deleted or unmounted is passed over in favour of Documents, then the home folder.
    if (HiveUtil::isOpen()) {
        const QString last = existingFolder(HiveUtil().preferenceString(kLastDirectoryKey));
        if (!last.isEmpty()) return last;
    }
    const QString documents = existingFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    return documents.isEmpty() ? QDir::homePath() : documents;
}

void rememberDialogChoice(const QString &chosen, bool isFolder)
{
    if (!HiveUtil::isOpen()) return;
    // A file is reduced to its folder, so "/home/a/x.png" stores "/home/a". The file itself need
    // not exist yet, which matters for a save.
    const QString folder = existingFolder(isFolder ? chosen : QFileInfo(chosen).absolutePath());
    if (folder.isEmpty()) return;
    // The write runs detached so that the caller gets the chosen path without waiting for storage.
    core::spawnDetached(HiveUtil().setString(kLastDirectoryKey, folder), QStringLiteral("FileDialogService.remember"));
}

class QtFileDialogService final : public FileDialogService {
public:
    QCoro::Task<std::optional<QString>> getSaveLocation(QString suggestedName, QList<FileTypeGroup> groups,
                                                        QString initialDirectory) override
    {
        QPointer<QFileDialog> dialog = makeDialog(groups, initialDirectory);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        // Qt adds this suffix when the typed name has none: with "png" first, "cover" comes back
        // as "cover.png".
        if (!groups.isEmpty() && !groups.first().extensions.isEmpty())
            dialog->setDefaultSuffix(groups.first().extensions.first());
        // Comes after makeDialog has set the directory, so the suggested name is placed in that
        // folder.
        dialog->selectFile(suggestedName);
        std::optional<QString> chosen = co_await run(dialog);
        // A folder named by the caller belongs to that one request, so choices made there do not
        // replace the remembered one.
        if (chosen && initialDirectory.isEmpty()) rememberDialogChoice(*chosen, false);
        co_return chosen;
    }

    QCoro::Task<std::optional<QString>> openFile(QList<FileTypeGroup> groups, QString initialDirectory) override
    {
        QPointer<QFileDialog> dialog = makeDialog(groups, initialDirectory);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
        std::optional<QString> chosen = co_await run(dialog);
        if (chosen && initialDirectory.isEmpty()) rememberDialogChoice(*chosen, false);
        co_return chosen;
    }

    QCoro::Task<QStringList> openFiles(QList<FileTypeGroup> groups, QString initialDirectory) override
    {
        QPointer<QFileDialog> dialog = makeDialog(groups, initialDirectory);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFiles);
        QCoro::Task<QStringList> running = runMany(dialog);
        QStringList chosen = co_await std::move(running);
        if (!chosen.isEmpty() && initialDirectory.isEmpty()) rememberDialogChoice(chosen.first(), false);
        co_return chosen;
    }

    QCoro::Task<std::optional<QString>> chooseFolder(QString initialDirectory) override
    {
        QPointer<QFileDialog> dialog = makeDialog({}, initialDirectory);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
        std::optional<QString> chosen = co_await run(dialog);
        if (chosen && initialDirectory.isEmpty()) rememberDialogChoice(*chosen, true);
        co_return chosen;
    }

private:
    // The result is owned by the active window if there is one. Otherwise it has no parent, and
    // only run() or runMany() releases it, so each dialog made here must be passed to one of them.
    static QFileDialog *makeDialog(const QList<FileTypeGroup> &groups, const QString &initialDirectory)
    {
        auto *dialog = new QFileDialog(QApplication::activeWindow());
        // The selection is read after the dialog has closed, so closing must not delete it.
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->setWindowModality(Qt::WindowModal);
        const QStringList filters = nameFilters(groups);
        if (!filters.isEmpty()) dialog->setNameFilters(filters);
        // Without a folder of the caller's: where the author chose last, else Documents.
        dialog->setDirectory(initialDirectory.isEmpty() ? dialogStartDirectory() : initialDirectory);
        return dialog;
    }

    // Shows the dialog without a nested event loop and waits for its answer.
    static QCoro::Task<std::optional<QString>> run(QPointer<QFileDialog> dialog)
    {
        // Ends on the answer, or when the dialog goes with its parent window.
        core::Completer<int> done;
        // Both handlers hold copies of the completer that share one result. The deleteLater()
        // below also leads to destroyed, so complete() can be called a second time after the
        // answer and must tolerate that.
        QObject::connect(dialog.data(), &QFileDialog::finished, dialog.data(), [done](int r) mutable { done.complete(r); });
        QObject::connect(dialog.data(), &QObject::destroyed, [done]() mutable { done.complete(int(QDialog::Rejected)); });
        dialog->open();
        const int result = co_await done;
        std::optional<QString> chosen;
        // The pointer is null when the parent window took the dialog with it during the wait; the
        // result is then empty, like a cancel.
        if (dialog) {
            const QStringList files = dialog->selectedFiles();
            if (result == QDialog::Accepted && !files.isEmpty() && !files.first().isEmpty())
                chosen = files.first();
            // Deletion is deferred because this code may be resumed from within the dialog's own
            // finished signal.
            dialog->deleteLater();
        }
        co_return chosen;
    }

    // Works like run(), but keeps every non-empty path in the dialog's order. A cancel or a
    // vanished dialog gives an empty list.
    static QCoro::Task<QStringList> runMany(QPointer<QFileDialog> dialog)
    {
        core::Completer<int> done;
        QObject::connect(dialog.data(), &QFileDialog::finished, dialog.data(), [done](int r) mutable { done.complete(r); });
        QObject::connect(dialog.data(), &QObject::destroyed, [done]() mutable { done.complete(int(QDialog::Rejected)); });
        dialog->open();
        const int result = co_await done;
        QStringList chosen;
        if (dialog) {
            if (result == QDialog::Accepted)
                for (const QString &file : dialog->selectedFiles())
                    if (!file.isEmpty()) chosen << file;
            dialog->deleteLater();
        }
        co_return chosen;
    }
};

} // namespace

// Fallback for services that implement only the single choice: one file becomes a list of one, a
// cancel an empty list.
QCoro::Task<QStringList> FileDialogService::openFiles(QList<FileTypeGroup> groups, QString initialDirectory)
{
    QCoro::Task<std::optional<QString>> asking = openFile(std::move(groups), std::move(initialDirectory));
    const std::optional<QString> one = co_await std::move(asking);
    QStringList chosen;
    if (one && !one->isEmpty()) chosen << *one;
    co_return chosen;
}

QCoro::Task<std::optional<QString>> FileDialogService::chooseFolder(QString initialDirectory)
{
    Q_UNUSED(initialDirectory);
    co_return std::nullopt;
}

// The reference stays valid only until setInstance() or a reset replaces the service, so callers
// should fetch it anew rather than keep it.
FileDialogService &FileDialogService::instance()
{
    auto &service = fileDialogServiceSlot();
    if (!service) service = makeQtFileDialogService();
    return *service;
}

void FileDialogService::setInstance(std::shared_ptr<FileDialogService> service)
{
    fileDialogServiceSlot() = std::move(service);
}

QStringList FileDialogService::nameFilters(const QList<FileTypeGroup> &groups)
{
    QStringList filters;
    for (const FileTypeGroup &g : groups) {
        QStringList patterns;
        for (const QString &ext : g.extensions) patterns << QStringLiteral("*.") + ext;
        filters << g.label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

std::shared_ptr<FileDialogService> makeQtFileDialogService()
{
    return std::make_shared<QtFileDialogService>();
}
