// The learning dialogs' hot paths:
//
//   the search dialog and the favourites dialog, each with a page of 10 rows, built,
//   laid out at 860 × 700 and painted into an image                      <= 20 ms each
//   a channel filter of 40 chips: the chips made, laid out, the row's state checked
//   and the chosen chip revealed                                          <= 3 ms
//
// Google Benchmark reports wall ("Time") and CPU time.

#include "entity/http/response_entity.h"
#include "pages/learning/favourites/learning_favorite_dialog.h"
#include "pages/learning/search/learning_search_dialog.h"
#include "pages/learning/kit/learning_channel_filter.h"
#include "utils/motion_preferences.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

// Wraps the rows in a paging envelope whose numbers are fixed whatever `items` holds: 25 entries
// at 10 per page make 3 pages, so the dialog gets page 1 with more to follow.
core::Json pageOf(const core::Json &items)
{
    return {{"currentPage", 1}, {"pageSize", 10}, {"totalPage", 3}, {"list", items}, {"totalCount", 25}};
}

ResponseEntity okReply(core::Json data)
{
    ResponseEntity reply(200, QStringLiteral("ok"));
    reply.data = std::move(data);
    return reply;
}

void paintInto(QWidget &widget, QImage &image)
{
    // Must be set before show(): the widget then goes through its normal show handling without a
    // window appearing on the screen.
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.show();
    // Layout requests are posted, not run at once. The null receiver delivers those pending for
    // all widgets here, so the layout work falls inside the measured time and precedes the
    // painting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QPainter p(&image);
    widget.render(&p);
    p.end();
    benchmark::DoNotOptimize(image.constBits());
}

void BM_LearningSearchDialogOpenAndPaint(benchmark::State &state)
{
    core::Json hits = core::Json::array();
    // The modulo mixes both target types in one page: rows 0, 3, 6 and 9 are books, the other six
    // articles.
    for (int i = 0; i < 10; ++i)
        hits.push_back({{"id", i},
                        {"targetType", i % 3 == 0 ? "book" : "article"},
                        {"targetId", 100 + i},
                        {"title", "让人物在冲突里立起来 第" + std::to_string(i) + "讲"},
                        {"summary", "从开篇钩子到章末悬念"},
                        {"channelName", "人物"},
                        {"publishedAt", "2026-11-02 08:30"},
                        {"articleCount", 12}});
    const ResponseEntity reply = okReply(pageOf(hits));
    // The reply and the image are made once, outside the loop. Each round therefore times the
    // dialog's construction, filling, painting and destruction, but not the JSON building or the
    // image's allocation.
    QImage image(860, 700, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        LearningSearchDialogContent dialog;
        dialog.resize(860, 700);
        dialog.finishSearch(reply);
        paintInto(dialog, image);
    }
}
BENCHMARK(BM_LearningSearchDialogOpenAndPaint)->Unit(benchmark::kMillisecond);

void BM_LearningFavoriteDialogOpenAndPaint(benchmark::State &state)
{
    core::Json favorites = core::Json::array();
    // Odd rows are books and even rows articles, five of each.
    for (int i = 0; i < 10; ++i)
        favorites.push_back({{"id", i},
                             {"targetType", i % 2 ? "book" : "article"},
                             {"targetId", 100 + i},
                             {"title", "人物塑造十讲 第" + std::to_string(i) + "册"},
                             {"summary", "讲义"},
                             {"coverUrl", ""},
                             {"channelName", "人物"},
                             {"createdAt", "2026-12-01 10:00"}});
    const ResponseEntity reply = okReply(pageOf(favorites));
    QImage image(780, 700, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        LearningFavoriteDialogContent dialog;
        dialog.resize(780, 700);
        dialog.finishLoad(reply);
        paintInto(dialog, image);
    }
}
BENCHMARK(BM_LearningFavoriteDialogOpenAndPaint)->Unit(benchmark::kMillisecond);

void BM_LearningChannelFilter40Chips(benchmark::State &state)
{
    // Two sets with the same names but separate ids, 0 to 39 and 1000 to 1039, so swapping them
    // never leaves a chip's id in common.
    QList<LearningChannelEntity> channels[2];
    for (int set = 0; set < 2; ++set)
        for (int i = 0; i < 40; ++i) {
            LearningChannelEntity c;
            c.id = 1000 * set + i;
            c.channelName = QStringLiteral("栏目名称%1").arg(i);
            channels[set].append(c);
        }
    // The reveal jumps, so each round does all of its work.
    MotionPreferences::overrideDisableAnimations(true);
    QWidget holder;
    // `holder` is the parent and deletes the filter when it goes out of scope.
    auto *filter = new LearningChannelFilter({.channels = channels[0], .onChanged = [](std::optional<qint64>) {}}, &holder);
    filter->setGeometry(0, 0, 700, LearningChannelFilter::kHeight);
    holder.resize(720, 40);
    holder.setAttribute(Qt::WA_DontShowOnScreen);
    holder.show();
    QApplication::processEvents();
    int round = 0;
    for (auto _ : state) {
        // Counted up before use, so the first round picks set 1, while the filter still holds set
        // 0 from its construction.
        ++round;
        // A new list (fresh chips) with its last chip chosen: layout, check, reveal.
        const auto &list = channels[round % 2];
        // The chosen id alternates between 1039 and 39. The callback is carried over from the
        // current parameters because setParams() takes a whole new set.
        filter->setParams({.channels = list, .selectedChannelId = list.last().id, .onChanged = filter->params().onChanged});
        QApplication::processEvents();
        // processEvents() alone does not carry out deleteLater() here, as no event loop is
        // running. Asking for this event type explicitly frees such widgets within their round, so
        // they don't pile up over the iterations.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        benchmark::DoNotOptimize(filter->scrollOffset());
    }
    state.counters["reveals"] = filter->reveals();
}
BENCHMARK(BM_LearningChannelFilter40Chips)->Unit(benchmark::kMillisecond);

} // namespace
