// Every pet record written with toJson and read back with fromJson is the same record,
// list order included; and no JSON, however mangled, makes the snapshot's reader crash
// or hand out something it cannot write back.

#include "entity/pet/pet_action_feedback_entity.h"
#include "entity/pet/pet_home_entity.h"
#include "entity/pet/pet_home_text.h"
#include "entity/pet/pet_journal_records.h"
#include "entity/pet/pet_social_records.h"
#include "entity/pet/pet_writing_event_entity.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using core::Json;

namespace {

// The default form of one element of each list key.
Json listElement(const std::string &key)
{
    // Built once from default-constructed records, so the forms follow the classes. It serves
    // lists that are empty by default; a list with default content is enriched from its own
    // elements and is not looked up.
    static const std::map<std::string, Json> elements = {
        {"keepsakeRewards", PetKeepsakeRewardEntity().toJson()},
        {"upcomingGoals", PetKeepsakeRewardEntity().toJson()},
        {"milestones", PetKeepsakeRewardEntity().toJson()},
        {"storyChapters", PetStoryChapterEntity().toJson()},
        {"nests", PetNestEntity().toJson()},
        {"boardingPlans", PetBoardingPlanEntity().toJson()},
        {"outfits", PetOutfitEntity().toJson()},
        {"inventory", PetItemEntity().toJson()},
        {"goods", PetItemEntity().toJson()},
        {"history", PetRecordEntity().toJson()},
        {"choices", PetStoryChoiceEntity().toJson()},
        {"dayWords", Json(0)},
        {"stages", Json("")},
        {"missingCodes", Json("")},
    };
    const auto it = elements.find(key);
    // A new list field that starts empty needs its element in the table, or the test that enriches
    // its record fails here.
    if (it == elements.end()) throw std::logic_error("no list element for " + key);
    return it->second;
}

// Gives every value of a default form a value of its own kind that differs from the
// default and from every other value, and two elements to every empty list.
Json enrich(const Json &value, int &n, const std::string &key)
{
    // The counter goes up for containers as well as leaves and is shared by the whole recursion,
    // so no two leaves work from the same n. The root gets 1 and its first member 2.
    ++n;
    switch (value.type()) {
    case Json::value_t::object: {
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = enrich(it.value(), n, it.key());
        // The visit's reader gives back just these three gift types, with 0 for an absent one, so
        // an invented key would not survive the round trip. Other empty objects get two invented
        // members of different kinds: at n = 9 they are k9 with 9 and a9 with text.
        if (out.empty() && key == "giftAllowance") out = {{"pet_food", n}, {"pet_toy", n + 1}, {"pet_medicine", n + 2}};
        else if (out.empty()) out = {{"k" + std::to_string(n), n}, {"a" + std::to_string(n), "text"}};
        return out;
    }
    case Json::value_t::array: {
        Json out = Json::array();
        // Two elements from the same default form still differ, since n moves on between them;
        // swapped or repeated elements then show up in the comparison.
        if (value.empty()) {
            const Json element = listElement(key);
            out.push_back(enrich(element, n, key));
            out.push_back(enrich(element, n, key));
        } else {
            for (const Json &e : value) out.push_back(enrich(e, n, key));
        }
        return out;
    }
    case Json::value_t::string:
        return "值" + std::to_string(n);
    case Json::value_t::boolean:
        return !value.get<bool>();
    // A quarter is exact in binary, so the number comes back unchanged from text and stays a float
    // rather than turning into an integer.
    case Json::value_t::number_float:
        return n + 0.25;
    // An absent optional record is written as null; a memory's form takes its place, so the
    // optional is read as filled.
    case Json::value_t::null: // the feedback's story memory
        return enrich(PetMemoryEntity().toJson(), n, key);
    default:
        return qint64(n) * 7 + 1;
    }
}

template<typename T>
void expectRoundTrip()
{
    int n = 0;
    const Json rich = enrich(T().toJson(), n, "");
    const T record = T::fromJson(rich);
    // Without this check a reader that ignored its input could pass the re-reading checks below,
    // as two default records are equal.
    EXPECT_NE(record, T()) << T::jsonTypeName;
    // Catches a field that is written but not read: the record would hold its default, which
    // differs from the enriched value, while the re-reading checks would still agree.
    EXPECT_EQ(record.toJson(), rich) << T::jsonTypeName;
    EXPECT_EQ(T::fromJson(record.toJson()), record) << T::jsonTypeName;
    // Through text too, as the cache stores it.
    EXPECT_EQ(T::fromJson(Json::parse(record.toJson().dump())), record) << T::jsonTypeName;
}

} // namespace

TEST(PetRecordRoundTrip, EveryRecordComesBackEqual)
{
    expectRoundTrip<PetHomeEntity>();
    expectRoundTrip<PetStateEntity>();
    expectRoundTrip<PetRulesEntity>();
    expectRoundTrip<PetProgressEntity>();
    expectRoundTrip<PetWeeklyWritingEntity>();
    expectRoundTrip<PetBoardingEntity>();
    expectRoundTrip<PetBoardingPlanEntity>();
    expectRoundTrip<PetStoryEntity>();
    expectRoundTrip<PetStoryChoiceEntity>();
    expectRoundTrip<PetActionFeedbackEntity>();
    expectRoundTrip<PetItemEntity>();
    expectRoundTrip<PetOutfitEntity>();
    expectRoundTrip<PetEquipmentEntity>();
    expectRoundTrip<PetNestEntity>();
    expectRoundTrip<PetNestSelectionEntity>();
    expectRoundTrip<PetKeepsakeRewardEntity>();
    expectRoundTrip<PetStoryChapterEntity>();
    expectRoundTrip<PetRecordEntity>();
    expectRoundTrip<PetMemoryEntity>();
    expectRoundTrip<PetDiaryDayEntity>();
    expectRoundTrip<PetSocialSummaryEntity>();
    expectRoundTrip<PetFriendEntity>();
    expectRoundTrip<PetVisitEntity>();
    expectRoundTrip<PetSocialRecordEntity>();
    expectRoundTrip<PetWritingEventEntity>();

    // List order is kept.
    int n = 0;
    const Json rich = enrich(PetHomeEntity().toJson(), n, "");
    const auto home = PetHomeEntity::fromJson(rich);
    ASSERT_EQ(home.goods.size(), 2);
    EXPECT_NE(home.goods[0], home.goods[1]);
    EXPECT_EQ(home.goods[0].toJson(), rich["goods"][0]);
}

namespace {

Json randomValue(std::mt19937 &rng)
{
    // Plain remainders of mt19937, whose sequence the standard fixes, keep the choice independent
    // of the library's distributions. The kinds cover wrong types, empty containers, a list
    // holding null, the largest qint64 and a text whose exponent exceeds a double's range.
    switch (rng() % 12) {
    case 0: return nullptr;
    case 1: return qint64(rng() % 2000) - 1000;
    case 2: return double(rng() % 10000) / 7.0 - 700.0;
    case 3: return "abc";
    case 4: return "12";
    case 5: return bool(rng() % 2);
    case 6: return Json::array();
    case 7: return Json::object();
    case 8: return Json::array({nullptr});
    case 9: return Json{{"x", 1}};
    case 10: return std::numeric_limits<qint64>::max();
    default: return "12.9e400";
    }
}

// Replaces (or removes) one value somewhere inside `root`.
void mutate(Json &root, std::mt19937 &rng)
{
    Json *at = &root;
    for (int depth = 0; depth < 6; ++depth) {
        // At a container with members, one chance in three ends the walk and replaces that
        // container whole; at depth 0 this is the document itself. Otherwise a leaf child is
        // changed, and a child container with members is changed or entered with even chances.
        if (!(at->is_object() || at->is_array()) || at->empty() || rng() % 3 == 0) break;
        const size_t index = rng() % at->size();
        Json *child = at->is_array() ? &(*at)[index] : &std::next(at->begin(), std::ptrdiff_t(index)).value();
        if (!(child->is_object() || child->is_array()) || child->empty() || rng() % 2 == 0) {
            // Removal is for object members alone, one time in five. The erased entry is what
            // child points to, so the function returns at once.
            if (at->is_object() && rng() % 5 == 0) {
                at->erase(std::next(at->begin(), std::ptrdiff_t(index)).key());
                return;
            }
            *child = randomValue(rng);
            return;
        }
        at = child;
    }
    *at = randomValue(rng);
}

} // namespace

TEST(PetRecordRoundTrip, MangledSnapshotsNeverCrashTheReader)
{
    int n = 0;
    const Json rich = enrich(PetHomeEntity().toJson(), n, "");
    std::mt19937 rng(20260105);
    int taken = 0;
    int refused = 0;
    testing::internal::CaptureStderr();
    for (int round = 0; round < 2000; ++round) {
        Json mangled = rich;
        const int mutations = 1 + int(rng() % 4);
        for (int i = 0; i < mutations; ++i) mutate(mangled, rng);
        // A refusal has to be a JsonRecordError; another exception type leaves the loop and fails
        // the test.
        try {
            const PetHomeEntity home = PetHomeEntity::fromJson(mangled);
            ++taken;
            // What is taken can be written and read back as it is.
            ASSERT_EQ(PetHomeEntity::fromJson(home.toJson()), home) << mangled.dump();
        } catch (const core::JsonRecordError &) {
            ++refused;
        }
    }
    testing::internal::GetCapturedStderr();
    // Both outcomes must be frequent, or the mutations would be too harsh or too mild to tell much
    // about the reader.
    EXPECT_GT(taken, 100);
    EXPECT_GT(refused, 100);
}

TEST(PetRecordRoundTrip, MangledSnapshotTextReadsAsItsDocument)
{
    // The cache's text reader gives the document reader's record or its error, whatever
    // was mangled.
    int n = 0;
    const Json rich = enrich(PetHomeEntity().toJson(), n, "");
    std::mt19937 rng(20261229);
    int direct = 0;
    testing::internal::CaptureStderr();
    for (int round = 0; round < 1000; ++round) {
        Json mangled = rich;
        const int mutations = 1 + int(rng() % 4);
        for (int i = 0; i < mutations; ++i) mutate(mangled, rng);
        const std::string text = mangled.dump();
        std::optional<PetHomeEntity> document;
        std::string documentError;
        try {
            document = PetHomeEntity::fromJson(Json::parse(text));
        } catch (const std::exception &e) {
            documentError = e.what();
        }
        try {
            const PetHomeEntity home = petHomeFromText(text);
            ASSERT_TRUE(document.has_value()) << text;
            ASSERT_EQ(home, *document) << text;
        } catch (const std::exception &e) {
            ASSERT_FALSE(document.has_value()) << text;
            // The messages must match word for word; the exception types are not compared.
            ASSERT_EQ(std::string(e.what()), documentError) << text;
        }
        // Counts the texts for which petHomeFromTextDirect itself gives a result; more than 100 of
        // the 1000 must do so.
        if (petHomeFromTextDirect(text)) ++direct;
    }
    testing::internal::GetCapturedStderr();
    EXPECT_GT(direct, 100);
}
