// The youth detail dialogs' hot paths:
//
//   blocked-element removal over 260 KB of unclosed "<script>"                 <= 5 ms
//   plain text from 1 MB of HTML                                               <= 20 ms
//   a venue with 3 x 20 contents and a 50 KB description built and painted     <= 40 ms
//   (its cards and its description also on their own, to tell where the time goes)
//
// Google Benchmark reports wall ("Time") and CPU time.

#include "pages/youth/kit/youth_cards.h"
#include "pages/youth/kit/youth_format.h"
#include "pages/youth/kit/youth_rich_text.h"

#include <QImage>
#include <QCoreApplication>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void BM_YouthBlockedElementsUnclosed(benchmark::State &state)
{
    QString html;
    while (html.size() < 260 * 1024) html += QStringLiteral("<script>");
    for (auto _ : state) benchmark::DoNotOptimize(youth_rich_text::stripBlockedElements(html));
}
BENCHMARK(BM_YouthBlockedElementsUnclosed)->Unit(benchmark::kMillisecond);

void BM_YouthPlainTextOneMegabyte(benchmark::State &state)
{
    QString html;
    while (html.size() < 1024 * 1024)
        html += QStringLiteral("<p>青年之家&nbsp;开放时间<br/>周一至周日 &amp; 节假日</p>\n<div class=\"x\">< 未闭合 <span>");
    for (auto _ : state) benchmark::DoNotOptimize(youthPlainTextFromHtml(html));
}
BENCHMARK(BM_YouthPlainTextOneMegabyte)->Unit(benchmark::kMillisecond);

QString youthBenchDescription()
{
    QString description;
    while (description.size() < 50 * 1024)
        description += QStringLiteral("<h3>场所介绍</h3><p>面向青年开放的<b>学习</b>、交流与活动空间，提供自习座位与图书借阅。</p>"
                                      "<ul><li>自习室</li><li>阅览室</li></ul>");
    return description;
}

QList<YouthContentSummaryEntity> youthBenchContents()
{
    QList<YouthContentSummaryEntity> contents;
    for (int i = 0; i < 60; ++i) {
        YouthContentSummaryEntity c;
        c.id = i + 1;
        c.title = QStringLiteral("青年活动 %1").arg(i);
        c.contentType = i < 20 ? QStringLiteral("service") : i < 40 ? QStringLiteral("voucher") : QStringLiteral("activity");
        c.acquisitionType = QStringLiteral("free");
        contents.append(c);
    }
    return contents;
}

// The venue dialog's body as it is built: the cards and/or the description in a column
// inside a scroll area of the body's size (920 x 600, the dialog at an 800-px window),
// laid out (the whole column, for its height) and its first frame painted; its teardown is
// left out of the timing.
void youthBenchVenueBody(benchmark::State &state, bool cards, bool description)
{
    const QString html = description ? youthBenchDescription() : QString();
    const QList<YouthContentSummaryEntity> contents = cards ? youthBenchContents() : QList<YouthContentSummaryEntity>{};
    QImage canvas(920, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto owned = std::make_unique<QScrollArea>();
        QScrollArea &body = *owned;
        body.setFrameShape(QFrame::NoFrame);
        body.setWidgetResizable(true);
        body.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(24, 20, 24, 28);
        for (const YouthContentSummaryEntity &c : contents) {
            YouthContentCard::Params card;
            card.content = c;
            card.compact = true;
            column->addWidget(new YouthContentCard(std::move(card)));
        }
        // Made inside its column, as the dialog makes it.
        if (description) column->addWidget(new YouthRichText(html, page));
        body.setWidget(page);
        body.setAttribute(Qt::WA_DontShowOnScreen);
        body.resize(920, 600);
        body.show();
        // The relayouts the first frame waits for (the description's height at its width).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QPainter p(&canvas);
        body.render(&p);
        benchmark::DoNotOptimize(canvas.bits());
        benchmark::DoNotOptimize(page->height());
        // Closing the dialog is not part of showing it.
        state.PauseTiming();
        owned.reset();
        state.ResumeTiming();
    }
}

void BM_YouthVenueBodyPainted(benchmark::State &state) { youthBenchVenueBody(state, true, true); }
BENCHMARK(BM_YouthVenueBodyPainted)->Unit(benchmark::kMillisecond);

// Its two parts on their own, to tell where the time goes.
void BM_YouthVenueCardsOnly(benchmark::State &state) { youthBenchVenueBody(state, true, false); }
BENCHMARK(BM_YouthVenueCardsOnly)->Unit(benchmark::kMillisecond);
void BM_YouthVenueDescriptionOnly(benchmark::State &state) { youthBenchVenueBody(state, false, true); }
BENCHMARK(BM_YouthVenueDescriptionOnly)->Unit(benchmark::kMillisecond);

} // namespace

