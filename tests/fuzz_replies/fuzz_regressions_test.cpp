// The replies the fuzz found faults with, each a case of its own: what it is, the
// reader it went to, and what the reader now makes of it.

#include "fuzz_replies_support.h"

#include "entity/circle/circle_author_entity.h"
#include "entity/circle/circle_post_entity.h"
#include "entity/room/room_entity.h"
#include "entity/youth_home/youth_home_entity.h"
#include "core/json/json_convert.h"

namespace fuzzreplies {
namespace {

// A reply as the HTTP client parses it (without recursing): `{"id": 7, "<key>": <value>}`
// where the value is `depth` arrays (or objects under "x") around a text.
Json fuzzNestedReply(const char *key, int depth, bool objects = false)
{
    std::string value;
    value.reserve(size_t(depth) * 6 + 8);
    for (int d = 0; d < depth; ++d) value += objects ? "{\"x\":" : "[";
    value += "\"底\"";
    for (int d = 0; d < depth; ++d) value += objects ? "}" : "]";
    return Json::parse(std::string("{\"id\":7,\"") + key + "\":" + value + "}");
}

TEST(FuzzRegressions, RepliesThatOnceCrashedAReader)
{
    // Each crashed its reader by running out of stack: the value was written out as
    // text, or copied, both recursively.
    struct Case {
        const char *what;
        std::function<void()> read;
    };
    const QList<Case> cases{
        {"a text key holding 100,000 nested arrays",
         [] {
             const CircleAuthorEntity author = CircleAuthorEntity::fromJson(fuzzNestedReply("nick", 100000));
             EXPECT_EQ(author.id, 7);
             EXPECT_FALSE(author.nick.has_value());
         }},
        {"a text key holding 100,000 nested objects",
         [] { EXPECT_FALSE(RoomEntity::fromJson(fuzzNestedReply("name", 100000, true)).name.has_value()); }},
        {"a nested record holding 100,000 nested objects",
         [] {
             const CirclePostEntity post = CirclePostEntity::fromJson(fuzzNestedReply("author", 100000, true));
             EXPECT_EQ(post.id, 7);
             EXPECT_FALSE(post.author.has_value());
         }},
        {"a list of records holding 100,000 nested arrays",
         [] {
             try {
                 const YouthHomeEntity home = YouthHomeEntity::fromJson(fuzzNestedReply("banners", 100000));
                 EXPECT_TRUE(home.banners.isEmpty());
             } catch (const std::exception &) {
                 // A list that does not read may fail its record: refused, not crashed.
             }
         }},
        {"129 levels are refused, 128 read",
         [] {
             EXPECT_FALSE(CircleAuthorEntity::fromJson(fuzzNestedReply("nick", core::JsonConvert::kMaxNesting + 1)).nick.has_value());
             EXPECT_TRUE(CircleAuthorEntity::fromJson(fuzzNestedReply("nick", core::JsonConvert::kMaxNesting)).nick.has_value());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.read();
    }
}

} // namespace
} // namespace fuzzreplies
