/*
 * Sets up both sides of a book-tree sync and lets tests write and read them directly. SetUp brings
 * up virtual time, the fake service and the settings store, hands the engine its neighbours and
 * steps, and logs the account in last. The add helpers then write local rows by plain SQL,
 * putCloudBook writes to the fake service's records, and the query helpers read back what an
 * engine step left in the local database. BookTreeEvents has to exist before the step whose events
 * a test wants to see.
 */
#include "book_tree_support.h"

#include "data/http/http_settings.h"
#include "data/local/account_session_source.h"
#include "data/local/tb_base.h"
#include "data/sync/sync_run_steps.h"
#include "utils/hive_util.h"

namespace booktreetest {

// The handler captures this, so the object must stay where it was built. The list is declared
// before the subscription, so it exists before the first event and is destroyed after the
// subscription.
BookTreeEvents::BookTreeEvents()
    : m_sync(eventBus.on<SyncStateUpdateEvent>([this](const SyncStateUpdateEvent &event) {
          events << std::make_shared<const SyncStateUpdateEvent>(event);
      }))
{
}

QStringList BookTreeEvents::errors() const
{
    QStringList out;
    for (const auto &event : events)
        if (event->status == SyncStatus::error) out << event->message;
    return out;
}

QStringList BookTreeEvents::syncingMessages() const
{
    QStringList out;
    for (const auto &event : events)
        if (event->status == SyncStatus::syncing) out << event->message;
    return out;
}

void BookTreeTest::SetUp()
{
    // Clock and scheduler are replaced first, so that whatever is built below already finds the
    // virtual ones.
    vt = testenv::VirtualTime::install();
    service = std::make_unique<fake::Service>();
    records = std::make_unique<fake::SyncRecords>(*service, usn);
    testenv::await(HiveUtil::init());
    // The settings store must be open before the address can be written, hence init on the line
    // before.
    testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service->baseUrl()));
    AccountSessionSource::install(neighbours->account);
    SyncUtil::installNeighbours(neighbours);
    SyncUtil::installRunSteps(SyncRunSteps::production());
    SyncUtil::setToastPresenter([this](const QString &text) { toasts << text; });
    neighbours->account->login(kUser, QStringLiteral("token-%1").arg(kUser));
    // The event carries the generation as it stands after login, so it cannot be fired earlier.
    eventBus.fire(AccountSessionChangedEvent(neighbours->account->sessionGeneration()));
    deliver();
}

void BookTreeTest::TearDown()
{
    service.reset();
    AccountSessionSource::install(nullptr);
}

void BookTreeTest::addBook(const QString &id, qint64 usn, int dirty, int expunged, const QString &name)
{
    // The bound values follow the question marks, not the column list: groupId, sort and the three
    // times are literals in the statement.
    testenv::await(TBBase(WriterSession::capture())
                       .rawInsert(QStringLiteral("INSERT INTO book(id,groupId,name,sort,usn,dirty,expunged,createdAt,"
                                                 "updatedAt,deletedAt) VALUES(?,'',?,0,?,?,?,1,1,0)"),
                                  core::sqlArgs(id, name, usn, dirty, expunged)));
}

void BookTreeTest::addVolume(const QString &id, const QString &bookId, const QString &usnText, int dirty, int expunged)
{
    // Unlike in addBook, usn and expunged are bound as text; SQLite turns "7" into a number only
    // where the column's type asks for it.
    testenv::await(TBBase(WriterSession::capture())
                       .rawInsert(QStringLiteral("INSERT INTO book_volume(id,bookId,title,sort,usn,dirty,expunged,"
                                                 "createdAt,updatedAt,deletedAt) VALUES(?,?,'卷',0,?,?,?,1,1,0)"),
                                  core::sqlArgs(id, bookId, usnText, dirty, QString::number(expunged))));
}

void BookTreeTest::addChapter(const ChapterRow &row)
{
    // wordCount is the length of the content in UTF-16 units, so the default 正文 is stored with 2.
    testenv::await(TBBase(WriterSession::capture())
                       .rawInsert(QStringLiteral("INSERT INTO book_chapter(id,bookId,volumeId,title,content,"
                                                 "lastInputPosition,wordCount,type,sort,usn,conflict,dirty,expunged,"
                                                 "createdAt,updatedAt,deletedAt) VALUES(?,?,?,?,?,-1,?,?,?,?,?,?,?,1,1,0)"),
                                  core::sqlArgs(row.id, row.bookId, row.volumeId, row.title, row.content,
                                                row.content.size(), row.type, row.sort, row.usn, row.conflict,
                                                row.dirty, row.expunged)));
}

qint64 BookTreeTest::putCloudBook(const QString &id, const QString &name)
{
    return records->put(kUser, QStringLiteral("book"),
                        {{"id", id.toStdString()}, {"groupId", ""}, {"name", name.toStdString()}, {"sort", 0},
                         {"dirty", 0}, {"expunged", 0}, {"createdAt", 1}, {"updatedAt", 1}, {"deletedAt", 0}});
}

void BookTreeTest::exec(const QString &sql)
{
    testenv::await(TBBase(WriterSession::capture()).rawUpdate(sql));
}

qint64 BookTreeTest::queryInt(const QString &sql)
{
    const core::SqlRows rows = testenv::await(TBBase(WriterSession::capture()).rawQuery(sql));
    // A COUNT query yields a row even when nothing matches, so 0 means no match while -1 means the
    // statement returned no row.
    return rows.empty() ? -1 : rows.front().value(0).toInt64();
}

QString BookTreeTest::queryText(const QString &sql)
{
    const core::SqlRows rows = testenv::await(TBBase(WriterSession::capture()).rawQuery(sql));
    // The marker keeps a missing row apart from a row that holds an empty text.
    return rows.empty() ? QStringLiteral("<none>") : rows.front().value(0).toString();
}

QString BookTreeTest::queryText(const QString &sql, const QString &first, const QString &second)
{
    const core::SqlRows rows = testenv::await(TBBase(WriterSession::capture()).rawQuery(sql, core::sqlArgs(first, second)));
    return rows.empty() ? QStringLiteral("<none>") : rows.front().value(0).toString();
}

} // namespace booktreetest
