// The profile's posts tab on a long list:
//
//   a page of 12 posts merged into 500 loaded ones, then the tab's list with the pinned
//   post first (circleProfilePosts)                                              <= 0.2 ms
//
// Google Benchmark reports wall ("Time") and CPU time per iteration.

#include "pages/circle/kit/circle_list_loader.h"
#include "pages/circle/profile/circle_profile_pin.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

std::shared_ptr<CirclePostEntity> profileBenchPost(qint64 id)
{
    auto post = std::make_shared<CirclePostEntity>();
    post->id = id;
    post->status = QStringLiteral("2");
    post->title = QStringLiteral("帖子%1").arg(id);
    post->likeCount = id % 7;
    return post;
}

void BM_CircleProfilePageMergeAndPin(benchmark::State &state)
{
    QList<std::shared_ptr<CirclePostEntity>> loaded;
    for (qint64 id = 1; id <= 500; ++id) loaded.append(profileBenchPost(id));
    QList<std::shared_ptr<CirclePostEntity>> page;
    // Two repeats of loaded posts and ten new ones, as a page after new posts arrived.
    page.append(profileBenchPost(499));
    page.append(profileBenchPost(500));
    for (qint64 id = 501; id <= 510; ++id) page.append(profileBenchPost(id));
    const std::optional<CirclePostEntity> pinned = *profileBenchPost(250);
    const auto key = [](const std::shared_ptr<CirclePostEntity> &p) { return p->id; };
    for (auto _ : state) {
        QList<std::shared_ptr<CirclePostEntity>> list = loaded;
        mergeCircleItems(list, page, key, false);
        const auto shown = circleProfilePosts(list, pinned);
        benchmark::DoNotOptimize(shown.size());
    }
    state.counters["target_us"] = 200;
}
BENCHMARK(BM_CircleProfilePageMergeAndPin)->Unit(benchmark::kMicrosecond);

} // namespace
