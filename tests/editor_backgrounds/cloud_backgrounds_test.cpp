// The account's cloud backgrounds against the fake service and a fake object storage on
// loopback sockets: the list and its owner, select and delete by id, the upload with
// refused ids, and account switches while an action waits.

#include "images/image_ui_fixture.h"

#include "backgrounds_test_support.h"

#include "fake_service/fake_editor_backgrounds.h"
#include "fake_service/fake_service.h"
#include "fake_service/fake_storage_host.h"

#include "core/async.h"
#include "data/http/http_settings.h"
#include "data/http/object_storage_client.h"
#include "data/local/account_session_source.h"
#include "pages/book/appearance/editor_background_logic.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "utils/file_util.h"
#include "utils/hive_util.h"
#include "widget/image/image_crop_dialogs.h"

#include <QDir>
#include <QFile>
#include <QSet>

namespace {

// A folder that does not exist gives an empty list as well, so isEmpty() holds whether or not an
// upload ever created it.
QStringList cloudBgFolderFiles()
{
    return QDir(FileUtil::absolutePathFromSandBox(QStringLiteral("vrek_images"))).entryList(QDir::Files);
}

// The user id is part of the token, so 7 and 8 get different ones. SetUp() registers these tokens
// with the fake service and signIn() logs in with them; both must build them here or the service
// would not know the caller.
QString cloudBgToken(qint64 user)
{
    return QStringLiteral("sv1_%1_1_cloudBgTok3n").arg(user);
}

} // namespace

// Requests run from EditorBackgroundLogic to two fake services on their own base URLs, one for the
// application's API and one for the object storage, and the results land in EditorConfigLogic. The
// account is held twice: `neighbours` tells the config who is signed in, and `account` is the
// installed session source with the token. A test must switch both together through signIn().
class CloudBackgroundsTest : public imagetest::ImageUiTest {
protected:
    // The order matters. The fakes come first because their base URLs go into the settings, the
    // settings are written before the logic objects exist, and user 7 is signed in before onInit()
    // so that the config starts with an owner.
    void SetUp() override
    {
        ImageUiTest::SetUp();
        testenv::await(HiveUtil::init());
        api = std::make_unique<fake::Service>();
        storageService = std::make_unique<fake::Service>();
        storage = std::make_unique<fake::StorageHost>(*storageService);
        backgrounds = std::make_unique<fake::EditorBackgroundService>(*api, *storage);
        testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), api->baseUrl()));
        testenv::await(
            HiveUtil().setString(QString::fromLatin1(HttpObjectStorageClient::kUploadUrlKey), storageService->baseUrl()));
        api->verifySignaturesWith(HttpSettings::signingSecret());
        // Both accounts are known to the service from the start, so a test can switch to 8 without
        // further setup.
        for (qint64 user : {7, 8}) backgrounds->addAccount(cloudBgToken(user), user);
        AccountSessionSource::install(account);
        signIn(7);
        config = std::make_shared<EditorConfigLogic>(neighbours);
        config->onInit();
        logic = std::make_shared<EditorBackgroundLogic>(config);
    }

    // Users go before what they use: the two logic objects first, then the session source is
    // uninstalled, then the fakes in reverse order of creation, since `backgrounds` was built on
    // `*api` and `*storage`, and `storage` on `*storageService`.
    void TearDown() override
    {
        logic.reset();
        config.reset();
        AccountSessionSource::install(nullptr);
        backgrounds.reset();
        storage.reset();
        storageService.reset();
        api.reset();
        ImageUiTest::TearDown();
    }

    // An account switch as the session sees it: the generation rises with the user.
    void signIn(qint64 user)
    {
        // Raises the generation even when the same user signs in again, which is how a waiting
        // action notices that its session has ended.
        neighbours->signIn(user);
        account->login(user, cloudBgToken(user));
    }

    std::unique_ptr<fake::Service> api;
    std::unique_ptr<fake::Service> storageService;
    std::unique_ptr<fake::StorageHost> storage;
    std::unique_ptr<fake::EditorBackgroundService> backgrounds;
    std::shared_ptr<SimpleAccountSessionSource> account = std::make_shared<SimpleAccountSessionSource>();
    std::shared_ptr<bgtest::BgNeighbours> neighbours = std::make_shared<bgtest::BgNeighbours>();
    std::shared_ptr<EditorConfigLogic> config;
    std::shared_ptr<EditorBackgroundLogic> logic;
    // Stands for a panel that stays open. A test that needs a closed panel passes its own callback
    // returning false.
    EditorBackgroundLogic::StillShown shown = [] { return true; };
};

// The list keeps the service's order, so index 0 is a1 and index 1 is b2 until a1 is deleted and
// b2 moves up to index 0.
TEST_F(CloudBackgroundsTest, ListSelectAndDeleteFollowTheServiceByIdNotByIndex)
{
    backgrounds->addItem(7, QStringLiteral("a1"), QStringLiteral("k/a1.jpg"));
    // The last argument marks b2 as selected on the service, so the load has a selection it must
    // not apply to the background type.
    backgrounds->addItem(7, QStringLiteral("b2"), QStringLiteral("k/b2.jpg"), true);
    runToEnd(logic->loadCloudBgList());
    ASSERT_EQ(config->cloudBgList().size(), 2);
    EXPECT_EQ(config->bgType(), 0) << "a selected cloud item does not replace a colour the author chose";
    // Loaded once for this account: the panel's repeated loads cost nothing.
    runToEnd(logic->loadCloudBgList());
    EXPECT_EQ(backgrounds->listRequests, 1);

    runToEnd(logic->selectCloudBgImage(shown, 0));
    // Type 3 is a cloud picture, and the index is its place in cloudBgList().
    EXPECT_EQ(config->bgType(), 3);
    EXPECT_EQ(config->bgIndex(), 0);
    EXPECT_EQ(config->currentCloudBgKey(), QStringLiteral("k/a1.jpg"));
    EXPECT_TRUE(config->cloudBgList().at(0).selected);
    EXPECT_FALSE(config->cloudBgList().at(1).selected);

    // The service refuses: nothing changes here and the author reads why.
    backgrounds->failStatus = 500;
    runToEnd(logic->selectCloudBgImage(shown, 1));
    EXPECT_EQ(config->bgIndex(), 0);
    EXPECT_EQ(currentToast(), QStringLiteral("服务繁忙"));
    // The delete is refused as well, so a1 must stay in the list although it was the one asked
    // for.
    runToEnd(logic->removeCloudBgImage(0));
    EXPECT_EQ(config->cloudBgList().size(), 2);
    // Without this the delete below would be refused too.
    backgrounds->failStatus.reset();

    // Deleting the current background falls back to the first colour.
    runToEnd(logic->removeCloudBgImage(0));
    // a1 was current at index 0 and b2 now has that index. Keeping type 3 with index 0 would
    // silently show b2, hence the fallback to type 0.
    ASSERT_EQ(config->cloudBgList().size(), 1);
    EXPECT_EQ(config->cloudBgList().at(0).id, QStringLiteral("b2"));
    EXPECT_EQ(config->bgType(), 0);
    EXPECT_EQ(config->bgIndex(), 0);

    // A panel closed before the reply arrives changes nothing.
    runToEnd(logic->selectCloudBgImage([] { return false; }, 0));
    EXPECT_EQ(config->bgType(), 0);
}

// The account goes 7, 8, 7, 8, 7. A switch alone sends no request; only loadCloudBgList() does,
// and only when the stored list does not belong to the current user.
TEST_F(CloudBackgroundsTest, ListBelongsToTheAccountThatStoredItLast)
{
    backgrounds->addItem(7, QStringLiteral("a1"), QStringLiteral("k/a1.jpg"));
    backgrounds->setLimit(7, 5);
    runToEnd(logic->loadCloudBgList());
    ASSERT_EQ(config->cloudBgList().size(), 1);
    EXPECT_EQ(config->cloudBgDisplayLimit(), 5);

    signIn(8);
    EXPECT_TRUE(config->cloudBgList().isEmpty()) << "another account never sees the list";
    // The raw limit and the shown limit differ for an account without a loaded list: the first is
    // 0 while the second falls back to 3.
    EXPECT_EQ(config->cloudBgLimit(), 0);
    EXPECT_EQ(config->cloudBgDisplayLimit(), 3);

    signIn(7);
    EXPECT_EQ(config->cloudBgList().size(), 1) << "the owner's stored list shows at once";

    signIn(8);
    // The reply for user 8 is empty, yet storing it still replaces the list of user 7.
    runToEnd(logic->loadCloudBgList());
    EXPECT_TRUE(config->cloudBgList().isEmpty());
    signIn(7);
    EXPECT_TRUE(config->cloudBgList().isEmpty()) << "the store holds one list at a time";
    runToEnd(logic->loadCloudBgList());
    EXPECT_EQ(config->cloudBgList().size(), 1);
    // One request for the first load of 7, one for 8, and one for 7 again after its stored list
    // was replaced.
    EXPECT_EQ(backgrounds->listRequests, 3);
}

// An upload may try four ids in all. With 3 conflicts the confirmations are refused, refused,
// refused, accepted; with 4 the last one is refused too and the upload gives up. Both cases
// therefore send exactly four confirmations, and only the outcome differs.
TEST_F(CloudBackgroundsTest, UploadStepsAroundRefusedIdsAndLeavesNoTemporaryFile)
{
    struct Case {
        const char *name;
        int conflicts;
        bool saved;
        QString toast;
    };
    const Case cases[] = {
        {"three refused ids, the fourth accepted", 3, true, QStringLiteral("云端背景已保存")},
        {"four refused ids", 4, false, QStringLiteral("背景标识连续冲突，请稍后重试")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The count below is per case, so the confirmations of the case before must go.
        backgrounds->confirmations.clear();
        backgrounds->conflictsInARow = c.conflicts;
        // The first case adds an item, so the second starts with one already in the list and has
        // to be compared with its own start.
        const qsizetype before = config->cloudBgList().size();
        runToEnd(logic->uploadCloudBgImage(bgtest::encodedPicture(0xFF2050A0, 40, 30, "JPG"), neighbours->generation, shown));
        EXPECT_EQ(backgrounds->confirmations.size(), 4);
        QSet<QString> ids;
        // Collecting into a set drops repeats, so a size of 4 proves that no id was sent twice.
        for (const auto &body : backgrounds->confirmations) ids.insert(QString::fromStdString(body["id"].get<std::string>()));
        EXPECT_EQ(ids.size(), 4) << "every retry carries a fresh id";
        EXPECT_EQ(currentToast(), c.toast);
        EXPECT_EQ(config->cloudBgList().size(), before + (c.saved ? 1 : 0));
        EXPECT_TRUE(cloudBgFolderFiles().isEmpty()) << "the temporary copy is gone";
        // Time moves on between the cases so that the toast of one is not read as the toast of the
        // next.
        advance(5000);
    }
    // The second case added nothing, so the last item is the one from the first case.
    const EditorBackgroundItemEntity item = config->cloudBgList().last();
    EXPECT_TRUE(storage->hasObject(item.qiniuKey));
    // Sampled from the uploaded bytes: the palette has its colour before the picture loads.
    testenv::await(HiveUtil::flush());
    const auto colours = HiveUtil().value(QStringLiteral("editorBackgroundBaseColors"));
    ASSERT_TRUE(colours.has_value());
    // Only the presence of the key is checked, by searching the joined text, so the test does not
    // depend on how an entry is laid out. std::get throws if the stored value is not a string
    // list.
    EXPECT_TRUE(std::get<QStringList>(colours->storage()).join(QLatin1Char('\n')).contains(item.qiniuKey));
    EXPECT_EQ(config->bgType(), 0) << "an upload does not make itself current";
}

// Both faults strike before the picture is sent, which the empty storage proves. The toast has to
// differ by cause: an empty token has its own text, while a refusal shows the service's message.
TEST_F(CloudBackgroundsTest, RefusalsEndTheUploadWithTheirOwnWords)
{
    struct Case {
        const char *name;
        std::function<void(fake::EditorBackgroundService &)> fault;
        QString toast;
    };
    const Case cases[] = {
        {"empty token", [](fake::EditorBackgroundService &s) { s.emptyToken = true; }, QStringLiteral("上传凭证错误")},
        {"service refuses", [](fake::EditorBackgroundService &s) { s.failStatus = 500; }, QStringLiteral("服务繁忙")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.fault(*backgrounds);
        runToEnd(logic->uploadCloudBgImage(bgtest::encodedPicture(0xFF102030, 40, 30, "JPG"), neighbours->generation, shown));
        EXPECT_EQ(currentToast(), c.toast);
        EXPECT_TRUE(config->cloudBgList().isEmpty());
        EXPECT_TRUE(cloudBgFolderFiles().isEmpty());
        EXPECT_TRUE(storage->keys().isEmpty());
        // Both faults are cleared whichever case ran; a leftover empty token could otherwise hide
        // the refusal that the second case is about.
        backgrounds->emptyToken = false;
        backgrounds->failStatus.reset();
        advance(5000);
    }
}

// The upload is stopped at three successive points: the token, the confirmation and the reload of
// the list. At each one the user changes to 8 before a valid reply is let through, so the upload
// has to notice the switch itself and cannot rely on an error.
TEST_F(CloudBackgroundsTest, AnAccountSwitchWhileTheUploadWaitsWritesNothing)
{
    struct Case {
        const char *name;
        // A pointer to the flag that parks one kind of request. `answer` must build the reply for
        // that same kind.
        bool fake::EditorBackgroundService::*hold;
        std::function<fake::Reply(fake::EditorBackgroundService &, const fake::Request &)> answer;
    };
    const Case cases[] = {
        {"at the token", &fake::EditorBackgroundService::holdToken,
         [](fake::EditorBackgroundService &s, const fake::Request &r) { return s.tokenReply(r); }},
        {"at the confirmation", &fake::EditorBackgroundService::holdConfirm,
         [](fake::EditorBackgroundService &s, const fake::Request &r) { return s.confirmReply(r); }},
        {"at the reload of the list", &fake::EditorBackgroundService::holdList,
         [](fake::EditorBackgroundService &s, const fake::Request &r) { return s.listReply(r); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        signIn(7);
        // Counted before the upload starts, so that the wait below ends on a new held request and
        // not on one from an earlier case.
        const qsizetype held = api->heldReplies().size();
        (*backgrounds).*(c.hold) = true;
        auto done = std::make_shared<bool>(false);
        // The upload must run beside the test, because the test has to act while it waits. The
        // lambda captures nothing and takes the task and the flag as parameters, which live in the
        // coroutine frame; captures would die with the temporary lambda. The flag is shared
        // because a failed ASSERT leaves the loop while the coroutine may still hold it.
        core::spawnDetached(
            [](QCoro::Task<> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
                co_await std::move(t);
                *flag = true;
            }(logic->uploadCloudBgImage(bgtest::encodedPicture(0xFF405060, 40, 30, "JPG"), neighbours->generation, shown),
              done),
            QStringLiteral("CloudBackgroundsTest.held"));
        // Each poll moves the test's time by 50, so timers inside the upload can fire while the
        // sockets deliver.
        ASSERT_TRUE(testenv::waitUntil([&] {
            advance(50);
            return api->heldReplies().size() > held;
        }));
        // Taken while 7 is still signed in; after the switch cloudBgList() would give the view of
        // user 8.
        const auto list = config->cloudBgList();
        signIn(8);
        const auto reply = api->heldReplies().last();
        // The reply is built only now, after the switch, and it is a normal success.
        reply->release(c.answer(*backgrounds, reply->request()));
        ASSERT_TRUE(testenv::waitUntil([&] {
            advance(50);
            return *done;
        }));
        (*backgrounds).*(c.hold) = false;
        // Signing in as 7 again makes the owner's list visible for the comparison. It also raises
        // the generation, so the finished upload's session stays over.
        signIn(7);
        EXPECT_EQ(config->cloudBgList(), list) << "the list of the account that started is untouched";
        EXPECT_TRUE(cloudBgFolderFiles().isEmpty());
        EXPECT_NE(currentToast(), QStringLiteral("云端背景已保存"));
        advance(5000);
    }
}

// The limit is 1 and one item exists, so the account is full. The load comes first because the
// config learns the limit from it.
TEST_F(CloudBackgroundsTest, AtTheLimitTheAuthorIsToldAndNoFileDialogOpens)
{
    backgrounds->setLimit(7, 1);
    backgrounds->addItem(7, QStringLiteral("a1"), QStringLiteral("k/a1.jpg"));
    runToEnd(logic->loadCloudBgList());
    runToEnd(logic->selectNewCloudBgImage(shown));
    // `groups` records the filters of each opened file dialog, so an empty list means that none
    // opened.
    EXPECT_TRUE(files->groups.isEmpty());
    EXPECT_EQ(currentToast(), QStringLiteral("云端背景图片达到上限"));
}

TEST_F(CloudBackgroundsTest, AChosenPictureReachesTheCropDialogForTheUpload)
{
    // The file is written in an inner scope so that QFile closes and flushes it before the logic
    // reads it.
    const QString path = QDir(testenv::testRoot()).filePath(QStringLiteral("pick.png"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bgtest::encodedPicture(0xFF3366AA, 60, 40));
    }
    files->answer = path;
    runToEnd(logic->selectNewCloudBgImage(shown));
    ASSERT_EQ(files->groups.size(), 1);
    // Gives the dialog time to come up before the top content is looked at.
    advance(500);
    EXPECT_NE(topContent<ImageFreeCropView>(), nullptr);
}
