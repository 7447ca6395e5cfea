// The learning records: loose scalars, strict lists, toJson of an empty record, the
// registry by name, and the small texts the learning views share.

#include "entity/learning/learning_entities.h"
#include "entity/learning/learning_texts.h"

#include "core/json/json_fields.h"

#include <gtest/gtest.h>

#include <any>

namespace {

using core::Json;

// Feeds small hand-written JSON texts to the learning records and checks what comes out. The
// records read scalars loosely, so a bad value only leaves its field absent, while a malformed
// list throws and takes the enclosing record with it. Writing goes the other way through toJson,
// whose key order is compared with jsonFields(). The converter wraps the same reading by record
// name or type and turns a failure into an empty result. The last test needs no JSON and checks
// the shared text helpers from tables of inputs.
TEST(LearningRecords, ScalarsConvertLooselyAndTheFlagIsTrueOnlyForOneOrTrue)
{
    // Each field arrives in the wrong JSON type: the text "12" becomes the number 12, 3.9 loses
    // its fraction and becomes 3, and the number 7 becomes the text "7".
    const auto channel = LearningChannelEntity::fromJson(Json::parse(R"({"id":"12","sort":3.9,"channelName":7})"));
    EXPECT_EQ(channel.id, 12);
    EXPECT_EQ(channel.sort, 3);
    EXPECT_EQ(channel.channelName, QStringLiteral("7"));

    const auto article = LearningArticleSummaryEntity::fromJson(Json::parse(R"({"title":5})"));
    EXPECT_EQ(article.title, QStringLiteral("5"));

    // An optional flag keeps three outcomes apart: true, false and not given.
    struct Case {
        const char *json;
        std::optional<bool> favorited;
    };
    // Text is compared with its case, so "true" gives true but "TRUE" gives false, as does any
    // other text tried here, such as "x". Null and a missing key both give no value rather than
    // false.
    for (const Case &c : {Case{R"({"favorited":"1"})", true}, Case{R"({"favorited":"true"})", true},
                          Case{R"({"favorited":true})", true}, Case{R"({"favorited":1})", true},
                          Case{R"({"favorited":"0"})", false}, Case{R"({"favorited":"x"})", false},
                          Case{R"({"favorited":"TRUE"})", false}, Case{R"({"favorited":null})", std::nullopt},
                          Case{R"({})", std::nullopt}}) {
        // Both records run through the same table, so the flag cannot drift apart between search
        // results and book summaries.
        EXPECT_EQ(LearningSearchResultEntity::fromJson(Json::parse(c.json)).favorited, c.favorited) << c.json;
        EXPECT_EQ(LearningBookSummaryEntity::fromJson(Json::parse(c.json)).favorited, c.favorited) << c.json;
    }
    // Something that does not convert leaves the field absent, never fails the record.
    const auto banner = LearningBannerEntity::fromJson(Json::parse(R"({"id":"abc","targetId":[1],"title":{"a":1}})"));
    // Neither "abc" nor the list [1] reads as a number, so both ids stay absent and fromJson still
    // returns a record.
    EXPECT_FALSE(banner.id);
    EXPECT_FALSE(banner.targetId);
}

TEST(LearningRecords, ListsAreStrictAndAMissingListStaysAbsent)
{
    const auto section = LearningSectionEntity::fromJson(Json::parse(R"({"id":1,"sectionCode":"writing"})"));
    EXPECT_FALSE(section.channels) << "no channels key: absent, which the screens read as empty";
    EXPECT_FALSE(LearningSectionEntity::fromJson(Json::parse(R"({"channels":null})")).channels);
    // An empty list is a value of its own and must not collapse into the absent state that null
    // and a missing key give.
    EXPECT_EQ(LearningSectionEntity::fromJson(Json::parse(R"({"channels":[]})")).channels, QList<LearningChannelEntity>{});

    const auto home = LearningHomeEntity::fromJson(Json::parse(R"({
        "banners":[{"id":1,"title":"开课"}],
        "sections":[{"id":1,"sectionCode":"writing","channels":[{"id":"2","channelName":"人物"}]}],
        "latestSections":[{"sectionCode":"writing","articles":[{"id":9,"title":"开头"}]}],
        "favoriteCount":"3"})"));
    // The optionals are asserted before they are dereferenced; a failed ASSERT leaves the test,
    // where an EXPECT would go on into an empty optional.
    ASSERT_TRUE(home.sections);
    ASSERT_TRUE(home.sections->first().channels);
    // The loose scalar rule also holds inside nested lists: the channel id is sent as "2" and read
    // as 2.
    EXPECT_EQ(home.sections->first().channels->first().id, 2);
    ASSERT_TRUE(home.latestSections);
    EXPECT_EQ(home.latestSections->first().articles->first().title, QStringLiteral("开头"));
    EXPECT_EQ(home.favoriteCount, 3);
    EXPECT_EQ(LearningHomeEntity::fromJson(home.toJson()), home) << "toJson reads back to the same record";

    // Each of these fails the whole home.
    for (const char *bad : {
             R"({"sections":[{"channels":{"id":1}}]})",  // channels as an object
             R"({"banners":[{"id":1},null]})",           // a null banner
             R"({"banners":{"id":1}})",                  // banners as an object
             R"({"banners":"x"})",                        // banners as text
             R"({"latestSections":[7]})",                 // an element that is not an object
             R"({"latestSections":[{"articles":[null]}]})", // a null two levels down
         }) {
        // The error from an inner list passes through the outer records unchanged, so a caller
        // sees one exception type whatever the depth and gets no half-filled home.
        EXPECT_THROW(LearningHomeEntity::fromJson(Json::parse(bad)), core::JsonListError) << bad;
    }
}

TEST(LearningRecords, ToJsonOfAnEmptyRecordWritesEveryKeyAsNullInOrder)
{
    // Comparing the dumped text pins the key order as well as the nulls; comparing parsed values
    // might let a reordering through.
    EXPECT_EQ(LearningHomeEntity::fromJson(Json::object()).toJson().dump(),
              R"({"banners":null,"sections":null,"latestSections":null,"favoriteCount":null})");
    EXPECT_EQ(LearningChannelEntity::fromJson(Json::object()).toJson().dump(),
              R"({"id":null,"sectionId":null,"channelName":null,"description":null,"sort":null})");
    // Stops at the first value that is not null, then compares the collected names as a list, so a
    // missing, extra or reordered key fails as surely as a wrong value.
    auto allNull = [](const Json &json, const QStringList &keys) {
        QStringList seen;
        for (auto it = json.begin(); it != json.end(); ++it) {
            if (!it->is_null()) return false;
            seen << QString::fromStdString(it.key());
        }
        return seen == keys;
    };
    EXPECT_TRUE(allNull(LearningSectionEntity{}.toJson(), LearningSectionEntity::jsonFields().keys()));
    // Both sides of the comparison above come from the record's own field table, so a field
    // dropped from it could vanish from both unnoticed. The fixed count catches that, and must be
    // changed when a field is added.
    EXPECT_EQ(LearningSectionEntity::jsonFields().keys().size(), 9);
    EXPECT_TRUE(allNull(LearningBannerEntity{}.toJson(), LearningBannerEntity::jsonFields().keys()));
    EXPECT_TRUE(allNull(LearningSectionArticlesEntity{}.toJson(), LearningSectionArticlesEntity::jsonFields().keys()));
    EXPECT_TRUE(allNull(LearningSearchResultEntity{}.toJson(), LearningSearchResultEntity::jsonFields().keys()));
    EXPECT_EQ(LearningSearchResultEntity::jsonFields().keys().size(), 17);
    EXPECT_TRUE(allNull(LearningArticleDetailEntity{}.toJson(), LearningArticleDetailEntity::jsonFields().keys()));
    EXPECT_EQ(LearningArticleDetailEntity::jsonFields().keys().last(), QStringLiteral("contentHtml"));
}

TEST(LearningRecords, EveryRecordConvertsThroughTheConverterByItsName)
{
    const auto &registry = core::JsonConvertClassCollection::instance();
    for (const char *name :
         {"LearningChannelEntity", "LearningSectionEntity", "LearningBannerEntity", "LearningArticleSummaryEntity",
          "LearningArticleDetailEntity", "LearningSectionArticlesEntity", "LearningHomeEntity",
          "LearningBookSummaryEntity", "LearningFavoriteEntity", "LearningSearchResultEntity"}) {
        // Asserted before the lookup below, so an unregistered name ends the test with that name
        // in the message instead of calling through a missing entry.
        ASSERT_TRUE(registry.containsKey(QString::fromLatin1(name))) << name;
        // Some of these records have no id key, the home among them, so this also shows that an
        // unknown key does not stop a conversion.
        EXPECT_TRUE(registry[QString::fromLatin1(name)](Json::parse(R"({"id":1})")).has_value()) << name;
    }
    const auto home = core::JsonConvert::convert<LearningHomeEntity>(Json::parse(R"({"favoriteCount":2})"));
    ASSERT_TRUE(home);
    EXPECT_EQ(home->favoriteCount, 2);
    // Called directly, fromJson throws for this null banner; the converter gives an empty optional
    // instead, so its callers test the result rather than catch.
    EXPECT_FALSE(core::JsonConvert::convert<LearningHomeEntity>(Json::parse(R"({"banners":[null]})")))
        << "a failing record converts to none";
    EXPECT_FALSE(core::JsonConvert::convert<LearningChannelEntity>(Json::parse("[1]"))) << "not a map";
}

TEST(LearningTexts, JumpTargetMetaAndSummaryTables)
{
    struct Jump {
        QString text;
        int pages;
        std::optional<int> target;
    };
    // Numbers outside the range move to the nearest page: "7" of 5 gives 5, "0" and "-4" give 1.
    // Surrounding spaces are ignored, while empty text, letters and fractions give no target. With
    // 0 pages there is nowhere to go, so even "3" gives none. Twenty nines overflow a 64-bit
    // integer and must still count as a large number, giving the last page, 8.
    for (const Jump &j : {Jump{"7", 5, 5}, Jump{"0", 5, 1}, Jump{"3", 5, 3}, Jump{" 2 ", 5, 2}, Jump{"", 5, {}},
                          Jump{"abc", 5, {}}, Jump{"2.5", 5, {}}, Jump{"3", 0, {}}, Jump{QString(20, u'9'), 8, 8},
                          Jump{"-4", 5, 1}}) {
        EXPECT_EQ(learningPagerJumpTarget(j.text, j.pages), j.target) << j.text.toStdString() << " of " << j.pages;
    }
    // A channel name made only of spaces counts as missing, and with no date either the fallback
    // text appears. When one part is missing the other stands alone, without the separator.
    EXPECT_EQ(learningArticleMetaText(QStringLiteral("  "), std::nullopt), QStringLiteral("独立文章"));
    EXPECT_EQ(learningArticleMetaText(QString(), QStringLiteral("2026-11-02")), QStringLiteral("2026-11-02"));
    EXPECT_EQ(learningArticleMetaText(QStringLiteral(" 人物 "), QStringLiteral("2026-11-02")),
              QStringLiteral("人物 · 2026-11-02"));
    // Blank and absent summaries share one placeholder; real text is trimmed before it is shown.
    EXPECT_EQ(learningBookSummaryText(QStringLiteral("   ")), QStringLiteral("暂无简介~"));
    EXPECT_EQ(learningBookSummaryText(std::nullopt), QStringLiteral("暂无简介~"));
    EXPECT_EQ(learningBookSummaryText(QStringLiteral(" 十讲 ")), QStringLiteral("十讲"));
}

} // namespace
