#pragma once

// What the local-data jobs (the daily backup, the diagnostics snapshot) ask of the
// account session. The default answers from the session source of the writer
// databases and the guest-data flag of WriterDB; the snapshot itself waits for the
// database work under way and shuts new work out while it copies
// (WriterDB::snapshotDiagnosticFiles). Tests install their own.

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

class AccountLocalData {
public:
    virtual ~AccountLocalData() = default;

    // False while local books must not be opened (local data is being moved or
    // merged); the backup then answers with its busy result.
    virtual bool canOpenLocalContent() const = 0;

    // Takes the database snapshot into `targetFolder` (WriterDB::snapshotDiagnosticFiles)
    // for the session of `generation` and `activeUserId` (0: the guest) and gives the
    // database folder. Throws StateError "账号状态已变更，请重新导出" when the session is
    // no longer that one or guest data is being merged.
    virtual QCoro::Task<QString> snapshotForDiagnosis(QString targetFolder, qint64 generation,
                                                      qint64 activeUserId) = 0;

    // Shared, so that work under way keeps the implementation it started with.
    static std::shared_ptr<AccountLocalData> current();
    // Replaces the implementation; nullptr restores the default.
    static void install(std::shared_ptr<AccountLocalData> implementation);
};
