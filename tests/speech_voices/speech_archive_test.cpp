// Voice package archives made here with QuaZip, checked and extracted into a staging
// folder: the good package, and one fault per case.

#include "await.h"
#include "speech_package_zip.h"
#include "test_env.h"

#include "data/speech/speech_archive.h"
#include "utils/format_error.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <map>

namespace {

using namespace speechvoices;

// Writes a zip into the test folder, runs the extractor on it and compares the failure message or
// the extracted files with what is expected. The fixture's extract() takes digest, size and
// unpacked total from that same archive unless a test overrides them, and turns a FormatError into
// its message, so an empty string means success. The fault table changes one thing at a time in a
// good package; the last test alters the catalogue's values or supplies bytes that are no zip.
// Archive and staging paths stay the same within a test, so a later run meets what the earlier one
// left.
class SpeechArchiveTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_root = testenv::testRoot() + "/user-7";
        QDir().mkpath(m_root);
        m_archive = m_root + "/pkg.zip.part";
        m_staging = m_root + "/pkg.staging";
    }

    // The message of the failure of extracting `entries` (""): with the catalogue's
    // values taken from the archive unless given.
    QString extract(const std::vector<Entry> &entries, std::optional<qint64> total = {},
                    std::function<void(QString &sha, qint64 &size)> catalogue = {})
    {
        writeZip(m_archive, entries);
        QFile f(m_archive);
        f.open(QIODevice::ReadOnly);
        QString digest = QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
        qint64 size = f.size();
        // Runs after digest and size were taken from the real file, so a test can alter either one
        // while the archive on disk stays as written.
        if (catalogue) catalogue(digest, size);
        try {
            // A failure in the background work is rethrown here by the wait. Other exception types
            // than FormatError pass through and fail the test.
            testenv::await(SpeechArchive::inBackground(m_archive, m_staging, digest, size, total.value_or(unpacked(entries))));
        } catch (const FormatError &e) {
            return e.message();
        }
        return QString();
    }

    // Folders are listed too, so a directory left in staging shows up in the comparison.
    QStringList staged() const { return QDir(m_staging).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name); }

    QString m_root, m_archive, m_staging;
};

TEST_F(SpeechArchiveTest, AGoodPackageFillsTheStagingFolder)
{
    // A folder left by an earlier attempt is replaced.
    QDir().mkpath(m_staging + "/old");
    writeBytes(m_staging + "/stale.bin", QByteArray("x"));
    const std::vector<Entry> entries = goodEntries();
    EXPECT_EQ(extract(entries), QString());
    QStringList expected = SpeechArchive::entryNames();
    expected.sort();
    // Exact equality also proves that "old" and "stale.bin" are gone, since either would lengthen
    // the list.
    EXPECT_EQ(staged(), expected);
    EXPECT_EQ(QFileInfo(m_staging + "/voices.bin").size(), SpeechArchive::kVoicesBytes);
    QFile tokens(m_staging + "/tokens.txt");
    ASSERT_TRUE(tokens.open(QIODevice::ReadOnly));
    EXPECT_EQ(tokens.readAll(), QByteArray(". 1\n"));
}

TEST_F(SpeechArchiveTest, EveryFaultHasItsMessage)
{
    // Each call starts from a fresh good package. The manifest change is handed to goodEntries()
    // while the package is built, and the entry change is applied to the result; an empty function
    // for the latter is skipped.
    const auto with = [](std::function<void(std::vector<Entry> &)> change,
                         std::function<void(QJsonObject &)> manifest = {}) {
        std::vector<Entry> e = goodEntries(manifest);
        if (change) change(e);
        return e;
    };
    // Returns a reference so a case can edit the entry in place. A name that is not there throws,
    // so a mistyped case cannot pass on an unchanged package.
    const auto find = [](std::vector<Entry> &e, const char *name) -> Entry & {
        for (Entry &x : e)
            if (x.name == QLatin1String(name)) return x;
        throw std::logic_error("no entry");
    };
    struct Case {
        const char *what;
        std::vector<Entry> entries;
        // Added to the true sum of the entries; empty counts as 0. With a sum of N, -1 announces N
        // - 1 and the entries exceed it, while +1 announces N + 1 and they fall short.
        std::optional<qint64> totalDelta;
        const char16_t *message;
    };
    const std::vector<Case> cases = {
        {"a ninth entry (a folder)", with([](auto &e) { e.push_back({"extra/", {}, -1, S_IFDIR | 0755}); }), {},
         u"资源包文件列表不完整"},
        {"seven entries", with([](auto &e) { e.pop_back(); }), {}, u"资源包文件列表不完整"},
        {"a model file inside a folder", with([&](auto &e) { find(e, "tokens.txt").name = "dir/tokens.txt"; }), {},
         u"资源包含不支持的文件"},
        {"a name that climbs out", with([&](auto &e) { find(e, "LICENSE").name = "../LICENSE"; }), {},
         u"资源包含不支持的文件"},
        {"an empty LICENSE", with([&](auto &e) { find(e, "LICENSE").data = QByteArray(); }), {},
         u"资源包含不支持的文件"},
        {"a symbolic link", with([&](auto &e) { find(e, "NOTICE.txt").mode = S_IFLNK | 0777; }), {},
         u"资源包含不支持的文件"},
        {"a repeated name", with([&](auto &e) { find(e, "NOTICE.txt").name = "LICENSE"; }), {},
         u"资源包含不支持的文件"},
        {"an unknown name", with([&](auto &e) { find(e, "NOTICE.txt").name = "README"; }), {},
         u"资源包含不支持的文件"},
        {"entries one byte over the total", goodEntries(), -1, u"资源解压大小超限"},
        {"entries one byte under the total", goodEntries(), +1, u"资源大小与目录不一致"},
        {"format version 2", with({}, [](QJsonObject &m) { m["formatVersion"] = 2; }), {},
         u"此资源格式需要更新客户端"},
        {"another engine", with({}, [](QJsonObject &m) { m["engine"] = "other"; }), {}, u"此资源格式需要更新客户端"},
        {"files without tokens.txt", with({}, [](QJsonObject &m) {
             // toObject() returns a copy, so the edited object has to be stored back under "files"
             // or the manifest stays as it was.
             QJsonObject f = m["files"].toObject();
             f.remove("tokens.txt");
             m["files"] = f;
         }),
         {}, u"资源清单不完整"},
        {"files not an object", with({}, [](QJsonObject &m) { m["files"] = "all"; }), {}, u"资源清单不完整"},
        {"a model digest that differs", with({}, [](QJsonObject &m) {
             QJsonObject f = m["files"].toObject();
             f["model.int8.onnx"] = QString(64, u'0');
             m["files"] = f;
         }),
         {}, u"模型文件校验失败"},
        {"a voice table one row short", with({}, [](QJsonObject &m) {
             QJsonObject f = m["files"].toObject();
             // This is the digest of the shortened table, so the digest agrees with the file and
             // the missing 1024 bytes are what gets reported.
             f["voices.bin"] = QString::fromLatin1(sha(zeros(SpeechArchive::kVoicesBytes - 1024)));
             m["files"] = f;
         }),
         {}, u"音色文件不完整"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Entry> entries = c.entries;
        // The case is recognised by the start of its description, so rewording that text also
        // switches off the shortening done here.
        if (QString::fromLatin1(c.what).startsWith("a voice table"))
            for (Entry &e : entries)
                if (e.name == "voices.bin") e.size = SpeechArchive::kVoicesBytes - 1024;
        // Summed after the shortening, so the shorter voice table does not show up as a wrong
        // total instead.
        const qint64 total = unpacked(entries) + c.totalDelta.value_or(0);
        EXPECT_EQ(extract(entries, total), QString::fromUtf16(c.message));
        // Nothing escaped the staging folder.
        EXPECT_EQ(QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
                  QStringList({"pkg.staging", "pkg.zip.part"}));
    }
}

TEST_F(SpeechArchiveTest, AnArchiveUnlikeTheCataloguesIsRefusedBeforeExtracting)
{
    const std::vector<Entry> entries = goodEntries();
    // One byte short of the catalogue's size: refused without a digest.
    EXPECT_EQ(extract(entries, {}, [](QString &, qint64 &size) { ++size; }), QStringLiteral("下载文件校验失败，请续传重试"));
    // The size is right this time, so the refusal comes from the digest alone.
    EXPECT_EQ(extract(entries, {}, [](QString &sha, qint64 &) { sha = QString(64, u'a'); }),
              QStringLiteral("下载文件校验失败，请续传重试"));
    // Both refusals come before the staging folder is made, unlike the faults in the table above,
    // which leave it behind.
    EXPECT_FALSE(QFileInfo::exists(m_staging));
    // Not a zip at all, with the catalogue's size and digest: read as an archive without entries.
    const QByteArray junk("not a zip file at all");
    writeBytes(m_archive, junk);
    try {
        // Digest and size match the junk, so the catalogue check passes and the failure comes from
        // reading the entries.
        SpeechArchive::extract(m_archive, m_staging, QString::fromLatin1(sha(junk)), junk.size(), 100);
        ADD_FAILURE() << "no error";
    } catch (const FormatError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("资源包文件列表不完整"));
    }
}

} // namespace
