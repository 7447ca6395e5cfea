#pragma once

// Files that must never be found half written under their final name (backups,
// exported packages). The content goes to a temporary file in the target's folder,
// is flushed to the disk, and only then takes the final name, replacing what was
// there; the folder entry is flushed too. A failure, a full disk or a crash in between
// leaves the final name as it was (absent, or the previous file).
//
// Blocking file work: call it from a worker thread where the UI must not wait.

#include <QString>

class DurableFile {
public:
    // Writes `text` as UTF-8 without a byte-order mark, converting it piece by piece
    // (no second copy of a large text). Throws FileSystemError.
    static void writeUtf8(const QString &path, const QString &text);
    // Copies the bytes of `source` to `path`, read in pieces. Throws FileSystemError.
    static void copy(const QString &source, const QString &path);
};
