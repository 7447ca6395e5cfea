// What the memo data layer does with the body as it is stored: the image and search
// readers read it as the editor does, the picture clean-up works from the stored body,
// a save writes only the editor's columns, and erasing a note for good takes its picture
// files with it (one note, and the trash's expiry).

#include "memo_test_support.h"

#include "test_env.h"
#include "virtual_time.h"

#include "data/local/mapper/tb_memo_note.h"
#include "data/memo/memo_asset_reference_logic.h"
#include "data/memo/memo_image_reference_util.h"
#include "data/memo/memo_image_util.h"
#include "data/memo/memo_search.h"
#include "data/trash_util.h"
#include "richtext/delta.h"
#include "utils/file_util.h"
#include "utils/hive_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace memotest;

namespace {

void storedAsset(const QString &id, const QString &noteId, qint64 usn = 0)
{
    exec(QStringLiteral("INSERT INTO memo_asset(id, noteId, qiniuKey, localPath, mimeType, sizeBytes, sha256, width, "
                        "height, status, usn, dirty, expunged, createdAt, updatedAt, deletedAt) "
                        "VALUES(?, ?, '', ?, 'image/png', 3, '', 1, 1, 0, ?, 0, 0, 1, 1, 0)"),
         core::sqlArgs(id, noteId, MemoImageUtil::localPathFor(noteId, id, QStringLiteral("png")), usn));
    const QString path = FileUtil::absolutePathFromSandBox(MemoImageUtil::localPathFor(noteId, id, QStringLiteral("png")));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("img");
}

bool storedFile(const QString &noteId, const QString &id)
{
    return QFileInfo::exists(
        FileUtil::absolutePathFromSandBox(MemoImageUtil::localPathFor(noteId, id, QStringLiteral("png"))));
}

QString assetState(const QString &id)
{
    const core::SqlRows found =
        rows(QStringLiteral("SELECT status, expunged FROM memo_asset WHERE id=?"), core::sqlArgs(id));
    if (found.empty()) return QStringLiteral("gone");
    return QStringLiteral("status=%1 expunged=%2").arg(found.front().value(0).toInt64()).arg(found.front().value(1).toInt64());
}

// A body with text around a lone surrogate (as the editor writes one) and pictures.
QString bodyWithImages(const QStringList &assetIds)
{
    Delta delta;
    delta.insert(QStringLiteral("前") + QChar(0xD800) + QStringLiteral("后\r\n第二行\n"));
    for (const QString &id : assetIds) {
        delta.insertEmbed(DeltaEmbed{QStringLiteral("image"),
                                     core::Json(MemoImageReferenceUtil::imageValue(id).toStdString())});
        delta.insert(QStringLiteral("\n"));
    }
    return delta.toJsonString();
}

} // namespace

TEST(MemoStoredBody, TheReadersReadWhatTheEditorReads)
{
    const QString body = bodyWithImages({QStringLiteral("a1"), QStringLiteral("a2")});
    const std::optional<Delta> editor = Delta::parse(body);
    ASSERT_TRUE(editor.has_value()) << "the editor opens it";

    const MemoImageReferenceParseResult images = MemoImageReferenceUtil::parse(body);
    EXPECT_TRUE(images.isValid) << "so the picture clean-up reads it too";
    EXPECT_EQ(images.assetIds(), (QStringList{"a1", "a2"}));

    // The search's positions are the editor's: the same text, "\r\n" as one line break.
    EXPECT_EQ(memoSearchDocumentText(body), std::optional<QString>(editor->plainText()));
    const QString text = memoSearchDocumentText(body).value_or(QString());
    EXPECT_EQ(memoTextMatches(text, QStringLiteral("第二行")).value(0).start,
              editor->plainText().indexOf(QStringLiteral("第二行")));

    // What the editor refuses (nested past its depth) keeps every picture and finds nothing.
    QString deep = QStringLiteral("[{\"insert\":\"x\",\"attributes\":{\"k\":");
    for (int i = 0; i < 40; ++i) deep += QStringLiteral("[");
    for (int i = 0; i < 40; ++i) deep += QStringLiteral("]");
    deep += QStringLiteral("}},{\"insert\":{\"image\":\"memo-image://a1\"}}]");
    ASSERT_FALSE(Delta::parse(deep).has_value());
    EXPECT_FALSE(MemoImageReferenceUtil::parse(deep).isValid);
    EXPECT_EQ(memoSearchDocumentText(deep), std::nullopt);
}

TEST(MemoStoredBody, TheCleanUpWorksFromTheStoredBody)
{
    note(QStringLiteral("n1"), QStringLiteral("甲"), bodyWithImages({QStringLiteral("kept")}), QString(), 10);
    storedAsset(QStringLiteral("kept"), QStringLiteral("n1"));
    storedAsset(QStringLiteral("dropped"), QStringLiteral("n1"), 4);
    storedAsset(QStringLiteral("other"), QStringLiteral("n2"));
    const MemoAssetReferenceLogic logic(WriterSession::unscoped());
    EXPECT_TRUE(run(logic.reconcileStoredNote(QStringLiteral("n1"))));
    // The stored body still shows "kept" (whatever an older copy of the note said).
    EXPECT_EQ(assetState(QStringLiteral("kept")), QStringLiteral("status=0 expunged=0"));
    EXPECT_TRUE(storedFile(QStringLiteral("n1"), QStringLiteral("kept")));
    EXPECT_EQ(assetState(QStringLiteral("dropped")), QStringLiteral("status=2 expunged=1"));
    EXPECT_FALSE(storedFile(QStringLiteral("n1"), QStringLiteral("dropped")));
    EXPECT_TRUE(storedFile(QStringLiteral("n2"), QStringLiteral("other")));

    // A stored body that cannot be read, and a note that is gone, remove nothing.
    exec(QStringLiteral("UPDATE memo_note SET contentDelta='[broken' WHERE id='n1'"));
    EXPECT_FALSE(run(logic.reconcileStoredNote(QStringLiteral("n1"))));
    EXPECT_EQ(assetState(QStringLiteral("kept")), QStringLiteral("status=0 expunged=0"));
    run(logic.reconcileStoredNote(QStringLiteral("n2")));
    EXPECT_EQ(assetState(QStringLiteral("other")), QStringLiteral("status=0 expunged=0"));
}

TEST(MemoStoredBody, TheEditorsSaveWritesOnlyItsColumns)
{
    note(QStringLiteral("n1"), QStringLiteral("甲"), textDelta(QStringLiteral("旧")), QStringLiteral("旧"), 10,
         QStringLiteral("g1"));
    // Another device pinned it, moved it and trashed it; the sync stored that with its usn.
    exec(QStringLiteral("UPDATE memo_note SET pinnedAt=77, groupId='g2', deletedAt=88, usn=9, dirty=0 WHERE id='n1'"));
    run(TBMemoNote(WriterSession::unscoped())
            .updateMemoNoteContent(QStringLiteral("n1"), QStringLiteral("乙"), textDelta(QStringLiteral("新")),
                                   QStringLiteral("新"), 500));
    const MemoNoteEntity stored = run(TBMemoNote(WriterSession::unscoped()).findMemoNote(QStringLiteral("n1"))).value();
    EXPECT_EQ(stored.title, QStringLiteral("乙"));
    EXPECT_EQ(stored.contentDelta, textDelta(QStringLiteral("新")));
    EXPECT_EQ(stored.plainText, QStringLiteral("新"));
    EXPECT_EQ(stored.updatedAt, 500);
    EXPECT_EQ(stored.dirty, 1);
    EXPECT_EQ(stored.pinnedAt, 77);
    EXPECT_EQ(stored.groupId, QStringLiteral("g2"));
    EXPECT_EQ(stored.deletedAt, 88);
    EXPECT_EQ(stored.usn, 9);
}

TEST(MemoStoredBody, ErasingANoteForGoodTakesItsPictureFiles)
{
    auto time = testenv::VirtualTime::install();
    run(HiveUtil::init());
    const qint64 now = time->nowMs();
    note(QStringLiteral("one"), QStringLiteral("甲"), bodyWithImages({QStringLiteral("p1")}), QString(), 10);
    note(QStringLiteral("old"), QStringLiteral("乙"), bodyWithImages({QStringLiteral("p2")}), QString(), 10);
    note(QStringLiteral("live"), QStringLiteral("丙"), bodyWithImages({QStringLiteral("p3")}), QString(), 10);
    exec(QStringLiteral("UPDATE memo_note SET deletedAt=? WHERE id='one'"), core::sqlArgs(now));
    exec(QStringLiteral("UPDATE memo_note SET deletedAt=? WHERE id='old'"), core::sqlArgs(now - 40LL * 86400000));
    storedAsset(QStringLiteral("p1"), QStringLiteral("one"));
    storedAsset(QStringLiteral("p2"), QStringLiteral("old"), 3);
    storedAsset(QStringLiteral("p3"), QStringLiteral("live"));

    // One note, from the trash.
    const MemoNoteEntity one = run(TBMemoNote(WriterSession::unscoped()).findMemoNote(QStringLiteral("one"))).value();
    EXPECT_TRUE(run(TrashUtil::instance().hardDeleteMemo(one, WriterSession::unscoped())));
    EXPECT_FALSE(storedFile(QStringLiteral("one"), QStringLiteral("p1")));
    EXPECT_FALSE(QFileInfo::exists(FileUtil::absolutePathFromSandBox(QStringLiteral("memo/one"))));
    // The rows stay marked erased, so that the next sync takes the erasure up.
    EXPECT_EQ(assetState(QStringLiteral("p1")), QStringLiteral("status=2 expunged=1"));

    // The trash's expiry.
    run(TrashUtil::instance().checkTrashData());
    time->runPending();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM memo_note WHERE id='old' AND expunged=0")), 0);
    EXPECT_FALSE(storedFile(QStringLiteral("old"), QStringLiteral("p2")));
    EXPECT_EQ(assetState(QStringLiteral("p2")), QStringLiteral("status=2 expunged=1"));
    EXPECT_TRUE(storedFile(QStringLiteral("live"), QStringLiteral("p3"))) << "a live note keeps its pictures";
}
