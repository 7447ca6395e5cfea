#pragma once

// Files that must never be found half written under their final name (backups,
// exported packages). The content goes to a temporary file in the target's folder,
// is flushed to the disk, and only then takes the final name, replacing what was
// there; the folder entry is flushed too. A failure, a full disk or a crash in between
// leaves the final name as it was (absent, or the previous file).
//
// Blocking file work: use it from a worker thread where the UI must not wait.

#include <QString>
#include <QStringView>

#include <memory>

class QSaveFile;

class DurableFile {
public:
    // Opens the temporary file for `path`. Throws FileSystemError.
    explicit DurableFile(const QString &path);
    // Without commit() the temporary file is discarded and `path` is left alone.
    ~DurableFile();
    DurableFile(const DurableFile &) = delete;
    DurableFile &operator=(const DurableFile &) = delete;

    // Appends `text` as UTF-8, converted piece by piece (a long text is never copied
    // whole). Throws FileSystemError.
    void writeUtf8(QStringView text);
    void write(const char *data, qint64 size);
    // Flushes to the disk and gives the file its name. Throws FileSystemError.
    void commit();

    // The whole text as one file, UTF-8 without a byte-order mark.
    static void writeUtf8(const QString &path, const QString &text);
    // The bytes of `source`, read in pieces.
    static void copy(const QString &source, const QString &path);

private:
    std::unique_ptr<QSaveFile> m_file;
};
