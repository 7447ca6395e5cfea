// The post detail's header:
//
//   a 9-image post: its reply read, the header (author, tags, title, body, meta line,
//   image grid, poll, red packet, summary) built, laid out and painted          <= 50 ms
//
// Google Benchmark reports wall ("Time") and CPU time per iteration.

#include "core/json/json.h"
#include "pages/circle/circle_community_dialog_openers.h"
#include "pages/circle/post_detail/widgets/circle_post_detail_parts.h"
#include "pages/circle/post_detail/logics/circle_post_detail_logic.h"

#include <QImage>
#include <QLayout>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

core::Json detailBenchPost(qint64 id)
{
    CirclePostEntity post;
    post.id = id;
    post.status = QStringLiteral("2");
    post.title = QStringLiteral("长篇连载第三年，我是怎么保持日更的（附大纲模板）");
    QString content;
    for (int i = 0; i < 12; ++i) content += QStringLiteral("第%1段：写作的节奏比灵感重要，每天固定两个小时，先列大纲再动笔，卡文就先写对话。\n").arg(i + 1);
    post.content = content;
    post.essence = true;
    post.viewCount = 15800;
    post.likeCount = 128;
    post.commentCount = 36;
    post.publishedAt = QStringLiteral("2026-01-04 08:05:00");
    CircleAuthorEntity author;
    author.id = 2;
    author.nick = QStringLiteral("夜航船");
    post.author = author;
    CircleTopicEntity topic;
    topic.id = 3;
    topic.name = QStringLiteral("写作经验");
    post.topic = topic;
    for (int i = 0; i < 9; ++i) {
        CirclePostImageEntity image;
        image.id = i + 1;
        image.qiniuKey = QStringLiteral("https://img.example.invalid/post/%1/%2.jpg").arg(id).arg(i);
        image.width = 800;
        image.height = i == 4 ? 3600 : 600;
        post.imageList.append(image);
    }
    CirclePollEntity poll;
    poll.title = QStringLiteral("你最喜欢哪种开篇");
    poll.voted = true;
    poll.totalVoteCount = 14;
    for (int i = 0; i < 3; ++i) {
        CirclePollOptionEntity option;
        option.id = i + 1;
        option.optionText = QStringLiteral("选项%1").arg(i + 1);
        option.voteCount = 3 + i;
        poll.optionList.append(option);
    }
    post.poll = poll;
    CircleRedPacketEntity packet;
    packet.available = true;
    packet.totalCount = 10;
    packet.perUserGold = 10;
    packet.totalGold = 100;
    packet.claimedCount = 3;
    post.redPacket = packet;
    return post.toJson();
}

void BM_CircleDetailHeaderPainted(benchmark::State &state)
{
    core::Json envelope = core::Json::object();
    envelope["status"] = 200;
    envelope["message"] = "ok";
    envelope["data"] = detailBenchPost(1);
    const std::string reply = envelope.dump();
    QWidget host;
    host.resize(864, 700);
    QImage frame(QSize(864, 700), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // From the reply's bytes to the painted header.
        const core::Json parsed = core::Json::parse(reply);
        CirclePostDetailOptions options;
        options.postId = 1;
        options.initialPost = CirclePostEntity::fromJson(parsed["data"]);
        auto logic = CirclePostDetailLogic::create(&host, std::move(options), std::make_shared<CircleCommunityDialogOpeners>());
        std::unique_ptr<QWidget> header(circle_detail::buildHeader(*logic));
        const int height = header->heightForWidth(864);
        header->resize(864, std::max(1, height));
        if (header->layout()) header->layout()->activate();
        header->render(&frame);
        benchmark::DoNotOptimize(frame.bits());
        state.PauseTiming();
        header.reset();
        logic->dispose();
        state.ResumeTiming();
    }
    state.counters["target_ms"] = 50;
}
BENCHMARK(BM_CircleDetailHeaderPainted)->Unit(benchmark::kMillisecond);

} // namespace
