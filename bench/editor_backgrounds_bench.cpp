// The chrome palette and the background colour sampler: a cached palette read (target
// below 100 ns: every chrome view reads it on each rebuild), an uncached resolution
// (target below 50 µs) and sampling a 4000 × 3000 JPEG, which runs in a worker
// (target below 60 ms).

#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/appearance/editor_background_color_sampler.h"
#include "pages/book/appearance/editor_theme_palette.h"
#include "utils/hive_util.h"

#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <optional>

namespace {

class PaletteBenchNeighbours final : public EditorConfigNeighbours {
public:
    QStringList keyboardSoundSetNames() const override { return {QStringLiteral("钢琴")}; }
    void setupSoundConfig(bool, const QString &, double, double) override {}
    void syncFishingReminderTimer() override {}
    void clearCustomSensitiveIndexes() override {}
    bool isLogin() const override { return true; }
    bool isSessionReady() const override { return true; }
    std::optional<qint64> userId() const override { return 7; }
    qint64 sessionGeneration() const override { return 1; }
    void setKeepAwake(bool) override {}
};

EditorThemePalette::Inputs paletteBenchInputs()
{
    EditorThemePalette::Inputs in;
    in.baseColor = RgbaF::fromArgb(0xFFDEC392);
    in.containerColor = RgbaF::fromArgb(0xFFFFFFFF);
    in.pageBgColor = RgbaF::fromArgb(0xFFF6F6F6);
    in.containerShadowColor = RgbaF::fromArgb(0x78C0C0C0);
    in.subtitleColor = RgbaF::fromArgb(0xFFBDBEC2);
    in.titleColor = RgbaF::fromArgb(0xFF323232);
    in.mutedTextColor = RgbaF::fromArgb(0xFF697386);
    in.separatorColor = RgbaF::fromArgb(0xFFF2F4F8);
    in.hasBackground = true;
    return in;
}

// A photo-like 4000 × 3000 JPEG: gradients and shapes, so the encoder has real work.
const QByteArray &largeJpeg()
{
    static const QByteArray bytes = [] {
        QImage image(4000, 3000, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, 4000, 3000);
        g.setColorAt(0, QColor(40, 90, 160));
        g.setColorAt(0.5, QColor(220, 190, 140));
        g.setColorAt(1, QColor(30, 60, 40));
        p.fillRect(image.rect(), g);
        for (int i = 0; i < 200; ++i) {
            p.setBrush(QColor::fromHsv((i * 37) % 360, 120, 200, 160));
            p.drawEllipse(QPoint((i * 733) % 4000, (i * 457) % 3000), 40 + i % 90, 30 + i % 70);
        }
        p.end();
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 90);
        return out;
    }();
    return bytes;
}

} // namespace

static void BM_PaletteCachedRead(benchmark::State &state)
{
    QCoro::waitFor(HiveUtil::init());
    auto logic = std::make_shared<EditorConfigLogic>(std::make_shared<PaletteBenchNeighbours>());
    logic->onInit();
    logic->setBgType(1);
    logic->setBgIndex(6);
    benchmark::DoNotOptimize(logic->editorThemePalette());
    for (auto _ : state) benchmark::DoNotOptimize(logic->chromeSurfaceColor());
    logic->onClose();
}
BENCHMARK(BM_PaletteCachedRead);

static void BM_PaletteResolve(benchmark::State &state)
{
    const EditorThemePalette::Inputs in = paletteBenchInputs();
    for (auto _ : state) benchmark::DoNotOptimize(EditorThemePalette::resolve(in));
}
BENCHMARK(BM_PaletteResolve)->Unit(benchmark::kMicrosecond);

static void BM_SampleLargeJpeg(benchmark::State &state)
{
    const QByteArray &bytes = largeJpeg();
    for (auto _ : state) benchmark::DoNotOptimize(EditorBackgroundColorSampler::sampleArgb(bytes));
}
BENCHMARK(BM_SampleLargeJpeg)->Unit(benchmark::kMillisecond);

// ---- a key's repaint of one line over the editor's background -------------------------------
// The page as the editor builds it: an opaque page, the background view at the bottom, eight
// transparent containers and the writing area. Arg 0: the area is transparent and Qt draws
// the page, the view and the containers beneath the line (as the body field did); arg 1: the
// area is opaque and draws its piece of the background from the cached backdrop. The
// second argument: 0 a colour, 1 a built-in picture.

#include "pages/book/appearance/editor_backdrop.h"
#include "pages/book/appearance/editor_background_widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QStaticText>
#include <QVBoxLayout>

namespace {

class BackdropBenchPage final : public QWidget {
public:
    BackdropBenchPage() { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::white); }
};

class BackdropBenchArea final : public QWidget {
public:
    explicit BackdropBenchArea(QWidget *parent) : QWidget(parent) {}
    std::unique_ptr<EditorBackdrop> backdrop;

private:
    QStaticText m_line{QStringLiteral("封有中手灯湖处紧没街上口是约有掌，此老火钟只山处。处之还间天声房雨。")};

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        if (backdrop) backdrop->paint(p, event->rect());
        // Laid out once, as the field's lines are: the repaint draws glyphs only.
        p.setPen(QColor(0x32, 0x32, 0x32));
        p.drawStaticText(24, 204, m_line);
    }
};

void BM_KeyLineRepaintOverBackground(benchmark::State &state)
{
    QCoro::waitFor(HiveUtil::init());
    auto logic = std::make_shared<EditorConfigLogic>(std::make_shared<PaletteBenchNeighbours>());
    logic->onInit();
    logic->setBgType(state.range(1) ? 1 : 0);
    logic->setBgIndex(state.range(1) ? 2 : 3);
    BackdropBenchPage page;
    page.resize(1440, 900);
    auto *view = new EditorBackgroundWidget(logic, &page);
    view->setGeometry(page.rect());
    view->lower();
    auto *outer = new QVBoxLayout(&page);
    outer->setContentsMargins(240, 60, 0, 40);
    QWidget *parent = &page;
    QLayout *layout = outer;
    for (int i = 0; i < 8; ++i) {
        auto *box = new QWidget(parent);
        layout->addWidget(box);
        layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        parent = box;
    }
    auto *area = new BackdropBenchArea(parent);
    layout->addWidget(area);
    if (state.range(0)) {
        area->backdrop = std::make_unique<EditorBackdrop>(area);
        area->setAttribute(Qt::WA_OpaquePaintEvent);
    }
    page.show();
    QElapsedTimer waited;
    waited.start();
    while (view->isDecoding() && waited.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();
    area->repaint();
    const QRect line(24, 200, area->width() - 48, 32);
    for (auto _ : state) area->repaint(line);
    state.counters["builds"] = area->backdrop ? area->backdrop->builds() : 0;
    logic->onClose();
}
BENCHMARK(BM_KeyLineRepaintOverBackground)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

} // namespace
