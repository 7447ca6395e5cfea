// The host's own channels: font list, device identifier, plugin registration.

#include "channel/method_channel.h"
#include "core/channels/desktop_font_list.h"
#include "core/channels/platform_device_id.h"
#include "core/host_channel.h"
#include "await.h"
#include "desktop_font_list/desktop_font_list_plugin.h"
#include "plugins.h"
#include "test_env.h"
#include "vrek_platform_device_id/platform_device_id_plugin.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Asks one method without arguments and returns the answer at once. The result starts as an error,
// so a handler that never answers fails the callers' checks instead of passing by accident. The
// callback writes into a local by reference, so this helper is only for handlers that answer
// before invoke returns.
channel::MethodResult call(const channel::ChannelRegistry &registry, const QString &ch, const QString &method)
{
    channel::MethodResult out = channel::MethodResult::error(QStringLiteral("none"), QStringLiteral("no answer"));
    registry.invoke(ch, {method, {}}, [&](channel::MethodResult r) { out = r; });
    return out;
}

// Creates missing parent folders first. WriteOnly truncates, so a second call for the same path
// replaces the old id. The file is closed when `f` goes out of scope, so the content is on disk
// before the caller reads it. A failed ASSERT leaves only this helper, not the test that called
// it.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Upper case only and anchored at both ends: a lower-case id or one with text around it does not
// match.
const QRegularExpression kUuidForm(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));

} // namespace

TEST(FontList, CleanFontNameRemovesEveryWeightWordInOrder)
{
    // Input first, expected name second. A weight word goes together with the space or hyphen
    // before it: "Hiragino-W4 Regular" loses " Regular" and "-W4", and "Helvetica Bold Oblique"
    // keeps a single space between the words that stay.
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("苹方 常规体"), QStringLiteral("苹方")},
        {QStringLiteral("Helvetica Bold Oblique"), QStringLiteral("Helvetica Oblique")},
        {QStringLiteral("Osaka Plain:1.0"), QStringLiteral("Osaka")},        // not "Osaka:1.0"
        {QStringLiteral("Hiragino Sans GB W3"), QStringLiteral("Hiragino Sans GB")},
        {QStringLiteral("Hiragino-W4 Regular"), QStringLiteral("Hiragino")},
        {QStringLiteral("Bold Face"), QStringLiteral("Bold Face")},           // no leading space: kept
        {QStringLiteral("Foo Bold Bold"), QStringLiteral("Foo")},             // every occurrence
        {QStringLiteral("Foo bold"), QStringLiteral("Foo bold")},             // case-sensitive
        {QStringLiteral("X Extrabold Inline"), QStringLiteral("X")},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(host::DesktopFontListPlugin::cleanFontName(in), out) << in.toStdString();
}

// Runs against the fonts really installed, so the three families named below must be present on
// the machine.
TEST(FontList, ListsInstalledCjkFamiliesWithLocalisedCleanedNames)
{
    const QVariantList entries = host::DesktopFontListPlugin::fontEntries();
    ASSERT_FALSE(entries.isEmpty());
    QHash<QString, QVariantMap> byFamily;
    for (const auto &e : entries) {
        const QVariantMap m = e.toMap();
        // Exactly six keys, together with the six looked up next, means that no entry carries an
        // extra key.
        EXPECT_EQ(m.keys().size(), 6);
        for (const char *key : {"fontFamily", "fontName", "familyName", "postScriptName", "platform", "source"})
            EXPECT_TRUE(m.contains(QLatin1String(key))) << key;
        EXPECT_EQ(m.value(QStringLiteral("fontFamily")), m.value(QStringLiteral("familyName")));
        EXPECT_EQ(m.value(QStringLiteral("source")).toString(), QStringLiteral("system"));
        const QString name = m.value(QStringLiteral("fontName")).toString();
        EXPECT_FALSE(name.contains(QStringLiteral(" Regular")) || name.contains(QStringLiteral(" Bold")))
            << name.toStdString();
        // A family listed more than once keeps its last entry here.
        byFamily.insert(m.value(QStringLiteral("fontFamily")).toString(), m);
    }
    ASSERT_TRUE(byFamily.contains(QStringLiteral("Noto Sans CJK SC")));
    EXPECT_EQ(byFamily[QStringLiteral("Noto Sans CJK SC")][QStringLiteral("postScriptName")].toString(),
              QStringLiteral("NotoSansCJKsc-Regular"));
    EXPECT_TRUE(byFamily.contains(QStringLiteral("Noto Serif CJK SC")));
    // A family with a Chinese name is shown by it.
    ASSERT_TRUE(byFamily.contains(QStringLiteral("LXGW WenKai")));
    EXPECT_EQ(byFamily[QStringLiteral("LXGW WenKai")][QStringLiteral("fontName")].toString(), QStringLiteral("霞鹜文楷"));
}

TEST(DeviceId, DerivedFromTheMachineIdNeverEqualToItAndEmptyWhenMissing)
{
    const QString root = testenv::testRoot() + QStringLiteral("/fs");
    // Holds only while neither id file exists under this root, so it comes before the first write.
    EXPECT_EQ(host::PlatformDeviceIdPlugin::deviceId(root), QString()); // nothing there

    // The dbus copy serves when /etc has none; /etc wins when both exist.
    const QString dbusId = QStringLiteral("0123456789abcdef0123456789abcdef");
    writeFile(root + QStringLiteral("/var/lib/dbus/machine-id"), dbusId.toLatin1() + "\n");
    const QString fromDbus = host::PlatformDeviceIdPlugin::deviceId(root);
    EXPECT_TRUE(kUuidForm.match(fromDbus).hasMatch()) << fromDbus.toStdString();

    const QString etcId = QStringLiteral("fedcba9876543210fedcba9876543210");
    writeFile(root + QStringLiteral("/etc/machine-id"), etcId.toLatin1() + "\n");
    const QString id = host::PlatformDeviceIdPlugin::deviceId(root);
    EXPECT_TRUE(kUuidForm.match(id).hasMatch());
    // The dbus copy is still in place, so a different result shows that the /etc file was the one
    // used.
    EXPECT_NE(id, fromDbus);
    EXPECT_EQ(id, host::PlatformDeviceIdPlugin::deviceId(root)) << "stable across calls";
    EXPECT_FALSE(id.contains(etcId, Qt::CaseInsensitive));
    // The dashes would hide a plain copy of the machine id from the check above, so they are
    // removed before comparing. Case is ignored because the result is upper case and the source
    // lower case.
    EXPECT_FALSE(QString(id).remove(QLatin1Char('-')).compare(etcId, Qt::CaseInsensitive) == 0);

    // A file that does not hold a machine id is no machine id.
    writeFile(root + QStringLiteral("/etc/machine-id"), "not-an-id\n");
    // With the valid dbus copy gone, the empty result can only come from rejecting the malformed
    // /etc file, with nothing left to fall back on.
    QFile::remove(root + QStringLiteral("/var/lib/dbus/machine-id"));
    EXPECT_EQ(host::PlatformDeviceIdPlugin::deviceId(root), QString());
}

// Compares the id computed in this process with the one printed by two separate runs of the probe,
// which gets the same root as its only argument. An id that depended on per-process state, such as
// a random hash seed, would differ.
TEST(DeviceId, StableAcrossProcesses)
{
    const QString root = testenv::testRoot() + QStringLiteral("/fs");
    writeFile(root + QStringLiteral("/etc/machine-id"), "00112233445566778899aabbccddeeff\n");
    const QString expected = host::PlatformDeviceIdPlugin::deviceId(root);
    for (int i = 0; i < 2; ++i) {
        QProcess probe;
        probe.start(QStringLiteral(SORV_BIN_DIR "/host_probe"), {root});
        // Also false when the probe cannot be started, not just when it takes longer than ten
        // seconds.
        ASSERT_TRUE(probe.waitForFinished(10000));
        EXPECT_EQ(QString::fromLatin1(probe.readAllStandardOutput()).trimmed(), expected);
    }
}

TEST(HostPlugins, RegisteredInOrderAndAnsweringThroughTheRegistry)
{
    channel::ChannelRegistry registry;
    host::registerPlugins(registry, nullptr);
    // A list comparison, so both the set of keys and their order count.
    EXPECT_EQ(registry.pluginKeys(),
              (QStringList{QStringLiteral("DesktopFontListPlugin"), QStringLiteral("DesktopKioskModePlugin"),
                           QStringLiteral("HidListenerPlugin"), QStringLiteral("PlatformDeviceIdPlugin"),
                           QStringLiteral("SystemSpeechVoiceCatalog")}));
    EXPECT_TRUE(registry.hasHandler(QStringLiteral("desktop_font_list")));
    EXPECT_TRUE(registry.hasHandler(QStringLiteral("platform_device_id")));
    // The keyboard listener registers nothing.
    EXPECT_FALSE(registry.hasHandler(QStringLiteral("HidListenerPlugin")));

    for (const QString ch : {QStringLiteral("desktop_font_list"), QStringLiteral("platform_device_id")}) {
        const auto version = call(registry, ch, QStringLiteral("getPlatformVersion"));
        ASSERT_TRUE(version.isSuccess());
        EXPECT_TRUE(version.value().toString().startsWith(QStringLiteral("Linux ")));
        // An unknown method has to be answered as not implemented. Silence would leave the
        // helper's initial error, which is a different kind.
        EXPECT_EQ(call(registry, ch, QStringLiteral("bogus")).kind(), channel::MethodResult::Kind::NotImplemented);
    }

    // The application's clients through the real host handlers.
    core::setHostRegistry(&registry);
    const auto fonts = testenv::await(core::DesktopFontList::getFontEntries());
    EXPECT_TRUE(std::any_of(fonts.begin(), fonts.end(), [](const core::DesktopFontEntry &e) {
        return e.fontFamily == QLatin1String("Noto Sans CJK SC");
    }));
    const auto id = testenv::await(core::PlatformDeviceId::getDeviceId());
    ASSERT_TRUE(id.has_value());
    // No root is passed here, so the result depends on the machine running the test: empty is
    // accepted where it has no usable machine id.
    EXPECT_TRUE(id->isEmpty() || kUuidForm.match(*id).hasMatch());
    // The registry is a local of this test, so the shared pointer is cleared before it is
    // destroyed.
    core::setHostRegistry(nullptr);
}
