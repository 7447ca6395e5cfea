// The decoration dialog and the avatar with its frame against the fake service: what
// is listed, putting an item on and taking it off, one equip at a time, failures.

#include "decor_fixture.h"
#include "restored_account.h"

#include "fake_service/fake_account.h"
#include "fake_service/fake_decor.h"

#include "event/app_events.h"
#include "event/event_bus.h"
#include "widget/avatar_with_frame.h"
#include "widget/cached_image.h"
#include "widget/decoration/decoration_dialog.h"
#include "widget/decoration/decoration_logic.h"
#include "widget/empty_data_placeholder.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPainter>

namespace decortest {
namespace {

// Draws a picture in memory and returns its PNG bytes: a filled square, or with ring a transparent
// square with a circle, standing in for a frame that lets the avatar show through.
QByteArray decorPng(QColor color, int side = 64, bool ring = false)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(ring ? Qt::transparent : color);
    if (ring) {
        // The painter lives only in this block, so it has finished with the image before the image
        // is saved below.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(color, side / 10.0));
        // The inset keeps the stroke inside the picture. With side 96 the pen is 9.6 wide and the
        // circle starts 7.68 from the edge, so its outer rim still has 2.88 pixels to spare.
        p.drawEllipse(QRectF(side * 0.08, side * 0.08, side * 0.84, side * 0.84));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Adds to the base fixture a fake account service, a decoration service that works on its
// accounts, and a restored session of user 7 with five granted items. It also records what a view
// would see on each user update.
class DecorationTest : public DecorFixture {
protected:
    void SetUp() override
    {
        // The base goes first: it creates the service that both fakes below are built on and opens
        // the settings store.
        DecorFixture::SetUp();
        accounts = std::make_unique<fake::AccountService>(*service);
        decor = std::make_unique<fake::DecorService>(*service, *accounts);
        nlohmann::ordered_json user{{"id", 7}, {"mobile", "13800000007"}, {"nick", "青山"}};
        accounts->addAccount(QStringLiteral("13800000007"), QStringLiteral("pw"), user);
        service->route("GET", "/img/frame.png", fake::Reply::bytes(200, decorPng(QColor(230, 170, 40), 96, true), "image/png"));
        service->route("GET", "/img/avatar.png", fake::Reply::bytes(200, decorPng(QColor(90, 140, 200)), "image/png"));
        service->route("GET", "/img/badge.png", fake::Reply::bytes(200, decorPng(QColor(200, 60, 90)), "image/png"));
        // The pictures are served by the fake service itself, so item addresses are built from the
        // base address it has in this run.
        const std::string base = service->baseUrl().toStdString();
        decor->grant(7, {{"id", 31}, {"itemName", "金色年华"}, {"itemType", "avatar_frame"}, {"owned", true},
                         {"resourceUrl", base + "/img/frame.png"}, {"expireAt", "2030-01-01 00:00:00"}});
        // This item and the next must stay out of the list, one for being expired and one for not
        // being owned. The one after them has no id: it is listed but cannot be worn.
        decor->grant(7, {{"id", 32}, {"itemName", "过期的框"}, {"itemType", "avatar_frame"}, {"owned", true}, {"expired", true}});
        decor->grant(7, {{"id", 33}, {"itemName", "没买的框"}, {"itemType", "avatar_frame"}, {"owned", false}});
        decor->grant(7, {{"itemName", "没有编号"}, {"itemType", "avatar_frame"}, {"owned", true}, {"description", "测试用"}});
        decor->grant(7, {{"id", 41}, {"itemName", "星星徽章"}, {"itemType", "badge"}, {"owned", true},
                         {"iconUrl", base + "/img/badge.png"}});
        account = testenv::restoreAccount(7, accounts->issueToken(7));
        // What every view of the user sees when it redraws on the event.
        subscription = eventBus.on<UserInfoUpdatedEvent>([this](const UserInfoUpdatedEvent &) {
            ++userInfoEvents;
            // The user is read at the moment of the event, so an event sent before the cached user
            // has changed records the old frame. The entry is the frame's id, -1 for a frame
            // without an id and 0 for no frame.
            const auto frame = account->user() ? account->user()->equippedDecoration(QStringLiteral("avatar_frame")) : std::nullopt;
            framesSeen << (frame ? frame->id.value_or(-1) : 0);
        });
    }

    void TearDown() override
    {
        // The handler captures this fixture and reads account, so the subscription ends before the
        // account goes. The fakes then go in reverse order of creation, since decor was built on
        // accounts and both on service, which the base destroys last.
        subscription = {};
        account.reset();
        decor.reset();
        accounts.reset();
        DecorFixture::TearDown();
    }

    // Shows the dialog, finds its content through the dialog layer by tag and waits for the first
    // load. The function returns a value, so it can only use EXPECT, not ASSERT; callers have to
    // check the result for null before using it.
    DecorationDialogContent *openDialog(const QString &type)
    {
        DecorationDialog(type).show();
        advance(300);
        auto *content = dynamic_cast<DecorationDialogContent *>(DialogLayer::find(DecorationDialog::kTag).content());
        EXPECT_NE(content, nullptr);
        // Loaded, and the list redrawn with it (the redraw runs on the turn after).
        if (content)
            EXPECT_TRUE(until([&] {
                return !content->logic().isLoading() && !content->listBody()->findChildren<QWidget *>().isEmpty();
            }));
        return content;
    }

    // Waits for the list's redraw to show the button, then taps it; false when it never
    // shows (the list is redrawn on the turn after its data changes).
    bool tapWhenShown(DecorationDialogContent *content, const QString &name)
    {
        if (!until([&] { return child(content, name) != nullptr; })) return false;
        // The button is looked up again after the wait instead of being kept, because a redraw
        // replaces the widgets of the list.
        child(content, name)->click();
        return true;
    }

    // Searches by object name below the list body and gives null when the current rows have no
    // such widget. Buttons are the default; pass another type, such as QLabel, for the rest.
    template<typename W = QAbstractButton>
    static W *child(DecorationDialogContent *content, const QString &name)
    {
        return content->listBody()->findChild<W *>(name);
    }

    // Picks the equip calls out of the service's request log in the log's order, so index 0 is the
    // first tap and index 1 the second.
    QList<fake::Request> equipRequests() const
    {
        QList<fake::Request> out;
        for (const auto &r : service->requests())
            if (r.path == QLatin1String("/app/decoration/equip")) out << r;
        return out;
    }

    std::unique_ptr<fake::AccountService> accounts;
    std::unique_ptr<fake::DecorService> decor;
    std::shared_ptr<Account> account;
    EventSubscription subscription;
    int userInfoEvents = 0;
    // One entry per user update event, in order of arrival; tests look at the last one, which is
    // what views are left showing.
    QList<qint64> framesSeen;
};

TEST_F(DecorationTest, ListsOwnedUnexpiredItemsOfTheSelectedTypeAndOpensUnknownTypesOnFrames)
{
    auto *content = openDialog(QStringLiteral("no_such_type"));
    ASSERT_NE(content, nullptr);
    // A type the dialog does not know falls back to avatar frames instead of showing an empty
    // list.
    EXPECT_EQ(content->logic().selectedType(), QStringLiteral("avatar_frame"));
    QStringList names;
    for (const auto &item : content->logic().itemsOfSelectedType()) names << item.itemName.value_or(QString());
    // Four frames were granted; the expired one and the one not owned drop out, and the other two
    // keep the order in which they were granted.
    EXPECT_EQ(names, (QStringList{QStringLiteral("金色年华"), QStringLiteral("没有编号")}));

    // Nothing on yet: "取消" is off; an item without an id can never be worn.
    ASSERT_NE(child(content, QStringLiteral("unequip")), nullptr);
    EXPECT_FALSE(child(content, QStringLiteral("unequip"))->isEnabled());
    EXPECT_TRUE(child(content, QStringLiteral("equip_31"))->isEnabled());
    // A missing id turns into 0 in the button's name. Zero is also the itemId that a request to
    // take a decoration off carries, so this button has to stay disabled.
    EXPECT_FALSE(child(content, QStringLiteral("equip_0"))->isEnabled());
    QStringList descriptions;
    for (auto *label : content->listBody()->findChildren<QLabel *>(QStringLiteral("description"))) descriptions << label->text();
    // The first item has an expiry and shows that; the second has none and shows its own
    // description.
    EXPECT_EQ(descriptions, (QStringList{QStringLiteral("有效期至 2030-01-01 00:00:00"), QStringLiteral("测试用")}));

    // A tab redraws without asking the service again; a type without items says so.
    const auto sent = service->requests().size();
    content->logic().selectType(QStringLiteral("danmaku_bubble"));
    // Advancing by 0 moves no time but runs due work and posted events, which is where the
    // deferred redraw takes place.
    advance(0);
    EXPECT_EQ(service->requests().size(), sent);
    auto *empty = content->listBody()->findChild<EmptyDataPlaceholder *>();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), QStringLiteral("暂未获得弹幕气泡"));
    content->logic().selectType(QStringLiteral("badge"));
    advance(0);
    EXPECT_NE(child(content, QStringLiteral("equip_41")), nullptr);
}

TEST_F(DecorationTest, EquipLandsInTheCachedUserAndCancelTakesItOffWithOneRequestPerTap)
{
    auto *content = openDialog(QStringLiteral("avatar_frame"));
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(until([&] { return child(content, QStringLiteral("equip_31")) != nullptr; }));
    auto *equip = child(content, QStringLiteral("equip_31"));
    equip->click();
    // No event loop turn lies between the two clicks, so the second arrives while the first equip
    // is still under way and must not send a request of its own.
    equip->click(); // a double tap
    // isEquipping is also false before an equip starts, so the toast text is needed to show that
    // this one has run to its end.
    ASSERT_TRUE(until([&] { return !content->logic().isEquipping() && toastText() == QStringLiteral("已佩戴"); }));
    ASSERT_EQ(equipRequests().size(), 1);
    EXPECT_EQ(equipRequests()[0].json()["itemType"], "avatar_frame");
    EXPECT_EQ(equipRequests()[0].json()["itemId"], 31);
    // After the equip call the user is refreshed, then the dialog's list is reloaded; the last
    // path in the log shows that this chain was completed.
    EXPECT_EQ(service->lastRequest().path, QStringLiteral("/app/decoration/mine")) << "the list is reloaded last";
    const auto frame = account->user()->equippedDecoration(QStringLiteral("avatar_frame"));
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->id, 31);
    ASSERT_FALSE(framesSeen.isEmpty());
    EXPECT_EQ(framesSeen.last(), 31) << "the last redraw sees the frame on";
    // The reloaded list shows the item as worn (its redraw runs on the next turn).
    ASSERT_TRUE(until([&] {
        // The lookup is repeated on every pass: the pointer taken before the taps may belong to a
        // row that the redraw has replaced.
        auto *button = child(content, QStringLiteral("equip_31"));
        return button && button->text() == QStringLiteral("已佩戴");
    }));
    auto *worn = child(content, QStringLiteral("equip_31"));
    ASSERT_NE(worn, nullptr);
    EXPECT_EQ(worn->text(), QStringLiteral("已佩戴"));
    EXPECT_FALSE(worn->isEnabled());
    EXPECT_NE(child<QLabel>(content, QStringLiteral("inUse")), nullptr);
    // The equipped map survives a restart of the account (it is saved with the user).
    const UserEntity stored = UserEntity::fromJson(core::Json::parse(HiveUtil().getString(QString::fromLatin1(Account::kUserKey)).toStdString()));
    EXPECT_EQ(stored.equippedDecoration(QStringLiteral("avatar_frame"))->id, 31);

    advance(3000);
    auto *cancel = child(content, QStringLiteral("unequip"));
    ASSERT_TRUE(cancel->isEnabled());
    cancel->click();
    ASSERT_TRUE(until([&] { return !content->logic().isEquipping() && toastText() == QStringLiteral("已取消佩戴"); }));
    ASSERT_EQ(equipRequests().size(), 2);
    // Taking off uses the same endpoint as putting on, with itemId 0 in place of an item's id. The
    // type's entry then disappears from the user's map, and the last event records 0.
    EXPECT_EQ(equipRequests()[1].json()["itemId"], 0);
    EXPECT_FALSE(account->user()->equippedDecoration(QStringLiteral("avatar_frame")).has_value());
    EXPECT_EQ(framesSeen.last(), 0);
}

TEST_F(DecorationTest, AnEquipWhoseUserRefreshFailsLeavesTheDialogFree)
{
    // The refresh of the user after the equip fails as a whole (here: the real-time
    // channel it connects refuses).
    account->hooks().connectSocket = [] { throw std::runtime_error("实时通道不可用"); };
    auto *content = openDialog(QStringLiteral("avatar_frame"));
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(tapWhenShown(content, QStringLiteral("equip_31")));
    // An exception out of the refresh must still clear the busy flag. If it stayed set, the dialog
    // would take no further equip.
    EXPECT_TRUE(until([&] { return !content->logic().isEquipping(); })) << "the dialog stays busy";
    const auto frame = account->user()->equippedDecoration(QStringLiteral("avatar_frame"));
    ASSERT_TRUE(frame.has_value()) << "the service took the equip: the cached user follows";
    EXPECT_EQ(frame->id, 31);
    // Replaces the throwing hook by one that does nothing, so that a later connect during teardown
    // does not throw.
    account->hooks().connectSocket = [] {};
}

// Plays out a race: the equip of user 7 is done, but the refresh that follows is still waiting for
// its reply when another user logs in. The late reply must change neither the cached user nor the
// stored one.
TEST_F(DecorationTest, AnEquipNeverLandsOnTheAccountSwitchedTo)
{
    accounts->addAccount(QStringLiteral("13800000008"), QStringLiteral("pw"), {{"id", 8}, {"nick", "远山"}});
    auto *content = openDialog(QStringLiteral("avatar_frame"));
    ASSERT_NE(content, nullptr);
    // The equip goes through; the refresh of user 7 after it is held.
    accounts->options.holdUserInfo = true;
    ASSERT_TRUE(tapWhenShown(content, QStringLiteral("equip_31")));
    // One held reply means that the equip itself has been answered and its follow-up refresh is
    // now waiting, which is the moment the switch has to happen.
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 1; }));
    // Meanwhile the author logs in as user 8, whose record arrives.
    accounts->options.holdUserInfo = false;
    // The hold was lifted just before, so requests of user 8 are answered at once while the reply
    // already held stays held. The login attempt is begun first and its result handed to saveToken
    // with the new token.
    const auto generation = testenv::await(account->saveToken(accounts->issueToken(8), account->beginLoginAttempt()));
    ASSERT_TRUE(generation.has_value());
    testenv::await(account->updateUserInfo(true));
    ASSERT_EQ(account->userId(), 8);
    // User 7's refresh answers late.
    const auto held = service->heldReplies()[0];
    // The reply is built from the held request itself, so it answers for the session that sent it
    // and not for the one now active.
    held->release(accounts->userInfoReply(held->request()));
    EXPECT_TRUE(until([&] { return !content->logic().isEquipping(); }));
    // Gives late follow-up work some time to run; without it the checks for an absent frame could
    // pass before a wrong write had happened.
    advance(50);
    EXPECT_FALSE(account->user()->equippedDecoration(QStringLiteral("avatar_frame")).has_value())
        << "user 7's frame was put on user 8";
    const UserEntity stored =
        UserEntity::fromJson(core::Json::parse(HiveUtil().getString(QString::fromLatin1(Account::kUserKey)).toStdString()));
    EXPECT_EQ(stored.userId, 8);
    EXPECT_FALSE(stored.equippedDecoration(QStringLiteral("avatar_frame")).has_value());
}

TEST_F(DecorationTest, DecorationNamesAndDescriptionsAreShownAsPlainText)
{
    const std::string bait = markupBait().toStdString();
    // Granted before the dialog opens, because the list is fetched on opening. Without an expiry
    // the row shows the description, so the bait reaches both the name and the description label.
    decor->grant(7, {{"id", 42}, {"itemName", bait}, {"itemType", "badge"}, {"owned", true}, {"description", bait}});
    auto *content = openDialog(QStringLiteral("badge"));
    ASSERT_NE(content, nullptr);
    advance(50);
    EXPECT_TRUE(showsBaitAsPlainText(content->listBody()));
}

TEST_F(DecorationTest, AFailedEquipShowsTheServiceMessageAndChangesNothing)
{
    auto *content = openDialog(QStringLiteral("avatar_frame"));
    ASSERT_NE(content, nullptr);
    // Set after the dialog has loaded, so the list is there to tap on and the equip is the first
    // call to meet the error.
    decor->equipStatus = 500;
    decor->equipMessage = QStringLiteral("装饰服务繁忙");
    ASSERT_TRUE(tapWhenShown(content, QStringLiteral("equip_31")));
    ASSERT_TRUE(until([&] { return toastText() == QStringLiteral("装饰服务繁忙"); }));
    EXPECT_FALSE(content->logic().isEquipping());
    EXPECT_FALSE(account->user()->equippedDecoration(QStringLiteral("avatar_frame")).has_value());
    // No update event may go out for a failed equip. The count starts at 0 in the fixture, so this
    // also shows that opening the dialog sends none.
    EXPECT_EQ(userInfoEvents, 0);
    // The dialog rebuilds its rows in a deferred step after the logic settles.
    EXPECT_TRUE(until([&] { return child(content, QStringLiteral("equip_31"))->isEnabled(); }));
}

TEST_F(DecorationTest, AvatarWithFrameStatesAndScreens)
{
    const QString base = service->baseUrl();
    DecorationItemEntity frame;
    frame.resourceUrl = base + QStringLiteral("/img/frame.png");
    DecorationItemEntity blankFrame;
    // An address of spaces only counts as no frame, so the case built on it expects a null frame()
    // although a decoration is passed in.
    blankFrame.resourceUrl = QStringLiteral("  ");

    struct Case {
        QString name;
        AvatarWithFrame::Params params;
        bool framed;
        QString text; // the avatar's placeholder text once settled
    };
    // The hidden case keeps its frame although the picture is withheld. The broken case asks for a
    // path that this fixture gives no route, so its load fails. An empty text is expected where
    // the picture itself is shown.
    const QList<Case> cases = {
        {QStringLiteral("framed"), {base + QStringLiteral("/img/avatar.png"), true, frame, 60, 1.18}, true, {}},
        {QStringLiteral("plain"), {base + QStringLiteral("/img/avatar.png"), true, std::nullopt, 60, 1.18}, false, {}},
        {QStringLiteral("blank frame"), {QString(), true, blankFrame, 60, 1.18}, false, QStringLiteral("暂无头像")},
        {QStringLiteral("hidden"), {base + QStringLiteral("/img/avatar.png"), false, frame, 60, 1.0}, true, QStringLiteral("头像不可显示")},
        {QStringLiteral("broken"), {base + QStringLiteral("/img/missing.png"), true, std::nullopt, 60, 1.18}, false, QStringLiteral("头像无法访问")},
    };
    auto *row = new QWidget(page);
    row->setGeometry(20, 20, 600, 120);
    // Lets the row paint its palette's background, which is set per appearance before the pictures
    // are taken.
    row->setAutoFillBackground(true);
    int x = 10;
    QList<AvatarWithFrame *> avatars;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        auto *avatar = new AvatarWithFrame(c.params, row);
        avatar->move(x, 20);
        avatar->show();
        x += 100;
        avatars << avatar;
        // The outer side is the avatar's side times the frame scale, rounded: 60 * 1.18 = 70.8
        // gives 71, and 60 * 1.0 stays 60. The avatar then has 11 pixels left over, 5.5 on each
        // side, so its centre may be off by half a pixel per axis, 1.0 in all.
        EXPECT_EQ(avatar->width(), qRound(60 * c.params.frameScale));
        // Centred to the half pixel an odd outer side leaves.
        EXPECT_LE((QRectF(avatar->avatar()->geometry()).center() - QRectF(avatar->rect()).center()).manhattanLength(), 1.0);
        EXPECT_EQ(avatar->frame() != nullptr, c.framed);
        if (avatar->frame()) EXPECT_EQ(avatar->frame()->geometry(), avatar->rect());
    }
    // One wait covers all avatars, whose loads run side by side. A failed load leaves the loading
    // state as well, so the broken case does not hold the wait up.
    ASSERT_TRUE(until([&] {
        for (auto *a : avatars)
            if (a->avatar()->state() == CachedImage::State::loading) return false;
        return true;
    }));
    for (int i = 0; i < cases.size(); ++i) EXPECT_EQ(avatars[i]->avatar()->shownText(), cases[i].text) << cases[i].name.toStdString();

    for (bool dark : {false, true}) {
        setDark(dark);
        // The container colour depends on the appearance, so the palette is set anew after each
        // switch. shoot adds light or dark to the name, which keeps the two pictures apart.
        row->setPalette(QPalette(ThemeUtil::containerColor()));
        advance(100);
        shoot(QStringLiteral("decor_avatars"));
    }
}

TEST_F(DecorationTest, DialogScreensInBothAppearances)
{
    auto *content = openDialog(QStringLiteral("avatar_frame"));
    ASSERT_NE(content, nullptr);
    // The frame on: the list shows it worn.
    ASSERT_TRUE(tapWhenShown(content, QStringLiteral("equip_31")));
    // The list is reloaded after an equip, so both flags must be down before the rows can be
    // expected to show the frame as worn.
    ASSERT_TRUE(until([&] { return !content->logic().isEquipping() && !content->logic().isLoading(); }));
    advance(3000);
    for (bool dark : {false, true}) {
        setDark(dark);
        for (const QString type : {QStringLiteral("avatar_frame"), QStringLiteral("badge"), QStringLiteral("danmaku_bubble")}) {
            content->logic().selectType(type);
            advance(0);
            // The first type of each round may already be the selected one. The explicit rebuild
            // draws the rows with the current appearance without relying on selectType to do it.
            content->rebuild();
            until([&] {
                // CachedImage has no meta-object: findChildren<CachedImage *> would match every widget.
                for (QWidget *child : content->listBody()->findChildren<QWidget *>())
                    if (auto *image = dynamic_cast<CachedImage *>(child);
                        image && image->state() == CachedImage::State::loading)
                        return false;
                return true;
            });
            advance(50);
            // Each type is shot once per appearance, which makes six pictures, told apart by the
            // type in the name and the suffix from shoot.
            shoot(QStringLiteral("decor_dialog_") + type);
        }
    }
}

} // namespace
} // namespace decortest
