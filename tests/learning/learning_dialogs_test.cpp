// The book list, book detail, book info, favourites and search dialogs against the fake
// service's learning library: what each sends, what it shows, and that a reply that is
// no page ends the spinner with a message instead of hanging.

#include "learning_fixture.h"

#include "pages/learning/books/learning_book_detail_dialog.h"
#include "pages/learning/books/learning_book_info_dialog.h"
#include "pages/learning/books/learning_book_list_dialog.h"
#include "pages/learning/favourites/learning_favorite_dialog.h"
#include "pages/learning/search/learning_search_dialog.h"
#include "pages/learning/kit/learning_display_util.h"
#include "pages/learning/article/learning_article_rows.h"
#include "pages/learning/books/learning_book_views.h"
#include "pages/learning/kit/learning_channel_filter.h"
#include "pages/learning/kit/learning_pager.h"
#include "widget/cached_image.h"
#include "widget/centered_single_line_text_field.h"
#include "widget/dialog_layer/app_hud.h"

#include <QLabel>
#include <QTest>

namespace learningtest {
namespace {

using J = nlohmann::ordered_json;

// Adds a small library to the shared fixture: books 5, 6 and 7, two of them listed in the section
// "writing", and the articles 21 and 22. The cases below count on these ids and sizes, so a change
// to the seed moves their expected figures.
class LearningDialogsTest : public LearningFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it creates `learning`; before it the pointer is null
        // and the calls below would go through nothing.
        LearningFixture::SetUp();
        // The title counts from 1 while the id is i + 4, so book 5 is 人物塑造第1册 and book 7 is
        // 人物塑造第3册.
        for (int i = 1; i <= 3; ++i)
            learning->addBook({i + 4, QStringLiteral("人物塑造第%1册").arg(i), QStringLiteral("讲义"), QString(), 12});
        // Book 7 is left out on purpose of the expected size: a page of "writing" holds two books,
        // not three.
        learning->sectionBooks.insert(QStringLiteral("writing"),
                                      {{5, QStringLiteral("人物塑造第1册")}, {6, QStringLiteral("人物塑造第2册")}});
        // The second figure ties the article to a book. Article 21 belongs to book 5, whose detail
        // therefore lists one article; article 22 carries 0 and does not show up there.
        learning->addArticle({21, 5, QStringLiteral("冲突的三种写法"), QStringLiteral("讲义"), QStringLiteral("人物")});
        learning->addArticle({22, 0, QStringLiteral("人物小传怎么写"), QStringLiteral("讲义"), QStringLiteral("人物")});
    }

    // Looks up the open dialog by its tag and casts its content. The cast gives null for content
    // of another type, so callers assert on the result before they use it.
    template<typename T>
    T *content(const char *tag)
    {
        return qobject_cast<T *>(DialogLayer::find(QString::fromLatin1(tag)).content());
    }

    // Every toast shown while `done` is awaited.
    QStringList toastsUntil(const std::function<bool()> &done)
    {
        QStringList seen;
        // Notes the toast on screen unless its text equals the last one noted. A toast that stays
        // up over many samples is thus listed once, and so are two equal toasts in direct
        // succession.
        const auto note = [&] {
            auto *toast = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content());
            if (toast && (seen.isEmpty() || seen.last() != toast->message())) seen << toast->message();
        };
        // `note` is handed to the pump so that toasts which come and go during the wait are
        // recorded too, not just the one left at its end.
        testenv::pumpFrames(*vt, done, 10000, note);
        // Toasts queue behind each other: let the ones already asked for show.
        for (int ms = 0; ms < 5000; ms += 50) {
            // A hundred steps of 50 ms make five seconds of virtual time. Sampling after each step
            // catches queued toasts that a single long advance would skip over.
            advance(50);
            note();
        }
        return seen;
    }

    // Builds the section by hand, as an opener would pass it in. Without channels the field keeps
    // its default, which makes the list dialog leave out its filter.
    static LearningSectionEntity writingSection(bool withChannels)
    {
        LearningSectionEntity s;
        s.sectionCode = QStringLiteral("writing");
        s.sectionName = QStringLiteral("写作技巧");
        if (withChannels) {
            LearningChannelEntity c;
            // This id comes back as "channelId" in the request body once the channel is chosen.
            c.id = 2;
            c.channelName = QStringLiteral("人物");
            s.channels = QList<LearningChannelEntity>{c};
        }
        return s;
    }
};

// Counts the list requests as it goes: one after opening, still one after the same chip is chosen
// again, two after channel 2, three after a changed book.
TEST_F(LearningDialogsTest, TheBookListSendsItsChannelOnlyWhenChosen)
{
    signIn();
    int changed = 0;
    LearningBookListDialog{.section = writingSection(true), .onChanged = [&] { ++changed; }}.show();
    auto *list = content<LearningBookListDialogContent>(LearningBookListDialog::kTag);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(until([&] { return !list->loading() && list->books().size() == 2; }));
    // An assertion rather than an expectation, since last() on an empty list below would be
    // undefined.
    ASSERT_EQ(learning->bookListBodies.size(), 1);
    // The ordered JSON type compares its keys in sequence, so this checks the order of the fields
    // as well as their values.
    EXPECT_EQ(learning->bookListBodies.last(), (J{{"sectionCode", "writing"}, {"page", 1}, {"pageSize", 10}}))
        << "no channelId for 全部栏目";
    ASSERT_NE(list->filter(), nullptr);
    // One chip stands for 全部栏目 and one for the single channel of writingSection(true).
    EXPECT_EQ(list->filter()->chips().size(), 2);
    EXPECT_EQ(list->listArea()->rows().size(), 2);

    // The chosen chip again sends nothing; another empties the list and asks for page 1.
    list->changeChannel(std::nullopt);
    // Delivers whatever the call may have posted before the number of requests is read again.
    advance(0);
    EXPECT_EQ(learning->bookListBodies.size(), 1);
    // Held before the channel changes, so that the emptied list and its spinner can be looked at
    // while the answer is still out.
    learning->holdBookList = true;
    list->changeChannel(2);
    EXPECT_TRUE(list->books().isEmpty());
    EXPECT_EQ(list->listArea()->state(), LearningListArea::State::loading);
    // A held reply means the request has reached the service, so its body can be compared from
    // here on.
    EXPECT_TRUE(until([&] { return service->heldReplies().size() == 1; }));
    EXPECT_EQ(learning->bookListBodies.last(), (J{{"sectionCode", "writing"}, {"page", 1}, {"pageSize", 10}, {"channelId", 2}}));
    // Answers with what the library gives for this very request, the channel included, instead of
    // a page made up here.
    service->heldReplies().last()->release(learning->bookListReply(service->heldReplies().last()->request()));
    EXPECT_TRUE(until([&] { return !list->loading(); }));

    // A book changed in its detail reloads this page and refreshes the opener.
    learning->holdBookList = false;
    // The hold has to be off by now, or the reload would never be answered and the wait below
    // would fail. The opener's callback has run by the time this call returns; the reload is still
    // to be awaited.
    list->handleBookChanged();
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(until([&] { return learning->bookListBodies.size() == 3 && !list->loading(); }));
}

TEST_F(LearningDialogsTest, AnEmptySectionAndAMalformedPage)
{
    signIn();
    LearningSectionEntity empty = writingSection(false);
    // No books were seeded under this code, so the service answers with a proper page that has no
    // items.
    empty.sectionCode = QStringLiteral("poetry");
    LearningBookListDialog{.section = empty, .onChanged = [] {}}.show();
    auto *list = content<LearningBookListDialogContent>(LearningBookListDialog::kTag);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->filter(), nullptr) << "no channels, no filter";
    EXPECT_TRUE(until([&] { return !list->loading(); }));
    EXPECT_EQ(list->listArea()->state(), LearningListArea::State::empty);
    EXPECT_EQ(list->listArea()->emptyText(), QStringLiteral("暂无书籍"));
    // isVisibleTo asks whether the pager would show if the list did, which leaves the state of the
    // surrounding layer out of it.
    EXPECT_FALSE(list->pager()->isVisibleTo(list)) << "totalCount 0: no pager";

    // A 200 whose data is no page ends the spinner with a message; the list stays.
    learning->malformedPages = true;
    // The loading flag is up as soon as load() returns, so the wait that follows cannot end before
    // the request has begun.
    list->load(1);
    EXPECT_TRUE(list->loading());
    const QStringList seen = toastsUntil([&] { return !list->loading(); });
    EXPECT_TRUE(seen.contains(QStringLiteral("书籍加载失败"))) << seen.join(u',').toStdString();
    // The failure is told by the toast alone; the empty text from the earlier good page is not
    // replaced.
    EXPECT_EQ(list->listArea()->emptyText(), QStringLiteral("暂无书籍"));
}

// The dialog asks for the book and for its articles separately. Holding just the book makes the
// articles arrive first, which is the order that could end the spinner too early.
TEST_F(LearningDialogsTest, TheBookDetailWaitsForItsBookAndTogglesOnce)
{
    signIn();
    // Set before the dialog opens, because opening it already sends the request.
    learning->holdBook = true;
    int changed = 0;
    LearningBookDetailDialog{.bookId = 5, .onChanged = [&] { ++changed; }}.show();
    auto *detail = content<LearningBookDetailDialogContent>(LearningBookDetailDialog::kTag);
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(until([&] { return !detail->articlesLoading(); }));
    EXPECT_EQ(detail->articles().size(), 1);
    EXPECT_TRUE(detail->showsBodySpinner()) << "the articles came first; the book is still awaited";
    // A general title stands in until the book is known; its own title takes over further down.
    EXPECT_EQ(detail->title(), QStringLiteral("书籍详情"));
    // One held reply, the book's: the request for the articles was answered without a hold.
    ASSERT_EQ(service->heldReplies().size(), 1);
    learning->holdBook = false;
    service->heldReplies().first()->release(learning->bookReply(5));
    EXPECT_TRUE(until([&] { return !detail->bookLoading(); }));
    EXPECT_FALSE(detail->showsBodySpinner());
    EXPECT_EQ(detail->title(), QStringLiteral("人物塑造第1册"));
    ASSERT_NE(detail->header(), nullptr);
    // The articles of a book are asked for twenty at a time, unlike the ten of the book list.
    EXPECT_EQ(learning->bookArticleBodies.first(), (J{{"page", 1}, {"pageSize", 20}}));

    // Two quick clicks on the star: one request, one answer, one call of onChanged.
    learning->holdToggle = true;
    // The busy flag goes up within the click itself, before any answer. The second click finds it
    // set and sends nothing.
    QTest::mouseClick(detail->header()->favoriteAction(), Qt::LeftButton);
    EXPECT_TRUE(detail->favoriteBusy());
    QTest::mouseClick(detail->header()->favoriteAction(), Qt::LeftButton);
    // Two, not one: a reply stays in heldReplies() after its release, so the book's is still
    // counted beside the toggle. A second toggle would make it three.
    EXPECT_TRUE(until([&] { return service->heldReplies().size() == 2; }));
    // Gives a second request time to show up before the count is read.
    advance(100);
    EXPECT_EQ(learning->toggleRequests, 1);
    // The `true` in the envelope is the new state of the star, and the book shown takes it over.
    service->heldReplies().last()->release(fake::Reply::envelope(200, QStringLiteral("ok"), true));
    const QStringList seen = toastsUntil([&] { return !detail->favoriteBusy(); });
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(detail->book()->favorited.value_or(false));
    EXPECT_EQ(detail->book()->favoriteCount, 3) << "the count is not changed";
    // Counting the toast, rather than just finding it, shows that the ignored click got no answer
    // of its own.
    EXPECT_EQ(seen.count(QStringLiteral("已收藏")), 1) << seen.join(u',').toStdString();

    // The refresh keeps the page shown; a page that is no page ends its spinner.
    learning->malformedPages = true;
    // Refreshing reads both the book and its articles again, so both flags are awaited. The
    // malformed reply concerns the page of articles.
    detail->refresh();
    const QStringList failed = toastsUntil([&] { return !detail->articlesLoading() && !detail->bookLoading(); });
    EXPECT_TRUE(failed.contains(QStringLiteral("文章加载失败"))) << failed.join(u',').toStdString();
    EXPECT_EQ(detail->articles().size(), 1) << "the articles shown stay";
    EXPECT_EQ(learning->bookArticleBodies.last(), (J{{"page", 1}, {"pageSize", 20}}));
}

// Calls the static metrics() on a bare entity, so no dialog opens. The counts are never set and
// read as 0. An unset and an empty date both give "-", while " 2026-11-01 " keeps its blanks: the
// text is shown as it came.
TEST_F(LearningDialogsTest, TheBookInfoCardsReadTheirFigures)
{
    LearningBookSummaryEntity book;
    book.title = QStringLiteral("人物塑造十讲");
    struct Case {
        std::optional<QString> published;
        QString shown;
    };
    for (const Case &c : QList<Case>{{std::nullopt, QStringLiteral("-")},
                                     {QString(), QStringLiteral("-")},
                                     {QStringLiteral(" 2026-11-01 "), QStringLiteral(" 2026-11-01 ")}}) {
        book.publishedAt = c.published;
        const auto metrics = LearningBookInfoDialogContent::metrics(book);
        // Stops here if a figure is missing, since at() below would go past the end.
        ASSERT_EQ(metrics.size(), 4);
        EXPECT_EQ(metrics.at(0).value, QStringLiteral("0 篇"));
        EXPECT_EQ(metrics.at(1).value, QStringLiteral("0"));
        EXPECT_EQ(metrics.at(2).value, QStringLiteral("0"));
        EXPECT_EQ(metrics.at(3).value, c.shown);
    }
}

TEST_F(LearningDialogsTest, FavouritesFollowTheirTabAndTheUser)
{
    // Logged out: nothing sent, "暂无收藏".
    LearningFavoriteDialog{}.show();
    auto *favorites = content<LearningFavoriteDialogContent>(LearningFavoriteDialog::kTag);
    ASSERT_NE(favorites, nullptr);
    // Leaves a moment in which a request could have gone out, so that the empty list of requests
    // means something.
    advance(50);
    EXPECT_TRUE(learning->favoriteRequests.isEmpty());
    EXPECT_EQ(favorites->listArea()->emptyText(), QStringLiteral("暂无收藏"));
    // The dialog is opened again below under the same tag. This one has to be gone by then, or the
    // lookup by tag could find the old content.
    core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(LearningFavoriteDialog::kTag)), QStringLiteral("test"));
    advance(400);

    signIn();
    learning->addFavorite(QStringLiteral("book"), 5, QStringLiteral("人物塑造第1册"), {}, QStringLiteral("  "));
    // With ten to a page, 21 articles make pages of 10, 10 and 1; the steps on page 3 rest on that
    // single last one.
    for (int i = 0; i < 21; ++i) learning->addFavorite(QStringLiteral("article"), 100 + i, QStringLiteral("文章%1").arg(i));
    learning->holdFavorites = true;
    LearningFavoriteDialog{}.show();
    favorites = content<LearningFavoriteDialogContent>(LearningFavoriteDialog::kTag);
    ASSERT_NE(favorites, nullptr);
    // This first request is for the articles, the tab shown on opening.
    EXPECT_TRUE(until([&] { return service->heldReplies().size() == 1; }));
    // A slow article page after switching to books is dropped.
    favorites->selectTab(QStringLiteral("book"));
    EXPECT_TRUE(until([&] { return service->heldReplies().size() == 2; }));
    // Index 0 is the request for the articles and index 1 the one for the books. They are released
    // the other way round, so the outdated answer comes last.
    auto held = service->heldReplies();
    held.at(1)->release(learning->favoritesReply(held.at(1)->request()));
    EXPECT_TRUE(until([&] { return !favorites->loading(); }));
    held.at(0)->release(learning->favoritesReply(held.at(0)->request()));
    // Time for the late answer to arrive. Had it been taken, the list would hold ten articles
    // instead of the one book.
    advance(100);
    ASSERT_EQ(favorites->favorites().size(), 1);
    EXPECT_EQ(favorites->favorites().first().targetType, QStringLiteral("book"));
    auto *bookRow = dynamic_cast<LearningBookListItem *>(favorites->listArea()->rows().first());
    ASSERT_NE(bookRow, nullptr);
    EXPECT_EQ(bookRow->cover()->params().url, QString()) << "a blank cover is an empty address";

    // Page 3 of the articles holds one; removing it reloads page 3.
    learning->holdFavorites = false;
    favorites->selectTab(QStringLiteral("article"));
    EXPECT_TRUE(until([&] { return !favorites->loading() && favorites->favorites().size() == 10; }));
    favorites->load(3);
    EXPECT_TRUE(until([&] { return !favorites->loading() && favorites->favorites().size() == 1; }));
    // Called directly in place of a removal: it asks for the page on show again, not for page 1.
    favorites->reloadShown();
    EXPECT_TRUE(until([&] { return !favorites->loading(); }));
    // A missing "page" reads as 0 here, which fails the comparison instead of throwing.
    EXPECT_EQ(learning->favoriteRequests.last().value("page", 0), 3);

    // A page that is no page: a message, the spinner gone, the list kept.
    learning->malformedPages = true;
    favorites->load(1);
    const QStringList seen = toastsUntil([&] { return !favorites->loading(); });
    EXPECT_TRUE(seen.contains(QStringLiteral("收藏加载失败"))) << seen.join(u',').toStdString();
    // The one entry is from page 3. Page 1 was asked for, and its failure neither empties nor
    // replaces what is shown.
    EXPECT_EQ(favorites->favorites().size(), 1);
}

// Nobody signs in here; unlike the favourites, the search is sent all the same.
TEST_F(LearningDialogsTest, SearchRunsOnlyWhenAskedAndKeepsTheServersOrder)
{
    LearningSearchDialog{}.show();
    auto *search = content<LearningSearchDialogContent>(LearningSearchDialog::kTag);
    ASSERT_NE(search, nullptr);
    advance(50);
    EXPECT_TRUE(search->field()->lineEdit()->hasFocus());
    EXPECT_EQ(search->listArea()->emptyText(), QStringLiteral("输入关键词后搜索"));

    search->field()->lineEdit()->insert(QStringLiteral("   "));
    // A keyword of blanks is refused before anything is sent, and the hint stays as if no search
    // had been tried.
    search->search(1);
    const QStringList blank = toastsUntil([&] {
        auto *toast = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content());
        return toast && toast->message() == QStringLiteral("请输入搜索关键词");
    });
    EXPECT_TRUE(blank.contains(QStringLiteral("请输入搜索关键词")));
    EXPECT_TRUE(learning->searchBodies.isEmpty());
    EXPECT_EQ(search->listArea()->emptyText(), QStringLiteral("输入关键词后搜索"));

    // Typing alone sends nothing; Enter sends the trimmed keyword.
    search->field()->lineEdit()->setText(QStringLiteral("  人物 "));
    // One second of virtual time would set off a delayed search-as-you-type, if there were one.
    advance(1000);
    EXPECT_TRUE(learning->searchBodies.isEmpty());
    // The third hit has neither a target type nor a target id. Articles and a book are mixed so
    // that any regrouping would show in the rows.
    J hits = J::array({{{"id", 1}, {"targetType", "article"}, {"targetId", 21}, {"title", "甲"}},
                       {{"id", 2}, {"targetType", "book"}, {"targetId", 12}, {"title", "乙"}},
                       {{"id", 3}, {"title", "丙"}}});
    // Takes the place of the library's search so that the hits are fixed. It keeps each body for
    // the checks below and refers to `hits` in this function, so it must not be called after the
    // test body ends.
    service->route("POST", QStringLiteral("/app/learning/search"), [&](const fake::Request &request) {
        learning->searchBodies.append(request.json());
        return fake::Reply::envelope(200, QStringLiteral("ok"),
                                     J{{"currentPage", 1}, {"pageSize", 10}, {"totalPage", 1}, {"list", hits}, {"totalCount", 3}});
    });
    QTest::keyClick(search->field()->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(until([&] { return search->searched() && !search->loading(); }));
    ASSERT_EQ(learning->searchBodies.size(), 1);
    EXPECT_EQ(learning->searchBodies.first(), (J{{"keyword", "人物"}, {"page", 1}, {"pageSize", 10}}));
    const auto rows = search->listArea()->rows();
    ASSERT_EQ(rows.size(), 3);
    // The kinds of the rows, article, book, article, match the order of the hits as sent.
    EXPECT_NE(dynamic_cast<LearningArticleListItem *>(rows.at(0)), nullptr);
    EXPECT_NE(dynamic_cast<LearningBookListItem *>(rows.at(1)), nullptr);
    EXPECT_NE(dynamic_cast<LearningArticleListItem *>(rows.at(2)), nullptr) << "no target type: an article";

    // A page that is no page.
    service->route("POST", QStringLiteral("/app/learning/search"),
                   fake::Reply::envelope(200, QStringLiteral("ok"), J{{"list", J::array()}}));
    // The new reply has a list but no page figures. It counts as a failed search, not as one
    // without hits, so the three rows stay.
    search->search(1);
    const QStringList seen = toastsUntil([&] { return !search->loading(); });
    EXPECT_TRUE(seen.contains(QStringLiteral("搜索失败"))) << seen.join(u',').toStdString();
    EXPECT_EQ(search->listArea()->rows().size(), 3) << "the hits shown stay";
}

// Works on the conversion functions alone. Without a target the article takes the hit's own id, 3;
// with targetId 12 the book takes 12.
TEST_F(LearningDialogsTest, SearchHitsBecomeArticlesOrBooks)
{
    LearningSearchResultEntity hit;
    hit.id = 3;
    hit.title = QStringLiteral("甲");
    EXPECT_FALSE(learningSearchResultIsBook(hit));
    EXPECT_EQ(learningSearchResultAsArticle(hit).id, 3) << "no target: the hit's own id";
    hit.targetType = QStringLiteral("book");
    hit.targetId = 12;
    hit.coverUrl = QStringLiteral("https://img.example/c.png");
    EXPECT_TRUE(learningSearchResultIsBook(hit));
    const LearningBookSummaryEntity book = learningSearchResultAsBook(hit);
    EXPECT_EQ(book.id, 12);
    EXPECT_EQ(book.coverUrl, hit.coverUrl);
    // The type is compared with its case, so "Book" is not a book.
    hit.targetType = QStringLiteral("Book");
    EXPECT_FALSE(learningSearchResultIsBook(hit));
}

// The service applies the book's toggle and the connection closes before its answer: the
// outcome is said to be unclear, the book is read again, and no second toggle leaves
// before it has been; then the star shows what the service holds.
TEST_F(LearningDialogsTest, ABookToggleWhoseAnswerIsLostIsReadAgainBeforeItCanBeSentAgain)
{
    signIn();
    LearningBookDetailDialog{.bookId = 5}.show();
    auto *detail = content<LearningBookDetailDialogContent>(LearningBookDetailDialog::kTag);
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(until([&] { return !detail->bookLoading() && detail->header() != nullptr; }));
    // The star must start off, or finding it on at the end would prove nothing about the toggle.
    ASSERT_FALSE(detail->book()->favorited.value_or(false));
    learning->holdToggle = true;
    // Replies stay in the list after their release, so the waits below count from this figure.
    const qsizetype held = service->heldReplies().size();
    detail->toggleFavorite();
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == held + 1; }));
    // Both switches are set before the connection is cut, because the dialog reads the book again
    // in answer to that. This second read is to be held.
    learning->holdToggle = false;
    learning->holdBook = true;
    // Called for its effect: it applies the toggle to the library. The reply it builds is dropped,
    // as the client must never see it.
    const fake::Reply applied = learning->toggleReply(service->heldReplies().last()->request());
    Q_UNUSED(applied);
    service->heldReplies().last()->release(fake::Reply::resetConnection());
    const QStringList seen = toastsUntil([&] { return service->heldReplies().size() == held + 2; });
    EXPECT_TRUE(seen.contains(QStringLiteral("收藏结果未确认，正在刷新收藏状态"))) << seen.join(u',').toStdString();
    EXPECT_TRUE(detail->favoriteUnclear());
    // A click while the outcome is unclear is ignored; sent, it would take back the toggle the
    // service has already applied.
    detail->toggleFavorite();
    advance(200);
    EXPECT_EQ(learning->toggleRequests, 1) << "one request for the click";

    learning->holdBook = false;
    // The reply is built now, after the toggle was applied, so it carries the star that the dialog
    // then shows.
    service->heldReplies().last()->release(learning->bookReply(5));
    ASSERT_TRUE(until([&] { return !detail->favoriteUnclear() && !detail->bookLoading(); }));
    EXPECT_TRUE(detail->book()->favorited.value_or(false));
    EXPECT_EQ(learning->toggleRequests, 1);
}

} // namespace
} // namespace learningtest
