// The points log and the exchange records: month headers and time texts, paging as the
// list nears its end, the info lines of physical orders; the account card's "我的积分"
// opening the points centre on the right tab; screens of every dialog.

#include "points_fixture.h"

#include "fake_service/fake_points.h"
#include "fake_service/fake_reminders.h"

#include "data/reminder/personal_reminder_controller.h"
#include "pages/points/points_detail_dialog.h"
#include "pages/points/points_exchange_order_dialog.h"
#include "pages/points/points_goods_detail_dialog.h"
#include "pages/points/points_mall_dialog.h"
#include "scoped_time_zone.h"
#include "utils/pc_screen_util.h"
#include "widget/app_jump_util.h"

#include <QLabel>
#include <QListView>
#include <QScrollBar>

namespace pointstest {
namespace {

using J = nlohmann::ordered_json;

// Checks the texts, paging and dialogs of the points pages, first through static functions on
// hand-made entities, then through real dialogs that load from fake services. PointsScreens adds
// the points and reminder services to the base fixture; tests fill these before opening a dialog,
// then wait until the dialog's logic reports the expected data. Replies arrive over sockets on the
// real event loop, so loaded data is awaited with `until`, while `advance` moves the virtual clock
// past delays. Dialogs share one layer, so a test that loops dismisses them before its next round.
PointsLogEntity logLine(std::optional<const char *> createdAt, qint64 change = 10)
{
    J json{{"changeValue", change}, {"reason", "每日码字"}};
    if (createdAt) json["createdAt"] = *createdAt;
    return PointsLogEntity::fromJson(json);
}

class PointsScreens : public PointsFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first, because the two fakes below are built on its service and
        // accounts.
        PointsFixture::SetUp();
        PcScreenUtil::instance().setWindowSize(window->size());
        points = std::make_unique<fake::PointsService>(*service, *accounts);
        reminders = std::make_unique<fake::ReminderService>(*service, *accounts);
    }
    void TearDown() override
    {
        // Dialogs are dismissed while the services and the window still exist. The two fakes then
        // go before the base fixture destroys the service and accounts they were built on.
        settle(DialogLayer::dismissAll(false));
        reminders.reset();
        points.reset();
        PointsFixture::TearDown();
    }
    std::unique_ptr<fake::PointsService> points;
    std::unique_ptr<fake::ReminderService> reminders;
};

TEST(PointsLogTexts, HeadersTimesAndChanges)
{
    testenv::ScopedTimeZone zone("Asia/Shanghai");
    // The third line returns to March after February, the fourth has a time that cannot be parsed
    // and the fifth has none.
    const QList<PointsLogEntity> lines{logLine("2024-03-05T10:20:30"), logLine("2024-02-28 08:00:00"),
                                       logLine("2024-03-01T00:00:00"), logLine("abc"), logLine(std::nullopt)};
    QStringList shown;
    for (const PointsLogLogic::Item &item : PointsLogLogic::displayItems(lines, false)) {
        if (item.kind == PointsLogLogic::Item::Kind::month) shown << QStringLiteral("[%1]").arg(item.month);
        else if (item.kind == PointsLogLogic::Item::Kind::line) shown << PointsLogLogic::timeText(item.line.createdAt);
        else shown << QStringLiteral("more");
    }
    // A header appears whenever the month differs from that of the line before, so March comes
    // twice: lines are neither sorted nor merged. The last two share one "unknown time" header;
    // unparsable text is shown as it stands and a missing time becomes "-".
    EXPECT_EQ(shown, (QStringList{"[2024年03月]", "03月05日 10:20:30", "[2024年02月]", "02月28日 08:00:00", "[2024年03月]",
                                  "03月01日 00:00:00", "[未知时间]", "abc", "-"}));
    // The second argument adds a closing "more" row, which stands for further pages.
    EXPECT_EQ(PointsLogLogic::displayItems(lines.mid(0, 1), true).last().kind, PointsLogLogic::Item::Kind::more);

    struct Zone {
        const char *text;
        const char *time;
        const char *month;
    };
    // Times with an offset are shown in UTC, even though the local zone is Shanghai: 23:30 at
    // +08:00 becomes 15:30. The month follows the converted time, so 20:00 on 31 March at -05:00
    // falls under April. A time without an offset keeps its digits, and a bare date reads as
    // midnight.
    const Zone zones[] = {
        {"2024-03-31T23:30:00+08:00", "03月31日 15:30:00", "2024年03月"},
        {"2024-03-31T20:00:00-05:00", "04月01日 01:00:00", "2024年04月"},
        {"2024-04-01T01:00:00Z", "04月01日 01:00:00", "2024年04月"},
        {"2024-04-01T01:00:00", "04月01日 01:00:00", "2024年04月"},
        {"2024-04-01", "04月01日 00:00:00", "2024年04月"},
    };
    for (const Zone &z : zones) {
        // The inputs are plain ASCII, but the expected texts contain Chinese characters and have
        // to be read as UTF-8.
        EXPECT_EQ(PointsLogLogic::timeText(QString::fromLatin1(z.text)), QString::fromUtf8(z.time)) << z.text;
        EXPECT_EQ(PointsLogLogic::monthLabel(QString::fromLatin1(z.text)), QString::fromUtf8(z.month)) << z.text;
    }
    // A plus sign is added to gains alone; zero stays bare, and a missing change reads as zero.
    EXPECT_EQ(PointsLogLogic::changeText(5), QStringLiteral("+5"));
    EXPECT_EQ(PointsLogLogic::changeText(0), QStringLiteral("0"));
    EXPECT_EQ(PointsLogLogic::changeText(-30), QStringLiteral("-30"));
    EXPECT_EQ(PointsLogLogic::changeText(std::nullopt), QStringLiteral("0"));
}

TEST(PointsOrderTexts, InfoLinesForPhysicalGoodsOnly)
{
    const auto order = [](J patch) {
        J json{{"goodsName", "笔记本"}, {"deliveryType", "physical"}, {"receiverName", "林小满"}};
        // The patch is laid over the base order key by key, so a case can replace a default, such
        // as blanking the receiver's name, as well as add fields.
        for (auto it = patch.begin(); it != patch.end(); ++it) json[it.key()] = it.value();
        return PointsExchangeOrderEntity::fromJson(json);
    };
    using Lines = QList<QPair<QString, QString>>;
    EXPECT_EQ(PointsExchangeOrderDialog::infoLines(order({{"receiverMobile", "138"}, {"receiverAddress", "文三路"}})),
              (Lines{{"收货方式", "林小满 138 文三路"}}));
    // Empty receiver parts are left out of the joined text, and "-" stands in when none remains.
    EXPECT_EQ(PointsExchangeOrderDialog::infoLines(order({{"receiverName", ""}})), (Lines{{"收货方式", "-"}}));
    // Logistics, remark and failure reason each add a line when present, in this fixed order.
    EXPECT_EQ(PointsExchangeOrderDialog::infoLines(order({{"logisticsNo", "SF100"}, {"processRemark", "已发"},
                                                          {"failReason", "地址不全"}})),
              (Lines{{"收货方式", "林小满"}, {"物流信息", "SF100"}, {"处理备注", "已发"}, {"失败原因", "地址不全"}}));
    // The receiver's name is still set here, so it is the delivery type that suppresses the lines.
    EXPECT_TRUE(PointsExchangeOrderDialog::infoLines(order({{"deliveryType", "decoration"}})).isEmpty());
    EXPECT_EQ(PointsExchangeOrderDialog::statusColor(3).rgba(), 0xFFFF5252u);
    EXPECT_EQ(PointsExchangeOrderDialog::statusColor(4).rgba(), 0xFF17A589u);
    EXPECT_EQ(PointsExchangeOrderDialog::statusColor(5).rgba(), 0xFF17A589u);
    // This colour depends on the theme, so it is compared with ThemeUtil instead of a fixed value;
    // an unlisted status and a missing one both fall back to it.
    EXPECT_EQ(PointsExchangeOrderDialog::statusColor(1), ThemeUtil::subtitleColor());
    EXPECT_EQ(PointsExchangeOrderDialog::statusColor(std::nullopt), ThemeUtil::subtitleColor());
}

TEST_F(PointsScreens, TheLogPagesOnNearTheEndAndStopsAtTheLastPage)
{
    // Thirty entries at 20 a page make one full page and one of ten. They share a timestamp, so a
    // single month header precedes them.
    for (int i = 0; i < 30; ++i)
        points->logs.push_back({{"changeValue", i % 3 ? 5 : -2}, {"reason", "每日码字"}, {"createdAt", "2024-03-05T10:20:30"}});
    PointsDetailDialog::show();
    advance(300);
    auto *content = dynamic_cast<PointsDetailContent *>(DialogLayer::dialogs().last().content());
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(until([&] { return content->logic()->lines().size() == 20; }));
    EXPECT_TRUE(content->logic()->hasMore());
    EXPECT_EQ(content->model()->item(content->model()->rowCount() - 1).kind, PointsLogLogic::Item::Kind::more);
    const J first = points->requestsTo(fake::PointsService::kLogPath).first().json();
    // ordered_json compares keys in order too, so `page` has to come before `pageSize` in the
    // request.
    EXPECT_EQ(first, (J{{"page", 1}, {"pageSize", 20}}));
    QScrollBar *bar = content->list()->verticalScrollBar();
    // The list lays its rows out on a later turn of the event loop.
    ASSERT_TRUE(until([&] { return bar->maximum() > 0; }));
    bar->setValue(bar->maximum());
    ASSERT_TRUE(until([&] { return content->logic()->lines().size() == 30; }));
    EXPECT_FALSE(content->logic()->hasMore()) << "page 2 of 2";
    EXPECT_EQ(content->model()->item(content->model()->rowCount() - 1).kind, PointsLogLogic::Item::Kind::line);
    // The count is taken once the last page is in; scrolling to the end again must leave it
    // unchanged.
    const int requests = int(points->requestsTo(fake::PointsService::kLogPath).size());
    bar->setValue(bar->maximum());
    advance(50);
    EXPECT_EQ(int(points->requestsTo(fake::PointsService::kLogPath).size()), requests);
}

TEST_F(PointsScreens, TheAccountCardOpensTheTabThatFitsThePendingTasks)
{
    EXPECT_EQ(PointsMallDialog::tabForPendingTasks(0), PointsMallTab::exchange);
    EXPECT_EQ(PointsMallDialog::tabForPendingTasks(2), PointsMallTab::tasks);
    struct Case {
        int pending;
        PointsMallTab tab;
    };
    for (const Case c : {Case{0, PointsMallTab::exchange}, Case{2, PointsMallTab::tasks}}) {
        // Tasks are set up afresh for user 7, the account the fixture restored, so that the
        // pending count equals the case's number.
        reminders->clearTasks(7);
        for (int i = 0; i < c.pending; ++i)
            reminders->addTask(7, {{"taskName", "任务"}, {"count", 1}, {"currentCount", 0}, {"redDotRemind", true}});
        // The controller is a single shared instance that outlives a case, so its tasks are
        // invalidated and read again before the count is checked.
        PersonalReminderController::instance().invalidateTasks();
        auto refreshed = start(PersonalReminderController::instance().refreshTasks(true));
        ASSERT_TRUE(until([&] { return refreshed.done(); }));
        ASSERT_EQ(PersonalReminderController::instance().pendingTaskCount(), c.pending);
        PointsMallDialog::openFromAccount();
        advance(300);
        auto *content = dynamic_cast<PointsMallContent *>(DialogLayer::find(QString::fromLatin1(PointsMallDialog::kTag)).content());
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->logic()->tab(), c.tab) << c.pending;
        // Opening again while the centre is up must not stack a second dialog.
        PointsMallDialog::openFromAccount();
        EXPECT_EQ(DialogLayer::dialogs().size(), 1) << "one points centre at a time";
        // Without this the next case would find the centre already open, on the tab of the case
        // before.
        settle(DialogLayer::dismissAll(false));
    }
    // The jump target opens it too.
    PointsMallDialog::registerJumpTarget();
    // The loop left no dialog open, so finding the centre afterwards shows that the jump opened
    // it.
    settle(AppJumpUtil::jump(QString(), QStringLiteral("pointsMall"), QStringLiteral("internal"), QString()));
    advance(300);
    EXPECT_TRUE(DialogLayer::find(QString::fromLatin1(PointsMallDialog::kTag)).isOpen());
}

TEST_F(PointsScreens, Screens)
{
    // The order of the goods matters: the first, a virtual item, feeds the detail dialog below and
    // the last, a physical one, the receiver dialog. The tasks mix finished and unfinished ones,
    // with and without a jump target.
    points->home = {{"gold", 1280},
                    {"goodsList", J::array({J{{"goodsCode", "F1"}, {"goodsName", "星光头像框"}, {"goodsCategory", "virtual"},
                                              {"virtualType", "avatar_frame"}, {"priceGold", 300}, {"canExchange", true},
                                              {"badge", "限时"}, {"description", "佩戴后头像外圈闪烁星光"}},
                                            J{{"goodsCode", "B1"}, {"goodsName", "勤奋作者徽章"}, {"goodsCategory", "virtual"},
                                              {"virtualType", "badge"}, {"priceGold", 120}, {"canExchange", false}},
                                            J{{"goodsCode", "P1"}, {"goodsName", "定制皮面笔记本"}, {"goodsCategory", "physical"},
                                              {"priceGold", 2000}, {"canExchange", true}}})},
                    {"taskList", J::array({J{{"taskName", "每日签到"}, {"taskCode", "circle_check_in"}, {"taskType", "1"},
                                             {"count", 1}, {"currentCount", 0}, {"awardGold", 5}, {"redDotRemind", true}},
                                           J{{"taskName", "今日码字 1000 字"}, {"taskType", "1"}, {"count", 1},
                                             {"currentCount", 1}, {"awardGold", 10}},
                                           J{{"taskName", "绑定第三方账号"}, {"taskCode", "bind_third_account"}, {"taskType", "2"},
                                             {"jumpTarget", "thirdBind"}, {"count", 1}, {"currentCount", 0}, {"awardGold", 50}},
                                           J{{"taskName", "完善个人资料"}, {"taskType", "2"}, {"count", 1}, {"currentCount", 0},
                                             {"awardGold", 20}}})}};
    // Two March entries and one from February make the log picture show two month headers, with
    // both gains and a loss.
    points->logs = J::array({J{{"changeValue", 10}, {"reason", "每日码字奖励"}, {"createdAt", "2024-03-05T10:20:30"}},
                             J{{"changeValue", -300}, {"reason", "兑换星光头像框"}, {"createdAt", "2024-03-02T09:00:00"}},
                             J{{"changeValue", 5}, {"reason", "每日签到"}, {"createdAt", "2024-02-28T08:00:00"}}});
    // One physical and one decoration order, so the picture holds a card with info lines beside
    // one without.
    points->orders = J::array({J{{"goodsName", "定制皮面笔记本"}, {"deliveryType", "physical"}, {"priceGold", 2000},
                                 {"status", 4}, {"statusText", "已发货"}, {"createdAt", "2024-03-02 09:00:00"},
                                 {"receiverName", "林小满"}, {"receiverMobile", "13800000007"}, {"receiverAddress", "杭州市文三路 1 号"},
                                 {"logisticsCompany", "顺丰"}, {"logisticsNo", "SF1234567890"}},
                               J{{"goodsName", "星光头像框"}, {"deliveryType", "decoration"}, {"priceGold", 300},
                                 {"status", 3}, {"statusText", "失败"}, {"createdAt", "2024-03-01 12:00:00"}}});
    for (bool dark : {false, true}) {
        // The theme is switched before the dialogs are built, and `shoot` names its files after
        // it.
        setDark(dark);
        PointsMallDialog::show(PointsMallTab::exchange);
        advance(300);
        auto *content = dynamic_cast<PointsMallContent *>(DialogLayer::find(QString::fromLatin1(PointsMallDialog::kTag)).content());
        ASSERT_NE(content, nullptr);
        // Both conditions are needed, as the goods could be in place while loading is still under
        // way.
        ASSERT_TRUE(until([&] { return content->logic()->goods().size() == 3 && !content->logic()->isLoading(); }));
        advance(50);
        EXPECT_EQ(content->findChild<QLabel *>(QStringLiteral("pointsBalance"))->text(), QStringLiteral("1280"));
        shoot(QStringLiteral("points_mall_exchange"));
        content->logic()->selectTab(PointsMallTab::tasks);
        advance(50);
        shoot(QStringLiteral("points_mall_tasks"));

        PointsGoodsEntity goods = content->logic()->goods().first();
        // The task finishes only when the dialog closes, so it is started rather than settled;
        // waiting for it here would run out of tries with the dialog still open.
        auto detail = start(PointsGoodsDetailDialog{goods, PointsMallLogic::goodsDescription(goods), true, false}.show());
        advance(300);
        shoot(QStringLiteral("points_goods_detail"));
        settle(DialogLayer::dismiss(QString::fromLatin1(PointsGoodsDetailDialog::kTag)));
        ASSERT_TRUE(until([&] { return detail.done(); }));
        // The first star reaches through the shared pointer, the second through the optional.
        // Dismissing the dialog without confirming gives false.
        EXPECT_FALSE(**detail.result);

        auto receiver = start(PhysicalReceiverDialogContent::show(content->logic()->goods().last()));
        advance(300);
        shoot(QStringLiteral("points_mall_receiver"));
        settle(DialogLayer::dismiss(QString::fromLatin1(PhysicalReceiverDialogContent::kTag)));

        PointsDetailDialog::show();
        advance(300);
        // The points centre is still open underneath, so the log is found as the last dialog
        // rather than the sole one.
        auto *log = dynamic_cast<PointsDetailContent *>(DialogLayer::dialogs().last().content());
        ASSERT_NE(log, nullptr);
        ASSERT_TRUE(until([&] { return log->logic()->lines().size() == 3; }));
        shoot(QStringLiteral("points_log"));
        settle(DialogLayer::dismiss());

        PointsExchangeOrderDialog::show();
        advance(300);
        auto *orders = dynamic_cast<PointsExchangeOrderContent *>(DialogLayer::dialogs().last().content());
        ASSERT_NE(orders, nullptr);
        ASSERT_TRUE(until([&] { return orders->orders().size() == 2; }));
        advance(50);
        shoot(QStringLiteral("points_orders"));
        // Closes the orders and the points centre together, so the second appearance builds its
        // dialogs anew in the other theme.
        settle(DialogLayer::dismissAll(false));
    }
}

} // namespace
} // namespace pointstest
