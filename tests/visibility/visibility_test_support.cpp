/*
 * Sets up and takes down the world the content-visibility tests run in, and wraps the database,
 * the sync run and the fake service in short helpers. SetUp puts virtual time, the fake service
 * and the driven connectivity in place before it restores the account, so the session starts
 * against the fakes; TearDown releases them in the opposite direction. The database helpers wait
 * for their coroutine through testenv::await and capture a writer session afresh on each call, so
 * none of them holds a session across switchTo. Bus events reach visibilityEvents when pending
 * work is run, which sync and switchTo do themselves.
 */
#include "visibility_test_support.h"

#include "data/http/http_settings.h"
#include "data/local/tb_base.h"
#include "data/sync/content_visibility_sync.h"
#include "utils/hive_util.h"

#include "core/json/json.h"

namespace visibilitytest {

namespace {

// One listener slot for the whole process. NetworkStateUtil owns the DrivenConnectivity that the
// factory makes, so a test has no pointer to it; the static report() finds the listener here
// instead.
ConnectivitySource::Listener &drivenConnectivityListener()
{
    static ConnectivitySource::Listener listener;
    return listener;
}

nlohmann::ordered_json visibilityUserRecord(qint64 userId)
{
    nlohmann::ordered_json user;
    user["id"] = userId;
    // The id is padded to four digits: user 7 becomes 13900000007, the number SetUp registers.
    // switchTo builds its number by the same pattern, so record and account agree.
    user["mobile"] = QStringLiteral("1390000%1").arg(userId, 4, 10, QLatin1Char('0')).toStdString();
    user["nick"] = QStringLiteral("作者%1").arg(userId).toStdString();
    return user;
}

} // namespace

void DrivenConnectivity::start(Listener listener)
{
    drivenConnectivityListener() = std::move(listener);
    // Must follow the assignment, because report() reads the slot just filled. The listener thus
    // hears of a connection as soon as it starts.
    report({ConnectivityResult::wifi});
}

void DrivenConnectivity::report(const QList<ConnectivityResult> &results)
{
    // An empty listener tests false, so a report before start() or after TearDown does nothing.
    if (const auto &listener = drivenConnectivityListener()) listener(results);
}

void VisibilityTest::SetUp()
{
    vt = testenv::VirtualTime::install();
    log = std::make_unique<testenv::LogCapture>();
    service = std::make_unique<fake::Service>();
    // The account service and the sync store take the service by reference, so they are created
    // after it and released before it.
    accounts = std::make_unique<fake::AccountService>(*service);
    store = std::make_unique<fake::SyncStore>(*service, *accounts);
    testenv::await(HiveUtil::init());
    testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service->baseUrl()));
    // Set ahead of the instance() call below, so that a source made there is the driven one.
    NetworkStateUtil::setSourceFactory([] { return std::make_unique<DrivenConnectivity>(); });
    NetworkStateUtil::instance();
    // The account has to be known to the service before a token is issued for it in the next
    // statement.
    accounts->addAccount(QStringLiteral("13900000007"), QStringLiteral("pw-7"), visibilityUserRecord(kUser));
    account = testenv::restoreAccount(kUser, accounts->issueToken(kUser));
    // A later login merges no guest data (this build has no merge of its own).
    account->hooks().migrateGuestData = [](bool, qint64) -> QCoro::Task<GuestMigrationResult> {
        co_return GuestMigrationResult{};
    };
    // The handler captures the fixture, so the subscription is kept in a member and cancelled in
    // TearDown while the fixture still exists.
    m_visibilityEvents = eventBus.on<ContentVisibilityChangedEvent>(
        [this](const ContentVisibilityChangedEvent &e) { visibilityEvents << e.displayChanged; });
}

void VisibilityTest::TearDown()
{
    m_visibilityEvents.cancel();
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so `account` may still be null
    // here.
    if (account) account->hooks() = AccountHooks::defaults();
    account.reset();
    // The slot is static and would otherwise carry this test's listener into the next one.
    drivenConnectivityListener() = {};
    store.reset();
    accounts.reset();
    service.reset();
    log.reset();
}

void VisibilityTest::exec(const QString &sql)
{
    testenv::await(TBBase(WriterSession::capture()).rawUpdate(sql));
}

qint64 VisibilityTest::queryInt(const QString &sql)
{
    const core::SqlRows rows = testenv::await(TBBase(WriterSession::capture()).rawQuery(sql));
    // Reads the first column of the first row. No row gives 0, so a caller can't tell a missing
    // row from a stored 0.
    return rows.empty() ? 0 : rows.front().value(0).toInt64();
}

void VisibilityTest::addBook(const QString &id, const QString &groupId, bool expunged)
{
    // The ids are pasted into the SQL text, so they must not contain a quote. addBook("b1", "g1")
    // inserts 'b1', 'g1', '书b1' with usn 1, dirty 0 and expunged 0.
    exec(QStringLiteral("INSERT INTO book(id,groupId,name,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
                        "VALUES('%1','%2','书%1',0,1,0,%3,1,1,0)")
             .arg(id, groupId)
             .arg(expunged ? 1 : 0));
}

void VisibilityTest::addGroup(const QString &id, bool expunged)
{
    exec(QStringLiteral("INSERT INTO book_group(id,name,sort,usn,dirty,expunged,createdAt,updatedAt) "
                        "VALUES('%1','组%1',0,1,0,%2,1,1)")
             .arg(id)
             .arg(expunged ? 1 : 0));
}

void VisibilityTest::addMemo(const QString &id)
{
    exec(QStringLiteral("INSERT INTO memo_note(id,groupId,title,contentDelta,plainText,pinnedAt,usn,dirty,expunged,"
                        "createdAt,updatedAt,deletedAt) VALUES('%1','','便签%1','[]','',0,1,0,0,1,1,0)")
             .arg(id));
}

void VisibilityTest::setHidden(const QString &type, const QString &id, bool hidden)
{
    testenv::await(TBContentVisibility(WriterSession::capture()).setHidden(type, id, hidden));
}

std::optional<ContentVisibilityEntity> VisibilityTest::row(const QString &type, const QString &id)
{
    return testenv::await(TBContentVisibility(WriterSession::capture()).find(type, id));
}

ContentVisibilityEntity VisibilityTest::rowOf(const QString &type, const QString &id)
{
    const auto found = row(type, id);
    // A non-fatal check, since ASSERT macros need a void function. A missing row fails the test,
    // yet the caller goes on with a default entity.
    EXPECT_TRUE(found.has_value()) << "no visibility row for " << type.toStdString() << " " << id.toStdString();
    return found.value_or(ContentVisibilityEntity{});
}

qint64 VisibilityTest::cursor()
{
    return testenv::await(TBContentVisibility(WriterSession::capture()).cursor());
}

qint64 VisibilityTest::contentSyncUsn()
{
    return queryInt(QStringLiteral("SELECT lastSyncUsn FROM book_sync"));
}

bool VisibilityTest::sync(bool push)
{
    // The result is kept first, then pending events are delivered, so visibilityEvents is up to
    // date when the caller gets the result.
    const bool ok = testenv::await(ContentVisibilitySync::run(push));
    deliver();
    return ok;
}

QList<fake::Request> VisibilityTest::requestsTo(const QString &kind) const
{
    const QString path = QStringLiteral("/app/sync/%1/contentVisibility").arg(kind);
    QList<fake::Request> out;
    for (const fake::Request &r : service->requests())
        if (r.path == path) out << r;
    return out;
}

QList<QStringList> VisibilityTest::pushedIds() const
{
    QList<QStringList> out;
    for (const fake::Request &r : requestsTo(QStringLiteral("push"))) {
        QStringList ids;
        // An item without targetId adds an empty string, so each inner list stays as long as the
        // request's item list.
        for (const auto &item : r.json()) ids << QString::fromStdString(item.value("targetId", std::string()));
        out << ids;
    }
    return out;
}

void VisibilityTest::waitForRequests(int count)
{
    // A fatal failure leaves just this helper; the calling test continues after it.
    ASSERT_TRUE(service->waitForRequests(count)) << "the service saw " << service->requests().size() << " requests";
}

void VisibilityTest::switchTo(qint64 userId)
{
    accounts->addAccount(QStringLiteral("1390000%1").arg(userId, 4, 10, QLatin1Char('0')), QStringLiteral("pw"),
                         visibilityUserRecord(userId));
    const QString token = accounts->issueToken(userId);
    const auto generation = testenv::await(account->saveToken(token, account->beginLoginAttempt()));
    ASSERT_TRUE(generation.has_value());
    // Runs what the new token has queued before the user info is requested.
    deliver();
    const auto message = testenv::await(account->updateUserInfo(true));
    ASSERT_EQ(message, std::nullopt);
    deliver();
}

} // namespace visibilitytest
