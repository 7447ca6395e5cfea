/*
 * Builds the surroundings of a push test and the run steps through which the engine does its work.
 * SetUp registers the shared steps object with SyncUtil, starts a second loopback server for
 * storage and points the upload address at it; TearDown undoes this from the top down. During a
 * run the engine calls the steps object, which notes the call and then forwards it or answers at
 * once, so a test can read the order of the steps from the object it shares with the engine. The
 * remaining helpers place rows and files directly, without the application's own saving code.
 */
#include "push_books_support.h"

#include "data/http/http_settings.h"
#include "data/http/object_storage_client.h"
#include "data/local/tb_base.h"
#include "utils/file_util.h"
#include "utils/hive_util.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace conflicttest {

QCoro::Task<bool> PushBooksSteps::doPull(std::shared_ptr<SyncUtil>, qint64, bool, WriterSession)
{
    ++pulls;
    co_return true;
}

QCoro::Task<bool> PushBooksSteps::runPushStep(std::shared_ptr<SyncUtil> engine, SyncPushStep step,
                                              WriterSession session)
{
    // The name is noted before the step runs, so a step that fails is in the list too.
    stepsTaken << syncPushStepName(step);
    switch (step) {
    case SyncPushStep::pushGroup:
    case SyncPushStep::repairCloudDeletedLocalBooks:
    case SyncPushStep::pushBook:
    case SyncPushStep::pushBookAgain:
    case SyncPushStep::pushVolume: {
        QCoro::Task<bool> running = SyncRunSteps::runPushStep(engine, step, session);
        co_return co_await running;
    }
    // Returning true reports success, so the run goes on to the next step without sending anything
    // for this kind.
    default: co_return true;
    }
}

QCoro::Task<std::optional<SyncCloudBooks>> PushBooksSteps::activeCloudBooks(std::shared_ptr<SyncUtil> engine,
                                                                            WriterSession session)
{
    ++cloudBookReads;
    QCoro::Task<std::optional<SyncCloudBooks>> reading = SyncRunSteps::activeCloudBooks(engine, session);
    co_return co_await reading;
}

QCoro::Task<bool> PushBooksSteps::deleteCloudDeletedLocalBook(std::shared_ptr<SyncUtil> engine, QString bookId,
                                                              WriterSession session)
{
    deletedBooks << bookId;
    // All four statements share the pull's transaction. If one fails, for instance because its
    // table is missing, the book and its volumes remain as they were.
    auto apply = [bookId](WriterTransaction transaction) -> QCoro::Task<void> {
        const TBBase db(transaction);
        for (const char *sql : {"DELETE FROM book WHERE id=?", "DELETE FROM book_volume WHERE bookId=?",
                                "DELETE FROM book_chapter WHERE bookId=?",
                                "DELETE FROM book_chapter_conflict WHERE bookId=?"}) {
            QCoro::Task<qint64> deleting = db.rawDelete(QString::fromLatin1(sql), core::sqlArgs(bookId));
            co_await deleting;
        }
    };
    SyncDeletedIds deleted;
    deleted.insert(QStringLiteral("book"), QStringList{bookId});
    QCoro::Task<bool> running = engine->_runPullTransaction(apply, deleted, {}, session);
    co_return co_await running;
}

void PushBooksTest::SetUp()
{
    ConflictTest::SetUp();
    ASSERT_FALSE(SyncUtil::exists()) << "the steps must be installed before the engine is made";
    SyncUtil::installRunSteps(steps);
    storageService = std::make_unique<fake::Service>();
    storage = std::make_unique<fake::StorageHost>(*storageService);
    qny = std::make_unique<fake::QnyService>(*service, *storage);
    // The address can be stored only now, because it belongs to the server started just above.
    testenv::await(HiveUtil().setString(QString::fromLatin1(HttpObjectStorageClient::kUploadUrlKey),
                                        storageService->baseUrl()));
}

void PushBooksTest::TearDown()
{
    // qny was built on storage, and storage on storageService, so they go in the opposite order,
    // while the base fixture's service still exists.
    qny.reset();
    storage.reset();
    storageService.reset();
    ConflictTest::TearDown();
}

QString PushBooksTest::dataDir()
{
    return FileUtil::directoryPath();
}

QString PushBooksTest::writeFile(const QString &absolute, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(absolute).absolutePath());
    QFile file(absolute);
    // A short write counts as a failure too. ADD_FAILURE marks the test as failed but does not
    // leave the function, so the path is returned either way.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << absolute.toStdString();
    return absolute;
}

QString PushBooksTest::writeCover(const QString &relative, const char *format)
{
    // The picture is encoded in memory in the given format, whatever the suffix of the path, and
    // then written like any other bytes.
    QImage image(20, 12, QImage::Format_RGB32);
    image.fill(qRgb(40, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format)) ADD_FAILURE() << "cannot encode " << format;
    return writeFile(QDir(dataDir()).filePath(relative), bytes);
}

void PushBooksTest::addGroup(const QString &id, const QString &name, int dirty, qint64 usnValue, int expunged)
{
    insert(QStringLiteral("book_group"), {{"id", id}, {"name", name}, {"sort", 1}, {"usn", usnValue},
                                          {"dirty", dirty}, {"expunged", expunged}, {"createdAt", 1000},
                                          {"updatedAt", 1000}});
}

void PushBooksTest::addDirtyBook(const QString &id, const QString &name, const QString &cover, qint64 usnValue,
                                 int expunged)
{
    insert(QStringLiteral("book"), {{"id", id}, {"groupId", QString()}, {"name", name}, {"cover", cover},
                                    {"sort", 1}, {"usn", usnValue}, {"dirty", 1}, {"expunged", expunged},
                                    {"createdAt", 1000}, {"updatedAt", 1000}, {"deletedAt", 0}});
}

qint64 PushBooksTest::rowInt(const QString &table, const QString &id, const QString &column)
{
    // Table and column names cannot be bound as SQL parameters, so they are put into the text,
    // while the id is bound.
    const core::SqlRows rows = testenv::await(TBBase(WriterSession::capture())
                                                  .rawQuery(QStringLiteral("SELECT %1 FROM %2 WHERE id=?").arg(column, table),
                                                            core::sqlArgs(id)));
    // A missing row gives -1, which cannot be mistaken for a clean row's dirty value of 0.
    return rows.empty() ? -1 : rows.front().value(0).toInt64();
}

} // namespace conflicttest
