// The rights screens' hot paths:
//
//   a credential's QR code encoded and painted at 220 px                      <= 2 ms
//   8 right cards built, laid out and painted                                  <= 10 ms
//
// Google Benchmark reports wall ("Time") and CPU time.

#include "pages/youth/rights/youth_qr_code.h"
#include "pages/youth/rights/youth_rights_dialog.h"

#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

// Each round builds, shows, paints and destroys one code widget; only the canvas is reused.
void BM_YouthCredentialQr(benchmark::State &state)
{
    QImage canvas(220, 220, QImage::Format_ARGB32_Premultiplied);
    // Lives outside the loop so that it keeps counting. The first payload carries 1, and the text
    // grows by a character when the counter passes 9, 99 and so on.
    int i = 0;
    for (auto _ : state) {
        // A fresh payload each time, as every fetch brings a new one.
        YouthQrCode code(QStringLiteral("youth-right:1001:%1:9f2c7a1e4b").arg(++i), 220);
        code.setAttribute(Qt::WA_DontShowOnScreen);
        code.show();
        QPainter p(&canvas);
        code.render(&p);
        benchmark::DoNotOptimize(canvas.bits());
    }
}
BENCHMARK(BM_YouthCredentialQr)->Unit(benchmark::kMillisecond);

void BM_YouthRightCards(benchmark::State &state)
{
    QList<YouthRightItemEntity> rights;
    for (int i = 0; i < 8; ++i) {
        YouthRightItemEntity r;
        r.rightId = 100 + i;
        r.businessNo = QStringLiteral("YR2026050100%1").arg(i);
        r.contentTitle = QStringLiteral("周末青年电影放映会观影券 第%1期").arg(i);
        r.venueName = QStringLiteral("青年影院");
        r.operatorName = QStringLiteral("共青团天河区委员会");
        r.acquisitionType = QStringLiteral("points");
        r.pointsCost = 20;
        // Cards 0, 3 and 6 are "used" and the other five "unused", so both states are painted.
        r.status = i % 3 ? QStringLiteral("unused") : QStringLiteral("used");
        r.currentStartAt = QDateTime(QDate(2026, 5, 1), QTime(9, 0));
        r.currentEndAt = QDateTime(QDate(2026, 5, 31), QTime(21, 0));
        // Only card 2 carries a reason and a points refund.
        r.reason = i == 2 ? QStringLiteral("活动取消") : QString();
        r.pointsRefunded = i == 2;
        rights.append(r);
    }
    // The list takes its height from its size hint, while the canvas is fixed. The cards must fit
    // in 1600 pixels, since painting beyond the image is clipped and would drop out of the
    // measurement.
    QImage canvas(820, 1600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QWidget list;
        auto *column = new QVBoxLayout(&list);
        column->setSpacing(10);
        // The layout gives the cards to the list, which deletes them at the end of each round.
        for (const YouthRightItemEntity &r : rights) column->addWidget(new YouthRightCard(r, [] {}));
        list.setAttribute(Qt::WA_DontShowOnScreen);
        list.resize(820, list.sizeHint().height());
        list.show();
        QPainter p(&canvas);
        list.render(&p);
        benchmark::DoNotOptimize(canvas.bits());
    }
}
BENCHMARK(BM_YouthRightCards)->Unit(benchmark::kMillisecond);

} // namespace
