/*
 * Sets up and drives the fixture shared by the sync conflict tests. SetUp puts fake services and
 * recorders in place and logs a user in last, so whatever the login sets off already meets them.
 * Login and logout change the fake account, announce it on the event bus and run the pending work
 * before they return. The database helpers capture the writer session anew on each call, so they
 * follow whichever account is current. Toasts, error reports and state events collect in members
 * that the tests read afterwards.
 */
#include "conflicts_support.h"

#include "data/http/http_settings.h"
#include "data/local/tb_base.h"
#include "data/sync/sync_enums.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"

namespace conflicttest {

QCoro::Task<bool> ConflictSteps::runPushStep(std::shared_ptr<SyncUtil> engine, SyncPushStep step,
                                             WriterSession session)
{
    // Steps other than volumes and statistics report success without work. A row of another kind,
    // such as a dirty chapter, therefore stays dirty in the database after a run here.
    if (step != SyncPushStep::pushVolume && step != SyncPushStep::pushStatistic) co_return true;
    QCoro::Task<bool> pushing = SyncRunSteps::runPushStep(engine, step, session);
    co_return co_await pushing;
}

void ConflictTest::SetUp()
{
    vt = testenv::VirtualTime::install();
    service = std::make_unique<fake::Service>();
    records = std::make_unique<fake::SyncRecords>(*service, usn);
    idRules = std::make_unique<fake::SyncIdentityRules>(*records);
    service->route("POST", QStringLiteral("/app/device/check"), fake::Reply::envelope(200, QStringLiteral("ok")));
    testenv::await(HiveUtil::init());
    // The setting is written after HiveUtil::init and before the login, so requests that read the
    // base URL from then on go to the fake service.
    testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service->baseUrl()));
    AccountSessionSource::install(neighbours->account);
    SyncUtil::installNeighbours(neighbours);
    SyncUtil::installRunSteps(std::make_shared<ConflictSteps>());
    SyncUtil::setToastPresenter([this](const QString &text) { toasts << text; });
    LogUtil::setErrorReporter([this](const QString &message, const QString &trace) { reported.append({message, trace}); });
    // The events are copied into shared pointers because the reference is only good during the
    // callback. The subscription is kept in a member so that it lasts as long as the fixture.
    m_events = eventBus.on<SyncStateUpdateEvent>(
        [this](const SyncStateUpdateEvent &event) { events << std::make_shared<const SyncStateUpdateEvent>(event); });
    login(kUser);
}

void ConflictTest::TearDown()
{
    // The reporter installed in SetUp captures this fixture, so it is replaced by an empty one
    // before the fixture goes away.
    LogUtil::setErrorReporter({});
    idRules.reset();
    service.reset();
    AccountSessionSource::install(nullptr);
}

void ConflictTest::login(qint64 userId)
{
    neighbours->account->login(userId, QStringLiteral("token-%1").arg(userId));
    // The generation is read after the account has changed, so the event carries the new one.
    // Deliver then runs what the event queued, and the caller sees the login's effects on return.
    eventBus.fire(AccountSessionChangedEvent(neighbours->account->sessionGeneration()));
    deliver();
}

void ConflictTest::logout()
{
    neighbours->account->logout();
    eventBus.fire(AccountSessionChangedEvent(neighbours->account->sessionGeneration()));
    deliver();
}

void ConflictTest::insert(const QString &table, const Columns &columns)
{
    // Names, marks and values grow in one loop, so the nth mark always belongs to the nth column.
    // For id and usn the statement ends in (id,usn) VALUES(?,?) with two bound values.
    QStringList names;
    QStringList marks;
    core::SqlArgs args;
    for (const auto &[name, value] : columns) {
        names << name;
        marks << QStringLiteral("?");
        args.push_back(value);
    }
    const QString sql = QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                            .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    testenv::await(TBBase(WriterSession::capture()).rawInsert(sql, args));
}

void ConflictTest::exec(const QString &sql)
{
    testenv::await(TBBase(WriterSession::capture()).rawUpdate(sql));
}

qint64 ConflictTest::count(const QString &table, const QString &where)
{
    // The condition is pasted into the statement, not bound, so text values need their own quotes.
    // Passing 1 as the condition counts the whole table.
    const core::SqlRows rows = testenv::await(
        TBBase(WriterSession::capture()).rawQuery(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where)));
    return rows.empty() ? 0 : rows.front().value(0).toInt64();
}

QString ConflictTest::text(const QString &sql)
{
    const core::SqlRows rows = testenv::await(TBBase(WriterSession::capture()).rawQuery(sql));
    // Gives the first column of the first row. An empty string can mean no row, a NULL or an empty
    // value, so tests that need the row to exist check for that separately.
    return rows.empty() ? QString() : rows.front().value(0).toString();
}

void ConflictTest::addBook(const QString &id, const QString &name, int dirty)
{
    insert(QStringLiteral("book"), {{"id", id}, {"name", name}, {"sort", 1}, {"usn", 3}, {"dirty", dirty},
                                    {"expunged", 0}, {"createdAt", 1000}, {"updatedAt", 1000}, {"deletedAt", 0}});
}

void ConflictTest::addVolume(const QString &id, const QString &bookId, int dirty)
{
    insert(QStringLiteral("book_volume"), {{"id", id}, {"bookId", bookId}, {"title", QStringLiteral("第一卷")},
                                           {"sort", 1}, {"usn", QStringLiteral("3")}, {"dirty", dirty},
                                           {"expunged", QStringLiteral("0")}, {"createdAt", 1000},
                                           {"updatedAt", 1000}, {"deletedAt", 0}});
}

void ConflictTest::addChapter(const QString &id, const QString &bookId, const QString &volumeId, int dirty,
                              int conflict, int expunged)
{
    // Every chapter gets the same title and text, so a test can tell a renamed chapter from an
    // untouched one by comparing with this title.
    insert(QStringLiteral("book_chapter"),
           {{"id", id}, {"bookId", bookId}, {"volumeId", volumeId}, {"title", QStringLiteral("第一章")},
            {"content", QStringLiteral("正文")}, {"wordCount", 2}, {"type", 0}, {"sort", 1}, {"usn", 3},
            {"conflict", conflict}, {"dirty", dirty}, {"expunged", expunged}, {"createdAt", 1000},
            {"updatedAt", 1000}, {"deletedAt", 0}});
}

void ConflictTest::listenAsView()
{
    // The view member is the object the listener is registered for; it has no other part in
    // recording the results.
    engine().registerIdentityRepairListener(
        &view, SyncIdentityRepairHandler([this](const SyncIdentityRepairResult &result) { heard << result; }));
}

std::shared_ptr<const SyncStateUpdateEvent> ConflictTest::lastEvent(SyncStatus status) const
{
    // Walks from the newest event back, so with several events of one status the latest is
    // returned, and null when there was none.
    for (auto it = events.crbegin(); it != events.crend(); ++it)
        if ((*it)->status == status) return *it;
    return nullptr;
}

} // namespace conflicttest
