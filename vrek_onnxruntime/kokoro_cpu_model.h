#pragma once

// The model file a session opens. One published int8 build of the model runs poorly on
// CPUs through its quantised convolutions; for that build a patch table turns them into
// float convolutions over weights the graph dequantises, and prepare() writes the patched
// copy once beside the model. Every other file is used as it is. The production plan is
// empty (the program carries no table), so prepare() hands back the model's own path.
//
// Also the free space of a file system (statvfs), which the copy and the voice package
// downloads check before they write.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace vrek {

// Free bytes available to the program on the file system of `path`. Throws SpeechError
// (FileSystem, "无法读取磁盘可用空间") when statvfs fails.
qint64 availableDiskBytes(const QString &path);

struct KokoroCpuPatchPlan {
    qint64 sourceSize = 0;
    QByteArray sourceDigest;  // lower-case hex SHA-256
    qint64 patchedSize = 0;
    QByteArray patchedDigest; // lower-case hex SHA-256; also names the copy
    QByteArray table;         // base64 of a zlib stream of the JSON [[offset, length, base64 data], ...]

    bool isEmpty() const { return sourceSize <= 0 || sourceDigest.isEmpty() || patchedDigest.isEmpty(); }
    // The plan built into the program: empty.
    static KokoroCpuPatchPlan production() { return {}; }
};

struct KokoroCpuPatch {
    QByteArray data;
    qint64 length = 0;
    qint64 offset = 0;
};

class KokoroCpuModel {
public:
    static constexpr qint64 kHeadroomBytes = 16 * 1024 * 1024;
    static constexpr qint64 kBlockBytes = 262'144;

    using FreeSpace = std::function<qint64(const QString &path)>;

    explicit KokoroCpuModel(KokoroCpuPatchPlan plan = KokoroCpuPatchPlan::production(),
                            FreeSpace freeSpace = availableDiskBytes)
        : m_plan(std::move(plan)), m_freeSpace(std::move(freeSpace))
    {
    }

    // The path a session should open for `modelPath`: the patched copy (written now when
    // missing or damaged) or modelPath itself. No ".part" file outlives the call.
    QString prepare(const QString &modelPath) const;

    // Copies `source` to `target` with `patches` applied (ascending, non-overlapping, within
    // the source), then checks the copy against the plan's patched size and digest.
    void writePatched(const QString &source, const QString &target, const std::vector<KokoroCpuPatch> &patches) const;

    // The decoded patch table; Format "模型优化数据异常" when it cannot be read.
    static std::vector<KokoroCpuPatch> decodeTable(const QByteArray &table);
    // Encodes records into a table (tests and tools).
    static QByteArray encodeTable(const std::vector<KokoroCpuPatch> &patches);

    static bool matches(const QString &file, qint64 size, const QByteArray &digest);
    static QByteArray sha256Hex(const QString &file); // empty when unreadable
    QString patchedPath(const QString &modelPath) const;

private:
    KokoroCpuPatchPlan m_plan;
    FreeSpace m_freeSpace;
};

} // namespace vrek
