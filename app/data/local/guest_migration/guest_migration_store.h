#pragma once

// Sealed guest databases waiting to be merged into an account, in the store folder
// "vrek_db/guest_migrations": "<userId>_<migrationId>.source.db", with its working
// copy (".prepared", written through ".prepared.tmp") and its archived form
// (".completed") beside it.
//
// A sealed file is never changed until it is archived, so whatever happens to a
// merge, the guest's original data stays on disk for the next attempt.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <stdexcept>

// A guest-data step that cannot go on in the state it found; the message is the one
// logged and shown.
class GuestMigrationStateError : public std::runtime_error {
public:
    explicit GuestMigrationStateError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// A malformed identity (user id or migration id) handed to the store.
class GuestMigrationArgumentError : public std::invalid_argument {
public:
    explicit GuestMigrationArgumentError(const QString &message) : std::invalid_argument(message.toStdString()) {}
};

class GuestMigrationSource {
public:
    GuestMigrationSource(qint64 userId, QString migrationId, QString file);

    qint64 userId = 0;
    QString migrationId;
    QString file; // the sealed file

    QString preparedPath() const { return file + QStringLiteral(".prepared"); }
    QString completedPath() const { return file + QStringLiteral(".completed"); }

    // Lowercase hex SHA-256 of the sealed file, read as a stream on a worker thread.
    QCoro::Task<QString> fingerprint() const;
    // Makes the working copy: reused when present; otherwise streamed into ".tmp",
    // checked against the sealed file's digest and renamed into place.
    QCoro::Task<void> prepareCopy() const;
    // Archives the sealed file under ".completed" (never over an existing one).
    QCoro::Task<void> markCompleted() const;

    // Lowercase hex SHA-256 of a file, streamed; throws when it cannot be read.
    static QString fileDigest(const QString &path);
    // Tests: runs on the written ".tmp" copy before it is checked.
    static void setCopyHookForTesting(std::function<void(const QString &tmpPath)> hook);
    // Whether `id` may name a migration (and so a file): letters, digits, hyphens.
    static bool isValidMigrationId(const QString &id);
};

class GuestMigrationStore {
public:
    explicit GuestMigrationStore(QString directory) : m_directory(std::move(directory)) {}

    QString directory() const { return m_directory; }

    // Moves the closed database `file` into the store as the sealed copy of
    // `migrationId` for `userId`. Its "-wal" and "-journal" companions must be spent.
    GuestMigrationSource capture(const QString &file, const QString &migrationId, qint64 userId) const;
    // The sealed copies of `userId` still to merge, by migration id.
    QList<GuestMigrationSource> pending(qint64 userId) const;
    // Working copies of `userId` left behind by a merge that archived its sealed file
    // but stopped before deleting them (their ".completed" exists, the sealed file not).
    QStringList staleWorkingCopies(qint64 userId) const;

private:
    QString m_directory;
};
