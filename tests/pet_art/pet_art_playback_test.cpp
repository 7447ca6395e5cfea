// The bookkeeping of one pet art's loads with loads the test completes by hand: where the
// next animation starts (0 for a new animation or version, the current progress for an
// outfit change, unchanged while a load runs), a newer load or disposal making an older
// one change nothing, and a failing loader leaving no composition.

#include "await.h"

#include "core/async.h"
#include "pages/pet/art/pet_art_playback.h"
#include "widget/lottie_composition.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Composition = PetArtPlayback::Composition;

struct HandLoads {
    QList<core::Completer<Composition>> pending;
    PetArtPlayback::Loader loader()
    {
        return [this](PetArtSelection) -> QCoro::Task<Composition> {
            core::Completer<Composition> c;
            pending << c;
            Composition value = co_await c;
            co_return value;
        };
    }
};

// Starts a load and notes its answer when it ends.
struct Started {
    std::shared_ptr<std::optional<bool>> answer = std::make_shared<std::optional<bool>>();
};

Started start(PetArtPlayback &playback, PetArtSelection selection, PetArtPlayback::Loader loader, double progress)
{
    Started s;
    core::spawnDetached(
        [](QCoro::Task<bool> task, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
            *out = co_await std::move(task);
        }(playback.load(std::move(selection), std::move(loader), progress), s.answer),
        QStringLiteral("test"));
    return s;
}

Composition doc()
{
    return std::make_shared<LottieDocument>();
}

} // namespace

TEST(PetArtPlaybackTest, WhereTheNextAnimationStarts)
{
    struct Case {
        const char *name;
        PetArtSelection next;
        double current;
        double progress;
    };
    const PetArtSelection first{"idle", 0, "", ""};
    const Case cases[] = {
        {"an outfit change resumes", {"idle", 0, "ink-beret", ""}, 0.4, 0.4},
        {"clamped to the end", {"idle", 0, "ink-beret", ""}, 1.7, 1.0},
        {"a new version restarts", {"idle", 1, "", ""}, 0.4, 0.0},
        {"another animation restarts", {"eat", 0, "", ""}, 0.4, 0.0},
    };
    for (const Case &c : cases) {
        auto playback = PetArtPlayback::create();
        HandLoads loads;
        Started a = start(*playback, first, loads.loader(), 0.9);
        EXPECT_EQ(playback->progress(), 0.0) << "a first load starts at 0";
        loads.pending[0].complete(doc());
        ASSERT_EQ(*a.answer, true);
        Started b = start(*playback, c.next, loads.loader(), c.current);
        EXPECT_DOUBLE_EQ(playback->progress(), c.progress) << c.name;
        EXPECT_TRUE(playback->loading());
        EXPECT_TRUE(playback->composition()) << c.name << ": the old one stays on display";
        loads.pending[1].complete(doc());
        EXPECT_EQ(*b.answer, true);
    }
}

TEST(PetArtPlaybackTest, OnlyTheNewestLoadApplies)
{
    auto playback = PetArtPlayback::create();
    HandLoads loads;
    const Composition older = doc();
    const Composition newer = doc();
    Started a = start(*playback, {"idle", 0, "", ""}, loads.loader(), 0);
    loads.pending[0].complete(older);
    Started b = start(*playback, {"idle", 0, "sprout-clip", ""}, loads.loader(), 0.5);
    // A second outfit change while the first one loads keeps the progress it had.
    Started c = start(*playback, {"idle", 0, "ink-beret", ""}, loads.loader(), 0.9);
    EXPECT_DOUBLE_EQ(playback->progress(), 0.5);
    loads.pending[2].complete(newer);
    EXPECT_EQ(*c.answer, true);
    loads.pending[1].complete(doc());
    EXPECT_EQ(*b.answer, false) << "overtaken";
    EXPECT_EQ(playback->composition(), newer);

    // A failing loader leaves no composition; disposal makes a running load harmless.
    Started d = start(*playback, {"eat", 0, "", ""}, loads.loader(), 0);
    loads.pending[3].fail(std::make_exception_ptr(std::runtime_error("broken")));
    EXPECT_EQ(*d.answer, true);
    EXPECT_FALSE(playback->composition());
    EXPECT_FALSE(playback->loading());
    Started e = start(*playback, {"idle", 0, "", ""}, loads.loader(), 0);
    playback->dispose();
    loads.pending[4].complete(doc());
    EXPECT_EQ(*e.answer, false);
    EXPECT_FALSE(playback->composition());
    EXPECT_FALSE(testenv::await(playback->load({"idle", 0, "", ""}, loads.loader(), 0)));
}
