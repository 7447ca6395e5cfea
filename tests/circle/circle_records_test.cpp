// The community records read and written by the common rules, the author's decoration
// map, the comment's own reader (rich content, images, the depth of replies) and the
// lenient page envelope.

#include "entity/circle/circle_comment_entity.h"
#include "entity/circle/circle_page.h"
#include "entity/circle/circle_post_entity.h"
#include "entity/circle/circle_promotion_entities.h"
#include "entity/circle/circle_social_entities.h"

#include "fake_service/fake_circle.h"

#include <gtest/gtest.h>

namespace {

using Json = core::Json;
using fake::CircleWorld;

// Feeds handwritten JSON to the record readers and writers and checks which value is taken, which
// field goes absent and when a whole record is refused. Where refusal is a possible result, tests
// read through tryRead(), which turns the reader's exception into an empty optional; elsewhere
// they call fromJson() directly. A recurring rule is that an unreadable value behind a scalar key
// costs that field, while an unreadable list element usually costs the owner of the list. Writers
// are checked by reading their output back and by comparing key order through keysOf().
std::vector<std::string> keysOf(const Json &object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

// Reads `json` as a T; none when the reader fails.
template<typename T>
std::optional<T> tryRead(const Json &json)
{
    // Only exceptions derived from std::exception count as a refusal; anything else escapes and
    // fails the test.
    try {
        return T::fromJson(json);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// The default part is a valid text part, so with parts(2000) and parts(2001) the count alone
// decides the outcome.
Json parts(int count, const Json &part = Json{{"type", "text"}, {"text", "字"}})
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i) list.push_back(part);
    return list;
}

} // namespace

TEST(CircleRecords, ScalarKeysFollowTheConverter)
{
    struct Case {
        const char *name;
        Json post;
        // Runs only after the post has been read, so a check may look at fields without asking
        // whether the record exists.
        std::function<void(const CirclePostEntity &)> check;
    };
    // Ids accept numeric text and cut reals towards zero: 12.9 gives 12 and -3.9 gives -3, not -4.
    // Text that is no number, and a boolean, leave the id absent. For liked, the values 1, "1" and
    // "true" count as true, with case mattering; 2, "yes" and even an object read as false. Null
    // alone among these rows leaves it absent, so false and absent must be kept apart.
    const std::vector<Case> cases = {
        {"id as text", {{"id", "12"}}, [](const auto &p) { EXPECT_EQ(p.id, 12); }},
        {"id as a real", {{"id", 12.9}}, [](const auto &p) { EXPECT_EQ(p.id, 12); }},
        {"id negative real", {{"id", -3.9}}, [](const auto &p) { EXPECT_EQ(p.id, -3); }},
        {"id no number", {{"id", "abc"}}, [](const auto &p) { EXPECT_FALSE(p.id); }},
        {"id as true", {{"id", true}}, [](const auto &p) { EXPECT_FALSE(p.id); }},
        {"liked 1", {{"liked", 1}}, [](const auto &p) { EXPECT_EQ(p.liked, true); }},
        {"liked 2", {{"liked", 2}}, [](const auto &p) { EXPECT_EQ(p.liked, false); }},
        {"liked \"1\"", {{"liked", "1"}}, [](const auto &p) { EXPECT_EQ(p.liked, true); }},
        {"liked \"true\"", {{"liked", "true"}}, [](const auto &p) { EXPECT_EQ(p.liked, true); }},
        {"liked \"TRUE\"", {{"liked", "TRUE"}}, [](const auto &p) { EXPECT_EQ(p.liked, false); }},
        {"liked \"yes\"", {{"liked", "yes"}}, [](const auto &p) { EXPECT_EQ(p.liked, false); }},
        {"liked null", {{"liked", nullptr}}, [](const auto &p) { EXPECT_FALSE(p.liked); }},
        {"liked object", {{"liked", Json::object()}}, [](const auto &p) { EXPECT_EQ(p.liked, false); }},
        {"title a number", {{"title", 5}}, [](const auto &p) { EXPECT_EQ(p.title, QStringLiteral("5")); }},
        {"author a text", {{"author", "作者"}}, [](const auto &p) { EXPECT_FALSE(p.author); }},
        {"imageList null", {{"imageList", nullptr}}, [](const auto &p) { EXPECT_TRUE(p.imageList.isEmpty()); }},
        {"poll with a bad option",
         {{"id", 1}, {"poll", {{"id", 9}, {"optionList", Json::array({{{"id", 1}}, "坏"})}}}},
         [](const auto &p) {
             // The text among the options makes the poll unreadable, but the poll sits behind a
             // scalar key, so the post itself survives.
             EXPECT_EQ(p.id, 1);
             EXPECT_FALSE(p.poll);
         }},
        {"myOptionIds as texts",
         {{"poll", {{"myOptionIds", Json::array({"3", "5"})}}}},
         [](const auto &p) { EXPECT_EQ(p.poll->myOptionIds, (QList<qint64>{3, 5})); }},
        {"a supporter whose user has a bad vip",
         {{"supporterList", Json::array({{{"id", 1}, {"user", {{"id", 3}, {"vip", "金"}}}}})}},
         [](const auto &p) {
             // The bad vip is lost inside the user, which still reads. The supporter therefore
             // remains a readable element and the post's list stays whole.
             ASSERT_EQ(p.supporterList.size(), 1);
             EXPECT_EQ(p.supporterList[0].user->id, 3);
             EXPECT_FALSE(p.supporterList[0].user->vip);
         }},
    };
    for (const Case &c : cases) {
        // Names the row in any failure message, since all rows share the same assertions.
        SCOPED_TRACE(c.name);
        const auto post = tryRead<CirclePostEntity>(c.post);
        // A refused post ends the whole test here, because the check below dereferences it.
        ASSERT_TRUE(post);
        c.check(*post);
    }

    // Comparing whole records also catches fields the table does not name, for instance one read
    // as false where it should be absent.
    const CirclePostEntity only = CirclePostEntity::fromJson(Json{{"id", "12"}});
    CirclePostEntity expected;
    expected.id = 12;
    EXPECT_EQ(only, expected) << "every other field stays absent, both lists empty";
}

TEST(CircleRecords, AListKeyThatIsNoArrayOrHoldsAnUnreadableElementFailsItsOwner)
{
    // An object, a text, a null element and a number element are each refused. A null in place of
    // the whole list is different: the table above reads it as empty.
    for (const Json &images : {Json::object(), Json("x"), Json::array({nullptr}), Json::array({1})})
        EXPECT_FALSE(tryRead<CirclePostEntity>(Json{{"imageList", images}})) << images.dump();

    // Nested through a scalar key, only that field goes absent.
    Json profile{{"followerCount", 3}, {"profilePinnedPost", {{"id", 1}, {"imageList", Json::array({nullptr})}}}};
    // The null image makes the pinned post fail just as above, but the damage stops at the
    // profile's scalar key.
    const auto read = tryRead<CircleUserProfileEntity>(profile);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->profilePinnedPost);
    EXPECT_EQ(read->followerCount, 3);

    // A promotion item whose post does not read keeps the item without its post.
    Json bad = CircleWorld::post(4);
    // Everything else in the built post is valid, so the null image is the sole reason it does not
    // read.
    bad["imageList"] = Json::array({nullptr});
    const auto feed = tryRead<CirclePromotionFeedEntity>(
        Json{{"serverNow", "1700000000000"}, {"list", Json::array({{{"orderId", 1}, {"endsAt", "1700000600000"}, {"post", bad}}})}});
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->serverNow, 1700000000000);
    ASSERT_EQ(feed->list.size(), 1);
    EXPECT_EQ(feed->list[0].endsAt, 1700000600000) << "a time as text reads as its integer";
    // Such an item is not shown: the controller's refresh drops promotions without a post, as the
    // strip test checks.
    EXPECT_FALSE(feed->list[0].post);
    // The fraction is cut off, not rounded up: an end of 1700000600000.7 stays 1700000600000.
    EXPECT_EQ(CirclePromotionItemEntity::fromJson(Json{{"endsAt", 1700000600000.7}}).endsAt, 1700000600000);
    // Here the item itself is null. Being a direct list element it takes the whole feed with it,
    // unlike the unreadable post inside an item.
    EXPECT_FALSE(tryRead<CirclePromotionFeedEntity>(Json{{"list", Json::array({nullptr})}}));

    // Check-in records: texts from numbers, a null list stays empty, a bad list fails.
    const auto status = tryRead<CircleCheckInStatusEntity>(Json{{"missedDates", Json::array({3, 5})}, {"recentRecords", nullptr}});
    ASSERT_TRUE(status);
    EXPECT_EQ(status->missedDates, (QList<QString>{QStringLiteral("3"), QStringLiteral("5")}));
    EXPECT_EQ(CircleCheckInStatusEntity::fromJson(Json::object()), CircleCheckInStatusEntity());
    EXPECT_FALSE(tryRead<CircleCheckInStatusEntity>(Json{{"missedDates", "2026-01-01"}}));
    // The number 7 is no rank item. As a list element it fails the record, while the same 7 under
    // myRank below only leaves that field absent.
    EXPECT_FALSE(tryRead<CircleCheckInRankEntity>(Json{{"list", Json::array({{{"rankNo", 1}}, 7})}}));
    const auto rank = tryRead<CircleCheckInRankEntity>(Json{{"list", Json::array()}, {"myRank", 7}});
    ASSERT_TRUE(rank);
    EXPECT_FALSE(rank->myRank);
}

TEST(CircleRecords, TheDecorationMapKeepsObjectsInTheServicesOrder)
{
    Json frame{{"id", 11}, {"itemName", "金框"}};
    // The keys are deliberately not in alphabetical order, so a reader that sorted them would be
    // noticed. The badge is a number, not an object.
    Json author{{"id", 3}, {"decorationMap", {{"zeta", frame}, {"avatar_frame", frame}, {"badge", 3}}}};
    const CircleAuthorEntity read = CircleAuthorEntity::fromJson(author);
    ASSERT_TRUE(read.decorationMap);
    // Two of the three entries remain, as the badge is dropped without failing the map or the
    // author.
    ASSERT_EQ(read.decorationMap->size(), 2);
    EXPECT_EQ(read.decorationMap->at(0).first, QStringLiteral("zeta"));
    EXPECT_EQ(read.decorationMap->at(1).first, QStringLiteral("avatar_frame"));
    ASSERT_TRUE(read.avatarFrame());
    EXPECT_EQ(read.avatarFrame()->itemName, QStringLiteral("金框"));
    EXPECT_FALSE(read.badge());

    // An array in place of the map leaves it absent, whereas the empty object below gives a map
    // that is present and has no entries. Callers can tell the two apart.
    const CircleAuthorEntity list = CircleAuthorEntity::fromJson(Json{{"decorationMap", Json::array()}});
    EXPECT_FALSE(list.decorationMap);
    EXPECT_FALSE(list.avatarFrame());
    const CircleAuthorEntity empty = CircleAuthorEntity::fromJson(Json{{"decorationMap", Json::object()}});
    ASSERT_TRUE(empty.decorationMap);
    EXPECT_TRUE(empty.decorationMap->isEmpty());

    // Written last, in the same order; null when absent.
    const Json written = read.toJson();
    EXPECT_EQ(keysOf(written).back(), "decorationMap");
    EXPECT_EQ(keysOf(written["decorationMap"]), (std::vector<std::string>{"zeta", "avatar_frame"}));
    EXPECT_TRUE(CircleAuthorEntity().toJson()["decorationMap"].is_null());
    // The dropped badge does not disturb the round trip: it was already missing from the record
    // that was written.
    EXPECT_EQ(CircleAuthorEntity::fromJson(written), read);
}

TEST(CircleRecords, WritersPutEveryKeyInTableOrderAndReadBackEqual)
{
    // The assignments below fill in keys the builder is expected to have placed already. The JSON
    // keeps insertion order, so a key added here would land at the end and could upset the order
    // compared later.
    Json full = CircleWorld::post(7, QStringLiteral("完整的帖子"), 3);
    full["author"] = CircleWorld::author(3, QStringLiteral("青山"), true);
    full["topic"] = CircleWorld::topic(2, QStringLiteral("开书"));
    full["firstComment"] = {{"id", 1}, {"userId", 4}, {"authorNick", "甲"}, {"content", "好"}, {"createdAt", "2026-01-05"}};
    full["poll"] = {{"id", 1},          {"title", "选哪个"}, {"multipleChoice", true}, {"totalVoteCount", 3},
                    {"voted", true},     {"myOptionIds", {1}},
                    {"optionList", {{{"id", 1}, {"optionText", "甲"}, {"voteCount", 2}, {"sort", 1}, {"selected", true}}}},
                    {"endAt", "2026-02-01"}};
    full["redPacket"] = {{"id", 1}, {"totalGold", 100}, {"totalCount", 10}, {"perUserGold", 10}, {"claimedGold", 20},
                         {"claimedCount", 2}, {"refundedGold", 0}, {"status", 1}, {"available", true}, {"expireAt", "x"}};
    full["imageList"] = Json::array({CircleWorld::image(1, 7), CircleWorld::image(2, 7)});
    full["supporterList"] = Json::array({CircleWorld::supporter(1, 5, 30)});

    const CirclePostEntity post = CirclePostEntity::fromJson(full);
    const Json written = post.toJson();
    EXPECT_EQ(keysOf(written), keysOf(full)) << "the builder writes the record's keys in table order";
    // The comparison above would also pass if builder and writer both lacked the same key. The
    // fixed count catches that, and has to change when a field is added to the record.
    EXPECT_EQ(keysOf(written).size(), 45u);
    EXPECT_EQ(CirclePostEntity::fromJson(written), post);
    // keysOf() looks at the top level only, so the order inside the author needs its own check.
    EXPECT_EQ(keysOf(written["author"]).back(), "decorationMap");

    const CirclePostEntity empty;
    // An empty record still writes its keys: absent scalars as null and lists as empty arrays.
    // Both forms read back to the same empty record.
    const Json emptyJson = empty.toJson();
    EXPECT_TRUE(emptyJson["id"].is_null());
    EXPECT_TRUE(emptyJson["author"].is_null());
    EXPECT_EQ(emptyJson["imageList"], Json::array());
    EXPECT_EQ(emptyJson["supporterList"], Json::array());
    EXPECT_EQ(CirclePostEntity::fromJson(emptyJson), empty);

    // The comment carries a reply, so the round trip also covers a comment nested in a comment.
    const Json rawComment = CircleWorld::comment(1, 7, QStringLiteral("顶"),
                                                  Json::array({CircleWorld::comment(2, 7, QStringLiteral("回复"))}));
    const CircleCommentEntity comment = CircleCommentEntity::fromJson(rawComment);
    EXPECT_EQ(keysOf(comment.toJson()), keysOf(rawComment));
    EXPECT_EQ(CircleCommentEntity::fromJson(comment.toJson()), comment);
    EXPECT_EQ(keysOf(CircleCommentPartEntity().toJson()), (std::vector<std::string>{"type", "text", "code", "userId"}));

    Json offer{{"enabled", true},       {"maxActive", 3},      {"costGold", 100},     {"durationMinutes", 60},
               {"dailyLimit", 2},       {"configVersion", 5},  {"remainingSlots", 1}, {"purchasesToday", 0},
               {"currentGold", 500},    {"serverNow", 1700000000000}, {"canPurchase", true}, {"disabledReason", nullptr},
               {"activeOrder", nullptr}, {"lastOrder", nullptr}};
    // The sample gives each value in the form the writer uses, including explicit nulls, so input
    // and output can be compared as a whole.
    const CirclePromotionOfferEntity readOffer = CirclePromotionOfferEntity::fromJson(offer);
    EXPECT_EQ(readOffer.toJson(), offer);
    EXPECT_FALSE(readOffer.activeOrder);
    EXPECT_EQ(CirclePromotionOfferEntity::fromJson(readOffer.toJson()), readOffer);
}

TEST(CircleRecords, EveryRecordIsRegisteredWithTheConverter)
{
    const auto &collection = core::JsonConvert::instance().classCollection();
    // A record type added to this family needs its name here too, spelled exactly as it was
    // registered.
    for (const char *name :
         {"CirclePostEntity", "CirclePostImageEntity", "CirclePollEntity", "CirclePollOptionEntity",
          "CircleRedPacketEntity", "CircleSupporterEntity", "CircleTopicEntity", "CirclePostFirstCommentEntity",
          "CircleAuthorEntity", "CircleCommentEntity", "CircleCommentImageEntity", "CircleCommentRichContentEntity",
          "CircleCommentPartEntity", "CircleUserProfileEntity", "CircleMessageEntity", "CircleCheckInStatusEntity",
          "CircleCheckInRecordEntity", "CircleCheckInRankEntity", "CircleCheckInRankItemEntity",
          "CirclePromotionOfferEntity", "CirclePromotionOrderEntity", "CirclePromotionPurchaseEntity",
          "CirclePromotionFeedEntity", "CirclePromotionItemEntity", "VipLevelEntity"})
        EXPECT_TRUE(collection.containsKey(QString::fromLatin1(name))) << name;
}

TEST(CircleComments, RichContentIsKeptOnlyWhenThisClientCanShowIt)
{
    struct Case {
        const char *name;
        Json richContent;
        // Tells whether the rich content survives. The plain content must remain in both cases, so
        // a comment always has something to show.
        bool taken;
    };
    const Json text{{"type", "text"}, {"text", "字"}};
    // Content is taken when the version reads as 1, as a number or as text, and parts is an array
    // of at most 2000 known parts. Text may be empty, a mention needs a text and a user other than
    // 0, and an emoji needs its code. One part that breaks these rules drops the rich content as a
    // whole, not just that part.
    const std::vector<Case> cases = {
        {"2000 parts", {{"version", 1}, {"parts", parts(2000)}}, true},
        {"2001 parts", {{"version", 1}, {"parts", parts(2001)}}, false},
        {"version as text", {{"version", "1"}, {"parts", parts(1)}}, true},
        {"version 2", {{"version", 2}, {"parts", parts(1)}}, false},
        {"no version", {{"parts", parts(1)}}, false},
        {"no parts key", {{"version", 1}}, false},
        {"empty parts", {{"version", 1}, {"parts", Json::array()}}, true},
        {"parts no array", {{"version", 1}, {"parts", text}}, false},
        {"mention of user 0", {{"version", 1}, {"parts", {{{"type", "mention"}, {"userId", 0}, {"text", "@甲"}}}}}, false},
        {"mention without text", {{"version", 1}, {"parts", {{{"type", "mention"}, {"userId", 5}}}}}, false},
        {"mention", {{"version", 1}, {"parts", {{{"type", "mention"}, {"userId", 5}, {"text", "@甲"}}}}}, true},
        {"emoji", {{"version", 1}, {"parts", {{{"type", "emoji"}, {"code", "default/笑"}}}}}, true},
        {"emoji without code", {{"version", 1}, {"parts", {{{"type", "emoji"}}}}}, false},
        {"an image part", {{"version", 1}, {"parts", {{{"type", "image"}, {"text", "x"}}}}}, false},
        {"a part without type", {{"version", 1}, {"parts", {{{"text", "x"}}}}}, false},
        {"empty text", {{"version", 1}, {"parts", {{{"type", "text"}, {"text", ""}}}}}, true},
        {"parts [null]", {{"version", 1}, {"parts", Json::array({nullptr})}}, false},
        {"rich content a text", "x", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto comment = tryRead<CircleCommentEntity>(Json{{"id", 1}, {"content", "原文"}, {"richContent", c.richContent}});
        ASSERT_TRUE(comment) << "rich content never fails the comment";
        EXPECT_EQ(comment->richContent.has_value(), c.taken);
        EXPECT_EQ(comment->content, QStringLiteral("原文"));
    }
}

TEST(CircleComments, AtMostTheFirstNineImagesAreLookedAt)
{
    const auto imagesOf = [](Json images) {
        return CircleCommentEntity::fromJson(Json{{"images", std::move(images)}}).images;
    };
    Json twelve = Json::array();
    for (int i = 1; i <= 12; ++i) twelve.push_back({{"id", i}});
    const auto first = imagesOf(twelve);
    ASSERT_EQ(first.size(), 9);
    EXPECT_EQ(first.last().id, 9);

    // Ten entries with a gap tell two limits apart. Counting positions gives ids 1 and 3 to 9,
    // which is eight images; counting images taken would go on to id 10 and give nine.
    Json ten = Json::array();
    for (int i = 1; i <= 10; ++i) ten.push_back(Json{{"id", i}});
    ten[1] = nullptr;
    const auto skipped = imagesOf(ten);
    ASSERT_EQ(skipped.size(), 8) << "the second is skipped and the tenth never read";
    EXPECT_EQ(skipped.last().id, 9);
    // An object in place of the list gives no images, whereas the same mistake in a post's
    // imageList fails the post.
    EXPECT_TRUE(imagesOf(Json{{"id", 1}}).isEmpty());
}

TEST(CircleComments, UnreadableOrTooDeepRepliesFailTheComment)
{
    // Replies are stricter than images: a null element is not skipped, and a text in place of the
    // list is not read as empty.
    EXPECT_FALSE(tryRead<CircleCommentEntity>(Json{{"id", 1}, {"replies", Json::array({nullptr})}}));
    EXPECT_FALSE(tryRead<CircleCommentEntity>(Json{{"id", 1}, {"replies", "x"}}));
    EXPECT_EQ(CircleCommentEntity::fromJson(Json{{"myReaction", "-1"}}).myReaction, -1);

    // A chain of replies `depth` levels below the root.
    const auto chain = [](int depth) {
        // Built from the inside out: the innermost comment gets id depth + 1 and each round wraps
        // it in a parent. For chain(2), comment 3 goes into 2 and that into 1, so three comments
        // make two levels below the root.
        Json node{{"id", depth + 1}, {"replies", Json::array()}};
        for (int level = depth; level >= 1; --level) node = Json{{"id", level}, {"replies", Json::array({node})}};
        return node;
    };
    const auto eight = tryRead<CircleCommentEntity>(chain(8));
    ASSERT_TRUE(eight);
    // Points into the record held by eight, which must stay unchanged while the loop walks down
    // the first replies.
    const CircleCommentEntity *deepest = &*eight;
    int levels = 0;
    while (!deepest->replies.isEmpty()) {
        deepest = &deepest->replies.front();
        ++levels;
    }
    EXPECT_EQ(levels, 8);
    // One level more refuses the whole comment; the chain is not shortened to the permitted eight.
    EXPECT_FALSE(tryRead<CircleCommentEntity>(chain(9)));
    // The depth count unwinds after a failure: a normal comment reads again.
    EXPECT_TRUE(tryRead<CircleCommentEntity>(chain(1)));
    // As a nested record behind a scalar key nothing else fails: none here, so the
    // comment is a list element of a page read by the caller.
}

TEST(CirclePage, MissingKeysReadLenientlyAndOnlyABadListFails)
{
    // These are the defaults for an empty envelope: page 1 of 1 with no entries, so a caller gets
    // usable numbers without checking for missing keys.
    const PageEntity empty = circlePageFromJson(Json::object());
    EXPECT_EQ(empty.currentPage, 1);
    EXPECT_EQ(empty.pageSize, 0);
    EXPECT_EQ(empty.totalPage, 1);
    EXPECT_EQ(empty.totalCount, 0);
    EXPECT_EQ(empty.list, Json::array());

    const PageEntity read = circlePageFromJson(
        Json{{"currentPage", "2"}, {"pageSize", 12}, {"totalPage", -1}, {"totalCount", "x"}, {"list", {1, 2}}});
    // Text "2" is converted, while the total "x" falls back to 0. The negative page total is
    // passed on as it came, so callers must not assume it is positive.
    EXPECT_EQ(read.currentPage, 2);
    EXPECT_EQ(read.totalPage, -1);
    EXPECT_EQ(read.totalCount, 0);
    // The entries are plain numbers and still pass: the envelope does not look into its elements,
    // so reading them as records is up to the caller.
    EXPECT_EQ(read.list.size(), 2u);
    EXPECT_EQ(circlePageFromJson(Json{{"list", nullptr}}).list, Json::array());
    // Only null or a missing key counts as an empty list. Another type throws, as does an envelope
    // that is not an object, so a malformed reply cannot pass for an empty page.
    EXPECT_THROW(circlePageFromJson(Json{{"list", Json::object()}}), PageEntityTypeError);
    EXPECT_THROW(circlePageFromJson(Json("x")), PageEntityTypeError);
}
