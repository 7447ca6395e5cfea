// The article video's software path: a decoded frame (as the video sink hands it over,
// RGB32) drawn fitted into the player's view with its controls, per frame:
//
//   960 × 540 frame into a 960 × 540 view, p95                              <= 4 ms
//   1920 × 1080 frame into a 960 × 540 view (fast filtering), p95           <= 4 ms
//   five players created, opened on a local clip address and disposed:
//   resident memory after the fifth no higher than after the first + 8 MB
//
// Google Benchmark reports wall ("Time") and CPU time; the frame benchmarks also report
// their p95 and worst frame (wall milliseconds).

#include "pages/learning/video/learning_article_video_view.h"
#include "platform/video/video_player.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <unistd.h>
#include <vector>

namespace {

// A player that only holds a frame: what the view reads while playing.
class FramePlayer final : public VideoPlayer {
public:
    explicit FramePlayer(QImage f) : picture(std::move(f)) {}
    QCoro::Task<> open(QList<VideoMedia>) override { co_return; }
    void play() override {}
    void pause() override {}
    bool isPlaying() const override { return true; }
    void seek(qint64) override {}
    qint64 position() const override { return 30'000; }
    qint64 duration() const override { return 600'000; }
    bool isBuffering() const override { return false; }
    double volume() const override { return 1; }
    void setVolume(double) override {}
    QImage frame() const override { return picture; }
    int currentIndex() const override { return 0; }
    void dispose() override {}
    QImage picture;
};

QImage testFrame(int w, int h)
{
    QImage frame(w, h, QImage::Format_RGB32);
    QPainter p(&frame);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(0xC8553D));
    g.setColorAt(1, QColor(0x2D6A9F));
    p.fillRect(frame.rect(), g);
    return frame;
}

void frameBench(benchmark::State &state, int frameWidth, int frameHeight)
{
    FramePlayer player(testFrame(frameWidth, frameHeight));
    LearningVideoView view(&player, buildLearningArticleVideoControlsTheme({}, false, false, {}), QColor(0x111317));
    view.resize(960, 540);
    QImage target(960, 540, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> frames;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // A new frame each time, as the sink delivers it.
        player.picture.detach();
        QPainter p(&target);
        view.render(&p);
        p.end();
        frames.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(frames.begin(), frames.end());
    if (!frames.empty()) {
        state.counters["p95_ms"] = frames[std::min(frames.size() - 1, size_t(frames.size() * 0.95))];
        state.counters["worst_ms"] = frames.back();
    }
    state.counters["target_p95_ms"] = 4.0;
}

void BM_VideoFrame960(benchmark::State &state)
{
    frameBench(state, 960, 540);
}
BENCHMARK(BM_VideoFrame960)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_VideoFrame1080(benchmark::State &state)
{
    frameBench(state, 1920, 1080);
}
BENCHMARK(BM_VideoFrame1080)->Unit(benchmark::kMillisecond)->Iterations(300);

double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_VideoPlayersOpenAndClose(benchmark::State &state)
{
    VideoPlayerLayer::initialize();
    double afterFirst = 0;
    double afterLast = 0;
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i) {
            auto player = VideoPlayerLayer::create({.title = QStringLiteral("bench")});
            // An address nothing answers: the player sets up its pipeline and relay and
            // lets go of them again.
            auto opening = player->open({{QUrl(QStringLiteral("http://127.0.0.1:9/clip.mp4")), {}}});
            for (int spin = 0; spin < 20; ++spin) QCoreApplication::processEvents();
            player->dispose();
            player.reset();
            for (int spin = 0; spin < 20; ++spin) QCoreApplication::processEvents();
            if (i == 0) afterFirst = residentMb();
        }
        afterLast = residentMb();
    }
    state.counters["rss_after_first_mb"] = afterFirst;
    state.counters["rss_after_fifth_mb"] = afterLast;
    state.counters["growth_mb"] = afterLast - afterFirst;
    state.counters["target_growth_mb"] = 8.0;
}
BENCHMARK(BM_VideoPlayersOpenAndClose)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
