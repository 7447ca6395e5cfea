// The poster's costly parts: fitting a long invitation code to its 550-pixel box (the
// whole search, up to 18 layouts), and the card shadow's blur at sigma 20 over the
// region the shadow covers.

#include "widget/poster/poster_blur.h"
#include "pages/invite/invite_poster_code_layout.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

static void BM_InvitePosterCodeFit(benchmark::State &state)
{
    const QString code = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ");
    for (auto _ : state) {
        const InvitePosterCodeLayout layout = InvitePosterCodeLayout::resolve(code, 550);
        benchmark::DoNotOptimize(layout.width());
    }
}
BENCHMARK(BM_InvitePosterCodeFit)->Unit(benchmark::kMillisecond);

static void BM_InvitePosterShadowBlur(benchmark::State &state)
{
    // The card (78, 724)-(1002, 1144) moved down by 14, with three sigmas around it.
    QImage shadow(924 + 120, 420 + 120, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        shadow.fill(Qt::transparent);
        QPainter p(&shadow);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 18));
        p.drawRoundedRect(QRectF(60, 60, 924, 420), 34, 34);
        p.end();
        state.ResumeTiming();
        PosterBlur::gaussian(shadow, 20);
        benchmark::DoNotOptimize(shadow.constBits());
    }
}
BENCHMARK(BM_InvitePosterShadowBlur)->Unit(benchmark::kMillisecond);

#include "pages/invite/invite_poster_generator.h"

#include <QBuffer>

// The whole poster as the worker makes it: drawing (with the shadow's blur and the QR
// code) and the PNG encoding.
static void BM_InvitePosterRenderAndEncode(benchmark::State &state)
{
    InvitePosterGenerator::Input input;
    input.home.inviteCode = QStringLiteral("AB12CD");
    input.home.inviteUrl = QStringLiteral("https://example.com/i/AB12CD");
    input.nickname = QStringLiteral("青山");
    for (auto _ : state) {
        const QImage image = InvitePosterGenerator::render(input);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        benchmark::DoNotOptimize(bytes.size());
    }
}
BENCHMARK(BM_InvitePosterRenderAndEncode)->Unit(benchmark::kMillisecond);
