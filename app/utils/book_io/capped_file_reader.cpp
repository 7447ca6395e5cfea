#include "utils/book_io/capped_file_reader.h"

#include <QFile>

#include <algorithm>
#include <stdexcept>

CappedFileRead CappedFileReader::read(const QString &path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
    CappedFileRead result;
    // The size the file has now is only a hint for the one allocation a file that does
    // not change needs; beyond it the bytes come in small pieces up to the cap.
    const qint64 hinted = std::clamp<qint64>(file.size(), 0, maxBytes);
    result.bytes.resize(qsizetype(hinted));
    qint64 filled = 0;
    while (filled < hinted) {
        const qint64 got = file.read(result.bytes.data() + filled, std::min(hinted - filled, kChunkBytes));
        if (got < 0) throw std::runtime_error(file.errorString().toStdString());
        if (got == 0) break; // shorter than it was
        filled += got;
    }
    result.bytes.resize(qsizetype(filled));
    char piece[64 * 1024];
    while (true) {
        const qint64 got = file.read(piece, qint64(sizeof piece));
        if (got < 0) throw std::runtime_error(file.errorString().toStdString());
        if (got == 0) break;
        if (result.bytes.size() + got > maxBytes) {
            result.bytes = QByteArray();
            result.tooLarge = true;
            return result;
        }
        result.bytes.append(piece, qsizetype(got));
    }
    return result;
}
