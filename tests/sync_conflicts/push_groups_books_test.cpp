// The push of bookshelf groups and books against the fake service: acknowledgements,
// faults of the reply, edits made while an upload is held, erased rows, id repairs,
// the pull of books before volumes, local covers through the real object storage, and
// the check of parent books the cloud may have deleted.

#include "push_books_support.h"

#include "data/sync/sync_deletion_preserver.h"
#include "data/sync/sync_enums.h"
#include "data/sync/sync_push_groups_books.h"
#include "utils/file_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using conflicttest::PushBooksTest;
using conflicttest::Running;

namespace {

// The case tables hold lambdas that take the fixture by reference. A test body belongs to a class
// derived from this one, and C++ does not let it reach protected members through a plain
// PushGroupsBooks reference, so the members they need are made public.
class PushGroupsBooks : public PushBooksTest {
public:
    // Reached by the cases' set-up functions.
    using PushBooksTest::qny;
    using PushBooksTest::storage;
    using ConflictTest::enginePtr;
    using ConflictTest::exec;
    using ConflictTest::records;

protected:
    // Paths are compared whole, so only requests to exactly this route count, and several requests
    // to it count one by one.
    int requestsTo(const QString &path) const
    {
        int n = 0;
        for (const fake::Request &request : service->requests())
            if (request.path == path) ++n;
        return n;
    }
    std::optional<nlohmann::ordered_json> cloudBook(const QString &id)
    {
        return records->record(kUser, QStringLiteral("book"), id);
    }
    QString bookText(const QString &id, const QString &column)
    {
        return text(QStringLiteral("SELECT %1 FROM book WHERE id='%2'").arg(column, id));
    }
};

} // namespace

TEST_F(PushGroupsBooks, NothingDirtySendsNothing)
{
    addBook(QStringLiteral("b1"), QStringLiteral("长夜"));
    // The raw statement leaves the dirty mark alone, so the book still counts as synced.
    exec(QStringLiteral("UPDATE book SET groupId=''"));
    EXPECT_TRUE(runStep(enginePtr()->_pushGroup(session())));
    EXPECT_TRUE(runStep(enginePtr()->_repairCloudDeletedLocalBooksBeforePush(session())));
    EXPECT_TRUE(runStep(enginePtr()->_pushBook(session())));
    // Not even the check of parent books may send a request here: with nothing waiting for upload
    // there is no parent to look up.
    EXPECT_TRUE(service->requests().isEmpty());
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(engine().booksPushed());
}

TEST_F(PushGroupsBooks, GroupsAndBooksGoUpWithTheUserAndTheirCountsAndAreAcknowledged)
{
    addGroup(QStringLiteral("g1"), QStringLiteral("连载"));
    // Erased here and waiting for upload, with a book still in it.
    addGroup(QStringLiteral("g2"), QStringLiteral("旧组"), 1, 4, 1);
    addDirtyBook(QStringLiteral("b1"), QStringLiteral("长夜"));
    exec(QStringLiteral("UPDATE book SET groupId='g1' WHERE id='b1'"));
    addBook(QStringLiteral("b3"), QStringLiteral("组中书"));
    // The book is put into the erased group without being marked dirty. It can reach the cloud
    // below only because the acknowledged erasure of g2 moves it out and marks it.
    exec(QStringLiteral("UPDATE book SET groupId='g2' WHERE id='b3'"));
    addChapter(QStringLiteral("c1"), QStringLiteral("b1"), QString());
    // Erased as the service words it ("gone"), unchanged since.
    addDirtyBook(QStringLiteral("b2"), QStringLiteral("已删"), {}, 6, 2);

    // Groups have to go first. Their acknowledgement changes b3, and the book push that follows
    // must find that change.
    ASSERT_TRUE(runStep(enginePtr()->_pushGroup(session())));
    const auto g1 = records->record(kUser, QStringLiteral("group"), QStringLiteral("g1"));
    ASSERT_TRUE(g1.has_value());
    EXPECT_EQ((*g1)["userId"], kUser);
    EXPECT_EQ(rowInt(QStringLiteral("book_group"), QStringLiteral("g1"), QStringLiteral("dirty")), 0);
    EXPECT_GT(rowInt(QStringLiteral("book_group"), QStringLiteral("g1"), QStringLiteral("usn")), 0);
    EXPECT_EQ(count(QStringLiteral("book_group"), QStringLiteral("id='g2'")), 0) << "an acknowledged erasure goes";
    EXPECT_EQ(bookText(QStringLiteral("b3"), QStringLiteral("groupId")), QString()) << "its book moves to the top";
    const auto groupEvent = lastEvent(SyncStatus::syncing);
    ASSERT_NE(groupEvent, nullptr);
    EXPECT_EQ(groupEvent->syncDataCategory, SyncDataCategory::group);
    ASSERT_TRUE(groupEvent->syncDataIdList.has_value());
    // The ids are compared as sets, because their order in the event is not part of the rule.
    EXPECT_EQ(QSet<QString>(groupEvent->syncDataIdList->cbegin(), groupEvent->syncDataIdList->cend()),
              (QSet<QString>{QStringLiteral("g1"), QStringLiteral("g2")}));

    ASSERT_TRUE(runStep(enginePtr()->_pushBook(session())));
    EXPECT_TRUE(engine().booksPushed());
    const auto b1 = cloudBook(QStringLiteral("b1"));
    ASSERT_TRUE(b1.has_value());
    EXPECT_EQ((*b1)["userId"], kUser);
    // The row was inserted without any counts, so these numbers are worked out for the upload from
    // the chapter c1.
    EXPECT_EQ((*b1)["chapterCount"], 1);
    EXPECT_EQ((*b1)["chapterWordCount"], 2);
    EXPECT_TRUE(cloudBook(QStringLiteral("b3")).has_value()) << "made dirty by its group's removal";
    EXPECT_EQ(rowInt(QStringLiteral("book"), QStringLiteral("b1"), QStringLiteral("dirty")), 0);
    EXPECT_EQ(count(QStringLiteral("book"), QStringLiteral("id='b2'")), 0) << "pushed as erased, unchanged since";
    EXPECT_EQ(lastEvent(SyncStatus::syncing)->syncDataCategory, SyncDataCategory::book);
}

TEST_F(PushGroupsBooks, AReplyWithoutOneIdFailsTheAcknowledgementAndLeavesEveryRowDirty)
{
    struct Kind {
        const char *name;
        QString table;
        std::function<QCoro::Task<bool>(PushGroupsBooks &)> push;
    };
    const Kind kinds[] = {
        {"groups", QStringLiteral("book_group"),
         [](PushGroupsBooks &t) { return t.enginePtr()->_pushGroup(WriterSession::capture()); }},
        {"books", QStringLiteral("book"),
         [](PushGroupsBooks &t) { return t.enginePtr()->_pushBook(WriterSession::capture()); }},
    };
    addGroup(QStringLiteral("g1"), QStringLiteral("甲"));
    addGroup(QStringLiteral("g2"), QStringLiteral("乙"));
    addDirtyBook(QStringLiteral("b1"), QStringLiteral("甲书"));
    addDirtyBook(QStringLiteral("b2"), QStringLiteral("乙书"));
    // The fault drops an id from the acknowledgement, and it stays on for both kinds.
    records->faults.ackWithoutId = true;
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        events.clear();
        EXPECT_FALSE(runStep(kind.push(*this)));
        ASSERT_NE(lastEvent(SyncStatus::error), nullptr);
        EXPECT_EQ(lastEvent(SyncStatus::error)->message, QStringLiteral("事务操作失败"));
        // Two rows went up and the reply does not account for both. The acknowledgement is a
        // single transaction, so the row it does name is not marked clean either: both keep dirty
        // 1 and usn 0 and go up again later.
        EXPECT_EQ(count(kind.table, QStringLiteral("dirty=1 AND usn=0")), 2);
    }
    EXPECT_FALSE(engine().booksPushed());
}

TEST_F(PushGroupsBooks, AnEditDuringAHeldPushKeepsTheRowDirtyWithTheNewUsn)
{
    struct Kind {
        const char *name;
        QString table;
        QString id;
        QString kind;
        QString edit;
        std::function<QCoro::Task<bool>(PushGroupsBooks &)> push;
    };
    const Kind kinds[] = {
        {"group", QStringLiteral("book_group"), QStringLiteral("g1"), QStringLiteral("group"),
         QStringLiteral("UPDATE book_group SET name='改名', dirty=1 WHERE id='g1'"),
         [](PushGroupsBooks &t) { return t.enginePtr()->_pushGroup(WriterSession::capture()); }},
        {"book", QStringLiteral("book"), QStringLiteral("b1"), QStringLiteral("book"),
         QStringLiteral("UPDATE book SET name='改名', dirty=1 WHERE id='b1'"),
         [](PushGroupsBooks &t) { return t.enginePtr()->_pushBook(WriterSession::capture()); }},
    };
    addGroup(QStringLiteral("g1"), QStringLiteral("甲"));
    addDirtyBook(QStringLiteral("b1"), QStringLiteral("甲书"));
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        // The list of held replies keeps those of earlier cases, so the wait is for one more than
        // before, not for a list that is not empty.
        const qsizetype heldBefore = service->heldReplies().size();
        records->faults.holdPushes = true;
        // Running starts the push without waiting for its end, which leaves room to change the row
        // while the service holds its reply.
        Running<bool> pushing(kind.push(*this));
        ASSERT_TRUE(testenv::waitUntil([&] { return service->heldReplies().size() > heldBefore; }, 20000));
        exec(kind.edit);
        const auto held = service->heldReplies().last();
        // The held request is answered only now, after the edit. The push therefore acknowledges
        // the old name at a moment when the row already has a new one.
        held->release(records->pushReply(held->request(), kind.kind));
        ASSERT_TRUE(pushing.waitDone());
        EXPECT_TRUE(pushing.value());
        // The two fields say different things: usn records the version the service has just
        // stored, and dirty says that the row has changed since that version was sent. Clearing
        // dirty here would lose the new name for the cloud.
        EXPECT_EQ(rowInt(kind.table, kind.id, QStringLiteral("usn")), usn.current(kUser));
        EXPECT_EQ(rowInt(kind.table, kind.id, QStringLiteral("dirty")), 1) << "the edit goes up next time";
        EXPECT_EQ(text(QStringLiteral("SELECT name FROM %1 WHERE id='%2'").arg(kind.table, kind.id)),
                  QStringLiteral("改名"));
        records->faults.holdPushes = false;
    }
}

TEST_F(PushGroupsBooks, ARetiredBookIdIsRekeyedAndPushedAgain)
{
    addDirtyBook(QStringLiteral("b1"), QStringLiteral("长夜"));
    addChapter(QStringLiteral("c1"), QStringLiteral("b1"), QString(), 1);
    // From now on the service refuses b1 as an id. The push has to give the book a new one and
    // send it again in the same step, so one refusal is met and the step still succeeds.
    idRules->retire(QStringLiteral("book"), QStringLiteral("b1"));
    listenAsView();

    ASSERT_TRUE(runStep(enginePtr()->_pushBook(session())));
    EXPECT_EQ(idRules->refusals(QStringLiteral("book")), 1);
    EXPECT_EQ(count(QStringLiteral("book"), QStringLiteral("id='b1'")), 0);
    const QString rekeyed = text(QStringLiteral("SELECT id FROM book WHERE name='长夜'"));
    ASSERT_FALSE(rekeyed.isEmpty());
    EXPECT_NE(rekeyed, QStringLiteral("b1"));
    // The row under the new id is clean, so the second upload was acknowledged and not merely
    // queued for a later run.
    EXPECT_EQ(rowInt(QStringLiteral("book"), rekeyed, QStringLiteral("dirty")), 0);
    EXPECT_TRUE(cloudBook(rekeyed).has_value());
    EXPECT_EQ(count(QStringLiteral("book_chapter"), QStringLiteral("bookId='%1'").arg(rekeyed)), 1)
        << "its chapter moves with it";
    ASSERT_EQ(heard.size(), 1);
    EXPECT_TRUE(engine().booksPushed());
}

TEST_F(PushGroupsBooks, AfterBooksGoUpBooksAndMindMapsArePulledAgainBeforeVolumes)
{
    struct Case {
        const char *name;
        bool dirtyBook;
        QStringList expected;
    };
    // The two lists differ in the joint pull of books and mind maps. It stands between the book
    // and volume steps and appears only when a book went up.
    const Case cases[] = {
        {"a book went up", true,
         {"_pushGroup", "_repairCloudDeletedLocalBooksBeforePush", "_pushBook", "_pullBook+_pullMindMap",
          "_repairOrphanVolumesBeforePush", "_pushVolume"}},
        {"no book went up", false,
         {"_pushGroup", "_repairCloudDeletedLocalBooksBeforePush", "_pushBook", "_repairOrphanVolumesBeforePush",
          "_pushVolume"}},
    };
    // The order of the cases matters: the first run leaves b1 clean, and so the second, which adds
    // nothing, has no book to send.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.dirtyBook) addDirtyBook(QStringLiteral("b1"), QStringLiteral("长夜"));
        steps->stepsTaken.clear();
        testenv::await(engine().doSync(SyncTriggerSource::manual));
        deliver();
        // The size is asserted first so that the prefix can be compared. More steps follow the
        // listed ones, and the second book push is checked on its own as the last of them.
        ASSERT_GE(steps->stepsTaken.size(), c.expected.size());
        EXPECT_EQ(steps->stepsTaken.mid(0, c.expected.size()), c.expected);
        EXPECT_EQ(steps->stepsTaken.last(), QStringLiteral("_pushBook(again)"));
        EXPECT_NE(lastEvent(SyncStatus::finished), nullptr);
    }
}

TEST_F(PushGroupsBooks, FileExtensionsAndImageTypes)
{
    // The text after the last dot of the whole path counts, in lower case and with only its
    // letters and digits of the Latin alphabet kept. So "a/b.c/d" gives "c/d" and then "cd", "x.We
    // bP" gives "webp" and "a.tar.GZ" gives "gz". When no dot is found or nothing is left, as with
    // "x.我们", the result is "jpg".
    const QPair<QString, QString> extensions[] = {
        {"covers/file", "jpg"}, {"a/b.c/d", "cd"}, {"x.PNG", "png"}, {"x.We bP", "webp"},
        {"x.", "jpg"},          {"x.我们", "jpg"}, {"a.tar.GZ", "gz"}, {"", "jpg"},
    };
    for (const auto &[path, ext] : extensions) EXPECT_EQ(SyncUtil::_getFileExt(path), ext) << path.toStdString();
    // Known types are matched without regard to case, and jpg is turned into jpeg. An unknown
    // extension is put after "image/" as it is spelt, so "Heic" stays "image/Heic".
    const QPair<QString, QString> types[] = {
        {"png", "image/png"},   {"PNG", "image/png"},   {"webp", "image/webp"}, {"gif", "image/gif"},
        {"jpeg", "image/jpeg"}, {"JPG", "image/jpeg"},  {"bmp", "image/bmp"},   {"Heic", "image/Heic"},
    };
    for (const auto &[ext, type] : types) EXPECT_EQ(SyncUtil::_getImageMimeType(ext), type) << ext.toStdString();
}

TEST_F(PushGroupsBooks, ALocalCoverIsUploadedConfirmedAndReplacedByItsKey)
{
    const QString file = writeCover(QStringLiteral("vrek_images/cover.png"));
    // The size is read before the push, because a successful upload deletes the file.
    const qint64 size = QFileInfo(file).size();
    addDirtyBook(QStringLiteral("b1"), QStringLiteral("长夜"), QStringLiteral("vrek_images/cover.png"));

    ASSERT_TRUE(runStep(enginePtr()->_pushBook(session())));
    // The cover column now holds the storage key in place of the path. The same key must appear in
    // the storage, in the confirmation and in the cloud's book.
    const QString key = bookText(QStringLiteral("b1"), QStringLiteral("cover"));
    EXPECT_TRUE(storage->hasObject(key));
    ASSERT_EQ(qny->confirmations().size(), 1);
    const nlohmann::ordered_json &confirm = qny->confirmations().front();
    EXPECT_EQ(confirm["resourceType"], "book_cover");
    EXPECT_EQ(confirm["businessId"], "b1");
    EXPECT_EQ(confirm["qiniuKey"], key.toStdString());
    EXPECT_EQ(confirm["sizeBytes"], size);
    EXPECT_EQ(confirm["mimeType"], "image/png");
    EXPECT_EQ(confirm["sha256"], "");
    EXPECT_EQ(QString::fromStdString(confirm["resourceId"].get<std::string>()).size(), 32);
    EXPECT_FALSE(QFile::exists(file)) << "the uploaded file goes";
    // The cover step comes before the book is sent; in the other order the cloud would receive a
    // path that means something on this device alone.
    EXPECT_EQ((*cloudBook(QStringLiteral("b1")))["cover"], key.toStdString()) << "the book goes up with its key";
    EXPECT_EQ(rowInt(QStringLiteral("book"), QStringLiteral("b1"), QStringLiteral("dirty")), 0);
}

TEST_F(PushGroupsBooks, ACoverChangedWhileItsUploadIsHeldKeepsTheNewValueAndTheOldFile)
{
    const QString oldFile = writeCover(QStringLiteral("vrek_images/old.png"));
    writeCover(QStringLiteral("vrek_images/new.png"));
    addDirtyBook(QStringLiteral("b1"), QStringLiteral("长夜"), QStringLiteral("vrek_images/old.png"));
    // The confirmation comes after the bytes are stored and before the row gets its key. Holding
    // this one reply opens exactly the gap in which the author can pick another cover.
    service->route("POST", QStringLiteral("/app/qny/resource/confirm"), fake::Reply::hold());

    Running<bool> uploading(enginePtr()->_uploadBookCover(session()));
    ASSERT_TRUE(testenv::waitUntil([&] { return !service->heldReplies().isEmpty(); }, 20000));
    // The row now names new.png while the upload in progress still belongs to old.png.
    exec(QStringLiteral("UPDATE book SET cover='vrek_images/new.png', dirty=1 WHERE id='b1'"));
    service->heldReplies().last()->release(fake::Reply::envelope(200));
    ASSERT_TRUE(uploading.waitDone());
    EXPECT_TRUE(uploading.value());
    // The key may replace only the value that was uploaded. The row has moved on, so it keeps
    // new.png, and the old file is not deleted; the step still reports success, as a changed cover
    // is not an error.
    EXPECT_EQ(bookText(QStringLiteral("b1"), QStringLiteral("cover")), QStringLiteral("vrek_images/new.png"));
    EXPECT_TRUE(QFile::exists(oldFile));
}

TEST_F(PushGroupsBooks, CoverValuesOutsideTheImageFolderAreNeverReadUploadedOrDeleted)
{
    // The files outside the folder are real pictures, so they can be refused only for where they
    // are and not for what they contain.
    const QString outside = writeCover(QStringLiteral("../../outside.jpg"), "jpg");
    const QString elsewhere = writeCover(QStringLiteral("covers/file.png"));
    writeCover(QStringLiteral("vrek_images/real.png"));
    QDir().mkpath(QDir(dataDir()).filePath(QStringLiteral("vrek_images")));
    // By its path the link lies in the image folder, so a check of the text alone would accept it.
    // Only the place it points to gives it away.
    ASSERT_TRUE(QFile::link(outside, QDir(dataDir()).filePath(QStringLiteral("vrek_images/link.jpg"))));
    // Inside the data folder but outside the image folder: a setting must never go.
    const QString setting = writeCover(QStringLiteral("hive/settings.png"));
    ASSERT_TRUE(QFile::link(setting, QDir(dataDir()).filePath(QStringLiteral("vrek_images/setting.png"))));
    // The values cover climbing out directly and through the image folder, absolute paths, even
    // one to a real picture inside the folder, another folder, links, the folder itself, a missing
    // file and a value that looks like a storage key.
    const QString values[] = {
        QStringLiteral("../../outside.jpg"),
        QStringLiteral("vrek_images/../../../outside.jpg"),
        QFileInfo(outside).absoluteFilePath(),
        QDir(dataDir()).filePath(QStringLiteral("vrek_images/real.png")),
        QStringLiteral("covers/file.png"),
        QStringLiteral("vrek_images/link.jpg"),
        QStringLiteral("vrek_images/setting.png"),
        QStringLiteral("vrek_images"),
        QStringLiteral("vrek_images/missing.png"),
        QStringLiteral("sorv/covers/abc"),
    };
    int n = 0;
    for (const QString &value : values) {
        SCOPED_TRACE(value.toStdString());
        EXPECT_FALSE(SyncUtil::_localCoverFile(value).has_value());
        addDirtyBook(QStringLiteral("b%1").arg(++n), QStringLiteral("书%1").arg(n), value);
    }
    ASSERT_TRUE(runStep(enginePtr()->_pushBook(session())));
    // No token is asked for and nothing is stored, so these values are turned away before the
    // upload begins.
    EXPECT_TRUE(qny->tokenQueries().isEmpty());
    EXPECT_TRUE(storage->keys().isEmpty());
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(QFile::exists(elsewhere));
    EXPECT_TRUE(QFile::exists(setting));
    // Book ids start at 1 and the table at 0, so b1 belongs to values[0].
    for (int i = 1; i <= n; ++i) {
        const QString id = QStringLiteral("b%1").arg(i);
        EXPECT_EQ((*cloudBook(id))["cover"], values[i - 1].toStdString()) << "pushed unchanged";
    }
}

TEST_F(PushGroupsBooks, AnUndecodableCoverIsSkippedAndTheBookAndLaterKindsStillGoUp)
{
    // The name ends in .png but the bytes are plain text, so the cover has to be judged by
    // decoding it.
    const QString bad = writeFile(QDir(dataDir()).filePath(QStringLiteral("vrek_images/bad.png")), "not a picture");
    addDirtyBook(QStringLiteral("b1"), QStringLiteral("长夜"), QStringLiteral("vrek_images/bad.png"));
    addVolume(QStringLiteral("v1"), QStringLiteral("b1"), 1);
    testenv::LogCapture log;

    // A whole run is used here, because the volume step after the books must be seen to work as
    // well.
    testenv::await(engine().doSync(SyncTriggerSource::manual));
    deliver();
    EXPECT_NE(lastEvent(SyncStatus::finished), nullptr);
    EXPECT_EQ(lastEvent(SyncStatus::error), nullptr);
    // The book goes up with its local path unchanged and the file stays on disk, so skipping the
    // cover loses nothing.
    EXPECT_EQ((*cloudBook(QStringLiteral("b1")))["cover"], "vrek_images/bad.png");
    EXPECT_TRUE(records->record(kUser, QStringLiteral("volume"), QStringLiteral("v1")).has_value());
    EXPECT_TRUE(QFile::exists(bad));
    EXPECT_TRUE(log.contains(QStringLiteral("书籍封面不是有效图片，已跳过上传 bookId=b1")));
    // The log may name the book but not the file, so the message carries only the book's id.
    EXPECT_FALSE(log.contains(QStringLiteral("bad.png")));
}

TEST_F(PushGroupsBooks, ACoverTheStorageDoesNotTakeStopsThePushWithItsError)
{
    struct Case {
        const char *name;
        std::function<void(PushGroupsBooks &)> fault;
        QString message;
    };
    // Faults of the storage host end in one general message, while a failed token or confirmation
    // shows the text the service gave.
    const Case cases[] = {
        {"no key", [](PushGroupsBooks &t) { t.storage->options.replyWithoutKey = true; }, QStringLiteral("QNY服务异常")},
        {"refused upload", [](PushGroupsBooks &t) { t.storage->options.failStatus = 403; },
         QStringLiteral("QNY服务异常")},
        {"no token", [](PushGroupsBooks &t) { t.qny->options.tokenFailure = QStringLiteral("上传凭证获取失败"); },
         QStringLiteral("上传凭证获取失败")},
        {"not confirmed", [](PushGroupsBooks &t) { t.qny->options.confirmFailure = QStringLiteral("资源确认失败"); },
         QStringLiteral("资源确认失败")},
    };
    const QString file = writeCover(QStringLiteral("vrek_images/cover.png"));
    addDirtyBook(QStringLiteral("b1"), QStringLiteral("长夜"), QStringLiteral("vrek_images/cover.png"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both sets of options are reset, so each case meets its own fault and none from the case
        // before.
        storage->options = {};
        qny->options = {};
        c.fault(*this);
        events.clear();
        EXPECT_FALSE(runStep(enginePtr()->_pushBook(session())));
        ASSERT_NE(lastEvent(SyncStatus::error), nullptr);
        EXPECT_EQ(lastEvent(SyncStatus::error)->message, c.message);
        // After each failure the path, the dirty mark and the file are as before and no book has
        // gone up. This holds even when the confirmation fails, after the bytes were taken. The
        // next case, and a real retry, can therefore start from the same state.
        EXPECT_EQ(bookText(QStringLiteral("b1"), QStringLiteral("cover")), QStringLiteral("vrek_images/cover.png"));
        EXPECT_EQ(rowInt(QStringLiteral("book"), QStringLiteral("b1"), QStringLiteral("dirty")), 1);
        EXPECT_TRUE(QFile::exists(file));
        EXPECT_FALSE(cloudBook(QStringLiteral("b1")).has_value());
    }
}

TEST_F(PushGroupsBooks, ACloudDeletedBookWithUnsentChaptersIsKeptAsALocalCopy)
{
    // Synced and clean here; the cloud has erased both.
    addBook(QStringLiteral("b1"), QStringLiteral("长夜"));
    addChapter(QStringLiteral("c1"), QStringLiteral("b1"), QString(), 1);
    addBook(QStringLiteral("b2"), QStringLiteral("白昼"));
    addChapter(QStringLiteral("c2"), QStringLiteral("b2"), QString(), 1);
    // Still in the cloud: left alone.
    addBook(QStringLiteral("b3"), QStringLiteral("黄昏"));
    addChapter(QStringLiteral("c3"), QStringLiteral("b3"), QString(), 1);
    // Only b3 is put into the cloud. A synced book that is missing from the cloud's list counts as
    // deleted there, which is the case for b1 and b2.
    records->put(kUser, QStringLiteral("book"), {{"id", "b3"}, {"name", "黄昏"}, {"expunged", 0}});
    listenAsView();

    ASSERT_TRUE(runStep(enginePtr()->_repairCloudDeletedLocalBooksBeforePush(session())));
    EXPECT_EQ(steps->cloudBookReads, 1) << "the cloud's books are read once per pass";
    EXPECT_EQ(steps->deletedBooks, (QStringList{QStringLiteral("b1"), QStringLiteral("b2")}));
    EXPECT_EQ(count(QStringLiteral("book"), QStringLiteral("id IN ('b1','b2')")), 0);
    EXPECT_EQ(count(QStringLiteral("book"), QStringLiteral("name='长夜（本机保留）'")), 1);
    EXPECT_EQ(count(QStringLiteral("book"), QStringLiteral("name='白昼（本机保留）'")), 1);
    EXPECT_EQ(count(QStringLiteral("book_chapter"), QStringLiteral("id='c3' AND bookId='b3'")), 1);
    // The three are c3 and the chapters kept with the two copies. They are still dirty, so their
    // text is still waiting to go up.
    EXPECT_EQ(count(QStringLiteral("book_chapter"), QStringLiteral("dirty=1")), 3) << "no chapter text is lost";
    // The author sees one toast for the whole pass, although two books were copied and each of
    // them was announced to the view.
    EXPECT_EQ(toasts, QStringList{QString::fromUtf8(SyncUtil::kPreservedCopyToast)});
    EXPECT_EQ(heard.size(), 2);
    bool announced = false;
    // Other events may arrive as well, so it is enough that one of them has both this message and
    // this stage.
    for (const auto &event : events)
        announced |= event->message == QStringLiteral("正在核对章节所属的书籍") &&
                     event->syncProgressStage == QStringLiteral("正在检查待上传章节");
    EXPECT_TRUE(announced);
}

TEST_F(PushGroupsBooks, ParentBooksThatNeverReachedTheServiceAreNeverLookedUp)
{
    addDirtyBook(QStringLiteral("b1"), QStringLiteral("新书"));
    addChapter(QStringLiteral("c1"), QStringLiteral("b1"), QString(), 1);
    // Book and chapter both have usn 0, the mark of a row the service has never acknowledged. Its
    // absence from the cloud then says nothing about a deletion, and treating it as one would turn
    // a new book into a needless copy.
    exec(QStringLiteral("UPDATE book_chapter SET usn=0 WHERE id='c1'"));
    ASSERT_TRUE(runStep(enginePtr()->_repairCloudDeletedLocalBooksBeforePush(session())));
    EXPECT_EQ(steps->cloudBookReads, 0);
    EXPECT_EQ(requestsTo(QStringLiteral("/app/sync/pull/book")), 0);
    EXPECT_EQ(count(QStringLiteral("book"), QStringLiteral("id='b1'")), 1);
}

TEST_F(PushGroupsBooks, AnUnsettledParentBookStopsThePushWithItsError)
{
    struct Case {
        const char *name;
        std::function<void(PushGroupsBooks &)> fault;
    };
    // The check can fail while asking for the books, while paging through them or while applying
    // the deletion. In each case the push must stop, since it cannot tell whether the parent book
    // still exists.
    const Case cases[] = {
        {"the lookup is refused", [](PushGroupsBooks &t) { t.records->faults.refusePulls = true; }},
        {"the pages do not move on",
         [](PushGroupsBooks &t) {
             t.records->faults.stalePages = true;
             for (int i = 0; i < 100; ++i)
                 t.records->put(kUser, QStringLiteral("book"), {{"id", QStringLiteral("x%1").arg(i).toStdString()}});
         }},
        {"the deletion does not apply",
         [](PushGroupsBooks &t) { t.exec(QStringLiteral("DROP TABLE book_chapter_conflict")); }},
    };
    addBook(QStringLiteral("b1"), QStringLiteral("长夜"));
    addVolume(QStringLiteral("v1"), QStringLiteral("b1"), 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fault of the previous case is cleared first, so that each case fails for its own
        // reason.
        records->faults = {};
        c.fault(*this);
        events.clear();
        EXPECT_FALSE(runStep(enginePtr()->_repairCloudDeletedLocalBooksBeforePush(session())));
        ASSERT_NE(lastEvent(SyncStatus::error), nullptr);
        EXPECT_EQ(lastEvent(SyncStatus::error)->message, QStringLiteral("书籍状态检查未完成，请重试同步"));
        EXPECT_EQ(count(QStringLiteral("book"), QStringLiteral("id='b1'")), 1);
        // The volume still waits for upload under its old book, so a later sync can repeat the
        // whole check.
        EXPECT_EQ(count(QStringLiteral("book_volume"), QStringLiteral("id='v1' AND dirty=1")), 1);
    }
}
