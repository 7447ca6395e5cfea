// The memo push steps against the fake service, its object storage, a real database
// and real image files: image uploads, then groups, notes and image rows.

#include "memo_repair_support.h"

#include "images/image_fixtures.h"

#include "fake_service/fake_sync_identity.h"

#include "data/sync/sync_push_memos.h"
#include "utils/file_util.h"

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace memosynctest;

namespace {

using S = SyncPushStep;

// Fixture for driving one push step at a time. A test seeds local rows and cloud records, runs a
// step, then compares three places: the requests the fakes recorded, the records the fake service
// holds, and the local tables.
class MemoPush : public MemoSyncTest {
protected:
    bool step(SyncPushStep which)
    {
        // runPushStep recognises a retry pause by its log line, so a capture has to be live while
        // the step runs. A test that wants to read the log itself calls runPushStep with its own
        // capture instead.
        const testenv::LogCapture log;
        return runPushStep(which, log);
    }
    // The JSON bodies (inflated) of the service's requests to `path` since `from`.
    QList<nlohmann::ordered_json> bodies(const QString &path, qsizetype from = 0) const
    {
        QList<nlohmann::ordered_json> out;
        const auto requests = service->requests();
        // `from` is an index into the service's whole request list, not into the matches. A test
        // takes requests().size() before an action and passes it here to see what that action
        // alone sent.
        for (qsizetype i = from; i < requests.size(); ++i)
            if (requests[i].path == path) out << requests[i].json();
        return out;
    }
    // A whole run of the production steps, its events kept.
    void sync(MemoSyncEvents &events)
    {
        // The listener collects through its own subscription, so nothing is passed on here. The
        // parameter makes the caller have one alive before the run starts.
        Q_UNUSED(events);
        // The single steps are tested without this route; a whole run gets it before doSync
        // starts.
        service->route("POST", QStringLiteral("/app/device/check"), fake::Reply::envelope(200, QStringLiteral("ok")));
        testenv::await(engine()->doSync(SyncTriggerSource::manual));
        // Comes after the run and before the caller looks at its events, in the same order as in
        // runPushStep.
        deliver();
    }
    // The bytes the storage serves under `key`, fetched over HTTP.
    QByteArray download(const QString &key)
    {
        QNetworkAccessManager network;
        QNetworkReply *reply =
            network.get(QNetworkRequest(QUrl(storageService->baseUrl() + fake::StorageHost::objectPath(key))));
        // A timeout gives empty bytes, which fails the comparison with a real image file. The
        // unfinished reply is a child of the local manager and is destroyed with it.
        if (!testenv::waitUntil([reply] { return reply->isFinished(); }, 10000)) return {};
        const QByteArray bytes = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
        reply->deleteLater();
        return bytes;
    }
    static QString sha256(const QByteArray &bytes)
    {
        // toHex gives 64 lower-case digits, the form the entity's sha256 is compared in.
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }
};

const QString kPushNote = QStringLiteral("/app/sync/push/memoNote");
const QString kPushAsset = QStringLiteral("/app/sync/push/memoAsset");
const QString kPushGroup = QStringLiteral("/app/sync/push/memoGroup");

QString imageDocument(const QStringList &ids)
{
    nlohmann::ordered_json ops = nlohmann::ordered_json::array();
    ops.push_back({{"insert", "开头\n"}});
    for (const QString &id : ids) ops.push_back({{"insert", {{"image", ("memo-image://" + id).toStdString()}}}});
    ops.push_back({{"insert", "\n"}});
    return QString::fromStdString(ops.dump());
}

} // namespace

TEST_F(MemoPush, WithNothingDirtyNoStepSendsARequest)
{
    // Clean rows of every kind, an uploaded image among them.
    addGroup(QStringLiteral("g1"), 3, 0);
    // The usn values differ and are all above zero, but it is dirty = 0 that has to keep these
    // rows at home.
    addNote({.id = QStringLiteral("n1"), .groupId = QStringLiteral("g1"), .usn = 4, .dirty = 0});
    addAsset({.id = QStringLiteral("a1"), .noteId = QStringLiteral("n1"), .usn = 5, .dirty = 0});
    MemoSyncEvents events;
    for (const SyncPushStep which : {S::pushMemoGroup, S::uploadMemoImages, S::pushMemoNote, S::pushMemoAsset,
                                     S::pushMemoNoteAgain}) {
        // Names the step in a failure, since the expectation below is shared by five of them.
        SCOPED_TRACE(syncPushStepName(which).toStdString());
        EXPECT_TRUE(step(which));
    }
    EXPECT_TRUE(service->requests().isEmpty()) << requestPaths().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(storageService->requests().isEmpty());
    // An idle step is silent as well: listeners get no event that would make them reload.
    EXPECT_TRUE(events.events.isEmpty());
}

// A deletion is pushed as a row with expunged = 1. The test follows it from the request body to
// the cloud record, the local table and the event that tells listeners which id changed.
TEST_F(MemoPush, ADeletedNoteTravelsWithoutItsContentAndGoesOnceAcknowledged)
{
    // The cloud holds a live copy first, so the expunged = 1 read back below has to come from this
    // push changing that record.
    putCloudNote(QStringLiteral("n1"));
    addNote({.id = QStringLiteral("n1"), .title = QStringLiteral("删掉的条目"), .usn = 1, .expunged = 1,
             .contentDelta = QStringLiteral(R"([{"insert":"正文\n"}])")});
    MemoSyncEvents events;

    EXPECT_TRUE(step(S::pushMemoNote));
    const auto sent = bodies(kPushNote);
    ASSERT_EQ(sent.size(), 1);
    ASSERT_EQ(sent[0].size(), 1u);
    // The local row still has text in both fields, the delta given above and the plain text
    // addNote writes, so the blanks are made while the payload is built. The title is left as it
    // was.
    EXPECT_EQ(sent[0][0]["contentDelta"], "");
    EXPECT_EQ(sent[0][0]["plainText"], "");
    EXPECT_EQ(sent[0][0]["title"], "删掉的条目");
    EXPECT_EQ(sent[0][0]["userId"], kUser);
    EXPECT_EQ(records->uncompressedMemoNotePushes(), 0) << "the body goes gzip-compressed";
    // Unchanged since the upload: the tombstone is gone, the cloud holds the deletion.
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM memo_note WHERE id='n1'")), 0);
    const auto cloud = records->record(kUser, QStringLiteral("memoNote"), QStringLiteral("n1"));
    ASSERT_TRUE(cloud);
    EXPECT_EQ((*cloud)["expunged"], 1);
    // One event for the one batch, carrying the kind and the ids, so a listener can refresh that
    // note alone.
    ASSERT_EQ(events.events.size(), 1);
    EXPECT_EQ(events.events[0]->syncDataCategory, std::optional<SyncDataCategory>(SyncDataCategory::memoNote));
    EXPECT_EQ(events.events[0]->syncDataIdList, std::optional<QStringList>(QStringList{QStringLiteral("n1")}));
}

// Covers how the note step cuts its batches and in which order it sends them: live notes, then the
// image rows, then deleted notes.
TEST_F(MemoPush, LiveBatchesGoFirstAndTheImageRowsOnceJustBeforeTheFirstDeletion)
{
    // 105 live notes of 22 KB: 100 go unconditionally, and 2 MiB are full by then; 120
    // deleted notes travel without their content, in one batch.
    const QString document = QStringLiteral(R"([{"insert":"%1\n"}])").arg(QString(22 * 1024, QLatin1Char('x')));
    // Each body is a little over 22 * 1024 = 22528 bytes, so 100 of them pass 2252800 bytes while
    // 2 MiB is 2097152. The size limit is already exceeded at the hundredth note, the batch closes
    // there, and the other 5 form the second one.
    for (int i = 0; i < 105; ++i)
        addNote({.id = QStringLiteral("live-%1").arg(i, 3, 10, QLatin1Char('0')), .contentDelta = document,
                 .updatedAt = 1000 + i});
    // The deleted notes are all newer (5000 to 5119) than the live ones (1000 to 1104), yet they
    // must go last. Ordering by time alone would fail here.
    for (int i = 0; i < 120; ++i)
        addNote({.id = QStringLiteral("gone-%1").arg(i, 3, 10, QLatin1Char('0')), .usn = 0, .expunged = 1,
                 .updatedAt = 5000 + i});
    // One image row belongs to a live note and one is itself deleted under a deleted note. Both
    // have to travel in the single image request.
    addAsset({.id = QStringLiteral("a1"), .noteId = QStringLiteral("live-000")});
    addAsset({.id = QStringLiteral("a2"), .noteId = QStringLiteral("gone-000"), .expunged = 1});

    EXPECT_TRUE(step(S::pushMemoNote));
    // The image rows sit between the last live batch and the first deletion: the live notes they
    // belong to are already in the cloud, and the notes about to go have not been deleted there
    // yet.
    EXPECT_EQ(requestPaths(), (QStringList{kPushNote, kPushNote, kPushAsset, kPushNote}));
    // 120 in one request shows that 100 is not an upper bound on the count; the small bodies of
    // deleted notes leave room for more.
    EXPECT_EQ(records->memoNotePushSizes(), (QList<int>{100, 5, 120}));
    // Newest first within each list.
    const auto sent = bodies(kPushNote);
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0][0]["id"], "live-104");
    EXPECT_EQ(sent[2][0]["id"], "gone-119");
    // mid(2) leaves just the third body, the deletions.
    for (const auto &body : sent.mid(2))
        for (const auto &note : body) EXPECT_EQ(note["expunged"], 1);
    // Acknowledged rows lose their dirty flag, and acknowledged deletions leave the table, the
    // image rows included since they were sent within this same step.
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM memo_note WHERE dirty=1")), 0);
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM memo_note WHERE expunged=1")), 0);
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM memo_asset WHERE dirty=1")), 0);

    // Only live notes: the note step pushes no image rows.
    const qsizetype before = service->requests().size();
    addNote({.id = QStringLiteral("more"), .updatedAt = 9000});
    addAsset({.id = QStringLiteral("a3"), .noteId = QStringLiteral("more")});
    EXPECT_TRUE(step(S::pushMemoNote));
    EXPECT_EQ(requestPaths(before), QStringList{kPushNote});
    // With no deletion to get ahead of, the image row stays dirty and waits for its own step.
    EXPECT_EQ(queryInt(QStringLiteral("SELECT dirty FROM memo_asset WHERE id='a3'")), 1);
}

// The three groups are inserted in the order g-b, g-a, g-old, while their sort values ask for the
// reverse, so the order in the request shows that it follows sort.
TEST_F(MemoPush, GroupsGoInOneRequestAndADeletedGroupLeavesItsLiveNotesUngrouped)
{
    putCloudGroup(QStringLiteral("g-old"));
    addGroup(QStringLiteral("g-b"), 0, 1, 0, QStringLiteral("乙"));
    // addGroup writes sort 0 for every group, so the position is set afterwards.
    exec(QStringLiteral("UPDATE memo_group SET sort=2 WHERE id='g-b'"));
    addGroup(QStringLiteral("g-a"), 0, 1, 0, QStringLiteral("甲"));
    exec(QStringLiteral("UPDATE memo_group SET sort=1 WHERE id='g-a'"));
    addGroup(QStringLiteral("g-old"), 1, 1, 1);
    exec(QStringLiteral("UPDATE memo_group SET sort=0 WHERE id='g-old'"));
    // Both notes start clean and in the deleted group. A change in either one can therefore come
    // only from the group's deletion.
    addNote({.id = QStringLiteral("n-live"), .groupId = QStringLiteral("g-old"), .usn = 2, .dirty = 0});
    addNote({.id = QStringLiteral("n-gone"), .groupId = QStringLiteral("g-old"), .usn = 3, .dirty = 0, .expunged = 1});

    EXPECT_TRUE(step(S::pushMemoGroup));
    const auto sent = bodies(kPushGroup);
    ASSERT_EQ(sent.size(), 1);
    ASSERT_EQ(sent[0].size(), 3u);
    EXPECT_EQ(sent[0][0]["id"], "g-old");
    EXPECT_EQ(sent[0][1]["id"], "g-a");
    EXPECT_EQ(sent[0][2]["id"], "g-b");
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM memo_group WHERE id='g-old'")), 0);
    // The live note loses its group and turns dirty, so the note step that follows will send the
    // change. The deleted note keeps g-old and stays clean. The ordered subquery fixes the order
    // of the joined text.
    EXPECT_EQ(queryText(QStringLiteral("SELECT group_concat(id||'='||groupId||'/'||dirty, ' ') FROM "
                                       "(SELECT * FROM memo_note ORDER BY id)")),
              QStringLiteral("n-gone=g-old/0 n-live=/1"));
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM memo_group WHERE dirty=1")), 0);
}

// A content version refusal is answered by pulling the notes and pushing again, at most twice
// within one step. The two halves sit on either side of that limit.
TEST_F(MemoPush, ContentVersionRefusalsPullTheNotesTwiceThenTheThirdStops)
{
    addNote({.id = QStringLiteral("n1")});
    records->faults.contentVersionKind = QStringLiteral("memoNote");
    // Pushes one and two are refused, each followed by a pull, and the third is accepted.
    records->faults.contentVersionConflicts = 2;
    {
        // The block ends this listener before the second half begins, so the errors of the two
        // halves stay apart.
        MemoSyncEvents events;
        EXPECT_TRUE(step(S::pushMemoNote));
        EXPECT_TRUE(events.errors().isEmpty());
        EXPECT_EQ(records->pullCount(QStringLiteral("memoNote")), 2);
        EXPECT_EQ(queryInt(QStringLiteral("SELECT dirty FROM memo_note WHERE id='n1'")), 0);
    }
    // A fresh local edit makes the note dirty again; without it the second step would have nothing
    // to send.
    exec(QStringLiteral("UPDATE memo_note SET dirty=1, title='再改' WHERE id='n1'"));
    records->faults.contentVersionConflicts = 3;
    MemoSyncEvents events;
    EXPECT_FALSE(step(S::pushMemoNote));
    // The count runs on from the first half: 2 pulls there and 2 here make 4. The third refusal
    // ends the step without another pull.
    EXPECT_EQ(records->pullCount(QStringLiteral("memoNote")), 4);
    EXPECT_EQ(events.errors(), QStringList{QStringLiteral("内容版本已更新，请先同步")});
    // The edit is kept for a later run, although the step gave up.
    EXPECT_EQ(queryInt(QStringLiteral("SELECT dirty FROM memo_note WHERE id='n1'")), 1);
}

// Follows two images through the whole upload: a token query, the bytes to the storage, a
// confirmation to the service, the key into the local row, and at last the row itself in the image
// step.
TEST_F(MemoPush, EachWaitingImageGoesUpConfirmedAndItsRowThen)
{
    addNote({.id = QStringLiteral("n1")});
    const MemoAssetEntity pngImage = addPickedImage(QStringLiteral("n1"), imagefixtures::png(40, 30), "a.png");
    const MemoAssetEntity webpImage = addPickedImage(QStringLiteral("n1"), imagefixtures::webp(20, 10), "b.webp");
    ASSERT_EQ(pngImage.mimeType, QStringLiteral("image/png"));
    ASSERT_EQ(webpImage.mimeType, QStringLiteral("image/webp"));
    // The image ids are made while the pictures are saved, so the document naming them can be
    // written only now.
    exec(QStringLiteral("UPDATE memo_note SET contentDelta=? WHERE id='n1'"), {imageDocument({pngImage.id, webpImage.id})});
    // An image uploaded before is not sent again.
    addAsset({.id = QStringLiteral("a-old"), .noteId = QStringLiteral("n1"), .dirty = 0,
              .localPath = QStringLiteral("memo/n1/a-old.png")});

    EXPECT_TRUE(step(S::uploadMemoImages));
    // Two queries for three image rows: the clean one asked for no token. The loop below indexes
    // into this list, hence the assertion that stops the test.
    ASSERT_EQ(qny->tokenQueries().size(), 2);
    const QList<MemoAssetEntity> images{pngImage, webpImage};
    const QStringList extensions{QStringLiteral("png"), QStringLiteral("webp")};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        QHash<QString, QString> query;
        // A hash, so that the order of the query parameters does not matter.
        for (const auto &[key, value] : qny->tokenQueries()[i]) query.insert(key, value);
        EXPECT_EQ(query.value(QStringLiteral("resourceType")), QStringLiteral("memo_image"));
        EXPECT_EQ(query.value(QStringLiteral("businessId")), QStringLiteral("n1"));
        EXPECT_EQ(query.value(QStringLiteral("resourceId")), images[i].id);
        EXPECT_EQ(query.value(QStringLiteral("ext")), extensions[i]);
        // The i-th query and the i-th confirmation are both matched with the i-th picked image, so
        // the uploads have to run in the order of picking.
        const auto &confirmed = qny->confirmations()[i];
        EXPECT_EQ(confirmed["resourceType"], "memo_image");
        EXPECT_EQ(confirmed["businessId"], "n1");
        EXPECT_EQ(confirmed["resourceId"], images[i].id.toStdString());
        EXPECT_EQ(confirmed["sizeBytes"], images[i].sizeBytes);
        EXPECT_EQ(confirmed["mimeType"], images[i].mimeType.toStdString());
        EXPECT_EQ(confirmed["sha256"], images[i].sha256.toStdString());
        const QString key = fake::QnyService::keyFor(QStringLiteral("memo_image"), images[i].id, extensions[i]);
        const QByteArray file = imagefixtures::readFile(FileUtil::absolutePathFromSandBox(images[i].localPath));
        EXPECT_EQ(storage->object(key), file);
        EXPECT_EQ(sha256(file), images[i].sha256);
        // Expected is the key, then status 1 for uploaded, then dirty still 1: the upload fills in
        // the row but leaves sending it to the image step.
        EXPECT_EQ(queryText(QStringLiteral("SELECT qiniuKey||'/'||status||'/'||dirty FROM memo_asset WHERE id=?"),
                            {images[i].id}),
                  key + QStringLiteral("/1/1"));
        // The storage serves what it took.
        EXPECT_EQ(download(key), file);
    }
    EXPECT_EQ(storage->keys().size(), 2);

    // The rows follow with their keys, and never with this machine's path.
    EXPECT_TRUE(step(S::pushMemoAsset));
    // No row may reach the service before its image has a key, as other devices could not fetch
    // the picture.
    EXPECT_EQ(records->keylessMemoAssetPushes(), 0);
    for (const MemoAssetEntity &image : images) {
        const auto cloud = records->record(kUser, QStringLiteral("memoAsset"), image.id);
        ASSERT_TRUE(cloud);
        EXPECT_EQ((*cloud)["status"], 1);
        EXPECT_FALSE((*cloud)["qiniuKey"].get<std::string>().empty());
        EXPECT_FALSE(cloud->contains("localPath"));
    }
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM memo_asset WHERE dirty=1")), 0);
}

// One image that cannot be uploaded must not hold back the rest, but the run has to end by saying
// that something stayed behind.
TEST_F(MemoPush, AnImageWhoseFileIsGoneIsLeftBehindAndEverythingElseGoesUp)
{
    addNote({.id = QStringLiteral("n1")});
    const MemoAssetEntity lost = addPickedImage(QStringLiteral("n1"), imagefixtures::png(40, 30), "a.png");
    const MemoAssetEntity kept = addPickedImage(QStringLiteral("n1"), imagefixtures::webp(20, 10), "b.webp");
    exec(QStringLiteral("UPDATE memo_note SET contentDelta=? WHERE id='n1'"), {imageDocument({lost.id, kept.id})});
    // The row and the document still name the image; just the file behind them is gone.
    ASSERT_TRUE(QFile::remove(FileUtil::absolutePathFromSandBox(lost.localPath)));
    testenv::LogCapture log;
    MemoSyncEvents events;

    sync(events);
    ASSERT_FALSE(events.events.isEmpty());
    // The run reports an error although the other rows were sent, because 1 row was skipped.
    EXPECT_EQ(events.events.last()->status, SyncStatus::error);
    EXPECT_EQ(events.events.last()->message, QStringLiteral("有 1 条内容未能上传，已保留在本机，其余内容已同步"));
    EXPECT_TRUE(log.contains(QString::fromUtf8(SyncPushMemos::kImageFileMissing) + QStringLiteral(" assetId=") + lost.id));
    // The other image, the note and the other image's row went up.
    EXPECT_EQ(qny->tokenQueries().size(), 1);
    EXPECT_TRUE(records->record(kUser, QStringLiteral("memoNote"), QStringLiteral("n1")).has_value());
    EXPECT_TRUE(records->record(kUser, QStringLiteral("memoAsset"), kept.id).has_value());
    // The lost image's row was never sent and still waits.
    EXPECT_FALSE(records->record(kUser, QStringLiteral("memoAsset"), lost.id).has_value());
    EXPECT_EQ(records->keylessMemoAssetPushes(), 0);
    // An empty key, status 0 and dirty 1 read as "/0/1": the row is as it was before the run, and
    // a later one will try it again.
    EXPECT_EQ(queryText(QStringLiteral("SELECT qiniuKey||'/'||status||'/'||dirty FROM memo_asset WHERE id=?"), {lost.id}),
              QStringLiteral("/0/1"));
}

// When the service refuses an id, the row gets a new one locally, everything that refers to it is
// changed too, and the push is repeated within the same step.
TEST_F(MemoPush, IdsTheServiceRefusesAreRenewedAndTheRowsGoUpAgain)
{
    struct Case {
        const char *name;
        QString kind;
        SyncPushStep step;
        QStringList paths;
    };
    const Case cases[] = {
        {"a note", QStringLiteral("memoNote"), S::pushMemoNote, {kPushNote, kPushNote}},
        // The image's new id changes the note's document: the note goes up before the image again.
        {"an image", QStringLiteral("memoAsset"), S::pushMemoAsset, {kPushAsset, kPushNote, kPushAsset}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with one note and one image, which lets the queries below read ids
        // without a WHERE.
        exec(QStringLiteral("DELETE FROM memo_note"));
        exec(QStringLiteral("DELETE FROM memo_asset"));
        // The two rows refer to each other, the document to the image and the image row to the
        // note, so renewing either id has to touch the other row.
        addNote({.id = QStringLiteral("n1"), .contentDelta = imageDocument({QStringLiteral("a1")})});
        addAsset({.id = QStringLiteral("a1"), .noteId = QStringLiteral("n1")});
        fake::SyncIdentityRules ids(*records);
        // Only the id of the kind under test is refused.
        ids.retire(c.kind, c.kind == QLatin1String("memoNote") ? QStringLiteral("n1") : QStringLiteral("a1"));
        const qsizetype before = service->requests().size();
        MemoSyncEvents events;

        EXPECT_TRUE(step(c.step));
        EXPECT_TRUE(events.errors().isEmpty()) << events.errors().join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(requestPaths(before), c.paths);
        // One refusal means the second attempt already carried the new id.
        EXPECT_EQ(ids.refusals(c.kind), 1);
        const QString noteId = queryText(QStringLiteral("SELECT id FROM memo_note"));
        const QString imageId = queryText(QStringLiteral("SELECT id FROM memo_asset"));
        EXPECT_NE(c.kind == QLatin1String("memoNote") ? noteId : imageId,
                  c.kind == QLatin1String("memoNote") ? QStringLiteral("n1") : QStringLiteral("a1"));
        // Holds in both cases: after a renewed note id the image must follow, and after a renewed
        // image id the link must be unchanged.
        EXPECT_EQ(queryText(QStringLiteral("SELECT noteId FROM memo_asset")), noteId);
        // The document has to name the image's present id, otherwise the note would show a picture
        // that no longer exists.
        EXPECT_EQ(queryText(QStringLiteral("SELECT contentDelta FROM memo_note")), imageDocument({imageId}));
        EXPECT_TRUE(records->record(kUser, c.kind, c.kind == QLatin1String("memoNote") ? noteId : imageId).has_value());
        // Covers the notes alone: in the note case no image request was sent, so the image row may
        // still be waiting.
        EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM memo_note WHERE dirty=1")), 0);
    }
}

// Separates two kinds of failure. A refusal by the storage or the service ends the step with an
// error, while a bad local file is skipped and counted and the step goes on. In both the row stays
// as it was.
TEST_F(MemoPush, AnUploadTheStorageOrServiceRefusesStopsThePushAndAPictureThatIsNoneIsLeftBehind)
{
    struct Case {
        const char *name;
        // Runs after the options are reset and the image is saved, so it can spoil either the
        // fakes or the file.
        std::function<void(MemoPush &, const MemoAssetEntity &)> arrange;
        bool goesOn;
        QStringList errors;
    };
    const QList<Case> cases = {
        {"the storage names no key",
         [](MemoPush &t, const MemoAssetEntity &) { t.storage->options.replyWithoutKey = true; }, false,
         {QStringLiteral("QNY服务异常")}},
        {"the token is refused",
         [](MemoPush &t, const MemoAssetEntity &) { t.qny->options.tokenFailure = QStringLiteral("上传凭证已失效"); },
         false, {QStringLiteral("上传凭证已失效")}},
        {"the file is no picture",
         [](MemoPush &, const MemoAssetEntity &image) {
             // The file exists and can be read, but 300 letters z are no image format. This is a
             // different path from the missing file above.
             imagefixtures::writeFile(FileUtil::absolutePathFromSandBox(image.localPath), QByteArray(300, 'z'));
         },
         true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM memo_asset"));
        // The fakes live through all the cases, so a fault set by one would otherwise carry over
        // to the next.
        storage->options = {};
        qny->options = {};
        // No note row n1 is added in this test; the upload step works from the image rows.
        const MemoAssetEntity image = addPickedImage(QStringLiteral("n1"), imagefixtures::png(12, 8), "c.png");
        c.arrange(*this, image);
        // All cases use the same fixture, so the skipped rows are judged by the difference and not
        // by the total.
        const int skippedBefore = engine()->skippedRowCount();
        MemoSyncEvents events;

        EXPECT_EQ(step(S::uploadMemoImages), c.goesOn);
        EXPECT_EQ(events.errors(), c.errors);
        EXPECT_EQ(engine()->skippedRowCount() - skippedBefore, c.goesOn ? 1 : 0);
        EXPECT_EQ(queryText(QStringLiteral("SELECT qiniuKey||'/'||status||'/'||dirty FROM memo_asset")),
                  QStringLiteral("/0/1"))
            << "the image still waits";
    }
}

// An image row that cannot be read into a payload is left behind like every other
// kind's: kept dirty and counted, so the run never ends "同步结束" while it waits; the
// other image rows go up.
TEST_F(MemoPush, AnImageRowThatCannotBeReadIsLeftBehindAndCounted)
{
    // The note is clean, so the image step has nothing but the two image rows to deal with.
    addNote({.id = QStringLiteral("n1"), .usn = 3, .dirty = 0});
    addAsset({.id = QStringLiteral("a1"), .noteId = QStringLiteral("n1")});
    // An image row without an id cannot become a payload.
    addAsset({.id = QString(), .noteId = QStringLiteral("n1")});
    const testenv::LogCapture log;
    // A skipped row does not make the step fail.
    ASSERT_TRUE(runPushStep(S::pushMemoAsset, log));
    EXPECT_EQ(engine()->skippedRowCount(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("无法读取的待上传数据已跳过 kind=memoAsset")));
    EXPECT_EQ(queryInt(QStringLiteral("SELECT dirty FROM memo_asset WHERE id='a1'")), 0);
    // The row stays dirty and can be found by its empty id. A row that had been dropped would give
    // -1 from queryInt.
    EXPECT_EQ(queryInt(QStringLiteral("SELECT dirty FROM memo_asset WHERE id=''")), 1);
    EXPECT_TRUE(records->record(kUser, QStringLiteral("memoAsset"), QStringLiteral("a1")).has_value());

    // A whole run says how many rows it left behind instead of "同步结束".
    MemoSyncEvents events;
    // The note and a1 are clean by now, so the count of 1 in the final message stands for the
    // unreadable row alone.
    sync(events);
    ASSERT_FALSE(events.events.isEmpty());
    EXPECT_EQ(events.events.back()->status, SyncStatus::error);
    EXPECT_EQ(events.events.back()->message, QStringLiteral("有 1 条内容未能上传，已保留在本机，其余内容已同步"));
}
