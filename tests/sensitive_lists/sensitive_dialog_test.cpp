// The sensitive-word settings dialog in a real window against the fake service on a
// loopback socket: the cloud row and panel follow the login token, the own and cloud
// lists change through the field, the import dialog, chips and "清空", and replies that
// arrive after closing or an account switch are dropped.

#include "editor_backgrounds/backgrounds_test_support.h"
#include "images/image_ui_fixture.h"

#include "fake_service/fake_sensitive_words.h"
#include "fake_service/fake_service.h"

#include "core/async.h"
#include "core/locator.h"
#include "data/http/http_settings.h"
#include "data/local/account_session_source.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/sensitive/editor_detect_sensitive_dialog.h"
#include "pages/book/sensitive/editor_detect_sensitive_logic.h"
#include "pages/book/sensitive/editor_novel_platform_sensitive_option.h"
#include "pages/book/sensitive/sensitive_word_chips_widget.h"
#include "pages/book/sensitive/sensitive_word_import_dialog.h"
#include "pages/book/sensitive/sensitive_word_list_panel.h"
#include "utils/hive_util.h"
#include "utils/theme_util.h"
#include "widget/custom_switch.h"
#include "widget/dialog/standard_dialog_frame.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// The user id is part of the text, so accounts 7 and 8 get different tokens. SetUp registers
// tokens built here with the service and signIn logs in with them, so both sides agree by
// construction.
QString sensitiveToken(qint64 user)
{
    return QStringLiteral("sv1_%1_1_sensitiveTok3n").arg(user);
}

} // namespace

// Each test gets its own service, word store and config logic, wired up in SetUp. Tests change
// state on the service side through `words` and on the client side through the dialog, then
// compare both.
class SensitiveDialogTest : public imagetest::ImageUiTest {
protected:
    void SetUp() override
    {
        ImageUiTest::SetUp();
        testenv::await(HiveUtil::init());
        api = std::make_unique<fake::Service>();
        words = std::make_unique<fake::SensitiveWordService>(*api);
        // The base URL is a stored setting, so Hive has to be initialised and the service has to
        // exist before this line. Without it requests would not be directed to the loopback
        // service.
        testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), api->baseUrl()));
        api->verifySignaturesWith(HttpSettings::signingSecret());
        // Only users 7 and 8 have accounts here; a test that signs in as another user must
        // register its token first.
        for (qint64 user : {7, 8}) words->addAccount(sensitiveToken(user), user);
        AccountSessionSource::install(account);
        config = std::make_shared<EditorConfigLogic>(neighbours);
        // onInit runs before Get::put, so whoever looks the logic up gets an initialised one.
        config->onInit();
        Get::put(config);
    }

    void TearDown() override
    {
        // Dialogs go first and are given time to close while the config logic, session source and
        // service they may still use are alive.
        core::spawnDetached(DialogLayer::dismissAll(false), QStringLiteral("test"));
        advance(500);
        Get::remove<EditorConfigLogic>();
        config.reset();
        AccountSessionSource::install(nullptr);
        // The word service was built on *api, so it is destroyed before it.
        words.reset();
        api.reset();
        ImageUiTest::TearDown();
    }

    // Moves both account sources together: the neighbours learn the user id, the session source
    // the id and token. No bus event is fired here, so a test that needs an already open dialog to
    // react fires one itself.
    void signIn(qint64 user)
    {
        neighbours->signIn(user);
        account->login(user, sensitiveToken(user));
    }

    // Every onChanged call of the dialog lands in `changes`, which is how tests tell a stored
    // change from a refused or dropped one. The result can be null, so callers assert on it before
    // use.
    EditorDetectSensitiveContent *open()
    {
        EditorDetectSensitiveDialog{.onChanged = [this] { ++changes; }}.show();
        advance(400);
        return topContent<EditorDetectSensitiveContent>();
    }

    // Each poll moves the UI on by 20 before it asks, so timers and replies can progress between
    // checks. A timeout is recorded as a failure but ends only this helper, not the calling test.
    void until(const std::function<bool()> &done)
    {
        ASSERT_TRUE(testenv::waitUntil([&] {
            advance(20);
            return done();
        }));
    }

    // Types into a panel's field and presses Enter.
    void enter(SensitiveWordListPanel *panel, const QString &text)
    {
        panel->field()->setFocus();
        // Text left by an earlier step would otherwise be joined to the new word.
        panel->field()->clear();
        panel->field()->insert(text);
        QTest::keyClick(panel->field(), Qt::Key_Return);
        advance(50);
    }

    // Opens the panel's import dialog, pastes `text` and presses "导入".
    void importText(SensitiveWordListPanel *panel, const QString &text)
    {
        panel->pressImport();
        advance(400);
        // The import dialog opens above the settings dialog, so it is the top content once the
        // wait has let it appear.
        auto *importPanel = topContent<SensitiveWordImportPanel>();
        ASSERT_NE(importPanel, nullptr);
        importPanel->textArea()->setPlainText(text);
        importPanel->confirm();
        advance(400);
    }

    // Lets the queued toasts pass (each is shown for a while) until `text` is on screen.
    bool toastShows(const QString &text)
    {
        // The match is exact, and a toast that never comes gives false rather than a failure, so
        // callers wrap the call in EXPECT_TRUE.
        return testenv::waitUntil([&] {
            advance(50);
            return currentToast() == text;
        });
    }

    void answerAlert(const char *button)
    {
        auto *frame = host->findChild<StandardDialogFrame *>(QStringLiteral("customAlertDialog"));
        ASSERT_NE(frame, nullptr);
        QTest::mouseClick(frame->findChild<QWidget *>(QString::fromLatin1(button)), Qt::LeftButton);
        advance(400);
    }

    // Counts only replies still waiting. Released ones may stay in the list, so its size would not
    // do: the cloud test waits for 1 twice, first for a delete and, after that is released, for an
    // import.
    int pendingHeld() const
    {
        int n = 0;
        for (const auto &held : api->heldReplies()) n += held->isPending() ? 1 : 0;
        return n;
    }

    // Declared before `words`, so that even without TearDown's resets the word service would be
    // destroyed first.
    std::unique_ptr<fake::Service> api;
    std::unique_ptr<fake::SensitiveWordService> words;
    std::shared_ptr<SimpleAccountSessionSource> account = std::make_shared<SimpleAccountSessionSource>();
    std::shared_ptr<bgtest::BgNeighbours> neighbours = std::make_shared<bgtest::BgNeighbours>();
    std::shared_ptr<EditorConfigLogic> config;
    int changes = 0;
};

// The word is on the service before anyone logs in, so the guest half shows that the list is not
// requested without a token, rather than that it happens to be empty.
TEST_F(SensitiveDialogTest, CloudPartsFollowTheLoginTokenAndLoadOnLogin)
{
    words->addWord(7, QStringLiteral("云词"));
    auto *content = open();
    ASSERT_NE(content, nullptr);
    // The widget's width includes the shadow on both sides. Without it, 1150 - 160 = 990 is cut to
    // 980.
    EXPECT_EQ(content->width() - 2 * DialogCard::shadowMargin(), 980) << "1150 - 160, at most 980";
    EXPECT_TRUE(content->cloudRow()->isHidden());
    EXPECT_TRUE(content->cloudPanel()->isHidden());
    EXPECT_EQ(words->listRequests, 0);
    shoot(QStringLiteral("sensitive_dialog_guest_light"));

    signIn(7);
    // signIn alone only changes the stored account; this event tells the open dialog about it.
    eventBus.fire(LoginSuccessEvent{});
    until([&] { return config->cloudSensitiveList().size() == 1; });
    EXPECT_FALSE(content->cloudRow()->isHidden());
    EXPECT_FALSE(content->cloudPanel()->isHidden());
    EXPECT_EQ(content->cloudPanel()->chips()->words(), QStringList{QStringLiteral("云词")});
    EXPECT_EQ(content->cloudPanel()->titleLabel()->text(), QStringLiteral("云端自定义词库 1/500"));
    shoot(QStringLiteral("sensitive_dialog_logged_in_light"));
}

// Runs without signIn, as the own list needs no account. The steps build on each other: the list
// holds 0, 2, 2, 4, 3 and finally 0 words.
TEST_F(SensitiveDialogTest, OwnListAddsImportsDeletesAndClears)
{
    auto *content = open();
    ASSERT_NE(content, nullptr);
    SensitiveWordListPanel *own = content->ownPanel();

    // With nothing to clear, the button answers with a toast and asks no question; the null alert
    // frame below proves the second part.
    own->pressClear();
    EXPECT_TRUE(toastShows(QStringLiteral("本地自定义词库暂无敏感词")));
    EXPECT_EQ(host->findChild<StandardDialogFrame *>(QStringLiteral("customAlertDialog")), nullptr);

    enter(own, QStringLiteral("甲、乙"));
    until([&] { return config->diySensitiveList()->size() == 2; });
    EXPECT_EQ(*config->diySensitiveList(), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
    EXPECT_TRUE(own->field()->text().isEmpty());
    // Two words from one Enter are one change, so the dialog calls back once, not twice.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(own->titleLabel()->text(), QStringLiteral("本地自定义词库 2"));

    // Both words are already in the list, so nothing is stored and `changes` stays at 1.
    importText(own, QStringLiteral("甲\n乙"));
    EXPECT_TRUE(toastShows(QStringLiteral("没有可导入的新词")));
    EXPECT_EQ(changes, 1);

    // Four entries: 丙 and 丁 are new, 甲 is already there and the # line counts as invalid. That
    // gives 2, 1 and 1 in the toast, and 2 + 2 = 4 words.
    importText(own, QStringLiteral("丙，甲\n# 注释\n丁"));
    until([&] { return config->diySensitiveList()->size() == 4; });
    EXPECT_TRUE(toastShows(QStringLiteral("新增2个，重复1个，无效1个")));

    own->chips()->tapDelete(0);
    until([&] { return config->diySensitiveList()->size() == 3; });
    EXPECT_EQ(own->chips()->words(), (QStringList{QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("丁")}));

    // With words in the list, clearing asks first, and the list empties only after the alert is
    // confirmed.
    own->pressClear();
    advance(400);
    answerAlert("alertConfirm");
    until([&] { return config->diySensitiveList()->isEmpty(); });
    EXPECT_TRUE(toastShows(QStringLiteral("本地自定义词库已清空")));
    EXPECT_FALSE(own->emptyLabel()->isHidden());
}

TEST_F(SensitiveDialogTest, CloudListSendsOneWordDeletesByItemAndDropsStaleReplies)
{
    signIn(7);
    // An item with an empty word makes item positions and chip positions differ: two items, one
    // chip.
    words->addWord(7, QString());
    const qint64 second = words->addWord(7, QStringLiteral("乙"));
    auto *content = open();
    ASSERT_NE(content, nullptr);
    until([&] { return config->cloudSensitiveList().size() == 2; });
    SensitiveWordListPanel *cloud = content->cloudPanel();
    EXPECT_EQ(cloud->chips()->words(), QStringList{QStringLiteral("乙")}) << "an item without a word has no chip";

    // The only chip stands beside an empty-word item: it deletes its own item.
    cloud->chips()->tapDelete(0);
    until([&] { return config->cloudSensitiveList().size() == 1; });
    ASSERT_EQ(words->deletes.size(), 1);
    // The id proves that the chip leads to its own item; using chip position 0 as a position among
    // the items could hit the empty-word one.
    EXPECT_EQ(words->deletes[0]["id"].get<qint64>(), second);

    // An enumeration comma gives two words; the cloud field sends the first.
    enter(cloud, QStringLiteral("丙、丁"));
    // Waits on the chips, not on the list size, because the empty-word item is still in the list
    // and has no chip.
    until([&] { return cloud->chips()->words().size() == 1; });
    ASSERT_EQ(words->imports.size(), 1);
    EXPECT_EQ(words->imports[0]["content"].get<std::string>(), "丙");
    EXPECT_TRUE(cloud->field()->text().isEmpty());
    EXPECT_TRUE(toastShows(QStringLiteral("新增1个，重复0个，无效0个，超限0个")));

    // A refusal shows the service's message and keeps the list.
    words->failStatus = 500;
    enter(cloud, QStringLiteral("戊"));
    EXPECT_TRUE(toastShows(QStringLiteral("服务繁忙")));
    EXPECT_EQ(cloud->chips()->words(), QStringList{QStringLiteral("丙")});
    // Cleared so that the delete below gets a normal answer.
    words->failStatus.reset();

    // An account switch while a delete waits: its reply is dropped.
    words->holdDelete = true;
    const int before = changes;
    cloud->chips()->tapDelete(0);
    until([&] { return pendingHeld() == 1; });
    // The switch must come after the request is held and before its reply is released; otherwise
    // the reply would not be stale.
    signIn(8);
    api->heldReplies().last()->release(words->deleteReply(api->heldReplies().last()->request()));
    advance(500);
    EXPECT_EQ(changes, before);
    words->holdDelete = false;

    // Closing during an import: no toast, the cached list as it was.
    signIn(7);
    // Makes the open dialog load the list for user 7 again, with the generation as it stands after
    // signIn.
    eventBus.fire(AccountSessionChangedEvent(neighbours->generation));
    until([&] { return config->cloudSensitiveList().size() == 1; });
    // A copy, taken after the reload has settled, so a later write to the config's list shows up
    // as a difference.
    const auto cached = config->cloudSensitiveList();
    advance(6000); // the toasts of the steps above have gone
    words->holdImport = true;
    importText(content->cloudPanel(), QStringLiteral("己\n庚"));
    until([&] { return pendingHeld() == 1; });
    core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(EditorDetectSensitiveDialog::kTag)), QStringLiteral("test"));
    advance(500);
    api->heldReplies().last()->release(words->importReply(api->heldReplies().last()->request()));
    advance(500);
    // The config logic outlives the dialog, so a late reply that was still applied would be
    // visible here.
    EXPECT_EQ(config->cloudSensitiveList(), cached);
    EXPECT_EQ(currentToast(), QString());
}

TEST_F(SensitiveDialogTest, SwitchesStoreThenCallBackAndAFailedWriteSaysSo)
{
    auto *content = open();
    ASSERT_NE(content, nullptr);
    // With its handler emptied, the switch widget cannot start a store of its own; the toggles
    // below come from the logic alone.
    content->highlightSwitch()->setOnChanged({});
    EditorDetectSensitiveLogic &logic = content->logic();

    const struct {
        EditorDetectSensitiveLogic::Switch which;
        std::function<bool()> read;
    } switches[] = {
        {EditorDetectSensitiveLogic::Switch::highlight, [&] { return config->isSensitiveHighlight(); }},
        {EditorDetectSensitiveLogic::Switch::local, [&] { return config->isUseLocalSensitive(); }},
        {EditorDetectSensitiveLogic::Switch::novelPlatform, [&] { return config->isUseNovelPlatformSensitive(); }},
        {EditorDetectSensitiveLogic::Switch::diy, [&] { return config->isUseDiySensitive(); }},
    };
    for (const auto &s : switches) {
        // Flips each setting from whatever it was, so the loop does not depend on defaults, and
        // expects exactly one call back per toggle.
        const bool was = s.read();
        const int before = changes;
        runToEnd(logic.toggle(s.which, !was));
        EXPECT_EQ(s.read(), !was);
        EXPECT_EQ(changes, before + 1);
    }
    EXPECT_TRUE(content->highlightSwitch()->value());
    // The loop left this setting on, so one click on the row turns it off, this time through the
    // widget.
    content->platformRow()->click();
    until([&] { return !config->isUseNovelPlatformSensitive(); });

    // The settings store refuses: the switch stays, the author is told, no call back.
    auto failing = std::make_shared<EditorDetectSensitiveLogic>(
        config, [this] { ++changes; }, [](QString, HiveValue) -> QCoro::Task<bool> { co_return false; });
    // The third constructor argument above is the writer, and it returns false. Highlight is on by
    // now, so asking for off would show any change made despite the refusal.
    const int before = changes;
    runToEnd(failing->toggle(EditorDetectSensitiveLogic::Switch::highlight, false));
    EXPECT_TRUE(config->isSensitiveHighlight());
    EXPECT_EQ(changes, before);
    EXPECT_TRUE(toastShows(QString::fromUtf8(EditorDetectSensitiveLogic::kSaveFailedText)));
}

TEST_F(SensitiveDialogTest, ScreensInLightAndDark)
{
    signIn(7);
    words->addWord(7, QStringLiteral("云端词"));
    config->setDiySensitiveList({QStringLiteral("自定义"), QStringLiteral("敏感"), QStringLiteral("词语测试")});
    for (const bool dark : {false, true}) {
        // `dark` is captured by value because the installed reader stays in use after this
        // statement. The writer ignores changes.
        ThemeUtil::setAppearanceStore([dark] { return dark; }, [](bool) -> QCoro::Task<> { co_return; });
        const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
        auto *content = open();
        ASSERT_NE(content, nullptr);
        until([&] { return config->cloudSensitiveList().size() == 1; });
        advance(400);
        shoot(QStringLiteral("sensitive_dialog_") + mode);
        content->ownPanel()->pressImport();
        advance(400);
        shoot(QStringLiteral("sensitive_import_") + mode);
        // Escape closes the import dialog, then the settings dialog.
        QTest::keyClick(window.get(), Qt::Key_Escape);
        advance(400);
        EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(SensitiveWordImportDialog::kTag)));
        EditorNovelPlatformSensitiveOption::showHelp();
        advance(400);
        shoot(QStringLiteral("sensitive_help_") + mode);
        // Closes what is still open, so the next round's open() starts with no dialog showing.
        core::spawnDetached(DialogLayer::dismissAll(false), QStringLiteral("test"));
        advance(400);
    }
    // The appearance store is set through a static function, so the dark reader would otherwise
    // remain for later tests.
    ThemeUtil::setAppearanceStore([] { return false; }, [](bool) -> QCoro::Task<> { co_return; });
}
