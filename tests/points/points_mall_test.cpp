// The points centre against the fake service: the home data (balance readings, task
// lists, the time-out, a close while a reply is held), the goods filters and labels,
// and the exchange (the signed request, the receiver form, one at a time, replies
// without a balance or with unreadable data).

#include "points_fixture.h"

#include "log_capture.h"

#include "fake_service/fake_points.h"
#include "fake_service/fake_reminders.h"

#include "data/reminder/personal_reminder_controller.h"
#include "pages/points/physical_receiver_dialog_content.h"
#include "pages/points/points_mall_logic.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>

namespace pointstest {
namespace {

using J = nlohmann::ordered_json;

// A null type leaves virtualType out of the JSON altogether, which is how the physical goods are
// built. The price is fixed at 50, so the prompts checked further down name 50 points.
J goodsJson(const char *code, const char *name, const char *category, const char *type, bool can = true)
{
    J g{{"goodsCode", code}, {"goodsName", name}, {"goodsCategory", category}, {"priceGold", 50}, {"canExchange", can}};
    if (type) g["virtualType"] = type;
    return g;
}

// Puts a points and a reminder service on the fixture's fake server and drives a real
// PointsMallLogic against them. A test edits points->home or points->exchangeData, calls
// openLogic(), waits with loaded(), and then reads the logic, the requests the fakes kept and what
// the screens recorded. An edit made after a load shows up with the next loadHome().
class PointsMall : public PointsFixture {
protected:
    void SetUp() override
    {
        PointsFixture::SetUp();
        points = std::make_unique<fake::PointsService>(*service, *accounts);
        reminders = std::make_unique<fake::ReminderService>(*service, *accounts);
        // The defaults the tests count on: a balance of 300, one virtual and one physical goods,
        // one unfinished daily task (type 1) with a red dot and one finished one-off task (type 2)
        // without.
        points->home = {{"gold", 300},
                        {"goodsList", J::array({goodsJson("F1", "星光头像框", "virtual", "avatar_frame"),
                                                goodsJson("P1", "定制笔记本", "physical", nullptr)})},
                        {"taskList", J::array({J{{"taskName", "每日码字"}, {"taskType", "1"}, {"count", 1},
                                                 {"currentCount", 0}, {"redDotRemind", true}, {"jumpTarget", "writing"}},
                                               J{{"taskName", "绑定手机"}, {"taskType", "2"}, {"count", 1},
                                                 {"currentCount", 1}}})}};
    }
    // Takes things down against the order they were built: the logic is closed while the fakes it
    // talks to still exist, and the base goes last because service and accounts belong to it. The
    // null check serves tests that open no logic, such as ResultTextsAndTaskButtons.
    void TearDown() override
    {
        if (logic) logic->close();
        logic.reset();
        reminders.reset();
        points.reset();
        PointsFixture::TearDown();
    }

    // A points centre whose prompts answer as the test says.
    std::shared_ptr<PointsMallLogic> openLogic(bool confirm = true)
    {
        PointsMallLogic::Screens screens;
        screens.toast = [this](QString m) { toasts << m; };
        screens.askConfirm = [this, confirm](QString text) -> QCoro::Task<bool> {
            prompts << text;
            co_return confirm;
        };
        screens.askReceiver = [](PointsGoodsEntity goods) { return PhysicalReceiverDialogContent::show(goods); };
        screens.openOrders = [this] { ++ordersOpened; };
        logic = PointsMallLogic::create(PointsMallTab::exchange, screens);
        logic->open();
        return logic;
    }
    // A logic that has not begun to load is not loading either; the request count keeps the wait
    // from ending before the first home request is out.
    bool loaded() { return until([&] { return !logic->isLoading() && points->requestsTo(fake::PointsService::kHomePath).size() > 0; }); }
    int exchangeRequests() const { return int(points->requestsTo(fake::PointsService::kExchangePath).size()); }
    // Returns a copy, which stays good when a reload replaces the list. An unknown code is
    // reported with ADD_FAILURE because ASSERT needs a void function; the caller then goes on with
    // an empty entity.
    PointsGoodsEntity goods(const char *code) const
    {
        for (const PointsGoodsEntity &g : logic->goods())
            if (g.goodsCode == QString::fromLatin1(code)) return g;
        ADD_FAILURE() << "no goods " << code;
        return {};
    }
    // Runs a task without a result to its end. If it does not finish, the failure is recorded but
    // returns from this helper alone, so the calling test goes on.
    void finishTask(QCoro::Task<> &&task)
    {
        // The task is handed over as a parameter, not a capture: parameters move into the
        // coroutine frame, while the closure is a temporary that is gone at the end of this
        // statement.
        auto done = start([](QCoro::Task<> t) -> QCoro::Task<bool> {
            co_await std::move(t);
            co_return true;
        }(std::move(task)));
        ASSERT_TRUE(until([&] { return done.done(); }));
    }

    std::unique_ptr<fake::PointsService> points;
    std::unique_ptr<fake::ReminderService> reminders;
    std::shared_ptr<PointsMallLogic> logic;
    QStringList toasts;
    QStringList prompts;
    int ordersOpened = 0;
};

TEST_F(PointsMall, ReadsTheBalanceAsTheServiceSendsIt)
{
    // The account's own 55 differs from every gold the cases send, so a shown 55 can have come
    // from the account alone.
    accounts->setGold(7, 55);
    refreshUser();
    ASSERT_TRUE(account->user().has_value());
    ASSERT_EQ(account->user()->gold, 55);
    struct Case {
        const char *what;
        std::optional<J> gold;
        qint64 shown;
    };
    // A numeric text is read as a number, and 120.9 gives 120, cut and not rounded to 121. Without
    // a usable gold the balance falls back to the user's 55.
    const Case cases[] = {
        {"a text", J("120"), 120}, {"a fraction", J(120.9), 120}, {"an integer", J(7), 7},
        {"absent", std::nullopt, 55}, {"unreadable", J("很多"), 55},
    };
    for (const Case &c : cases) {
        if (c.gold) points->home["gold"] = *c.gold;
        else points->home.erase("gold");
        openLogic();
        ASSERT_TRUE(loaded()) << c.what;
        EXPECT_EQ(logic->balance(), c.shown) << c.what;
        logic->close();
    }
}

TEST_F(PointsMall, TaskListsFollowTheReplyAndTheBadgeCountsEveryRedDot)
{
    // Neither daily nor one-off, but with a red dot. The badge comes to 2 from this task and the
    // daily one; the one-off task carries no red dot.
    points->home["taskList"].push_back(
        J{{"taskName", "隐藏任务"}, {"taskType", "3"}, {"count", 2}, {"currentCount", 0}, {"redDotRemind", true}});
    openLogic();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(logic->dailyTasks().size(), 1);
    EXPECT_EQ(logic->oneOffTasks().size(), 1);
    EXPECT_EQ(logic->goods().size(), 2);
    EXPECT_EQ(logic->taskBadgeCount(), 2) << "the type 3 task counts though it is not listed";
    EXPECT_TRUE(points->requestsTo(fake::PointsService::kHomePath).first().queryValue(QStringLiteral("clientFamily")) ==
                QStringLiteral("desktop"));
    EXPECT_EQ(reminders->taskRequests(), 0) << "the home request fed the reminders";

    // A reply without a task list, or with another kind of one, keeps the lists.
    for (J tasks : {J(), J("none"), J::object()}) {
        if (tasks.is_null()) points->home.erase("taskList");
        else points->home["taskList"] = tasks;
        // The goods change from two to one, which shows that the reply was applied even though its
        // tasks were passed over.
        points->home["goodsList"] = J::array({goodsJson("B1", "徽章", "virtual", "badge")});
        const int before = int(points->requestsTo(fake::PointsService::kHomePath).size());
        finishTask(logic->loadHome(false, true));
        EXPECT_EQ(int(points->requestsTo(fake::PointsService::kHomePath).size()), before + 1);
        EXPECT_EQ(logic->goods().size(), 1) << tasks.dump();
        EXPECT_EQ(logic->dailyTasks().size(), 1) << tasks.dump();
        EXPECT_EQ(logic->oneOffTasks().size(), 1) << tasks.dump();
    }
}

TEST_F(PointsMall, TheTimeOutToastsOnTheFirstLoadOnlyAndCancelsTheRequest)
{
    points->holdHome = true;
    openLogic();
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 1; }));
    // The clock moves on after the request has reached the service; this step lands one
    // millisecond before the limit and advance(1) exactly on it.
    advance(PointsMallLogic::kHomeTimeoutMs - 1);
    EXPECT_TRUE(toasts.isEmpty());
    advance(1);
    ASSERT_TRUE(until([&] { return !logic->isLoading(); }));
    EXPECT_EQ(toasts, QStringList{QString::fromUtf8(PointsMallLogic::kTimeoutMessage)});
    // The held reply would bring 300, so 0 shows that nothing of it was applied.
    EXPECT_EQ(logic->balance(), 0);

    // A silent reload times out without a toast.
    auto reload = start([](std::shared_ptr<PointsMallLogic> l) -> QCoro::Task<bool> {
        // l sits in the coroutine frame and keeps the logic alive while the load is awaited.
        // start() returns before the load ends, so the test can move the clock in between.
        QCoro::Task<> loading = l->loadHome(false, true);
        co_await std::move(loading);
        co_return true;
    }(logic));
    ASSERT_TRUE(until([&] { return service->heldReplies().size() >= 1 && logic->isLoading(); }));
    advance(PointsMallLogic::kHomeTimeoutMs);
    ASSERT_TRUE(until([&] { return reload.done(); }));
    // The count stays at 1 from the first load, while the failure of the reload is still recorded
    // in errorMessage().
    EXPECT_EQ(toasts.size(), 1);
    EXPECT_EQ(logic->errorMessage(), QString::fromUtf8(PointsMallLogic::kTimeoutMessage));
}

TEST_F(PointsMall, ClosingDuringAHeldRequestGivesTheRemindersTheirOwnLoaderBack)
{
    points->holdHome = true;
    openLogic();
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 1; }));
    logic->close();
    // The reminders ask their own route again.
    points->holdHome = false;
    reminders->addTask(7, {{"taskName", "签到"}, {"count", 1}, {"currentCount", 0}, {"redDotRemind", true}});
    // Tasks already loaded must be dropped first, or the refresh could be answered without a
    // request and the count would prove nothing.
    PersonalReminderController::instance().invalidateTasks();
    auto refreshed = start(PersonalReminderController::instance().refreshTasks(true));
    ASSERT_TRUE(until([&] { return refreshed.done(); }));
    EXPECT_GE(reminders->taskRequests(), 1);
    // The late home reply changes nothing.
    for (const auto &held : service->heldReplies()) held->release(fake::Reply::envelope(200, QStringLiteral("ok"), points->home));
    // Goes past the time-out as well, so a timer left over from the closed load would show itself
    // as a toast.
    advance(PointsMallLogic::kHomeTimeoutMs);
    until([] { return true; });
    EXPECT_TRUE(logic->goods().isEmpty());
    EXPECT_TRUE(logic->dailyTasks().isEmpty());
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(PointsMall, FiltersAndTheirLabels)
{
    const auto g = [](const char *code, const char *category, const char *type) {
        return PointsGoodsEntity::fromJson(goodsJson(code, code, category, type));
    };
    const QList<PointsGoodsEntity> goods{g("a", "virtual", "badge"), g("b", "virtual", "sticker"),
                                         g("c", "virtual", "avatar_frame"), g("d", "physical", nullptr),
                                         g("e", "virtual", "badge")};
    // The two badges give one filter, and the order is not that of the list: the sticker comes
    // before the frame in the goods but after it in the filters. The entry for all leads and
    // physical ends the row.
    const QStringList filters = PointsMallLogic::availableFilters(goods);
    EXPECT_EQ(filters, (QStringList{"all", "avatar_frame", "badge", "sticker", "physical"}));
    QStringList labels;
    // A type without a label of its own, here sticker, is shown by its raw name.
    for (const QString &f : filters) labels << PointsMallLogic::filterLabel(f);
    EXPECT_EQ(labels, (QStringList{"全部", "头像框", "徽章", "sticker", "实体物品"}));
    EXPECT_EQ(PointsMallLogic::filterLabel(QStringLiteral("danmaku_bubble")), QStringLiteral("弹幕气泡"));
    EXPECT_TRUE(PointsMallLogic::availableFilters({}).isEmpty());
    EXPECT_EQ(PointsMallLogic::filteredGoods(goods, QStringLiteral("badge")).size(), 2);
    EXPECT_EQ(PointsMallLogic::filteredGoods(goods, QStringLiteral("physical")).size(), 1);
    EXPECT_EQ(PointsMallLogic::filteredGoods(goods, QStringLiteral("all")).size(), 5);

    // A reload without any badge goods while "badge" is chosen chooses all.
    points->home["goodsList"] = J::array({goodsJson("B1", "徽章", "virtual", "badge"), goodsJson("F1", "框", "virtual", "avatar_frame")});
    openLogic();
    ASSERT_TRUE(loaded());
    logic->selectFilter(QStringLiteral("badge"));
    points->home["goodsList"] = J::array({goodsJson("F1", "框", "virtual", "avatar_frame")});
    finishTask(logic->loadHome(false, true));
    EXPECT_EQ(logic->selectedFilter(), QStringLiteral("all"));
}

TEST_F(PointsMall, TextsOfGoodsThatCannotBeExchanged)
{
    openLogic();
    ASSERT_TRUE(loaded());
    // The goods cannot be exchanged and have no reason yet, so the general text appears. The
    // reason set next takes its place, and canExchange = true then beats a reason that is still
    // set.
    PointsGoodsEntity g = PointsGoodsEntity::fromJson(goodsJson("X", "限量", "virtual", "badge", false));
    EXPECT_EQ(logic->exchangeButtonText(g), QStringLiteral("不可兑"));
    g.disabledReason = QStringLiteral("已售罄");
    EXPECT_EQ(logic->exchangeButtonText(g), QStringLiteral("已售罄"));
    g.canExchange = true;
    EXPECT_EQ(logic->exchangeButtonText(g), QStringLiteral("兑换"));

    struct Desc {
        J patch;
        const char *expected;
    };
    // A description is trimmed and used. A blank one counts as missing, and physical goods then
    // get the customer-service text although virtualType is still badge. A decoration gets the
    // wearing hint; with none of these the raw type remains.
    const Desc descriptions[] = {
        {J{{"description", "  手工皮面  "}}, "手工皮面"},
        {J{{"description", "   "}, {"goodsCategory", "physical"}}, "兑换后由客服处理，可在兑换记录跟踪状态"},
        {J{{"deliveryType", "decoration"}}, "兑换后可在我的装饰中佩戴使用"},
        {J::object(), "badge"},
    };
    for (const Desc &d : descriptions) {
        J json = goodsJson("D", "名", "virtual", "badge");
        for (auto it = d.patch.begin(); it != d.patch.end(); ++it) json[it.key()] = it.value();
        EXPECT_EQ(PointsMallLogic::goodsDescription(PointsGoodsEntity::fromJson(json)), QString::fromUtf8(d.expected));
    }
}

TEST_F(PointsMall, AVirtualExchangeSendsOneSignedRequest)
{
    points->exchangeData = {{"gold", 250}, {"goodsName", "星光头像框"}, {"deliveryType", "decoration"}};
    openLogic();
    ASSERT_TRUE(loaded());
    testenv::LogCapture log;
    finishTask(logic->confirmExchange(goods("F1")));
    ASSERT_EQ(exchangeRequests(), 1);
    const fake::Request request = points->requestsTo(fake::PointsService::kExchangePath).first();
    EXPECT_TRUE(request.hasHeader("X-SIGNATURE"));
    const J body = request.json();
    EXPECT_EQ(body.value("goodsCode", ""), "F1");
    EXPECT_EQ(body.value("clientFamily", ""), "desktop");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$"))
                    .match(QString::fromStdString(body.value("requestNo", "")))
                    .hasMatch())
        << body.dump();
    EXPECT_FALSE(body.contains("receiverName"));
    EXPECT_EQ(prompts, QStringList{QStringLiteral("确定消耗 50 积分兑换星光头像框吗？")});
    EXPECT_EQ(toasts.last(), QStringLiteral("已获得星光头像框，可在我的装饰中佩戴使用"));
    EXPECT_EQ(ordersOpened, 0);
    EXPECT_FALSE(logic->exchangingGoodsCode().has_value());
}

TEST_F(PointsMall, APhysicalExchangeAsksForTheReceiverFirst)
{
    openLogic();
    ASSERT_TRUE(loaded());
    // Started and not awaited: the coroutine stops at the form, and the test has to fill that in
    // from outside before it can go on.
    auto running = start([](std::shared_ptr<PointsMallLogic> l, PointsGoodsEntity g) -> QCoro::Task<bool> {
        QCoro::Task<> confirming = l->confirmExchange(g);
        co_await std::move(confirming);
        co_return true;
    }(logic, goods("P1")));
    advance(300);
    auto *form = dynamic_cast<PhysicalReceiverDialogContent *>(
        DialogLayer::find(QString::fromLatin1(PhysicalReceiverDialogContent::kTag)).content());
    ASSERT_NE(form, nullptr);
    form->nameInput()->setText(QStringLiteral("林小满"));
    form->addressInput()->setPlainText(QStringLiteral("   "));
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    EXPECT_TRUE(toastShows(QString::fromUtf8(PhysicalReceiverDialogContent::kMissing)));
    EXPECT_EQ(exchangeRequests(), 0);
    EXPECT_TRUE(prompts.isEmpty());
    form->addressInput()->setPlainText(QStringLiteral("文三路 1 号"));
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return running.done(); }));
    ASSERT_EQ(exchangeRequests(), 1);
    const J body = points->requestsTo(fake::PointsService::kExchangePath).first().json();
    EXPECT_EQ(body.value("receiverName", ""), "林小满");
    // Not typed by the test: the form offers the number bound to the account.
    EXPECT_EQ(body.value("receiverMobile", ""), "13800000007");
    EXPECT_EQ(body.value("receiverAddress", ""), "文三路 1 号");
    // The default differs from the expected empty text, so a missing key would fail; an empty
    // remark is sent, not left out.
    EXPECT_EQ(body.value("receiverRemark", "absent"), "");
    EXPECT_EQ(prompts, QStringList{QStringLiteral("确定消耗 50 积分兑换定制笔记本吗？\n实体物品兑换后将进入客服处理流程。")});
    EXPECT_EQ(toasts.last(), QStringLiteral("兑换已提交，客服将尽快处理"));
    EXPECT_EQ(ordersOpened, 1);

    // A cancelled form shows no prompt and sends nothing.
    auto cancelled = start([](std::shared_ptr<PointsMallLogic> l, PointsGoodsEntity g) -> QCoro::Task<bool> {
        QCoro::Task<> confirming = l->confirmExchange(g);
        co_await std::move(confirming);
        co_return true;
    }(logic, goods("P1")));
    advance(300);
    form = dynamic_cast<PhysicalReceiverDialogContent *>(
        DialogLayer::find(QString::fromLatin1(PhysicalReceiverDialogContent::kTag)).content());
    ASSERT_NE(form, nullptr);
    QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return cancelled.done(); }));
    EXPECT_EQ(exchangeRequests(), 1);
    EXPECT_EQ(prompts.size(), 1);
}

TEST_F(PointsMall, OneExchangeAtATimeAndTheBalanceWaitsForTheReload)
{
    points->exchangeData = J::object(); // no gold
    openLogic();
    ASSERT_TRUE(loaded());
    ASSERT_EQ(logic->balance(), 300);
    QList<qint64> shown;
    logic->onChanged = [&] { shown << logic->balance(); };
    points->holdExchange = true;
    // The service already knows 250 while the exchange reply says nothing of a balance, so 250 can
    // reach the logic through a home reply alone.
    points->home["gold"] = 250;
    auto first = start([](std::shared_ptr<PointsMallLogic> l, PointsGoodsEntity g) -> QCoro::Task<bool> {
        QCoro::Task<> exchanging = l->exchangeGoods(g);
        co_await std::move(exchanging);
        co_return true;
    }(logic, goods("F1")));
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 1; }));
    EXPECT_EQ(logic->exchangingGoodsCode(), QStringLiteral("F1"));
    EXPECT_EQ(logic->exchangeButtonText(goods("F1")), QStringLiteral("处理中"));
    EXPECT_FALSE(logic->isExchangeableNow(goods("F1")));
    finishTask(logic->confirmExchange(goods("F1")));
    EXPECT_EQ(exchangeRequests(), 1) << "a second confirm while one runs sends nothing";
    points->holdExchange = false;
    service->heldReplies().first()->release(fake::Reply::envelope(200, QStringLiteral("ok"), J::object()));
    ASSERT_TRUE(until([&] { return first.done(); }));
    // The reply had no balance: the old one stays until a reload brings the new one.
    finishTask(logic->loadHome(false, false));
    EXPECT_EQ(logic->balance(), 250);
    ASSERT_FALSE(shown.isEmpty());
    // No value in between may be announced, such as a drop to 0 because the reply had no gold; the
    // first notice still shows 300.
    for (qint64 b : shown) EXPECT_TRUE(b == 300 || b == 250) << b;
    EXPECT_EQ(shown.first(), 300);
    EXPECT_EQ(toasts.last(), QStringLiteral("已获得星光头像框"));
}

TEST_F(PointsMall, UnreadableRepliesFailWithoutTheirBody)
{
    openLogic();
    ASSERT_TRUE(loaded());
    struct Case {
        const char *what;
        fake::Reply reply;
        QString toast;
    };
    // The first reply claims success but its data is a text, so the general failure text is shown,
    // and the text must not reach the log because it holds a receiver. The second is refused by
    // the service, whose own words are shown.
    const QList<Case> cases = {
        {"data not an object", fake::Reply::envelope(200, QStringLiteral("ok"), J("收货人 林小满")),
         QString::fromUtf8(PointsMallLogic::kExchangeFailed)},
        {"a refusal", fake::Reply::envelope(500, QStringLiteral("积分不足")), QStringLiteral("积分不足")},
    };
    for (const Case &c : cases) {
        service->route("POST", QString::fromLatin1(fake::PointsService::kExchangePath), c.reply);
        testenv::LogCapture log;
        finishTask(logic->exchangeGoods(goods("F1")));
        EXPECT_EQ(toasts.last(), c.toast) << c.what;
        EXPECT_FALSE(log.contains(QStringLiteral("林小满"))) << c.what;
        EXPECT_EQ(logic->balance(), 300) << c.what;
        EXPECT_FALSE(logic->exchangingGoodsCode().has_value()) << c.what;
    }
}

TEST_F(PointsMall, ResultTextsAndTaskButtons)
{
    PointsGoodsEntity g;
    g.goodsName = QStringLiteral("星光框");
    // One result gains a field at a time, which shows the rank: a message from the service beats
    // the physical text, that beats the goods name of the result, and this beats the name of the
    // goods. With nothing filled in, a general text is left.
    PointsExchangeResultEntity r;
    EXPECT_EQ(PointsMallLogic::exchangeResultMessage(g, r), QStringLiteral("已获得星光框"));
    r.goodsName = QStringLiteral("新名字");
    EXPECT_EQ(PointsMallLogic::exchangeResultMessage(g, r), QStringLiteral("已获得新名字"));
    r.deliveryType = QStringLiteral("physical");
    EXPECT_EQ(PointsMallLogic::exchangeResultMessage(g, r), QStringLiteral("兑换已提交，客服将尽快处理"));
    r.message = QStringLiteral("服务的话");
    EXPECT_EQ(PointsMallLogic::exchangeResultMessage(g, r), QStringLiteral("服务的话"));
    EXPECT_EQ(PointsMallLogic::exchangeResultMessage({}, {}), QStringLiteral("已获得该道具"));

    struct Case {
        J task;
        const char *text;
    };
    // The check-in task has its own words for open and done. For the others a full count comes
    // first, whatever the jump target; an open task gets a call to act if it has a target, and
    // without one the text merely says it is unfinished.
    const Case cases[] = {
        {J{{"taskCode", "circle_check_in"}, {"count", 1}, {"currentCount", 0}}, "去签到"},
        {J{{"taskCode", "circle_check_in"}, {"count", 1}, {"currentCount", 1}}, "已签到"},
        {J{{"taskCode", "x"}, {"jumpTarget", "writing"}, {"count", 1}, {"currentCount", 1}}, "已完成"},
        {J{{"taskCode", "bind_third_account"}, {"jumpTarget", "thirdBind"}, {"count", 1}, {"currentCount", 0}}, "去绑定"},
        {J{{"taskCode", "x"}, {"jumpTarget", "writing"}, {"count", 1}, {"currentCount", 0}}, "去完成"},
        {J{{"taskCode", "x"}, {"count", 1}, {"currentCount", 0}}, "未完成"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PointsMallLogic::taskButtonText(PointsMallLogic::taskButton(TaskEntity::fromJson(c.task))),
                  QString::fromUtf8(c.text))
            << c.task.dump();
}

} // namespace
} // namespace pointstest
