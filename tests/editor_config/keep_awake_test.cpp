// Keeping the display awake over D-Bus, against a fake desktop on a private bus of our
// own (a dbus-daemon started for the test): the inhibition is taken through the portal
// or the screen saver interface and released again.

#include "editor_config_test_support.h"
#include "test_env.h"

#include "platform/keep_awake_service.h"

#include "private_bus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

using namespace editorconfigtest;

namespace {

// The fake portal returns this path from Inhibit, and the release is expected as a Close call on
// the same path. It lies below the portal's object path, which the registration in offer() relies
// on.
const char *const kHandle = "/org/freedesktop/portal/desktop/request/1_7/sorv";
// The unsigned 32-bit type decides how the cookie is sent over D-Bus; UnInhibit must hand the same
// number back.
constexpr quint32 kCookie = 4242;

using testenv::PrivateBus;

// The desktop's side: the portal's Inhibit and Request objects and the screen saver.
class FakeDesktop final : public QDBusVirtualObject {
public:
    // With absent, offer() does not register the portal's name at all; with refuses, the portal is
    // there but answers Inhibit with an error. The service has to reach the screen saver from
    // either.
    enum class Portal { absent, answers, refuses };

    // Requests in order of arrival, written as text so that a test can compare the whole
    // conversation at once.
    QStringList calls;
    bool holdScreenSaverReply = false;
    // Replies parked while holdScreenSaverReply is set; the test sends them itself to choose the
    // moment the cookie arrives.
    QList<QDBusMessage> heldReplies;

    QString introspect(const QString &) const override { return {}; }

    // Records a known call and answers it. Returning true tells Qt that the message has been dealt
    // with; false leaves Qt to answer the caller with an error.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString member = message.interface() + QLatin1Char('.') + message.member();
        const QList<QVariant> args = message.arguments();
        if (member == QLatin1String("org.freedesktop.portal.Inhibit.Inhibit")) {
            // The options are a D-Bus dictionary, which arrives still packed in a QDBusArgument
            // and has to be unpacked before the reason can be read.
            const QVariantMap options = qdbus_cast<QVariantMap>(args.value(2).value<QDBusArgument>());
            calls << QStringLiteral("portal.Inhibit window=%1 flags=%2 reason=%3")
                         .arg(args.value(0).toString(), QString::number(args.value(1).toUInt()),
                              options.value(QStringLiteral("reason")).toString());
            if (portal == Portal::refuses) {
                connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                                         QStringLiteral("not allowed")));
            } else {
                connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(kHandle)))));
            }
            return true;
        }
        if (member == QLatin1String("org.freedesktop.portal.Request.Close")) {
            // The object path is recorded because it is what identifies the request being closed;
            // the call itself carries no handle.
            calls << QStringLiteral("portal.Close ") + message.path();
            connection.send(message.createReply());
            return true;
        }
        if (member == QLatin1String("org.freedesktop.ScreenSaver.Inhibit")) {
            calls << QStringLiteral("screenSaver.Inhibit app=%1 reason=%2").arg(args.value(0).toString(), args.value(1).toString());
            // The reply is built from the request right away, so it stays tied to that call even
            // when it is sent much later.
            if (holdScreenSaverReply) heldReplies << message.createReply(QVariant::fromValue(kCookie));
            else connection.send(message.createReply(QVariant::fromValue(kCookie)));
            return true;
        }
        if (member == QLatin1String("org.freedesktop.ScreenSaver.UnInhibit")) {
            calls << QStringLiteral("screenSaver.UnInhibit %1").arg(args.value(0).toUInt());
            connection.send(message.createReply());
            return true;
        }
        return false;
    }

    Portal portal = Portal::answers;
};

class KeepAwake : public ::testing::Test {
protected:
    void SetUp() override
    {
        bus = std::make_unique<PrivateBus>();
        // An empty address means no bus could be started; the tests are then skipped rather than
        // failed.
        if (bus->address.isEmpty()) GTEST_SKIP() << "dbus-daemon is not available";
    }
    void TearDown() override
    {
        // The order matters: the service goes while its bus still runs, then the desktop's
        // connection, and the bus last. This also runs by hand between cases, so it copes with
        // members that are already null.
        service.reset();
        if (desktopConnection) {
            // Qt keeps a connection open while handles to it exist, so the handle is dropped
            // before the name is disconnected. The next offer() can then open a new connection
            // under the same name.
            desktopConnection.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-desktop"));
        }
        bus.reset();
    }

    // Puts the fake desktop on the bus with the interfaces it offers.
    void offer(FakeDesktop::Portal portal, bool screenSaver)
    {
        desktop.portal = portal;
        desktopConnection = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus->address, QStringLiteral("fake-desktop")));
        ASSERT_TRUE(desktopConnection->isConnected());
        if (portal != FakeDesktop::Portal::absent) {
            ASSERT_TRUE(desktopConnection->registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
            // SubPath routes calls for objects below this path to the fake as well; without it,
            // Close on the request handle would not reach handleMessage(). The screen saver needs
            // no such option, as both its calls use one path.
            ASSERT_TRUE(desktopConnection->registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                                 &desktop, QDBusConnection::SubPath));
        }
        if (screenSaver) {
            ASSERT_TRUE(desktopConnection->registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
            ASSERT_TRUE(desktopConnection->registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &desktop));
        }
    }

    // Waits up to ten seconds for the service's outstanding request to finish, and tells whether
    // it did. The service must exist before this is called.
    bool settled() { return testenv::waitUntil([this] { return !service->isPending(); }, 10000); }

    std::unique_ptr<PrivateBus> bus;
    FakeDesktop desktop;
    std::unique_ptr<QDBusConnection> desktopConnection;
    std::unique_ptr<KeepAwakeService> service;
};

TEST_F(KeepAwake, TheInhibitionIsTakenAndReleasedThroughWhatTheDesktopOffers)
{
    const QString reason = KeepAwakeService::reason();
    // The first row offers both interfaces but expects a portal call alone, which fixes the
    // preference. The refusing row expects both calls in order, the portal's first.
    const struct {
        const char *name;
        FakeDesktop::Portal portal;
        bool screenSaver;
        KeepAwakeService::Backend backend;
        QStringList takeCalls;
        QString releaseCall;
    } cases[] = {
        {"portal", FakeDesktop::Portal::answers, true, KeepAwakeService::Backend::portal,
         {QStringLiteral("portal.Inhibit window= flags=8 reason=") + reason},
         QStringLiteral("portal.Close ") + QString::fromLatin1(kHandle)},
        {"screen saver only", FakeDesktop::Portal::absent, true, KeepAwakeService::Backend::screenSaver,
         {QStringLiteral("screenSaver.Inhibit app=Sorvantine reason=") + reason},
         QStringLiteral("screenSaver.UnInhibit %1").arg(kCookie)},
        {"portal refuses, screen saver answers", FakeDesktop::Portal::refuses, true,
         KeepAwakeService::Backend::screenSaver,
         {QStringLiteral("portal.Inhibit window= flags=8 reason=") + reason,
          QStringLiteral("screenSaver.Inhibit app=Sorvantine reason=") + reason},
         QStringLiteral("screenSaver.UnInhibit %1").arg(kCookie)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        desktop.calls.clear();
        offer(c.portal, c.screenSaver);
        service = std::make_unique<KeepAwakeService>(bus->address);

        service->setEnabled(true);
        ASSERT_TRUE(settled());
        EXPECT_TRUE(service->isHeld());
        EXPECT_EQ(service->backend(), c.backend);
        // Asking again while held asks the desktop nothing more.
        service->setEnabled(true);
        EXPECT_FALSE(service->isPending());
        // Comparing the complete list also proves that the second setEnabled(true) sent nothing.
        EXPECT_EQ(desktop.calls, c.takeCalls);

        service->setEnabled(false);
        EXPECT_FALSE(service->isHeld());
        // The service stops reporting the inhibition at once, but the release reaches the desktop
        // later, so the test waits for one more call. In the refusing row two calls were taken, so
        // it waits for a third and reads index 2.
        EXPECT_TRUE(testenv::waitUntil([&] { return desktop.calls.size() == c.takeCalls.size() + 1; }));
        // value() gives an empty string for an index past the end, so a release that never came
        // shows as a failed comparison instead of an invalid access.
        EXPECT_EQ(desktop.calls.value(c.takeCalls.size()), c.releaseCall);

        // Each row gets its own bus, so service names registered for one row cannot be found by
        // the next.
        TearDown();
        bus = std::make_unique<PrivateBus>();
    }
}

TEST_F(KeepAwake, SwitchedOffWhileTheDesktopAnswersReleasesOnceTheCookieArrives)
{
    desktop.holdScreenSaverReply = true;
    offer(FakeDesktop::Portal::absent, true);
    service = std::make_unique<KeepAwakeService>(bus->address);
    service->setEnabled(true);
    // A parked reply proves that the request has reached the desktop and is unanswered, so the
    // switch-off below falls exactly in between.
    ASSERT_TRUE(testenv::waitUntil([&] { return !desktop.heldReplies.isEmpty(); }));
    service->setEnabled(false);
    // There is no cookie to release yet, so the service has to stay pending until the answer
    // comes.
    EXPECT_TRUE(service->isPending());

    desktopConnection->send(desktop.heldReplies.takeFirst());
    ASSERT_TRUE(settled());
    EXPECT_FALSE(service->isHeld());
    // Two calls in all: the Inhibit that was held and the UnInhibit that its late cookie makes
    // possible.
    EXPECT_TRUE(testenv::waitUntil([&] { return desktop.calls.size() == 2; }));
    EXPECT_EQ(desktop.calls.value(1), QStringLiteral("screenSaver.UnInhibit %1").arg(kCookie));
}

TEST_F(KeepAwake, WithoutAnInhibitInterfaceOrABusItIsANoOpWithALogLine)
{
    // Installed before the service exists so that its warnings are caught from the start.
    LogLines logs;
    offer(FakeDesktop::Portal::absent, false);
    service = std::make_unique<KeepAwakeService>(bus->address);
    service->setEnabled(true);
    ASSERT_TRUE(settled());
    EXPECT_FALSE(service->isHeld());
    // isEnabled() reports what was asked for and isHeld() what was obtained; a desktop without an
    // interface leaves them different.
    EXPECT_TRUE(service->isEnabled());
    EXPECT_EQ(logs.matching(QStringLiteral("warn"), QStringLiteral("屏幕常亮不可用：桌面未提供休眠抑制接口")).size(), 1);

    // No bus at all: one line, however often the author flips the switch.
    KeepAwakeService nowhere(QStringLiteral("unix:path=") + testenv::testRoot() + QStringLiteral("/no-bus"));
    nowhere.setEnabled(true);
    nowhere.setEnabled(false);
    nowhere.setEnabled(true);
    EXPECT_FALSE(nowhere.isHeld());
    // Without a connection no request can be outstanding, so this holds at once, without waiting.
    EXPECT_FALSE(nowhere.isPending());
    EXPECT_EQ(logs.matching(QStringLiteral("warn"), QStringLiteral("未连接到会话总线")).size(), 1);
}

} // namespace
