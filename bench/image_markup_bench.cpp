// The image markup editor on a 4000 × 6000 photo-like picture: the pixelated copy, one
// canvas paint in a 1280 × 800 view during a mosaic drag, the UI thread's longest stall
// during a crop, a turn and the export, and the first paint of a 16384 × 1464 picture.
//
// Targets: mosaic copy ≤ 20 ms; a paint ≤ 8 ms; no stall above 16 ms; the first paint
// after loading the long picture ≤ 150 ms.

#include "bench_support.h"

#include "pages/circle/image_markup/image_markup_canvas_widget.h"
#include "pages/circle/image_markup/image_markup_document.h"
#include "pages/circle/image_markup/image_markup_geometry.h"
#include "pages/circle/image_markup/image_markup_painting.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Gradients, shapes and noise: what a camera picture costs to scale and encode.
QImage photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(60, 120, 200));
    sky.setColorAt(0.6, QColor(230, 190, 150));
    sky.setColorAt(1, QColor(50, 90, 60));
    p.fillRect(image.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    QRandomGenerator random(7);
    for (int i = 0; i < 400; ++i) {
        p.setBrush(QColor::fromHsv(random.bounded(360), 120 + random.bounded(100), 100 + random.bounded(150), 160));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(random.bounded(width), random.bounded(height)), 20 + random.bounded(300),
                      20 + random.bounded(300));
    }
    p.end();
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int n = int(random.bounded(13)) - 6;
            const QRgb c = line[x];
            line[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                           std::clamp(qBlue(c) + n, 0, 255));
        }
    }
    return image;
}

const QImage &bigPhoto()
{
    static const QImage image = photo(4000, 6000);
    return image;
}

QByteArray pngBytes(const QImage &image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.write(image);
    return out;
}

std::shared_ptr<ImageMarkupDocument> loadedDocument(const QImage &image)
{
    auto doc = ImageMarkupDocument::create();
    bench::runTask(doc->setSourceBytes(pngBytes(image), true));
    doc->editState().loading = false;
    return doc;
}

// A wavy stroke of `count` points across the picture.
ImageMarkupDrawStroke wave(double y, int count, double width)
{
    ImageMarkupDrawStroke stroke{{}, Qt::white, width};
    for (int i = 0; i < count; ++i) stroke.points.append(QPointF(200 + i * 3600.0 / count, y + 300 * std::sin(i * 0.2)));
    return stroke;
}

// A window with a dialog layer, for the export's loading indicator.
struct Window {
    QWidget window;
    DialogLayerHost *host = nullptr;
    Window()
    {
        window.resize(1280, 900);
        host = new DialogLayerHost(&window);
        host->setPage(new QWidget);
        host->resize(window.size());
        HUDUtil::init();
    }
};

// The UI thread's longest gap between turns of its loop, and how much of that gap the
// thread itself spent on the CPU: a gap the thread spent working is a stall of ours; a
// gap without CPU time is the machine not running the thread (a loaded machine).
class StallProbe {
public:
    StallProbe()
    {
        m_tick.start();
        m_cpu = bench::threadCpuNs();
        m_heartbeat.setInterval(1);
        QObject::connect(&m_heartbeat, &QTimer::timeout, [this] {
            const qint64 gap = m_tick.restart();
            const qint64 cpu = bench::threadCpuNs();
            const double busy = double(cpu - m_cpu) / 1e6;
            m_cpu = cpu;
            maxGapMs = std::max(maxGapMs, double(gap));
            maxBusyMs = std::max(maxBusyMs, busy);
        });
        m_heartbeat.start();
    }
    void stop() { m_heartbeat.stop(); }
    double maxGapMs = 0;
    // The most CPU time the thread spent between two heartbeats.
    double maxBusyMs = 0;

private:
    QElapsedTimer m_tick;
    QTimer m_heartbeat;
    qint64 m_cpu = 0;
};

} // namespace

static void BM_ImageMarkupMosaicCopy(benchmark::State &state)
{
    const QImage &image = bigPhoto();
    for (auto _ : state) {
        const QImage mosaic = ImageMarkupDocument::buildMosaicImage(image);
        benchmark::DoNotOptimize(mosaic.constBits());
    }
}
BENCHMARK(BM_ImageMarkupMosaicCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_ImageMarkupPaintDuringMosaicDrag(benchmark::State &state)
{
    const QImage &image = bigPhoto();
    const QSize view(1280, 800);
    const QRectF rect = imagemarkup::imageRectForViewport(QSizeF(view), QSizeF(image.size()));
    imagemarkup::ImageMarkupCanvasPainter painter;
    painter.image = image;
    painter.mosaicImage = ImageMarkupDocument::buildMosaicImage(image);
    painter.imageSize = QSizeF(image.size());
    painter.strokes = {wave(1500, 120, 7), wave(4500, 120, 12)};
    painter.mosaicStrokes = {wave(2500, 80, 26), wave(3500, 80, 40)};
    painter.textLayers = {{QStringLiteral("马赛克之下"), {600, 800}, Qt::white, 200, 2300}};
    painter.currentStroke = wave(3000, 200, 56);
    painter.currentIsMosaic = true;
    // With state.range(0): the screen's smoothly scaled copy of the picture (what the
    // editor paints once it is ready); without: the picture stretched at paint time.
    if (state.range(0)) painter.displayImage = image.scaled(rect.size().toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage target(view, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        p.fillRect(target.rect(), Qt::black);
        p.translate(rect.topLeft());
        painter.paint(p, rect.size());
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_ImageMarkupPaintDuringMosaicDrag)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// One crop (range 0 = 1) or one turn of the big picture, awaited as the editor awaits it.
static void BM_ImageMarkupCropOrTurnStall(benchmark::State &state)
{
    const bool crop = state.range(0) == 1;
    auto doc = loadedDocument(bigPhoto());
    double worstGap = 0;
    double worstBusy = 0;
    double wall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (crop) {
            doc = loadedDocument(bigPhoto());
            doc->editState().cropRect = QRectF(100, 100, 3700, 5600);
        }
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        StallProbe probe;
        bench::runTask(crop ? doc->applyCrop() : doc->rotateRight());
        probe.stop();
        worstGap = std::max(worstGap, probe.maxGapMs);
        worstBusy = std::max(worstBusy, probe.maxBusyMs);
        wall += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["max_ui_gap_ms"] = worstGap;
    state.counters["max_ui_busy_ms"] = worstBusy;
    state.counters["wall_ms"] = wall / double(state.iterations());
}
BENCHMARK(BM_ImageMarkupCropOrTurnStall)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

static void BM_ImageMarkupExportStall(benchmark::State &state)
{
    Window window;
    auto doc = loadedDocument(bigPhoto());
    doc->editState().strokes = {wave(1500, 120, 7)};
    doc->editState().mosaicStrokes = {wave(2500, 80, 26)};
    doc->editState().textLayers = {{QStringLiteral("导出"), {600, 800}, Qt::white, 200, 2300}};
    double worstGap = 0;
    double worstBusy = 0;
    double firstBusy = -1;
    for (auto _ : state) {
        StallProbe probe;
        const auto path = bench::runTask(doc->complete());
        probe.stop();
        // The first export also builds the loading indicator's widgets once.
        if (firstBusy < 0) {
            firstBusy = probe.maxBusyMs;
        } else {
            worstGap = std::max(worstGap, probe.maxGapMs);
            worstBusy = std::max(worstBusy, probe.maxBusyMs);
        }
        if (!path) state.SkipWithError("export failed");
        doc->editState().exporting = false;
    }
    state.counters["first_ui_busy_ms"] = firstBusy;
    state.counters["max_ui_gap_ms"] = worstGap;
    state.counters["max_ui_busy_ms"] = worstBusy;
}
BENCHMARK(BM_ImageMarkupExportStall)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

// The canvas's first paint once the long picture is in (before the screen's scaled copy
// is ready, so the picture is stretched at paint time).
static void BM_ImageMarkupFirstPaintOfALongPicture(benchmark::State &state)
{
    const QImage image = photo(16384, 1464);
    const QByteArray bytes = pngBytes(image);
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = ImageMarkupDocument::create();
        bench::runTask(doc->setSourceBytes(bytes, true));
        doc->editState().loading = false;
        ImageMarkupCanvasWidget canvas(doc);
        canvas.resize(1280, 800);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const QImage shot = canvas.grab().toImage();
        worst = std::max(worst, double(timer.nsecsElapsed()) / 1e6);
        benchmark::DoNotOptimize(shot.constBits());
        state.PauseTiming();
        doc->dispose();
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_ImageMarkupFirstPaintOfALongPicture)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

