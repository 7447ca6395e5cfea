#pragma once

// Repairs JPEG data that was cut off inside its compressed picture data, so that its
// end-of-image marker is missing: the marker is appended when the structure before
// the cut is sound and the result decodes. In memory (`repairBytes`) or in place on
// disk (`repairFile`, which only ever appends the one or two missing bytes).
//
// Failures: FormatError with "JPEG标记损坏", "JPEG标记不完整", "JPEG数据段不完整",
// "JPEG缺少图像数据" or "图片文件不完整或已损坏，请重新选择"; `repairFile` adds
// FileSystemError "图片文件已更新，请重试" when the file changed while it was repaired,
// and leaves that file as it is.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

class JpegIntegrityUtil {
public:
    // Starts with FF D8.
    static bool isJpeg(const QByteArray &bytes);
    // Ends with FF D9.
    static bool endsWithEoi(const QByteArray &bytes);
    // True when an end-of-image marker stands where a marker may stand, false when the
    // data ends inside compressed picture data; throws FormatError when the structure
    // is broken.
    static bool hasEndMarker(const QByteArray &bytes);

    // The very same buffer (shared, not copied) when nothing needs repair, else a new
    // buffer with the end marker appended that was proved to decode. The work runs in a
    // background worker.
    static QCoro::Task<QByteArray> repairBytes(QByteArray bytes);
    // The same on the calling thread.
    static QByteArray repairBytesNow(const QByteArray &bytes);

    // True when the file was repaired on disk. Concurrent calls for one path share one
    // repair. A file that needs none costs at most 4 bytes of reading.
    static QCoro::Task<bool> repairFile(QString path);
    // Whether a repair of that file runs now.
    static bool isRepairRunning(const QString &path);

    // Bytes read from disk by file repairs so far, process-wide (diagnostics and
    // benchmarks).
    static quint64 bytesReadFromDisk();
};
