// The memo search: matching and document text, the candidate windows and pages on a
// real database file, the controller's debounce, refreshes and failures under virtual
// time, and the reveal of the match in an opened note.

#include "memo_test_support.h"

#include "test_env.h"
#include "virtual_time.h"

#include "core/async.h"
#include "core/json/json.h"
#include "data/account/account.h"
#include "data/local/content_visibility_preferences.h"
#include "data/local/mapper/tb_memo_note.h"
#include "data/memo/memo_search.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/memo/search/memo_global_search_logic.h"
#include "pages/memo/search/memo_search_reveal.h"
#include "utils/hive_util.h"
#include "utils/pending_save_util.h"
#include "utils/state_error.h"

#include <gtest/gtest.h>

using namespace memotest;

namespace {

// Base time for generated notes: note i is stored with this value minus i, so n000 is the newest
// and the newest-first order of results equals the ascending order of ids.
constexpr qint64 kMemoSearchT0 = 1700000000000;

// A body with one picture and a line break but no words. Its document text is a U+FFFC and "\n",
// so a keyword can reach such a note through its title or its stored plainText, never through the
// body itself.
QString memoSearchImageOnly()
{
    return QStringLiteral("[{\"insert\":{\"image\":\"memo-image://a1\"}},{\"insert\":\"\\n\"}]");
}

// Keeps the order of the results, so comparing two lists also checks sorting and shows repeats.
QStringList memoResultIds(const QList<MemoSearchResult> &results)
{
    QStringList ids;
    for (const MemoSearchResult &r : results) ids << r.id;
    return ids;
}

// Reads one page with a check that always says the search is still current. Without a cursor the
// page starts at the newest note; with one it starts just after the note the cursor names.
MemoSearchPage memoSearchPage(const QString &keyword, int limit, std::optional<MemoSearchCursor> cursor = {})
{
    return run(MemoSearchRepository(WriterSession::unscoped()).search(cursor, [] { return true; }, keyword, limit));
}

// `count` notes whose text holds "关键词", the newest first: id "n000" has the latest time.
void memoSearchNotes(int count, bool sameTime = false, int from = 0)
{
    for (int i = from; i < from + count; ++i) {
        // The number is padded to three digits so that ids sort as text the way they sort as
        // numbers: "n002" comes before "n010". With `sameTime` the id is all that orders the
        // notes, so unpadded ids would break the expected lists.
        const QString id = QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0'));
        const QString text = QStringLiteral("第%1条里的关键词").arg(i);
        note(id, QStringLiteral("标题%1").arg(i), textDelta(text), text, sameTime ? kMemoSearchT0 : kMemoSearchT0 - i);
    }
}

// Stands in for a title or body field and records the selection it is asked to make. An empty
// `selection` means the reveal never touched the field, which differs from selecting an empty
// range.
class FakeRevealField final : public MemoSearchRevealField {
public:
    explicit FakeRevealField(QString text) : text(std::move(text)) {}
    QString plainText() const override { return text; }
    void focusAndSelect(qsizetype start, qsizetype end) override { selection = {start, end}; }

    QString text;
    std::optional<std::pair<qsizetype, qsizetype>> selection;
};

} // namespace

TEST(MemoSearchText, MatchesDocumentTextAndSnippets)
{
    struct MatchCase {
        const char *text;
        const char *keyword;
        QList<MemoTextMatch> matches;
    };
    // Matches are half-open ranges that do not overlap: "aa" in "aaaa" gives 0-2 and 2-4 but not
    // 1-3. Case counts, an empty keyword matches nothing, and a keyword holding U+FFFC finds
    // nothing even where the text has that character, since it stands for an embed and not for
    // typed text.
    const MatchCase matchCases[] = {
        {"aaaa", "aa", {{0, 2}, {2, 4}}},
        {"aa", "Aa", {}},
        {"甲乙甲", "甲", {{0, 1}, {2, 3}}},
        {"图\uFFFC文", "\uFFFC", {}},
        {"图\uFFFC文", "图\uFFFC", {}},
        {"任何", "", {}},
    };
    for (const MatchCase &c : matchCases)
        EXPECT_EQ(memoTextMatches(QString::fromUtf8(c.text), QString::fromUtf8(c.keyword)), c.matches) << c.text;

    struct DocumentCase {
        const char *delta;
        std::optional<QString> text;
    };
    // An empty text and no text differ: "" and "[]" are readable bodies with nothing in them,
    // while nullopt marks a body that cannot be read. One bad operation rejects the whole body,
    // even after a good one. An embed takes exactly one unit, so in the second case 甲 is at 0, the
    // picture at 1 and 乙 at 2.
    const DocumentCase documentCases[] = {
        {"", QString()},
        {"[{\"insert\":\"甲\"},{\"insert\":{\"image\":\"memo-image://a\"}},{\"insert\":\"乙\\n\","
         "\"attributes\":{\"bold\":true}}]",
         QStringLiteral("甲\uFFFC乙\n")},
        {"[]", QString()},
        {"不是 JSON", std::nullopt},
        {"{\"insert\":\"x\"}", std::nullopt},
        {"[{\"insert\":\"x\"},3]", std::nullopt},
        {"[{\"attributes\":{}}]", std::nullopt},
        {"[{\"insert\":5}]", std::nullopt},
    };
    for (const DocumentCase &c : documentCases)
        EXPECT_EQ(memoSearchDocumentText(QString::fromUtf8(c.delta)), c.text) << c.delta;

    // The memo snippet blanks embeds; a match 20 units in starts at the body's start.
    const QString body = QString(20, QLatin1Char('x')) + QStringLiteral("关键\uFFFC词");
    EXPECT_EQ(memoSearchSnippet(body, MemoTextMatch{20, 22}), QString(20, QLatin1Char('x')) + QStringLiteral("关键 词"));
    // One more leading character moves the match to 21, so the snippet drops the first unit and
    // shows an ellipsis in its place. `mid(0)` makes a copy because `replace` changes the string
    // in place and `body` is const.
    EXPECT_EQ(memoSearchSnippet(QStringLiteral("x") + body, MemoTextMatch{21, 23}),
              QChar(0x2026) + body.mid(0).replace(QChar(0xFFFC), QLatin1Char(' ')));
}

TEST(MemoSearchText, MatchingABatchKeepsOnlyRealMatches)
{
    const QList<MemoSearchCandidate> candidates = {
        {"image", "", memoSearchImageOnly(), 5, "组"},          // plainText "[图片]" only
        {"title", "  图片素材 ", memoSearchImageOnly(), 4, ""}, // the title holds it
        {"broken", "图片库", "不是 JSON", 3, "组"},              // unreadable body
        {"both", "图片", textDelta("图片和图片"), 2, "组"},
    };
    // The first candidate falls out because its title is empty and its body holds a picture, not
    // the word 图片. The other three keep the order in which they were given.
    const QList<MemoSearchResult> results = matchMemoSearchCandidates(candidates, QStringLiteral("图片"));
    ASSERT_EQ(memoResultIds(results), (QStringList{"title", "broken", "both"}));
    EXPECT_EQ(results[0].title, QStringLiteral("图片素材"));
    // An empty group name is replaced by the label for notes without a group.
    EXPECT_EQ(results[0].groupName, QStringLiteral("未分组"));
    // With the match in the title alone, the snippet is taken from the body: the picture and the
    // line break each become a blank, which gives two.
    EXPECT_EQ(results[0].snippet, QStringLiteral("  "));
    EXPECT_TRUE(results[0].titleMatched);
    // An unreadable body leaves the snippet empty but does not cost the note its title match.
    EXPECT_EQ(results[1].snippet, QString());
    EXPECT_EQ(results[1].matchCount, 1);
    // Title and body are counted together: one match in the title and two in the body.
    EXPECT_EQ(results[2].matchCount, 3);
    EXPECT_EQ(results[2].snippet, QStringLiteral("图片和图片 "));
    EXPECT_EQ(results[2].updatedAt, 2);

    // A title of blanks is shown as the untitled label, and the match is credited to the body.
    const QList<MemoSearchResult> blank = matchMemoSearchCandidates({{"t", " ", textDelta("词"), 1, "组"}},
                                                                    QStringLiteral("词"));
    ASSERT_EQ(blank.size(), 1);
    EXPECT_EQ(blank[0].title, QStringLiteral("无标题"));
    EXPECT_FALSE(blank[0].titleMatched);
}

// A full page alone must not announce more: with exactly 30 matches `hasMore` stays false, and it
// turns true once a 31st match exists.
TEST(MemoSearchPages, ThirtyFillAPageAndTheThirtyFirstIsMore)
{
    memoSearchNotes(30);
    MemoSearchPage page = memoSearchPage(QStringLiteral("关键词"), 30);
    EXPECT_EQ(page.results.size(), 30);
    EXPECT_FALSE(page.hasMore);

    memoSearchNotes(1, false, 30);
    page = memoSearchPage(QStringLiteral("关键词"), 30);
    ASSERT_EQ(page.results.size(), 30);
    EXPECT_TRUE(page.hasMore);
    EXPECT_EQ(page.results.front().id, QStringLiteral("n000"));
    // `last` refers into `page.results`, so the following page goes into a variable of its own;
    // assigning it to `page` would leave the reference dangling. The cursor names n029, the last
    // note shown, and n030 follows it.
    const MemoSearchResult &last = page.results.back();
    const MemoSearchPage next = memoSearchPage(QStringLiteral("关键词"), 30, MemoSearchCursor{last.id, last.updatedAt});
    EXPECT_EQ(memoResultIds(next.results), QStringList{QStringLiteral("n030")});
    EXPECT_FALSE(next.hasMore);
}

// With equal times the cursor's id alone separates the notes already shown from those to come, so
// a page boundary inside the group must neither repeat nor skip one.
TEST(MemoSearchPages, NotesOfOneTimeArePagedByIdWithoutRepeatsOrGaps)
{
    memoSearchNotes(75, true);
    // A note the pre-filter finds only through plainText, and erased, trashed and hidden
    // ones that never show.
    note(QStringLiteral("img"), QString(), memoSearchImageOnly(), QStringLiteral("[图片]关键词"), kMemoSearchT0);
    exec(QStringLiteral("UPDATE memo_note SET deletedAt = 5 WHERE id = 'n010'"));
    exec(QStringLiteral("UPDATE memo_note SET expunged = 1 WHERE id = 'n011'"));
    exec(QStringLiteral("INSERT INTO content_visibility(targetType, targetId, hidden) VALUES('memo_note', 'n012', 1)"));

    QStringList seen;
    std::optional<MemoSearchCursor> cursor;
    // The 72 notes left come as pages of 30, 30 and 12. The bound of five ends the loop with a
    // failed comparison, not a hang, should the cursor stop advancing.
    for (int pages = 0; pages < 5; ++pages) {
        const MemoSearchPage page = memoSearchPage(QStringLiteral("关键词"), 30, cursor);
        seen << memoResultIds(page.results);
        if (!page.hasMore) break;
        cursor = MemoSearchCursor{page.results.back().id, page.results.back().updatedAt};
    }
    // n000 to n009 and n013 to n074. Comparing whole lists catches a gap, a repeat, a wrong order
    // and a stray "img" in one check.
    QStringList expected;
    for (int i = 0; i < 75; ++i)
        if (i < 10 || i > 12) expected << QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0'));
    EXPECT_EQ(seen, expected);

    // Hidden memos shown: the hidden note is found again, in its place.
    run(HiveUtil::init());
    run(ContentVisibilityPreferences::setShowHidden(true, true));
    const MemoSearchPage withHidden = memoSearchPage(QStringLiteral("第12条"), 30);
    EXPECT_EQ(memoResultIds(withHidden.results), QStringList{QStringLiteral("n012")});
}

// Each window walks the live notes' search index in order and stops at its limit; a later
// window seeks to its cursor. Sorting every live note per window would make each page
// cost the whole table.
TEST(MemoSearchPages, CandidateWindowsWalkTheSearchIndex)
{
    memoSearchNotes(3);
    for (const bool afterCursor : {false, true}) {
        SCOPED_TRACE(afterCursor);
        const QString sql = TBMemoNote::searchCandidatesSql(afterCursor, ContentVisibilityPreferences::memos());
        // The arguments follow the order of the statement's placeholders: the keyword twice, then
        // the cursor's values if there is a cursor, and the limit last.
        core::SqlArgs args = core::sqlArgs(QStringLiteral("词"), QStringLiteral("词"));
        if (afterCursor) {
            // The cursor's time is bound negated, so newest first becomes an ascending walk, the
            // same direction as the ids that break ties.
            args.push_back(-kMemoSearchT0);
            args.push_back(-kMemoSearchT0);
            args.push_back(QStringLiteral("n000"));
        }
        args.push_back(TBMemoNote::kSearchPageSize);
        QString plan;
        // Column 3 of SQLite's EXPLAIN QUERY PLAN is the readable detail of each step; the steps
        // are joined so that one search covers the whole plan.
        for (const core::SqlRow &row : rows(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, std::move(args)))
            plan += row.value(3).toString() + QLatin1Char(';');
        EXPECT_TRUE(plan.contains(QStringLiteral("n USING INDEX idx_memo_note_global_search"))) << plan.toStdString();
        // This range term appears when SQLite seeks into an index on an expression. It must be
        // there with a cursor and absent without one.
        EXPECT_EQ(plan.contains(QStringLiteral("<expr>>?")), afterCursor) << plan.toStdString();
        // SQLite names a temporary B-tree when it has to sort rows separately, which would mean
        // the index order is not being used.
        EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE"))) << plan.toStdString();
    }
}

TEST(MemoSearchPages, ACursorThatDoesNotMoveFailsAndAStaleSearchDropsItsResults)
{
    const QList<MemoSearchCandidate> unmatched = {{"x", "无", textDelta("无"), 1, ""}};
    int fetches = 0;
    // Ignores the cursor and returns the same unmatched note each time. The first fetch moves the
    // cursor to "x"; the second ends at "x" again, so the search must throw instead of asking
    // forever. That is why two fetches are expected.
    MemoSearchFetch sameWindow = [&fetches, unmatched](std::optional<MemoSearchCursor>)
        -> QCoro::Task<QList<MemoSearchCandidate>> {
        ++fetches;
        co_return unmatched;
    };
    try {
        run(collectMemoSearchPage(std::nullopt, [] { return true; }, QStringLiteral("词"), sameWindow, 30));
        FAIL() << "no failure";
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("备忘录搜索游标未推进"));
    }
    EXPECT_EQ(fetches, 2);

    // A search that stops being current keeps nothing; an impossible keyword reads nothing.
    const QList<MemoSearchCandidate> matching = {{"m", "词", textDelta("词"), 1, ""}};
    bool current = true;
    // The first window delivers a match while the search is current; the second call, the one with
    // a cursor, ends that while the fetch is running. The match already collected must be dropped
    // too.
    MemoSearchFetch once = [&current, matching](std::optional<MemoSearchCursor> after)
        -> QCoro::Task<QList<MemoSearchCandidate>> {
        if (after) current = false;
        co_return matching;
    };
    const MemoSearchPage stale =
        run(collectMemoSearchPage(std::nullopt, [&current] { return current; }, QStringLiteral("词"), once, 30));
    EXPECT_TRUE(stale.results.isEmpty());
    fetches = 0;
    EXPECT_TRUE(run(collectMemoSearchPage(std::nullopt, [] { return true; }, QStringLiteral("词\uFFFC"), sameWindow, 30))
                    .results.isEmpty());
    // A limit of zero also returns before the first fetch, so the count stays at zero for both
    // calls.
    EXPECT_TRUE(run(collectMemoSearchPage(std::nullopt, [] { return true; }, QStringLiteral("词"), sameWindow, 0))
                    .results.isEmpty());
    EXPECT_EQ(fetches, 0);
}

// Runs the search controller on virtual timers against the test database. Timers move when a test
// advances the clock, while the database work takes real time, so a test has to wait for it after
// each step that starts a search.
class MemoSearchLogicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        time = testenv::VirtualTime::install();
        run(HiveUtil::init());
        // The account singleton installs itself as the session source when first used;
        // the test's own source replaces it afterwards, so the test can end the session.
        Account::instance();
        account = dbtest::installAccount();
        logic = MemoGlobalSearchLogic::create();
        subscription = logic->listen([this] { ++notifications; });
    }
    void TearDown() override
    {
        // The listener captures the fixture, so it is cancelled before the controller is disposed.
        subscription.cancel();
        logic->dispose();
    }

    // Lets the timers of `ms` run, then the search they started.
    void advance(qint64 ms)
    {
        time->advance(ms);
        settle();
    }
    // Waits for the database work of a first or a further page, then runs what that work queued.
    // The assertion leaves just this helper: if the wait fails, the failure is recorded and the
    // test carries on.
    void settle()
    {
        ASSERT_TRUE(dbtest::spinUntil([this] { return !logic->isLoading() && !logic->isLoadingMore(); }));
        time->runPending();
    }

    std::shared_ptr<testenv::VirtualTime> time;
    std::shared_ptr<SimpleAccountSessionSource> account;
    std::shared_ptr<MemoGlobalSearchLogic> logic;
    EditorChangeNotifier::Subscription subscription;
    int notifications = 0;
};

TEST_F(MemoSearchLogicTest, TypingIsDebouncedAndCompositionsSearchNothing)
{
    memoSearchNotes(3);
    int scrolled = 0;
    logic->setScrollToTop([&scrolled] { ++scrolled; });
    // The second argument marks text still being composed in an input method. Even long after the
    // debounce it starts no search.
    logic->setKeywordInput(QStringLiteral("关键"), true);
    advance(1000);
    EXPECT_FALSE(logic->hasSearched());
    logic->setKeywordInput(QStringLiteral(" 关键词 "), false);
    EXPECT_EQ(logic->keyword(), QStringLiteral("关键词"));
    // The keyword is trimmed at once, but the search waits: nothing at 299, and the search runs at
    // 300.
    advance(299);
    EXPECT_FALSE(logic->hasSearched());
    advance(1);
    EXPECT_TRUE(logic->hasSearched());
    EXPECT_EQ(logic->results().size(), 3);
    EXPECT_FALSE(logic->hasMore());
    EXPECT_EQ(scrolled, 2);
    EXPECT_GT(notifications, 3);

    // The same text and state again change nothing; blanks clear the list.
    logic->setKeywordInput(QStringLiteral(" 关键词 "), false);
    EXPECT_EQ(logic->results().size(), 3);
    logic->setKeywordInput(QStringLiteral("   "), false);
    // Goes far beyond the debounce, so a search still waiting from the earlier input would have
    // shown itself by now.
    advance(1000);
    EXPECT_TRUE(logic->results().isEmpty());
    EXPECT_FALSE(logic->hasSearched());
}

TEST_F(MemoSearchLogicTest, PagesAppendAndRefreshesReloadWhatIsShown)
{
    memoSearchNotes(45);
    logic->setKeywordInput(QStringLiteral("关键词"), false);
    advance(300);
    ASSERT_EQ(logic->results().size(), 30);
    EXPECT_TRUE(logic->hasMore());
    // An explicit search starts without the debounce, so the test settles without moving the
    // clock. The 15 notes left are appended to the first 30, and the cursor moves to the last of
    // them.
    run(logic->search({.more = true}));
    settle();
    EXPECT_EQ(logic->results().size(), 45);
    EXPECT_FALSE(logic->hasMore());
    EXPECT_EQ(logic->cursor()->id, QStringLiteral("n044"));

    // A newer note and a data change: the refresh reloads up to 45 from the start.
    note(QStringLiteral("new"), QString(), textDelta(QStringLiteral("新的关键词")), QStringLiteral("新的关键词"),
         kMemoSearchT0 + 1);
    eventBus.fire(MemoDataChangedEvent());
    // Lets the event reach the controller before the clock moves, so the 180 of the refresh delay
    // is counted from here.
    time->runPending();
    advance(179);
    EXPECT_EQ(logic->results().front().id, QStringLiteral("n000"));
    advance(1);
    ASSERT_EQ(logic->results().size(), 45);
    EXPECT_EQ(logic->results().front().id, QStringLiteral("new"));
    // Now 46 notes match but 45 are reloaded: the new note takes the first place and n044 drops
    // off the end, so there is more again.
    EXPECT_TRUE(logic->hasMore());

    // A visibility change clears the list at once and reloads one page.
    eventBus.fire(ContentVisibilityChangedEvent(true));
    time->runPending();
    EXPECT_TRUE(logic->results().isEmpty());
    advance(180);
    EXPECT_EQ(logic->results().size(), 30);
}

TEST_F(MemoSearchLogicTest, FailuresKeepTheResultsAndSayWhatHappened)
{
    memoSearchNotes(2);
    logic->setKeywordInput(QStringLiteral("关键词"), false);
    advance(300);
    ASSERT_EQ(logic->results().size(), 2);

    // A pending editor save that fails: "搜索失败，请重试", the list stays.
    int owner = 0;
    PendingSaveUtil::registerSave(&owner, []() -> QCoro::Task<> {
        // The `co_return` after the throw is never reached, but it makes the lambda a coroutine.
        // The exception then travels through the awaited task; without it the lambda would throw
        // as soon as it was called.
        throw std::runtime_error("保存失败");
        co_return;
    });
    run(logic->search({.preserveResults = true}));
    EXPECT_EQ(logic->errorText(), std::optional<QString>(QStringLiteral("搜索失败，请重试")));
    EXPECT_EQ(logic->results().size(), 2);
    EXPECT_FALSE(logic->isLoading());

    // The account changes while the editor saves: the login-changed text.
    PendingSaveUtil::registerSave(&owner, [this]() -> QCoro::Task<> {
        // The session changes while the search is waiting for the save, so the search has to
        // compare generations after the wait and not just when it starts.
        account->raiseGeneration();
        co_return;
    });
    run(logic->search({.preserveResults = true}));
    EXPECT_EQ(logic->errorText(), std::optional<QString>(QStringLiteral("登录状态已变化，请重新进入搜索")));
    EXPECT_EQ(logic->results().size(), 2);
    // The registration is keyed by the address of a local variable and its callback captures the
    // fixture, so it must not stay behind when the test ends.
    PendingSaveUtil::unregister(&owner);
}

TEST_F(MemoSearchLogicTest, ChoosingAResultChecksTheNoteIsStillThere)
{
    memoSearchNotes(2);
    logic->setKeywordInput(QStringLiteral("关键词"), false);
    advance(300);
    ASSERT_EQ(logic->results().size(), 2);
    const std::optional<MemoSearchTarget> target = run(logic->select(logic->results().front()));
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->noteId, QStringLiteral("n000"));
    EXPECT_EQ(target->keyword, QStringLiteral("关键词"));
    EXPECT_EQ(target->sessionGeneration, logic->sessionGeneration());
    EXPECT_FALSE(logic->isOpening());

    // The note is trashed directly in the database with no event fired, so the list still shows
    // it. Choosing it finds it gone, returns no target and reloads the list.
    exec(QStringLiteral("UPDATE memo_note SET deletedAt = 9 WHERE id = 'n001'"));
    EXPECT_FALSE(run(logic->select(logic->results().back())).has_value());
    settle();
    EXPECT_EQ(memoResultIds(logic->results()), QStringList{QStringLiteral("n000")});
}

TEST(MemoSearchReveal, SelectsTheMatchInTheTitleOrTheBody)
{
    struct Case {
        const char *name;
        const char *title;
        const char *body;
        bool titleMatched;
        MemoSearchReveal outcome;
        std::pair<qsizetype, qsizetype> selection;
    };
    // `titleMatched` decides which field is tried first, and the other is the fallback. In the
    // second case the title holds the keyword too, but the body wins; its match starts at 3, after
    // two characters and one embed. In the third the body has lost the word, so the title is
    // selected. The range in the last case is a filler that is not compared.
    const Case cases[] = {
        {"title found and still there", "我的关键词", "正文关键词", true, MemoSearchReveal::title, {2, 5}},
        {"body found, title also holds it", "关键词", "正文\uFFFC关键词", false, MemoSearchReveal::body, {3, 6}},
        {"body no longer holds it", "关键词", "正文", false, MemoSearchReveal::title, {0, 3}},
        {"neither holds it any more", "标题", "正文", true, MemoSearchReveal::noMatch, {-1, -1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeRevealField title(QString::fromUtf8(c.title));
        FakeRevealField editor(QString::fromUtf8(c.body));
        const MemoSearchTarget target{QStringLiteral("n1"), QStringLiteral("关键词"), c.titleMatched, 0};
        EXPECT_EQ(revealMemoSearchTarget(editor, target, title), c.outcome);
        const auto selected = c.outcome == MemoSearchReveal::title ? title.selection : editor.selection;
        if (c.outcome == MemoSearchReveal::noMatch) {
            // When neither field holds the keyword, both must be left without focus or selection.
            EXPECT_FALSE(title.selection || editor.selection);
        } else {
            ASSERT_TRUE(selected.has_value());
            EXPECT_EQ(*selected, c.selection);
        }
    }
}
