// Bullet comments over a window that holds a page of text, beside their targets (run
// under Xvfb, no GPU: QT_QPA_PLATFORM=xcb, e.g. `xvfb-run -s "-screen 0 1280x900x24"`):
//   BM_DanmakuFrame        one frame with 100 bubbles in flight: the scheduler's tick
//                          and the repaint it asks for, < 4 ms of UI work
//   BM_DanmakuSteadyState  100 bubbles kept in flight for 5 s on the real event loop:
//                          "fps" >= 55, "cpu_per_frame_ms" < 4, "cpu_percent" (of one
//                          core, the UI thread) < 25
// The bubbles are plain boxes with member names, started 76 ms apart so that they
// spread over the window as they do when a room chats.

#include "core/clock.h"
#include "entity/room/room_message_entity.h"
#include "pages/spelling/bullets/spelling_danmaku_canvas.h"
#include "pages/spelling/bullets/spelling_danmaku_manager.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QPlainTextEdit>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>

namespace {

constexpr int kBubbles = 100;
constexpr qint64 kSpacingMs = 76; // 7,600 ms / 100

RoomMessageEntity danmakuLine(int i)
{
    RoomMessageEntity message;
    message.type = QStringLiteral("1");
    message.content = QStringLiteral("第%1条：今天的字数终于过万了，大家一起加油冲刺！").arg(i);
    UserEntity sender;
    sender.userId = 8 + i % 30;
    sender.nick = QStringLiteral("写手%1").arg(i % 30);
    sender.vipActive = i % 3 == 0;
    message.fromUser = sender;
    return message;
}

double threadCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_utime.tv_sec * 1000.0 + usage.ru_utime.tv_usec / 1000.0 + usage.ru_stime.tv_sec * 1000.0
        + usage.ru_stime.tv_usec / 1000.0;
}

// A window like the main one: the dialog layer over a page of text.
struct DanmakuWindow {
    DanmakuWindow()
    {
        window = std::make_unique<QWidget>();
        host = new DialogLayerHost(window.get());
        auto *page = new QPlainTextEdit;
        QString text;
        for (int i = 0; i < 200; ++i) text += QStringLiteral("　　雨从傍晚一直下到深夜，檐下的灯笼被风吹得摇摇晃晃，她把最后一页稿纸压在砚台下。\n");
        page->setPlainText(text);
        host->setPage(page);
        window->resize(1150, 800);
        host->setGeometry(0, 0, 1150, 800);
        window->show();
        QApplication::setActiveWindow(window.get());
        QApplication::processEvents();
    }
    ~DanmakuWindow()
    {
        SpellingDanmakuManager::instance().clear();
        SpellingDanmakuManager::instance().resetForTesting();
        window.reset();
        QApplication::processEvents();
    }

    // Runs the event loop for `ms`, starting a bubble every 76 ms while fewer than 100 fly
    // (the loop sleeps between events, as the application's does).
    void run(qint64 ms)
    {
        SpellingDanmakuManager &manager = SpellingDanmakuManager::instance();
        QEventLoop loop;
        QTimer adder;
        adder.setInterval(int(kSpacingMs));
        QObject::connect(&adder, &QTimer::timeout, [&] {
            if (manager.visibleChatTags().size() < kBubbles) manager.showChatLine(danmakuLine(next++));
        });
        adder.start();
        QTimer::singleShot(int(ms), &loop, &QEventLoop::quit);
        loop.exec();
    }

    std::unique_ptr<QWidget> window;
    DialogLayerHost *host = nullptr;
    int next = 0;
};

// Counts the canvas's paints.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

void BM_DanmakuFrame(benchmark::State &state)
{
    DanmakuWindow w;
    w.run(7800);
    SpellingDanmakuManager &manager = SpellingDanmakuManager::instance();
    for (auto _ : state) {
        manager.tick();
        QApplication::processEvents();
        state.PauseTiming();
        // Keep the count at 100 outside the timed part.
        while (manager.visibleChatTags().size() < kBubbles) manager.showChatLine(danmakuLine(w.next++));
        state.ResumeTiming();
    }
    state.counters["bubbles"] = double(manager.visibleChatTags().size());
}
BENCHMARK(BM_DanmakuFrame)->Iterations(300)->Unit(benchmark::kMillisecond);

void BM_DanmakuSteadyState(benchmark::State &state)
{
    DanmakuWindow w;
    w.run(7800); // the window fills with 100 bubbles at different places
    SpellingDanmakuManager &manager = SpellingDanmakuManager::instance();
    PaintCounter counter;
    double fps = 0, cpuPerFrame = 0, cpuPercent = 0, bubbles = 0;
    for (auto _ : state) {
        SpellingDanmakuCanvas *canvasBefore = manager.canvas();
        QObject *canvas = canvasBefore;
        if (canvas) canvas->installEventFilter(&counter);
        counter.paints = 0;
        const double cpu0 = threadCpuMs();
        QElapsedTimer wall;
        wall.start();
        w.run(5000);
        const double wallMs = double(wall.elapsed());
        const double cpuMs = threadCpuMs() - cpu0;
        if (canvas && manager.canvas() == canvasBefore) canvas->removeEventFilter(&counter);
        fps = counter.paints * 1000.0 / wallMs;
        cpuPerFrame = counter.paints > 0 ? cpuMs / counter.paints : 0;
        cpuPercent = 100.0 * cpuMs / wallMs;
        bubbles = double(manager.visibleChatTags().size());
    }
    state.counters["fps"] = fps;
    state.counters["cpu_per_frame_ms"] = cpuPerFrame;
    state.counters["cpu_percent"] = cpuPercent;
    state.counters["bubbles"] = bubbles;
}
BENCHMARK(BM_DanmakuSteadyState)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
