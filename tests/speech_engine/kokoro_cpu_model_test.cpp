// The patched copy of a model, on a 1 MB synthetic "model" with a patch plan made here
// (the program's own plan is empty).

#include "test_env.h"

#include "vrek_onnxruntime/kokoro_cpu_model.h"
#include "vrek_onnxruntime/speech_error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using vrek::KokoroCpuModel;
using vrek::KokoroCpuPatch;
using vrek::KokoroCpuPatchPlan;
using vrek::SpeechError;

// Gives the same million bytes on every call, so sizes and digests taken from one call hold for
// another. The i / 251 term shifts the pattern as it goes: byte 1 is 7, byte 251 is (1757 + 1) &
// 0xFF = 222.
QByteArray sourceBytes()
{
    QByteArray bytes(1'000'000, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// Each record is the new data, the number of source bytes it replaces and their offset, in
// ascending order without overlap. The four cover an equal length, growth (20 bytes for 3), a pure
// deletion of 4000 and a shrink (4 for 10) that ends exactly at byte 1,000,000. The result has
// 1,000,000 + 17 - 4000 - 6 = 996,011 bytes.
std::vector<KokoroCpuPatch> patches()
{
    return {{QByteArray("HEAD!"), 5, 24}, {QByteArray("a longer replacement"), 3, 5000}, {QByteArray(), 4000, 6000},
            {QByteArray("tail"), 10, 999'990}};
}

// Builds the expected copy without the class under test. It copies the gap before a record, adds
// the new data and jumps over the replaced bytes: the record at 24 with length 5 moves the
// position to 29, and the next gap starts there. Records must be sorted and must not overlap.
QByteArray applied(const QByteArray &source, const std::vector<KokoroCpuPatch> &list)
{
    QByteArray out;
    qint64 position = 0;
    for (const KokoroCpuPatch &p : list) {
        out += source.mid(position, p.offset - position);
        out += p.data;
        position = p.offset + p.length;
    }
    out += source.mid(position);
    return out;
}

QByteArray hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

class KokoroCpuModelTest : public testing::Test {
protected:
    // The plan's sizes and digests come from the same bytes that are written to disk, so the model
    // counts as the known build until a test changes the file or the plan.
    void SetUp() override
    {
        m_dir = testenv::testRoot() + "/voice";
        QDir().mkpath(m_dir);
        m_model = m_dir + "/model.int8.onnx";
        m_source = sourceBytes();
        write(m_model, m_source);
        m_patched = applied(m_source, patches());
        m_plan.sourceSize = m_source.size();
        m_plan.sourceDigest = hex(m_source);
        m_plan.patchedSize = m_patched.size();
        m_plan.patchedDigest = hex(m_patched);
        m_plan.table = KokoroCpuModel::encodeTable(patches());
    }

    // A failed ASSERT leaves only this function; the calling test is marked as failed but runs on.
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // An unreadable file comes back as an empty array, so a comparison with the expected bytes
    // fails.
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Hidden entries have to be listed because the copy's name starts with a dot; without them a
    // leftover would go unseen.
    QStringList files() const { return QDir(m_dir).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    // Each call builds a new object from the current plan, so a table changed in a test takes
    // effect at the next call and reuse of a copy does not depend on keeping an object. The free
    // space is a fixed answer, 1 TiB by default.
    KokoroCpuModel model(qint64 free = qint64(1) << 40) const
    {
        return KokoroCpuModel(m_plan, [free](const QString &) { return free; });
    }
    QString copyPath() const { return m_dir + "/.kokoro-cpu-" + QString::fromLatin1(m_plan.patchedDigest) + ".onnx"; }

    QString m_dir, m_model;
    QByteArray m_source, m_patched;
    KokoroCpuPatchPlan m_plan;
};

TEST_F(KokoroCpuModelTest, WritesThePatchedCopyOnceAndReusesIt)
{
    EXPECT_EQ(model().prepare(m_model), copyPath());
    EXPECT_EQ(read(copyPath()), m_patched);
    EXPECT_EQ(files(), QStringList({QFileInfo(copyPath()).fileName(), "model.int8.onnx"}));

    // A valid copy is used as it is: nothing is written (its time stamp stays).
    const QDateTime written = QFileInfo(copyPath()).lastModified();
    EXPECT_EQ(model().prepare(m_model), copyPath());
    EXPECT_EQ(QFileInfo(copyPath()).lastModified(), written);

    // A copy of the right size with the wrong digest is replaced.
    QByteArray damaged = m_patched;
    // The XOR always changes the byte and keeps the size, so only the digest can tell this copy
    // from a valid one.
    damaged[100] = char(damaged[100] ^ 0x55);
    write(copyPath(), damaged);
    EXPECT_EQ(model().prepare(m_model), copyPath());
    EXPECT_EQ(read(copyPath()), m_patched);
}

TEST_F(KokoroCpuModelTest, OtherModelsAreUsedUnchanged)
{
    // The program's own plan: every model as it is.
    EXPECT_EQ(KokoroCpuModel().prepare(m_model), m_model);
    // Another size.
    write(m_model, m_source.left(m_source.size() - 1));
    EXPECT_EQ(model().prepare(m_model), m_model);
    // The size of the build, another digest.
    QByteArray other = m_source;
    // One flipped bit keeps the size at 1,000,000, so a size check alone would take this model for
    // the known one.
    other[7] = char(other[7] ^ 1);
    write(m_model, other);
    EXPECT_EQ(model().prepare(m_model), m_model);
    EXPECT_EQ(files(), QStringList({"model.int8.onnx"}));
}

TEST_F(KokoroCpuModelTest, NeedsTheCopysSizeAndSixteenMebibytesFree)
{
    // For this plan 996,011 + 16,777,216 = 17,773,227 bytes. One byte less is refused before a
    // file appears, and exactly this much is enough.
    const qint64 needed = m_plan.patchedSize + KokoroCpuModel::kHeadroomBytes;
    try {
        model(needed - 1).prepare(m_model);
        ADD_FAILURE() << "no error";
    } catch (const SpeechError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("本机空间不足，请清理约 130 MB 空间后继续朗读"));
        EXPECT_EQ(e.kind(), vrek::SpeechErrorKind::State);
    }
    EXPECT_EQ(files(), QStringList({"model.int8.onnx"}));
    EXPECT_EQ(model(needed).prepare(m_model), copyPath());
    // For the published build: 114,268,198 + 16 MiB.
    EXPECT_EQ(114'268'198 + KokoroCpuModel::kHeadroomBytes, 131'045'414);
    // The real free space of a folder, and a clear error for one that does not exist.
    EXPECT_GT(vrek::availableDiskBytes(m_dir), 0);
    try {
        vrek::availableDiskBytes(m_dir + "/missing/deeper");
        ADD_FAILURE() << "no error";
    } catch (const SpeechError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("无法读取磁盘可用空间"));
    }
}

TEST_F(KokoroCpuModelTest, BadPatchDataWritesNothing)
{
    const qint64 size = m_source.size();
    // In the overlapping pair the first record covers bytes 100 to 104, so offset 102 lies inside
    // it. In the last case 999,990 + 11 = 1,000,001, one byte past the end.
    const std::vector<std::vector<KokoroCpuPatch>> bad = {
        {{QByteArray("x"), 5, 100}, {QByteArray("y"), 5, 102}}, // overlapping
        {{QByteArray("x"), 5, 100}, {QByteArray("y"), 5, 50}},  // out of order
        {{QByteArray("x"), -1, 100}},                            // negative length
        {{QByteArray("x"), 1, -1}},                              // negative offset
        {{QByteArray("x"), 11, size - 10}},                      // past the source's end
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        // Only the table changes. The source still matches the plan's size and digest, so the
        // model is not passed over as a different one and the records are reached.
        m_plan.table = KokoroCpuModel::encodeTable(bad[i]);
        try {
            model().prepare(m_model);
            ADD_FAILURE() << "no error";
        } catch (const SpeechError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("模型优化数据异常"));
        }
        EXPECT_EQ(files(), QStringList({"model.int8.onnx"}));
    }
    // A table that is not base64, not zlib or not the JSON of triples.
    for (const QByteArray &table : {QByteArray("***"), QByteArray("bm90IHpsaWI="),
                                    KokoroCpuModel::encodeTable({}).left(8)}) {
        m_plan.table = table;
        EXPECT_THROW(model().prepare(m_model), SpeechError);
        EXPECT_EQ(files(), QStringList({"model.int8.onnx"}));
    }
    // Records that apply but give another copy: the check after writing fails, no ".part" stays.
    m_plan.table = KokoroCpuModel::encodeTable({{QByteArray("HEAD?"), 5, 24}});
    // The single record swaps five bytes for five, so the result keeps 1,000,000 bytes where the
    // plan names 996,011.
    try {
        model().prepare(m_model);
        ADD_FAILURE() << "no error";
    } catch (const SpeechError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("模型优化校验失败，请重新尝试"));
    }
    EXPECT_EQ(files(), QStringList({"model.int8.onnx"}));
}

TEST_F(KokoroCpuModelTest, ASourceShorterThanItsRecordsIsRefusedBeforeWriting)
{
    const QString target = m_dir + "/copy.part";
    const KokoroCpuModel m = model();
    try {
        // Calls the writing step directly, without prepare's comparison of the source with the
        // plan. The record ends at 999,950 + 100 = 1,000,050, 50 bytes past the source.
        m.writePatched(m_model, target, {{QByteArray("x"), 100, m_source.size() - 50}});
        ADD_FAILURE() << "no error";
    } catch (const SpeechError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("模型优化数据异常"));
    }
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(KokoroCpuModel::matches(m_model, m_source.size(), hex(m_source)));
    EXPECT_FALSE(KokoroCpuModel::matches(m_model, m_source.size() + 1, hex(m_source)));
    // Size 0 and the digest of no bytes would fit an empty file; a missing one must still not
    // match.
    EXPECT_FALSE(KokoroCpuModel::matches(m_dir + "/missing", 0, hex(QByteArray())));
}

} // namespace
