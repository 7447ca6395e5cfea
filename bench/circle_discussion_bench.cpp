// The post detail's comments after a pin, on the loopback fake service:
//
//   1,000 root comments with 3 replies each, all 50 pages loaded, the reader in the
//   middle: pinning a comment reloads every loaded page in place            <= 1.5 s
//   and the first visible row that did not move stays where it was         0 px drift
//   the scroll view's correction pass over the 1,000 rows                    <= 4 ms
//
// Google Benchmark reports wall ("Time") and CPU time (of this thread; the service runs
// on its own) per iteration.

#include "bench_support.h"

#include "restored_account.h"

#include "fake_service/fake_account.h"
#include "fake_service/fake_circle.h"
#include "fake_service/fake_circle_comments.h"
#include "fake_service/fake_circle_interactions.h"
#include "fake_service/fake_service.h"

#include "data/http/http_settings.h"
#include "pages/circle/post_detail/widgets/circle_post_detail_comments.h"
#include "pages/circle/post_detail/widgets/circle_post_detail_dialog.h"
#include "pages/circle/post_detail/logics/circle_post_detail_logic.h"
#include "pages/circle/kit/circle_retained_sliver_list.h"
#include "utils/hive_util.h"
#include "utils/package_util.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr qint64 kDiscussionUser = 7;
constexpr qint64 kDiscussionPost = 1;
constexpr int kDiscussionRoots = 1000;

// Everything the fake service needs is built on run()'s stack, so those objects belong to this
// thread and live as long as its event loop. Other threads see only the two strings, and only
// after waitReady() has returned.
class DiscussionBenchService : public QThread {
public:
    void run() override
    {
        fake::Service service;
        fake::AccountService accounts(service);
        fake::CircleWorld circle(service, accounts);
        fake::CircleCommentWorld comments(service, accounts);
        fake::CircleInteractionWorld interactions(service, accounts, circle, comments);
        accounts.addAccount(QStringLiteral("13800000007"), QStringLiteral("pw"),
                            nlohmann::ordered_json{{"id", kDiscussionUser}, {"nick", "青山"}, {"communityRole", "1"}});
        auto post = fake::CircleWorld::post(kDiscussionPost);
        // Each root counts together with its 3 replies: 1,000 * 4 = 4,000.
        post["commentCount"] = kDiscussionRoots * 4;
        circle.addPost(post);
        // The detail itself.
        service.route("GET", QStringLiteral("/app/circle/post/%1").arg(kDiscussionPost), [&circle](const fake::Request &) {
            // Asks the world for the post at request time. The captured reference stays valid
            // because `circle` outlives exec() on this stack.
            return fake::Reply::envelope(200, QStringLiteral("ok"), circle.postById(kDiscussionPost));
        });
        interactions.serve(kDiscussionPost);
        QList<fake::CircleWorld::Json> list;
        for (int i = 1; i <= kDiscussionRoots; ++i) {
            fake::CircleWorld::Json replies = fake::CircleWorld::Json::array();
            for (int r = 1; r <= 3; ++r) {
                // Reply ids stay clear of the root ids 1 to 1,000 and of each other: root 1 gets
                // 100011 to 100013, root 1,000 gets 110001 to 110003. With r below 10 no two roots
                // can overlap.
                auto reply = fake::CircleWorld::comment(100000 + i * 10 + r, kDiscussionPost,
                                                        QStringLiteral("第%1条评论的第%2条回复，写得真好").arg(i).arg(r));
                // Parent and root are the same comment, so the replies are one level deep.
                reply["parentId"] = i;
                reply["rootId"] = i;
                replies.push_back(reply);
            }
            auto comment = fake::CircleWorld::comment(i, kDiscussionPost,
                                                      QStringLiteral("第%1条评论：日更的关键是节奏，先列大纲再动笔。").arg(i), replies);
            // Floors count down while ids count up: id 1 is floor 1,000 and id 1,000 is floor 1.
            comment["floorNo"] = kDiscussionRoots + 1 - i;
            list.append(comment);
        }
        circle.setComments(kDiscussionPost, list);
        m_token = accounts.issueToken(kDiscussionUser);
        m_baseUrl = service.baseUrl();
        // Must stay after the writes to m_token and m_baseUrl. The release, paired with the
        // acquire in waitReady(), is what makes both strings visible to the other thread.
        m_ready.release();
        exec();
    }
    // Call this once per service: run() releases a single permit, so a second call would block for
    // good.
    void waitReady() { m_ready.acquire(); }
    QString baseUrl() const { return m_baseUrl; }
    QString token() const { return m_token; }

private:
    QSemaphore m_ready;
    QString m_baseUrl;
    QString m_token;
};

// The first call starts the thread and blocks until it is ready; later calls return the same
// instance, so both benchmarks talk to one fake world. The object is never deleted, which keeps
// the destructor of a still running QThread from being called at exit.
DiscussionBenchService &discussionService()
{
    static DiscussionBenchService *service = [] {
        auto *s = new DiscussionBenchService;
        s->start();
        s->waitReady();
        return s;
    }();
    return *service;
}

// The static initialiser runs the setup once per process, however many discussions are loaded. The
// order matters: the Hive store is initialised before the base URL is written to it, and the
// account is restored last, with the token the running service issued.
void discussionAccount()
{
    static const bool once = [] {
        bench::runTask(HiveUtil::init());
        bench::runTask(PackageUtil::instance().init());
        bench::runTask(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), discussionService().baseUrl()));
        testenv::restoreAccount(kDiscussionUser, discussionService().token());
        return true;
    }();
    (void)once;
}

// Runs the event loop until `done`. The thread sleeps while it waits for the service (a
// busy loop would count its own spinning as the UI thread's CPU time); a coarse timer
// wakes it for the time-out.
bool spinUntil(const std::function<bool()> &done, int timeoutMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    QTimer wake;
    wake.start(50);
    // The condition is tested before the clock and before any event is handled, so a wait that is
    // already satisfied returns true at once.
    while (!done()) {
        // Looked at only between batches of events, so the wait can overrun by a timer tick plus
        // whatever the handlers take.
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The detail with every page of comments loaded and the reader in the middle.
struct LoadedDiscussion {
    // Null until load() has run; firstVisibleRow() dereferences it without a check.
    std::unique_ptr<CirclePostDetailDialogContent> detail;

    // Returns false when a wait times out or the final count is wrong, and the benchmarks then
    // skip instead of measuring a partial list.
    bool load()
    {
        discussionAccount();
        CirclePostDetailOptions options;
        options.postId = kDiscussionPost;
        detail = std::make_unique<CirclePostDetailDialogContent>(options, nullptr, nullptr);
        detail->show();
        CirclePostDetailLogic &logic = detail->logic();
        // Reads the state afresh on each call, so the same lambda serves every wait. All five
        // conditions must hold, including that no pin is under way.
        const auto idle = [&] {
            const auto &s = logic.state();
            return !s.loadingDetail && !s.loadingComments && !s.loadingMoreComments && !logic.commentLoader().loading()
                   && !s.topUpdatingCommentId;
        };
        // Being idle is not enough here: it could also hold before the first request has begun, so
        // at least one comment must have arrived too.
        if (!spinUntil([&] { return idle() && !logic.state().comments.isEmpty(); })) return false;
        // One page at a time: the next request goes out only after the previous one has settled. A
        // total of 50 pages with the first already loaded means 49 rounds.
        while (logic.state().commentPage < logic.state().commentTotalPages) {
            logic.loadMoreComments();
            if (!spinUntil(idle)) return false;
        }
        QScrollBar *bar = detail->scrollView()->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        // Handles events the jump has queued now, so that they do not fall into the first measured
        // iteration.
        QCoreApplication::processEvents();
        // Only roots are expected in this list; the replies do not add to its size.
        return int(logic.state().comments.size()) == kDiscussionRoots;
    }
    // Row rectangles are relative to the viewport's top edge, so a row from -40 to 60 still counts
    // as visible while one ending at -5 does not. Returns -1 if no row reaches below the edge.
    int firstVisibleRow() const
    {
        CirclePostDetailScrollView *scroll = detail->scrollView();
        for (int row = 0; row < detail->commentRows()->rowCount(); ++row)
            if (scroll->rowRect(row).bottom() > 0) return row;
        return -1;
    }
};

void BM_CircleDiscussionRetainedReloadAfterPin(benchmark::State &state)
{
    LoadedDiscussion loaded;
    if (!loaded.load()) {
        state.SkipWithError("the comments did not load");
        return;
    }
    CirclePostDetailLogic &logic = loaded.detail->logic();
    double worstDrift = 0;
    // Flipped after each iteration, so the six iterations make three calls with true and three
    // with false.
    bool active = true;
    for (auto _ : state) {
        // The reader stays on the first visible row that is not the pinned one.
        const int anchorRow = loaded.firstVisibleRow() + 1;
        // Rows are remembered by key because a reload that moves a comment shifts the row numbers.
        const std::optional<QString> anchorKey = loaded.detail->commentRows()->rowKey(anchorRow);
        const int before = loaded.detail->scrollView()->rowRect(anchorRow).top();
        // The fifth comment from the end, index 995 of 1,000, lies far below the reader. It is a
        // copy, so it does not depend on the list being reloaded.
        const CircleCommentEntity target = logic.state().comments.at(int(logic.state().comments.size()) - 5);
        logic.setCommentTop(target, active);
        // The measured time covers the whole round trip, from the request until the logic clears
        // its updating id.
        if (!spinUntil([&] { return !logic.state().topUpdatingCommentId; })) {
            state.SkipWithError("the pin did not finish");
            return;
        }
        state.PauseTiming();
        for (int row = 0; row < loaded.detail->commentRows()->rowCount(); ++row)
            if (loaded.detail->commentRows()->rowKey(row) == anchorKey) {
                // Keeps the largest shift in either direction: a row that was at 120 and is now at
                // 118 counts as 2 px.
                worstDrift = std::max(worstDrift, std::abs(double(loaded.detail->scrollView()->rowRect(row).top() - before)));
                break;
            }
        active = !active;
        state.ResumeTiming();
    }
    state.counters["drift_px"] = worstDrift;
    state.counters["target_ms"] = 1500;
}
// The fixed count bounds the run: at the 1.5 s target, six reloads take about 9 s.
BENCHMARK(BM_CircleDiscussionRetainedReloadAfterPin)->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_CircleDiscussionCorrectionPass(benchmark::State &state)
{
    LoadedDiscussion loaded;
    if (!loaded.load()) {
        state.SkipWithError("the comments did not load");
        return;
    }
    CirclePostDetailScrollView *scroll = loaded.detail->scrollView();
    CirclePostDetailCommentRows *rows = loaded.detail->commentRows();
    // Keys and identity are built once, outside the loop, so building them is not measured;
    // between passes only the revision changes.
    const QList<std::optional<QString>> keys = rows->keys();
    const auto &s = loaded.detail->logic().state();
    const QVariant identity = QStringLiteral("%1|%2|%3|%4")
                                  .arg(s.sessionGeneration)
                                  .arg(s.commentSortType)
                                  .arg(s.onlyAuthorComments)
                                  .arg(loaded.detail->logic().useManageApi());
    qint64 revision = s.commentRetainVersion;
    for (auto _ : state) {
        // A new revision over the same 1,000 rows: anchors found, the correction applied.
        scroll->configure(++revision, identity, keys, {});
        benchmark::DoNotOptimize(scroll->contentHeight());
    }
    state.counters["target_ms"] = 4;
}
BENCHMARK(BM_CircleDiscussionCorrectionPass)->Unit(benchmark::kMillisecond);

} // namespace
