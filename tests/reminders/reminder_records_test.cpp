// The points centre records: what a reply sets, the task red dot and subtitle, and the
// goods category.

#include "entity/points/points_exchange_order_entity.h"
#include "entity/points/points_exchange_result_entity.h"
#include "entity/points/points_goods_entity.h"
#include "entity/points/points_log_entity.h"
#include "entity/points/task_entity.h"

#include <gtest/gtest.h>

namespace remindertest {
namespace {

// Parses short JSON texts into records and checks the fields and the values derived from them. The
// parsers are lenient: a value of the wrong kind is converted where it can be and otherwise leaves
// its own field absent, while the other fields are still read. Writing a record and parsing the
// result must give an equal record, which holds only if absent fields survive the trip. For tasks,
// the red dot compares the raw counts, whereas the subtitle shows them limited to a range.
TaskEntity reminderTaskFrom(const char *json)
{
    return TaskEntity::fromJson(core::Json::parse(json));
}

TEST(TaskRecordTest, RedDotAndSubtitleTable)
{
    // The dot needs redDotRemind and a task that is not completed. Completed means that the two
    // raw counts are equal, two absent ones included, so 7 of 3 is not completed and keeps its
    // dot.
    struct Case {
        const char *json;
        bool redDot;
        const char *subtitle;
    };
    // A count that is shown as 1 gives the short texts without progress. Above 1 the progress
    // appears, held between 0 and the count: -2 of 3 reads 0/3. At 3 of 3 type 1 keeps the
    // progress line, while type 2 changes to the completed text.
    const Case cases[] = {
        // Both counts absent: completed, no dot.
        {R"({"taskType":"1","awardGold":5,"redDotRemind":true})", false, "今日已完成 · 已获得5积分"},
        {R"({"taskType":"2","awardGold":5,"redDotRemind":true})", false, "已完成 · 已获得5积分"},
        // One count absent: not completed.
        {R"({"taskType":"1","awardGold":5,"count":1,"redDotRemind":true})", true, "完成后 +5积分"},
        {R"({"taskType":"1","currentCount":0,"redDotRemind":true})", true, "完成后 +0积分"},
        // Count 0 or below is shown as 1.
        {R"({"taskType":"1","count":0,"currentCount":0,"awardGold":3})", false, "今日已完成 · 已获得3积分"},
        {R"({"taskType":"1","count":-4,"currentCount":1,"awardGold":3,"redDotRemind":true})", true, "完成后 +3积分"},
        // A huge count is cut to 999999 in the text only.
        {R"({"taskType":"1","count":5000000,"currentCount":12,"awardGold":1,"redDotRemind":true})", true,
         "今日进度 12/999999 · 每次 +1积分"},
        // More done than asked: progress capped, still not completed (raw compare).
        {R"({"taskType":"2","count":3,"currentCount":7,"awardGold":2,"redDotRemind":true})", true,
         "今日进度 3/3 · 每次 +2积分"},
        {R"({"taskType":"2","count":3,"currentCount":3,"awardGold":2,"redDotRemind":true})", false, "已完成 · 已获得2积分"},
        {R"({"taskType":"1","count":3,"currentCount":3,"awardGold":2,"redDotRemind":true})", false,
         "今日进度 3/3 · 每次 +2积分"},
        {R"({"taskType":"1","count":3,"currentCount":-2,"awardGold":2})", false, "今日进度 0/3 · 每次 +2积分"},
        // No reminder asked for: never a dot.
        {R"({"taskType":"1","count":1,"currentCount":0,"awardGold":8,"redDotRemind":false})", false, "完成后 +8积分"},
        // Counts sent as text convert; a text that is no number leaves the field absent.
        {R"({"taskType":"1","count":"2","currentCount":"1","awardGold":"10","redDotRemind":1})", true,
         "今日进度 1/2 · 每次 +10积分"},
        {R"({"taskType":"1","count":"viele","currentCount":0,"awardGold":4,"redDotRemind":true})", true, "完成后 +4积分"},
    };
    for (const Case &c : cases) {
        const TaskEntity task = reminderTaskFrom(c.json);
        EXPECT_EQ(task.shouldShowRedDot(), c.redDot) << c.json;
        EXPECT_EQ(formatTaskSubtitle(task), QString::fromUtf8(c.subtitle)) << c.json;
    }
}

TEST(TaskRecordTest, AbsentFieldsStayAbsentAndWriteAsNull)
{
    // Three ways to be absent or ignored: a null count, an object where a number belongs, and a
    // key the record does not know. The name beside them is still read.
    const TaskEntity task = reminderTaskFrom(R"({"taskName":"每日签到","count":null,"extra":1,"awardGold":{"x":1}})");
    EXPECT_EQ(task.taskName, QStringLiteral("每日签到"));
    EXPECT_FALSE(task.count.has_value());
    EXPECT_FALSE(task.awardGold.has_value());
    const core::Json written = task.toJson();
    // Compared as text, so this fixes the order of the keys too. The ten fields are written even
    // when absent, and the unknown key is dropped.
    EXPECT_EQ(written.dump(),
              R"({"taskName":"每日签到","taskCode":null,"triggerCode":null,"taskType":null,"jumpTarget":null,)"
              R"("jumpParams":null,"awardGold":null,"currentCount":null,"count":null,"redDotRemind":null})");
    EXPECT_EQ(TaskEntity::fromJson(written), task);
    // Input that is no object gives the same record as a default one, without an error.
    EXPECT_EQ(TaskEntity{}, TaskEntity::fromJson(core::Json::array()));
}

TEST(PointsRecordsTest, GoodsCategoryTable)
{
    struct Case {
        const char *json;
        const char *category;
    };
    // Goods are physical when goodsCategory or deliveryType is exactly "physical". Everything else
    // is virtual, including another letter case and no category at all.
    const Case cases[] = {
        {R"({"goodsCategory":"physical"})", "physical"},
        {R"({"goodsCategory":"virtual","deliveryType":"physical"})", "physical"},
        {R"({"goodsCategory":"virtual","deliveryType":"decoration"})", "virtual"},
        {R"({"goodsCategory":"PHYSICAL"})", "virtual"},
        {R"({})", "virtual"},
    };
    for (const Case &c : cases) {
        const PointsGoodsEntity goods = PointsGoodsEntity::fromJson(core::Json::parse(c.json));
        EXPECT_EQ(goods.category(), QString::fromLatin1(c.category)) << c.json;
        EXPECT_EQ(goods.isPhysical(), QLatin1String(c.category) == QLatin1String("physical")) << c.json;
    }
    EXPECT_EQ(PointsGoodsEntity::fromJson(core::Json::parse(R"({"virtualType":"badge"})")).goodsVirtualType(),
              QStringLiteral("badge"));
    // An absent type reads as an empty string, so callers need not test for absence.
    EXPECT_EQ(PointsGoodsEntity{}.goodsVirtualType(), QString());
}

TEST(PointsRecordsTest, WrongKindsConvertWherePossibleAndTheRestIsStillRead)
{
    const PointsGoodsEntity goods = PointsGoodsEntity::fromJson(core::Json::parse(
        R"({"id":"31","goodsCode":"frame_gold","priceGold":"12","stock":"lots","canExchange":true,"badge":"限时"})"));
    EXPECT_EQ(goods.id, 31);
    EXPECT_EQ(goods.priceGold, 12);
    // "lots" is no number, so the stock is absent rather than 0; the fields after it are read as
    // usual.
    EXPECT_FALSE(goods.stock.has_value());
    EXPECT_EQ(goods.canExchange, true);
    EXPECT_EQ(goods.badge, QStringLiteral("限时"));
    EXPECT_EQ(PointsGoodsEntity::fromJson(goods.toJson()), goods);

    const PointsLogEntity line = PointsLogEntity::fromJson(
        core::Json::parse(R"({"id":1,"userId":7,"changeValue":-300,"reason":"兑换头像框","createdAt":"2026-01-05 09:00:00"})"));
    // A change that takes points away keeps its sign.
    EXPECT_EQ(line.changeValue, -300);
    EXPECT_EQ(PointsLogEntity::fromJson(line.toJson()), line);

    const PointsExchangeResultEntity result = PointsExchangeResultEntity::fromJson(
        core::Json::parse(R"({"orderNo":"A1","gold":900,"costGold":300,"deliveryType":"decoration","message":null})"));
    EXPECT_EQ(result.gold, 900);
    // A null message counts as absent, not as an empty text.
    EXPECT_FALSE(result.message.has_value());
    EXPECT_EQ(PointsExchangeResultEntity::fromJson(result.toJson()), result);

    const PointsExchangeOrderEntity order = PointsExchangeOrderEntity::fromJson(core::Json::parse(
        R"({"orderNo":"A1","status":4,"statusText":"已发货","receiverName":"青山","logisticsNo":"SF1"})"));
    EXPECT_EQ(order.status, 4);
    EXPECT_EQ(order.receiverName, QStringLiteral("青山"));
    EXPECT_EQ(PointsExchangeOrderEntity::fromJson(order.toJson()), order);
    // The input had five keys, yet 18 are written: the absent fields are part of the output as
    // well.
    EXPECT_EQ(order.toJson().size(), 18u);
}

} // namespace
} // namespace remindertest
