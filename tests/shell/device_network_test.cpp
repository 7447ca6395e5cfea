/*
 * Checks what the application reports about its package, the device and the network, up to the
 * network text and offline state used for requests. The device tests put a fake host behind the
 * identifier channel and replace the resolver and the information reader. The network tests
 * replace the connectivity source and push reports into it by hand. Much of this hangs on
 * process-wide objects, so fakes have to be in place before the object under test uses them, and
 * the tests of starting values need an object that nothing has initialised.
 */
#include "await.h"
#include "virtual_time.h"

#include "core/host_channel.h"
#include "core/singletons.h"
#include "data/http/http_environment.h"
#include "utils/device_util.h"
#include "utils/network_state_util.h"
#include "utils/package_util.h"
#include "utils/platform_util.h"

#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

using testenv::await;

namespace {

// A host whose `platform_device_id` channel answers as the test says.
class FakeHost {
public:
    // Answers getDeviceId through the given function and any other method with notImplemented. The
    // global registry then points into this object, so it has to stay alive until init has
    // finished.
    explicit FakeHost(std::function<void(const channel::Reply &)> answer)
    {
        registry.setHandler(QStringLiteral("platform_device_id"),
                            [answer](const channel::MethodCall &call, const channel::Reply &reply) {
                                if (call.method == QLatin1String("getDeviceId")) answer(reply);
                                else reply.notImplemented();
                            });
        core::setHostRegistry(&registry);
    }
    // The body runs before the members are destroyed, so the global pointer is cleared while the
    // registry still exists.
    ~FakeHost() { core::setHostRegistry(nullptr); }
    channel::ChannelRegistry registry;
};

// Flattens the object into pairs in insertion order, so a comparison covers the order of the
// fields as well. Strings are taken without quotes and other values as JSON text, so the number 0
// becomes "0".
std::vector<std::pair<std::string, std::string>> entries(const nlohmann::ordered_json &object)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto &[key, value] : object.items())
        out.emplace_back(key, value.is_string() ? value.get<std::string>() : value.dump());
    return out;
}

// The listener is static because the source object is handed over to NetworkStateUtil and the test
// keeps no pointer to it. start must have run before report, since calling an empty std::function
// throws.
class FakeConnectivity final : public ConnectivitySource {
public:
    void start(Listener listener) override { s_listener = std::move(listener); }
    static void report(const QList<ConnectivityResult> &results) { s_listener(results); }
    static inline Listener s_listener;
};

} // namespace

TEST(PackageUtil, FieldsAreSetOnceByInit)
{
    auto &package = PackageUtil::instance();
    EXPECT_THROW(package.version(), std::logic_error);
    await(package.init());
    EXPECT_EQ(package.appName(), QStringLiteral("Sorvantine"));
    EXPECT_EQ(package.packageName(), QStringLiteral("com.sorvantine.pc"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(package.version()).hasMatch())
        << package.version().toStdString();
    EXPECT_FALSE(package.buildNumber().isEmpty());
    // A second init is refused, and the values from the first stay readable.
    EXPECT_THROW(await(package.init()), std::logic_error);
    EXPECT_EQ(package.appName(), QStringLiteral("Sorvantine"));
}

TEST(DeviceUtil, BeforeInitTheParametersHoldTheInitialValues)
{
    const auto params = DeviceUtil::instance().deviceParameters();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"deviceName", "unknown"},      {"deviceModel", "unknown"},     {"deviceUuid", "unknown"},
        {"deviceVersion", "unknown"},   {"deviceIdSource", "unknown"},  {"deviceIdQuality", "unknown"},
        {"fallbackReason", ""},         {"rawDeviceIdHash", ""},
        {"platform", std::to_string(PlatformUtil::getPlatform())},
    };
    EXPECT_EQ(entries(params), expected);
    // The flattened pairs no longer tell a number from a string, so the type is checked on the
    // original object.
    EXPECT_TRUE(params["platform"].is_number_integer());
#ifndef Q_OS_MACOS
    EXPECT_EQ(PlatformUtil::getPlatform(), 0);
#endif
}

TEST(DeviceUtil, InitTakesTheResolvedIdentifierAndTheComputersInformation)
{
    struct Case {
        const char *name;
        std::function<void(const channel::Reply &)> host;
        std::optional<QString> expectedRaw;
        QString uuid, source, quality, reason;
    };
    // The identifier reaches the resolver with its spaces and comes out trimmed as the uuid. An
    // error answer arrives as an empty string and a missing one as no value at all; both are
    // treated as blank and lead to the fallback source with the uuid "unknown".
    const std::vector<Case> cases = {
        {"an identifier", [](const channel::Reply &r) { r.success(QStringLiteral(" 5F1E-77AB ")); },
         QStringLiteral(" 5F1E-77AB "), "5F1E-77AB", "macos_ioplatform_uuid", "stable", ""},
        {"an error answer", [](const channel::Reply &r) { r.error("io_error", "读取失败"); }, QString(), "unknown",
         "install_id", "fallback", "blank"},
        {"no answer", [](const channel::Reply &r) { r.success(); }, std::nullopt, "unknown", "install_id", "fallback",
         "blank"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host(c.host);
        // The outer optional tells whether the resolver was called, the inner one what it was
        // given. With a single optional, a call without a value would look like no call.
        std::optional<std::optional<QString>> seenRaw;
        DeviceUtil::setIdentifierResolver([&](std::optional<QString> raw) -> QCoro::Task<DeviceIdentifierResult> {
            seenRaw = raw;
            auto result = co_await DeviceUtil::plainResolve(raw);
            // A fixed word replaces the hash, so the test can see that init passes on what the
            // resolver returns without knowing a real digest.
            result.rawDeviceIdHash = raw && !raw->isEmpty() ? QStringLiteral("digest") : QString();
            co_return result;
        });
        DeviceUtil::setDeviceInfoReader([] { return DeviceInfo{QStringLiteral("写作机"), QString(), QStringLiteral("Debian 12")}; });
        // A fresh object for each case, so that no values carry over from the one before.
        DeviceUtil device;
        await(device.init());

        ASSERT_TRUE(seenRaw.has_value());
        EXPECT_EQ(*seenRaw, c.expectedRaw);
        EXPECT_EQ(device.deviceUuid(), c.uuid);
        EXPECT_EQ(device.deviceIdSource(), c.source);
        EXPECT_EQ(device.deviceIdQuality(), c.quality);
        EXPECT_EQ(device.fallbackReason(), c.reason);
        EXPECT_EQ(device.rawDeviceIdHash(), c.expectedRaw && !c.expectedRaw->isEmpty() ? "digest" : "");
        EXPECT_EQ(device.deviceName(), QStringLiteral("写作机"));
        EXPECT_EQ(device.deviceModel(), QStringLiteral("unknown")); // empty becomes "unknown"
        EXPECT_EQ(device.deviceVersion(), QStringLiteral("Debian 12"));
        EXPECT_EQ(device.deviceParameters()["deviceUuid"], c.uuid.toStdString());
    }
}

TEST(DeviceUtil, AHostWithoutTheChannelStopsInit)
{
    channel::ChannelRegistry empty;
    core::setHostRegistry(&empty);
    EXPECT_THROW(await(DeviceUtil::instance().init()), core::MissingPluginException);
    // The registry is a local variable, so the global pointer is cleared before it goes out of
    // scope. The failed init has left the uuid at its starting value.
    core::setHostRegistry(nullptr);
    EXPECT_EQ(DeviceUtil::instance().deviceUuid(), QStringLiteral("unknown"));
}

TEST(DeviceUtil, ThePlatformInformationIsReadWithoutAShell)
{
    const DeviceInfo info = DeviceUtil::platformDeviceInfo();
    EXPECT_FALSE(info.name.isEmpty());
    EXPECT_FALSE(info.version.isEmpty());
}

TEST(NetworkStateUtil, ConnectivityReportsSetTheTextTheFlagAndTheSync)
{
    auto time = testenv::VirtualTime::install();
    int syncs = 0;
    NetworkStateUtil::setContentVisibilitySync([&]() -> QCoro::Task<> {
        ++syncs;
        co_return;
    });
    NetworkStateUtil::setSourceFactory([] { return std::make_unique<FakeConnectivity>(); });
    auto &state = NetworkStateUtil::instance();
    // Created before the first report, so that the change from no value to true is recorded too.
    QSignalSpy connectedChanges(&state, &NetworkStateUtil::connectedChanged);

    EXPECT_EQ(state.deviceNet(), QStringLiteral("无网络"));
    EXPECT_EQ(state.lastResult(), ConnectivityResult::none);
    EXPECT_FALSE(state.connected().has_value());

    using R = ConnectivityResult;
    struct Step {
        QList<R> report;
        QString text;
        bool connected;
        int syncs; // content-visibility syncs so far
    };
    // The steps depend on their order. The sync count follows the first entry of a report, not the
    // flag: it rises when that entry goes from none to something else. {none, wifi} turns the flag
    // to true but leaves the count at 2, because the first entry is still none; the ethernet
    // report after it raises the count to 3 while the flag stays true.
    const std::vector<Step> steps = {
        {{R::other}, "无网络", true, 1},               // unknown kind: text kept, but a connection
        {{}, "无网络", false, 1},                      // an empty report means none
        {{R::wifi}, "WiFi", true, 2},                  // back from none: one sync
        {{R::ethernet, R::wifi}, "以太网", true, 2},    // WiFi to Ethernet: none
        {{R::mobile}, "蜂窝移动网络", true, 2},
        {{R::bluetooth}, "蓝牙", true, 2},
        {{R::vpn}, "VPN", true, 2},
        {{R::other}, "VPN", true, 2},
        {{R::none}, "无网络", false, 2},
        {{R::none, R::wifi}, "无网络", true, 2},        // primary none, yet another kind is up
        {{R::ethernet}, "以太网", true, 3},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        FakeConnectivity::report(steps[i].report);
        EXPECT_EQ(state.deviceNet(), steps[i].text);
        EXPECT_EQ(state.connected(), steps[i].connected);
        // value(0, none) also covers the empty report, which has no first entry.
        EXPECT_EQ(state.lastResult(), steps[i].report.value(0, R::none));
        EXPECT_EQ(syncs, steps[i].syncs);
    }
    // The flag notifies its listeners only when it changes.
    QList<bool> notified;
    // Eleven reports give five notifications: true at the first, false at the empty one, true at
    // WiFi, false at none and true at {none, wifi}. The last report finds the flag already true.
    for (const auto &args : connectedChanges) notified << args.at(0).toBool();
    EXPECT_EQ(notified, (QList<bool>{true, false, true, false, true}));
}

TEST(NetworkStateUtil, APlatformSourceGivesAStateAtOnce)
{
    auto &state = NetworkStateUtil::instance();
    // Only the presence of a value is checked, since the machine running the test may be online or
    // offline.
    EXPECT_TRUE(state.connected().has_value());
}

TEST(NetworkStateUtil, TheNetworkHeaderSaysOfflineExactlyWhenTheClientCountsItOffline)
{
    using R = ConnectivityResult;
    const QString offline = QStringLiteral("无网络");
    struct Case {
        const char *what;
        QList<QList<R>> reports;
        std::optional<QString> text; // none: any link text but "无网络"
    };
    // Each case is a series of reports and the text expected after the last one. Where a
    // connection exists but its kind gives no text, the header must still name a link, so either
    // 以太网 or WiFi is accepted there.
    const Case cases[] = {
        {"no report yet", {}, std::nullopt},
        {"a connection of unknown kind (no network backend)", {{R::other}}, std::nullopt},
        {"no connection", {{R::none}}, offline},
        {"WiFi", {{R::wifi}}, QStringLiteral("WiFi")},
        {"primary none, yet another kind is up", {{R::none, R::wifi}}, std::nullopt},
        {"an unknown kind after WiFi keeps WiFi", {{R::wifi}, {R::other}}, QStringLiteral("WiFi")},
        {"gone again", {{R::wifi}, {R::none}}, offline},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Dropping the singletons lets each case start without earlier reports. The factory is set
        // before instance() builds the state, so the fake has its listener by the time the reports
        // are sent.
        core::resetSingletons();
        NetworkStateUtil::setSourceFactory([] { return std::make_unique<FakeConnectivity>(); });
        NetworkStateUtil::instance();
        for (const auto &report : c.reports) FakeConnectivity::report(report);
        const QString header = httpenv::deviceFields().deviceNet;
        // Compares two truth values, so it fails both when the header says offline for a connected
        // client and when it names a link for an offline one.
        EXPECT_EQ(header == offline, httpenv::deviceOffline());
        if (c.text) EXPECT_EQ(header, *c.text);
        else EXPECT_TRUE(header == QStringLiteral("以太网") || header == QStringLiteral("WiFi")) << header.toStdString();
    }
}
