// The community's social lists, scrolled 60 px a frame (layout + paint of the list,
// rows bound as the dialogs bind them):
//
//   a profile's activity list with 200 loaded posts (720 × 600)             p95 <= 8 ms
//   a user list of 200 rows (490 × 560)                                     p95 <= 8 ms
//   the inbox with 200 messages (700 × 560)                                 p95 <= 8 ms
//   a ranking of 100 rows built: bound, laid out and painted (500 × 480)    <= 16 ms
//   the search's 100 post results (820 × 520)                               p95 <= 8 ms
//   a search page of 10 posts applied to 100 results (read, merged)         <= 2 ms
//
// Google Benchmark reports wall ("Time") and CPU time per iteration.

#include "entity/http/response_entity.h"
#include "pages/circle/circle_community_dialog_openers.h"
#include "pages/circle/search/circle_search_logic.h"
#include "utils/hive_util.h"
#include "pages/circle/messages/circle_check_in_dialog.h"
#include "pages/circle/messages/circle_message_dialog.h"
#include "pages/circle/feed/circle_post_list_item.h"
#include "pages/circle/kit/circle_retained_sliver_list.h"
#include "pages/circle/profile/circle_user_list_dialog.h"

#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using PostPtr = std::shared_ptr<CirclePostEntity>;

// Posts differ only in what the id drives: the title's number, the likes (three times the id) and
// the comments. Post 20 has 60 likes and 20 comments.
PostPtr socialBenchPost(qint64 id)
{
    auto post = std::make_shared<CirclePostEntity>();
    post->id = id;
    post->status = QStringLiteral("2");
    post->title = QStringLiteral("第%1篇：长篇连载的写作心得与更新节奏").arg(id);
    post->summary = QStringLiteral("日更四千还是六千？说说我这三个月的体会，以及签约之后编辑的建议和读者的反馈。");
    CircleAuthorEntity author;
    author.id = 9;
    author.nick = QStringLiteral("远山");
    post->author = author;
    CircleTopicEntity topic;
    topic.id = 3;
    topic.name = QStringLiteral("写作交流");
    post->topic = topic;
    post->likeCount = id * 3;
    post->commentCount = id;
    return post;
}

// Feeds posts to the list for both the profile and the search benchmark. The list is given a plain
// pointer to this object, so it has to stay alive until setRows(nullptr).
class ProfileBenchRows : public CircleRetainedRows {
public:
    QList<PostPtr> posts;
    int rowCount() const override { return int(posts.size()); }
    std::optional<QString> rowKey(int row) const override { return CirclePostListItem::keyOf(posts[row].get()); }
    // One kind for all rows, which is why createRow can ignore its argument and bindRow can cast
    // without a check.
    QString rowKind(int) const override { return QStringLiteral("post"); }
    QWidget *createRow(const QString &) override { return new CirclePostListItem; }
    void bindRow(QWidget *widget, int row) override
    {
        CirclePostListItemOptions options;
        options.post = posts[row];
        // measureRow applies the same row == 0 test. Keep the two in step, or the first row's
        // measured height no longer fits what is bound to it.
        options.profilePinned = row == 0;
        options.onTap = [] {};
        options.onLike = [] {};
        static_cast<CirclePostListItem *>(widget)->setOptions(options);
    }
    int measureRow(int row, int width) override { return CirclePostCardLayout::measure(*posts[row], width, false, false, row == 0); }
};

class UserBenchRows : public CircleRetainedRows {
public:
    QList<CircleAuthorEntity> users;
    int rowCount() const override { return int(users.size()); }
    // Reads the id without checking it, so each user put in the list must have one.
    std::optional<QString> rowKey(int row) const override { return QString::number(*users[row].id); }
    QWidget *createRow(const QString &) override { return new CircleUserListRow; }
    void bindRow(QWidget *widget, int row) override
    {
        const CircleAuthorEntity &user = users[row];
        // A user whose followsMe is unset counts as not following and gets the plain follow label.
        static_cast<CircleUserListRow *>(widget)->bind(user, user.followsMe.value_or(false) ? QStringLiteral("回关")
                                                                                            : QStringLiteral("关注"),
                                                       CircleUserActionButton::Style::plain, true, [] {}, [] {});
    }
    // These rows have a fixed height, so neither the row nor the width matters here, unlike the
    // posts and messages, which are measured by their content.
    int measureRow(int, int) override { return CircleUserListRow::kHeight; }
};

// Shared by the scrolling benchmarks. The caller must have sized the list and set its rows first,
// since the image takes the viewport's size and the steps depend on the scroll range. The initial
// layout happens before the loop and is not counted.
void scrollFrames(benchmark::State &state, CircleRetainedSliverList &list)
{
    list.show();
    list.relayout();
    QImage frame(list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<qint64> frames;
    QElapsedTimer timer;
    QScrollBar *bar = list.verticalScrollBar();
    for (auto _ : state) {
        // Frames are timed one by one beside the benchmark's own clock, because that clock reports
        // an average and the targets are percentiles.
        timer.start();
        const int next = bar->value() + 60;
        // Goes back to the top when the next step would pass the end: with a maximum of 1000, 960
        // leads to 0 and not to 1000. That jump is timed like the other frames, although it
        // replaces the whole view at once.
        bar->setValue(next > bar->maximum() ? 0 : next);
        // Renders straight into the image, so the paint happens within the timed frame instead of
        // waiting for the event loop.
        list.viewport()->render(&frame);
        frames.push_back(timer.nsecsElapsed());
    }
    std::sort(frames.begin(), frames.end());
    // Guards back() and the index, which need at least one frame. With 200 frames the percentile
    // is element 190 of the sorted times; the index stays below the size for any count. Dividing
    // by 1e6 turns nanoseconds into milliseconds.
    if (!frames.empty()) {
        state.counters["p95_ms"] = frames[frames.size() * 95 / 100] / 1e6;
        state.counters["worst_ms"] = frames.back() / 1e6;
    }
    state.counters["target_p95_ms"] = 8;
}

void BM_CircleProfilePostsScrollFrame(benchmark::State &state)
{
    ProfileBenchRows rows;
    for (int i = 1; i <= 200; ++i) rows.posts.append(socialBenchPost(i));
    CircleRetainedSliverList list;
    list.setRetention(false);
    list.resize(720, 600);
    list.setRows(&rows);
    scrollFrames(state, list);
    // Detaches the list while the rows still exist, so it is not left pointing at them during
    // teardown.
    list.setRows(nullptr);
}
BENCHMARK(BM_CircleProfilePostsScrollFrame)->Unit(benchmark::kMillisecond);

void BM_CircleUserListScrollFrame(benchmark::State &state)
{
    UserBenchRows rows;
    for (qint64 i = 1; i <= 200; ++i) {
        CircleAuthorEntity user;
        user.id = i;
        user.nick = QStringLiteral("读者%1").arg(i);
        user.provinceCity = QStringLiteral("浙江 杭州");
        user.bio = QStringLiteral("喜欢仙侠和悬疑，偶尔写一点短篇。");
        // Users with even ids follow back, so the two button labels alternate down the list.
        user.followsMe = i % 2 == 0;
        rows.users.append(user);
    }
    CircleRetainedSliverList list;
    list.setRetention(false);
    list.resize(490, 560);
    list.setRows(&rows);
    scrollFrames(state, list);
    list.setRows(nullptr);
}
BENCHMARK(BM_CircleUserListScrollFrame)->Unit(benchmark::kMillisecond);

// Feeds inbox messages to the list. Heights come from measuring each message at the given width,
// so long texts are part of the layout cost. Each message needs its id, which rowKey reads
// unchecked.
class MessageBenchRows : public CircleRetainedRows {
public:
    QList<CircleMessageEntity> messages;
    int rowCount() const override { return int(messages.size()); }
    std::optional<QString> rowKey(int row) const override { return QString::number(*messages[row].id); }
    QWidget *createRow(const QString &) override { return new CircleMessageRow; }
    void bindRow(QWidget *widget, int row) override
    {
        static_cast<CircleMessageRow *>(widget)->bind(messages[row], CircleMessageDialog::opensPost(messages[row], false), [] {});
    }
    int measureRow(int row, int width) override { return CircleMessageRow::measure(messages[row], width); }
};

void BM_CircleMessagesScrollFrame(benchmark::State &state)
{
    MessageBenchRows rows;
    const QStringList actions{QStringLiteral("comment_post"), QStringLiteral("post_like"), QStringLiteral("review_pass"),
                              QStringLiteral("notice")};
    for (qint64 i = 1; i <= 200; ++i) {
        CircleMessageEntity m;
        m.id = i;
        // The remainder also picks the action below, so type 2 and "notice" go together. Message 7
        // is an unread notice of type 2; message 12 is a read "comment_post" of type 1.
        m.messageType = i % 4 == 3 ? 2 : 1;
        m.actionType = actions[int(i % 4)];
        m.title = QStringLiteral("晚风 评论了你的帖子《第%1章》").arg(i);
        m.content = QStringLiteral("写得真好，期待下一章的更新，也想知道大纲是怎么安排的。日更四千还是六千？说说你的体会。");
        m.relatedType = QStringLiteral("post");
        m.relatedId = i;
        m.read = i % 3 == 0;
        m.createdAt = QStringLiteral("2026-01-05 08:30:00");
        rows.messages.append(m);
    }
    CircleRetainedSliverList list;
    list.setRetention(false);
    list.resize(700, 560);
    list.setRows(&rows);
    scrollFrames(state, list);
    list.setRows(nullptr);
}
BENCHMARK(BM_CircleMessagesScrollFrame)->Unit(benchmark::kMillisecond);

// Uses the row number as key, which is enough because the items do not change once the list has
// them.
class RankBenchRows : public CircleRetainedRows {
public:
    QList<CircleCheckInRankItemEntity> items;
    int rowCount() const override { return int(items.size()); }
    std::optional<QString> rowKey(int row) const override { return QString::number(row); }
    QWidget *createRow(const QString &) override { return new CircleCheckInRankRow; }
    void bindRow(QWidget *widget, int row) override
    {
        static_cast<CircleCheckInRankRow *>(widget)->bind(items[row], true, [](qint64) {});
    }
    int measureRow(int, int) override { return CircleCheckInRankRow::kHeight; }
};

void BM_CircleCheckInRankingBuilt(benchmark::State &state)
{
    QList<CircleCheckInRankItemEntity> items;
    for (qint64 i = 1; i <= 100; ++i) {
        CircleCheckInRankItemEntity item;
        item.rankNo = i;
        item.userId = i;
        // The three day counts fall as the rank number rises and stay plausible together: rank 1
        // has 199 days in a row, a longest run of 219 and 399 in total; rank 100 has 100, 120 and
        // 300.
        item.continuousDays = 200 - i;
        item.totalDays = 400 - i;
        item.maxContinuousDays = 220 - i;
        CircleAuthorEntity user;
        user.id = i;
        user.nick = QStringLiteral("作者%1").arg(i);
        item.user = user;
        items.append(item);
    }
    // Allocated once outside the loop, so the image's memory is not part of what is timed.
    QImage frame(500, 480, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // A fresh ranking panel each time, as when a ranking reply arrives.
        RankBenchRows rows;
        // Shares the data of the prepared items, so filling the rows costs next to nothing beside
        // building the list.
        rows.items = items;
        CircleRetainedSliverList list;
        list.setRetention(false);
        list.resize(500, 480);
        list.setRows(&rows);
        list.show();
        list.relayout();
        list.viewport()->render(&frame);
        benchmark::DoNotOptimize(frame.bits());
        // Detaching, and then destroying the list and the rows at the end of the body, is timed
        // along with the building.
        list.setRows(nullptr);
    }
    state.counters["target_ms"] = 16;
}
BENCHMARK(BM_CircleCheckInRankingBuilt)->Unit(benchmark::kMillisecond);

// Uses the profile's rows with half as many posts in a wider, lower view. The first row is
// therefore bound as pinned here too.
void BM_CircleSearchPostsScrollFrame(benchmark::State &state)
{
    ProfileBenchRows rows;
    for (int i = 1; i <= 100; ++i) rows.posts.append(socialBenchPost(i));
    CircleRetainedSliverList list;
    list.setRetention(false);
    list.resize(820, 520);
    list.setRows(&rows);
    scrollFrames(state, list);
    list.setRows(nullptr);
}
BENCHMARK(BM_CircleSearchPostsScrollFrame)->Unit(benchmark::kMillisecond);

// Turns the posts into JSON so that applying the reply includes reading the records. Ids continue
// from page to page without overlap: page 1 holds 1 to 10, page 11 holds 101 to 110.
ResponseEntity searchBenchPage(int page, int totalPages)
{
    core::Json list = core::Json::array();
    for (int i = 1; i <= 10; ++i) list.push_back(socialBenchPost((page - 1) * 10 + i)->toJson());
    ResponseEntity reply;
    reply.status = 200;
    reply.data = core::Json{{"currentPage", page}, {"pageSize", 10}, {"totalPage", totalPages}, {"totalCount", totalPages * 10},
                            {"list", list}};
    return reply;
}

void BM_CircleSearchPageApplied(benchmark::State &state)
{
    // The search reads the feed's sort and display mode from the settings store.
    if (!HiveUtil::isOpen()) QCoro::waitFor(HiveUtil::init());
    QWidget host;
    std::vector<ResponseEntity> first;
    // Ten pages make the 100 results already present. They announce 11 pages in total, so the
    // timed page is an announced one and not beyond the end.
    for (int page = 1; page <= 10; ++page) first.push_back(searchBenchPage(page, 11));
    const ResponseEntity next = searchBenchPage(11, 11);
    for (auto _ : state) {
        state.PauseTiming();
        auto logic = CircleSearchLogic::create(&host, QString(), {}, std::make_shared<CircleCommunityDialogOpeners>());
        // Applying a page changes the logic, so each iteration builds a fresh one and loads the
        // ten pages in order while the clock is stopped. Reusing one logic would apply page 11 to
        // results that already contain it.
        for (const ResponseEntity &reply : first) logic->applyPostPage(reply);
        state.ResumeTiming();
        logic->applyPostPage(next);
        benchmark::DoNotOptimize(logic->posts().size());
        state.PauseTiming();
        // Released while the clock is stopped, so freeing the results is not counted, and before
        // the host it was created with goes away. Timing must resume afterwards, as the next
        // iteration starts by pausing it.
        logic.reset();
        state.ResumeTiming();
    }
    state.counters["target_ms"] = 2;
}
BENCHMARK(BM_CircleSearchPageApplied)->Unit(benchmark::kMillisecond);

} // namespace
