#pragma once

// Before a sealed guest copy is merged into an account, every live book in it is
// written as an archive file into "登录前备份/<userId>_<migrationId>/" of the backup
// folder, with a backup.json index of the files and their digests. A book whose archive
// cannot be made (too large for the format, a damaged mind map) is written in the text
// form instead, so one such book never holds the merge back. A retry of the same
// copy rewrites only what is missing or changed, and every file is written through a
// hidden ".writing-" folder, flushed, checked and renamed into place, so no crash
// leaves a half-written file under its final name.

#include "data/local/writer_session.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

class GuestMigrationSource;

class GuestBookBackup {
public:
    static constexpr const char *kFolderName = "登录前备份";
    static constexpr const char *kIndexName = "backup.json";

    // Throws GuestBookBackupFailure on any failure (the cause is logged).
    static QCoro::Task<void> run(GuestMigrationSource source, QString sourceHash, WriterSession session);

    // The archive file name of a book.
    static QString fileNameFor(const QString &bookName, const QString &bookId);
    // The text-form file name of a book whose archive cannot be written (a book over the
    // archive's bound, a damaged mind map): the same name, "通用格式" and ".txt".
    static QString textFileNameFor(const QString &bookName, const QString &bookId);
    // Writes `text` as UTF-8 over `file` in one step; gives the file's digest.
    static QString _writeAtomically(const QString &file, const QString &text);
    // The digests recorded by backup.json for this source; empty when it is missing,
    // malformed or of another source.
    static QMap<QString, QString> _previousHashes(const QString &file, const QString &sourceHash);
};
