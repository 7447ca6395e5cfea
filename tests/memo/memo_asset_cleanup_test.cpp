// Removing the assets a note body no longer refers to: which rows go and how, which
// files are deleted, and that nothing is removed when the body or the database step
// fails, or when a row's path is not the asset's own.

#include "memo_test_support.h"

#include "log_capture.h"
#include "test_env.h"

#include "data/memo/memo_asset_reference_logic.h"
#include "data/memo/memo_image_reference_util.h"
#include "utils/file_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace memotest;

namespace {

// An asset row of note n1 (or `noteId`) with a file at its path, when the path may hold one.
void memoAsset(const QString &id, qint64 usn, const QString &qiniuKey, const QString &localPath,
               const QString &noteId = QStringLiteral("n1"), qint64 expunged = 0)
{
    // Status, dirty and deletedAt start at 0, so an untouched live row reads "status=0 expunged=0
    // dirty=0 deleted=0" in memoRowState(). createdAt is the number of rows before the insert: the
    // six rows of the fixture get 0 to 5, a distinct time for each.
    exec(QStringLiteral("INSERT INTO memo_asset(id, noteId, qiniuKey, localPath, mimeType, sizeBytes, sha256, width, "
                        "height, status, usn, dirty, expunged, createdAt, updatedAt, deletedAt) "
                        "VALUES(?, ?, ?, ?, 'image/png', 3, '', 1, 1, 0, ?, 0, ?, ?, 1, 0)"),
         core::sqlArgs(id, noteId, qiniuKey, localPath, usn, expunged, scalar(QStringLiteral("SELECT COUNT(*) FROM memo_asset"))));
}

// Creates the missing folders and a three-byte file, matching the size written in the rows. The
// path is cleaned first, so "../x" becomes a file beside the data directory and not inside it.
QString memoFileAt(const QString &relative)
{
    const QString path = QDir::cleanPath(FileUtil::directoryPath() + QLatin1Char('/') + relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("img");
    return path;
}

// Puts the row into one line of text, so a test can compare four columns at once. "gone" means the
// row itself was deleted, as opposed to kept and marked. deletedAt is reduced to 0 or 1 because
// its actual time cannot be predicted.
QString memoRowState(const QString &id)
{
    const core::SqlRows found =
        rows(QStringLiteral("SELECT status, expunged, dirty, deletedAt > 0 FROM memo_asset WHERE id=?"), core::sqlArgs(id));
    if (found.empty()) return QStringLiteral("gone");
    const core::SqlRow &r = found.front();
    return QStringLiteral("status=%1 expunged=%2 dirty=%3 deleted=%4")
        .arg(r.value(0).toInt64())
        .arg(r.value(1).toInt64())
        .arg(r.value(2).toInt64())
        .arg(r.value(3).toInt64());
}

// Builds a body with one image insert per value. The closing text insert follows the last comma,
// so the JSON is valid for any number of values, none included. The blanks around each value check
// that the reader trims them.
QString memoImageDelta(const QStringList &values)
{
    QString delta = QStringLiteral("[");
    for (const QString &value : values) delta += QStringLiteral("{\"insert\":{\"image\":\" %1 \"}},").arg(value);
    return delta + QStringLiteral("{\"insert\":\"文字\\n\"}]");
}

class MemoAssetCleanup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // a1: never synced, never uploaded; a2: synced; a3: uploaded but never synced;
        // a4: referenced in the tests that keep it; a5: already erased; b1: another note's.
        memoAsset(QStringLiteral("a1"), 0, QString(), QStringLiteral("memo/n1/a1.png"));
        // The third argument is the usn and the fourth the uploaded key. Having either one decides
        // below whether a row is marked or deleted outright.
        memoAsset(QStringLiteral("a2"), 3, QStringLiteral("k2"), QStringLiteral("memo/n1/a2.jpg"));
        memoAsset(QStringLiteral("a3"), 0, QStringLiteral("k3"), QStringLiteral("memo/n1/a3.gif"));
        memoAsset(QStringLiteral("a4"), 0, QString(), QStringLiteral("memo/n1/a4.webp"));
        memoAsset(QStringLiteral("a5"), 2, QStringLiteral("k5"), QStringLiteral("memo/n1/a5.png"), QStringLiteral("n1"), 1);
        memoAsset(QStringLiteral("b1"), 0, QString(), QStringLiteral("memo/n2/b1.png"), QStringLiteral("n2"));
        // The erased a5 gets a file as well, so that the tests can show that a row erased earlier
        // is not processed again.
        for (const char *path : {"memo/n1/a1.png", "memo/n1/a2.jpg", "memo/n1/a3.gif", "memo/n1/a4.webp",
                                 "memo/n1/a5.png", "memo/n2/b1.png"})
            files << memoFileAt(QString::fromLatin1(path));
    }

    // Runs one clean-up for note n1 to its end and returns its result. Without a `deleteFile` an
    // empty function is passed on, and the files are then really deleted, as the tests on
    // existing() show.
    bool reconcile(const QString &body, MemoAssetReferenceLogic::DeleteFile deleteFile = {})
    {
        return run(MemoAssetReferenceLogic(WriterSession::unscoped(), std::move(deleteFile))
                       .reconcileRemovedAssets(body, QStringLiteral("n1")));
    }

    // Lists the names in the order the fixture made the files, not in the order of the directory,
    // so the results can be compared as exact lists.
    QStringList existing() const
    {
        QStringList out;
        for (const QString &f : files)
            if (QFileInfo::exists(f)) out << QFileInfo(f).fileName();
        return out;
    }

    QStringList files;
};

} // namespace

TEST_F(MemoAssetCleanup, AnEmptyBodyErasesEveryAssetOfTheNote)
{
    testenv::LogCapture log;
    // An empty array is a readable body without images, so every live asset of the note has lost
    // its reference. This is a different case from a body that cannot be read.
    EXPECT_TRUE(reconcile(QStringLiteral("[]")));
    EXPECT_EQ(memoRowState(QStringLiteral("a1")), QStringLiteral("gone"));
    // a2 has a usn and a3 an uploaded key, so their rows stay, marked as erased and dirty. a1 and
    // a4 have neither, and their rows are deleted.
    EXPECT_EQ(memoRowState(QStringLiteral("a2")), QStringLiteral("status=2 expunged=1 dirty=1 deleted=1"));
    EXPECT_EQ(memoRowState(QStringLiteral("a3")), QStringLiteral("status=2 expunged=1 dirty=1 deleted=1"));
    EXPECT_EQ(memoRowState(QStringLiteral("a4")), QStringLiteral("gone"));
    // Still not dirty: a row that was already erased is not marked a second time.
    EXPECT_EQ(memoRowState(QStringLiteral("a5")), QStringLiteral("status=0 expunged=1 dirty=0 deleted=0"));
    EXPECT_EQ(memoRowState(QStringLiteral("b1")), QStringLiteral("status=0 expunged=0 dirty=0 deleted=0"));
    EXPECT_EQ(existing(), (QStringList{"a5.png", "b1.png"}));
    // The four are a1 to a4; a5 and the other note's b1 are not counted.
    EXPECT_TRUE(log.contains(QStringLiteral("已清理4个正文不再引用的备忘录图片资源: noteId=n1")));
}

TEST_F(MemoAssetCleanup, ReferencedAssetsStayAndUnreadableBodiesRemoveNothing)
{
    // A reference written twice, a plain image source and an empty reference.
    EXPECT_TRUE(reconcile(memoImageDelta({"memo-image://a4", "memo-image:// a4", "https://example.com/x.png",
                                          "memo-image://", "memo-image://a2"})));
    EXPECT_EQ(memoRowState(QStringLiteral("a4")), QStringLiteral("status=0 expunged=0 dirty=0 deleted=0"));
    // Kept although its reference stands last, after an empty one and a plain address; neither of
    // those stops the reading.
    EXPECT_EQ(memoRowState(QStringLiteral("a2")), QStringLiteral("status=0 expunged=0 dirty=0 deleted=0"));
    EXPECT_EQ(memoRowState(QStringLiteral("a1")), QStringLiteral("gone"));
    EXPECT_EQ(memoRowState(QStringLiteral("a3")), QStringLiteral("status=2 expunged=1 dirty=1 deleted=1"));
    EXPECT_EQ(existing(), (QStringList{"a2.jpg", "a4.webp", "a5.png", "b1.png"}));

    testenv::LogCapture log;
    // Text that is not JSON, an object where an array is expected, and an array cut short. If one
    // of them were taken for a body without images, a2 and a4 would be erased.
    for (const char *body : {"不是 JSON", "{\"insert\":\"x\"}", "[{\"insert\""}) {
        EXPECT_FALSE(reconcile(QString::fromUtf8(body))) << body;
    }
    EXPECT_EQ(memoRowState(QStringLiteral("a4")), QStringLiteral("status=0 expunged=0 dirty=0 deleted=0"));
    EXPECT_EQ(memoRowState(QStringLiteral("a2")), QStringLiteral("status=0 expunged=0 dirty=0 deleted=0"));
    EXPECT_EQ(existing(), (QStringList{"a2.jpg", "a4.webp", "a5.png", "b1.png"}));
    EXPECT_TRUE(log.contains(QStringLiteral("备忘录正文 Delta 解析失败，已跳过图片资源清理: noteId=n1")));
}

TEST_F(MemoAssetCleanup, AFailedTransactionTouchesNoFile)
{
    // The trigger refuses updates but not deletions, so the transaction gets past a1, whose row is
    // deleted, and fails at a row that has to be marked.
    exec(QStringLiteral("CREATE TRIGGER memo_asset_refuse BEFORE UPDATE ON memo_asset BEGIN "
                        "SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_FALSE(reconcile(QStringLiteral("[]")));
    // The deletion of a1 ran before the refused update and was rolled back with it.
    EXPECT_EQ(memoRowState(QStringLiteral("a1")), QStringLiteral("status=0 expunged=0 dirty=0 deleted=0"));
    // All six files are still there: files are deleted only once the database step has succeeded,
    // because a rollback could not bring them back.
    EXPECT_EQ(existing().size(), files.size());
}

TEST_F(MemoAssetCleanup, AFailingDeleteIsLoggedAndTheOthersGoOn)
{
    testenv::LogCapture log;
    QStringList asked;
    // The path is taken by value, since a coroutine may resume after the caller's string has
    // ended. `asked` can be captured by reference because reconcile() finishes the work before it
    // returns.
    auto deleteFile = [&asked](QString path) -> QCoro::Task<> {
        asked << path;
        if (path.endsWith(QLatin1String("a2.jpg"))) throw std::runtime_error("设备忙");
        co_await FileUtil::deleteFileFromSandBox(path);
    };
    // The result is still true: the rows are already updated, and a file that cannot be deleted
    // does not undo that.
    EXPECT_TRUE(reconcile(QStringLiteral("[]"), deleteFile));
    // The callback gets the relative paths as the rows store them, and a3 and a4 are asked for
    // after a2 has failed.
    EXPECT_EQ(asked, (QStringList{"memo/n1/a1.png", "memo/n1/a2.jpg", "memo/n1/a3.gif", "memo/n1/a4.webp"}));
    EXPECT_EQ(existing(), (QStringList{"a2.jpg", "a5.png", "b1.png"}));
    EXPECT_TRUE(log.contains(QStringLiteral("删除已移除的备忘录本地图片失败: assetId=a2, error=")));
}

TEST_F(MemoAssetCleanup, APathThatIsNotTheAssetsOwnIsLeftAlone)
{
    // Only the rows go; the files of the fixture stay on disk.
    exec(QStringLiteral("DELETE FROM memo_asset WHERE noteId='n1'"));
    const QString outside = memoFileAt(QStringLiteral("../x"));
    memoAsset(QStringLiteral("c1"), 0, QString(), QStringLiteral("../x"));
    memoAsset(QStringLiteral("c2"), 0, QString(), QStringLiteral("memo/n2/b1.png"));
    // This path begins with the note's own folder and still ends at memo/n2/b1.png once cleaned,
    // so comparing the beginning of the raw text would not be enough.
    memoAsset(QStringLiteral("c3"), 0, QString(), QStringLiteral("memo/n1/../n2/b1.png"));
    memoAsset(QStringLiteral("c4"), 0, QString(), QString());
    testenv::LogCapture log;
    EXPECT_TRUE(reconcile(QStringLiteral("[]")));
    // A foreign path protects the file, not the row: the four rows were never synced or uploaded
    // and are deleted as usual.
    for (const char *id : {"c1", "c2", "c3", "c4"}) EXPECT_EQ(memoRowState(QString::fromLatin1(id)), QStringLiteral("gone"));
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(existing().contains(QStringLiteral("b1.png")));
    // Four rows but three messages: c4 has an empty path and so names no file to report.
    EXPECT_EQ(log.matching(QStringLiteral("本地路径不是本机存放位置")).size(), 3);
}

TEST(MemoImageReferences, ParsedValuesAndTheFirstImageShown)
{
    const QString body = memoImageDelta({"memo-image://gone", "memo-image://a1", "memo-image://a1", "https://x/y.png"});
    const MemoImageReferenceParseResult parsed = MemoImageReferenceUtil::parse(body);
    EXPECT_TRUE(parsed.isValid);
    // The values keep repeats and plain addresses, four in all, while the ids below are unique, in
    // order of first use, and leave out the web address.
    EXPECT_EQ(parsed.imageValues.size(), 4);
    EXPECT_EQ(parsed.assetIds(), (QStringList{"gone", "a1"}));
    // "gone" comes first but is not among the available ids, so a1 is the first image that can be
    // shown.
    EXPECT_EQ(MemoImageReferenceUtil::firstRenderableImageValue(body, {QStringLiteral("a1")}),
              std::optional<QString>(QStringLiteral("memo-image://a1")));
    // With no asset available both references are passed over, and the web address, which needs no
    // asset, is taken.
    EXPECT_EQ(MemoImageReferenceUtil::firstRenderableImageValue(body, {}),
              std::optional<QString>(QStringLiteral("https://x/y.png")));
    EXPECT_EQ(MemoImageReferenceUtil::firstRenderableImageValue(QStringLiteral("[x"), {}), std::nullopt);
    // A blank body counts as valid and empty, whereas an object is valid JSON of the wrong shape
    // and is refused.
    EXPECT_TRUE(MemoImageReferenceUtil::parse(QStringLiteral("  ")).isValid);
    EXPECT_FALSE(MemoImageReferenceUtil::parse(QStringLiteral("{}")).isValid);
    // After trimming no id is left behind the prefix, so this is not a reference.
    EXPECT_EQ(MemoImageReferenceUtil::assetIdFromValue(QStringLiteral("memo-image:// ")), std::nullopt);
    EXPECT_EQ(MemoImageReferenceUtil::assetIdFromValue(QStringLiteral("file://a")), std::nullopt);
}
