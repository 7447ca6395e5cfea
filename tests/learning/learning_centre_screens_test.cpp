// The learning tab, its carousel and channel filter, its dialogs and the video controls
// in both appearances, for a person to look at: build/shots/learning_centre_*.png.

#include "learning_fixture.h"

#include "event/event_bus.h"
#include "pages/learning/books/learning_book_detail_dialog.h"
#include "pages/learning/books/learning_book_info_dialog.h"
#include "pages/learning/books/learning_book_list_dialog.h"
#include "pages/learning/favourites/learning_favorite_dialog.h"
#include "pages/learning/search/learning_search_dialog.h"
#include "pages/learning/learning_page.h"
#include "pages/learning/learning_page_logic.h"
#include "pages/learning/video/learning_article_video_view.h"
#include "pages/learning/home/learning_banner_carousel.h"
#include "pages/learning/kit/learning_channel_filter.h"
#include "platform/video/video_player.h"
#include "widget/app_jump_util.h"
#include "widget/centered_single_line_text_field.h"

#include <QTest>
#include <QVBoxLayout>

namespace learningtest {
namespace {

using J = nlohmann::ordered_json;

// A player with fixed answers, so that the controls look the same in every run: playing, not
// buffering, a little over a third of the way through (34'000 of 95'000), volume at 0.6. Commands
// such as play, seek and setVolume change nothing.
class ScreensVideoPlayer final : public VideoPlayer {
public:
    // Finishes at once; the co_return is what makes this body a coroutine.
    QCoro::Task<> open(QList<VideoMedia>) override { co_return; }
    void play() override {}
    void pause() override {}
    bool isPlaying() const override { return true; }
    void seek(qint64) override {}
    qint64 position() const override { return 34'000; }
    qint64 duration() const override { return 95'000; }
    bool isBuffering() const override { return false; }
    double volume() const override { return 0.6; }
    void setVolume(double) override {}
    QImage frame() const override { return picture; }
    int currentIndex() const override { return 0; }
    void dispose() override {}
    // Set by the test before the view is shown; until then it is a null image.
    QImage picture;
};

// Fills the fake learning service with enough linked content for each screen to have something to
// show: sections with channels, books, articles and favourites.
class LearningCentreScreensTest : public LearningFixture {
protected:
    void SetUp() override
    {
        // Runs first so that the base fixture is ready before its service is filled.
        LearningFixture::SetUp();
        J sections = J::array();
        const char *names[] = {"写作技巧", "文学常识", "历史资料", "诗词鉴赏", "戏剧结构", "科普素材"};
        const char *icons[] = {"writing", "culture", "history", "poetry", "drama", "science"};
        for (int i = 0; i < 6; ++i) {
            // Created as an array from the start, so a section without channels (i = 3) sends an
            // empty list and not null.
            J channels = J::array();
            // The first section gets nine channels; the others get 1, 2, 0, 1 and 2. Ids start
            // again at 2 in each section, so they are unique within a section but not across
            // sections.
            for (int c = 0; c < (i == 0 ? 9 : i % 3); ++c)
                channels.push_back({{"id", 2 + c}, {"channelName", std::string("人物塑造") + std::to_string(c + 1)}});
            sections.push_back({{"id", i + 1}, {"sectionCode", i == 0 ? "writing" : "s" + std::to_string(i)},
                                {"sectionName", names[i]}, {"iconKey", icons[i]}, {"channels", channels},
                                {"description", i == 2 ? "史料、年表与人物志" : ""}});
        }
        J articles = J::array();
        // Articles 31 and 33 name book 5 and the other two carry book id 0.
        for (int a = 0; a < 4; ++a)
            articles.push_back({{"id", 30 + a}, {"title", "第" + std::to_string(a + 1) + "讲：让人物在冲突里立起来"},
                                {"channelName", "人物"}, {"bookId", a % 2 ? 5 : 0}, {"bookTitle", "人物塑造十讲"},
                                {"publishedAt", "2026-11-02 08:30"}});
        // The lists are built by J::array because plain braces are ambiguous in this library,
        // above all around a single element. The first banner targets book 5, which is added
        // below; the second has no target.
        learning->home = {{"banners", J::array({{{"id", 1}, {"title", "写作营开课：三十天写完一个中篇"}, {"targetType", "book"}, {"targetId", 5}},
                                                {{"id", 2}, {"title", "第二期"}}})},
                          {"sections", sections},
                          {"latestSections", J::array({{{"sectionCode", "writing"}, {"sectionName", "写作技巧"}, {"articles", articles}}})}};
        QList<fake::LearningService::Book> books;
        for (int i = 0; i < 6; ++i) {
            // Ids run from 5 to 10. Each book is given to addBook and also listed under the
            // writing section, so book 5 can be opened by id and be found in the section's list.
            fake::LearningService::Book b{5 + i, QStringLiteral("人物塑造第%1册").arg(i + 1),
                                          QStringLiteral("从开篇钩子到章末悬念，拆解连载节奏的关键位置。"), QString(), 12};
            books.append(b);
            learning->addBook(b);
        }
        learning->sectionBooks.insert(QStringLiteral("writing"), books);
        // Articles 40 to 42 belong to book 5 and 43 to 45 to no listed book. Each title contains
        // the word that the search step types.
        for (int a = 0; a < 6; ++a)
            learning->addArticle({40 + a, a < 3 ? 5 : 0, QStringLiteral("第%1讲：冲突的三种写法").arg(a + 1),
                                  QStringLiteral("讲义"), QStringLiteral("人物")});
        // One favourite of each kind, both pointing at entries added above.
        learning->addFavorite(QStringLiteral("article"), 40, QStringLiteral("第1讲：冲突的三种写法"), {}, {}, QStringLiteral("人物"));
        learning->addFavorite(QStringLiteral("book"), 5, QStringLiteral("人物塑造第1册"), QStringLiteral("讲义"));
    }

    // Dismisses the open dialogs. The dismissal is a coroutine that runs detached, so virtual time
    // has to pass before the next dialog is opened and photographed.
    void closeAll()
    {
        core::spawnDetached(DialogLayer::dismissAll(false), QStringLiteral("screens"));
        advance(400);
    }
};

// Walks through all the screens once in light and once in dark. Each pass sets the appearance
// before building its widgets, so these pictures show screens created in that appearance.
TEST_F(LearningCentreScreensTest, Screens)
{
    signIn();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        setDark(dark);
        // Ends each file name, which keeps the second pass from overwriting the first one's
        // pictures.
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");

        // The carousel and two filters (one that fits, one that overflows).
        auto *holder = new QWidget;
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(30, 30, 30, 30);
        column->setSpacing(24);
        QList<LearningBannerEntity> banners;
        for (int i = 0; i < 3; ++i) {
            LearningBannerEntity b;
            b.title = QStringLiteral("写作营开课：三十天写完一个中篇 · 第%1期").arg(i + 1);
            banners << b;
        }
        column->addWidget(new LearningBannerCarousel(banners, {}));
        QList<LearningChannelEntity> channels;
        for (int i = 0; i < 14; ++i) {
            LearningChannelEntity c;
            c.id = i + 1;
            c.channelName = QStringLiteral("栏目%1").arg(i + 1);
            channels << c;
        }
        // Three channels with the second chosen, against fourteen with the ninth chosen in the row
        // below.
        column->addWidget(new LearningChannelFilter({.channels = channels.mid(0, 3), .selectedChannelId = 2}));
        column->addWidget(new LearningChannelFilter({.channels = channels, .selectedChannelId = 9}));
        column->addStretch(1);
        showPage(holder);
        shoot(QStringLiteral("learning_centre_carousel_filter") + suffix);

        // The tab: loading, home, a section, and the compact top bar.
        auto *page = new LearningPage;
        showPage(page);
        // Taken before the event that starts the home data loading is fired, so the page is still
        // waiting.
        shoot(QStringLiteral("learning_centre_loading") + suffix);
        eventBus.fire(MainPageTabSwitchEvent(4));
        // Both conditions are needed, and the wait is an ASSERT because the next step dereferences
        // the home data and its sections.
        ASSERT_TRUE(until([&] { return page->logic()->home().has_value() && !page->logic()->homeLoading(); }));
        shoot(QStringLiteral("learning_centre_home") + suffix);
        // The first section is the one with nine channels and the six books.
        page->logic()->selectSection(page->logic()->home()->sections->first());
        ASSERT_TRUE(until([&] { return !page->logic()->sectionLoading(); }));
        shoot(QStringLiteral("learning_centre_section") + suffix);
        window->resize(960, 720);
        // The book grid settles its height over a few layout passes.
        for (int pass = 0; pass < 4; ++pass) {
            advance(16);
            QApplication::processEvents();
        }
        shoot(QStringLiteral("learning_centre_compact") + suffix);
        // Back to the wide size, so the dialogs and the next pass are not drawn in the compact
        // layout.
        window->resize(1200, 820);
        advance(50);

        // The dialogs over the page.
        LearningBookListDialog{.section = page->logic()->home()->sections->first(), .onChanged = [] {}}.show();
        // show() hands back no content here, so it is looked up in the dialog layer by tag. The
        // cast gives null if another kind of content is found, and the ASSERT stops before it is
        // used.
        auto *bookList = qobject_cast<LearningBookListDialogContent *>(
            DialogLayer::find(QString::fromLatin1(LearningBookListDialog::kTag)).content());
        ASSERT_NE(bookList, nullptr);
        testenv::pumpFrames(*vt, [&] { return !bookList->loading(); });
        shoot(QStringLiteral("learning_centre_book_list") + suffix);
        closeAll();
        LearningBookDetailDialog{.bookId = 5, .onChanged = [] {}}.show();
        auto *detail = qobject_cast<LearningBookDetailDialogContent *>(
            DialogLayer::find(QString::fromLatin1(LearningBookDetailDialog::kTag)).content());
        ASSERT_NE(detail, nullptr);
        // The book and its articles load separately, so the picture waits for both.
        testenv::pumpFrames(*vt, [&] { return !detail->bookLoading() && !detail->articlesLoading(); });
        shoot(QStringLiteral("learning_centre_book_detail") + suffix);
        closeAll();
        // This dialog is given its whole content in the entity, so no loading is waited for.
        LearningBookSummaryEntity info;
        info.title = QStringLiteral("人物塑造十讲：从小传到高光时刻");
        info.sectionName = QStringLiteral("写作技巧");
        info.channelName = QStringLiteral("人物");
        info.summary = QStringLiteral("十讲带你从人物小传写到高光时刻，每讲附练习。");
        info.articleCount = 10;
        info.viewCount = 3402;
        LearningBookInfoDialog{.book = info}.show();
        shoot(QStringLiteral("learning_centre_book_info") + suffix);
        closeAll();
        LearningFavoriteDialog{}.show();
        auto *favorites = qobject_cast<LearningFavoriteDialogContent *>(
            DialogLayer::find(QString::fromLatin1(LearningFavoriteDialog::kTag)).content());
        ASSERT_NE(favorites, nullptr);
        testenv::pumpFrames(*vt, [&] { return !favorites->loading(); });
        shoot(QStringLiteral("learning_centre_favorites") + suffix);
        closeAll();
        LearningSearchDialog{}.show();
        advance(300);
        auto *search = qobject_cast<LearningSearchDialogContent *>(
            DialogLayer::find(QString::fromLatin1(LearningSearchDialog::kTag)).content());
        ASSERT_NE(search, nullptr);
        shoot(QStringLiteral("learning_centre_search_empty") + suffix);
        // Types into the inner line edit and submits with Return, the way a user would.
        search->field()->lineEdit()->insert(QStringLiteral("冲突"));
        QTest::keyClick(search->field()->lineEdit(), Qt::Key_Return);
        // Before a search starts nothing is loading either, so loading() alone could end the wait
        // too early; searched() rules that out.
        testenv::pumpFrames(*vt, [&] { return search->searched() && !search->loading(); });
        shoot(QStringLiteral("learning_centre_search") + suffix);
        // Escape closes a dialog.
        QTest::keyClick(search->field()->lineEdit(), Qt::Key_Escape);
        advance(400);
        EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(LearningSearchDialog::kTag)));

        // The video controls with the volume slider.
        ScreensVideoPlayer player;
        player.picture = QImage(160, 90, QImage::Format_RGB32);
        // A QImage made from a size and a format has undefined pixels until it is filled.
        player.picture.fill(QColor(40, 90, 140));
        auto *videoHolder = new QWidget;
        auto *view = new LearningVideoView(&player, buildLearningArticleVideoControlsTheme({}, false, false, {}),
                                           QColor::fromRgb(0x111317), videoHolder);
        // 720 by 405 has the same 16:9 shape as the 160 by 90 picture.
        view->setGeometry(40, 40, 720, 405);
        showPage(videoHolder);
        // Called before the grab so that the controls are in the picture.
        view->showControls();
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        // Saved without shoot(), under the same naming scheme: the light pass writes
        // learning_centre_video_controls_light.png.
        window->grab().toImage().save(dir + QStringLiteral("/learning_centre_video_controls") + suffix + QStringLiteral(".png"));
        // Puts another page in place of the view before the player it points to goes out of scope.
        showPage(new QWidget);
    }
}

} // namespace
} // namespace learningtest

namespace learningtest {
namespace {

// The tab built in one appearance and then switched to the other: the top bar's titles,
// the pager's jump box and the rest take the new colours in place.
TEST_F(LearningCentreScreensTest, ThemeSwitchedScreens)
{
    signIn();
    // Here dark is the appearance at the end: for true, the page is built in light, switched, and
    // saved with the ending dark.
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        setDark(!dark);
        auto *page = new LearningPage;
        showPage(page);
        eventBus.fire(MainPageTabSwitchEvent(4));
        ASSERT_TRUE(until([&] { return page->logic()->home().has_value() && !page->logic()->homeLoading(); }));
        page->logic()->selectSection(page->logic()->home()->sections->first());
        ASSERT_TRUE(until([&] { return !page->logic()->sectionLoading(); }));
        // Switched once the section has loaded, so the widgets already exist and have to recolour
        // themselves; an earlier switch would let them be created in the new colours.
        setDark(dark);
        shoot(QStringLiteral("learning_centre_switched_section_") + (dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
    setDark(false);
}

} // namespace
} // namespace learningtest
