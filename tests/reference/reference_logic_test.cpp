/*
 * Checks the reference pane's controller by running its operations and reading the state they
 * leave: the active tab, the lists, the open book or chapter, the learning views and the toasts.
 * The first half works on the seeded local database, the second on favourites and books from the
 * fake service. Where timing matters, an operation is started without being finished, or the
 * service holds its reply, so that a second action, a bus event or a logout can come in between.
 * Data and stored settings go in before the controller that reads them, and request counts and
 * notification counts stand as proof that something did or did not reload.
 */
#include "reference_fixture.h"

#include "data/local/content_visibility_preferences.h"

namespace reference {
namespace {

using Tab = EditorReferenceTab;
using View = EditorReferenceLearningView;

TEST_F(ReferenceTest, TheStoredTabIsReadBackAndOutOfRangeValuesOpenTheMemoTab)
{
    struct Case {
        qint64 stored;
        Tab expected;
    };
    // 3 is one past the last tab and -1 one before the first; both must fall back instead of being
    // cast to a tab that does not exist.
    const QList<Case> cases = {{0, Tab::memo}, {1, Tab::favorite}, {2, Tab::bookshelf}, {3, Tab::memo}, {-1, Tab::memo}};
    for (const Case &c : cases) {
        // The value is stored before the controller is made, because a starting controller reads
        // it.
        run(HiveUtil().setInt(QString::fromLatin1(EditorReferenceLogic::kTabKey), c.stored));
        auto l = makeLogic();
        EXPECT_EQ(l->activeTab(), c.expected) << c.stored;
        // Each round needs a fresh controller, so the old one is unregistered before the next is
        // put in place.
        Get::remove<EditorReferenceLogic>();
    }
    // Choosing the bookshelf stores 2, and the next controller opens on it.
    auto l = makeLogic();
    go(l->switchTab(Tab::bookshelf));
    run(HiveUtil::flush());
    EXPECT_EQ(HiveUtil().getInt(QString::fromLatin1(EditorReferenceLogic::kTabKey)), 2);
    // The next controller gets the bookshelf only from the stored value, as nothing of this one is
    // passed on.
    Get::remove<EditorReferenceLogic>();
    EXPECT_EQ(makeLogic()->activeTab(), Tab::bookshelf);
}

TEST_F(ReferenceTest, MemosListPinnedNewestPinFirstThenNewestEditUnderTheirGroups)
{
    // The four groups cover the cases of a section title: named, blank, without notes, and erased
    // while a note still points to it.
    seedGroup(QStringLiteral("g1"), QStringLiteral("人物设定"), 1);
    seedGroup(QStringLiteral("g2"), QStringLiteral("   "), 2);
    seedGroup(QStringLiteral("g3"), QStringLiteral("空分组"), 3);
    seedGroup(QStringLiteral("gx"), QStringLiteral("已抹去"), 4, 1);
    seedMemo(QStringLiteral("n1"), QStringLiteral("旧的"), QString(), 10);
    seedMemo(QStringLiteral("n2"), QStringLiteral("新的"), QString(), 50);
    // The pinned notes have the oldest edits, 5 and 1, so they can lead the list only through
    // their pin times. 200 comes before 100 although its edit is older.
    seedMemo(QStringLiteral("p100"), QStringLiteral("先置顶"), QStringLiteral("g1"), 5, 100);
    seedMemo(QStringLiteral("p200"), QStringLiteral("后置顶"), QStringLiteral("g1"), 1, 200);
    seedMemo(QStringLiteral("n3"), QStringLiteral("无名组"), QStringLiteral("g2"), 30);
    seedMemo(QStringLiteral("n4"), QStringLiteral("孤儿"), QStringLiteral("gx"), 40);

    auto l = makeLogic();
    go(l->ensureLoaded());
    QStringList order;
    for (const MemoNoteEntity &note : l->memoNotes()) order << note.id;
    // The pinned pair goes by pin time, 200 then 100; the rest go by edit time, 50, 40, 30 and 10.
    EXPECT_EQ(order, (QStringList{"p200", "p100", "n2", "n4", "n3", "n1"}));

    QStringList sections;
    // Grouping keeps the list order inside a section, so the notes without a usable group come out
    // as n2 (50), n4 (40) and n1 (10), after the real groups.
    for (const EditorReferenceMemoSection &section : l->memoSections()) {
        QStringList ids;
        for (const MemoNoteEntity &note : section.notes) ids << note.id;
        sections << section.title + QLatin1Char(':') + ids.join(QLatin1Char(','));
    }
    // The erased group's note falls under "未分组"; a blank name is "未命名分组"; an empty group has no section.
    EXPECT_EQ(sections, (QStringList{"人物设定:p200,p100", "未命名分组:n3", "未分组:n2,n4,n1"}));
    EXPECT_TRUE(l->memosLoaded());
    EXPECT_FALSE(l->loadingMemos());
}

TEST_F(ReferenceTest, APreviewedMemoIsReadAgainAndAReloadDropsItOnceTheNoteIsGone)
{
    seedMemo(QStringLiteral("n1"), QStringLiteral("线索"), QString(), 10);
    auto l = makeLogic();
    go(l->ensureLoaded());
    go(l->selectMemo(l->memoNotes().first()));
    ASSERT_TRUE(l->selectedMemo());
    EXPECT_EQ(l->selectedMemo()->title, QStringLiteral("线索"));

    // A nonzero deletedAt takes the note off the list while its row stays in the table.
    run(TBMemoNote(session()).rawUpdate(QStringLiteral("UPDATE memo_note SET deletedAt=5 WHERE id='n1'")));
    // The reload has to compare the previewed note with the new list, or the preview would go on
    // showing a deleted note.
    go(l->loadMemos());
    EXPECT_FALSE(l->selectedMemo()) << "a note no longer listed leaves the preview";
    EXPECT_TRUE(l->memoNotes().isEmpty());
}

TEST_F(ReferenceTest, TheBookListLeavesOutTheOpenBookAndAChapterPageListsItsVolumes)
{
    seedBooks();
    auto l = makeLogic();
    go(l->switchTab(Tab::bookshelf));
    // b1 is missing because it is the open book; b3 is listed even though its title is only
    // spaces.
    EXPECT_EQ(ownBookIds(), (QStringList{"b2", "b3"}));

    go(l->openOwnBook(*listedBook(QStringLiteral("b2"))));
    ASSERT_TRUE(l->selectedOwnBook());
    EXPECT_FALSE(l->loadingOwnBook());
    // c21 is found under its volume and c22 directly under the book, so each chapter appears in
    // just one of the two lists.
    ASSERT_EQ(l->selectedOwnBook()->volumeList.size(), 1);
    EXPECT_EQ(l->selectedOwnBook()->volumeList.first()->chapterList.size(), 1);
    EXPECT_EQ(l->selectedOwnBook()->chapterList.size(), 1);

    // A library of only the open book shows nothing.
    openBookId = QStringLiteral("b2");
    // The reset drops the selected book, which here is also the one now open in the editor. The
    // list for the new open book comes from the load that follows.
    l->resetForWritingBook();
    EXPECT_FALSE(l->selectedOwnBook());
    go(l->ensureLoaded());
    EXPECT_EQ(ownBookIds(), (QStringList{"b1", "b3"}));
}

TEST_F(ReferenceTest, OneChapterPreviewLoadsAtATimeAndASecondTapMeanwhileIsIgnored)
{
    seedBooks();
    auto l = makeLogic();
    go(l->switchTab(Tab::bookshelf));
    go(l->openOwnBook(*listedBook(QStringLiteral("b2"))));

    // The operation runs only up to its first wait, so c21 is marked as opening while its text has
    // not arrived.
    start(l->openOwnBookChapter(chapterOf(QStringLiteral("c21"))));
    EXPECT_EQ(l->openingChapterId(), QStringLiteral("c21"));
    // This call ends without queuing c22. If it did queue it, c22 would replace c21 once the first
    // load was done.
    go(l->openOwnBookChapter(chapterOf(QStringLiteral("c22"))));
    // The mark empties when the load ends, which makes it the signal to wait for.
    settle([&] { return l->openingChapterId().isEmpty(); });
    ASSERT_TRUE(l->previewChapter());
    EXPECT_EQ(l->previewChapter()->id.optional(), QStringLiteral("c21")) << "the second tap did nothing";
    // The stored text ends in two line breaks, and the preview text comes without them.
    EXPECT_EQ(EditorReferenceLogic::prepareChapterPreviewText(l->previewChapter()->content),
              QStringLiteral("清晨，山风穿过村口。"));

    // Once it arrived, the next tap works.
    go(l->openOwnBookChapter(chapterOf(QStringLiteral("c22"))));
    EXPECT_EQ(l->previewChapter()->id.optional(), QStringLiteral("c22"));
}

TEST_F(ReferenceTest, AVisibilityChangeCancelsALoadingPreviewAndTheNextTapOpensIt)
{
    seedBooks();
    auto l = makeLogic();
    go(l->switchTab(Tab::bookshelf));
    go(l->openOwnBook(*listedBook(QStringLiteral("b2"))));

    start(l->openOwnBookChapter(chapterOf(QStringLiteral("c21"))));
    ASSERT_EQ(l->openingChapterId(), QStringLiteral("c21"));
    // The event reaches the controller when the loop next turns, while c21 is still marked as
    // opening.
    eventBus.fire(ContentVisibilityChangedEvent(true));
    // The first wait covers the reloads that the event causes. The second lets anything left over
    // run, so a late chapter would have had its chance to appear before the check.
    settle([&] { return !l->loadingOwnBooks() && !l->loadingOwnBook(); });
    settle();
    EXPECT_FALSE(l->previewChapter()) << "the preview that was loading is dropped";
    // Dropping the preview is not enough: a mark left behind would make the controller ignore each
    // later tap.
    EXPECT_TRUE(l->openingChapterId().isEmpty());
    ASSERT_TRUE(l->selectedOwnBook()) << "the open book stays open while it is visible";

    go(l->openOwnBookChapter(chapterOf(QStringLiteral("c21"))));
    EXPECT_TRUE(l->previewChapter());
}

TEST_F(ReferenceTest, ATrashedChapterToastsAndTheChapterListReloadsWithoutIt)
{
    seedBooks();
    auto l = makeLogic();
    go(l->switchTab(Tab::bookshelf));
    go(l->openOwnBook(*listedBook(QStringLiteral("b2"))));
    // The copy is taken before the deletion, as a list on screen would still hold the chapter when
    // it is tapped.
    const ChapterEntity listed = chapterOf(QStringLiteral("c22"));
    run(TBChapter(session()).softDeleteChapter(QStringLiteral("c22")));

    // The tap has two results: a toast and a new read of the book. The read may go on after the
    // operation returns, hence the wait below.
    go(l->openOwnBookChapter(listed));
    settle([&] { return !l->loadingOwnBook(); });
    EXPECT_EQ(toasts, QStringList{QStringLiteral("章节不存在，或已被删除")});
    EXPECT_FALSE(l->previewChapter());
    ASSERT_TRUE(l->selectedOwnBook());
    // c22 was the only chapter outside the volume, so the list ends up empty.
    EXPECT_TRUE(l->selectedOwnBook()->chapterList.isEmpty()) << "the list was read again";
}

TEST_F(ReferenceTest, SyncsReloadOnlyWhatTheyTouched)
{
    seedBooks();
    seedMemo(QStringLiteral("n1"), QStringLiteral("线索"), QString(), 10);
    auto l = makeLogic();
    go(l->ensureLoaded());
    go(l->switchTab(Tab::bookshelf));
    go(l->openOwnBook(*listedBook(QStringLiteral("b2"))));
    go(l->openOwnBookChapter(chapterOf(QStringLiteral("c21"))));
    // The notification count stands for reloads: a list that was read again would announce itself
    // and raise it.
    const int before = l->notifications();

    // Statistics only: nothing reloads.
    eventBus.fire(SyncStateUpdateEvent(QString(), SyncStatus::started));
    // A syncing event only records which kind of data it touched; the finished event acts on that
    // record. Statistics are shown nowhere in the pane, so this record must lead to nothing.
    eventBus.fire(SyncStateUpdateEvent(QString(), SyncStatus::syncing, {.syncDataDirection = SyncDataDirection::push,
                                                                        .syncDataCategory = SyncDataCategory::statistic}));
    eventBus.fire(SyncStateUpdateEvent(QString(), SyncStatus::finished));
    settle();
    EXPECT_EQ(l->notifications(), before);

    // Pulled chapters: the list, the book and the chapter come back with fresh data.
    ChapterEntity changed = chapterOf(QStringLiteral("c21"));
    changed.content = QStringLiteral("同步后的正文");
    // The option makes the update write the chapter text too, which is what the preview has to
    // pick up.
    run(TBChapter(session()).updateChapter(changed, {.containsContent = true}));
    eventBus.fire(SyncStateUpdateEvent(QString(), SyncStatus::syncing, {.syncDataDirection = SyncDataDirection::pull,
                                                                        .syncDataCategory = SyncDataCategory::chapter}));
    eventBus.fire(SyncStateUpdateEvent(QString(), SyncStatus::finished));
    // The wait is on the new text itself, since the list and the book can be ready before the
    // chapter.
    settle([&] { return l->previewChapter() && l->previewChapter()->content == QStringLiteral("同步后的正文"); });
    ASSERT_TRUE(l->previewChapter());
    EXPECT_EQ(l->previewChapter()->content, QStringLiteral("同步后的正文"));
    // The selection must survive the reload, so the user stays in the same book.
    EXPECT_EQ(l->selectedOwnBook()->id.optional(), QStringLiteral("b2"));

    // A failed sync forgets what it touched.
    eventBus.fire(SyncStateUpdateEvent(QString(), SyncStatus::syncing, {.syncDataCategory = SyncDataCategory::memoNote}));
    // The error wipes the record, so the finished event after it finds nothing to reload.
    eventBus.fire(SyncStateUpdateEvent(QString(), SyncStatus::error));
    eventBus.fire(SyncStateUpdateEvent(QString(), SyncStatus::finished));
    // The events were fired but are still queued, so a reload they caused would take place in
    // settle and raise the count above this value.
    const int afterError = l->notifications();
    settle();
    EXPECT_EQ(l->notifications(), afterError);
}

TEST_F(ReferenceTest, AFailingMemoReadOffersARetryInsteadOfLoadingForEver)
{
    seedMemo(QStringLiteral("n1"), QStringLiteral("线索"), QString(), 10);
    auto l = makeLogic();
    // The memo table is gone from under the pane.
    run(TBMemoNote(session()).rawUpdate(QStringLiteral("ALTER TABLE memo_note RENAME TO memo_note_away")));
    go(l->ensureLoaded());
    EXPECT_FALSE(l->loadingMemos());
    EXPECT_EQ(l->memoError(), QStringLiteral("备忘录加载失败，请稍后重试"));

    // Renaming the table made the read fail without losing its rows, so undoing it lets the retry
    // find the note again.
    run(TBMemoNote(session()).rawUpdate(QStringLiteral("ALTER TABLE memo_note_away RENAME TO memo_note")));
    go(l->loadMemos());
    // A successful load has to clear the old error, or the retry offer would stay above a filled
    // list.
    EXPECT_TRUE(l->memoError().isEmpty());
    EXPECT_EQ(l->memoNotes().size(), 1);
}

// ---- learning ----------------------------------------------------------------------------------

TEST_F(ReferenceTest, FavouriteKindsKeepTheirOwnPagesAndSwitchingBackReusesTheCache)
{
    signIn();
    // The kinds get different counts, three and one, so a mix-up between their pages would show in
    // the sizes.
    seedArticleFavorites(3);
    learning->addFavorite(QStringLiteral("book"), 5, QStringLiteral("人物塑造十讲"));
    auto l = makeLogic(true);
    go(l->switchTab(Tab::favorite));
    ASSERT_EQ(learning->favoriteRequests.size(), 1);
    EXPECT_EQ(learning->favoriteRequests.first(),
              (nlohmann::ordered_json{{"targetType", "article"}, {"page", 1}, {"pageSize", 10}}));
    // The serialized text is compared too, which fixes the order of the keys and the numbers being
    // sent without quotes.
    EXPECT_EQ(learning->favoriteRequests.first().dump(), R"({"targetType":"article","page":1,"pageSize":10})");
    EXPECT_EQ(l->shownFavorites().size(), 3);

    // The first visit to a kind costs one request; the two switches after it must cost none.
    go(l->switchFavoriteTargetType(QStringLiteral("book")));
    EXPECT_EQ(learning->favoriteRequests.size(), 2);
    EXPECT_EQ(l->shownFavorites().size(), 1);
    go(l->switchFavoriteTargetType(QStringLiteral("article")));
    go(l->switchFavoriteTargetType(QStringLiteral("book")));
    EXPECT_EQ(learning->favoriteRequests.size(), 2) << "both pages were cached";
    EXPECT_EQ(l->favorites(QStringLiteral("article")).size(), 3);
}

TEST_F(ReferenceTest, OfTwoQuickPageRequestsOnlyTheLaterApplies)
{
    signIn();
    // At ten a page, 25 favourites leave five on page 3 and ten on page 2, so the size tells which
    // reply was applied.
    seedArticleFavorites(25);
    auto l = makeLogic(true);
    // Held replies keep both requests open at once, and the test then decides the order in which
    // they are answered.
    learning->holdFavorites = true;
    start(l->loadFavorites(2, QStringLiteral("article")));
    start(l->loadFavorites(3, QStringLiteral("article")));
    ASSERT_TRUE(heldCount(2));
    EXPECT_TRUE(l->loadingFavorites());

    // The later request is answered first; the earlier one's reply comes after it.
    fake::HeldReply *first = *heldAt(0);
    fake::HeldReply *second = *heldAt(1);
    second->release(learning->favoritesReply(second->request()));
    settle([&] { return !l->loadingFavorites(); });
    // The first request is still unanswered here, but it no longer counts, so it must not keep the
    // pane loading.
    EXPECT_FALSE(l->loadingFavorites()) << "the later reply clears the loading mark";
    // This reply is for page 2. Applied by mistake, it would put ten entries and page 2 in place
    // of the five from page 3.
    first->release(learning->favoritesReply(first->request()));
    settle();
    ASSERT_TRUE(l->shownFavoritePage());
    EXPECT_EQ(l->shownFavoritePage()->currentPage, 3);
    EXPECT_EQ(l->shownFavorites().size(), 5);
}

TEST_F(ReferenceTest, ALogoutMidRequestDropsTheReplyAndReturnsToTheFavourites)
{
    signIn();
    seedLearningBook(5, 3);
    learning->addFavorite(QStringLiteral("book"), 5, QStringLiteral("人物塑造十讲"));
    auto l = makeLogic(true);
    go(l->switchTab(Tab::favorite));
    go(l->switchFavoriteTargetType(QStringLiteral("book")));
    go(l->openFavoriteBook(l->shownFavorites().first()));
    ASSERT_EQ(l->learningView(), View::bookArticles);

    learning->holdFavorites = true;
    // Counted beforehand so that the wait below is for one more reply and its index is known.
    const int held = int(service->heldReplies().size());
    // The refresh starts on the book's view, which is left before it is awaited, and a favourites
    // request follows. The logout thus meets work begun from two views.
    start(l->refreshCurrent());
    l->backLearningView();
    start(l->loadFavorites(1, QStringLiteral("book")));
    ASSERT_TRUE(heldCount(held + 1));

    // The flag changes before the event, because the controller asks for the login state through
    // its callback while handling it.
    loggedInFlag = false;
    eventBus.fire(LogoutSuccessEvent{});
    // The view alone could be back while a request is still marked as loading, so both are waited
    // for.
    settle([&] { return l->learningView() == View::favorites && l->favoriteLoadingTypes().isEmpty(); });
    EXPECT_EQ(l->learningView(), View::favorites);
    EXPECT_TRUE(l->learningBackStack().isEmpty());
    EXPECT_TRUE(l->shownFavorites().isEmpty());

    fake::HeldReply *reply = *heldAt(held);
    // Only now does the old account's answer arrive. It is well formed and not empty, so the
    // controller has to reject it because of the logout, not its content.
    reply->release(learning->favoritesReply(reply->request()));
    settle();
    EXPECT_TRUE(l->shownFavorites().isEmpty()) << "the reply of the old account is dropped";
    EXPECT_FALSE(l->shownFavoritePage());
}

TEST_F(ReferenceTest, TheBackNavigationFollowsTheStack)
{
    signIn();
    seedLearningBook(5, 3);
    learning->addFavorite(QStringLiteral("book"), 5, QStringLiteral("人物塑造十讲"));
    // A book id of 0 makes this an article of its own, reached only from the favourites.
    learning->addArticle({77, 0, QStringLiteral("独立文章"), QStringLiteral("摘要"), QStringLiteral("技巧"), QStringLiteral("<p>x</p>")});
    learning->addFavorite(QStringLiteral("article"), 77, QStringLiteral("独立文章"));
    auto l = makeLogic(true);
    go(l->switchTab(Tab::favorite));

    // favourites → article → back.
    go(l->openFavoriteArticle(l->shownFavorites().first()));
    EXPECT_EQ(l->learningView(), View::articleDetail);
    // The stack holds the views to return to, without the current one.
    EXPECT_EQ(l->learningBackStack(), (QList<View>{View::favorites}));
    l->backLearningView();
    EXPECT_EQ(l->learningView(), View::favorites);
    // Going back also forgets the article, so no stale one is left for the next visit.
    EXPECT_FALSE(l->currentArticle());

    // favourites → book → article → back → back.
    go(l->switchFavoriteTargetType(QStringLiteral("book")));
    go(l->openFavoriteBook(l->shownFavorites().first()));
    EXPECT_EQ(l->learningView(), View::bookArticles);
    EXPECT_EQ(l->learningBackStack(), (QList<View>{View::favorites}));
    ASSERT_TRUE(l->learningBook());
    EXPECT_EQ(l->learningBookArticles().size(), 3);
    ASSERT_FALSE(learning->bookArticleBodies.isEmpty());
    // Articles of a book are fetched twenty a page, unlike the ten used for favourites.
    EXPECT_EQ(learning->bookArticleBodies.first().dump(), R"({"page":1,"pageSize":20})");
    go(l->openBookArticle(l->learningBookArticles().at(1)));
    EXPECT_EQ(l->learningView(), View::articleDetail);
    // The oldest view is at the bottom, so two steps back lead first to the book and then to the
    // favourites.
    EXPECT_EQ(l->learningBackStack(), (QList<View>{View::favorites, View::bookArticles}));
    l->backLearningView();
    EXPECT_EQ(l->learningView(), View::bookArticles);
    EXPECT_EQ(l->learningBookArticles().size(), 3) << "the book keeps its page";
    l->backLearningView();
    EXPECT_EQ(l->learningView(), View::favorites);
    EXPECT_TRUE(l->learningBackStack().isEmpty());
    EXPECT_FALSE(l->learningBookId()) << "the book is forgotten";

    // Favourites without a target say so.
    LearningFavoriteEntity broken;
    // A default favourite names no target. Both calls must stop with a toast of their own, in the
    // order they were made.
    go(l->openFavoriteBook(broken));
    go(l->openFavoriteArticle(broken));
    EXPECT_EQ(toasts, (QStringList{"书籍信息异常", "文章信息异常"}));
}

TEST_F(ReferenceTest, UnfavouritingTheShownBookReloadsTheBookFavourites)
{
    signIn();
    seedLearningBook(5, 2);
    learning->addFavorite(QStringLiteral("book"), 5, QStringLiteral("人物塑造十讲"));
    auto l = makeLogic(true);
    go(l->switchTab(Tab::favorite));
    go(l->switchFavoriteTargetType(QStringLiteral("book")));
    go(l->openFavoriteBook(l->shownFavorites().first()));
    ASSERT_TRUE(l->learningBook());
    // The fallback is chosen so that a missing flag fails the check: false here, and true after
    // the toggle below.
    EXPECT_TRUE(l->learningBook()->favorited.value_or(false));
    const int requests = int(learning->favoriteRequests.size());

    go(l->toggleCurrentBookFavorite());
    EXPECT_FALSE(l->learningBook()->favorited.value_or(true));
    EXPECT_EQ(toasts.last(), QStringLiteral("已取消收藏"));
    // The favourites are fetched again once, even though the book is on screen, so the list is
    // already right when the user goes back.
    EXPECT_EQ(learning->favoriteRequests.size(), requests + 1);
    l->backLearningView();
    EXPECT_TRUE(l->shownFavorites().isEmpty()) << "the list no longer holds it";
}

TEST_F(ReferenceTest, TogglingBeforeTheSummaryArrivesSkipsTheFlagAndStillReloads)
{
    signIn();
    seedLearningBook(5, 2);
    learning->addFavorite(QStringLiteral("book"), 5, QStringLiteral("人物塑造十讲"));
    auto l = makeLogic(true);
    go(l->switchTab(Tab::favorite));
    go(l->switchFavoriteTargetType(QStringLiteral("book")));
    // With the book's summary held, the pane knows which book it is opening but has no entity for
    // it yet. The reply is not released in this test.
    learning->holdBook = true;
    start(l->openFavoriteBook(l->shownFavorites().first()));
    ASSERT_TRUE(heldCount(1));
    const int requests = int(learning->favoriteRequests.size());

    // The toggle has to work without the summary: there is no flag to flip, yet the service call,
    // the toast and the reload still take place.
    go(l->toggleCurrentBookFavorite());
    EXPECT_FALSE(l->learningBook());
    EXPECT_EQ(toasts.last(), QStringLiteral("已取消收藏"));
    EXPECT_EQ(learning->favoriteRequests.size(), requests + 1);
}

TEST_F(ReferenceTest, AMalformedPageToastsAndClearsTheLoadingMark)
{
    signIn();
    seedArticleFavorites(3);
    auto l = makeLogic(true);
    go(l->switchTab(Tab::favorite));
    ASSERT_EQ(l->shownFavorites().size(), 3);

    // The good page was loaded first, so the test can tell whether a failed refresh wipes it.
    learning->malformedPages = true;
    go(l->refreshCurrent());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("服务器响应格式异常")});
    EXPECT_FALSE(l->loadingFavorites());
    EXPECT_EQ(l->shownFavorites().size(), 3) << "what was shown stays";

    // A refused reply shows the service's message.
    learning->malformedPages = false;
    // Malformed pages are switched off first, so this failure comes from the status alone and
    // shows the service's own message instead of the format one.
    learning->failStatus = 500;
    go(l->refreshCurrent());
    EXPECT_EQ(toasts.last(), QStringLiteral("服务繁忙"));
    EXPECT_FALSE(l->loadingFavorites());
}

TEST_F(ReferenceTest, AGuestLoadsNoFavouritesAndLoginReloadsTheActiveTab)
{
    // A valid session exists, yet the controller is told it is a guest. No request may go out,
    // which shows that its login callback decides.
    signIn();
    seedArticleFavorites(2);
    auto l = makeLogic(false);
    go(l->switchTab(Tab::favorite));
    EXPECT_TRUE(learning->favoriteRequests.isEmpty());
    go(l->toggleCurrentBookFavorite());
    // The missing book is noticed before the login state, so a guest is not asked to log in for
    // nothing.
    EXPECT_EQ(loginPrompts, 0) << "nothing to toggle without a book";

    loggedInFlag = true;
    // No tab is switched after the login; the event alone must load the favourites, because that
    // tab is the active one.
    eventBus.fire(LoginSuccessEvent{});
    settle([&] { return l->shownFavorites().size() == 2; });
    EXPECT_EQ(l->shownFavorites().size(), 2);
}

} // namespace
} // namespace reference
