#pragma once

// Shared set-up of the group and book push tests and the chapter conflict tests: the
// conflict fixture (user 7 on a real account database, the fake sync service) plus the
// service's upload routes and a storage host on a second loopback server, and run
// steps that push groups, books and volumes for real and record every step taken.

#include "conflicts_support.h"
#include "running_task.h"

#include "fake_service/fake_qny.h"
#include "fake_service/fake_storage_host.h"

#include "data/sync/sync_push_groups_books.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace conflicttest {

using testenv::Running;

// Pulls succeed at once; groups, the parent-book check, books and volumes are the
// engine's own; every other step succeeds without work. Each step run is recorded.
class PushBooksSteps final : public SyncRunSteps {
public:
    QCoro::Task<bool> bootstrapNewSyncFeatures(std::shared_ptr<SyncUtil>, WriterSession) override { co_return true; }
    QCoro::Task<bool> doPull(std::shared_ptr<SyncUtil>, qint64, bool, WriterSession) override;
    QCoro::Task<bool> runPushStep(std::shared_ptr<SyncUtil> engine, SyncPushStep step, WriterSession session) override;
    QCoro::Task<std::optional<SyncCloudBooks>> activeCloudBooks(std::shared_ptr<SyncUtil> engine,
                                                                WriterSession session) override;
    // The cloud's deletion applied in a pull transaction: the preserver keeps pending
    // work under new ids, then every row still under the old book id goes.
    QCoro::Task<bool> deleteCloudDeletedLocalBook(std::shared_ptr<SyncUtil> engine, QString bookId,
                                                  WriterSession session) override;

    QStringList stepsTaken;
    int pulls = 0;
    int cloudBookReads = 0;
    QStringList deletedBooks;
};

class PushBooksTest : public ConflictTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A picture in the data folder at `relative` (e.g. "vrek_images/a.png").
    QString writeCover(const QString &relative, const char *format = "png");
    // Bytes written as they are (not a picture).
    QString writeFile(const QString &absolute, const QByteArray &bytes);
    static QString dataDir();

    void addGroup(const QString &id, const QString &name, int dirty = 1, qint64 usnValue = 0, int expunged = 0);
    void addDirtyBook(const QString &id, const QString &name, const QString &cover = {}, qint64 usnValue = 0,
                      int expunged = 0);
    qint64 rowInt(const QString &table, const QString &id, const QString &column);

    bool runStep(QCoro::Task<bool> &&task)
    {
        const bool ok = testenv::await(std::move(task));
        deliver();
        return ok;
    }
    WriterSession session() const { return WriterSession::capture(); }

    std::shared_ptr<PushBooksSteps> steps = std::make_shared<PushBooksSteps>();
    std::unique_ptr<fake::Service> storageService;
    std::unique_ptr<fake::StorageHost> storage;
    std::unique_ptr<fake::QnyService> qny;
};

} // namespace conflicttest
