#pragma once

// A downloaded voice package archive turned into a verified package folder. The archive
// must be exactly the catalogue's file (size, SHA-256) and hold exactly the eight known
// files at its top level, each non-empty, none a folder or a link, together exactly the
// catalogue's unpacked size; the extracted model files must match the manifest's digests.
// So an installed package can be trusted without checking it again, and no entry name can
// reach outside the staging folder (only the eight fixed names are ever written).
//
// Nothing here touches an installed package: the caller renames the staging folder.

#include "core/async.h"

#include <QString>
#include <QStringList>

class SpeechArchive {
public:
    static constexpr qint64 kVoicesBytes = 53'790'720;
    static constexpr qint64 kMaxUnpackedBytes = 4'000'000'000;

    static const QStringList &entryNames();
    static const QStringList &modelFiles();

    // Verifies `archive` and fills `staging` (replaced when it exists) with its files.
    // Throws FormatError with the user's message for every failed check; FileSystemError
    // for a write that fails.
    static void extract(const QString &archive, const QString &staging, const QString &sha256, qint64 sizeBytes,
                        qint64 unpackedBytes);
    // The same on a worker thread; the error comes back with its kind and message.
    static QCoro::Task<> inBackground(QString archive, QString staging, QString sha256, qint64 sizeBytes,
                                      qint64 unpackedBytes);

    // Lower-case hex SHA-256 of a file read in pieces; empty when it cannot be read.
    static QString fileSha256(const QString &path);
};
