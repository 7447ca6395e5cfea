// The community home's hot paths:
//
//   the regular feed of 1,000 loaded posts with 20 of them promoted         <= 0.1 ms
//   a 12-post page merged into a feed of 1,000 by id                        <= 0.5 ms
//   CirclePostCardLayout::measure of one card (title, summary, tags, first
//   comment, meta row, cover), without widgets                              <= 50 us
//   a like re-applied to one card (rebind + paint of that card)             <= 2 ms
//   1,000 loaded posts scrolled 60 px a frame (layout + paint of the list)  p95 <= 8 ms, worst <= 16 ms
//   a first page of 12 posts: its reply read, the list laid out and painted <= 100 ms
//
// Google Benchmark reports wall ("Time") and CPU time per iteration.

#include "core/json/json.h"
#include "pages/circle/circle_page_logic.h"
#include "pages/circle/promotion/circle_promotion_controller.h"
#include "pages/circle/kit/circle_retained_sliver_list.h"
#include "pages/circle/kit/circle_list_loader.h"
#include "pages/circle/feed/circle_post_list_item.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using PostPtr = std::shared_ptr<CirclePostEntity>;

// Fills title, summary, author, topic, first comment, images and counters, so a card built from it
// has all these parts to lay out. Equal ids give equal content, which keeps runs comparable.
PostPtr feedBenchPost(qint64 id)
{
    auto post = std::make_shared<CirclePostEntity>();
    post->id = id;
    post->status = QStringLiteral("2");
    post->title = QStringLiteral("第%1篇：长篇连载的写作心得与更新节奏").arg(id);
    post->summary = QStringLiteral("日更四千还是六千？说说我这三个月的体会，以及签约之后编辑的建议和读者的反馈。");
    // The id decides the flags: 3 is an essence post, 5 has its comments closed, 15 is both and 7
    // is neither.
    post->essence = id % 3 == 0;
    post->commentClosed = id % 5 == 0;
    CircleAuthorEntity author;
    author.id = id;
    author.nick = QStringLiteral("作者%1").arg(id);
    post->author = author;
    CircleTopicEntity topic;
    topic.id = 3;
    topic.name = QStringLiteral("写作交流");
    post->topic = topic;
    CirclePostFirstCommentEntity comment;
    comment.authorNick = QStringLiteral("读者");
    comment.content = QStringLiteral("写得真好，期待下一章的更新，也想知道大纲是怎么安排的。");
    post->firstComment = comment;
    CirclePostImageEntity image;
    image.qiniuKey = QStringLiteral("img/%1.png").arg(id);
    image.width = 800;
    image.height = 600;
    post->imageList = {image, image};
    post->viewCount = 12345;
    post->likeCount = 321;
    post->commentCount = 45;
    post->publishedAt = QStringLiteral("2026-01-04 08:05:00");
    return post;
}

// Posts with nothing but ids, 1 to `count` in order. That is enough for the merge, whose key is
// the id, and keeps building text out of the setup.
QList<PostPtr> feedBenchFeed(int count)
{
    QList<PostPtr> feed;
    for (int i = 1; i <= count; ++i) {
        auto post = std::make_shared<CirclePostEntity>();
        post->id = i;
        feed.append(post);
    }
    return feed;
}

void BM_CircleRegularFeedPosts(benchmark::State &state)
{
    const QList<PostPtr> feed = feedBenchFeed(1000);
    QList<CirclePromotionItemEntity> promotions;
    for (int i = 0; i < 20; ++i) {
        CirclePromotionItemEntity item;
        // The optional has to hold a post before its id can be set through it.
        item.post = CirclePostEntity();
        // Gives ids 1, 51, 101 and so on up to 951, so each of the 20 promotions also occurs in
        // the feed of 1,000.
        item.post->id = 1 + i * 50;
        promotions.append(item);
    }
    for (auto _ : state) {
        auto regular = circleRegularFeedPosts(feed, promotions);
        benchmark::DoNotOptimize(regular);
    }
    state.counters["target_ms"] = 0.1;
}
BENCHMARK(BM_CircleRegularFeedPosts)->Unit(benchmark::kMicrosecond);

void BM_CircleFeedPageMerge(benchmark::State &state)
{
    const QList<PostPtr> feed = feedBenchFeed(1000);
    QList<PostPtr> page;
    // Ids 995 to 1006: the first six repeat posts already in the feed, the last six are new, so
    // the merge meets both cases.
    for (int i = 995; i < 1007; ++i) {
        auto post = std::make_shared<CirclePostEntity>();
        post->id = i;
        page.append(post);
    }
    const auto keyOf = [](const PostPtr &p) { return p->id; };
    for (auto _ : state) {
        // Each iteration starts again from 1,000 posts. QList shares its data until it is written
        // to, so when the merge changes `target`, the copying of the 1,000 pointers is part of the
        // measured time.
        QList<PostPtr> target = feed;
        mergeCircleItems(target, page, keyOf, false);
        benchmark::DoNotOptimize(target);
    }
    state.counters["target_ms"] = 0.5;
}
BENCHMARK(BM_CircleFeedPageMerge)->Unit(benchmark::kMicrosecond);

void BM_CirclePostCardMeasure(benchmark::State &state)
{
    QList<PostPtr> posts;
    for (int i = 1; i <= 64; ++i) posts.append(feedBenchPost(i));
    int i = 0;
    for (auto _ : state) {
        // Cycles through 64 different posts, so the result does not hang on the text and flags of
        // a single card.
        const int height = CirclePostCardLayout::measure(*posts[i++ % posts.size()], 720, false);
        benchmark::DoNotOptimize(height);
    }
    state.counters["target_us"] = 50;
}
BENCHMARK(BM_CirclePostCardMeasure)->Unit(benchmark::kMicrosecond);

void BM_CirclePostCardLikeReapply(benchmark::State &state)
{
    CirclePostListItemOptions options;
    options.post = feedBenchPost(7);
    options.onLike = [] {};
    CirclePostListItem card(options);
    // The height follows from the width, and the image below takes the card's size, so this must
    // come before it.
    card.resize(720, card.heightForWidth(720));
    QImage target(card.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Unset counts as not liked, so the first pass gives liked with 322 likes, the second not
        // liked with 321. The count swings between these two however many iterations run.
        options.post->liked = !options.post->liked.value_or(false);
        options.post->likeCount = options.post->likeCount.value_or(0) + (*options.post->liked ? 1 : -1);
        // `options` holds the same shared post that was just changed in place; the card is handed
        // it again so that it rebinds to the new values.
        card.setOptions(options);
        card.render(&target);
    }
    state.counters["target_ms"] = 2.0;
}
BENCHMARK(BM_CirclePostCardLikeReapply)->Unit(benchmark::kMillisecond);

// The feed's rows as the page gives them to its list.
class FeedBenchRows : public CircleRetainedRows {
public:
    QList<PostPtr> posts;
    int rowCount() const override { return int(posts.size()); }
    // The key comes from the post and not from the row number, so it follows the post if its
    // position changes.
    std::optional<QString> rowKey(int row) const override { return CirclePostListItem::keyOf(posts[row].get()); }
    // One kind for all rows, which is why createRow() can ignore its argument.
    QString rowKind(int) const override { return QStringLiteral("card"); }
    // The card starts empty; bindRow() gives it its post.
    QWidget *createRow(const QString &) override { return new CirclePostListItem; }
    void bindRow(QWidget *widget, int row) override
    {
        CirclePostListItemOptions options;
        options.post = posts[row];
        options.onTap = [] {};
        // The cast holds because createRow() makes no other widget type.
        static_cast<CirclePostListItem *>(widget)->setOptions(options);
    }
    // Computes the height from the post alone, so a row can be measured without having a widget.
    int measureRow(int row, int width) override { return CirclePostCardLayout::measure(*posts[row], width, false); }
};

void BM_CircleFeedScrollFrame(benchmark::State &state)
{
    // Declared before the list, which keeps a plain pointer to it: locals are destroyed in reverse
    // order, so the rows outlive the list.
    FeedBenchRows rows;
    for (int i = 1; i <= 1000; ++i) rows.posts.append(feedBenchPost(i));
    CircleRetainedSliverList list;
    list.setRetention(false);
    list.resize(760, 900);
    list.setRows(&rows);
    list.show();
    list.relayout();
    QImage frame(list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<qint64> frames;
    QElapsedTimer timer;
    QScrollBar *bar = list.verticalScrollBar();
    for (auto _ : state) {
        timer.start();
        const int next = bar->value() + 60;
        // Past the end it starts again at the top: with a maximum of 1,000, a value of 980 leads
        // to 1,040 and so to 0. That long jump is timed like any other frame.
        bar->setValue(next > bar->maximum() ? 0 : next);
        list.viewport()->render(&frame);
        frames.push_back(timer.nsecsElapsed());
    }
    std::sort(frames.begin(), frames.end());
    if (!frames.empty()) {
        // With 200 sorted frames this reads index 190. The integer division stays below the size
        // for any non-empty list, and the guard above keeps back() from being called on an empty
        // one.
        state.counters["p95_ms"] = frames[frames.size() * 95 / 100] / 1e6;
        state.counters["worst_ms"] = frames.back() / 1e6;
    }
    state.counters["target_p95_ms"] = 8;
    state.counters["target_worst_ms"] = 16;
}
BENCHMARK(BM_CircleFeedScrollFrame)->Unit(benchmark::kMillisecond);

void BM_CircleFeedFirstPagePainted(benchmark::State &state)
{
    core::Json list = core::Json::array();
    // Made with the entity's own toJson(), so the reply has the field names and shapes that the
    // entity itself writes.
    for (int i = 1; i <= 12; ++i) list.push_back(feedBenchPost(i)->toJson());
    const std::string reply = list.dump();
    FeedBenchRows rows;
    CircleRetainedSliverList feed;
    feed.setRetention(false);
    feed.resize(760, 900);
    feed.setRows(&rows);
    feed.show(); // the page is on screen when its first page answers
    QImage frame(feed.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    qint64 id = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // An empty feed, as while the first page loads; new ids, so nothing is cached.
        rows.posts.clear();
        // The rows are a plain list that signals nothing, so the feed has to be told of each
        // change. Doing it here drops the previous iteration's rows off the clock.
        feed.relayout();
        core::Json fresh = core::Json::parse(reply);
        // The counter runs on across iterations: the first page gets ids 1 to 12, the second 13 to
        // 24.
        for (auto &post : fresh) post["id"] = ++id;
        const std::string bytes = fresh.dump();
        state.ResumeTiming();
        // From the reply's bytes to the painted list.
        rows.posts = CirclePageLogic::parsePostList(core::Json::parse(bytes), QStringLiteral("bench"));
        feed.relayout();
        feed.viewport()->render(&frame);
        benchmark::DoNotOptimize(frame.bits());
    }
    // Lets go of the rows before the locals are destroyed.
    feed.setRows(nullptr);
    state.counters["target_ms"] = 100;
}
BENCHMARK(BM_CircleFeedFirstPagePainted)->Unit(benchmark::kMillisecond);

} // namespace
