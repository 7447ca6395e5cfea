// The learning kit's hot paths:
//
//   24 book cards (a grid) plus 10 article rows built, laid out at 1,200 px and
//   painted into an image                                                   <= 12 ms
//   a home of 12 sections × 8 channels, 5 banners and 6 × 10 newest articles
//   read from its JSON                                                      <= 1 ms
//
// Google Benchmark reports wall ("Time") and CPU time.

#include "entity/learning/learning_entities.h"
#include "pages/learning/article/learning_article_rows.h"
#include "pages/learning/books/learning_book_views.h"

#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

LearningBookSummaryEntity book(int i)
{
    LearningBookSummaryEntity b;
    b.id = i;
    b.title = QStringLiteral("网文节奏训练营 第%1册").arg(i);
    b.coverUrl = QString();
    b.articleCount = 12;
    return b;
}

LearningArticleSummaryEntity article(int i)
{
    LearningArticleSummaryEntity a;
    a.id = i;
    a.title = QStringLiteral("第%1讲：让人物在冲突里立起来").arg(i);
    a.channelName = QStringLiteral("人物");
    a.publishedAt = QStringLiteral("2026-11-02 08:30");
    // The index's parity picks the book: odd articles get book 5 and even ones 0, so indexes 1 to
    // 10 give five rows of each kind. The book title is filled in either way.
    a.bookId = i % 2 ? 5 : 0;
    a.bookTitle = QStringLiteral("人物塑造十讲");
    return a;
}

void BM_LearningKitBuildAndPaint(benchmark::State &state)
{
    QList<LearningBookSummaryEntity> books;
    for (int i = 1; i <= 24; ++i) books << book(i);
    QList<LearningArticleSummaryEntity> articles;
    for (int i = 1; i <= 10; ++i) articles << article(i);
    // Allocated once, outside the timed loop, and painted over in each round without being
    // cleared. Whatever the page draws below 3,200 px is clipped away.
    QImage image(1200, 3200, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The page lives for a single round. It takes ownership of the layout, the grid and the
        // rows as they are added, so its destructor frees them all, and that teardown is part of
        // the measured time.
        QWidget page;
        auto *column = new QVBoxLayout(&page);
        // Zero margins and spacing keep the height sum below exact: nothing but the grid and the
        // rows takes up vertical room.
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *grid = new LearningBookGrid(books, [](const LearningBookSummaryEntity &) {});
        column->addWidget(grid);
        for (const auto &a : articles) column->addWidget(new LearningArticleListItem(a, [] {}, [] {}));
        // The grid's height depends on its width, so it is asked for at the same 1,200 px the page
        // gets; ten fixed-height rows are added to it.
        page.resize(1200, grid->heightForWidth(1200) + 10 * LearningArticleListItem::kHeight);
        // Has to be set before show(): the page then goes through polishing and layout as a shown
        // widget would, without a window appearing.
        page.setAttribute(Qt::WA_DontShowOnScreen);
        page.show();
        QPainter p(&image);
        page.render(&p);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_LearningKitBuildAndPaint)->Unit(benchmark::kMillisecond);

// Builds the home's JSON with ids that link its parts: a channel carries its section's id, and
// each block of newest articles carries the id of one of the first six sections.
core::Json homeJson()
{
    core::Json home = core::Json::object();
    core::Json banners = core::Json::array();
    for (int i = 0; i < 5; ++i)
        banners.push_back({{"id", i}, {"title", "写作营开课"}, {"imageUrl", "https://cdn.example.com/b.png"},
                           {"targetType", "book"}, {"targetId", i}, {"targetUrl", ""}, {"sort", i}});
    core::Json sections = core::Json::array();
    for (int s = 0; s < 12; ++s) {
        core::Json channels = core::Json::array();
        // Eight channels fit in the ten ids set aside per section, so channel ids stay unique
        // across sections: section 3, channel 7 is 37.
        for (int c = 0; c < 8; ++c)
            channels.push_back({{"id", s * 10 + c}, {"sectionId", s}, {"channelName", "人物"}, {"description", "人物塑造"}, {"sort", c}});
        sections.push_back({{"id", s}, {"sectionCode", "writing"}, {"sectionName", "写作技巧"}, {"description", "技巧"},
                            {"coverUrl", ""}, {"iconKey", "pen"}, {"themeColor", "#3366FF"}, {"sort", s}, {"channels", channels}});
    }
    core::Json latest = core::Json::array();
    for (int s = 0; s < 6; ++s) {
        core::Json list = core::Json::array();
        // Article ids restart at 0 in each block, so they are unique within a block but not across
        // the home.
        for (int a = 0; a < 10; ++a)
            list.push_back({{"id", a}, {"sectionId", s}, {"sectionName", "写作技巧"}, {"channelId", 2}, {"channelName", "人物"},
                            {"bookId", 0}, {"bookTitle", ""}, {"title", "让人物在冲突里立起来"}, {"summary", "冲突"},
                            {"favorited", false}, {"viewCount", 100}, {"favoriteCount", 3}, {"publishedAt", "2026-11-02"}});
        latest.push_back({{"sectionId", s}, {"sectionCode", "writing"}, {"sectionName", "写作技巧"}, {"articles", list}});
    }
    home["banners"] = banners;
    home["sections"] = sections;
    home["latestSections"] = latest;
    home["favoriteCount"] = 4;
    return home;
}

void BM_LearningHomeRead(benchmark::State &state)
{
    // Built once before the loop, so the rounds time the reading into entities and their
    // destruction, not the making of the JSON.
    const core::Json json = homeJson();
    for (auto _ : state) {
        LearningHomeEntity home = LearningHomeEntity::fromJson(json);
        benchmark::DoNotOptimize(home);
    }
}
BENCHMARK(BM_LearningHomeRead)->Unit(benchmark::kMicrosecond);

} // namespace
