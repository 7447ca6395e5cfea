// The comment composer's screens and image preparation:
//
//   nine 4000 × 3000 JPEGs prepared for upload one after another: the longest stall of
//   the UI thread meanwhile                                                 <= 16 ms
//   the emoji panel opened on a 24-sticker pack (built, laid out, painted)  <= 30 ms
//   a keystroke in the composer view's field holding 20 mentions, laid out and painted
//                                                                           <= 4 ms
//   one frame of a 200-row badge list scrolling (scroll step and paint)     <= 8 ms
//
// Google Benchmark reports wall ("Time") and CPU time per iteration; the counters name
// the measured value beside its target.

#include "bench_support.h"

#include "entity/circle/circle_author_entity.h"
#include "entity/http/response_entity.h"
#include "pages/circle/composer/circle_comment_composer.h"
#include "pages/circle/emoji/circle_comment_emoji_catalog.h"
#include "pages/circle/profile/circle_badge_list_dialog.h"
#include "pages/circle/composer/circle_comment_composer_widget.h"
#include "pages/circle/emoji/circle_comment_emoji_panel.h"
#include "utils/image/image_compress_util.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextCursor>

#include <benchmark/benchmark.h>

namespace {

QString composerBenchPicture(const QTemporaryDir &dir, int index)
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) line[x] = qRgb((x + index * 17) % 256, (y * 3) % 256, (x ^ y) % 256);
    }
    const QString path = dir.filePath(QStringLiteral("pick_%1.jpg").arg(index));
    image.save(path, "jpg", 90);
    return path;
}

void BM_CircleComposerPrepareNineImages(benchmark::State &state)
{
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < 9; ++i) files << composerBenchPicture(dir, i);
    qint64 worstStall = 0;
    for (auto _ : state) {
        bench::UiStallProbe probe;
        for (const QString &file : std::as_const(files)) {
            const PreparedImageFile prepared = bench::runTask(
                ImageCompressUtil::preparePickedImageForUpload(file, QStringLiteral("comment"), QStringLiteral("circle_comments")));
            QFile::remove(prepared.file);
        }
        worstStall = std::max(worstStall, probe.stop());
    }
    state.counters["max_ui_stall_ms"] = double(worstStall);
    state.counters["target_ms"] = 16;
}
BENCHMARK(BM_CircleComposerPrepareNineImages)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_CircleComposerStickerPanelOpens(benchmark::State &state)
{
    CircleCommentEmojiPack stickers;
    for (const CircleCommentEmojiPack &pack : CircleCommentEmojiCatalog::packs())
        if (!pack.emojis().isEmpty() && pack.emojis().first().isSticker() && pack.emojis().size() >= stickers.emojis().size())
            stickers = pack;
    QImage canvas(480, 260, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        CircleCommentEmojiPanel panel({stickers}, {});
        panel.resize(480, 260);
        panel.ensurePolished();
        QPainter p(&canvas);
        panel.render(&p);
    }
    state.counters["stickers"] = double(stickers.emojis().size());
    state.counters["target_ms"] = 30;
}
BENCHMARK(BM_CircleComposerStickerPanelOpens)->Unit(benchmark::kMillisecond);

void BM_CircleComposerViewKeystroke(benchmark::State &state)
{
    auto composer = CircleCommentComposer::create();
    CircleCommentComposerWidget view(composer, 1, std::nullopt, {}, {});
    view.resize(560, 400);
    for (int i = 0; i < 20; ++i) {
        composer->textController().insertText(QStringLiteral("这一段写得真好，"));
        CircleAuthorEntity author;
        author.id = i + 1;
        author.nick = QStringLiteral("读者%1").arg(i + 1);
        composer->textController().insertMention(author);
    }
    QImage canvas(560, 400, QImage::Format_ARGB32_Premultiplied);
    bool insert = true;
    for (auto _ : state) {
        QTextCursor cursor = view.field()->textCursor();
        cursor.setPosition(60);
        if (insert) cursor.insertText(QStringLiteral("好"));
        else cursor.deleteChar();
        insert = !insert;
        QPainter p(&canvas);
        view.render(&p);
    }
    state.counters["mentions"] = double(composer->textController().mentionRanges().size());
    state.counters["target_ms"] = 4;
    composer->dispose();
}
BENCHMARK(BM_CircleComposerViewKeystroke)->Unit(benchmark::kMillisecond);

void BM_CircleBadgeListScrollFrame(benchmark::State &state)
{
    CircleBadgeListContent list(1);
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (int i = 1; i <= 200; ++i)
        items.push_back({{"id", i}, {"itemName", QStringLiteral("徽章%1").arg(i).toStdString()},
                         {"description", "连续写作打卡的奖励"}, {"equipped", i == 1},
                         {"expireAt", i % 2 ? "2027-01-01 00:00:00" : ""}});
    list.applyReply(ResponseEntity(200, QStringLiteral("ok"),
                                   {{"list", items}, {"currentPage", 1}, {"totalPage", 1}, {"total", 200}}));
    list.show();
    QCoreApplication::processEvents();
    QScrollBar *bar = list.scrollArea()->verticalScrollBar();
    QImage canvas(list.size(), QImage::Format_ARGB32_Premultiplied);
    int step = 40;
    for (auto _ : state) {
        if (bar->value() + step > bar->maximum() || bar->value() + step < 0) step = -step;
        bar->setValue(bar->value() + step);
        QPainter p(&canvas);
        list.render(&p);
    }
    state.counters["rows"] = double(list.badges().size());
    state.counters["target_ms"] = 8;
}
BENCHMARK(BM_CircleBadgeListScrollFrame)->Unit(benchmark::kMillisecond);

} // namespace
