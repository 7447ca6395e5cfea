// Comment display on a long list:
//
//   200 comments with stickers, emoji, mentions and images laid out in a 560-px column
//                                                                                  <= 50 ms
//   one scroll frame over them (the visible rows painted after a 40-px scroll)     <= 8 ms
//   nine thumbnails: nine bitmaps, each decoded no larger than its tile
//
// Google Benchmark reports wall ("Time") and CPU time per iteration.

#include "pages/circle/comments/circle_comment_image_sizing.h"
#include "pages/circle/comments/circle_comment_content.h"
#include "pages/circle/comments/circle_comment_images.h"
#include "widget/cached_image.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

CircleCommentEntity displayBenchComment(qint64 id)
{
    const auto part = [](const QString &type, std::optional<QString> text, std::optional<QString> code = {},
                         std::optional<qint64> user = {}) {
        CircleCommentPartEntity p;
        p.type = type;
        p.text = std::move(text);
        p.code = std::move(code);
        p.userId = user;
        return p;
    };
    CircleCommentEntity c;
    c.id = id;
    c.content = QStringLiteral("评论%1").arg(id);
    CircleCommentRichContentEntity rich;
    rich.version = 1;
    rich.parts = {part(QStringLiteral("text"), QStringLiteral("这一章的转折写得很妙，人物的动机也交代清楚了")),
                  part(QStringLiteral("emoji"), QStringLiteral("[基础表情·微笑]"), QStringLiteral("basic/smile")),
                  part(QStringLiteral("mention"), QStringLiteral("@远山"), {}, 9),
                  part(QStringLiteral("emoji"), QStringLiteral("[贴纸]"), QStringLiteral("editor_cat/dear_authors"))};
    c.richContent = rich;
    for (int i = 0; i < int(id % 4); ++i) {
        CircleCommentImageEntity image;
        image.id = id * 10 + i;
        image.width = 1200;
        image.height = 900;
        c.images.append(image);
    }
    return c;
}

QWidget *displayBenchColumn(QList<CircleCommentContent *> *contents)
{
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    for (qint64 id = 1; id <= 200; ++id) {
        auto *content = new CircleCommentContent(displayBenchComment(id), {.fontSize = 13.5, .lineHeight = 1.55}, {},
                                                 false, std::nullopt);
        layout->addWidget(content);
        if (contents) contents->append(content);
    }
    return body;
}

void BM_CircleCommentsLayout(benchmark::State &state)
{
    for (auto _ : state) {
        QWidget *body = displayBenchColumn(nullptr);
        body->resize(560, 100);
        body->resize(560, body->layout()->totalHeightForWidth(560));
        body->show();
        QCoreApplication::sendPostedEvents();
        benchmark::DoNotOptimize(body->height());
        delete body;
    }
    state.counters["target_ms"] = 50;
}
BENCHMARK(BM_CircleCommentsLayout)->Unit(benchmark::kMillisecond);

void BM_CircleCommentsScrollFrame(benchmark::State &state)
{
    QScrollArea area;
    area.setWidgetResizable(true);
    area.setWidget(displayBenchColumn(nullptr));
    area.resize(580, 800);
    area.show();
    QApplication::processEvents();
    QImage frame(area.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int value = 0;
    for (auto _ : state) {
        value = (value + 40) % std::max(1, area.verticalScrollBar()->maximum());
        area.verticalScrollBar()->setValue(value);
        QPainter painter(&frame);
        area.viewport()->render(&painter);
    }
    state.counters["target_ms"] = 8;
}
BENCHMARK(BM_CircleCommentsScrollFrame)->Unit(benchmark::kMillisecond);

void BM_CircleCommentNineThumbnails(benchmark::State &state)
{
    QList<CircleCommentImageEntity> images;
    for (int i = 0; i < 9; ++i) {
        CircleCommentImageEntity image;
        image.id = i;
        image.width = 4000;
        image.height = 3000;
        images.append(image);
    }
    int bitmaps = 0;
    int largest = 0;
    for (auto _ : state) {
        CircleCommentImages view(images);
        view.resize(400, view.heightForWidth(400));
        view.show();
        QCoreApplication::sendPostedEvents();
        bitmaps = 0;
        largest = 0;
        for (CircleCommentThumbnail *thumb : view.thumbnails()) {
            // What the thumbnail asks the image cache to decode.
            const auto &params = thumb->image()->params();
            largest = std::max(largest, params.cacheWidth.value_or(0) * params.cacheHeight.value_or(0));
            ++bitmaps;
        }
    }
    state.counters["bitmaps"] = bitmaps;
    state.counters["largest_pixels"] = largest;
}
BENCHMARK(BM_CircleCommentNineThumbnails)->Unit(benchmark::kMicrosecond);

} // namespace
