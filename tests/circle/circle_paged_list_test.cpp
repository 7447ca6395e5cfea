// The paged list parts of the community's dialogs: when a scroll asks for the next
// page, how a reply is read into the items and the page numbers (and what the user is
// told when it cannot be), the state view that is made again only on a new state, and
// the footer under the rows; and what a choice of the feed's filter menu writes.

#include "circle_ui_fixture.h"
#include "test_env.h"

#include "pages/circle/feed/circle_feed_filter_menu.h"
#include "pages/circle/feed/circle_feed_preferences.h"
#include "pages/circle/kit/circle_load_more_button.h"
#include "pages/circle/kit/circle_paged_list_dialog.h"
#include "pages/circle/kit/circle_panel_card.h"
#include "widget/dialog_layer/app_hud.h"

#include <QLabel>
#include <QVBoxLayout>

#include <functional>
#include <stdexcept>

namespace circletest {
namespace {

using Json = core::Json;

// A listed item: an id and a name; "broken" makes it unreadable.
struct PagedItem {
    // Stays empty when the JSON has no integer id. Such an item has no key, and the merge leaves
    // an item without a key out of the list.
    std::optional<qint64> id;
    QString name;

    // A missing id or name is tolerated here, so an item without a key is not the same as an
    // unreadable one, which throws. An element that is not a JSON object has to be dropped before
    // this call, because value() throws on a plain string; the second page below holds such a
    // string and is still expected to be taken.
    static PagedItem fromJson(const Json &map)
    {
        if (map.contains("broken")) throw std::runtime_error("unreadable item");
        PagedItem item;
        if (map.contains("id") && map["id"].is_number_integer()) item.id = map["id"].get<qint64>();
        item.name = QString::fromStdString(map.value("name", std::string()));
        return item;
    }
};

// The key by which circleTakePage recognises an item it already has. An empty optional means that
// there is nothing to match by.
std::optional<qint64> pagedItemKey(const PagedItem &item)
{
    return item.id;
}

Json pageOf(int current, int total, Json list)
{
    return Json{{"currentPage", current}, {"totalPage", total}, {"list", std::move(list)}};
}

QStringList namesOf(const QList<PagedItem> &items)
{
    QStringList names;
    for (const PagedItem &item : items) names << item.name;
    return names;
}

class CirclePagedListTest : public CircleUiFixture {
protected:
    // The toast on screen once the last one has had time to go.
    QString toastAfter(const std::function<void()> &act)
    {
        // Waiting before the act lets a toast of the previous case go. Without it a case that
        // should be silent could read the message of the case before it.
        advance(10000);
        act();
        advance(1);
        // The cast gives null both when no toast is up and when the content is of another type.
        // Both read as an empty string, which is what the cases without a message compare with.
        auto *shown = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content());
        return shown ? shown->message() : QString();
    }
};

TEST(CirclePagedListState, AScrollAsksForTheNextPageNearTheEndOnlyWhenNothingIsOnItsWay)
{
    // The last three rows sit at the very end of the list, so the position alone would ask for a
    // page; only the page numbers or a request already under way hold it back.
    struct Case {
        const char *what;
        bool loading;
        bool loadingMore;
        int page;
        int total;
        int value;
        bool inclusive;
        bool wanted;
    };
    // The list is 1000 high; the next page is due within 160 of the end.
    const Case cases[] = {
        {"far from the end", false, false, 1, 3, 500, true, false},
        {"one short of the distance", false, false, 1, 3, 839, true, false},
        {"at the distance", false, false, 1, 3, 840, true, true},
        {"at the distance, strictly", false, false, 1, 3, 840, false, false},
        {"past the distance, strictly", false, false, 1, 3, 841, false, true},
        {"at the end", false, false, 2, 3, 1000, true, true},
        {"the last page shown", false, false, 3, 3, 1000, true, false},
        {"page 1 on its way", true, false, 1, 3, 1000, true, false},
        {"the next page on its way", false, true, 1, 3, 1000, true, false},
    };
    for (const Case &c : cases) {
        // A fresh state is already loading, as the next test shows, so the flag has to be set in
        // each case; left alone, it would refuse the request whatever the position.
        CirclePagedListState state;
        state.loading = c.loading;
        state.loadingMore = c.loadingMore;
        state.page = c.page;
        state.totalPages = c.total;
        // With a height of 1000 and a distance of 160 the threshold is 1000 - 160 = 840. The
        // inclusive form accepts 840 itself, the strict form starts at 841.
        EXPECT_EQ(state.wantsMore(c.value, 1000, 160, c.inclusive), c.wanted) << c.what;
    }
}

TEST(CirclePagedListState, AResetDropsTheNextPageAndAClearStartsOver)
{
    CirclePagedListState state;
    EXPECT_TRUE(state.loading) << "a list opens loading its first page";
    state.finish();
    state.page = 2;
    state.totalPages = 5;
    // The argument tells a first page (true) from a next page (false). Each call raises one flag
    // and leaves the other down, so the two are not up together.
    state.begin(false);
    EXPECT_TRUE(state.loadingMore);
    EXPECT_FALSE(state.loading);
    state.begin(true);
    EXPECT_TRUE(state.loading);
    EXPECT_FALSE(state.loadingMore) << "page 1 overtakes the next page";
    // Finishing lowers both flags but leaves the page numbers alone: page 2 of 5 is still in
    // force, so there is more to load.
    state.finish();
    EXPECT_FALSE(state.loading || state.loadingMore);
    EXPECT_TRUE(state.hasMore());
    // Page 1 of 1 is the state with nothing further to ask for, so a cleared list cannot request a
    // page 2 before a new reply has brought its own total.
    state.clear();
    EXPECT_EQ(state.page, 1);
    EXPECT_EQ(state.totalPages, 1);
    EXPECT_FALSE(state.hasMore());
}

TEST_F(CirclePagedListTest, ARepliedPageIsMergedByKeyAndAFailureKeepsTheItemsAndSaysSo)
{
    const QString invalid = QString::fromUtf8(CircleListLoader::kInvalidPageMessage);
    struct Case {
        const char *what;
        ResponseEntity reply;
        bool skipUnreadable;
        bool taken;
        QStringList names;
        int page;
        int total;
        QString toast; // empty: none
    };
    // Four elements for four outcomes: id 2 repeats a listed item under a new name, id 3 is new,
    // the third has no id, and the last is not an object. From two listed items the merge
    // therefore ends with three.
    const Json second = pageOf(2, 3, Json::array({Json{{"id", 2}, {"name", "乙2"}}, Json{{"id", 3}, {"name", "丙"}},
                                                  Json{{"name", "无号"}}, Json("not an item")}));
    // The readable item comes before the broken one on purpose. In the strict case 丙 must not stay
    // behind either, so the page is taken as a whole or not at all; with skipping, only id 4 is
    // lost.
    const Json withBroken = pageOf(2, 3, Json::array({Json{{"id", 3}, {"name", "丙"}}, Json{{"id", 4}, {"broken", true}}}));
    // In the failing rows the names and the page numbers 1 of 2 are those the case started with. A
    // refusal shows its own message, but one made of blanks counts as none and falls back to the
    // invalid page text.
    const Case cases[] = {
        {"page 1 starts anew", ResponseEntity(200, QStringLiteral("成功"), pageOf(1, 1, Json::array({Json{{"id", 9}, {"name", "壬"}}}))),
         false, true, {QStringLiteral("壬")}, 1, 1, {}},
        {"a later page merges: a repeated key keeps its place and takes the later data; no key, no item", ResponseEntity(200, QStringLiteral("成功"), second),
         false, true, {QStringLiteral("甲"), QStringLiteral("乙2"), QStringLiteral("丙")}, 2, 3, {}},
        {"an unreadable item spoils the page", ResponseEntity(200, QStringLiteral("成功"), withBroken), false, false,
         {QStringLiteral("甲"), QStringLiteral("乙")}, 1, 2, invalid},
        {"or is skipped", ResponseEntity(200, QStringLiteral("成功"), withBroken), true, true,
         {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}, 2, 3, {}},
        {"a list that is no list", ResponseEntity(200, QStringLiteral("成功"), Json{{"list", "x"}}), false, false,
         {QStringLiteral("甲"), QStringLiteral("乙")}, 1, 2, invalid},
        {"a success without a page", ResponseEntity(200, QStringLiteral("成功")), false, false,
         {QStringLiteral("甲"), QStringLiteral("乙")}, 1, 2, invalid},
        {"a refusal says why", ResponseEntity(500, QStringLiteral("服务繁忙")), false, false,
         {QStringLiteral("甲"), QStringLiteral("乙")}, 1, 2, QStringLiteral("服务繁忙")},
        {"a refusal without a reason", ResponseEntity(403, QStringLiteral("  ")), false, false,
         {QStringLiteral("甲"), QStringLiteral("乙")}, 1, 2, invalid},
    };
    for (const Case &c : cases) {
        // Built anew in each case, because circleTakePage changes the list and the state in place
        // and one case must not start from the result of another.
        QList<PagedItem> items{{1, QStringLiteral("甲")}, {2, QStringLiteral("乙")}};
        CirclePagedListState state;
        state.page = 1;
        state.totalPages = 2;
        bool taken = false;
        const QString toast = toastAfter([&] {
            taken = circleTakePage(c.reply, items, pagedItemKey, state, QStringLiteral("测试列表"), c.skipUnreadable);
        });
        EXPECT_EQ(taken, c.taken) << c.what;
        EXPECT_EQ(namesOf(items), c.names) << c.what;
        // After a failure the page must still be 1 of 2. Had it moved on, the next scroll would
        // not ask for the lost page again.
        EXPECT_EQ(state.page, c.page) << c.what;
        EXPECT_EQ(state.totalPages, c.total) << c.what;
        EXPECT_EQ(toast, c.toast) << c.what;
    }
}

TEST_F(CirclePagedListTest, TheStateViewIsMadeAgainOnlyForANewState)
{
    QWidget host;
    auto *column = new QVBoxLayout(&host);
    // The rows take index 0 first, so that a state view inserted at 0 can be told from one that is
    // merely appended.
    auto *rows = new QWidget;
    column->addWidget(rows);
    CircleListStateSlot slot;

    // The first argument names the state and decides whether a view is rebuilt; the flag chooses
    // between spinner and text, 26 is the spinner's side, and the final 0 is the index in the
    // column.
    slot.showLoadingOrEmpty(QStringLiteral("loading"), column, true, QStringLiteral("暂无徽章"), 26, QMargins(), 0);
    QWidget *spinning = slot.widget();
    ASSERT_TRUE(spinning);
    EXPECT_EQ(column->indexOf(spinning), 0) << "at the index asked for";
    EXPECT_TRUE(slot.spinnerShown());
    EXPECT_EQ(slot.emptyText(), QString());
    ASSERT_TRUE(spinning->findChild<CircleSpinner *>());
    EXPECT_EQ(spinning->findChild<CircleSpinner *>()->sizeHint(), QSize(26, 26));

    slot.showLoadingOrEmpty(QStringLiteral("loading"), column, true, QStringLiteral("暂无徽章"), 26);
    EXPECT_EQ(slot.widget(), spinning) << "the same state keeps its view";

    slot.showLoadingOrEmpty(QStringLiteral("empty"), column, false, QStringLiteral("暂无徽章"), 26);
    ASSERT_TRUE(slot.widget());
    EXPECT_NE(slot.widget(), spinning);
    EXPECT_FALSE(spinning->isVisible());
    EXPECT_EQ(slot.state(), QStringLiteral("empty"));
    EXPECT_EQ(slot.emptyText(), QStringLiteral("暂无徽章"));
    EXPECT_FALSE(slot.spinnerShown());

    // An empty state name removes the current view and must not call the builder, which is why the
    // builder here does nothing but fail the test.
    slot.show(QString(), column, [](QVBoxLayout *) { ADD_FAILURE() << "no view for an empty state"; });
    EXPECT_EQ(slot.widget(), nullptr);
    EXPECT_EQ(slot.emptyText(), QString());
}

TEST_F(CirclePagedListTest, TheFooterShowsTheSpinnerTheButtonOrTheEnd)
{
    struct Case {
        const char *what;
        bool loadingMore;
        bool hasMore;
        int endHeight;
        bool styled;
        int height; // 0: no footer
        bool spinner;
        bool button;
        QString note;
    };
    // The first row has both flags set: a page on its way wins over the button. The end note
    // appears only when neither is set, and an end height of 0 means that no widget is made at
    // all.
    const Case cases[] = {
        {"the next page on its way", true, true, 38, false, 42, true, false, {}},
        {"more to come", false, true, 38, false, 46, false, true, {}},
        {"the end", false, false, 38, false, 38, false, false, QStringLiteral("没有更多了")},
        {"the end, styled", false, false, 44, true, 44, false, false, QStringLiteral("没有更多了")},
        {"the end without a note", false, false, 0, false, 0, false, false, {}},
    };
    for (const Case &c : cases) {
        // Declared before the footer, since the callback holds a reference to it and must not
        // outlive it.
        int taps = 0;
        CircleListFooterParams params;
        params.loadingMore = c.loadingMore;
        params.hasMore = c.hasMore;
        params.onLoadMore = [&taps] { ++taps; };
        params.loadingHeight = 42;
        params.moreHeight = 46;
        params.endHeight = c.endHeight;
        params.styledEndNote = c.styled;
        // The footer gets no parent here, so the test owns it and deletes it at the end of the
        // case.
        std::unique_ptr<QWidget> footer(circleListFooter(params));
        if (!c.height) {
            EXPECT_EQ(footer, nullptr) << c.what;
            continue;
        }
        ASSERT_TRUE(footer) << c.what;
        EXPECT_EQ(footer->height(), c.height) << c.what;
        EXPECT_EQ(circleHasSpinner(footer.get()), c.spinner) << c.what;
        EXPECT_EQ(circleHasLoadMore(footer.get()), c.button) << c.what;
        EXPECT_EQ(circleEndNote(footer.get()), c.note) << c.what;
        // A label of this name is not found in each kind of footer. Where there is one, a style
        // sheet of its own marks the styled form.
        if (auto *note = footer->findChild<QLabel *>(QStringLiteral("footer")))
            EXPECT_EQ(note->styleSheet().isEmpty(), !c.styled) << c.what;
        if (c.button) {
            footer->findChild<CircleLoadMoreButton *>()->click();
            EXPECT_EQ(taps, 1) << c.what;
        }
    }
}

TEST_F(CirclePagedListTest, AFilterChoiceWritesOnlyWhatChangesAndIsTakenOnce)
{
    struct Case {
        const char *what;
        QString choice;
        QString sortAfter;
        bool simpleAfter;
        bool sortChanged;
    };
    // Each case starts from the stored "default" sort in the picture mode.
    const Case cases[] = {
        {"another sort", QStringLiteral("sort:replyTime"), QStringLiteral("replyTime"), false, true},
        {"the sort in force", QStringLiteral("sort:default"), QStringLiteral("default"), false, false},
        {"the simple mode", QStringLiteral("mode:simple"), QStringLiteral("default"), true, false},
        {"the mode in force", QStringLiteral("mode:image"), QStringLiteral("default"), false, false},
        {"no known choice", QStringLiteral("other"), QStringLiteral("default"), false, false},
    };
    for (const Case &c : cases) {
        // Both writes are awaited before the version is read, so that the counter moves afterwards
        // only because of the choice.
        testenv::await(CircleFeedPreferences::saveSortType(QStringLiteral("default")));
        testenv::await(CircleFeedPreferences::saveSimpleMode(false));
        QString sort;
        // Starts as the opposite of the stored false, so the false expected in most rows shows
        // that a take really wrote it.
        bool simple = true;
        // Takes up the two writes above. The take after the choice can then report nothing but the
        // choice itself.
        EXPECT_TRUE(CircleFeedFilterMenu::takePreferences(sort, simple)) << c.what;
        ASSERT_EQ(sort, QStringLiteral("default")) << c.what;
        const int version = CircleFeedPreferences::version();
        CircleFeedFilterMenu::apply(c.choice, sort, simple, QStringLiteral("CirclePagedListTest"));
        // Worked out before the second take overwrites sort and simple. For "mode:simple" the sort
        // stays "default" but simple goes from false to true, so there is a change although the
        // sort is not the one that changed.
        const bool changes = c.sortAfter != sort || c.simpleAfter != simple;
        if (changes) EXPECT_TRUE(testenv::waitUntil([&] { return CircleFeedPreferences::version() > version; })) << c.what;
        // Gives a surplus write the chance to land before the count: a change must raise the
        // version by exactly one, and the value already in force by nothing.
        advance(0);
        QCoreApplication::processEvents();
        EXPECT_EQ(CircleFeedPreferences::version(), version + (changes ? 1 : 0)) << c.what;
        // Starts as the opposite of what is expected, so the call has to write the flag even when
        // it returns false.
        bool sortChanged = !c.sortChanged;
        EXPECT_EQ(CircleFeedFilterMenu::takePreferences(sort, simple, &sortChanged), changes) << c.what;
        EXPECT_EQ(sortChanged, c.sortChanged) << c.what;
        EXPECT_EQ(sort, c.sortAfter) << c.what;
        EXPECT_EQ(simple, c.simpleAfter) << c.what;
        EXPECT_FALSE(CircleFeedFilterMenu::takePreferences(sort, simple)) << c.what << ": taken once";
    }
}

} // namespace
} // namespace circletest
