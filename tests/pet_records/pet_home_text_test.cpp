// The home read straight from its cached text gives what the document reader gives
// (the same record, or the same error) for every fixture: full and catalogue-size
// homes, every record kind, missing, extra, wrong-typed and repeated fields, nulls,
// escapes, numbers at their edges, and truncated or malformed text. Too deep a text is
// refused before either reader sees it.

#include "core/json/json_convert.h"
#include "entity/pet/pet_home_entity.h"
#include "entity/pet/pet_home_text.h"
#include "entity/pet/pet_journal_records.h"
#include "entity/pet/pet_social_records.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

using core::Json;

namespace {

// A home, or the text of the exception its read threw.
using PetTextOutcome = std::variant<PetHomeEntity, std::string>;

// Parses the text into a document and builds the record from it; this is the reference the other
// reader is measured against. Parse errors and record errors both end up as their message, so a
// failure can be compared like any other result.
PetTextOutcome petTextDocumentOutcome(const std::string &text)
{
    try {
        return PetHomeEntity::fromJson(Json::parse(text));
    } catch (const std::exception &e) {
        return std::string(e.what());
    }
}

// The same wrapping around petHomeFromText(), so that the two outcomes differ only if the readers
// do.
PetTextOutcome petTextDirectOutcome(const std::string &text)
{
    try {
        return petHomeFromText(text);
    } catch (const std::exception &e) {
        return std::string(e.what());
    }
}

// Every key of a default record given a value of its kind, every list two elements:
// all record kinds of the home, none at its default.
Json petTextFullHome()
{
    // Starting from a written default record brings in every key the record writes, so a field
    // added later joins the fixtures without an edit here.
    Json home = PetHomeEntity().toJson();
    // Counts every node visited, containers included, so texts and numbers differ from field to
    // field and a reader that mixed up two of them would be caught.
    int n = 0;
    // A std::function because the lambda calls itself; it captures by reference so that it can see
    // its own name and the shared counter.
    std::function<void(Json &)> fill = [&](Json &value) {
        ++n;
        if (value.is_object()) {
            for (auto it = value.begin(); it != value.end(); ++it) fill(it.value());
            return;
        }
        if (value.is_array()) {
            for (Json &e : value) fill(e);
            return;
        }
        // At node 3 a text becomes "值3", a fraction 3.25 and an integer 22. The float test has to
        // come before is_number(), which is true for floats as well. The quarter is exact in
        // binary, so it survives being written and read back. Nulls match no branch and stay null.
        if (value.is_string()) value = "值" + std::to_string(n);
        else if (value.is_boolean()) value = !value.get<bool>();
        else if (value.is_number_float()) value = n + 0.25;
        else if (value.is_number()) value = qint64(n) * 7 + 1;
    };
    const auto twice = [](const Json &element) { return Json::array({element, element}); };
    home["weeklyWriting"]["milestones"] = twice(PetKeepsakeRewardEntity().toJson());
    // Only the length and the integer kind of this list last: fill() below overwrites the three
    // numbers.
    home["weeklyWriting"]["dayWords"] = {620, -3, 0};
    home["pendingStory"]["choices"] = twice(PetStoryChoiceEntity().toJson());
    home["keepsakeRewards"] = twice(PetKeepsakeRewardEntity().toJson());
    home["upcomingGoals"] = twice(PetKeepsakeRewardEntity().toJson());
    home["storyChapters"] = twice(PetStoryChapterEntity().toJson());
    home["nests"] = twice(PetNestEntity().toJson());
    home["boardingPlans"] = twice(PetBoardingPlanEntity().toJson());
    home["outfits"] = twice(PetOutfitEntity().toJson());
    home["inventory"] = twice(PetItemEntity().toJson());
    home["goods"] = twice(PetItemEntity().toJson());
    home["history"] = twice(PetRecordEntity().toJson());
    // Runs after the lists are in place, since otherwise their elements would keep default values,
    // and before the lines below, whose chosen contents it would overwrite.
    fill(home);
    // fill() changes elements but adds none, so a list that is empty by default has to be given
    // its contents by hand.
    for (Json &reward : home["keepsakeRewards"]) reward["missingCodes"] = {"outfit_1", "nest_2"};
    home["progress"]["stages"] = {"初见", "相识"};
    // In these brace lists, a list made up of pairs that each start with a text becomes an object.
    // The value is therefore {"stage_1": 1761000000000, "deep": {"a": [1, 2.5, null, "x"]}},
    // free-form content with nesting and a null that has to come through unchanged.
    home["pet"]["milestones"] = {{"stage_1", 1761000000000LL}, {"deep", {{"a", {1, 2.5, nullptr, "x"}}}}};
    // Only the first entry gets this nested detail; the second keeps the detail of a default
    // record.
    home["history"][0]["detail"] = {{"gift", {{"from", "阿竹"}, {"count", 2}}}, {"ratio", 0.125}};
    return home;
}

// The full home with its catalogue lists some hundred elements long.
Json petTextCatalogueHome()
{
    Json home = petTextFullHome();
    // Six lists of 150 elements each, all copied from the first element of the full home's list.
    for (const char *key : {"goods", "outfits", "nests", "history", "storyChapters", "keepsakeRewards"}) {
        const Json element = home[key][0];
        Json list = Json::array();
        for (int i = 0; i < 150; ++i) {
            Json e = element;
            // The contains() checks are needed because operator[] on a mutable Json creates a
            // missing key, which would give some record kinds a field they do not have.
            if (e.contains("code")) e["code"] = "code_" + std::to_string(i);
            if (e.contains("id")) e["id"] = 9000 + i;
            list.push_back(e);
        }
        home[key] = list;
    }
    return home;
}

// Replaces one top-level field of the full home. Everything else stays valid, so whatever the
// readers do with the text comes down to that field.
std::string petTextWith(const char *key, const Json &value)
{
    Json home = petTextFullHome();
    home[key] = value;
    return home.dump();
}

// The same for a field inside pet, where a wrong type is handled differently from one at the top
// level.
std::string petTextWithPet(const char *key, const Json &value)
{
    Json home = petTextFullHome();
    home["pet"][key] = value;
    return home.dump();
}

// The brackets sit inside the outer object, so the text is depth + 1 levels deep: a depth of 1
// gives {"gold":3,"extra":[]}. Callers that want to land exactly on the limit therefore pass
// kMaxNesting - 1.
std::string petTextNested(int depth)
{
    return R"({"gold":3,"extra":)" + std::string(size_t(depth), '[') + std::string(size_t(depth), ']') + "}";
}

// One text for both readers. When direct is false, the text may still give a home by way of the
// parsed document, or may fail in both readers; the comparison of outcomes covers either case.
struct PetTextFixture {
    std::string name;
    std::string text;
    bool direct; // read without the document reader
};

std::vector<PetTextFixture> petTextFixtures()
{
    // Also the source of the truncated fixtures at the end. Their lengths run 1, 98, 195 and so
    // on, staying below the full size, so each of them lacks at least the closing brace and cannot
    // be read directly.
    const std::string full = petTextFullHome().dump();
    std::vector<PetTextFixture> fixtures = {
        {"empty object", "{}", true},
        {"full home", full, true},
        {"full home, indented", petTextFullHome().dump(2), true},
        {"catalogue home", petTextCatalogueHome().dump(), true},
        {"unknown keys of every kind", R"({"gold":4,"x":{"a":[1,{"b":null}],"c":"\u4e2d"},"y":[true,false,-0.5e-3],"pet":{"name":"团子","z":7,"milestones":{}}})", true},
        {"escapes and astral text", R"({"storyHint":"a\"b\\c\/d\b\f\n\r\t \u00e9\u4E2D\ud83d\ude00","pet":{"name":"😀","milestones":{}}})", true},
        {"numbers at their edges", R"({"gold":-9223372036854775808,"serverTime":9223372036854775807,"nextGoal":-0,"pet":{"health":1e2,"mood":-0.0,"satiety":7,"milestones":{}}})", true},
        {"null fields keep defaults", R"({"gold":null,"status":null,"pet":null,"goods":null,"rules":{"growthByTier":null},"weeklyWriting":null})", true},
        {"missing keys", R"({"goods":[{"id":1}],"history":[{"detail":{}}],"pet":{"milestones":{"a":1}}})", true},
        // Values the direct reader does not take as they stand: the record is read from its
        // parsed value.
        {"integer sent as text", petTextWith("gold", "12"), false},
        {"integer sent as hexadecimal text", petTextWith("gold", "0x1F"), false},
        {"integer sent as a fraction", petTextWith("gold", 12.75), false},
        {"integer beyond 64 bits", R"({"gold":18446744073709551615})", false},
        {"integer beyond 64 bits, signed", R"({"gold":-9223372036854775809})", false},
        {"text sent as a number", petTextWith("status", 5), false},
        {"text sent as an object", petTextWith("status", Json{{"a", 1}}), false},
        {"boolean sent as 1", petTextWithPet("health", true), true},
        {"pet boolean sent as 1", R"({"boarding":{"active":1}})", true},
        {"double sent as text", petTextWithPet("health", "86.5"), true},
        {"double too small for a double", R"({"pet":{"health":1e-400,"milestones":{}}})", true},
        {"nested record as text", petTextWith("pet", "x"), true},
        {"nested record as a list", petTextWith("rules", Json::array({1})), true},
        {"nested record with a bad list keeps its default", petTextWith("rules", Json{{"growthByTier", {1, "x"}}}), true},
        {"pet without milestones keeps the default pet", petTextWith("pet", Json{{"name", "团子"}}), true},
        {"pet with null milestones", petTextWith("pet", Json{{"milestones", nullptr}}), true},
        {"list element text converts", petTextWith("progress", Json{{"stages", {"a", 1, 2.5}}}), true},
        {"list element of numbers as text", R"({"weeklyWriting":{"dayWords":["12",3]}})", true},
        {"list that is not a list fails the home", petTextWith("goods", "none"), false},
        {"list with a null element fails the home", petTextWith("inventory", Json::array({Json{{"id", 1}}, nullptr})), false},
        {"list with a text element fails the home", petTextWith("outfits", Json::array({"x"})), false},
        {"history entry without detail fails the home", petTextWith("history", Json::array({Json{{"eventId", "e"}}})), false},
        {"history entry with text detail fails the home", petTextWith("history", Json::array({Json{{"detail", "d"}}})), false},
        {"element with a wrong-typed field", petTextWith("goods", Json::array({Json{{"id", "7"}, {"name", 3}}})), true},
        {"a key given twice", R"({"gold":1,"status":"healthy","gold":2})", false},
        {"a list given twice, the last one good", R"({"goods":"none","goods":[{"id":1}]})", false},
        {"a nested key given twice", R"({"pet":{"name":"a","name":"b","milestones":{}}})", true},
        {"not an object", "[1,2]", false},
        {"a number", "5", false},
        {"null", "null", false},
        {"byte order mark", "\xEF\xBB\xBF{\"gold\":3}", false},
        {"nested within the limit", petTextNested(core::JsonConvert::kMaxNesting - 1), true},
        // Text that is not JSON: the parser's own error.
        {"empty text", "", false},
        {"whitespace only", " \n\t", false},
        {"trailing comma", R"({"gold":1,})", false},
        {"trailing comma in a list", R"({"goods":[{"id":1},]})", false},
        {"text after the home", R"({"gold":1} x)", false},
        {"two homes", R"({}{})", false},
        {"single quotes", R"({'gold':1})", false},
        {"unquoted key", R"({gold:1})", false},
        {"leading zero", R"({"gold":01})", false},
        {"bare fraction", R"({"gold":.5})", false},
        {"exponent without digits", R"({"pet":{"health":1e,"milestones":{}}})", false},
        {"number beyond a double", R"({"pet":{"health":1e400,"milestones":{}}})", false},
        {"integer beyond a double in an unknown key", "{\"x\":1" + std::string(400, '0') + "}", false},
        {"control character in text", "{\"status\":\"a\x01\"}", false},
        {"invalid UTF-8", "{\"status\":\"a\xC3\x28\"}", false},
        {"overlong UTF-8", "{\"status\":\"\xC0\xAF\"}", false},
        {"encoded surrogate", "{\"status\":\"\xED\xA0\x80\"}", false},
        {"lone high surrogate", R"({"status":"\ud800"})", false},
        {"lone low surrogate", R"({"status":"\udc00x"})", false},
        {"bad escape", R"({"status":"\x"})", false},
        {"short unicode escape", R"({"status":"\u12"})", false},
        {"misspelt literal", R"({"boarding":{"active":tru}})", false},
        {"comment", R"({"gold":1 /* c */})", false},
    };
    // Truncated at many points, in strings, numbers and between tokens.
    for (size_t cut = 1; cut < full.size(); cut += 97)
        fixtures.push_back({"cut at " + std::to_string(cut), full.substr(0, cut), false});
    return fixtures;
}

} // namespace

// Compares the keys the text reader knows for each record kind with the keys in that record's own
// descriptor. A field added to a record but not to the text reader fails here by name, even if no
// fixture happens to use it.
TEST(PetHomeText, EveryRecordKindHasTheKeysOfItsDescriptor)
{
    const QHash<QString, QStringList> keys = petHomeTextReaderKeys();
    // An ASSERT in a lambda leaves only the lambda, so a missing kind is reported and the kinds
    // after it are still checked.
    const auto expectKeys = [&keys](const char *name, const QStringList &descriptor) {
        ASSERT_TRUE(keys.contains(QString::fromUtf8(name))) << name;
        // Compares lists, so the order of the keys has to agree as well as their names.
        EXPECT_EQ(keys.value(QString::fromUtf8(name)), descriptor) << name;
    };
    expectKeys(PetHomeEntity::jsonTypeName, PetHomeEntity::jsonFields().keys());
    expectKeys(PetItemEntity::jsonTypeName, PetItemEntity::jsonFields().keys());
    expectKeys(PetOutfitEntity::jsonTypeName, PetOutfitEntity::jsonFields().keys());
    expectKeys(PetEquipmentEntity::jsonTypeName, PetEquipmentEntity::jsonFields().keys());
    expectKeys(PetNestEntity::jsonTypeName, PetNestEntity::jsonFields().keys());
    expectKeys(PetNestSelectionEntity::jsonTypeName, PetNestSelectionEntity::jsonFields().keys());
    expectKeys(PetKeepsakeRewardEntity::jsonTypeName, PetKeepsakeRewardEntity::jsonFields().keys());
    expectKeys(PetStoryChapterEntity::jsonTypeName, PetStoryChapterEntity::jsonFields().keys());
    expectKeys(PetRecordEntity::jsonTypeName, PetRecordEntity::jsonFields().keys());
    expectKeys(PetSocialSummaryEntity::jsonTypeName, PetSocialSummaryEntity::jsonFields().keys());
    expectKeys(PetStateEntity::jsonTypeName, PetStateEntity::jsonFields().keys());
    expectKeys(PetRulesEntity::jsonTypeName, PetRulesEntity::jsonFields().keys());
    expectKeys(PetProgressEntity::jsonTypeName, PetProgressEntity::jsonFields().keys());
    expectKeys(PetWeeklyWritingEntity::jsonTypeName, PetWeeklyWritingEntity::jsonFields().keys());
    expectKeys(PetBoardingEntity::jsonTypeName, PetBoardingEntity::jsonFields().keys());
    expectKeys(PetBoardingPlanEntity::jsonTypeName, PetBoardingPlanEntity::jsonFields().keys());
    expectKeys(PetStoryChoiceEntity::jsonTypeName, PetStoryChoiceEntity::jsonFields().keys());
    expectKeys(PetStoryEntity::jsonTypeName, PetStoryEntity::jsonFields().keys());
    // Equals the number of calls above. A kind added to the text reader alone would pass all of
    // them and be noticed only here; raise the number together with a new call.
    EXPECT_EQ(keys.size(), 18);
}

TEST(PetHomeText, ReadsAsTheDocumentReaderDoes)
{
    // Whatever is written to stderr during the many failing fixtures is collected and dropped
    // after the loop, which keeps it out of the test output.
    testing::internal::CaptureStderr();
    for (const PetTextFixture &f : petTextFixtures()) {
        const PetTextOutcome document = petTextDocumentOutcome(f.text);
        const PetTextOutcome direct = petTextDirectOutcome(f.text);
        // Index 0 is a home and 1 an error text. This must be an ASSERT, because std::get on the
        // alternative not held throws and would hide which fixture went wrong.
        ASSERT_EQ(direct.index(), document.index()) << f.name;
        if (document.index() == 0) {
            EXPECT_EQ(std::get<0>(direct), std::get<0>(document)) << f.name;
            // Equal records write equal text: nothing compares equal by accident.
            EXPECT_EQ(std::get<0>(direct).toJson().dump(), std::get<0>(document).toJson().dump()) << f.name;
        } else {
            // The wording must match too, so a caller sees the same message whichever way the text
            // was read.
            EXPECT_EQ(std::get<1>(direct), std::get<1>(document)) << f.name;
        }
        // Agreement alone does not show that the direct path works: petHomeFromText() gives the
        // right home through the document as well, so a direct reader that always gave up would
        // pass the checks above. This pins down which texts it takes by itself.
        EXPECT_EQ(petHomeFromTextDirect(f.text).has_value(), f.direct) << f.name;
    }
    testing::internal::GetCapturedStderr();
}

TEST(PetHomeText, ReadsEveryFieldOfAFullHome)
{
    const Json full = petTextFullHome();
    const PetHomeEntity home = petHomeFromText(full.dump());
    // A field the reader skipped would come back with its default, and the full home gives its
    // fields other values, so a loss shows up as a difference here.
    EXPECT_EQ(home.toJson(), full);
    EXPECT_EQ(home.goods.size(), 2);
    EXPECT_EQ(home.pet.milestones, full["pet"]["milestones"]);
    // Compared as text because Json equality treats 1 and 1.0 as equal; the dump also shows
    // whether a number kept its kind.
    EXPECT_EQ(home.history[0].detail.dump(), full["history"][0]["detail"].dump());
    const PetHomeEntity escaped = petHomeFromText(R"({"storyHint":"a\n\u4e2d\ud83d\ude00"})");
    EXPECT_EQ(escaped.storyHint, QString::fromUtf8("a\n中😀"));
}

TEST(PetHomeText, TooDeepATextIsRefused)
{
    // With the outer object this is kMaxNesting + 2 levels, over the limit yet shallow enough for
    // the parser to handle without trouble.
    const std::string deep = petTextNested(core::JsonConvert::kMaxNesting + 1);
    // The document reader would take it; the cache reader refuses it before any reader
    // recurses through it.
    EXPECT_NO_THROW(PetHomeEntity::fromJson(Json::parse(deep)));
    EXPECT_THROW(petHomeFromText(deep), core::JsonRecordError);
    // At this depth a reader that recursed first could exhaust the stack and end the process
    // instead of throwing, so the depth has to be checked beforehand.
    EXPECT_THROW(petHomeFromText(petTextNested(100000)), core::JsonRecordError);
    // The deepest text still accepted, exactly kMaxNesting levels. Reading 3 for gold shows that
    // the home was really read and not replaced by a default.
    EXPECT_EQ(petHomeFromText(petTextNested(core::JsonConvert::kMaxNesting - 1)).gold, 3);
}
