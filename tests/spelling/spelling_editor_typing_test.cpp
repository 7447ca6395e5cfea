// Typing in the book editor of a joined, running room: the editor's statistics hand each
// small typed fragment's words to the room, and the service counts each key once;
// pastes of more than 15 units and deletions are not counted.

#include "editor_page/editor_page_fixture.h"

#include "fake_service/fake_account.h"
#include "fake_service/fake_room_channel.h"
#include "fake_service/fake_rooms.h"
#include "fake_service/fake_service.h"

#include "fake_window_state_source.h"
#include "restored_account.h"
#include "test_env.h"

#include "core/host_channel.h"
#include "data/http/http_settings.h"
#include "data/socket/socket.h"
#include "pages/book/statistics/editor_dialog_blocker.h"
#include "pages/spelling/bullets/spelling_danmaku_manager.h"
#include "pages/spelling/floating_entry/spelling_global_entry.h"
#include "pages/spelling/spelling_logic.h"
#include "utils/device_util.h"
#include "utils/package_util.h"
#include "utils/string_util.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

namespace {

using Json = nlohmann::ordered_json;

// Joins the editor page fixture to a full client of the fake service: a restored account, a
// connected channel and a room that can already take word counts. Each test therefore begins at
// the point where typing matters, and follows a key from the pane through the controller to the
// service's count.
class EditorRoomTypingTest : public editorpage::EditorPageTest {
protected:
    void SetUp() override
    {
        EditorPageTest::SetUp();
        testenv::await(PackageUtil::instance().init());
        device.setHandler(QStringLiteral("platform_device_id"), [](const channel::MethodCall &, const channel::Reply &reply) {
            reply.success(QStringLiteral("dev-A"));
        });
        // The handler has to be in place before DeviceUtil starts, because init asks for the id.
        // The result must equal the member's "dev-A" below, or the room would count as one on
        // another device.
        core::setHostRegistry(&device);
        DeviceUtil::setIdentifierResolver(DeviceUtil::plainResolve);
        testenv::await(DeviceUtil::instance().init());
        service = std::make_unique<fake::Service>();
        // The address of this test's service is stored before the account and the controller are
        // set up, so their requests go there.
        testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service->baseUrl()));
        accounts = std::make_unique<fake::AccountService>(*service);
        channels = std::make_unique<fake::RoomChannels>(*service, *accounts);
        rooms = std::make_unique<fake::RoomService>(*service, *accounts, *channels);
        accounts->addAccount(QStringLiteral("13800000007"), QStringLiteral("pw"), Json{{"id", 7}, {"nick", "青山"}});
        account = testenv::restoreAccount(7, accounts->issueToken(7));
        SpellingLogic::hooks().showToast = [](const QString &) {};
        logic = SpellingLogic::registerGlobal();

        // Room and member are already running, and the member's count starts at 0, so the
        // service's number later equals what the test typed.
        rooms->addRoom(17, Json{{"status", "2"}, {"mode", "2"}, {"target", 30}});
        rooms->addMember(17, 7, Json{{"status", "3"}, {"deviceUuid", "dev-A"}, {"wordCount", 0}});
        Socket::instance().connectSocket();
        // A ready channel is not enough: its login still has to restore room 17 before the
        // controller may report words.
        ASSERT_TRUE(pump([&] { return Socket::instance().isReady() && logic->canReportWordCount(); }));

        seedBook(QStringLiteral("b1"), QStringLiteral("长夜行"), QStringLiteral("c1"));
        seedChapter(editorpage::chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("第一章"),
                                              QStringLiteral("\u3000\u3000夜色沉沉。\n")));
    }

    void TearDown() override
    {
        // The channel closes first and the page goes before the controller it reports to. The
        // fakes are then released in reverse order of creation, since each was built on references
        // to the earlier ones.
        Socket::instance().closeSocket();
        EditorPageTest::TearDown();
        logic.reset();
        Get::removeAll();
        account.reset();
        rooms.reset();
        channels.reset();
        accounts.reset();
        service.reset();
        core::setHostRegistry(nullptr);
    }

    qint64 serviceCount() const { return rooms->wordCount(17, 7); }

    // The registry is handed out by address in SetUp, which is why TearDown sets it back to null
    // before this member is destroyed.
    channel::ChannelRegistry device;
    std::unique_ptr<fake::Service> service;
    std::unique_ptr<fake::AccountService> accounts;
    std::unique_ptr<fake::RoomChannels> channels;
    std::unique_ptr<fake::RoomService> rooms;
    std::shared_ptr<Account> account;
    std::shared_ptr<SpellingLogic> logic;
};

TEST_F(EditorRoomTypingTest, KeysTypedInAPaneReachTheServiceOnceEach)
{
    openPage(QStringLiteral("b1"));
    ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
    const QStringList keys = {QStringLiteral("雨"), QStringLiteral("停"), QStringLiteral("了"), QStringLiteral("，"),
                              QStringLiteral("天"), QStringLiteral("亮")};
    // The expected total is built with the application's own counting, so the comma counts like
    // the other characters and the sum is 6.
    qint64 typed = 0;
    for (const QString &key : keys) {
        typeIntoChapter(key);
        typed += StringUtil::getTextContentCount(key);
    }
    ASSERT_EQ(typed, 6);
    // A paste of more than 15 units and deletions do not count.
    typeIntoChapter(QStringLiteral("这是一段从别处复制过来的很长很长的文字"));
    // The pasted text has 19 units, above the limit of 15. The three deletions must not lower the
    // total either: it stays 6 and does not become 3.
    for (int i = 0; i < 3; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QCoreApplication::sendEvent(paneView()->bodyField(), &press);
    }
    pump();
    // Equal counts alone could be seen while a report is still under way. Requiring that no
    // sequence is in flight makes sure the last report is settled before the totals are compared.
    ASSERT_TRUE(pump([&] {
        const auto &outbox = logic->wordCountOutbox();
        return serviceCount() == typed && outbox && !outbox->inFlightSequence;
    })) << "service " << serviceCount() << ", total " << logic->wordCountAccumulator().cumulativeWordCount()
        << ", reports " << channels->receivedOf(1010).size() << ", can report " << logic->canReportWordCount();
    EXPECT_EQ(logic->wordCountAccumulator().cumulativeWordCount(), typed);
    EXPECT_EQ(serviceCount(), typed);
    EXPECT_TRUE(channels->formatFaults().isEmpty());
}

TEST_F(EditorRoomTypingTest, KeysReachTheEditorUnderTheFloatingEntry)
{
    openPage(QStringLiteral("b1"));
    ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
    SpellingGlobalEntry::instance().show();
    pump();
    // The entry must really be on screen, or the keys would prove nothing. The next check shows
    // that its presence is no reason for the editor to block input.
    ASSERT_TRUE(DialogLayer::find(QString::fromLatin1(SpellingGlobalEntry::kTag)).isVisible());
    EXPECT_EQ(EditorDialogBlocker::blockingReason(), std::nullopt);
    paneView()->focusBody();
    pump();
    const QString before = tab()->bodyController().text();
    QTest::keyClicks(paneView()->bodyField(), QStringLiteral("abc"));
    pump();
    EXPECT_EQ(tab()->bodyController().text().size(), before.size() + 3);
    // The length shows that three characters arrived; this shows that they arrived together and in
    // order.
    EXPECT_TRUE(tab()->bodyController().text().contains(QStringLiteral("abc")));
    // The entry is a shared instance that outlives the test, so it is taken down here.
    SpellingGlobalEntry::instance().dismiss();
    pump();
}

TEST_F(EditorRoomTypingTest, KeysReachTheEditorWhileBulletCommentsFly)
{
    FakeWindowStateSource windowState;
    SpellingDanmakuManager &danmaku = SpellingDanmakuManager::instance();
    // Connects the controller's refresh hook to the bullet manager, so that messages added to the
    // room below reach the canvas.
    SpellingLogic::hooks().refreshBulletComments = [&danmaku] { danmaku.syncRoomState(); };
    danmaku.start();
    openPage(QStringLiteral("b1"));
    ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
    paneView()->focusBody();
    pump();
    // Twelve lines from user 8, not from the account itself, each with its own text and second.
    // The padding turns 0 into "00" and leaves 11 as "11".
    for (int i = 0; i < 12; ++i) {
        RoomMessageEntity line;
        line.type = QStringLiteral("1");
        line.content = QStringLiteral("第%1句加油").arg(i);
        line.time = QStringLiteral("2026-01-05 09:00:%1").arg(i, 2, 10, QLatin1Char('0'));
        UserEntity sender;
        sender.userId = 8;
        sender.nick = QStringLiteral("远山");
        line.fromUser = sender;
        logic->addRoomMessage(line);
    }
    pump();
    ASSERT_EQ(danmaku.visibleChatTags().size(), 12);
    ASSERT_TRUE(DialogLayer::find(QString::fromLatin1(SpellingDanmakuManager::kCanvasTag)).isVisible());
    EXPECT_EQ(EditorDialogBlocker::blockingReason(), std::nullopt);
    EXPECT_EQ(QApplication::focusWidget(), paneView()->bodyField()) << "the canvas never takes the focus";

    const QString before = tab()->bodyController().text();
    // The keys go to whatever widget has the focus, not straight to the body field as in the test
    // before. A canvas that took the focus would swallow them and the length would not grow.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
    pump();
    EXPECT_EQ(tab()->bodyController().text().size(), before.size() + 3);
    EXPECT_TRUE(tab()->bodyController().text().contains(QStringLiteral("abc")));
    danmaku.clear();
    pump();
}

} // namespace
