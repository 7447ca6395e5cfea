// Typing sounds on the UI thread, beside their targets:
//   the key filter's work for one key press in an editor field      ≤ 50 µs
//   key press to the platform player's play() on a warm pool         ≤ 30 ms
// The second runs the real Qt player (GStreamer; without a sound card it still runs the
// stream) with the set preloaded and a player already holding the file.

#include "platform/audio/keyboard_sound_manager.h"
#include "platform/audio/qt_audio_player.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <optional>

namespace {

// The Qt player, noting when play() is reached.
class TimedQtPlayer final : public AudioPlayer {
public:
    explicit TimedQtPlayer(std::optional<qint64> *playedAt, QElapsedTimer *clock) : m_playedAt(playedAt), m_clock(clock)
    {
        m_player.setCompletedHandler([this] { notifyCompleted(); });
        m_player.setErrorHandler([this](const QString &m) { notifyError(m); });
    }
    QCoro::Task<> setSource(QString path) override { return m_player.setSource(path); }
    qint64 durationMs() const override { return m_player.durationMs(); }
    void setVolume(double v) override { m_player.setVolume(v); }
    void setPlaybackRate(double r) override { m_player.setPlaybackRate(r); }
    void seekToStart() override { m_player.seekToStart(); }
    void play() override
    {
        *m_playedAt = m_clock->nsecsElapsed();
        m_player.play();
    }
    void stop() override { m_player.stop(); }
    QCoro::Task<> dispose() override { return m_player.dispose(); }

private:
    QtAudioPlayer m_player;
    std::optional<qint64> *m_playedAt;
    QElapsedTimer *m_clock;
};

// A player that ends every sound at once (the filter benchmark plays thousands).
class InstantPlayer final : public AudioPlayer {
public:
    QCoro::Task<> setSource(QString) override { co_return; }
    qint64 durationMs() const override { return 0; }
    void setVolume(double) override {}
    void setPlaybackRate(double) override {}
    void seekToStart() override {}
    void play() override
    {
        QTimer::singleShot(0, [this] { notifyCompleted(); });
    }
    void stop() override {}
    QCoro::Task<> dispose() override { co_return; }
};

void runEventsUntil(const std::function<bool()> &done, int limitMs = 5000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct KeyboardSoundBenchWindow {
    QWidget window;
    QLineEdit *field = new QLineEdit(&window);
    KeyboardSoundBenchWindow()
    {
        window.resize(400, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        field->setFocus();
        auto &manager = KeyboardSoundManager::instance();
        manager.setPool(SoundEffectPool::create(SoundEffectPool::Options::named(QStringLiteral("键盘音效"), KeyboardSoundManager::kMaxPlayers)));
        manager.initialize();
        manager.addFocusNode(field);
    }
};

void BM_KeyFilterPerEvent(benchmark::State &state)
{
    AudioPlayer::setFactory([] { return std::make_unique<InstantPlayer>(); });
    KeyboardSoundBenchWindow w;
    auto &manager = KeyboardSoundManager::instance();
    manager.setupSoundConfig(true, QStringLiteral("机械键盘1"), 1.0, 1.0);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, QStringLiteral("k"));
    int sincePump = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.handleKeyEvent(w.field, &press));
        if (++sincePump == 500) {
            state.PauseTiming();
            QCoreApplication::processEvents();
            sincePump = 0;
            state.ResumeTiming();
        }
    }
    QCoreApplication::processEvents();
    state.counters["target_us"] = 50;
}
BENCHMARK(BM_KeyFilterPerEvent)->Unit(benchmark::kMicrosecond);

void BM_KeyPressToPlayOnAWarmPool(benchmark::State &state)
{
    QElapsedTimer clock;
    clock.start();
    std::optional<qint64> playedAt;
    AudioPlayer::setFactory([&] { return std::make_unique<TimedQtPlayer>(&playedAt, &clock); });
    KeyboardSoundBenchWindow w;
    auto &manager = KeyboardSoundManager::instance();
    manager.setupSoundConfig(true, QStringLiteral("水滴"), 0.05, 1.0);
    runEventsUntil([] { return false; }, 300); // the preload copies the set's file
    // Warm: one sound played, so a player holds the file.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, QStringLiteral("k"));
    QApplication::sendEvent(w.field, &press);
    runEventsUntil([&] { return playedAt.has_value(); });
    runEventsUntil([&] { return manager.pool()->busyCount() == 0; });
    for (auto _ : state) {
        playedAt.reset();
        const qint64 start = clock.nsecsElapsed();
        QApplication::sendEvent(w.field, &press);
        runEventsUntil([&] { return playedAt.has_value(); });
        state.SetIterationTime(double(playedAt.value_or(clock.nsecsElapsed()) - start) / 1e9);
        runEventsUntil([&] { return manager.pool()->busyCount() == 0; });
    }
    state.counters["target_ms"] = 30;
    state.counters["players"] = manager.pool()->slotCount();
}
BENCHMARK(BM_KeyPressToPlayOnAWarmPool)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

} // namespace
