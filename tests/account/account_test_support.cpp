/*
 * Builds the world the account tests run in: a virtual clock, a fake service, the settings store,
 * and an account session whose token stores and hooks the tests control. SetUp creates the parts
 * in order of dependence and attach() wires the current Account to them; restart() repeats that
 * wiring on a fresh Account while the service, the stores and the recorder stay. The hooks and
 * event subscriptions write into lists of the fixture, from which tests read the order of what
 * happened. Because those callbacks point into the fixture, TearDown detaches them before the
 * objects go.
 */
#include "account_test_support.h"

#include "core/singletons.h"
#include "data/http/http_settings.h"
#include "event/app_events.h"
#include "utils/hive_util.h"
#include "utils/network_state_util.h"

#include <QFile>

#include <sys/stat.h>

namespace accounttest {

int fileModeOf(const QString &path)
{
    struct stat st {};
    // lstat does not follow a link, so a link put in place of the token file shows its own mode
    // and not that of its target.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    // Removes the file type bits: a regular file with st_mode 0100600 gives 0600.
    return int(st.st_mode & 0777);
}

namespace {
// Connectivity that never reports: requests go out as on a machine that is online.
class SilentConnectivity final : public ConnectivitySource {
public:
    void start(Listener) override {}
};
} // namespace

// ---- the secret service double ----------------------------------------------------

QCoro::Task<QString> FakeKeychain::read()
{
    // Counted before the checks, so an attempt that ends in an exception counts too.
    ++reads;
    // Checked before `available`, so a time-out wins when both flags are set. The second argument
    // true is what tells it apart from a service that is not there.
    if (timesOut) throw TokenStoreUnavailable(QStringLiteral("系统密钥服务无响应"), true);
    if (!available) throw TokenStoreUnavailable(QStringLiteral("系统密钥服务不可用: 没有会话总线"));
    co_return stored;
}

QCoro::Task<> FakeKeychain::write(QString token)
{
    ++writes;
    if (timesOut) throw TokenStoreUnavailable(QStringLiteral("系统密钥服务无响应"), true);
    if (!available) throw TokenStoreUnavailable(QStringLiteral("系统密钥服务不可用: 没有会话总线"));
    // Reached only when neither failure applies, so a failed write leaves the earlier token in
    // place.
    stored = token;
    co_return;
}

// ---- recording hooks --------------------------------------------------------------

core::Completer<void> HookRecorder::hold(const QString &hook)
{
    core::Completer<void> gate;
    // The map and the caller each hold a copy of the completer, and both refer to the same
    // completion. A second hold() for the same hook replaces the gate stored before.
    m_gates.insert(hook, gate);
    return gate;
}

// Takes the call by value, because the text must live in the coroutine frame while the call waits
// at a gate.
QCoro::Task<> HookRecorder::pass(QString call)
{
    calls << call;
    // Gates and failures go by the part before the first colon: "migrate:capture:7" is looked up
    // as "migrate".
    const QString hook = call.section(QLatin1Char(':'), 0, 0);
    if (m_gates.contains(hook)) {
        // take() removes the gate, so one hold() stops only the next call of that hook. The local
        // copy keeps the gate alive during the wait.
        const core::Completer<void> gate = m_gates.take(hook);
        co_await gate;
    }
    // Comes after the gate, so a hook that is both held and failing throws once it is released.
    // The call has been recorded by then in either case.
    if (failing.contains(hook)) throw std::runtime_error((hook + QStringLiteral(" 失败")).toStdString());
}

void HookRecorder::install(Account &account)
{
    // The lambdas capture the recorder, so it must outlive them or they must be replaced first.
    // The fixture does that with AccountHooks::defaults().
    AccountHooks &h = account.hooks();
    h.flushPendingSaves = [this] { return pass(QStringLiteral("flush")); };
    h.clearCorrectionForAccountChange = [this] { return pass(QStringLiteral("correction")); };
    // Works in two steps. Preparing is recorded at once and returns the closing step; when the
    // account runs that step later, the answer of stillEnding() at that moment is kept in
    // petChecks.
    h.preparePetSessionEnd = [this] {
        calls << QStringLiteral("petPrepare");
        return SessionEndStep([this](std::function<bool()> stillEnding) {
            petChecks << stillEnding();
            return pass(QStringLiteral("pet"));
        });
    };
    h.closeSocket = [this] { calls << QStringLiteral("closeSocket"); };
    h.connectSocket = [this] { calls << QStringLiteral("connectSocket"); };
    h.sealGuestData = [this](qint64 userId) { return pass(QStringLiteral("seal:%1").arg(userId)); };
    h.migrateGuestData = [this](bool capture, qint64 userId) -> QCoro::Task<GuestMigrationResult> {
        QCoro::Task<> passing =
            pass(QStringLiteral("migrate:%1:%2").arg(capture ? QStringLiteral("capture") : QStringLiteral("keep")).arg(userId));
        co_await passing;
        // Read only after pass() has finished, so a test can still set mergeResult while the hook
        // is held.
        co_return mergeResult;
    };
    h.hasPendingGuestMigration = [this](qint64 userId) -> QCoro::Task<bool> {
        // Recorded directly and not through pass(), so hold() and `failing` have no effect on this
        // hook.
        calls << QStringLiteral("pending:%1").arg(userId);
        co_return pendingGuestMigration;
    };
    h.closeOnlineDB = [this] { return pass(QStringLiteral("closeDb")); };
    h.setLocalDataProgress = [this](std::optional<LocalDataProgressValue> value) { progress << value; };
    // Busy as long as the last reported value is set; reporting nullopt ends it.
    h.localDataProgressBusy = [this] { return !progress.isEmpty() && progress.last().has_value(); };
    h.clearAppLock = [this] { return pass(QStringLiteral("appLock")); };
}

// ---- the fixture ------------------------------------------------------------------

void AccountTest::SetUp()
{
    clock = testenv::VirtualTime::install();
    log = std::make_unique<testenv::LogCapture>();
    service = std::make_unique<fake::Service>();
    accounts = std::make_unique<fake::AccountService>(*service);
    // The short limit applies to init alone. The longer one is in place before the first setting
    // is written.
    HiveUtil::setBusyTimeoutMs(20);
    testenv::await(HiveUtil::init());
    HiveUtil::setBusyTimeoutMs(2000);
    // Needs the initialised settings store and has to come before any request, as it points the
    // HTTP client at the fake service.
    testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service->baseUrl()));
    NetworkStateUtil::setSourceFactory([] { return std::make_unique<SilentConnectivity>(); });
    keychain = std::make_shared<FakeKeychain>();
    tokenFile = std::make_shared<FileTokenStore>();
    attach();
    const auto record = [this](const QString &text) { m_events << text; };
    m_subscriptions.push_back(eventBus.on<AccountSessionChangedEvent>(
        [record](const AccountSessionChangedEvent &e) { record(QStringLiteral("changed:%1").arg(e.generation)); }));
    m_subscriptions.push_back(eventBus.on<AccountSessionReadyEvent>(
        [record](const AccountSessionReadyEvent &e) { record(QStringLiteral("ready:%1").arg(e.generation)); }));
    m_subscriptions.push_back(eventBus.on<AccountSessionRestoredEvent>([record](const AccountSessionRestoredEvent &e) {
        record(QStringLiteral("restored:%1:%2").arg(e.generation).arg(e.userId));
    }));
    m_subscriptions.push_back(
        eventBus.on<UserInfoUpdatedEvent>([record](const UserInfoUpdatedEvent &) { record(QStringLiteral("userInfo")); }));
    m_subscriptions.push_back(
        eventBus.on<LoginSuccessEvent>([record](const LoginSuccessEvent &) { record(QStringLiteral("loginSuccess")); }));
}

void AccountTest::attach()
{
    account = Account::instancePtr();
    // A new choice object around the same two stores: the token survives a restart, while the
    // remembered choice has to come from the settings again.
    account->setTokenStore(std::make_shared<TokenStoreChoice>(keychain, tokenFile));
    hooks.install(*account);
}

void AccountTest::TearDown()
{
    m_subscriptions.clear();
    // The account is null when SetUp stopped before attach().
    if (account) account->hooks() = AccountHooks::defaults();
    account.reset();
    // The account service was built on a reference to `service`, so it has to go first.
    accounts.reset();
    service.reset();
    log.reset();
}

void AccountTest::restart()
{
    account->hooks() = AccountHooks::defaults();
    // This pointer shares ownership of the session. Left set, it would keep the old Account alive
    // past the singleton reset.
    account.reset();
    core::resetSingletons(); // the settings store too: it is read from its file again
    testenv::await(HiveUtil::init());
    NetworkStateUtil::setSourceFactory([] { return std::make_unique<SilentConnectivity>(); });
    attach();
}

void AccountTest::addUser(qint64 userId, const QString &nick, qint64 gold)
{
    nlohmann::ordered_json user;
    user["id"] = userId;
    // Pads the id to four digits, so user 7 gets 13800000007.
    user["mobile"] = QStringLiteral("1380000%1").arg(userId, 4, 10, QLatin1Char('0')).toStdString();
    user["nick"] = nick.toStdString();
    user["gold"] = gold;
    accounts->addAccount(QString::fromStdString(user["mobile"].get<std::string>()), QStringLiteral("pw-%1").arg(userId),
                         user);
}

QString AccountTest::login(qint64 userId)
{
    const QString token = accounts->issueToken(userId);
    const auto generation = testenv::await(account->saveToken(token, account->beginLoginAttempt()));
    EXPECT_TRUE(generation.has_value());
    const auto message = testenv::await(account->updateUserInfo(true));
    EXPECT_EQ(message, std::nullopt);
    // Delivers the queued events into the list but does not clear it; tests that want only later
    // events call takeEvents() after the login.
    deliver();
    return token;
}

QString AccountTest::setting(const char *key)
{
    const auto value = HiveUtil().value(QString::fromLatin1(key));
    // A missing key and a value that is not text both give an empty string.
    if (!value || value->type() != HiveValue::Type::String) return QString();
    return std::get<QString>(value->storage());
}

QStringList AccountTest::takeEvents()
{
    // Events still in the queue belong to this call; without delivering them first they would turn
    // up in the next one.
    deliver();
    QStringList events = m_events;
    m_events.clear();
    return events;
}

} // namespace accounttest
