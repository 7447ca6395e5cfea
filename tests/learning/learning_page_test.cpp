// The learning tab: when the home and a section are asked for, which replies may change
// the screen, what an account change keeps, and what the page shows in each state.

#include "learning_fixture.h"
#include "log_capture.h"

#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/learning/learning_page.h"
#include "pages/learning/learning_page_logic.h"
#include "pages/learning/kit/learning_display_util.h"
#include "pages/learning/article/learning_article_rows.h"
#include "pages/learning/home/learning_banner_carousel.h"
#include "pages/learning/kit/learning_buttons.h"
#include "pages/learning/kit/learning_channel_filter.h"
#include "pages/learning/home/learning_page_parts.h"
#include "pages/learning/kit/learning_pager.h"
#include "pages/learning/learning_style.h"
#include "widget/centered_single_line_text_field.h"
#include "widget/app_jump_util.h"
#include "widget/dialog_layer/app_hud.h"
#include "widget/empty_data_placeholder.h"
#include "widget/svg_asset_widget.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

namespace learningtest {
namespace {

using J = nlohmann::ordered_json;

// Builds one section record as the home reply carries it. Channel ids start at 2 while their names
// count from 1, so two channels get ids 2 and 3, named 栏目1 and 栏目2. The tests pass those ids to
// changeChannel(). With a null code the sectionCode key is left out altogether rather than sent
// empty.
J pageSection(int i, const char *code, int channels)
{
    J list = J::array();
    for (int c = 0; c < channels; ++c) list.push_back({{"id", 2 + c}, {"sectionId", i}, {"channelName", "栏目" + std::to_string(c + 1)}});
    J s = {{"id", i}, {"sectionName", "版块" + std::to_string(i)}, {"channels", list}};
    if (code) s["sectionCode"] = code;
    return s;
}

// Each test calls openPage() first, then loadHome(), and then selects a section if it needs one.
// The helpers below read the page through learningPage, which is null until openPage() has run.
class LearningPageTest : public LearningFixture {
protected:
    void SetUp() override
    {
        // The base set-up goes first because the lines after it write into the learning fake.
        LearningFixture::SetUp();
        // Three kinds of section: one with a code and two channels, one with a code and no
        // channels, and one without a code, which cannot be asked for. Tests reach them by index
        // 0, 1 and 2.
        learning->home["sections"] = J::array({pageSection(1, "writing", 2), pageSection(2, "poetry", 0), pageSection(3, nullptr, 0)});
        // The first block matches a section and has an article, the second has an article but a
        // code no section carries, and the third matches a section but is empty.
        learning->home["latestSections"] =
            J::array({{{"sectionCode", "writing"}, {"sectionName", "写作技巧"},
                       {"articles", J::array({{{"id", 22}, {"title", "人物小传怎么写"}, {"bookId", 5}, {"bookTitle", "人物塑造十讲"}}})}},
                      {{"sectionCode", "nowhere"}, {"sectionName", "无处"}, {"articles", J::array({{{"id", 23}, {"title", "孤文"}}})}},
                      {{"sectionCode", "poetry"}, {"sectionName", "空块"}, {"articles", J::array()}}});
        learning->sectionBooks.insert(QStringLiteral("writing"), {{5, QStringLiteral("人物塑造十讲")}});
        learning->addArticle({22, 0, QStringLiteral("人物小传怎么写"), QStringLiteral("讲义"), QStringLiteral("人物")});
    }

    void TearDown() override
    {
        // Cleared before the base tears down, so that no helper can reach the page through a stale
        // pointer.
        learningPage = nullptr;
        LearningFixture::TearDown();
    }

    LearningPage *openPage()
    {
        learningPage = new LearningPage;
        showPage(learningPage);
        return learningPage;
    }

    // Dereferences without a check, so openPage() must have run.
    LearningPageLogic &logic() { return *learningPage->logic(); }

    void switchToTab() { eventBus.fire(MainPageTabSwitchEvent(4)); }

    // Sends the change event alone and lets pending work run. accountReady() is a separate step so
    // that a test can look at the cleared page between the two.
    void changeAccount()
    {
        eventBus.fire(AccountSessionChangedEvent(account->sessionGeneration()));
        advance(0);
    }
    void accountReady() { eventBus.fire(AccountSessionReadyEvent(account->sessionGeneration())); }

    // Collects the toast texts seen while waiting for done, in order of appearance. A text is
    // added only if it differs from the last one noted, because the same toast is sampled many
    // times while it stands. The wait ends after its limit even if done is still false, so callers
    // check the state themselves afterwards.
    QStringList toastsUntil(const std::function<bool()> &done)
    {
        QStringList seen;
        const auto note = [&] {
            // The cast gives null when the layer shows something other than a hud toast, and such
            // content is passed over.
            auto *toast = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content());
            if (toast && (seen.isEmpty() || seen.last() != toast->message())) seen << toast->message();
        };
        // note is handed to the pump so that a toast that comes and goes before done holds is
        // still seen.
        testenv::pumpFrames(*vt, done, 10000, note);
        // Toasts queue behind each other: let the ones already asked for show.
        for (int ms = 0; ms < 5000; ms += 50) {
            advance(50);
            note();
        }
        return seen;
    }

    // Needs a loaded home: without one logicSections() would dereference an empty optional. A home
    // whose section list is missing yields an empty list, for which at() has no valid index.
    LearningSectionEntity sectionAt(int i) const { return logicSections().at(i); }
    QList<LearningSectionEntity> logicSections() const
    {
        return learningPage->logic()->home()->sections.value_or(QList<LearningSectionEntity>());
    }

    // Both conditions are needed, since "not loading" is also true before the first request
    // starts. A failed ASSERT leaves only this helper, and the test that called it runs on.
    void loadHome()
    {
        switchToTab();
        ASSERT_TRUE(until([&] { return logic().home().has_value() && !logic().homeLoading(); }));
    }

    // Selects the section with code "writing" and channels 2 and 3. The wait relies on
    // selectSection() raising the loading flag before it returns; otherwise it would end at once.
    void selectWriting()
    {
        logic().selectSection(sectionAt(0));
        ASSERT_TRUE(until([&] { return !logic().sectionLoading(); }));
    }

    LearningPage *learningPage = nullptr;
};

// Follows the request count through the page's life: 0 before the tab is chosen, 1 after two
// switches in a row, 2 once the new account is ready, and still 2 after another switch.
TEST_F(LearningPageTest, TheHomeLoadsOnTheFirstTabSwitchAndAgainAfterAnAccountChange)
{
    signIn();
    openPage();
    // Leaves time for a request that should not be sent, so that the count of 0 means something.
    advance(100);
    EXPECT_EQ(learning->homeRequests, 0) << "nothing before the tab is chosen";
    EXPECT_EQ(learningPage->contentView(), LearningPage::ContentView::spinner);
    EXPECT_TRUE(learningPage->railShowsSpinner());
    switchToTab();
    // The second switch comes while the first load is still running and must not start another.
    switchToTab();
    EXPECT_TRUE(until([&] { return !logic().homeLoading(); }));
    advance(100);
    EXPECT_EQ(learning->homeRequests, 1);
    EXPECT_EQ(learningPage->contentView(), LearningPage::ContentView::home);
    EXPECT_EQ(learningPage->subtitleText(), QStringLiteral("3 个版块 · 书籍与独立文章"));

    // The old account's home is dropped at once, before any reply for the new account. With
    // nothing loading and no failure the page shows its empty state, not the spinner or the error.
    changeAccount();
    EXPECT_FALSE(logic().home().has_value());
    EXPECT_EQ(learningPage->contentView(), LearningPage::ContentView::empty);
    accountReady();
    EXPECT_TRUE(until([&] { return learning->homeRequests == 2 && !logic().homeLoading(); }));
    // The home is already there for this account, so choosing the tab again asks for nothing.
    switchToTab();
    advance(100);
    EXPECT_EQ(learning->homeRequests, 2);
}

// Runs four home requests in a row: a first failure, a successful reload, a failed refresh and an
// unreadable reply. The counts in the waits, 1 to 4, tie each check to its own request.
TEST_F(LearningPageTest, AFailedHomeKeepsTheOldOneAndAFirstFailureSaysSoWithAReload)
{
    signIn();
    learning->failStatus = 503;
    openPage();
    switchToTab();
    const QStringList first = toastsUntil([&] { return !logic().homeLoading() && learning->homeRequests == 1; });
    EXPECT_FALSE(logic().home().has_value());
    // Never "暂无学习资料" for a load that failed.
    EXPECT_EQ(learningPage->contentView(), LearningPage::ContentView::error);
    ASSERT_NE(learningPage->homeFailureReason(), nullptr);
    EXPECT_EQ(learningPage->homeFailureReason()->text(), QStringLiteral("服务繁忙"));
    ASSERT_NE(learningPage->homeRetry(), nullptr);
    EXPECT_EQ(learningPage->homeRetry()->params().text, QStringLiteral("重新加载"));
    shoot(QStringLiteral("learning_home_load_failed"));
    EXPECT_FALSE(learningPage->railShowsSpinner());
    // Without a home there are no sections to list, so the rail keeps just its fixed entry.
    ASSERT_EQ(learningPage->railItems().size(), 1);
    EXPECT_EQ(learningPage->railItems().first()->label(), QStringLiteral("全部内容"));

    // The fake fails requests for as long as failStatus is set, so it is reset before the button
    // is pressed.
    learning->failStatus.reset();
    learningPage->homeRetry()->params().onPressed();
    ASSERT_TRUE(until([&] { return learning->homeRequests == 2 && !logic().homeLoading(); }));
    ASSERT_TRUE(logic().home().has_value());
    EXPECT_EQ(learningPage->contentView(), LearningPage::ContentView::home);
    EXPECT_FALSE(logic().homeError());
    // A copy, not a reference: the later comparisons must hold against the home as it was here,
    // even if the logic replaced its own.
    const LearningHomeEntity shown = *logic().home();
    learning->failStatus = 500;
    logic().startRefresh();
    // With a home on screen a failed refresh is told by a toast, while the content view stays on
    // the home and does not turn to the error view.
    const QStringList seen = toastsUntil([&] { return learning->homeRequests == 3 && !logic().homeLoading(); });
    EXPECT_TRUE(seen.contains(QStringLiteral("服务繁忙")));
    EXPECT_EQ(logic().home(), shown);
    EXPECT_EQ(learningPage->contentView(), LearningPage::ContentView::home);

    // An unreadable record keeps the home too and ends the flags.
    learning->failStatus.reset();
    learning->malformedHome = true;
    logic().startRefresh();
    EXPECT_TRUE(until([&] { return learning->homeRequests == 4 && !logic().homeLoading(); }));
    EXPECT_FALSE(logic().homeRequestInFlight());
    EXPECT_EQ(logic().home(), shown);
}

// A success without the home record is a malformed reply: the page says so and offers a
// reload, never a blank page.
TEST_F(LearningPageTest, AHomeReplyWithoutItsRecordIsAFailureWithAReload)
{
    signIn();
    // Kept aside because the loop overwrites the fake's home, and the last part needs a good reply
    // again.
    const J good = learning->home;
    struct Shape {
        const char *what;
        J data;
    };
    // Three data values that arrive with a successful reply yet hold no home: no value, an object
    // without fields and a list where an object belongs.
    const Shape shapes[] = {{"null", J()}, {"empty object", J::object()}, {"a list", J::array({1})}};
    openPage();
    int requests = 0;
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.what);
        learning->home = shape.data;
        // The first load can only come from the tab switch. Later rounds press the reload button
        // left by the failure before, which also proves that the button works more than once.
        if (requests == 0) switchToTab();
        else learningPage->homeRetry()->params().onPressed();
        ++requests;
        ASSERT_TRUE(until([&] { return learning->homeRequests == requests && !logic().homeLoading(); }));
        advance(0);
        EXPECT_FALSE(logic().home().has_value());
        EXPECT_EQ(learningPage->contentView(), LearningPage::ContentView::error);
        ASSERT_NE(learningPage->homeFailureReason(), nullptr);
        EXPECT_EQ(learningPage->homeFailureReason()->text(), QStringLiteral("服务器响应格式异常"));
        ASSERT_NE(learningPage->homeRetry(), nullptr);
    }
    learning->home = good;
    learningPage->homeRetry()->params().onPressed();
    // requests is 3 after the loop, so the good reply answers the fourth request.
    ASSERT_TRUE(until([&] { return learning->homeRequests == requests + 1 && !logic().homeLoading(); }));
    advance(0);
    EXPECT_EQ(learningPage->contentView(), LearningPage::ContentView::home);
}

// Holds the replies of two channel changes and releases them by hand, so the order in which they
// arrive is fixed by the test and not by timing.
TEST_F(LearningPageTest, OnlyTheNewestChannelChangeIsShown)
{
    signIn();
    openPage();
    loadHome();
    selectWriting();
    EXPECT_EQ(learning->previewSections.last(), QStringLiteral("writing"));
    EXPECT_EQ(learning->sectionArticleBodies.last(),
              (J{{"sectionCode", "writing"}, {"looseOnly", true}, {"page", 1}, {"pageSize", 10}}));

    learning->holdPreview = true;
    learning->holdSectionArticles = true;
    // Replies held earlier stay in the list, so the new ones are found by their offset from this
    // count.
    const int before = int(service->heldReplies().size());
    logic().changeChannel(2);
    // Each change sends two requests, the preview and the article list. Waiting for both before
    // the next change fixes the positions: before and before + 1 belong to channel 2, before + 2
    // and before + 3 to channel 3.
    EXPECT_TRUE(until([&] { return service->heldReplies().size() == before + 2; }));
    logic().changeChannel(3);
    EXPECT_TRUE(until([&] { return service->heldReplies().size() == before + 4; }));
    const auto held = service->heldReplies();
    // The overtaken replies fail with a text of their own, so a toast with that text would show
    // that an old reply still had an effect.
    for (int i = before; i < before + 2; ++i) held.at(i)->release(fake::Reply::envelope(500, QStringLiteral("第一次失败")));
    // The preview is taken to be the first of the pair and the article list the second. If the
    // logic sent them in the other order, each request would get the wrong kind of reply here.
    held.at(before + 2)->release(learning->previewReply(QStringLiteral("writing"), held.at(before + 2)->request()));
    held.at(before + 3)->release(learning->sectionArticlesReply(held.at(before + 3)->request()));
    const QStringList seen = toastsUntil([&] { return !logic().sectionLoading(); });
    EXPECT_FALSE(seen.contains(QStringLiteral("第一次失败"))) << seen.join(u',').toStdString();
    EXPECT_EQ(logic().selectedChannelId(), 3);
    EXPECT_EQ(logic().loadedChannelId(), 3);
    EXPECT_EQ(learning->previewQueries.last(), (QList<QPair<QString, QString>>{{QStringLiteral("channelId"), QStringLiteral("3")}}));

    // The chosen channel again sends nothing.
    learning->holdPreview = false;
    learning->holdSectionArticles = false;
    const int previews = int(learning->previewSections.size());
    logic().changeChannel(3);
    advance(100);
    EXPECT_EQ(learning->previewSections.size(), previews);

    // A failed change puts the highlight back on the channel on screen.
    learning->failStatus = 500;
    logic().changeChannel(2);
    // The highlight moves at once, before any reply. loadedChannelId() still names the channel
    // whose content is on screen, and the failure brings the selection back to it.
    EXPECT_EQ(logic().selectedChannelId(), 2);
    const QStringList failed = toastsUntil([&] { return !logic().sectionLoading(); });
    EXPECT_EQ(failed.count(QStringLiteral("服务繁忙")), 1) << "the same text once";
    EXPECT_EQ(logic().selectedChannelId(), 3);
    ASSERT_NE(learningPage->channelFilter(), nullptr);
    // Channel 3 is the second of the section's channels, at index 1 among them. The filter reports
    // 2 because one entry stands ahead of the channels.
    EXPECT_EQ(learningPage->channelFilter()->selectedIndex(), 2);
}

// The failure is switched on only after the home has loaded, so the section's own requests are the
// ones that fail.
TEST_F(LearningPageTest, AFailureRightAfterSelectingLeavesAnEmptySection)
{
    signIn();
    openPage();
    loadHome();
    learning->failStatus = 500;
    logic().selectSection(sectionAt(0));
    // Checked before any time passes: the view turns to the section as soon as it is selected,
    // with a spinner in place of the articles panel.
    EXPECT_EQ(learningPage->contentView(), LearningPage::ContentView::section);
    ASSERT_NE(learningPage->sectionSpinnerArea(), nullptr) << "loading with nothing to show";
    EXPECT_EQ(learningPage->articlesPanel(), nullptr);
    EXPECT_TRUE(until([&] { return !logic().sectionLoading(); }));
    EXPECT_TRUE(logic().sectionBooks().isEmpty());
    EXPECT_FALSE(logic().articlePage().has_value());
    ASSERT_NE(learningPage->emptyArticles(), nullptr);
    EXPECT_EQ(learningPage->emptyArticles()->text(), QStringLiteral("暂无文章"));
    EXPECT_FALSE(learningPage->pager()->isVisibleTo(learningPage));
}

// An account change drops the section's books and articles but not the choice of section and
// channel, and the ready event loads that same choice again.
TEST_F(LearningPageTest, AnAccountChangeKeepsTheSectionAndChannel)
{
    signIn();
    openPage();
    loadHome();
    selectWriting();
    logic().changeChannel(2);
    EXPECT_TRUE(until([&] { return !logic().sectionLoading() && logic().loadedChannelId() == 2; }));
    EXPECT_FALSE(logic().sectionBooks().isEmpty());
    ASSERT_NE(learningPage->booksPanel(), nullptr);
    // A reload with content on screen shows the thin bar above it.
    learning->holdPreview = true;
    logic().startLoadArticles(1);
    advance(0);
    ASSERT_NE(learningPage->sectionProgress(), nullptr);
    EXPECT_TRUE(learningPage->sectionProgress()->isVisibleTo(learningPage));
    learning->holdPreview = false;
    EXPECT_TRUE(until([&] { return !logic().sectionLoading(); }));

    // Counted after the reload above has ended, so the one extra preview expected below can only
    // come from the account change.
    const int previews = int(learning->previewSections.size());
    changeAccount();
    EXPECT_TRUE(logic().sectionBooks().isEmpty());
    EXPECT_TRUE(logic().sectionArticles().isEmpty());
    EXPECT_EQ(logic().selectedSection()->sectionCode, QStringLiteral("writing"));
    EXPECT_EQ(logic().selectedChannelId(), 2);
    // The null check turns a missing placeholder into a failed comparison instead of a crash.
    EXPECT_EQ(learningPage->emptyArticles() ? learningPage->emptyArticles()->text() : QString(), QStringLiteral("暂无文章"));
    accountReady();
    EXPECT_TRUE(until([&] { return learning->previewSections.size() == previews + 1 && !logic().sectionLoading(); }));
    EXPECT_EQ(learning->previewSections.last(), QStringLiteral("writing"));
    EXPECT_EQ(learning->previewQueries.last(), (QList<QPair<QString, QString>>{{QStringLiteral("channelId"), QStringLiteral("2")}}));
}

TEST_F(LearningPageTest, ARefreshDuringAHomeLoadStillReloadsTheSection)
{
    signIn();
    openPage();
    loadHome();
    selectWriting();
    const int previews = int(learning->previewSections.size());
    // Holding the home reply keeps the first refresh in flight while the second one is started.
    learning->holdHome = true;
    logic().startRefresh();
    EXPECT_TRUE(until([&] { return logic().homeRequestInFlight(); }));
    logic().startRefresh();
    EXPECT_TRUE(until([&] { return learning->previewSections.size() == previews + 1; }));
    // The home has still not been answered, so the section's preview was asked for without waiting
    // for it.
    EXPECT_TRUE(logic().homeRequestInFlight());
}

// The third section has no code to send. Selecting it ends in the empty state straight away, with
// both request counts unchanged.
TEST_F(LearningPageTest, ASectionWithoutACodeIsEmptyAndAsksForNothing)
{
    signIn();
    openPage();
    loadHome();
    const int previews = int(learning->previewSections.size());
    const int articles = int(learning->sectionArticleBodies.size());
    logic().selectSection(sectionAt(2));
    advance(100);
    EXPECT_FALSE(logic().sectionLoading());
    EXPECT_EQ(learning->previewSections.size(), previews);
    EXPECT_EQ(learning->sectionArticleBodies.size(), articles);
    ASSERT_NE(learningPage->emptyArticles(), nullptr);
    EXPECT_FALSE(learningPage->pager()->isVisibleTo(learningPage));
    // The rail tells entries apart by their record: "全部内容" is not highlighted with it.
    ASSERT_EQ(learningPage->railItems().size(), 4);
    EXPECT_FALSE(learningPage->railItems().at(0)->isSelected());
    EXPECT_TRUE(learningPage->railItems().at(3)->isSelected());
    EXPECT_FALSE(learningPage->railItems().at(1)->isSelected());
}

TEST_F(LearningPageTest, TheHomeViewsBlocksBannersAndMore)
{
    signIn();
    // The first banner has a kind but no target id, the second a target id but the kind "link".
    // Tapping either must open nothing.
    learning->home["banners"] = J::array({{{"id", 1}, {"title", "无目标"}, {"targetType", "article"}},
                                          {{"id", 2}, {"title", "链接"}, {"targetType", "link"}, {"targetId", 3}}});
    openPage();
    loadHome();
    ASSERT_NE(learningPage->carousel(), nullptr);
    EXPECT_EQ(learningPage->carousel()->banners().size(), 2);
    // The empty block is not shown.
    ASSERT_EQ(learningPage->latestBlocks().size(), 2);
    ASSERT_NE(learningPage->sectionCards(), nullptr);
    EXPECT_EQ(learningPage->sectionCards()->cards().size(), 3);

    const int articleRequests = learning->articleRequests;
    learningPage->handleBannerTap(learningPage->carousel()->banners().at(0));
    learningPage->handleBannerTap(learningPage->carousel()->banners().at(1));
    advance(300);
    EXPECT_EQ(learning->articleRequests, articleRequests) << "no target, or no kind that opens";
    EXPECT_FALSE(DialogLayer::isShowing());

    // "查看更多" with no matching section does nothing; with one it opens the section.
    LearningSectionArticlesEntity nowhere;
    nowhere.sectionCode = QStringLiteral("nowhere");
    learningPage->showMoreOf(nowhere);
    EXPECT_FALSE(logic().selectedSection().has_value());
    LearningSectionArticlesEntity writing;
    writing.sectionCode = QStringLiteral("writing");
    learningPage->showMoreOf(writing);
    ASSERT_TRUE(logic().selectedSection().has_value());
    EXPECT_EQ(logic().selectedSection()->sectionCode, QStringLiteral("writing"));
    EXPECT_EQ(learningPage->subtitleText(), QStringLiteral("版块1 · 书籍与独立文章"));
}

TEST_F(LearningPageTest, ASectionOfTwelveBooksAt1280By800AsksForNoNegativeSize)
{
    // The benchmark's sizes: the page at 1,280 × 800, a section of 12 books and 10 articles
    // put on screen and painted.
    openPage();
    // Sized before the home loads, so the sections are laid out at this size.
    window->resize(1280, 800);
    loadHome();
    QList<LearningBookSummaryEntity> books;
    for (int i = 0; i < 12; ++i) {
        LearningBookSummaryEntity b;
        b.id = i + 1;
        b.title = QStringLiteral("网文节奏训练营 第%1册").arg(i);
        b.articleCount = 12;
        books << b;
    }
    QList<LearningArticleSummaryEntity> articles;
    for (int i = 0; i < 10; ++i) {
        LearningArticleSummaryEntity a;
        a.id = i + 1;
        a.title = QStringLiteral("第%1讲：让人物在冲突里立起来").arg(i);
        a.channelName = QStringLiteral("人物");
        articles << a;
    }
    // Capturing starts after the page and its home are up, so only the rounds below are judged.
    testenv::LogCapture log;
    for (int round = 0; round < 3; ++round) {
        // The rounds show sections 0, 1 and 0 again, so content is also replaced on a page that
        // already holds some.
        logic().selectSection(sectionAt(round % 2));
        // Puts the content in directly, without waiting for the replies to the requests that the
        // selection starts.
        logic().applySectionContent(books, articles, PageEntity(1, 10, 3, 25, core::Json::array()));
        // Delivers the waiting layout requests now. Without this the page could be painted with
        // the geometry it had before the new content.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        learningPage->render(&p);
        p.end();
        advance(0);
    }
    // Qt logs a warning with these words when a widget is given a negative minimum or maximum
    // size.
    EXPECT_TRUE(log.matching(QStringLiteral("Negative sizes")).isEmpty())
        << log.matching(QStringLiteral("Negative sizes")).join(u'\n').toStdString();
}

// Checks the display helpers on plain entities, without a loaded page. Only the top bar at the end
// needs a widget on screen.
TEST_F(LearningPageTest, SectionDisplayRules)
{
    struct ColorCase {
        std::optional<QString> text;
        std::optional<QRgb> argb;
    };
    // Six digits get full alpha, so #1A2B3C reads as 0xFF1A2B3C; eight digits carry the alpha
    // first. The # may be missing and outer spaces are dropped, but a short form, a doubled # or a
    // non-hex digit gives no colour.
    for (const ColorCase &c : QList<ColorCase>{{QStringLiteral("#1A2B3C"), 0xFF1A2B3C},
                                               {QStringLiteral(" 801A2B3C "), 0x801A2B3C},
                                               {QStringLiteral("#FFF"), std::nullopt},
                                               {QString(), std::nullopt},
                                               {std::nullopt, std::nullopt},
                                               {QStringLiteral("GG112233"), std::nullopt},
                                               {QStringLiteral("##1A2B3C"), std::nullopt}}) {
        const auto color = parseLearningColor(c.text);
        ASSERT_EQ(color.has_value(), c.argb.has_value()) << c.text.value_or(QStringLiteral("<none>")).toStdString();
        if (color) EXPECT_EQ(color->rgba(), *c.argb);
    }

    // A description of spaces counts as none, so the subtitle falls back to the fixed text, with
    // the channel count in front when there are channels. A real description is trimmed and
    // replaces both.
    LearningSectionEntity section;
    section.description = QStringLiteral("   ");
    EXPECT_EQ(learningSectionEntrySubtitle(section), QStringLiteral("进入资料库"));
    section.channels = QList<LearningChannelEntity>{LearningChannelEntity{}, LearningChannelEntity{}};
    EXPECT_EQ(learningSectionEntrySubtitle(section), QStringLiteral("2 个栏目 · 进入资料库"));
    section.description = QStringLiteral(" 讲义 ");
    EXPECT_EQ(learningSectionEntrySubtitle(section), QStringLiteral("讲义"));

    LearningSectionEntity plain;
    EXPECT_EQ(learningSectionAccentColor(plain, 5), learningSectionAccentColor(plain, 0)) << "the sixth shares the first";
    EXPECT_EQ(learningSectionAccentColor(plain, 0).rgba(), 0xFF3F7E6CU);
    // A readable colour of the section's own wins over the one chosen by its index.
    plain.themeColor = QStringLiteral("#102030");
    EXPECT_EQ(learningSectionAccentColor(plain, 3).rgba(), 0xFF102030U);

    // The key is trimmed but compared with its case, so " science " finds its icon while "Science"
    // and an empty key fall back to the book.
    for (const auto &[key, asset] : QList<QPair<QString, QString>>{{QStringLiteral(" science "), QStringLiteral("science")},
                                                                   {QStringLiteral("Science"), QStringLiteral("book")},
                                                                   {QString(), QStringLiteral("book")}}) {
        LearningSectionEntity s;
        s.iconKey = key;
        const QString path = learningSectionIconAsset(s);
        EXPECT_EQ(path, QStringLiteral("assets/svgs/learning_section_") + asset + QStringLiteral(".svg"));
        EXPECT_TRUE(SvgAssetWidget::isValidAsset(path)) << path.toStdString();
    }
    for (const char *key : {"book", "culture", "school", "history", "material", "article", "writing", "medicine", "poetry",
                            "drama", "architecture", "archive", "guide", "science"})
        EXPECT_TRUE(SvgAssetWidget::isValidAsset(QStringLiteral("assets/svgs/learning_section_%1.svg").arg(QLatin1String(key))))
            << key;

    // A card grid has at least two columns, even at 100. The third is there at 780, and 1300 gives
    // four.
    for (const auto &[width, columns] : QList<QPair<int, int>>{{519, 2}, {520, 2}, {780, 3}, {1300, 4}, {100, 2}})
        EXPECT_EQ(LearningSectionCardGrid::columnsFor(width), columns) << width;

    // The bar is a child of a bare widget without a layout, so the widths set below stay as the
    // test sets them.
    auto *holder = new QWidget;
    auto *bar = new LearningPageTopBar({}, holder);
    showPage(holder);
    // 979 is the widest compact bar and 980 the narrowest full one. In the compact form the
    // favourites button must keep its accessible name.
    bar->resize(979, 56);
    advance(0);
    EXPECT_TRUE(bar->isCompact());
    EXPECT_EQ(bar->searchBox()->width(), LearningPageTopBar::kCompactSearchWidth);
    EXPECT_TRUE(bar->favoritesButton()->isCompact());
    EXPECT_EQ(bar->favoritesButton()->accessibleName(), QStringLiteral("我的收藏"));
    bar->resize(980, 56);
    advance(0);
    EXPECT_FALSE(bar->isCompact());
    EXPECT_EQ(bar->searchBox()->width(), LearningPageTopBar::kSearchWidth);
}

} // namespace
} // namespace learningtest

namespace learningtest {
namespace {

// A refresh brings a changed home (a favourite counted, a section renamed): the home stays
// where the author scrolled, its carousel goes on with its slide, and the rail keeps the
// shown section highlighted although its record changed.
TEST_F(LearningPageTest, ARefreshedHomeKeepsItsScrollItsCarouselAndTheRailsHighlight)
{
    // 24 articles in the first block make the home longer than the 700-high window.
    J many = J::array();
    for (int a = 0; a < 24; ++a) many.push_back({{"id", 100 + a}, {"title", "第" + std::to_string(a + 1) + "讲"}});
    learning->home["latestSections"][0]["articles"] = many;
    learning->home["banners"] = J::array({{{"id", 1}, {"title", "一"}}, {{"id", 2}, {"title", "二"}}, {{"id", 3}, {"title", "三"}}});
    window->resize(1200, 700);
    openPage();
    loadHome();
    advance(100);
    QScrollBar *bar = learningPage->homeScroll()->verticalScrollBar();
    // Without this range setValue(300) would be clamped, and the later check for 300 would fail
    // for the wrong reason.
    ASSERT_GT(bar->maximum(), 300) << "a home long enough to scroll";
    bar->setValue(300);
    LearningBannerCarousel *carousel = learningPage->carousel();
    ASSERT_NE(carousel, nullptr);
    // A QPointer turns null when its object is deleted. A new carousel could be given the old
    // one's address, and a plain pointer would then compare equal.
    const QPointer<LearningBannerCarousel> kept(carousel);

    // A favourite changed a count in the newest articles; the first section got a description.
    learning->home["latestSections"][0]["articles"][0]["favoriteCount"] = 9;
    learning->home["sections"][0]["description"] = "新的介绍";
    const int requests = learning->homeRequests;
    logic().startRefresh();
    ASSERT_TRUE(until([&] { return learning->homeRequests == requests + 1 && !logic().homeLoading(); }));
    advance(100);
    EXPECT_EQ(bar->value(), 300) << "the home did not jump to the top";
    EXPECT_EQ(learningPage->carousel(), kept.data()) << "the carousel was not started again";

    // The rail: the shown section stays highlighted after a refresh that changed it.
    selectWriting();
    // The record changes while its section is on screen, so the rail can no longer find the entry
    // by comparing whole records.
    learning->home["sections"][0]["description"] = "又改了一次";
    logic().startRefresh();
    // A refresh with a section open reloads both, so the wait covers the home and the section.
    ASSERT_TRUE(until([&] { return learning->homeRequests == requests + 2 && !logic().homeLoading() && !logic().sectionLoading(); }));
    advance(100);
    // All selected labels are collected and compared as a list, which catches a lost highlight as
    // well as a second one.
    QStringList highlighted;
    for (LearningRailItem *item : learningPage->railItems())
        if (item->isSelected()) highlighted << item->label();
    EXPECT_EQ(highlighted, QStringList{QStringLiteral("版块1")});
    // A section without a code is never highlighted together with another entry.
    logic().selectSection(sectionAt(2));
    advance(100);
    highlighted.clear();
    for (LearningRailItem *item : learningPage->railItems())
        if (item->isSelected()) highlighted << item->label();
    EXPECT_EQ(highlighted, QStringList{QStringLiteral("版块3")});
}

// A theme switch recolours the top bar's titles and the pager's jump box in place.
TEST_F(LearningPageTest, AThemeSwitchRecoloursTheTopBarTitlesAndThePagersJumpBox)
{
    // Starts in light so that the page is built with light colours and both switches below are
    // real changes.
    setDark(false);
    openPage();
    loadHome();
    selectWriting();
    LearningPager *pager = learningPage->pager();
    // The pager is hidden while a section has no articles, so the writing section is selected
    // first.
    ASSERT_TRUE(pager->isVisible());
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "to dark" : "to light");
        setDark(dark);
        advance(100);
        LearningPageTopBar *bar = learningPage->topBar();
        // The expected colours are read after the switch, so they belong to the theme now in
        // force. A widget that kept the colours it was built with would differ from them.
        EXPECT_EQ(bar->titleLabel()->palette().color(QPalette::WindowText), ThemeUtil::titleColor());
        EXPECT_EQ(bar->subtitleLabel()->palette().color(QPalette::WindowText), LearningStyle::mutedTextColor());
        const auto border = pager->jumpField()->currentBorder();
        ASSERT_TRUE(border.has_value());
        EXPECT_EQ(border->color, LearningStyle::borderColor());
        EXPECT_EQ(pager->jumpField()->lineEdit()->palette().color(QPalette::Text), ThemeUtil::titleColor());
    }
}

} // namespace
} // namespace learningtest
