// The youth records: defaults, the converter's loose scalars, strict lists, the clean-up
// steps, route parameters, toJson, the registry by name, and a seeded mutation loop over
// fixture replies that may fail only through the list rule.

#include "entity/youth_home/youth_activity_field_entity.h"
#include "entity/youth_home/youth_claim_result_entity.h"
#include "entity/youth_home/youth_content_detail_entity.h"
#include "entity/youth_home/youth_credential_entity.h"
#include "entity/youth_home/youth_home_entity.h"
#include "entity/youth_home/youth_notification_entity.h"
#include "entity/youth_home/youth_region_catalog_entity.h"
#include "entity/youth_home/youth_registration_result_entity.h"
#include "entity/youth_home/youth_right_detail_entity.h"
#include "entity/youth_home/youth_search_result_entity.h"
#include "entity/youth_home/youth_venue_detail_entity.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <random>

namespace {

using core::Json;

Json parse(const char *text)
{
    return Json::parse(text);
}

TEST(YouthRecords, AnEmptyMapGivesTheDefaults)
{
    const auto home = YouthHomeEntity::fromJson(Json::object());
    EXPECT_EQ(home.title, QStringLiteral("青年之家"));
    EXPECT_EQ(home.slogan, QStringLiteral("凝聚青年 服务青年"));
    EXPECT_TRUE(home.banners.isEmpty());
    const auto regions = YouthRegionCatalogEntity::fromJson(Json::object());
    EXPECT_EQ(regions.nationalCode, QStringLiteral("CN"));
    EXPECT_EQ(regions.nationalName, QStringLiteral("全国"));
    const auto detail = YouthContentDetailEntity::fromJson(Json::object());
    // Defaults are not simply false and 0: a right cannot be passed on and the limit is 1 per user
    // unless the reply says otherwise. Values that may be unknown stay empty optionals, so a page
    // can tell them from a real 0.
    EXPECT_TRUE(detail.nonTransferable);
    EXPECT_EQ(detail.perUserLimit, 1);
    EXPECT_FALSE(detail.pointsValue) << "absent, not 0";
    EXPECT_FALSE(detail.applicablePeople);
    EXPECT_FALSE(detail.userPoints);
    const auto right = YouthRightDetailEntity::fromJson(Json::object());
    EXPECT_TRUE(right.nonTransferable);
    EXPECT_FALSE(right.credentialAvailable);
    EXPECT_FALSE(right.rightId);
    EXPECT_FALSE(right.registrationId);
    const auto registration = YouthRegistrationResultEntity::fromJson(Json::object());
    EXPECT_FALSE(registration.rightId);
    EXPECT_FALSE(registration.pointsBalance);
    const auto search = YouthSearchResultEntity::fromJson(Json::object());
    // An empty reply describes the first page, with pages counted from 1.
    EXPECT_EQ(search.page, 1);
    EXPECT_EQ(search.pageSize, 8);
    EXPECT_TRUE(search.isEmpty());
    EXPECT_FALSE(YouthClaimResultEntity::fromJson(Json::object()).pointsBalance);
}

TEST(YouthRecords, ScalarsFollowTheConverter)
{
    struct IdCase {
        const char *json;
        qint64 id;
    };
    // Ids may come as text or as a number. A fraction is cut off and not rounded, so 42.9 gives
    // 42, while unreadable text and null both give 0.
    for (const IdCase &c : {IdCase{R"({"id":"42"})", 42}, IdCase{R"({"id":42.0})", 42}, IdCase{R"({"id":42.9})", 42},
                            IdCase{R"({"id":"abc"})", 0}, IdCase{R"({"id":null})", 0}})
        EXPECT_EQ(YouthContentSummaryEntity::fromJson(parse(c.json)).id, c.id) << c.json;

    struct FlagCase {
        const char *json;
        bool official;
    };
    // Only true itself, the number 1 and the exact lower-case text "true" count as set; other
    // spellings read as false and raise no error.
    for (const FlagCase &c : {FlagCase{R"({"official":"yes"})", false}, FlagCase{R"({"official":1})", true},
                              FlagCase{R"({"official":"true"})", true}, FlagCase{R"({"official":"TRUE"})", false},
                              FlagCase{R"({"official":true})", true}})
        EXPECT_EQ(YouthVenueSummaryEntity::fromJson(parse(c.json)).official, c.official) << c.json;
    EXPECT_FALSE(YouthContentDetailEntity::fromJson(parse(R"({"nonTransferable":"TRUE"})")).nonTransferable)
        << "a present but unrecognised value gives false, not the default";
    EXPECT_EQ(YouthContentDetailEntity::fromJson(parse(R"({"title":12})")).title, QStringLiteral("12"));

    const auto read = YouthNotificationEntity::fromJson(parse(R"({"readAt":"2024-03-01T10:00:00Z"})"));
    ASSERT_TRUE(read.readAt);
    // QDateTime compares moments in time, so this holds in whatever zone the reader returns the
    // value.
    EXPECT_EQ(*read.readAt, QDateTime(QDate(2024, 3, 1), QTime(10, 0), QTimeZone::utc()));
    EXPECT_FALSE(YouthNotificationEntity::fromJson(parse(R"({"readAt":"昨天"})")).readAt) << "unreadable: unread";
    const auto local = YouthNotificationEntity::fromJson(parse(R"({"createdAt":"2024-03-01T10:00:00"})"));
    ASSERT_TRUE(local.createdAt);
    // The zone is checked through the time spec, because 10:00 without a zone is a different
    // moment from 10:00 UTC on most machines.
    EXPECT_EQ(local.createdAt->timeSpec(), Qt::LocalTime) << "no zone: local time";

    const auto field = YouthActivityFieldEntity::fromJson(parse(R"({"required":1,"fieldType":"signature","minLength":null})"));
    EXPECT_TRUE(field.required);
    EXPECT_EQ(field.fieldType, QStringLiteral("signature")) << "an unknown kind is kept as text";
    EXPECT_FALSE(field.minLength);
    const auto result = YouthRegistrationResultEntity::fromJson(parse(R"({"rightId":"15","pointsBalance":0})"));
    // Comparing an optional with a number is false when it is empty, so this line needs no
    // separate check, unlike the dereference two lines down.
    EXPECT_EQ(result.rightId, 15);
    ASSERT_TRUE(result.pointsBalance) << "0 is a balance";
    EXPECT_EQ(*result.pointsBalance, 0);
}

TEST(YouthRecords, ListsAreStrictAndCleanedUp)
{
    const auto venue = YouthVenueDetailEntity::fromJson(parse(
        R"({"facilityTags":["a",""," ","b",7],"customTags":["b","","c"," a "],"albumResourceKeys":["k1","  "],"activities":null})"));
    // Blank entries are dropped, the number 7 becomes text and the order stays. A null list, as
    // for the activities, reads as empty and is not an error.
    EXPECT_EQ(venue.facilityTags, (QStringList{"a", "b", "7"}));
    // Trimming only decides whether an entry is blank; the entry itself is stored as it came, so "
    // a " keeps its spaces.
    EXPECT_EQ(venue.customTags, (QStringList{"b", "c", " a "})) << "kept untrimmed";
    EXPECT_EQ(venue.albumResourceKeys, QStringList{"k1"});
    EXPECT_TRUE(venue.activities.isEmpty());
    // The facility tags come first and the custom ones follow, with blanks left out and b, present
    // in both lists, shown once.
    EXPECT_EQ(YouthVenueDetailEntity::fromJson(parse(R"({"facilityTags":["a","b"],"customTags":["b",""," ","c"]})")).displayTags(),
              (QStringList{"a", "b", "c"}));
    EXPECT_EQ(YouthActivityFieldEntity::fromJson(parse(R"({"options":["a","","b"]})")).options, (QStringList{"a", "b"}));
    EXPECT_EQ(YouthContentDetailEntity::fromJson(parse(R"({"albumResourceKeys":["x","\t"]})")).albumResourceKeys, QStringList{"x"});

    // Nested records run their full reader, clean-up included.
    const auto search = YouthSearchResultEntity::fromJson(parse(R"({"venues":[{"id":"3","facilityTags":["","wifi"]}]})"));
    ASSERT_EQ(search.venues.size(), 1);
    EXPECT_EQ(search.venues.first().id, 3);
    EXPECT_EQ(search.venues.first().facilityTags, QStringList{"wifi"});
    EXPECT_FALSE(search.isEmpty());

    // One bad entry fails the whole record, even beside good ones: a null entry, text where a list
    // belongs, or a number where a record belongs. A number is accepted only in a list of texts,
    // like the 7 above.
    for (const char *bad : {R"({"facilityTags":[null]})", R"({"services":[{}],"vouchers":"x"})", R"({"services":[1]})",
                            R"({"activities":[{"id":1},null]})"}) {
        EXPECT_THROW(YouthVenueDetailEntity::fromJson(parse(bad)), core::JsonListError) << bad;
    }
    // An object is not taken as a list of one. A missing list, on the next line, is simply empty.
    EXPECT_THROW(YouthHomeEntity::fromJson(parse(R"({"banners":{"title":"x"}})")), core::JsonListError);
    EXPECT_TRUE(YouthHomeEntity::fromJson(parse(R"({"title":"家"})")).banners.isEmpty());
    EXPECT_THROW(YouthRegionCatalogEntity::fromJson(parse(R"({"provinces":[{"cities":[{"districts":"x"}]}]})")),
                 core::JsonListError)
        << "a bad list three levels down fails the catalogue";
}

TEST(YouthRecords, RouteParametersFromAnObjectOrItsText)
{
    struct Case {
        const char *json;
        Json params;
    };
    const Json twelve = parse(R"({"rightId":12})");
    // The parameters may arrive as an object or as its JSON text, with spaces around it allowed.
    // Anything else, such as an array, a number or unreadable text, gives an empty object; this
    // field never throws the way the lists do.
    const Case cases[] = {
        {R"({"routeParamsJson":{"rightId":12}})", twelve},
        {R"({"routeParamsJson":" {\"rightId\":12} "})", twelve},
        {R"({"routeParamsJson":"not json"})", Json::object()},
        {R"({"routeParamsJson":"[1,2]"})", Json::object()},
        {R"({"routeParamsJson":""})", Json::object()},
        {R"({"routeParamsJson":7})", Json::object()},
        {R"({})", Json::object()},
    };
    for (const Case &c : cases) EXPECT_EQ(YouthNotificationEntity::fromJson(parse(c.json)).routeParams, c.params) << c.json;
    const auto fromObject = YouthNotificationEntity::fromJson(parse(R"({"routeParamsJson":{"rightId":12}})"));
    // When an object arrives, its compact text is stored as well, so both forms are filled
    // whichever one was sent.
    EXPECT_EQ(fromObject.routeParamsJson, QStringLiteral(R"({"rightId":12})"));
    EXPECT_FALSE(fromObject.toJson().contains("routeParams")) << "derived values are not written";
}

TEST(YouthRecords, ToJsonWritesEveryFieldAndEveryRecordConvertsByName)
{
    auto detail = YouthContentDetailEntity::fromJson(parse(R"({"id":5,"eventStartAt":"2024-03-01T10:00:00Z"})"));
    const Json json = detail.toJson();
    EXPECT_TRUE(json.at("pointsValue").is_null());
    // Dates are written with milliseconds even when the reply had none. The reader must accept
    // that form too, or the round trip below would fail.
    EXPECT_EQ(json.at("eventStartAt"), "2024-03-01T10:00:00.000Z");
    EXPECT_TRUE(json.at("signupStartAt").is_null());
    EXPECT_EQ(json.at("perUserLimit"), 1);
    EXPECT_EQ(json.at("nonTransferable"), true);
    EXPECT_FALSE(json.contains("isActivity"));
    // The keys keep the order in which they are written. Sorted ones would put albumResourceKeys
    // ahead of id.
    EXPECT_EQ(QString::fromStdString(json.begin().key()), QStringLiteral("id"));
    // The count is fixed on purpose of the check: adding or removing a field changes it, so this
    // number has to be changed along with the record.
    EXPECT_EQ(YouthContentDetailEntity::jsonFields().keys().size(), 45);
    EXPECT_EQ(YouthContentDetailEntity::fromJson(json), detail) << "toJson reads back to the same record";

    const auto &registry = core::JsonConvertClassCollection::instance();
    // The registry is looked up by class name at run time, so a record that was never registered
    // shows up here and not at compile time. Each one must also convert from an empty object,
    // which means that no field may be required.
    for (const char *name :
         {"YouthHomeEntity", "YouthHomeBannerEntity", "YouthContentTabEntity", "YouthVenueTypeEntity",
          "YouthContentSummaryEntity", "YouthContentDetailEntity", "YouthVenueSummaryEntity", "YouthSearchResultEntity",
          "YouthRegionCatalogEntity", "YouthProvinceEntity", "YouthCityEntity", "YouthDistrictEntity",
          "YouthNotificationEntity", "YouthVenueDetailEntity", "YouthRightItemEntity", "YouthRightDetailEntity",
          "YouthCredentialEntity", "YouthActivityFieldEntity", "YouthRegistrationResultEntity", "YouthClaimResultEntity"}) {
        ASSERT_TRUE(registry.containsKey(QString::fromLatin1(name))) << name;
        EXPECT_TRUE(registry[QString::fromLatin1(name)](Json::object()).has_value()) << name;
    }
    // This goes through the generic converter and not through fromJson. Both answers are derived,
    // one from contentType and the other from acquisitionType.
    const auto converted = core::JsonConvert::convert<YouthContentDetailEntity>(parse(R"({"contentType":"activity","acquisitionType":"free"})"));
    ASSERT_TRUE(converted);
    EXPECT_TRUE(converted->isActivity());
    EXPECT_TRUE(converted->isFree());
}

TEST(YouthRecords, MangledRepliesFailOnlyThroughTheListRule)
{
    const QList<Json> replies{
        parse(R"({"title":"青年之家","banners":[{"recommendationId":1,"contentId":2,"title":"活动"}],"venueTypes":[{"id":1,"typeName":"书屋"}],"contentTabs":[{"contentType":"service","title":"服务"}]})"),
        parse(R"({"id":9,"venueName":"青年书屋","facilityTags":["wifi","空调"],"customTags":["安静"],"services":[{"id":1,"title":"借书"}],"vouchers":[],"activities":[{"id":2,"eventStartAt":"2024-03-01T10:00:00Z"}]})"),
        parse(R"({"keyword":"书","page":1,"hasMore":true,"venues":[{"id":1}],"services":[{"id":2}],"vouchers":[],"activities":[]})"),
        parse(R"({"provinces":[{"provinceCode":"33","cities":[{"cityCode":"3301","districts":[{"districtCode":"330106"}]}]}]})"),
    };
    // The fixed seed gives the same edits on each run, so a failure can be repeated. The draws use
    // plain remainders because the standard fixes the output of mt19937 but not that of its
    // distributions.
    std::mt19937 random(195);
    // The mix holds each JSON type, two lists that break the rule for records, and one valid list
    // of records.
    const QList<Json> replacements{Json(), Json("x"), Json(7), Json(1.5), Json::array(), Json::object(), Json(true),
                                   parse("[null]"), parse("[1]"), parse(R"([{"id":1}])")};
    int failures = 0;
    for (int round = 0; round < 2000; ++round) {
        // A copy is edited, so the sample replies stay intact for later rounds.
        Json reply = replies[random() % replies.size()];
        // Retype, null or drop a key at any depth.
        for (int edit = 0; edit < 3; ++edit) {
            Json *node = &reply;
            // At each non-empty container the walk goes one level deeper two times out of three
            // and otherwise stops there. The check for emptiness also keeps the remainder below
            // from dividing by 0.
            while ((node->is_object() || node->is_array()) && !node->empty() && random() % 3 != 0) {
                auto it = node->begin();
                std::advance(it, random() % node->size());
                node = &*it;
            }
            // One time in four the first key of a non-empty object is removed; otherwise the
            // chosen node is replaced. The walk may stop at the root, so the whole reply can turn
            // into a number, a list or null.
            if (random() % 4 == 0 && node->is_object() && !node->empty()) node->erase(node->begin());
            else *node = replacements[random() % replacements.size()];
        }
        // Each reply goes through the readers whatever shape it was made for. The first list error
        // ends the round, so a round adds at most 1 to the count.
        try {
            (void)YouthHomeEntity::fromJson(reply);
            (void)YouthVenueDetailEntity::fromJson(reply);
            (void)YouthSearchResultEntity::fromJson(reply);
            (void)YouthRegionCatalogEntity::fromJson(reply);
            (void)YouthNotificationEntity::fromJson(reply);
        } catch (const core::JsonListError &) {
            ++failures;
        }
        // Anything else escaping fails the test here.
    }
    // Without a single list error the loop would pass while proving little, so at least one is
    // required.
    EXPECT_GT(failures, 0) << "the loop does reach the list rule";
}

} // namespace
