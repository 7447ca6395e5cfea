#pragma once

// Shared set-up of the book-tree sync tests: virtual time, the fake service with its
// sync records, a logged-in account with its real database file, and the engine with
// its production steps (the real deletion preserver and id repair).

#include "await.h"
#include "log_capture.h"
#include "sync_neighbours_double.h"
#include "test_env.h"
#include "virtual_time.h"

#include "fake_service/fake_service.h"
#include "fake_service/fake_sync_records.h"

#include "data/local/writer_session.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace booktreetest {

// Every SyncStateUpdateEvent delivered while it lives.
class BookTreeEvents {
public:
    BookTreeEvents();
    QStringList errors() const;
    QStringList syncingMessages() const;
    QList<std::shared_ptr<const SyncStateUpdateEvent>> events;

private:
    EventSubscription m_sync;
};

// A chapter row as a test writes it.
struct ChapterRow {
    QString id;
    QString bookId = QStringLiteral("b1");
    QString title = QStringLiteral("第一章");
    QString content = QStringLiteral("正文");
    qint64 usn = 0;
    int dirty = 1;
    int expunged = 0;
    qint64 sort = 0;
    int conflict = 0;
    int type = 0;
    QString volumeId;
};

class BookTreeTest : public ::testing::Test {
public:
    static constexpr qint64 kUser = 7;

    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<SyncUtil> engine() { return SyncUtil::instancePtr(); }
    void deliver() { vt->runPending(); }

    // Runs an engine step to its end in the session of the moment, then delivers events.
    template<typename R>
    R run(std::function<QCoro::Task<R>(std::shared_ptr<SyncUtil>, WriterSession)> step)
    {
        R result = testenv::await(step(engine(), WriterSession::capture()));
        deliver();
        return result;
    }

    void addBook(const QString &id, qint64 usn, int dirty, int expunged = 0, const QString &name = QStringLiteral("书"));
    void addVolume(const QString &id, const QString &bookId, const QString &usnText, int dirty, int expunged = 0);
    void addChapter(const ChapterRow &row);
    // A live book record in the cloud.
    qint64 putCloudBook(const QString &id, const QString &name = QStringLiteral("云端书"));

    void exec(const QString &sql);
    qint64 queryInt(const QString &sql);
    QString queryText(const QString &sql);
    // The first value of a statement with two bound texts.
    QString queryText(const QString &sql, const QString &first, const QString &second);

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<fake::Service> service;
    fake::SyncUsnCounter usn;
    std::unique_ptr<fake::SyncRecords> records;
    std::shared_ptr<testenv::SyncNeighboursDouble> neighbours = std::make_shared<testenv::SyncNeighboursDouble>();
    // The engine's short notices, in order.
    QStringList toasts;
};

} // namespace booktreetest
