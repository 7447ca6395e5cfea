// Comment display on a long list:
//
//   200 comments with stickers, emoji, mentions and images laid out in a 560-px column
//                                                                                  <= 50 ms
//   one scroll frame over them (the visible rows painted after a 40-px scroll)     <= 8 ms
//   nine thumbnails: nine bitmaps, each decoded no larger than its tile
//   500 comment rows arriving in the post detail's column, shown with its scroll bar
//   (a post that fills the window): every row measured, the visible ones bound and
//   painted; arg 0: each row measured by binding a row widget to it, arg 1: from its
//   texts and metrics                                                          <= 50 ms
//
// Google Benchmark reports wall ("Time") and CPU time per iteration.

#include "pages/circle/comments/circle_comment_image_sizing.h"
#include "pages/circle/comments/circle_comment_content.h"
#include "pages/circle/comments/circle_comment_images.h"
#include "pages/circle/comments/circle_comment_item.h"
#include "pages/circle/kit/circle_retained_sliver_list.h"
#include "widget/cached_image.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>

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

// 500 root comments as a busy post's first pages show them: mostly one line, every
// seventh long, every fifth with two replies, every eleventh with a picture.
class DisplayBenchCommentRows : public CircleRetainedRows {
public:
    explicit DisplayBenchCommentRows(bool measureFromText) : m_measureFromText(measureFromText)
    {
        for (int i = 0; i < 500; ++i) {
            CircleCommentItemParams p;
            p.comment = displayBenchPlainComment(500000 + i, i % 7 == 6 ? QStringLiteral("这一章的转折写得很妙，人物的动机也交代清楚了，不过第三段的节奏稍微有点拖，建议把路上的景物描写压缩一半，把篇幅留给客栈里那场对峙。")
                                                                       : QStringLiteral("第%1条评论：写得真好，期待下一章。").arg(i + 1));
            if (i % 5 == 0)
                for (int r = 1; r <= 2; ++r) {
                    CircleCommentEntity reply = displayBenchPlainComment(600000 + i * 10 + r, QStringLiteral("同意楼上"));
                    reply.parentId = reply.rootId = 500000 + i;
                    p.comment.replies.append(reply);
                }
            if (i % 11 == 0) {
                CircleCommentImageEntity image;
                image.id = 700000 + i;
                image.width = 1200;
                image.height = 900;
                p.comment.images.append(image);
            }
            p.currentUserId = 7;
            p.postAuthorId = 1;
            p.canCreateComment = true;
            p.canInteract = true;
            m_params.append(std::move(p));
        }
    }
    int rowCount() const override { return int(m_params.size()); }
    std::optional<QString> rowKey(int row) const override { return QString::number(*m_params[row].comment.id); }
    QWidget *createRow(const QString &) override { return new CircleCommentItem(CircleCommentItemParams{}); }
    void bindRow(QWidget *widget, int row) override { static_cast<CircleCommentItem *>(widget)->setParams(m_params[row]); }
    int measureRow(int row, int width) override
    {
        return m_measureFromText ? CircleCommentItem::measureHeight(m_params[row], width) : -1;
    }

private:
    static CircleCommentEntity displayBenchPlainComment(qint64 id, const QString &text)
    {
        CircleCommentEntity c;
        c.id = id;
        c.parentId = 0;
        c.rootId = 0;
        c.floorNo = id;
        c.content = text;
        CircleCommentPartEntity part;
        part.type = QStringLiteral("text");
        part.text = text;
        CircleCommentRichContentEntity rich;
        rich.version = 1;
        rich.parts = {part};
        c.richContent = rich;
        CircleAuthorEntity author;
        author.id = id % 2 ? 2 : 7;
        author.nick = id % 2 ? QStringLiteral("远山") : QStringLiteral("青山");
        c.author = author;
        c.createdAt = QStringLiteral("2026-01-05 08:30:00");
        return c;
    }
    bool m_measureFromText;
    QList<CircleCommentItemParams> m_params;
};

void BM_CircleCommentRowsOpened(benchmark::State &state)
{
    DisplayBenchCommentRows rows(state.range(0) != 0);
    QImage frame(QSize(676, 800), QImage::Format_ARGB32_Premultiplied);
    int content = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto view = std::make_unique<CirclePostDetailScrollView>();
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        view->resize(676, 800);
        view->show();
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
        view->setRows(&rows);
        view->relayout();
        QCoreApplication::sendPostedEvents();
        QPainter painter(&frame);
        view->viewport()->render(&painter);
        content = view->contentHeight();
        painter.end();
        state.PauseTiming();
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["content_px"] = content;
    state.counters["target_ms"] = 50;
}
BENCHMARK(BM_CircleCommentRowsOpened)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
