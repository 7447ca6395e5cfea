// The token in a real desktop secret service: gnome-keyring on a private session bus,
// reached through QtKeychain exactly as the application reaches the desktop's own.

#include "account_test_support.h"
#include "private_bus.h"
#include "test_env.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <dlfcn.h>

namespace accounttest {
namespace {

// GLib ends the whole process when its shared session-bus connection closes; the
// private bus closes at the end of the test, the test program must go on. The
// connection is taken (and kept) before the secret service library takes it.
void keepRunningWhenTheSessionBusCloses()
{
    void *gio = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_GLOBAL);
    if (!gio) return;
    using GetBus = void *(*)(int busType, void *cancellable, void **error);
    using SetExitOnClose = void (*)(void *connection, int exitOnClose);
    const auto getBus = reinterpret_cast<GetBus>(::dlsym(gio, "g_bus_get_sync"));
    const auto setExitOnClose = reinterpret_cast<SetExitOnClose>(::dlsym(gio, "g_dbus_connection_set_exit_on_close"));
    if (!getBus || !setExitOnClose) return;
    constexpr int kSessionBus = 2; // G_BUS_TYPE_SESSION
    if (void *connection = getBus(kSessionBus, nullptr, nullptr)) setExitOnClose(connection, 0);
}

class SecretServiceTest : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        m_previousBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (daemon.isEmpty()) GTEST_SKIP() << "gnome-keyring-daemon is not installed";
        m_bus = std::make_unique<testenv::PrivateBus>();
        if (m_bus->address.isEmpty()) GTEST_SKIP() << "dbus-daemon is not available";

        // A keyring unlocked with a password on its standard input, serving only secrets.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus->address);
        m_keyring.setProcessEnvironment(env);
        m_keyring.start(daemon, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                 QStringLiteral("--components=secrets")});
        ASSERT_TRUE(m_keyring.waitForStarted(10000));
        m_keyring.write("keyring-test-password");
        m_keyring.closeWriteChannel();

        QDBusConnection probe = QDBusConnection::connectToBus(m_bus->address, QStringLiteral("secret-probe"));
        const bool up = testenv::waitUntil(
            [&probe] {
                return probe.interface()
                    && probe.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
            },
            10000);
        QDBusConnection::disconnectFromBus(QStringLiteral("secret-probe"));
        ASSERT_TRUE(up) << "the secret service did not come up";
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address.toUtf8());
        keepRunningWhenTheSessionBusCloses();
    }

    void TearDown() override
    {
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_previousBus);
        m_keyring.kill();
        m_keyring.waitForFinished(5000);
        m_bus.reset();
        AccountTest::TearDown();
    }

private:
    QByteArray m_previousBus;
    std::unique_ptr<testenv::PrivateBus> m_bus;
    QProcess m_keyring;
};

// One test only: the secret service library keeps its bus connection for the life of
// the process, so a second private bus in the same process would not be reached.
TEST_F(SecretServiceTest, KeepsReplacesAndRemovesTheTokenOfALogin)
{
    KeychainTokenStore store(QStringLiteral("SorvantineTest"));
    EXPECT_EQ(testenv::await(store.read()), QString()) << "a missing entry reads as empty";
    testenv::await(store.write(QStringLiteral("第一个-token")));
    EXPECT_EQ(testenv::await(store.read()), QStringLiteral("第一个-token"));
    testenv::await(store.write(QStringLiteral("second-token")));
    EXPECT_EQ(testenv::await(KeychainTokenStore(QStringLiteral("SorvantineTest")).read()),
              QStringLiteral("second-token"));
    testenv::await(store.write(QString()));
    EXPECT_EQ(testenv::await(store.read()), QString());
    testenv::await(store.write(QString())); // removing nothing is fine

    // A login keeps its token there and nowhere else.
    addUser(7, QStringLiteral("青山"));
    account->setTokenStore(std::make_shared<TokenStoreChoice>(
        std::make_shared<KeychainTokenStore>(QStringLiteral("SorvantineTest")), tokenFile));
    const QString token = login(7);
    EXPECT_EQ(setting(TokenStoreChoice::kChoiceKey), QStringLiteral("keychain"));
    EXPECT_FALSE(QFile::exists(tokenFile->filePath()));
    EXPECT_EQ(testenv::await(KeychainTokenStore(QStringLiteral("SorvantineTest")).read()), token);
    testenv::await(account->clear());
    EXPECT_EQ(testenv::await(KeychainTokenStore(QStringLiteral("SorvantineTest")).read()), QString());
}

} // namespace
} // namespace accounttest
