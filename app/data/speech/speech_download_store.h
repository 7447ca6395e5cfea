#pragma once

// The files of one user's voice packages under speech-v1/ of the support folder: the
// installation identifier all users share, the unfinished download tasks (tasks.json,
// written whole and fsynced before it replaces the old list; a tasks.json.bak left by an
// interrupted switch of an older version is still read) and the installed packages
// (one folder per archive digest, with its installed.json).

#include "core/json/json.h"
#include "entity/speech/speech_entities.h"

#include <QMap>
#include <QString>

#include <map>

class SpeechDownloadStore {
public:
    // speech-v1 in the application support folder.
    static QString speechRoot();
    // speech-v1/user-<id>.
    static QString userRoot(qint64 userId);

    // The identifier in speech-v1/installation, trimmed; a new random UUID (written) when
    // it is missing or not 16-64 letters, digits, "_" or "-".
    static QString installation(const QString &speechRoot);

    // Whether `sha256` names a package folder: 64 lower-case hex digits.
    static bool isPackageId(const QString &sha256);
    // root/<sha256>; FormatError "模型标识无效" for anything else.
    static QString directory(const QString &root, const QString &sha256);

    struct Tasks {
        std::map<qint64, core::Json> records; // package id -> task record
        bool unreadable = false;              // the file existed and could not be read
    };
    static Tasks loadTasks(const QString &root);
    // Throws FileSystemError when the list cannot be written.
    static void saveTasks(const QString &root, const std::map<qint64, core::Json> &records);

    // The packages installed under `root` whose installed.json names their folder and
    // whose folder holds the model and the voice table; nothing is deleted.
    static QMap<QString, SpeechPackageEntity> loadInstalled(const QString &root);

    // The text of a failure as a person sees it in a toast.
    static QString safeError(std::exception_ptr error);
};
