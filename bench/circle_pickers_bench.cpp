// The community pickers' rebuilds:
//
//   a page of 45 friends merged into the friend picker and its rows built and laid
//   out                                                                       <= 16 ms
//   the topic list rebuilt for a reply of 20 topics (rows built and laid out)  <= 8 ms
//
// Google Benchmark reports wall ("Time") and CPU time.

#include "entity/http/response_entity.h"
#include "pages/circle/composer/circle_mention_friend_dialog.h"
#include "pages/circle/feed/circle_topic_dialog.h"

#include <QApplication>
#include <QLayout>

#include "core/json/json.h"

#include <benchmark/benchmark.h>

namespace {

// Friends get ids from 1001 upwards and VIP levels that cycle through 0 to 3. The paging fields
// describe a single complete page.
core::Json friendPage(int count)
{
    core::Json list = core::Json::array();
    for (int i = 1; i <= count; ++i) {
        list.push_back({{"id", 1000 + i},
                        {"nick", QStringLiteral("好友%1").arg(i).toStdString()},
                        {"avatar", ""},
                        {"provinceCity", "浙江 杭州"},
                        {"vip", {{"level", i % 4}}}});
    }
    return {{"currentPage", 1}, {"pageSize", count}, {"totalPage", 1}, {"totalCount", count}, {"list", list}};
}

// A bare array without paging fields. Every third topic carries a rank tag, so 6 of 20 have one;
// heat falls as the post count rises.
core::Json topicList(int count)
{
    core::Json list = core::Json::array();
    for (int i = 1; i <= count; ++i) {
        list.push_back({{"id", i},
                        {"name", QStringLiteral("话题%1").arg(i).toStdString()},
                        {"description", "写给都市题材作者的交流角"},
                        {"postCount", 100 + i},
                        {"heatValue", 90000 - i},
                        {"rankTag", i % 3 == 0 ? "热" : ""}});
    }
    return list;
}

void BM_FriendPageMergedAndRowsBuilt(benchmark::State &state)
{
    ResponseEntity reply;
    reply.status = 200;
    reply.data = friendPage(45);
    for (auto _ : state) {
        // Built anew in each iteration, so construction is measured too. The ids 1001 and 1002 are
        // the first two friends in the reply.
        CircleMentionFriendDialogContent content({1001, 1002}, {}, nullptr, false);
        content.resize(480, 560);
        content.applyReply(&reply);
        // Lays the rows out at once; otherwise the layout would wait for an event that this loop
        // does not process.
        content.layout()->activate();
        benchmark::DoNotOptimize(content.rows().size());
        state.PauseTiming();
        // Deferred deletions are normally carried out by a running event loop, and there is none
        // here. Sending them by hand, off the clock, keeps such widgets from piling up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FriendPageMergedAndRowsBuilt)->Unit(benchmark::kMillisecond);

void BM_TopicListRebuiltForTwentyTopics(benchmark::State &state)
{
    ResponseEntity reply;
    reply.status = 200;
    reply.data = topicList(20);
    QList<CircleTopicEntity> initial;
    // This topic has id 1, which also occurs in the reply of 20.
    initial.append(CircleTopicEntity::fromJson(topicList(1).at(0)));
    // One dialog serves all iterations, so from the second pass on each reply replaces the rows of
    // the one before.
    CircleTopicDialogContent content(initial, {});
    content.resize(640, 680);
    for (auto _ : state) {
        content.applyReply(0, QString(), true, &reply);
        content.layout()->activate();
        benchmark::DoNotOptimize(content.rows().size());
        state.PauseTiming();
        // Clears what the rebuild has marked for later deletion, so that iterations do not slow
        // each other down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TopicListRebuiltForTwentyTopics)->Unit(benchmark::kMillisecond);

} // namespace
