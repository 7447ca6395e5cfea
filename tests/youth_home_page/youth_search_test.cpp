// "搜索青年之家" against the fake service: empty keywords, the recent list, further pages
// merged without repeats, the refresh after a content change, "清空" while a search
// runs, and a settings store that fails.

#include "youth/youth_fixture.h"

#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_tags.h"
#include "pages/youth/region/youth_home_session.h"
#include "pages/youth/search/youth_search_dialog.h"
#include "pages/youth/search/youth_search_merge.h"
#include "utils/state_error.h"
#include "widget/centered_single_line_text_field.h"

#include <QLineEdit>
#include <QTest>

using youthtest::YouthFixture;
using Json = fake::YouthService::Json;
using YouthService = fake::YouthService;

namespace {

// Drives the youth search dialog through its controls and compares what it shows with what reached
// the fake service. YouthSearchTest opens the dialog and hands back its content; a test sets the
// service's reply function or faults, starts a search, waits until searching() is false and then
// checks headings, results and request counts. Recent keywords live in the settings store and can
// pass from one test to the next, so they are reset in SetUp(). The merge and recent-list rules
// are also checked on plain values, with no dialog.
Json youthSearchContents(std::initializer_list<int> ids, const char *kind)
{
    Json list = Json::array();
    for (int id : ids)
        list.push_back({{"id", id}, {"contentType", kind}, {"title", "内容" + std::to_string(id)}});
    return list;
}

// Page `page` of a keyword: venues 10*page+1.., one service repeating page 1's on page 2.
Json youthSearchPage(int page, bool hasMore)
{
    Json venues = Json::array();
    venues.push_back({{"id", 10 * page + 1}, {"venueName", "场所" + std::to_string(page)}});
    return Json{{"hasMore", hasMore},       {"venueTotal", 10 + page}, {"serviceTotal", 20 + page},
                {"voucherTotal", 0},        {"activityTotal", 0},      {"venues", venues},
                {"services", page == 1 ? youthSearchContents({1, 2}, "service") : youthSearchContents({2, 3, 3}, "service")},
                {"vouchers", Json::array()}, {"activities", Json::array()}};
}

class YouthSearchTest : public YouthFixture {
protected:
    void SetUp() override
    {
        YouthFixture::SetUp();
        // A keyword left in the settings store by an earlier test would show up in recent lists
        // that are compared exactly.
        testenv::await(HiveUtil().remove(QString::fromLatin1(youth_recent_searches::kKey)));
    }
    void TearDown() override
    {
        // The writer override is not held by the fixture and would outlive the test; resetting it
        // keeps a throwing writer away from later searches.
        youth_recent_searches::setWriterForTesting({});
        YouthFixture::TearDown();
    }
    // The dialog object is local and goes away on return, so the shown content is found again by
    // its tag. The callbacks capture the fixture and must not run after it is gone.
    YouthSearchContent *open()
    {
        YouthSearchDialog dialog;
        dialog.onOpenVenue = [this](qint64 id) { venues.append(id); };
        dialog.onOpenContent = [this](qint64 id, bool fromVenue) {
            contents.append(id);
            EXPECT_FALSE(fromVenue);
        };
        handle = dialog.show();
        advance(300);
        return dialogContent<YouthSearchContent>(QString::fromLatin1(YouthSearchDialog::kTag));
    }
    // ASSERT_TRUE needs a void function and returns only from this helper, so after a timeout the
    // calling test goes on with its next line.
    void searchFor(YouthSearchContent *content, const QString &keyword)
    {
        content->field()->lineEdit()->setText(keyword);
        content->searchButton()->activate();
        ASSERT_TRUE(until([&] { return !content->searching(); }));
    }
    int searches() const { return youth->hits.value(QStringLiteral("search")); }
    static QStringList stored() { return HiveUtil().getStringList(QString::fromLatin1(youth_recent_searches::kKey)); }

    DialogHandle handle;
    QList<qint64> venues;
    QList<qint64> contents;
};

} // namespace

TEST(YouthSearchMergeTest, FurtherPagesAddOnlyNewItemsAndTakeTheNewestTotals)
{
    const auto contentsOf = [](std::initializer_list<qint64> ids) {
        QList<YouthContentSummaryEntity> out;
        for (qint64 id : ids) {
            YouthContentSummaryEntity item;
            item.id = id;
            out.append(item);
        }
        return out;
    };
    const auto idsOf = [](const QList<YouthContentSummaryEntity> &items) {
        QList<qint64> out;
        for (const auto &item : items) out.append(item.id);
        return out;
    };
    YouthSearchResultEntity current;
    current.page = 1;
    current.serviceTotal = 9;
    current.hasMore = true;
    // The 2 stands twice here and once more in the next page: the shown pair stays, the third copy
    // is dropped, and of the two 3s one is added, giving 1, 2, 2, 3, 4.
    current.services = contentsOf({1, 2, 2});
    YouthSearchResultEntity next;
    next.keyword = QStringLiteral("青年");
    next.page = 2;
    next.serviceTotal = 11;
    next.hasMore = false;
    next.services = contentsOf({2, 3, 3, 4});
    next.vouchers = contentsOf({5});
    // The shown result goes first and the newly loaded page second. The current keyword is left
    // unset, so the one expected below can only come from the second argument.
    const YouthSearchResultEntity merged = mergeYouthSearchResults(current, next);
    EXPECT_EQ(idsOf(merged.services), QList<qint64>({1, 2, 2, 3, 4})) << "repeats already shown stay, new ones once";
    EXPECT_EQ(idsOf(merged.vouchers), QList<qint64>{5});
    EXPECT_EQ(merged.page, 2);
    EXPECT_EQ(merged.serviceTotal, 11);
    EXPECT_FALSE(merged.hasMore);
    EXPECT_EQ(merged.keyword, QStringLiteral("青年"));

    // The searched keyword goes to the front, an earlier copy of it is removed, and the list holds
    // at most eight. With 1 to 8 stored, searching 9 pushes out the last entry, 8, while searching
    // 8 moves it to the front and loses nothing.
    const struct {
        QStringList recent;
        QString keyword;
        QStringList expected;
    } cases[] = {
        {{}, QStringLiteral("a"), {QStringLiteral("a")}},
        {{QStringLiteral("b"), QStringLiteral("a")}, QStringLiteral("a"), {QStringLiteral("a"), QStringLiteral("b")}},
        {{"1", "2", "3", "4", "5", "6", "7", "8"}, QStringLiteral("9"), {"9", "1", "2", "3", "4", "5", "6", "7"}},
        {{"1", "2", "3", "4", "5", "6", "7", "8"}, QStringLiteral("8"), {"8", "1", "2", "3", "4", "5", "6", "7"}},
    };
    for (const auto &c : cases) EXPECT_EQ(youth_recent_searches::withKeyword(c.recent, c.keyword), c.expected);
}

TEST_F(YouthSearchTest, SpacesSendNothingAndKeywordsBuildTheRecentList)
{
    YouthSearchContent *content = open();
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(content->field()->lineEdit()->hasFocus());
    content->field()->lineEdit()->setText(QStringLiteral("   "));
    content->searchButton()->activate();
    advance(0);
    EXPECT_EQ(toast(), QStringLiteral("请输入搜索内容"));
    EXPECT_EQ(searches(), 0);

    // The second a moves the stored one instead of adding another. searchFor() waits each time,
    // which fixes the order of recording.
    for (const char *keyword : {"a", "b", "a"}) searchFor(content, QString::fromLatin1(keyword));
    EXPECT_EQ(content->recent(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(stored(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(youth->bodies.value(QStringLiteral("search")).last().value("regionCode", std::string()), "CN");
    // Seven more keywords make nine different ones, one over the limit. Since a was searched again
    // after b, b is the oldest and drops out.
    for (const char *keyword : {"c", "d", "e", "f", "g", "h", "i"}) searchFor(content, QString::fromLatin1(keyword));
    EXPECT_EQ(stored().size(), 8);
    EXPECT_EQ(stored(), QStringList({"i", "h", "g", "f", "e", "d", "c", "a"})) << "the oldest, b, went";

    // The recent view after "清空", and "清空记录".
    content->clearAction()->activate();
    advance(0);
    ASSERT_TRUE(content->recentView()->isVisibleTo(content));
    EXPECT_EQ(content->recentKeywords().size(), 8);
    // The list runs newest first, i then h, so index 1 is h.
    content->recentKeywords().at(1)->activate();
    ASSERT_TRUE(until([&] { return !content->searching(); }));
    EXPECT_EQ(content->keyword(), QStringLiteral("h"));
    content->clear();
    content->clearHistoryAction()->activate();
    ASSERT_TRUE(until([&] { return content->recent().isEmpty(); }));
    EXPECT_FALSE(HiveUtil().containsKey(QString::fromLatin1(youth_recent_searches::kKey)));
    EXPECT_EQ(content->stateView()->params().message, QStringLiteral("输入关键词，查找场所、服务、兑换券或活动"));
}

TEST_F(YouthSearchTest, FurtherPagesMergeAndAContentChangeRefetchesEveryLoadedPage)
{
    youth->searchPages = [](const QString &, int page) { return youthSearchPage(page, page < 3); };
    YouthSearchContent *content = open();
    searchFor(content, QStringLiteral("青年"));
    // The number in a heading is the reply's total, 10 + 1 and 20 + 1, not the one venue and two
    // services listed. Vouchers and activities are empty and get no heading.
    EXPECT_EQ(content->groupHeadings(), QStringList({QStringLiteral("场所 · 11"), QStringLiteral("服务项目 · 21")}));
    content->moreAction()->activate();
    EXPECT_EQ(content->moreAction()->params().label, QStringLiteral("正在加载"));
    ASSERT_TRUE(until([&] { return !content->loadingMore(); }));
    ASSERT_TRUE(content->result());
    // Page 1 brought 1 and 2, page 2 brings 2, 3 and 3; the known 2 and the second 3 are left out.
    QList<qint64> services;
    for (const auto &item : content->result()->services) services.append(item.id);
    EXPECT_EQ(services, QList<qint64>({1, 2, 3})) << "only new items";
    EXPECT_EQ(content->groupHeadings(), QStringList({QStringLiteral("场所 · 12"), QStringLiteral("服务项目 · 22")}));
    content->moreAction()->activate();
    ASSERT_TRUE(until([&] { return !content->loadingMore() && content->result()->page == 3; }));
    EXPECT_EQ(content->moreAction(), nullptr) << "no more pages";

    // A content change elsewhere: pages 1 to 3 again, the result replaced at once.
    youth->searchPages = [](const QString &, int page) {
        Json data = youthSearchPage(page, page < 3);
        // No earlier reply had 99, so this total in a heading proves that the refetched result is
        // shown.
        data["venueTotal"] = 99;
        return data;
    };
    int before = searches();
    eventBus.fire(YouthContentChangedEvent{});
    ASSERT_TRUE(until([&] { return !content->searching(); }));
    EXPECT_EQ(searches(), before + 3);
    EXPECT_EQ(content->groupHeadings().first(), QStringLiteral("场所 · 99"));

    // A page that says no more ends the refresh early.
    youth->searchPages = [](const QString &, int page) { return youthSearchPage(page, false); };
    before = searches();
    eventBus.fire(YouthContentChangedEvent{});
    ASSERT_TRUE(until([&] { return !content->searching(); }));
    // Three pages were loaded, yet page 1 now says there are no more, so one request is enough and
    // the result goes back to page 1.
    EXPECT_EQ(searches(), before + 1);
    EXPECT_EQ(content->result()->page, 1);

    // Any failure keeps the shown result.
    const YouthSearchResultEntity shown = *content->result();
    youth->faults.insert(QStringLiteral("search"), YouthService::Fault::badGateway);
    eventBus.fire(YouthContentChangedEvent{});
    ASSERT_TRUE(until([&] { return !content->searching(); }));
    // shown is a copy made before the event; a reference would compare the result with itself.
    EXPECT_EQ(*content->result(), shown);
    EXPECT_FALSE(toast().isEmpty());

    // The cards open through the opener's callbacks.
    youth->faults.clear();
    // Cards follow the order of the groups: the single venue of page 1, id 11, then its first
    // service, id 1.
    static_cast<YouthDesktopAction *>(content->cards().at(0))->activate();
    static_cast<YouthDesktopAction *>(content->cards().at(1))->activate();
    EXPECT_EQ(venues, QList<qint64>{11});
    EXPECT_EQ(contents, QList<qint64>{1});
}

TEST_F(YouthSearchTest, ClearingWhileASearchRunsDropsTheLateReply)
{
    youth->searchPages = [](const QString &, int page) { return youthSearchPage(page, false); };
    YouthSearchContent *content = open();
    youth->faults.insert(QStringLiteral("search"), YouthService::Fault::hold);
    content->field()->lineEdit()->setText(QStringLiteral("迟到"));
    content->searchButton()->activate();
    // The request must have reached the service before the clear; otherwise there would be no held
    // reply to release later.
    ASSERT_TRUE(until([&] { return !service->heldReplies().isEmpty(); }));
    EXPECT_EQ(content->stateView()->params().message, QStringLiteral("正在搜索"));
    // The same keyword again is not sent twice.
    content->search(QStringLiteral("迟到"));
    advance(0);
    EXPECT_EQ(searches(), 1);
    content->clearAction()->activate();
    EXPECT_TRUE(content->field()->text().isEmpty());
    EXPECT_FALSE(content->searching());
    // The late reply is a success with items in it. A failure would leave the result empty anyway
    // and prove nothing.
    service->heldReplies().last()->release(fake::Reply::envelope(200, QStringLiteral("ok"), youthSearchPage(1, false)));
    // When nothing should happen there is no condition to wait for, so time is moved on to let the
    // reply arrive.
    advance(500);
    EXPECT_FALSE(content->result());
    // Sending a keyword must not be enough to record it. SetUp() emptied the store, so an entry
    // here would come from the dropped search.
    EXPECT_TRUE(content->recent().isEmpty());
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(YouthSearchTest, EmptyGroupsShowTheNotFoundTextAndAFailingStoreStillShowsTheResult)
{
    youth->searchPages = [](const QString &keyword, int page) {
        if (keyword == QStringLiteral("无")) return Json{{"venues", Json::array()}};
        return youthSearchPage(page, false);
    };
    YouthSearchContent *content = open();
    searchFor(content, QStringLiteral("无"));
    EXPECT_TRUE(content->stateView()->isVisibleTo(content));
    EXPECT_EQ(content->stateView()->params().message, QStringLiteral("没有找到相关场所或内容\n可以换个关键词试试"));
    EXPECT_TRUE(content->groupHeadings().isEmpty());
    const QStringList before = content->recent();

    youth_recent_searches::setWriterForTesting([](QStringList) -> QCoro::Task<> {
        throw StateError(QStringLiteral("设置无法写入"));
        // Never reached, but co_return makes the lambda a coroutine: the exception is then stored
        // in the task and surfaces where it is awaited, instead of escaping from the call.
        co_return;
    });
    searchFor(content, QStringLiteral("青年"));
    ASSERT_TRUE(content->result());
    EXPECT_EQ(content->groupHeadings().size(), 2) << "the result shows although the write failed";
    EXPECT_EQ(content->recent(), before) << "the recent list stays as it was";
}

TEST_F(YouthSearchTest, TheSearchAsksInTheRegionTheOtherYouthScreensUse)
{
    // Nationwide is the catalogue's national code once the catalogue is held, "CN" before;
    // a chosen city sends its own code.
    youth->regions["nationalCode"] = "CN-ALL";
    YouthSearchContent *content = open();
    ASSERT_NE(content, nullptr);
    const auto sentRegion = [this] {
        return youth->bodies.value(QStringLiteral("search")).last().value("regionCode", std::string());
    };
    searchFor(content, QStringLiteral("青年"));
    EXPECT_EQ(sentRegion(), "CN");
    // The catalogue is loaded between two searches of the same open dialog, so the region has to
    // be looked up for each search, not fixed at opening.
    ASSERT_TRUE(finish(YouthHomeSession::instance().ensureRegionCatalog()).value);
    searchFor(content, QStringLiteral("场所"));
    EXPECT_EQ(sentRegion(), "CN-ALL");
    EXPECT_EQ(sentRegion(), YouthHomeSession::instance().regionCode().toStdString());
    YouthCityEntity city;
    city.cityCode = QStringLiteral("4403");
    city.cityName = QStringLiteral("深圳市");
    YouthHomeSession::instance().selectCity(city);
    searchFor(content, QStringLiteral("活动"));
    EXPECT_EQ(sentRegion(), "4403");
}

TEST_F(YouthSearchTest, EnterSearchesAndEscapeCloses)
{
    youth->searchPages = [](const QString &, int page) { return youthSearchPage(page, false); };
    YouthSearchContent *content = open();
    content->field()->lineEdit()->insert(QStringLiteral("读书会"));
    QTest::keyClick(content->field()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(until([&] { return content->result().has_value(); }));
    EXPECT_EQ(content->keyword(), QStringLiteral("读书会"));
    EXPECT_FALSE(content->field()->lineEdit()->hasFocus()) << "the focus leaves the field while results show";
    EXPECT_TRUE(DialogLayer::backRequest());
    advance(400);
    EXPECT_TRUE(handle.isClosed());
}

TEST_F(YouthSearchTest, AGroupHeadingCountsWhatIsListedWhenTheReplyHasNoTotals)
{
    // (the totals given, absent, or below the listed count)
    const struct {
        const char *name;
        Json venueTotal;
        Json serviceTotal;
        QStringList headings;
    } rows[] = {
        {"given", 11, 21, {QStringLiteral("场所 · 11"), QStringLiteral("服务项目 · 21")}},
        {"absent", nullptr, nullptr, {QStringLiteral("场所 · 1"), QStringLiteral("服务项目 · 2")}},
        {"zero", 0, 0, {QStringLiteral("场所 · 1"), QStringLiteral("服务项目 · 2")}},
    };
    for (const auto &row : rows) {
        // row is captured by reference, so this function may only be used while its iteration
        // runs; searchFor() waits for the reply and the dialog is closed before the next row.
        youth->searchPages = [&row](const QString &, int page) {
            Json data = youthSearchPage(page, false);
            for (const auto &[key, total] : {std::pair{"venueTotal", &row.venueTotal}, std::pair{"serviceTotal", &row.serviceTotal}}) {
                // The key is removed rather than sent as null. For an absent total and for 0 alike
                // the heading falls back to the listed items, one venue and two services, since 0
                // is below both.
                if (total->is_null()) data.erase(key);
                else data[key] = *total;
            }
            return data;
        };
        YouthSearchContent *content = open();
        ASSERT_NE(content, nullptr) << row.name;
        searchFor(content, QStringLiteral("青年"));
        EXPECT_EQ(content->groupHeadings(), row.headings) << row.name;
        // The rows share one tag, and open() finds the content by that tag, so the previous dialog
        // has to be gone first.
        DialogLayer::find(QString::fromLatin1(YouthSearchDialog::kTag)).close();
        advance(400);
    }
}
