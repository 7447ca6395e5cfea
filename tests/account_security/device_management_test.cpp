// The device list against the fake service: this device first, the platform icons,
// renaming with the one-field dialog, deleting after the question, and failures.

#include "security_support.h"

#include "data/http/http_settings.h"
#include "pages/account/devices/edit_device_dialog.h"
#include "utils/device_util.h"

#include <QAbstractButton>
#include <QLineEdit>

using security::SecurityTest;

namespace {

// Platform and status go out as text, so the codes below are strings such as "4". A record counts
// as active-looking "1" unless the caller passes another status.
nlohmann::ordered_json deviceRecord(const QString &uuid, const QString &name, const char *platform, const char *status = "1")
{
    return {{"uuid", uuid.toStdString()}, {"name", name.toStdString()}, {"platform", platform}, {"status", status}};
}

// Each test fills security->devices first and opens the dialog afterwards, because the panel asks
// for the list when it is shown.
class DeviceManagementTest : public SecurityTest {
protected:
    void SetUp() override
    {
        SecurityTest::SetUp();
        service->verifySignaturesWith(HttpSettings::defaultSigningSecret());
        addUser(7, QStringLiteral("青山"));
        login(7);
        // Read once the base set-up and the login are done. Records built with this uuid are the
        // ones whose cards must be marked as this device.
        here = DeviceUtil::instance().deviceUuid();
    }

    // Null when the panel never appears, so callers assert on it before use. The result of the
    // second wait is not passed on: a list that never loads shows up as wrong names in the test
    // itself.
    EditDevicePanel *openDevices()
    {
        // The dialog object is a temporary that is gone after this statement; the panel outlives
        // it and is looked up separately.
        EditDeviceDialog{}.show();
        EditDevicePanel *panel = waitForPanel<EditDevicePanel>();
        if (panel) pumpUntil([panel] { return panel->logic()->loaded(); });
        return panel;
    }

    // Names in card order, so a comparison checks the sorting too. A device without a name gives
    // an empty string and keeps its place.
    static QStringList names(EditDevicePanel *panel)
    {
        QStringList found;
        for (DeviceCard *card : panel->cards()) found << card->device().name.value_or(QString());
        return found;
    }

    // Finds a child at any depth below the host by object name. It gives null when the name is
    // missing or the object is not a T, so a base class such as QAbstractButton is enough to
    // click.
    template<typename T>
    T *inDialogs(const QString &name) const
    {
        return host->findChild<T *>(name);
    }

    QString here;
};

} // namespace

TEST_F(DeviceManagementTest, ThisDeviceComesFirstAndEveryCardOfItIsMarked)
{
    // The service sends phone, this device, pad, and a second record with this device's uuid. Only
    // the first match moves to the front and the rest keep their order, so the positions become 2,
    // 1, 3, 4. The last card is still marked, because marking goes by uuid alone.
    security->devices = {deviceRecord("u-phone", "手机", "1"), deviceRecord(here, "本机电脑", "4"),
                         deviceRecord("u-pad", "平板", "9", "0"), deviceRecord(here, "同号电脑", "3")};
    EditDevicePanel *panel = openDevices();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(names(panel), (QStringList{"本机电脑", "手机", "平板", "同号电脑"}));
    QList<bool> marked;
    QStringList icons;
    for (DeviceCard *card : panel->cards()) {
        marked << card->markedCurrent();
        // Only the part after the last slash is compared, so the folder of the icons may change.
        icons << card->iconAsset().section(QLatin1Char('/'), -1);
    }
    EXPECT_EQ(marked, (QList<bool>{true, false, false, true}));
    // In card order the platforms are "4", "1", "9" and "3". The pad has status "0" and is listed
    // all the same.
    EXPECT_EQ(icons, (QStringList{"device_windows.svg", "device_android.svg", "device_apple.svg", "device_mac.svg"}));

    // Not listed: no card says "本机".
    drive(DialogLayer::dismissAll(false));
    // The first dialog is closed by now, and its panel pointer is replaced before it is used
    // again.
    security->devices = {deviceRecord("u-phone", "手机", "1"), deviceRecord("u-mac", "笔记本", "3")};
    panel = openDevices();
    EXPECT_EQ(names(panel), (QStringList{"手机", "笔记本"}));
    for (DeviceCard *card : panel->cards()) EXPECT_FALSE(card->markedCurrent());
}

TEST_F(DeviceManagementTest, RenamingTakesTwentyCharactersAndRefusesSpaces)
{
    security->devices = {deviceRecord(here, "旧名字", "4"), deviceRecord("u-phone", "手机", "1")};
    EditDevicePanel *panel = openDevices();
    ASSERT_NE(panel, nullptr);
    // Card 1 is the phone, as this device takes the first place. The dialog is opened directly,
    // without going through the card's menu.
    EditDevicePanel::showModifyDeviceDialog(panel->logic(), panel->cards().at(1)->device());
    advance(300);
    auto *field = inDialogs<QLineEdit>(QStringLiteral("singleFieldEdit"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("手机"));
    field->selectAll();
    // Blanks can be typed but are refused on confirming. The dialog stays open, which is why the
    // same field is used again below.
    type(field, QStringLiteral("   "));
    inDialogs<QAbstractButton>(QStringLiteral("singleFieldConfirm"))->click();
    EXPECT_TRUE(toastShown(QStringLiteral("您还未输入任何内容")));
    EXPECT_TRUE(requestsTo(QStringLiteral("/app/device/update")).isEmpty());

    field->selectAll();
    type(field, QStringLiteral("一二三四五六七八九十一二三四五六七八九十多"));
    EXPECT_EQ(field->text().size(), 20); // the 21st cannot be typed
    inDialogs<QAbstractButton>(QStringLiteral("singleFieldConfirm"))->click();
    // One list request came from opening the panel, the second is the reload after the rename. The
    // cards get a wait of their own, since a request seen by the service says nothing yet about
    // its answer.
    ASSERT_TRUE(pumpUntil([&] { return requestsTo(QStringLiteral("/app/device/list")).size() == 2; }));
    ASSERT_TRUE(pumpUntil([&] { return names(panel).value(1) == QStringLiteral("一二三四五六七八九十一二三四五六七八九十"); }));
    // The blank name sent no update, so the first one is the accepted name.
    const auto body = requestsTo(QStringLiteral("/app/device/update")).first().json();
    EXPECT_EQ(bodyText(body, "deviceUuid"), QStringLiteral("u-phone"));
    EXPECT_EQ(bodyText(body, "deviceName"), QStringLiteral("一二三四五六七八九十一二三四五六七八九十"));
}

TEST_F(DeviceManagementTest, DeletingAsksFirstThenReloadsAndAFailureKeepsTheList)
{
    security->devices = {deviceRecord(here, "本机电脑", "4"), deviceRecord("u-phone", "手机", "1")};
    EditDevicePanel *panel = openDevices();
    ASSERT_NE(panel, nullptr);
    EditDevicePanel::showDeleteDeviceDialog(panel->logic(), panel->cards().at(1)->device());
    advance(300);
    auto *confirm = inDialogs<QWidget>(QStringLiteral("alertConfirm"));
    ASSERT_NE(confirm, nullptr);
    click(confirm);
    // Waiting on the cards covers the whole path: question confirmed, record deleted, list loaded
    // again.
    ASSERT_TRUE(pumpUntil([&] { return names(panel) == QStringList{QStringLiteral("本机电脑")}; }));
    const auto body = requestsTo(QStringLiteral("/app/device/delete")).first().json();
    EXPECT_EQ(bodyText(body, "deviceUuid"), QStringLiteral("u-phone"));
    EXPECT_EQ(bodyText(body, "deviceName"), QStringLiteral("手机"));

    // A failed request: its message, and the list as it was.
    security->refuseDevices = true;
    // Card 0 is now this device, the only one left; it can be asked about like the others.
    EditDevicePanel::showDeleteDeviceDialog(panel->logic(), panel->cards().at(0)->device());
    advance(300);
    click(inDialogs<QWidget>(QStringLiteral("alertConfirm")));
    EXPECT_TRUE(toastShown(QString::fromUtf8(fake::AccountSecurityService::kDevicesRefused)));
    EXPECT_EQ(names(panel), QStringList{QStringLiteral("本机电脑")});
}

TEST_F(DeviceManagementTest, Screens)
{
    security->devices = {deviceRecord("u-phone", "我的手机", "1"), deviceRecord(here, "书房电脑", "4"),
                         deviceRecord("u-mac", "旧笔记本", "3", "0"), deviceRecord("u-pad", "平板", "2")};
    for (bool dark : {false, true}) {
        setDark(dark);
        EditDevicePanel *panel = openDevices();
        ASSERT_NE(panel, nullptr);
        // The indexes below need at least one card, so a short list ends the test here.
        ASSERT_EQ(panel->cards().size(), 4);
        settle(3); // the cards laid out: the menu hangs below its icon
        panel->showMenu(panel->cards().at(0)->device(), panel->cards().at(0)->menuButton());
        shoot(QStringLiteral("devices"));
        drive(DialogLayer::dismissAll(false));
        advance(300);
        // A fresh panel, so the menu from the first picture cannot appear in the second.
        panel = openDevices();
        click(panel->tipsButton());
        shoot(QStringLiteral("devices_tips"));
        drive(DialogLayer::dismissAll(false));
    }
}
