/*
 * Builds the world the memo sync tests run in and gives them short ways to fill and read it. SetUp
 * starts one fake service for the sync API and another for object storage, points the app's
 * settings at them, installs the production run steps and logs a user in. Tests then write local
 * rows with raw SQL and cloud rows through the fake's records, and run a repair, a push step or a
 * whole sync. Local access goes through a freshly captured writer session, so the login in SetUp
 * has to come first. Time is virtual, so runPushStep moves the clock itself when a step pauses.
 */
#include "memo_repair_support.h"

#include "running_task.h"

#include "data/http/http_settings.h"
#include "data/http/object_storage_client.h"
#include "data/local/mapper/tb_memo_asset.h"
#include "data/memo/memo_image_util.h"
#include "data/local/account_session_source.h"
#include "data/local/tb_base.h"
#include "data/sync/sync_repair_memos.h"
#include "utils/hive_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace memosynctest {

// Subscribes for as long as the object lives. The handler captures this, so the object must stay
// at the address where it was built.
MemoSyncEvents::MemoSyncEvents()
    : m_sync(eventBus.on<SyncStateUpdateEvent>([this](const SyncStateUpdateEvent &event) {
          // Keeps a copy, since the reference is valid just for the call.
          events << std::make_shared<const SyncStateUpdateEvent>(event);
      }))
{
}

QStringList MemoSyncEvents::errors() const
{
    QStringList out;
    for (const auto &event : events)
        if (event->status == SyncStatus::error) out << event->message;
    return out;
}

void MemoSyncTest::SetUp()
{
    // Comes first, so that whatever is created afterwards already runs on the virtual clock.
    vt = testenv::VirtualTime::install();
    service = std::make_unique<fake::Service>();
    records = std::make_unique<fake::SyncRecords>(*service, usn);
    storageService = std::make_unique<fake::Service>();
    storage = std::make_unique<fake::StorageHost>(*storageService);
    // Built last because it ties both sides together: it answers on the API service and works with
    // the storage host.
    qny = std::make_unique<fake::QnyService>(*service, *storage);
    testenv::await(HiveUtil::init());
    // The settings store must be initialised before it is written. Both addresses are those of the
    // fakes started above, so they have to be running already.
    testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service->baseUrl()));
    testenv::await(HiveUtil().setString(QString::fromLatin1(HttpObjectStorageClient::kUploadUrlKey),
                                        storageService->baseUrl()));
    AccountSessionSource::install(neighbours->account);
    // Neighbours and steps are installed before the login below, so a reaction to the session
    // change finds them in place.
    SyncUtil::installNeighbours(std::make_shared<MemoSyncNeighbours>(neighbours));
    SyncUtil::installRunSteps(SyncRunSteps::production());
    SyncUtil::setToastPresenter([](const QString &) {});
    neighbours->account->login(kUser, QStringLiteral("token-%1").arg(kUser));
    // Carries the generation read after the login, so that listeners see the new session and not
    // the one before.
    eventBus.fire(AccountSessionChangedEvent(neighbours->account->sessionGeneration()));
    deliver();
}

void MemoSyncTest::TearDown()
{
    // Taken down in the reverse order of construction: qny was built on the service and the
    // storage, and the storage on its own service.
    qny.reset();
    storage.reset();
    storageService.reset();
    service.reset();
    AccountSessionSource::install(nullptr);
}

// Runs just the repairs that precede the given step, without the push itself, and returns the
// number they report.
int MemoSyncTest::repair(SyncPushStep step)
{
    const int count = testenv::await(SyncRepairMemos::runBeforePush(step, engine(), WriterSession::capture()));
    deliver();
    return count;
}

// Runs one step to its end and returns its result. The log must belong to a capture that is
// already live, as it is the one sign of a pause this loop can see.
bool MemoSyncTest::runPushStep(SyncPushStep step, const testenv::LogCapture &log)
{
    const std::shared_ptr<SyncUtil> sync = engine();
    testenv::Running<bool> running(sync->runSteps()->runPushStep(sync, step, WriterSession::capture()));
    // A read of an unavailable service pauses before it tries again: each pause is
    // logged, then the virtual clock is moved past it.
    const QString retry = QStringLiteral("云同步请求准备重试");
    // Retry lines already in the log count as dealt with. With 2 old lines, the third is the first
    // one to move the clock.
    qsizetype pauses = log.matching(retry).size();
    while (!running.done()) {
        const bool moved =
            testenv::waitUntil([&] { return running.done() || log.matching(retry).size() > pauses; }, 20000);
        // Ends the test with a message instead of looping for good when the step hangs on
        // something other than a retry.
        if (!moved) {
            ADD_FAILURE() << "the step neither ended nor paused";
            return false;
        }
        // The wait also returns when the step has ended; the clock must not be moved for that.
        if (running.done()) break;
        vt->advance(1000);
        // One advance for each logged pause. If two lines came in at once, the next round sees the
        // second immediately.
        ++pauses;
    }
    // Before the rethrow, so that events sent by a failing step are delivered too.
    deliver();
    if (running.failed()) std::rethrow_exception(running.error());
    return running.value();
}

// Sort is 0 and both times are 1 for every group; a test that needs another order updates the row
// afterwards.
void MemoSyncTest::addGroup(const QString &id, qint64 usn, int dirty, int expunged, const QString &name)
{
    testenv::await(TBBase(WriterSession::capture())
                       .rawInsert(QStringLiteral("INSERT INTO memo_group(id,name,sort,usn,dirty,expunged,createdAt,"
                                                 "updatedAt,deletedAt) VALUES(?,?,0,?,?,?,1,1,0)"),
                                  core::sqlArgs(id, name, usn, dirty, expunged)));
}

// The plain text is the same for every note and does not follow contentDelta, so a test must not
// expect the two to agree.
void MemoSyncTest::addNote(const MemoNoteRow &row)
{
    testenv::await(TBBase(WriterSession::capture())
                       .rawInsert(QStringLiteral("INSERT INTO memo_note(id,groupId,title,contentDelta,plainText,pinnedAt,"
                                                 "usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
                                                 "VALUES(?,?,?,?,'正文',?,?,?,?,1,?,0)"),
                                  core::sqlArgs(row.id, row.groupId, row.title, row.contentDelta, row.pinnedAt, row.usn,
                                                row.dirty, row.expunged, row.updatedAt)));
}

// Writes a row without any file behind it. The status follows from the key: an empty one gives 0,
// waiting for upload, and any other gives 1.
void MemoSyncTest::addAsset(const MemoAssetRow &row)
{
    testenv::await(TBBase(WriterSession::capture())
                       .rawInsert(QStringLiteral("INSERT INTO memo_asset(id,noteId,qiniuKey,localPath,mimeType,sizeBytes,"
                                                 "sha256,width,height,status,usn,dirty,expunged,createdAt,updatedAt,"
                                                 "deletedAt) VALUES(?,?,?,?,'image/png',10,'',1,1,?,?,?,?,1,1,0)"),
                                  core::sqlArgs(row.id, row.noteId, row.qiniuKey, row.localPath,
                                                row.qiniuKey.isEmpty() ? 0 : 1, row.usn, row.dirty, row.expunged)));
}

// Goes the way of a picked picture: write it to a file, let the production code save it for the
// note, then store the row. The returned entity has the real id, path, type, size and hash.
MemoAssetEntity MemoSyncTest::addPickedImage(const QString &noteId, const QByteArray &bytes, const QString &name)
{
    const QString picked = QDir(testenv::testRoot()).filePath(QStringLiteral("picked/") + name);
    QDir().mkpath(QFileInfo(picked).absolutePath());
    QFile file(picked);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) ADD_FAILURE() << "cannot write a picture";
    // Closing flushes the bytes, which must be on disk before the next line reads the file by its
    // path.
    file.close();
    MemoAssetEntity asset = testenv::await(MemoImageUtil::savePickedImage(picked, noteId));
    testenv::await(TBMemoAsset(WriterSession::capture()).createMemoAsset(asset));
    return asset;
}

qint64 MemoSyncTest::putCloudNoteRecord(const MemoNoteEntity &note)
{
    MemoNoteEntity cloud = note;
    // Works on a copy. The dirty flag belongs to the local table and the cloud record belongs to
    // the test user, while the caller's entity stays as it was.
    cloud.dirty = 0;
    cloud.userId = kUser;
    return records->put(kUser, QStringLiteral("memoNote"), cloud.toJson());
}

qint64 MemoSyncTest::putCloudAsset(const MemoAssetEntity &asset)
{
    MemoAssetEntity cloud = asset;
    cloud.dirty = 0;
    cloud.userId = kUser;
    return records->put(kUser, QStringLiteral("memoAsset"), cloud.toJson());
}

QStringList MemoSyncTest::requestPaths(qsizetype from) const
{
    QStringList paths;
    const auto requests = service->requests();
    for (qsizetype i = from; i < requests.size(); ++i) paths << requests[i].path;
    return paths;
}

qint64 MemoSyncTest::putCloudGroup(const QString &id, const QString &name)
{
    return records->put(kUser, QStringLiteral("memoGroup"),
                        {{"id", id.toStdString()}, {"name", name.toStdString()}, {"sort", 0}, {"dirty", 0},
                         {"expunged", 0}, {"createdAt", 1}, {"updatedAt", 1}, {"deletedAt", 0}});
}

// The body differs from the text addNote writes locally, so a test can tell which side a note came
// from.
qint64 MemoSyncTest::putCloudNote(const QString &id, const QString &groupId, const QString &title)
{
    return records->put(kUser, QStringLiteral("memoNote"),
                        {{"id", id.toStdString()}, {"groupId", groupId.toStdString()}, {"title", title.toStdString()},
                         {"contentDelta", "[]"}, {"plainText", "云端正文"}, {"pinnedAt", 0}, {"dirty", 0},
                         {"expunged", 0}, {"createdAt", 1}, {"updatedAt", 1}, {"deletedAt", 0}});
}

qint64 MemoSyncTest::queryInt(const QString &sql, core::SqlArgs args)
{
    const core::SqlRows rows = testenv::await(TBBase(WriterSession::capture()).rawQuery(sql, std::move(args)));
    // -1 stands for no row at all, so a check for dirty = 0 also fails when the row has vanished.
    return rows.empty() ? -1 : rows.front().value(0).toInt64();
}

QString MemoSyncTest::queryText(const QString &sql, core::SqlArgs args)
{
    const core::SqlRows rows = testenv::await(TBBase(WriterSession::capture()).rawQuery(sql, std::move(args)));
    // Tells a missing row from a column that holds an empty text.
    return rows.empty() ? QStringLiteral("<none>") : rows.front().value(0).toString();
}

void MemoSyncTest::exec(const QString &sql, core::SqlArgs args)
{
    testenv::await(TBBase(WriterSession::capture()).rawUpdate(sql, std::move(args)));
}

// One string for the state of all three memo tables, for comparing before and after. Groups, notes
// and images are separated by |, rows by a semicolon and fields by a slash, so a group may read
// g1/name/3/0/0/1. updatedAt is included, so even a rewrite with the same values but a new time
// shows. The inner ORDER BY makes the order independent of insertion.
QString MemoSyncTest::memoTables()
{
    return queryText(QStringLiteral(
               "SELECT group_concat(r, ';') FROM (SELECT id||'/'||name||'/'||usn||'/'||dirty||'/'||expunged||'/'||"
               "updatedAt AS r FROM memo_group ORDER BY id)")) +
           QLatin1Char('|') +
           queryText(QStringLiteral("SELECT group_concat(r, ';') FROM (SELECT id||'/'||groupId||'/'||title||'/'||usn||'/'||"
                                    "dirty||'/'||expunged||'/'||updatedAt AS r FROM memo_note ORDER BY id)")) +
           QLatin1Char('|') +
           queryText(QStringLiteral("SELECT group_concat(r, ';') FROM (SELECT id||'/'||noteId||'/'||status||'/'||usn||'/'||"
                                    "dirty||'/'||expunged||'/'||updatedAt AS r FROM memo_asset ORDER BY id)"));
}

} // namespace memosynctest
