// The share poster's worker path with a large photo as its hero: decoding the JPEG at the
// size it covers, drawing (the blurred backdrop, the rounded picture and its shadow, the
// footer and the QR code) and the PNG encoding. The hero's blurs are also timed alone,
// at the sizes the drawing uses for a 1080 × 720 band.

#include "pages/circle/share/circle_post_share_poster.h"
#include "widget/poster/poster_blur.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// A 4000 × 3000 photo-like JPEG: gradients with noise, so the encoder keeps detail.
const QByteArray &heroJpeg()
{
    static const QByteArray bytes = [] {
        QImage image(4000, 3000, QImage::Format_RGB32);
        QRandomGenerator random(7);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int noise = int(random.bounded(24));
                line[x] = qRgb((x * 255 / 4000 + noise) & 0xFF, (y * 255 / 3000 + noise) & 0xFF,
                               ((x + y) * 255 / 7000) & 0xFF);
            }
        }
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 85);
        return out;
    }();
    return bytes;
}

CirclePostSharePosterGenerator::Drawing drawing()
{
    CirclePostSharePosterGenerator::Drawing d;
    d.nick = QStringLiteral("青山不改");
    d.initialName = d.nick;
    d.time = QStringLiteral("2026-12-18 12:00");
    d.title = QStringLiteral("第三卷写完了，来聊聊伏笔怎么收");
    d.summary = QStringLiteral("这一卷埋了七条伏笔，其中两条要留到结局，剩下的在下一卷开头就要收回来。");
    d.downloadPage = QStringLiteral("https://example.com/download");
    return d;
}

} // namespace

static void BM_SharePosterHeroDecode(benchmark::State &state)
{
    const QByteArray &bytes = heroJpeg();
    for (auto _ : state) {
        const QImage image = CirclePostSharePosterGenerator::decodeImage(bytes, true);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_SharePosterHeroDecode)->Unit(benchmark::kMillisecond);

// Everything the poster costs with a 4000 × 3000 hero: decode, draw, encode.
static void BM_SharePosterWithLargeHero(benchmark::State &state)
{
    const QByteArray &bytes = heroJpeg();
    for (auto _ : state) {
        CirclePostSharePosterGenerator::Drawing d = drawing();
        d.hero = CirclePostSharePosterGenerator::decodeImage(bytes, true);
        const QImage poster = CirclePostSharePosterGenerator::render(d);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        poster.save(&buffer, "PNG", 50);
        benchmark::DoNotOptimize(png.size());
    }
}
BENCHMARK(BM_SharePosterWithLargeHero)->Unit(benchmark::kMillisecond);

// Drawing alone, with and without a (decoded) hero: the difference is the hero band.
static void BM_SharePosterDraw(benchmark::State &state)
{
    CirclePostSharePosterGenerator::Drawing d = drawing();
    if (state.range(0)) d.hero = CirclePostSharePosterGenerator::decodeImage(heroJpeg(), true);
    for (auto _ : state) {
        const QImage poster = CirclePostSharePosterGenerator::render(d);
        benchmark::DoNotOptimize(poster.constBits());
    }
}
BENCHMARK(BM_SharePosterDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The hero's two blurs as the drawing makes them for a 4:3 photo in a 1080 × 720 band:
// the backdrop at a quarter size (sigma 22 / 4) and the picture's shadow at half size
// (sigma 18 / 2).
static void BM_SharePosterHeroBlur(benchmark::State &state)
{
    const double backdropSigma = 22.0 / 4;
    const int margin = int(std::ceil(3 * backdropSigma));
    QImage backdrop(270 + 2 * margin, 180 + 2 * margin, QImage::Format_ARGB32_Premultiplied);
    const double shadowSigma = 9;
    const int pad = int(std::ceil(3 * shadowSigma));
    // The picture contained in the band less 54 each side: 816 × 612, at half size.
    QImage shadow(408 + 2 * pad, 306 + 2 * pad, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        backdrop.fill(QColor(90, 120, 150));
        shadow.fill(Qt::transparent);
        {
            QPainter p(&shadow);
            p.fillRect(QRect(pad, pad, 408, 306), QColor(0, 0, 0, 51));
        }
        state.ResumeTiming();
        PosterBlur::gaussian(backdrop, backdropSigma);
        PosterBlur::gaussian(shadow, shadowSigma);
        benchmark::DoNotOptimize(backdrop.constBits());
        benchmark::DoNotOptimize(shadow.constBits());
    }
}
BENCHMARK(BM_SharePosterHeroBlur)->Unit(benchmark::kMillisecond);
