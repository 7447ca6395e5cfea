// The profile editor against the fake service and the fake object storage: what the
// rows show, one key per edit, the input limits, and the avatar upload.

#include "security_support.h"

#include "await.h"

#include "fake_service/fake_qny.h"
#include "fake_service/fake_storage_host.h"

#include "data/http/http_settings.h"
#include "data/http/object_storage_client.h"
#include "pages/account/account_form_hooks.h"
#include "pages/account/profile/edit_user_dialog.h"
#include "platform/file_dialog_service.h"
#include "utils/hive_util.h"
#include "widget/app_jump_util.h"
#include "widget/desktop_dialog_action_button.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QBuffer>
#include <QImage>
#include <QLineEdit>

using security::SecurityTest;

namespace {

const QString kProfileTag = QString::fromLatin1(EditUserDialog::kTag);

// Takes the place of the system's file dialog: it answers at once with a preset path and records
// which file types were asked for.
class ProfilePicker final : public FileDialogService {
public:
    // Left empty, it acts like a dialog closed without a choice.
    std::optional<QString> answer;
    QList<FileTypeGroup> lastGroups;
    QCoro::Task<std::optional<QString>> getSaveLocation(QString, QList<FileTypeGroup>, QString) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> openFile(QList<FileTypeGroup> groups, QString) override
    {
        lastGroups = groups;
        // The answer itself stays set, so a further pick would give the same path.
        std::optional<QString> copy = answer;
        co_return copy;
    }
};

// Adds a storage host on a service of its own, next to the account service, so uploads and API
// calls arrive at different addresses as they do in the app.
class ProfileEditorTest : public SecurityTest {
protected:
    void SetUp() override
    {
        SecurityTest::SetUp();
        service->verifySignaturesWith(HttpSettings::defaultSigningSecret());
        // The order is fixed: the storage host needs its service, and the upload service needs
        // both the account service and the storage host.
        storageService = std::make_unique<fake::Service>();
        storage = std::make_unique<fake::StorageHost>(*storageService);
        qny = std::make_unique<fake::QnyService>(*service, *storage);
        // Points the upload client at the fake host. It is awaited so that the setting is stored
        // before a test can start an upload.
        testenv::await(HiveUtil().setString(QString::fromLatin1(HttpObjectStorageClient::kUploadUrlKey),
                                            storageService->baseUrl()));
        addUser(7, QStringLiteral("青山"));
        login(7);
    }

    void TearDown() override
    {
        // The file dialog instance is shared by the whole process; without the reset a test's
        // picker would still answer in the next one.
        FileDialogService::setInstance({});
        SecurityTest::TearDown();
    }

    // Goes through the account form hook, not the dialog class, so the hook's registration is
    // covered too. Null when the dialog is not up after the wait.
    EditUserPanel *openProfile()
    {
        AccountFormHooks::instance().openEditUser();
        advance(300);
        return dialogContent<EditUserPanel>(kProfileTag);
    }

    // The bodies of the profile updates, in order.
    QList<nlohmann::ordered_json> updates() const
    {
        // The same path also serves reads of the user record, so only the POST requests count as
        // edits.
        QList<nlohmann::ordered_json> found;
        for (const fake::Request &r : requestsTo(QStringLiteral("/app/user/info")))
            if (r.method == "POST") found << r.json();
        return found;
    }

    // Types into the open one-field dialog (one key press per character, an emoji as
    // one) and confirms it.
    void confirmField(const QString &text)
    {
        auto *field = host->findChild<QLineEdit *>(QStringLiteral("singleFieldEdit"));
        ASSERT_NE(field, nullptr);
        // The field opens with the current value. It is emptied explicitly because an empty text
        // sends no key presses that could replace the selection.
        field->selectAll();
        field->del();
        for (qsizetype i = 0; i < text.size();) {
            // An emoji such as 😀 takes two UTF-16 units. Both go into one key event and the index
            // moves on by two, so the field never receives half a character.
            const qsizetype n = text.at(i).isHighSurrogate() ? 2 : 1;
            const QString piece = text.mid(i, n);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, piece);
            QApplication::sendEvent(field, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, piece);
            QApplication::sendEvent(field, &release);
            i += n;
        }
        host->findChild<QAbstractButton *>(QStringLiteral("singleFieldConfirm"))->click();
    }

    // Members are destroyed in reverse order, so the upload service goes before the storage host
    // and the host before the service it runs on.
    std::unique_ptr<fake::Service> storageService;
    std::unique_ptr<fake::StorageHost> storage;
    std::unique_ptr<fake::QnyService> qny;
};

} // namespace

TEST_F(ProfileEditorTest, TheRowsShowTheRecordWithItsDefaults)
{
    EditUserPanel *panel = openProfile();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->valueOf(QStringLiteral("ID")), QStringLiteral("7"));
    EXPECT_EQ(panel->valueOf(QStringLiteral("昵称")), QStringLiteral("青山"));
    EXPECT_EQ(panel->valueOf(QStringLiteral("个人简介")), QStringLiteral("未填写"));
    EXPECT_EQ(panel->valueOf(QStringLiteral("性别")), QStringLiteral("女")); // none: "女" shown …
    EXPECT_EQ(EditUserLogic::genderIndex(account->user()), 0);               // … "男" preselected
    // A missing birthday counts as 0 milliseconds since the epoch, shown in local time. The
    // expected text is computed the same way because the day depends on the zone: west of
    // Greenwich it is still 1969-12-31.
    EXPECT_EQ(panel->valueOf(QStringLiteral("生日")), QDateTime::fromMSecsSinceEpoch(0).toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(EditUserLogic::birthday(account->user()).toMSecsSinceEpoch(), 0);
    // The ID row has no action since it cannot be edited, whereas the decorations row leads
    // somewhere.
    EXPECT_EQ(panel->actionOf(QStringLiteral("ID")), nullptr);
    EXPECT_NE(panel->actionOf(QStringLiteral("我的装饰")), nullptr);
}

TEST_F(ProfileEditorTest, TheUserInfoJumpOpensIt)
{
    // The jump is resolved by its target name alone here; the other two arguments are empty.
    drive(AppJumpUtil::jump(QString(), QStringLiteral("userInfo"), QStringLiteral("internal"), QString()));
    advance(300);
    EXPECT_NE(dialogContent<EditUserPanel>(kProfileTag), nullptr);
    EXPECT_FALSE(toasts.contains(QStringLiteral("暂不支持该跳转")));
}

TEST_F(ProfileEditorTest, EachEditSendsOneKey)
{
    EditUserPanel *panel = openProfile();
    ASSERT_NE(panel, nullptr);
    // The nickname: empty refused, 12 emoji taken, the 13th not typed.
    EditUserPanel::showModifyNameDialog(panel->logic());
    advance(300);
    // Refused, and the dialog stays open: the next call types into the same field.
    confirmField(QStringLiteral("   "));
    EXPECT_TRUE(toastShown(QStringLiteral("您还未输入任何内容")));
    QString emoji;
    // Thirteen emoji are 26 UTF-16 units. The limit counts whole emoji and keeps 12, which is why
    // the row is compared with the first 24 units.
    for (int i = 0; i < 13; ++i) emoji += QStringLiteral("😀");
    confirmField(emoji);
    // Exactly one update, so the refused blank name sent nothing.
    ASSERT_TRUE(pumpUntil([&] { return updates().size() == 1; }));
    ASSERT_TRUE(pumpUntil([&] { return panel->valueOf(QStringLiteral("昵称")) == emoji.left(24); }));
    // The bio: an empty one clears it.
    EditUserPanel::showModifyBioDialog(panel->logic());
    advance(300);
    // Unlike the nickname, the bio may be empty, and confirming it sends an update.
    confirmField(QString());
    ASSERT_TRUE(pumpUntil([&] { return updates().size() == 2; }));
    // Gender, birthday and city straight through the logic.
    panel->logic()->updateField("gender", "2");
    // The row already showed this text as its default, so the text alone would not prove the edit;
    // the third update has to be there as well.
    ASSERT_TRUE(pumpUntil([&] { return updates().size() == 3 && panel->valueOf(QStringLiteral("性别")) == QStringLiteral("女"); }));
    // Midnight in local time, so formatting it in the same zone gives the same day back.
    const QDateTime birthday(QDate(1995, 6, 1), QTime(0, 0));
    panel->logic()->updateField("birthday", birthday.toMSecsSinceEpoch());
    ASSERT_TRUE(pumpUntil([&] { return panel->valueOf(QStringLiteral("生日")) == QStringLiteral("1995-06-01"); }));
    panel->logic()->updateField("provinceCity", "浙江省-杭州市");
    ASSERT_TRUE(pumpUntil([&] { return panel->valueOf(QStringLiteral("所在省市")) == QStringLiteral("浙江省-杭州市"); }));

    const QList<nlohmann::ordered_json> bodies = updates();
    ASSERT_EQ(bodies.size(), 5);
    const QList<std::string> keys = {"nick", "bio", "gender", "birthday", "provinceCity"};
    for (int i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(keys[i]);
        // An edit sends its own key and nothing else, so it cannot overwrite another field with an
        // old value.
        EXPECT_EQ(bodies[i].size(), 1u);
        EXPECT_TRUE(bodies[i].contains(keys[i]));
    }
    // The key was found above, so this empty text is a value that was really sent.
    EXPECT_EQ(bodyText(bodies[1], "bio"), QString());
    EXPECT_EQ(bodies[3]["birthday"].get<qint64>(), birthday.toMSecsSinceEpoch());
    EXPECT_EQ(panel->valueOf(QStringLiteral("个人简介")), QStringLiteral("未填写"));
}

TEST_F(ProfileEditorTest, APickedPngGoesUpAsAJpegAndBecomesTheAvatar)
{
    EditUserPanel *panel = openProfile();
    ASSERT_NE(panel, nullptr);
    // The picker offers one "image" group and leads to the square crop.
    auto picker = std::make_shared<ProfilePicker>();
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // The process id keeps test programs running side by side from sharing the file.
    const QString png = QDir::temp().filePath(QStringLiteral("avatar_source_%1.png").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(picture.save(png));
    picker->answer = png;
    FileDialogService::setInstance(picker);
    click(panel->avatarButton());
    // The crop dialog is reached only after the picked file is accepted. It is dismissed below,
    // and the test hands the finished JPEG to the logic itself.
    ASSERT_TRUE(pumpUntil([] { return DialogLayer::isShowing(QStringLiteral("image_crop_scale_dialog")); }));
    ASSERT_EQ(picker->lastGroups.size(), 1);
    EXPECT_EQ(picker->lastGroups.first().label, QStringLiteral("image"));
    EXPECT_EQ(picker->lastGroups.first().extensions, (QStringList{"png", "jpeg", "jpg"}));
    drive(DialogLayer::dismiss(QStringLiteral("image_crop_scale_dialog")));
    QFile::remove(png);

    // What the crop gives goes up.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 82);
    // Runs the upload to its end, so the confirmation can be checked directly afterwards.
    drive(panel->logic()->uploadAvatar(jpeg));
    ASSERT_EQ(qny->confirmations().size(), 1);
    const nlohmann::ordered_json confirm = qny->confirmations().first();
    EXPECT_EQ(bodyText(confirm, "mimeType"), QStringLiteral("image/jpeg"));
    EXPECT_EQ(bodyText(confirm, "businessId"), QString());
    // The default of -1 can never equal a size, so a missing field fails the check.
    EXPECT_EQ(confirm.value("sizeBytes", qint64(-1)), qint64(jpeg.size()));
    const QString key = bodyText(confirm, "qiniuKey");
    EXPECT_TRUE(key.endsWith(QStringLiteral(".jpg"))) << key.toStdString();
    // The stored object equals the given bytes, so the upload did not encode the picture a second
    // time.
    EXPECT_EQ(storage->object(key), jpeg);
    // The account record holds the storage key itself, not a full address. The wait covers the
    // update that follows the confirmation.
    ASSERT_TRUE(pumpUntil([&] { return account->user() && account->user()->avatar.value_or(QString()) == key; }));
    EXPECT_EQ(bodyText(updates().last(), "avatar"), key);
}

TEST_F(ProfileEditorTest, AnUploadWithoutKeyIsNotConfirmed)
{
    EditUserPanel *panel = openProfile();
    ASSERT_NE(panel, nullptr);
    // The key could come from the token reply or from the storage host's reply. Both are switched
    // off, so the upload ends with nothing to confirm.
    qny->options.keyInReply = false;
    storage->options.replyWithoutKey = true;
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 82);
    drive(panel->logic()->uploadAvatar(jpeg));
    EXPECT_TRUE(toastShown(QStringLiteral("上传失败，请联系客服")));
    EXPECT_TRUE(qny->confirmations().isEmpty());
    // The profile keeps its old avatar, as no update is sent.
    EXPECT_TRUE(updates().isEmpty());
}

TEST_F(ProfileEditorTest, ALogoutDuringTheUploadChangesNothing)
{
    EditUserPanel *panel = openProfile();
    ASSERT_NE(panel, nullptr);
    // The token request is held, which stops the upload at a known point until the test releases
    // it.
    service->route("GET", QStringLiteral("/app/qny/resourceToken"), fake::Reply::hold());
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 82);
    bool done = false;
    // The upload cannot finish before the release below, so waiting for it here would block; it
    // runs detached. Logic and bytes are passed as parameters and live in the coroutine, while
    // captures would vanish with the temporary lambda. The flag is a local of the test, which
    // waits for it before going on.
    core::spawnDetached(
        [](std::shared_ptr<EditUserLogic> logic, QByteArray bytes, bool *done) -> QCoro::Task<> {
            QCoro::Task<> uploading = logic->uploadAvatar(bytes);
            co_await uploading;
            *done = true;
        }(panel->logic(), jpeg, &done),
        QStringLiteral("test.upload"));
    ASSERT_TRUE(pumpUntil([&] { return !service->heldReplies().isEmpty(); }));
    drive(account->clear());
    // The late answer is a valid token with a key, so only the logout can be the reason that
    // nothing follows.
    service->heldReplies().first()->release(fake::Reply::envelope(
        200, QStringLiteral("ok"), nlohmann::ordered_json{{"token", "t"}, {"key", "avatar/late.jpg"}}));
    // The upload still has to end by itself and not hang after the logout.
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    settle(5);
    EXPECT_TRUE(qny->confirmations().isEmpty());
    EXPECT_TRUE(updates().isEmpty());
    // It ends silently: the failure message is not shown for an account that has left.
    EXPECT_FALSE(toasts.contains(QStringLiteral("上传失败，请联系客服")));
}

TEST_F(ProfileEditorTest, Screens)
{
    // Long enough to show how the row treats a bio that does not fit easily.
    accounts->setUserField(7, "bio", "写都市与悬疑，日更四千。周末会在读者群里聊聊接下来的剧情走向，欢迎来玩，也欢迎提建议和催更。");
    accounts->setUserField(7, "gender", "1");
    accounts->setUserField(7, "provinceCity", "浙江省-杭州市");
    // The fields were changed on the service after the login, so the account has to fetch its
    // record again before the panel can show them.
    drive(account->refreshUserInfo());
    for (bool dark : {false, true}) {
        setDark(dark);
        EditUserPanel *panel = openProfile();
        ASSERT_NE(panel, nullptr);
        shoot(QStringLiteral("profile_editor"));
        drive(DialogLayer::dismissAll(false));
    }
}
