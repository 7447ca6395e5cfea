// The pet's view of the main window: published at once on a hide, a minimise or a blur,
// read again after every change and every second, an answer overtaken by a window
// event dropped, a failed read taken as neither visible nor in front; the coordinator
// told each change of the foreground.

#include "pet_coordinator/pet_coordinator_fixture.h"

#include "fake_window_state_source.h"
#include "log_capture.h"

#include "pages/pet/floating/pet_window_observer.h"
#include "pages/pet/floating/pet_window_state.h"
#include "utils/log_util.h"

namespace pettest {
namespace {

class PetWindowWatch : public PetCoordinatorFixture {
protected:
    void SetUp() override
    {
        PetCoordinatorFixture::SetUp();
        source = std::make_unique<FakeWindowStateSource>();
        sub = PetWindowState::instance().listen([this] {
            published << qMakePair(PetWindowState::instance().visible(), PetWindowState::instance().foreground());
        });
    }
    void TearDown() override
    {
        sub.cancel();
        LogUtil::setErrorReporter({});
        PetCoordinatorFixture::TearDown();
        source.reset();
    }
    static PetWindowState &state() { return PetWindowState::instance(); }
    static PetWindowObserver &observer() { return *PetWindowState::instance().observer(); }

    std::unique_ptr<FakeWindowStateSource> source;
    PetChangeNotifier::Subscription sub;
    QList<QPair<bool, bool>> published;
};

} // namespace

TEST_F(PetWindowWatch, StartsInTheBackgroundThenFollowsTheWindow)
{
    EXPECT_FALSE(state().started());
    state().start();
    state().start(); // once
    ASSERT_TRUE(state().started());
    // The coordinator started told "not in front" first; the first reading puts it in front.
    EXPECT_TRUE(pet_().isStarted());
    ASSERT_TRUE(until([&] { return state().foreground(); }));
    EXPECT_TRUE(state().visible());
    EXPECT_TRUE(pet_().foreground());
    ASSERT_TRUE(settled());
    published.clear();

    // A minimise is published before any reading answers, and the coordinator hears it.
    source->setMinimized(true);
    EXPECT_EQ(published, (QList<QPair<bool, bool>>{{false, false}}));
    EXPECT_FALSE(pet_().foreground());
    vt->advance(0);
    EXPECT_EQ(published.size(), 1) << "the reading agrees";

    // Restored, in front again; then blurred: visible yet not in front, at once.
    source->setMinimized(false);
    ASSERT_TRUE(until([&] { return state().foreground(); }));
    published.clear();
    source->set(WindowState{true, false, false, true});
    ASSERT_FALSE(published.isEmpty());
    EXPECT_EQ(published.first(), qMakePair(true, false));
    vt->advance(0);
    EXPECT_EQ(published.size(), 1);
    EXPECT_FALSE(pet_().foreground());

    // Without any event, the second's tick notices what changed.
    const int reads = source->reads;
    QObject::disconnect(source.get(), nullptr, nullptr, nullptr); // the window changes unannounced
    source->set(WindowState{true, true, false, true});
    EXPECT_FALSE(state().foreground());
    vt->advance(1000);
    EXPECT_TRUE(state().foreground());
    EXPECT_TRUE(pet_().foreground());
    vt->advance(3000);
    EXPECT_GE(source->reads - reads, 4);
    EXPECT_LE(source->reads - reads, 5);
}

TEST_F(PetWindowWatch, AnAnswerOvertakenByAWindowEventIsDropped)
{
    state().start();
    ASSERT_TRUE(until([&] { return state().foreground(); }));
    ASSERT_TRUE(settled());
    published.clear();

    // A reading asks while the window is in front; before its answer arrives the window
    // is minimised. The old answer must not put the pet back in front.
    bool done = false;
    auto reading = [&]() -> QCoro::Task<> {
        co_await observer().refresh();
        done = true;
    };
    QCoro::Task<> running = reading();
    source->setMinimized(true);
    vt->advance(0);
    ASSERT_TRUE(until([&] { return done; }));
    EXPECT_EQ(published, (QList<QPair<bool, bool>>{{false, false}}));
    EXPECT_FALSE(state().visible());
    EXPECT_FALSE(pet_().foreground());
}

TEST_F(PetWindowWatch, AFailedReadCountsAsNeitherVisibleNorInFront)
{
    testenv::LogCapture logs;
    int reported = 0;
    LogUtil::setErrorReporter([&](const QString &, const QString &) { ++reported; });
    state().start();
    ASSERT_TRUE(until([&] { return state().foreground(); }));
    published.clear();

    source->failReads = true;
    vt->advance(1000);
    ASSERT_TRUE(until([&] { return !state().visible(); }));
    EXPECT_EQ(published, (QList<QPair<bool, bool>>{{false, false}}));
    EXPECT_FALSE(pet_().foreground());
    EXPECT_TRUE(logs.contains(QStringLiteral("读取宠物窗口状态失败：")));
    EXPECT_EQ(reported, 0);
    // Failing again publishes nothing more; the next good reading brings it back.
    vt->advance(2000);
    EXPECT_EQ(published.size(), 1);
    source->failReads = false;
    vt->advance(1000);
    EXPECT_TRUE(state().foreground());
    LogUtil::setErrorReporter({});
}

} // namespace pettest
