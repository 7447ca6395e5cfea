// A visit's pure pieces: the reaction number format and texts, the snack and gift terms
// and their exact arguments, and the wait until the server's next day in UTC+8.

#include "entity/pet/pet_action_feedback_entity.h"
#include "entity/pet/pet_catalogue_records.h"
#include "entity/pet/pet_social_records.h"
#include "pages/pet/visit/pet_visit_quotes.h"

#include <gtest/gtest.h>

namespace {

// A snapshot that allows both snack and gift, used as the starting point that each refusal row
// spoils in one place. The snack counts are left to the tests, since they decide between the free
// and the paid quote.
PetVisitEntity quoteVisit()
{
    PetVisitEntity visit;
    visit.friendEntity.userId = 8;
    visit.serverTime = 1767574800000; // 2026-01-05 09:00 in UTC+8
    visit.canFeed = true;
    visit.canGift = true;
    visit.feedAmount = 12;
    visit.feedGold = 20;
    visit.giftAllowance = {{QStringLiteral("pet_food"), 30}, {QStringLiteral("pet_toy"), 5}, {QStringLiteral("pet_medicine"), 0}};
    return visit;
}

// An item that passes every gift check when its effect fits the allowance: food with effect 10
// fits the 30 set above. Two are held but one may be given, so the two quantities can be tested
// apart.
PetItemEntity quoteItem(const char *type, qint64 effect)
{
    PetItemEntity item;
    item.id = 41;
    item.name = QStringLiteral("小鱼干");
    item.itemType = QString::fromLatin1(type);
    item.effectValue = effect;
    item.quantity = 2;
    item.giftableQuantity = 1;
    return item;
}

} // namespace

TEST(PetVisitQuotes, AmountAndReactionTexts)
{
    // Amounts are rounded to one decimal and lose a trailing zero: 2.46 becomes "2.5", while 0.04
    // becomes "0" and not "0.0". A small negative such as -0.04 must not show as "-0".
    const std::pair<double, const char *> amounts[] = {{3.0, "3"}, {2.46, "2.5"}, {2.44, "2.4"}, {0.04, "0"},
                                                      {0.05, "0.1"}, {-0.04, "0"}, {12.0, "12"}};
    for (const auto &[value, text] : amounts) EXPECT_EQ(petvisit::amount(value), QString::fromLatin1(text)) << value;

    PetActionFeedbackEntity feed;
    EXPECT_EQ(petvisit::feedMessage(feed), QStringLiteral("谢谢你的点心"));
    // 11.96 rounds to 12.0 and is written as "12". Without any gain in satiety the second line is
    // left out altogether.
    feed.targetSatiety = 11.96;
    EXPECT_EQ(petvisit::feedMessage(feed), QStringLiteral("谢谢你的点心\n饱食 +12"));

    struct Play {
        double mine, theirs;
        const char *text;
    };
    // What is compared is the rounded amount, so a gain of 0.04 counts as none. Equal gains share
    // one figure, different ones are listed with the own pet first, and a side without gain is not
    // mentioned.
    const Play plays[] = {{0.0, 0.04, "有你陪着真好"},
                          {3.0, 3.0, "一起玩真开心\n双方心情 +3"},
                          {2.5, 0.0, "一起玩真开心\n心情：我家 +2.5"},
                          {2.0, 1.5, "一起玩真开心\n心情：我家 +2 · 好友 +1.5"},
                          {0.0, 4.0, "一起玩真开心\n心情：好友 +4"}};
    for (const Play &p : plays) {
        PetActionFeedbackEntity f;
        f.mood = p.mine;
        f.targetMood = p.theirs;
        EXPECT_EQ(petvisit::playMessage(f), QString::fromUtf8(p.text)) << p.mine << " " << p.theirs;
    }
}

// A free snack is taken as long as one is left, even with paid ones available. The free arguments
// carry no price or amount, as there are no terms to agree on, and the target is not part of the
// quote's own arguments.
TEST(PetVisitQuotes, SnackTermsUseFreeSnacksFirst)
{
    PetVisitEntity visit = quoteVisit();
    visit.freeFeeds = 2;
    visit.paidFeeds = 3;
    std::optional<PetFeedQuote> quote = PetFeedQuote::fromVisit(visit);
    ASSERT_TRUE(quote);
    EXPECT_TRUE(quote->free);
    EXPECT_EQ(quote->arguments().dump(), R"({"expectedDay":"2026-01-05","mode":"free"})");

    visit.freeFeeds = 0;
    quote = PetFeedQuote::fromVisit(visit);
    ASSERT_TRUE(quote);
    EXPECT_FALSE(quote->free);
    EXPECT_EQ(quote->arguments().dump(),
              R"({"expectedDay":"2026-01-05","mode":"paid","expectedGold":20,"expectedAmount":12})");

    // No quote: a price of 0, no snacks left, done already, another shape of snapshot.
    struct Row {
        const char *name;
        std::function<void(PetVisitEntity &)> change;
    };
    const Row rows[] = {
        {"paid at price 0", [](PetVisitEntity &v) { v.feedGold = 0; }},
        {"none left", [](PetVisitEntity &v) { v.paidFeeds = 0; }},
        {"fed today", [](PetVisitEntity &v) { v.feedDone = true; }},
        {"cannot feed", [](PetVisitEntity &v) { v.canFeed = false; }},
        {"no friend", [](PetVisitEntity &v) { v.friendEntity.userId = 0; }},
        {"no server time", [](PetVisitEntity &v) { v.serverTime = 0; }},
        {"no amount", [](PetVisitEntity &v) { v.feedAmount = 0; }},
    };
    for (const Row &row : rows) {
        // Every row starts from a new copy that would give a paid quote at price 20, so a refusal
        // comes from the one field the row changed.
        PetVisitEntity v = quoteVisit();
        v.paidFeeds = 3;
        row.change(v);
        EXPECT_FALSE(PetFeedQuote::fromVisit(v)) << row.name;
    }
}

// A gift quote needs a permitted and unused gift, a held and giftable lot of a gift type, an
// effect within the allowance for that type, and a known note.
TEST(PetVisitQuotes, GiftTermsCheckTheLotTheAllowanceAndTheNote)
{
    const PetVisitEntity visit = quoteVisit();
    std::optional<PetGiftQuote> quote = PetGiftQuote::fromSelection(visit, quoteItem("pet_food", 10), QStringLiteral("rest"));
    ASSERT_TRUE(quote);
    EXPECT_EQ(quote->targetUserId, 8);
    EXPECT_EQ(quote->itemName, QStringLiteral("小鱼干"));
    EXPECT_EQ(quote->arguments().dump(), R"({"lotId":41,"noteCode":"rest","expectedDay":"2026-01-05"})");

    struct Row {
        const char *name;
        std::function<void(PetVisitEntity &, PetItemEntity &, QString &)> change;
    };
    const Row rows[] = {
        {"no allowance object", [](PetVisitEntity &v, PetItemEntity &, QString &) { v.giftAllowance.clear(); }},
        {"effect above allowance", [](PetVisitEntity &, PetItemEntity &i, QString &) { i.effectValue = 31; }},
        {"not a gift type", [](PetVisitEntity &v, PetItemEntity &i, QString &) {
             // The allowance of 99 is added so that the effect of 10 would fit; the type itself
             // has to be what refuses this item.
             i.itemType = QStringLiteral("pet_decor");
             v.giftAllowance.insert(QStringLiteral("pet_decor"), 99);
         }},
        {"nothing giftable", [](PetVisitEntity &, PetItemEntity &i, QString &) { i.giftableQuantity = 0; }},
        {"unknown note", [](PetVisitEntity &, PetItemEntity &, QString &n) { n = QStringLiteral("hello"); }},
        {"gift done", [](PetVisitEntity &v, PetItemEntity &, QString &) { v.giftDone = true; }},
        {"cannot gift", [](PetVisitEntity &v, PetItemEntity &, QString &) { v.canGift = false; }},
        {"no lot", [](PetVisitEntity &, PetItemEntity &i, QString &) { i.id = 0; }},
        {"none held", [](PetVisitEntity &, PetItemEntity &i, QString &) { i.quantity = 0; }},
    };
    for (const Row &row : rows) {
        PetVisitEntity v = quoteVisit();
        PetItemEntity item = quoteItem("pet_food", 10);
        // A valid note, so that it is not the reason for refusal in the rows that leave it alone.
        QString note = QStringLiteral("cheer");
        row.change(v, item, note);
        EXPECT_FALSE(PetGiftQuote::fromSelection(v, item, note)) << row.name;
    }
    EXPECT_EQ(petvisit::giftNotes().first().first, QStringLiteral("cheer"));
}

// The delay is the time left until the next midnight in UTC+8 plus 200 ms, so that the reload
// falls on the new day and not right on its edge.
TEST(PetVisitQuotes, TheDayRefreshWaitsUntilAfterMidnightInUtcPlus8)
{
    const qint64 midnight = 1767542400000; // 2026-01-05 00:00 in UTC+8
    struct Row {
        qint64 serverTime;
        qint64 delay;
    };
    // At midnight a whole day is left, 86,400,000 + 200. One millisecond earlier gives 1 + 200 =
    // 201. Time 0 is 08:00 in UTC+8, so 16 h remain, and -1 gives one millisecond more, which
    // shows that times before 0 are not rounded the wrong way.
    const Row rows[] = {{midnight, 86'400'200},
                        {midnight + 9 * 3'600'000LL, 15 * 3'600'000LL + 200},
                        {midnight - 1, 201},
                        {0, 16 * 3'600'000LL + 200},
                        {-1, 16 * 3'600'000LL + 201}};
    for (const Row &row : rows) EXPECT_EQ(petvisit::dayRefreshDelay(row.serverTime), row.delay) << row.serverTime;
}
