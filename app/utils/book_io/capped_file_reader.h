#pragma once

// A file read whole with its size cap enforced while it is read, not only by an earlier
// look at its size: a file that grows (or is replaced) between the check and the read
// never fills memory beyond the cap.

#include <QByteArray>
#include <QString>

struct CappedFileRead {
    QByteArray bytes;
    // The file held more than the cap; `bytes` is then empty.
    bool tooLarge = false;
};

class CappedFileReader {
public:
    // Bytes read from the device at a time.
    static constexpr qint64 kChunkBytes = qint64(1) << 20;

    // The file's bytes, at most `maxBytes` of them. Throws std::runtime_error (naming
    // the system's reason only) when the file cannot be opened or read.
    static CappedFileRead read(const QString &path, qint64 maxBytes);
};
