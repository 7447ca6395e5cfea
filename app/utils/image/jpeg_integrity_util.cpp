/*
 * Appends the end-of-image marker FF D9 to JPEG data that stops inside its compressed picture
 * data. A walk over the markers decides whether the data is whole, cut off or broken, and a trial
 * decode proves the repaired copy. The heavy work runs in pool workers that hand back a plain
 * outcome, whose flags the awaiting side turns into exceptions again. File repairs also register a
 * completer per path, so that concurrent callers await one worker run.
 */
#include "utils/image/jpeg_integrity_util.h"

#include "core/async.h"
#include "core/later_turn.h"
#include "utils/file_util.h"
#include "utils/format_error.h"
#include "utils/image/image_decode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <unistd.h>

namespace {

const QString kJpegBrokenMarkerText = QStringLiteral("JPEG标记损坏");
const QString kJpegIncompleteMarkerText = QStringLiteral("JPEG标记不完整");
const QString kJpegIncompleteSegmentText = QStringLiteral("JPEG数据段不完整");
const QString kJpegNoImageDataText = QStringLiteral("JPEG缺少图像数据");
const QString kJpegDamagedText = QStringLiteral("图片文件不完整或已损坏，请重新选择");
const QString kJpegChangedText = QStringLiteral("图片文件已更新，请重试");

// Atomic because repairs of different files can add to it from several workers at once.
std::atomic<quint64> g_jpegRepairBytesRead{0};

bool isJpegFrameMarker(uchar marker)
{
    // C4, C8 and CC lie inside the range of the frame headers but start no frame, so they must not
    // satisfy the frame check made before a scan.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// What a worker hands back: plain values only, the error as its text.
struct JpegRepairOutcome {
    QByteArray bytes;
    bool repaired = false;
    bool formatError = false;
    bool fileChanged = false;
    QString error;
    QString path;
};

JpegRepairOutcome repairJpegBytesInWorker(const QByteArray &bytes)
{
    JpegRepairOutcome outcome;
    try {
        outcome.bytes = JpegIntegrityUtil::repairBytesNow(bytes);
        // repairBytesNow returns the buffer it was given when nothing was added, so shared storage
        // means "not repaired".
        outcome.repaired = !outcome.bytes.isSharedWith(bytes);
    } catch (const FormatError &e) {
        outcome.formatError = true;
        outcome.error = e.message();
    }
    return outcome;
}

void rethrowJpegRepairFailure(const JpegRepairOutcome &outcome)
{
    // A format error carries a text as well, so it is tested before the plain error; an outcome
    // without a failure simply returns.
    if (outcome.formatError) throw FormatError(outcome.error);
    if (outcome.fileChanged) throw FileSystemError(kJpegChangedText, outcome.path);
    if (!outcome.error.isEmpty()) throw FileSystemError(outcome.error, outcome.path);
}

// Reads exactly `length` bytes at `offset` (the file is opened unbuffered, so nothing
// more is read from the disk).
QByteArray readJpegFileAt(QFile &file, qint64 offset, qint64 length)
{
    if (!file.seek(offset)) return {};
    QByteArray bytes = file.read(length);
    g_jpegRepairBytesRead += quint64(bytes.size());
    return bytes;
}

JpegRepairOutcome repairJpegFileInWorker(const QString &path)
{
    JpegRepairOutcome outcome;
    outcome.path = path;
    QByteArray whole;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            outcome.error = QStringLiteral("图片文件无法读取");
            return outcome;
        }
        const qint64 size = file.size();
        if (size < 2) return outcome;
        const QByteArray head = readJpegFileAt(file, 0, 2);
        if (!JpegIntegrityUtil::isJpeg(head)) return outcome;
        // In a two-byte file the head is also the tail. Otherwise these 4 bytes are all that is
        // read of a file that ends properly.
        const QByteArray tail = size == 2 ? head : readJpegFileAt(file, size - 2, 2);
        if (JpegIntegrityUtil::endsWithEoi(tail)) return outcome;
        whole = readJpegFileAt(file, 0, size);
        if (whole.size() != size) {
            outcome.fileChanged = true;
            return outcome;
        }
    }
    JpegRepairOutcome repaired = repairJpegBytesInWorker(whole);
    // Unrepaired without an error means that the walk found an end marker with other bytes after
    // it. The buffer is dropped because callers of a file repair need only the flags.
    if (repaired.formatError || !repaired.repaired) {
        repaired.path = path;
        repaired.bytes.clear();
        return repaired;
    }

    // Append only to the file that was read: another writer may have replaced it.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)) {
        outcome.error = QStringLiteral("图片文件无法写入");
        return outcome;
    }
    const qint64 oldLength = whole.size();
    // Comparing the size first spares the second full read when the length alone shows a change.
    if (file.size() != oldLength || readJpegFileAt(file, 0, oldLength) != whole) {
        outcome.fileChanged = true;
        return outcome;
    }
    // Just D9 when the file already ended in FF, otherwise FF D9.
    const QByteArray tail = repaired.bytes.mid(oldLength);
    if (file.write(tail) != tail.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        outcome.error = QStringLiteral("图片文件无法写入");
        return outcome;
    }
    outcome.repaired = true;
    return outcome;
}

// One running repair per absolute path.
QHash<QString, core::Completer<bool>> &pendingJpegRepairs()
{
    static QHash<QString, core::Completer<bool>> pending;
    return pending;
}

QString jpegRepairKey(const QString &path)
{
    // Different spellings must meet in one key: "a/../b.jpg" and "b.jpg" give the same absolute
    // text.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The parameters are taken by value because this coroutine runs detached and outlives the call
// that started it.
QCoro::Task<> driveJpegRepair(QString key, QString path, core::Completer<bool> completer)
{
    auto work = [path]() { return repairJpegFileInWorker(path); };
    QFuture<JpegRepairOutcome> future = QtConcurrent::run(std::move(work));
    const JpegRepairOutcome outcome = co_await core::laterTurn(future);
    // Removed before the completer fires, so that a caller resumed by it who asks for another
    // repair starts a new one instead of joining the finished one.
    pendingJpegRepairs().remove(key);
    try {
        rethrowJpegRepairFailure(outcome);
        completer.complete(outcome.repaired);
    } catch (...) {
        completer.fail(std::current_exception());
    }
}

} // namespace

bool JpegIntegrityUtil::isJpeg(const QByteArray &bytes)
{
    return bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8;
}

bool JpegIntegrityUtil::endsWithEoi(const QByteArray &bytes)
{
    const qsizetype n = bytes.size();
    return n >= 2 && uchar(bytes[n - 2]) == 0xFF && uchar(bytes[n - 1]) == 0xD9;
}

// Walks segment by segment from just after FF D8, so the caller checks isJpeg first. Inside a scan
// it jumps from one FF to the next; outside, each segment must begin with FF and is skipped by its
// length.
bool JpegIntegrityUtil::hasEndMarker(const QByteArray &bytes)
{
    const auto *d = reinterpret_cast<const uchar *>(bytes.constData());
    const qint64 n = bytes.size();
    qint64 i = 2;
    bool inScan = false;
    bool frameSeen = false;
    for (;;) {
        if (i >= n) {
            if (inScan) return false;
            throw FormatError(kJpegNoImageDataText);
        }
        if (inScan) {
            const void *next = memchr(d + i, 0xFF, size_t(n - i));
            if (!next) return false;
            i = static_cast<const uchar *>(next) - d;
        }
        if (d[i] != 0xFF) throw FormatError(kJpegBrokenMarkerText);
        while (i < n && d[i] == 0xFF) ++i;
        if (i >= n) {
            // A lone FF at the end of scan data is half a marker, which still counts as cut off
            // and can be repaired.
            if (inScan) return false;
            throw FormatError(kJpegIncompleteMarkerText);
        }
        const uchar marker = d[i];
        // In scan data FF 00 stands for a plain FF byte and FF D0 to FF D7 are restart markers;
        // neither ends the scan.
        if (inScan && (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7))) {
            ++i;
            continue;
        }
        if (marker == 0xD9) return true;
        if (marker == 0x01) {
            ++i;
            continue;
        }
        if (marker == 0xD8 || marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7)) throw FormatError(kJpegBrokenMarkerText);
        if (i + 3 > n) throw FormatError(kJpegIncompleteSegmentText);
        // The big-endian length counts its own two bytes but not the marker. For FF E0 00 10 it is
        // 16, so the walk moves 17 bytes on from E0, to the next FF.
        const qint64 length = (qint64(d[i + 1]) << 8) | d[i + 2];
        if (length < 2 || i + 1 + length > n) throw FormatError(kJpegIncompleteSegmentText);
        if (isJpegFrameMarker(marker)) frameSeen = true;
        if (marker == 0xDA) {
            if (!frameSeen || length < 6) throw FormatError(kJpegNoImageDataText);
            inScan = true;
        } else {
            // A segment after a scan, such as a table between two scans, ends the scan state; data
            // that stops right behind it is an error, not a repairable cut.
            inScan = false;
        }
        i = i + 1 + length;
    }
}

QByteArray JpegIntegrityUtil::repairBytesNow(const QByteArray &bytes)
{
    if (!isJpeg(bytes) || endsWithEoi(bytes) || hasEndMarker(bytes)) return bytes;
    QByteArray repaired = bytes;
    // A trailing FF already is the first half of the marker: 12 FF becomes 12 FF D9, while 12 34
    // becomes 12 34 FF D9.
    if (uchar(bytes.back()) != 0xFF) repaired.append(char(0xFF));
    repaired.append(char(0xD9));
    if (!imagedecode::decodesFirstFrame(repaired)) throw FormatError(kJpegDamagedText);
    return repaired;
}

QCoro::Task<QByteArray> JpegIntegrityUtil::repairBytes(QByteArray bytes)
{
    // Sound data is answered here, without a worker, as the very same buffer.
    if (!isJpeg(bytes) || endsWithEoi(bytes)) co_return bytes;
    auto work = [bytes]() { return repairJpegBytesInWorker(bytes); };
    QFuture<JpegRepairOutcome> future = QtConcurrent::run(std::move(work));
    const JpegRepairOutcome outcome = co_await core::laterTurn(future);
    rethrowJpegRepairFailure(outcome);
    if (!outcome.repaired) co_return bytes;
    co_return outcome.bytes;
}

QCoro::Task<bool> JpegIntegrityUtil::repairFile(QString path)
{
    const QString key = jpegRepairKey(path);
    auto &pending = pendingJpegRepairs();
    core::Completer<bool> completer;
    if (const auto it = pending.constFind(key); it != pending.constEnd()) {
        completer = *it;
    } else {
        // Inserted before the repair is started, because driveJpegRepair removes the key and a
        // second call must find it meanwhile. The map has no lock, so repairFile and
        // isRepairRunning belong on one thread.
        pending.insert(key, completer);
        core::spawnDetached(driveJpegRepair(key, path, completer), QStringLiteral("JpegIntegrityUtil.repairFile"));
    }
    const bool repaired = co_await completer;
    co_return repaired;
}

bool JpegIntegrityUtil::isRepairRunning(const QString &path)
{
    return pendingJpegRepairs().contains(jpegRepairKey(path));
}

quint64 JpegIntegrityUtil::bytesReadFromDisk()
{
    return g_jpegRepairBytesRead.load();
}
