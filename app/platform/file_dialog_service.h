#pragma once

// The system's open and save file dialogs behind a small interface, so that screens ask
// for a path without knowing how it is chosen (and tests answer for the user).

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// One entry of the dialog's type list ("PNG" with "png").
struct FileTypeGroup {
    QString label;
    QStringList extensions; // without dots
    QStringList mimeTypes{};
};

class FileDialogService {
public:
    virtual ~FileDialogService() = default;

    // The path the user chose to save to, or nothing when the dialog was cancelled.
    // The suggested name fills the name field; a name typed without an extension gets
    // the first group's first extension.
    virtual QCoro::Task<std::optional<QString>> getSaveLocation(QString suggestedName, QList<FileTypeGroup> groups,
                                                                QString initialDirectory = {}) = 0;
    // The file the user chose to open, or nothing when cancelled.
    virtual QCoro::Task<std::optional<QString>> openFile(QList<FileTypeGroup> groups, QString initialDirectory = {}) = 0;
    // The files the user chose to open, in the dialog's order; empty when cancelled. A
    // service without a multiple choice answers the one file of openFile.
    virtual QCoro::Task<QStringList> openFiles(QList<FileTypeGroup> groups, QString initialDirectory = {});
    // The existing folder the user chose, or nothing when cancelled. A service that
    // offers no folder choice answers nothing, as a cancel.
    virtual QCoro::Task<std::optional<QString>> chooseFolder(QString initialDirectory = {});

    // The process's service: the system dialogs unless one was set.
    static FileDialogService &instance();
    static void setInstance(std::shared_ptr<FileDialogService> service);

    // The dialogs' type filters ("PNG (*.png)").
    static QStringList nameFilters(const QList<FileTypeGroup> &groups);
};

// The system dialogs through QFileDialog (window-modal over the active window). A
// dialog whose caller names no folder opens where the author last chose a file or
// folder, or the first time in the user's Documents folder.
std::shared_ptr<FileDialogService> makeQtFileDialogService();
