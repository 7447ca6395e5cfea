// The writing pet's records: the defaults of their tables, the conversion rule (lenient
// scalars, nested records that keep their default, strict lists and required objects),
// the visit's gift allowance, and toJson → fromJson round trips.

#include "core/json/json_convert.h"
#include "entity/pet/pet_action_feedback_entity.h"
#include "entity/pet/pet_home_entity.h"
#include "entity/pet/pet_journal_records.h"
#include "entity/pet/pet_social_records.h"
#include "entity/pet/pet_writing_event_entity.h"

#include <gtest/gtest.h>

#include <random>

using core::Json;

namespace {

Json parse(const char *text)
{
    return Json::parse(text);
}

// The conversion failures write debug lines to stderr; keep them out of the output.
template<typename F>
void quietly(F fn)
{
    // fn must not throw: the capture would stay open, and gtest allows one stderr capture at a
    // time. For the same reason calls to quietly cannot be nested.
    testing::internal::CaptureStderr();
    fn();
    testing::internal::GetCapturedStderr();
}

// An empty result means that the record refused the JSON. Exceptions other than JsonRecordError
// pass through and fail the test, so an error of another kind is not taken for a refusal.
template<typename T>
std::optional<T> tryRead(const Json &json)
{
    std::optional<T> out;
    quietly([&] {
        try {
            out = T::fromJson(json);
        } catch (const core::JsonRecordError &) {
        }
    });
    return out;
}

// Keeps the object's own order, which lets callers check the order in which a record writes its
// keys and not just their names.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys << QString::fromStdString(it.key());
    return keys;
}

} // namespace

TEST(PetRecords, DefaultsFromAnEmptyObject)
{
    const Json empty = Json::object();
    const auto home = PetHomeEntity::fromJson(empty);
    // Equality ties the reader's defaults to the constructor's. The literals that follow pin the
    // values themselves, since a changed default could alter both sides of this line together.
    EXPECT_EQ(home, PetHomeEntity());
    EXPECT_EQ(home.status, QStringLiteral("egg"));
    EXPECT_EQ(home.pet.name, QStringLiteral("奎洛"));
    EXPECT_EQ(home.pet.hatchedAt, 0);
    EXPECT_FALSE(home.pet.hatched());
    EXPECT_EQ(home.pet.health, 100.0);
    EXPECT_EQ(home.pet.satiety, 100.0);
    EXPECT_EQ(home.pet.mood, 100.0);
    EXPECT_TRUE(home.pet.milestones.is_object());
    const Json rules = home.rules.toJson();
    // Comparing the dumped text fixes the order of the keys and the number format too: 16 would
    // not match 16.0.
    EXPECT_EQ(rules.dump(), R"({"firstTierMood":16,"growthByTier":[10,3,2],"hatchWords":5000,"feedWords":500,)"
                            R"("moodWords":1500,"growthWords":3000,"dailySatiety":40,"dailyMood":10,"strokeMood":8,)"
                            R"("reviveGold":300,"reviveWords":500,"reviveDays":3})");
    EXPECT_EQ(home.progress.stageName, QStringLiteral("初见"));
    EXPECT_FALSE(home.weeklyWriting.available);
    EXPECT_EQ(home.weeklyWriting.dailyWords, 500);
    EXPECT_EQ(home.weeklyWriting.requiredDays, 4);
    EXPECT_FALSE(home.pendingStory.pending());
    EXPECT_EQ(home.pendingStory.art, QStringLiteral("idle"));
    EXPECT_FALSE(home.boarding.active);
    EXPECT_TRUE(home.goods.isEmpty() && home.outfits.isEmpty() && home.nests.isEmpty() && home.history.isEmpty());

    EXPECT_EQ(PetItemEntity::fromJson(empty).stock, -1);
    const auto memory = PetMemoryEntity::fromJson(empty);
    EXPECT_EQ(memory.name, QStringLiteral("奎洛"));
    EXPECT_EQ(memory.assetVersion, QStringLiteral("quillo-v02"));
    EXPECT_EQ(memory.art, QStringLiteral("idle"));
    const auto friendPet = PetFriendEntity::fromJson(empty);
    EXPECT_EQ(friendPet.status, QStringLiteral("egg"));
    EXPECT_TRUE(friendPet.nest.code.isEmpty());
    EXPECT_TRUE(friendPet.equipment.head.isEmpty() && friendPet.equipment.chest.isEmpty());
    // A friend's health starts at 0, unlike the home pet's 100 above, so the two defaults must not
    // be merged.
    EXPECT_EQ(friendPet.health, 0.0);
    const auto social = PetSocialSummaryEntity::fromJson(empty);
    EXPECT_TRUE(social.allowVisits && social.allowFeed && social.allowGifts && social.noticeEnabled);
    EXPECT_EQ(social.freeDailyLimit, 0);
    const auto visit = PetVisitEntity::fromJson(empty);
    EXPECT_EQ(visit.friendEntity, PetFriendEntity());
    EXPECT_TRUE(visit.giftAllowance.isEmpty());
    const auto feedback = PetActionFeedbackEntity::fromJson(empty);
    EXPECT_FALSE(feedback.storyMemory.has_value());
    // An absent memory is still written, as null; the key does not vanish from the JSON.
    EXPECT_TRUE(feedback.toJson()["storyMemory"].is_null());
    EXPECT_EQ(PetWritingEventEntity::fromJson(empty).captureVersion, 2);

    // The records whose whole default is their constructor, keys in table order.
    EXPECT_EQ(PetOutfitEntity::fromJson(empty), PetOutfitEntity());
    EXPECT_EQ(PetNestEntity::fromJson(empty), PetNestEntity());
    EXPECT_EQ(PetKeepsakeRewardEntity::fromJson(empty), PetKeepsakeRewardEntity());
    EXPECT_EQ(PetStoryChapterEntity::fromJson(empty), PetStoryChapterEntity());
    EXPECT_EQ(PetDiaryDayEntity::fromJson(empty), PetDiaryDayEntity());
    EXPECT_EQ(PetSocialRecordEntity::fromJson(empty), PetSocialRecordEntity());
    EXPECT_EQ(PetBoardingPlanEntity::fromJson(empty), PetBoardingPlanEntity());
    // The expected list is in writing order, which is not alphabetical; moving a field in the
    // record's table breaks it.
    EXPECT_EQ(keysOf(PetItemEntity().toJson()),
              QStringList({"giftableQuantity", "id", "itemType", "name", "effectValue", "quantity", "priceGold", "stock",
                           "orderNo"}));
    EXPECT_EQ(keysOf(home.toJson()).size(), 32);
    EXPECT_EQ(keysOf(home.toJson()).first(), QStringLiteral("weeklyWriting"));
    EXPECT_EQ(keysOf(home.toJson()).last(), QStringLiteral("history"));
}

TEST(PetRecords, ScalarsReadLeniently)
{
    struct Case {
        const char *value;
        qint64 hatchWords;
    };
    // Text is read as a number first, then the fraction is cut toward zero: "12.9" gives 12 and
    // -3.7 gives -3, where rounding down would give -4. Values that cannot be read, true among
    // them, leave the default, 0.
    for (const Case &c : std::vector<Case>{{"\"120\"", 120}, {"12.9", 12}, {"-3.7", -3}, {"\"12.9\"", 12},
                                           {"\"abc\"", 0}, {"null", 0}, {"true", 0}}) {
        const auto home = tryRead<PetHomeEntity>(parse((std::string(R"({"hatchWords":)") + c.value + "}").c_str()));
        ASSERT_TRUE(home.has_value()) << c.value;
        EXPECT_EQ(home->hatchWords, c.hatchWords) << c.value;
    }

    const auto boarding = PetHomeEntity::fromJson(parse(R"({"boarding":{"id":42,"active":1}})")).boarding;
    EXPECT_EQ(boarding.id, QStringLiteral("42"));
    EXPECT_TRUE(boarding.active);
    EXPECT_FALSE(PetBoardingEntity::fromJson(parse(R"({"active":"yes"})")).active);

    struct Stock {
        const char *value;
        qint64 stock;
    };
    // Unreadable text falls back to the field's default and not to 0, hence -1 for "many"; a real
    // 0 is kept. The inner quotes in the table are part of the JSON.
    for (const Stock &c : std::vector<Stock>{{"\"5\"", 5}, {"\"many\"", -1}, {"0", 0}})
        EXPECT_EQ(tryRead<PetItemEntity>(parse((std::string(R"({"stock":)") + c.value + "}").c_str()))->stock, c.stock)
            << c.value;

    struct Owned {
        const char *value;
        bool owned;
    };
    // The number 1 and the text "true" count as true. 2 does not, so the rule is not the usual one
    // that a nonzero number is true.
    for (const Owned &c : std::vector<Owned>{{"\"true\"", true}, {"2", false}, {"1", true}, {"\"0\"", false},
                                             {"\"yes\"", false}, {"false", false}})
        EXPECT_EQ(PetOutfitEntity::fromJson(parse((std::string(R"({"owned":)") + c.value + "}").c_str())).owned, c.owned)
            << c.value;

    // A real from an integer, a text from a number.
    const auto state = PetStateEntity::fromJson(parse(R"({"milestones":{},"health":100,"name":7,"mood":"55.5"})"));
    // The empty milestones object has to be in the input, since this record refuses to be read
    // without one; it is not under test here.
    EXPECT_EQ(state.health, 100.0);
    EXPECT_EQ(state.name, QStringLiteral("7"));
    EXPECT_EQ(state.mood, 55.5);
}

TEST(PetRecords, NestedRecordsKeepTheirDefaultListsAndRequiredObjectsFailTheHolder)
{
    // A pet without milestones: the default pet, the rest of the snapshot taken.
    const auto home = PetHomeEntity::fromJson(
        parse(R"({"pet":{"name":"团子","hatchedAt":5},"gold":30,"status":"healthy","nest":"paper-nest"})"));
    // The failure stays inside pet: its name and hatchedAt are lost with it, though both were
    // readable, while gold and status are kept. nest is text rather than an object and falls back
    // in the same way.
    EXPECT_EQ(home.pet, PetStateEntity());
    EXPECT_EQ(home.gold, 30);
    EXPECT_EQ(home.status, QStringLiteral("healthy"));
    EXPECT_EQ(home.nest, PetNestSelectionEntity());
    // Each of these has the key but no object under it, which is refused like an absent key. An
    // empty object is enough, as the test of the scalars shows.
    for (const char *milestones : {"null", "[]", "\"x\""}) {
        const auto failed = tryRead<PetStateEntity>(parse((std::string(R"({"milestones":)") + milestones + "}").c_str()));
        EXPECT_FALSE(failed.has_value()) << milestones;
    }
    const auto hatched = PetStateEntity::fromJson(parse(R"({"milestones":{"stage_1":5,"writing_7_days":9},"hatchedAt":5})"));
    EXPECT_TRUE(hatched.hatched());
    EXPECT_EQ(keysOf(hatched.milestones), QStringList({"stage_1", "writing_7_days"}));

    // A friend whose nest is text keeps the default nest and the rest of the friend.
    const auto friendPet = PetFriendEntity::fromJson(parse(R"({"nest":"paper-nest","userId":"9","nick":"阿竹"})"));
    EXPECT_EQ(friendPet.nest, PetNestSelectionEntity());
    EXPECT_EQ(friendPet.userId, 9);
    EXPECT_EQ(friendPet.nick, QStringLiteral("阿竹"));

    // The snapshot fails as a whole for one bad element or a history entry without detail.
    struct Failing {
        const char *name;
        const char *json;
    };
    // One bad element fails its list and with it the snapshot; the good first entry of the first
    // case does not save it. In the case that also has a bad growthByTier, that part alone would
    // just reset rules, so it is the number under history that causes the failure.
    const std::vector<Failing> failing = {
        {"history entry without detail", R"({"history":[{"eventId":"e1","detail":{}},{"eventId":"e2"}]})"},
        {"history entry with null detail", R"({"history":[{"eventId":"e1","detail":null}]})"},
        {"null inventory element", R"({"inventory":[{"id":1},null]})"},
        {"inventory element that is text", R"({"inventory":["x"]})"},
        {"inventory not a list", R"({"inventory":{"id":1}})"},
        {"goods as text", R"({"goods":"none"})"},
        {"keepsake reward with a null code", R"({"keepsakeRewards":[{"missingCodes":["a",null]}]})"},
        {"history as a number after a bad nested list", R"({"rules":{"growthByTier":[1,"x",3]},"gold":1,"history":7})"},
        {"not an object", R"([1,2])"},
    };
    for (const Failing &f : failing) EXPECT_FALSE(tryRead<PetHomeEntity>(parse(f.json)).has_value()) << f.name;

    // A nested record whose list fails keeps its default; the list's holder fails.
    const auto badRules = PetHomeEntity::fromJson(parse(R"({"rules":{"growthByTier":[1,"x"]},"gold":4})"));
    EXPECT_EQ(badRules.rules, PetRulesEntity());
    EXPECT_EQ(badRules.gold, 4);
    // The failure climbs step by step: the null code fails missingCodes, that fails the reward,
    // the reward fails the milestones list, and the list fails the weekly record. There it stops,
    // as the snapshot holds that record directly and puts the default in its place, so available
    // is false again.
    const auto badWeekly = PetHomeEntity::fromJson(parse(R"({"weeklyWriting":{"available":true,"milestones":[{"missingCodes":["a",null]}]}})"));
    EXPECT_EQ(badWeekly.weeklyWriting, PetWeeklyWritingEntity());

    const auto reward = PetKeepsakeRewardEntity::fromJson(parse(R"({"missingCodes":["a",1]})"));
    // A number in a text list is converted, as it would be in a single text field; null is not.
    EXPECT_EQ(reward.missingCodes, QStringList({"a", "1"}));
    EXPECT_FALSE(tryRead<PetKeepsakeRewardEntity>(parse(R"({"missingCodes":["a",null]})")).has_value());
    // Read by itself, the same weekly record has no holder to put a default in its place and so is
    // refused.
    EXPECT_FALSE(tryRead<PetWeeklyWritingEntity>(parse(R"({"milestones":[{"missingCodes":["a",null]}]})")).has_value());
    // Null is the default, not a failure.
    EXPECT_TRUE(PetKeepsakeRewardEntity::fromJson(parse(R"({"missingCodes":null})")).missingCodes.isEmpty());

    // storyMemory: none when absent, null or unreadable.
    for (const char *memory : {R"({})", R"({"storyMemory":null})", R"({"storyMemory":"m"})"})
        EXPECT_FALSE(tryRead<PetActionFeedbackEntity>(parse(memory))->storyMemory.has_value()) << memory;
    const auto withMemory = PetActionFeedbackEntity::fromJson(parse(R"({"storyMemory":{"id":3,"key":"story:s1"}})"));
    ASSERT_TRUE(withMemory.storyMemory.has_value());
    EXPECT_EQ(withMemory.storyMemory->key, QStringLiteral("story:s1"));
}

TEST(PetRecords, VisitGiftAllowance)
{
    struct Case {
        const char *name;
        const char *allowance;
        bool ok;
        QMap<QString, qint64> expected;
    };
    const QMap<QString, qint64> zeros = {{"pet_food", 0}, {"pet_toy", 0}, {"pet_medicine", 0}};
    // Fractions are rounded down here, so -0.5 gives -1, whereas hatchWords cuts toward zero. An
    // object yields the three known types, with "other" dropped; an array or text yields an empty
    // map, which is a different result from three zeros. Inside an object, text, booleans and
    // objects as values fail the visit.
    const std::vector<Case> cases = {
        {"floored, null and absent are 0", R"({"pet_food":70.9,"pet_toy":null})", true,
         {{"pet_food", 70}, {"pet_toy", 0}, {"pet_medicine", 0}}},
        {"negative real floors down", R"({"pet_food":-0.5,"pet_toy":3,"pet_medicine":2.0,"other":9})", true,
         {{"pet_food", -1}, {"pet_toy", 3}, {"pet_medicine", 2}}},
        {"empty object", R"({})", true, zeros},
        {"an array is no allowance", R"([1,2])", true, {}},
        {"text is no allowance", R"("70")", true, {}},
        {"text value fails", R"({"pet_food":"70"})", false, {}},
        {"boolean value fails", R"({"pet_toy":true})", false, {}},
        {"object value fails", R"({"pet_medicine":{}})", false, {}},
    };
    for (const Case &c : cases) {
        const auto visit = tryRead<PetVisitEntity>(
            parse((std::string(R"({"serverTime":5,"giftAllowance":)") + c.allowance + "}").c_str()));
        ASSERT_EQ(visit.has_value(), c.ok) << c.name;
        if (!visit) continue;
        EXPECT_EQ(visit->giftAllowance, c.expected) << c.name;
        // serverTime shows that an allowance of the wrong type does not disturb the rest of the
        // visit.
        EXPECT_EQ(visit->serverTime, 5) << c.name;
    }

    // Written after "feedAmount", and read back the same.
    auto visit = PetVisitEntity::fromJson(parse(R"({"feedAmount":6,"giftAllowance":{"pet_food":70.9}})"));
    const Json out = visit.toJson();
    const QStringList keys = keysOf(out);
    EXPECT_EQ(keys.last(), QStringLiteral("giftAllowance"));
    EXPECT_EQ(keys.at(keys.size() - 2), QStringLiteral("feedAmount"));
    // pet_toy comes before pet_medicine, though a QMap iterates its keys in alphabetical order, so
    // the writer must set this order itself.
    EXPECT_EQ(out["giftAllowance"].dump(), R"({"pet_food":70,"pet_toy":0,"pet_medicine":0})");
    EXPECT_EQ(PetVisitEntity::fromJson(out), visit);
    EXPECT_EQ(visit.allowanceOf(QStringLiteral("pet_food")), 70);
    EXPECT_EQ(visit.allowanceOf(QStringLiteral("unknown")), 0);

    // Registered with the converter, allowance included.
    const auto viaConverter = core::JsonConvert::convert<PetVisitEntity>(out);
    ASSERT_TRUE(viaConverter.has_value());
    EXPECT_EQ(*viaConverter, visit);
}

TEST(PetRecords, WritingEventRequestFormHasNoClockId)
{
    const auto event = PetWritingEventEntity::fromJson(parse(
        R"({"eventId":"e","sourceId":"s","anchorId":"a","clockId":"c","deviceId":"d","ownerId":7,"anchorTime":100,"offsetMillis":5,"words":3})"));
    // captureVersion is absent from the input, so 2 is the default; the request form below still
    // writes it.
    EXPECT_EQ(event.captureVersion, 2);
    const Json full = event.toJson();
    const Json request = event.toRequestJson();
    EXPECT_TRUE(full.contains("clockId"));
    EXPECT_FALSE(request.contains("clockId"));
    // Apart from clockId the request keeps the full form's fields, ending with captureVersion.
    EXPECT_EQ(keysOf(request), QStringList({"eventId", "sourceId", "anchorId", "deviceId", "ownerId", "anchorTime",
                                            "offsetMillis", "words", "captureVersion"}));
    // Reading back uses the full form, since the request has lost the clockId.
    EXPECT_EQ(PetWritingEventEntity::fromJson(full), event);
}
