// Reading community replies into records and merging a page into a long feed:
//
//   a 12-post feed page (9 images, a 10-option poll, 36 supporters, decorated
//   authors on every post and supporter) -> CirclePostEntity x 12          <= 1 ms
//   20 root comments x 3 replies, the first root with a 2000-part rich
//   content, the others with 5 parts -> CircleCommentEntity x 20           <= 3 ms
//   12 posts merged into a feed of 5,000 by id                             <= 0.5 ms
//
// Google Benchmark reports wall ("Time") and CPU time per iteration.

#include "entity/circle/circle_comment_entity.h"
#include "entity/circle/circle_page.h"
#include "entity/circle/circle_post_entity.h"
#include "pages/circle/kit/circle_list_loader.h"

#include "fake_service/fake_circle.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using Json = core::Json;
using fake::CircleWorld;

// Starts from the fake world's plain post and fills in the optional sections, so parsing it runs
// through all of them. The id is reused for the post, its author, its poll and its red packet,
// which makes the twelve posts of a page distinct.
Json heavyPost(qint64 id)
{
    Json post = CircleWorld::post(id, QStringLiteral("第%1篇：长篇连载的写作心得").arg(id), id);
    post["author"] = CircleWorld::author(id, QStringLiteral("作者%1").arg(id), true);
    post["topic"] = CircleWorld::topic(3, QStringLiteral("写作交流"));
    post["firstComment"] = {{"id", 1}, {"userId", 5}, {"authorNick", "读者"}, {"content", "写得真好"}, {"createdAt", "2026-01-05"}};
    Json options = Json::array();
    // The votes are 3, 6, up to 30, which add up to the poll's totalVoteCount of 165, and option 2
    // is the selected one, matching myOptionIds. Change the number of options or the votes and
    // those two fields must follow.
    for (int i = 1; i <= 10; ++i)
        options.push_back({{"id", i}, {"optionText", "选项" + std::to_string(i)}, {"voteCount", i * 3}, {"sort", i}, {"selected", i == 2}});
    post["poll"] = {{"id", id},           {"title", "你更喜欢哪种开头"}, {"multipleChoice", true}, {"totalVoteCount", 165},
                    {"voted", true},      {"myOptionIds", {2}},          {"optionList", options},   {"endAt", "2026-02-01 00:00:00"}};
    post["redPacket"] = {{"id", id}, {"totalGold", 100}, {"totalCount", 10}, {"perUserGold", 10}, {"claimedGold", 20},
                         {"claimedCount", 2}, {"refundedGold", 0}, {"status", 1}, {"available", true}, {"expireAt", "2026-01-06"}};
    Json images = Json::array();
    // Image ids stay unique across the page because i stays below 100: post 2 gets 201 to 209,
    // post 3 gets 301 to 309.
    for (int i = 1; i <= 9; ++i) images.push_back(CircleWorld::image(id * 100 + i, id));
    post["imageList"] = images;
    post["imageCount"] = 9;
    Json supporters = Json::array();
    for (int i = 1; i <= 36; ++i) {
        Json supporter = CircleWorld::supporter(i, 1000 + i, 10);
        // The user is replaced with a decorated author under the same 1000 + i, so supporter 4
        // belongs to user 1004.
        supporter["user"] = CircleWorld::author(1000 + i, QStringLiteral("读者%1").arg(i), true);
        supporters.push_back(supporter);
    }
    post["supporterList"] = supporters;
    return post;
}

Json feedPage()
{
    Json list = Json::array();
    for (int i = 1; i <= 12; ++i) list.push_back(heavyPost(i));
    // The totals agree with each other: 60 posts at 12 a page make 5 pages, and the list holds one
    // full page.
    return Json{{"currentPage", 1}, {"pageSize", 12}, {"totalPage", 5}, {"totalCount", 60}, {"list", list}};
}

void BM_CircleFeedPageParse(benchmark::State &state)
{
    const Json data = feedPage();
    for (auto _ : state) {
        // A reply of its own each time, made outside the timing: the feed takes the list
        // out of its reply rather than copying it.
        state.PauseTiming();
        Json reply = data;
        state.ResumeTiming();
        const PageEntity page = circlePageFromJson(std::move(reply));
        // The posts, the page and what is left of the reply are destroyed at the end of the loop
        // body, while the clock runs, so freeing the records is part of the reported time.
        QList<std::shared_ptr<CirclePostEntity>> posts;
        for (const Json &item : page.list) posts.append(std::make_shared<CirclePostEntity>(CirclePostEntity::fromJson(item)));
        benchmark::DoNotOptimize(posts);
    }
    // Only printed beside the result for comparison; a slower run does not fail.
    state.counters["target_ms"] = 1.0;
}
BENCHMARK(BM_CircleFeedPageParse)->Unit(benchmark::kMillisecond);

Json commentPage()
{
    Json list = Json::array();
    for (int r = 1; r <= 20; ++r) {
        Json replies = Json::array();
        // Reply ids cannot meet root ids: root 1 has replies 101 to 103 and root 20 has 2001 to
        // 2003, while the roots are 1 to 20.
        for (int k = 1; k <= 3; ++k) replies.push_back(CircleWorld::comment(r * 100 + k, 1, QStringLiteral("回复%1").arg(k)));
        Json root = CircleWorld::comment(r, 1, QStringLiteral("根评论%1").arg(r), replies);
        Json parts = Json::array();
        const int count = r == 1 ? 2000 : 5;
        for (int i = 0; i < count; ++i) {
            // The three kinds take turns, so a five-part content is text, emoji, mention, text,
            // emoji, and its one mention (i = 2) names user 12. With the long first root the page
            // holds 2000 + 19 × 5 = 2095 parts.
            if (i % 3 == 0) parts.push_back({{"type", "text"}, {"text", "一段文字"}});
            else if (i % 3 == 1) parts.push_back({{"type", "emoji"}, {"code", "default/微笑"}});
            else parts.push_back({{"type", "mention"}, {"userId", 10 + i}, {"text", "@某人"}});
        }
        root["richContent"] = {{"version", 1}, {"parts", parts}};
        list.push_back(root);
    }
    return Json{{"currentPage", 1}, {"pageSize", 20}, {"totalPage", 1}, {"totalCount", 20}, {"list", list}};
}

void BM_CircleCommentPageParse(benchmark::State &state)
{
    const Json data = commentPage();
    for (auto _ : state) {
        // The same const data is read in each iteration, with no copy made outside the timing as
        // the feed benchmark does, so whatever copying the reading needs is counted.
        const PageEntity page = circlePageFromJson(data);
        QList<CircleCommentEntity> comments;
        for (const Json &item : page.list) comments.append(CircleCommentEntity::fromJson(item));
        benchmark::DoNotOptimize(comments);
    }
    state.counters["target_ms"] = 3.0;
}
BENCHMARK(BM_CircleCommentPageParse)->Unit(benchmark::kMillisecond);

void BM_CircleMergeIntoLongFeed(benchmark::State &state)
{
    QList<std::shared_ptr<CirclePostEntity>> feed;
    for (int i = 1; i <= 5000; ++i) {
        auto post = std::make_shared<CirclePostEntity>();
        post->id = i;
        feed.append(post);
    }
    QList<std::shared_ptr<CirclePostEntity>> page;
    // Ids 4995 to 5006: the first six are already in the feed and the last six are new, so the
    // merge meets both cases.
    for (int i = 4995; i < 5007; ++i) {
        auto post = std::make_shared<CirclePostEntity>();
        post->id = i;
        page.append(post);
    }
    const auto keyOf = [](const std::shared_ptr<CirclePostEntity> &p) { return p->id; };
    for (auto _ : state) {
        // The first write detaches the list and copies its 5,000 pointers inside the timing. The
        // feed itself stays unchanged, so each iteration merges into the same state.
        QList<std::shared_ptr<CirclePostEntity>> target = feed; // shared until the merge writes
        mergeCircleItems(target, page, keyOf, false);
        benchmark::DoNotOptimize(target);
    }
    state.counters["target_ms"] = 0.5;
}
// Times are shown in microseconds while the target counter is in milliseconds: 0.5 there means 500
// here.
BENCHMARK(BM_CircleMergeIntoLongFeed)->Unit(benchmark::kMicrosecond);

} // namespace
