// The writing rank dialog against the fake service: the requests of its tabs and
// province choice, stale and late replies, my own row, failures, the jump that opens it
// and its screens (build/shots/statistic_rank_*.png).

#include "decor/decor_fixture.h"
#include "restored_account.h"

#include "fake_service/fake_account.h"
#include "fake_service/fake_rank.h"

#include "pages/statistic/rank/code_word_rank_dialog.h"
#include "utils/pc_screen_util.h"
#include "widget/app_jump_util.h"

#include <QAbstractButton>

namespace {

// Builds one ranking row the way the service would send it. avatarAvailable follows the id so that
// a list mixes both cases: ids divisible by 3 get false (3 and 9), others true (1, 2, 7).
nlohmann::ordered_json entry(qint64 id, const char *nick, qint64 words)
{
    return {{"userId", id}, {"nick", nick}, {"wordCount", words}, {"avatarAvailable", id % 3 != 0}};
}

// Runs the dialog against fakes that share the base fixture's service. A test first sets what
// RankService answers, then opens the dialog or taps a tab, waits for the request or the rows, and
// reads the result through view().
class RankDialogTest : public decortest::DecorFixture {
protected:
    // The base SetUp must run first because both fakes are built on *service. The account comes
    // last, since its token is issued by the account fake for a user already added there.
    void SetUp() override
    {
        DecorFixture::SetUp();
        PcScreenUtil::instance().setWindowSize(QSize(1150, 800));
        accounts = std::make_unique<fake::AccountService>(*service);
        rank = std::make_unique<fake::RankService>(*service);
        // The provinceCity value has the two-part form for which the province choice offers an
        // own-province entry; the province test picks that entry. Id 7 is the one that rows must
        // carry to count as mine.
        nlohmann::ordered_json user{{"id", 7}, {"mobile", "13800000007"}, {"nick", "青山"}, {"provinceCity", "湖南-长沙"}};
        accounts->addAccount(QStringLiteral("13800000007"), QStringLiteral("pw"), user);
        account = testenv::restoreAccount(7, accounts->issueToken(7));
    }
    // Releases in the reverse order of SetUp, so the account and the fakes are gone before the
    // base fixture takes down the service they were built on.
    void TearDown() override
    {
        account.reset();
        rank.reset();
        accounts.reset();
        DecorFixture::TearDown();
    }

    CodeWordRankView *open()
    {
        CodeWordRankDialog::show();
        advance(300);
        return view();
    }
    // Looks the dialog up by its tag on each call and gives null when its content is no rank view,
    // which the tests use to see that the dialog has closed. Check for null before following the
    // pointer.
    static CodeWordRankView *view()
    {
        return dynamic_cast<CodeWordRankView *>(DialogLayer::find(QString::fromLatin1(CodeWordRankDialog::kTag)).content());
    }
    // Keeps the order in which requests arrived and leaves out other paths, so index n is the nth
    // ranking request since the test began.
    QList<fake::Request> rankRequests() const
    {
        QList<fake::Request> out;
        for (const auto &r : service->requests())
            if (r.path == QLatin1String("/app/user/rank")) out << r;
        return out;
    }
    // The count is a running total, not the number since the last call: a test that has seen two
    // requests must wait for 3 to catch the next.
    bool waitForRankRequests(int count)
    {
        return until([&] { return rankRequests().size() >= count; });
    }
    // A failed ASSERT leaves only this helper, not the test that called it. The closing advance(0)
    // lets work queued by the click run before the caller goes on.
    void tapTab(CodeWordRankView *v, int tab)
    {
        auto *button = dynamic_cast<QAbstractButton *>(v->tabButton(tab));
        ASSERT_NE(button, nullptr);
        button->click();
        advance(0);
    }

    std::unique_ptr<fake::AccountService> accounts;
    std::unique_ptr<fake::RankService> rank;
    std::shared_ptr<Account> account;
};

} // namespace

TEST(RankRules, ProvinceOptionsAndEntries)
{
    const QStringList provinces = {QStringLiteral("北京"), QStringLiteral("湖南")};
    // The own province comes right after the whole-country entry and also stays in the plain list,
    // so 湖南 can be chosen in two ways.
    EXPECT_EQ(CodeWordRankLogic::provinceOptions(QStringLiteral("湖南-长沙"), provinces),
              QStringList({"全国", "我所在省份-湖南", "北京", "湖南"}));
    // The own-province entry needs exactly two parts: no value, an empty one, a province alone and
    // a three-part value all leave just the whole country and the plain list.
    for (const auto &value : {std::optional<QString>(), std::optional<QString>(QString()),
                              std::optional<QString>(QStringLiteral("湖南")),
                              std::optional<QString>(QStringLiteral("湖南-长沙-岳麓"))})
        EXPECT_EQ(CodeWordRankLogic::provinceOptions(value, provinces), QStringList({"全国", "北京", "湖南"}));
    // The whole country is sent as an empty province. QString comparison treats null and empty
    // alike, so this check accepts either.
    EXPECT_EQ(CodeWordRankLogic::provinceForOption(QStringLiteral("全国")), QString());
    EXPECT_EQ(CodeWordRankLogic::provinceForOption(QStringLiteral("我所在省份-湖南")), QStringLiteral("湖南"));
    EXPECT_EQ(CodeWordRankLogic::provinceForOption(QStringLiteral("北京")), QStringLiteral("北京"));
    // Tabs and request types run in opposite directions: type is 3 minus the tab index.
    EXPECT_EQ(CodeWordRankLogic::typeForTab(0), 3);
    EXPECT_EQ(CodeWordRankLogic::typeForTab(1), 2);
    EXPECT_EQ(CodeWordRankLogic::typeForTab(2), 1);

    const nlohmann::ordered_json raw = {
        {"userId", 9}, {"avatar", "a.png"}, {"avatarAvailable", false}, {"gender", "1"}, {"nick", "远山"},
        {"vipActive", true}, {"vipIcon", "v.png"}, {"wordCount", 321},
        {"decorationMap", {{"avatar_frame", {{"id", 5}, {"itemType", "avatar_frame"}}}}}};
    const CodeWordRankEntity read = CodeWordRankEntity::fromJson(raw);
    EXPECT_EQ(read.wordCount, 321);
    ASSERT_TRUE(read.avatarFrame().has_value());
    EXPECT_EQ(read.avatarFrame()->id, 5);
    const core::Json written = read.toJson();
    // Comparing the keys as a vector pins their order as well as their presence, so moving a field
    // in toJson fails here.
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"userId", "avatar", "avatarAvailable", "gender", "nick", "vipActive",
                                              "vipIcon", "wordCount", "decorationMap"}));
    // Values of the wrong kind, a text for a number and a number for an object, are read as absent
    // instead of raising an error, and toJson then leaves absent fields out.
    const CodeWordRankEntity sparse = CodeWordRankEntity::fromJson({{"wordCount", "many"}, {"decorationMap", 3}});
    EXPECT_FALSE(sparse.wordCount.has_value());
    EXPECT_FALSE(sparse.decorationMap.has_value());
    EXPECT_FALSE(sparse.avatarFrame().has_value());
    EXPECT_TRUE(sparse.toJson().empty());
}

TEST_F(RankDialogTest, OpeningAskForTheMonthAndTheTabsForTheWeekAndToday)
{
    CodeWordRankView *v = open();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitForRankRequests(1));
    const fake::Request first = rankRequests().first();
    EXPECT_EQ(first.queryValue(QStringLiteral("type")), QStringLiteral("3"));
    EXPECT_EQ(first.queryValue(QStringLiteral("province")), QString());
    EXPECT_EQ(first.queryValue(QStringLiteral("city")), QString());
    tapTab(v, 2);
    ASSERT_TRUE(waitForRankRequests(2));
    EXPECT_EQ(rankRequests()[1].queryValue(QStringLiteral("type")), QStringLiteral("1"));
    // The view is looked up again after each tab change, so these steps do not rely on the first
    // pointer staying valid.
    tapTab(view(), 1);
    ASSERT_TRUE(waitForRankRequests(3));
    EXPECT_EQ(rankRequests()[2].queryValue(QStringLiteral("type")), QStringLiteral("2"));

    // The province: my own, then back to the whole country.
    view()->logic()->pickProvince(QStringLiteral("我所在省份-湖南"));
    ASSERT_TRUE(waitForRankRequests(4));
    EXPECT_EQ(rankRequests()[3].queryValue(QStringLiteral("province")), QStringLiteral("湖南"));
    // Choosing a province keeps the current tab: the type is still 2 from the tap before.
    EXPECT_EQ(rankRequests()[3].queryValue(QStringLiteral("type")), QStringLiteral("2"));
    // The label shows the bare province, without the prefix of the chosen option.
    EXPECT_EQ(view()->logic()->provinceLabel(), QStringLiteral("湖南"));
    view()->logic()->pickProvince(QStringLiteral("全国"));
    ASSERT_TRUE(waitForRankRequests(5));
    EXPECT_EQ(rankRequests()[4].queryValue(QStringLiteral("province")), QString());
    EXPECT_EQ(view()->logic()->provinceLabel(), QStringLiteral("全国"));
}

TEST_F(RankDialogTest, OnlyTheNewestTabsAnswerStaysAndNothingAfterClosing)
{
    // Only the ranking of type 1 has two rows, so a row count of 2 tells its answer from the other
    // two.
    rank->setRanking(3, QString(), {entry(1, "月榜", 9000)});
    rank->setRanking(2, QString(), {entry(2, "周榜", 5000)});
    rank->setRanking(1, QString(), {entry(3, "日榜", 800), entry(4, "次席", 700)});
    // Replies now wait until the test releases them, which lets it choose their order.
    rank->hold = true;
    CodeWordRankView *v = open();
    ASSERT_TRUE(waitForRankRequests(1));
    tapTab(v, 1);
    tapTab(view(), 2);
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 3; }));
    const auto held = service->heldReplies();
    // Releases the newest request's reply first and the oldest last, so a view that took whatever
    // came last would end on the one-row list of type 3. Each reply is built from its own request
    // and so carries that tab's ranking.
    for (int i = 2; i >= 0; --i) {
        held[i]->release(rank->replyFor(held[i]->request()));
        advance(0);
    }
    ASSERT_TRUE(until([&] { return view()->rowTexts().size() == 2; }));
    // The wait above can succeed before the older replies are handled; these 20 steps give them
    // time to do harm if they were not dropped.
    for (int i = 0; i < 20; ++i) advance(10);
    ASSERT_EQ(view()->rowTexts().size(), 2) << "the older tabs' answers were dropped";
    EXPECT_EQ(view()->rowTexts()[0].nick, QStringLiteral("日榜"));

    // A reply that arrives after the dialog closed changes nothing.
    tapTab(view(), 0);
    // Released replies stay in the list, so the fourth entry is the new request and last() below
    // finds it.
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 4; }));
    // Holding a shared pointer keeps the logic alive once the dialog is gone, so its entries can
    // still be read.
    std::shared_ptr<CodeWordRankLogic> logic = view()->logic()->shared_from_this();
    settle(DialogLayer::dismiss(QString::fromLatin1(CodeWordRankDialog::kTag)));
    EXPECT_EQ(view(), nullptr);
    const auto late = service->heldReplies().last();
    late->release(rank->replyFor(late->request()));
    for (int i = 0; i < 20; ++i) advance(10);
    // Tapping tab 0 did not clear the entries either: they still hold the two rows of the last
    // accepted answer, not the single row of the late one.
    EXPECT_EQ(logic->entries().size(), 2);
    EXPECT_EQ(logic->entries()[0].nick, QStringLiteral("日榜"));
}

TEST_F(RankDialogTest, MyRowAndFailures)
{
    nlohmann::ordered_json list = {entry(1, "甲", 30000), entry(2, "乙", 20000), entry(7, "青山", 12345)};
    // A row without wordCount is kept and shown as 0字, which the check on rowTexts()[3] confirms.
    list.push_back({{"userId", 8}, {"nick", "没有字数"}});
    rank->setRanking(3, QString(), list);
    CodeWordRankView *v = open();
    ASSERT_TRUE(until([&] { return v->rowTexts().size() == 4; }));
    // The rank is the place in the list counted from 1: user 7 stands at index 2, hence 3.
    EXPECT_EQ(v->myRow().rank, QStringLiteral("3"));
    EXPECT_EQ(v->myRow().words, QStringLiteral("12345字"));
    EXPECT_EQ(v->rowTexts()[3].words, QStringLiteral("0字"));

    // A reply whose data is no list, then a failed one: the list stays.
    rank->answer = fake::Reply::envelope(200, QStringLiteral("ok"), {{"list", 1}});
    tapTab(v, 1);
    ASSERT_TRUE(until([&] { return toastText().startsWith(QStringLiteral("请求处理异常：")); }));
    EXPECT_EQ(view()->rowTexts().size(), 4);
    // Lets 60 steps of 100 pass between the two failures, so they do not run into each other.
    for (int i = 0; i < 60; ++i) advance(100);
    rank->answer = fake::Reply::envelope(500, QStringLiteral("无网络连接"));
    tapTab(view(), 2);
    ASSERT_TRUE(until([&] { return toastText() == QStringLiteral("无网络连接"); }));
    EXPECT_EQ(view()->rowTexts().size(), 4);
    EXPECT_EQ(view()->myRow().rank, QStringLiteral("3"));
}

TEST_F(RankDialogTest, LoggedOutMyRowShowsADash)
{
    settle(Account::instance().clear());
    ASSERT_FALSE(Account::instance().isLogin());
    // This logic gets its answer from a coroutine instead of the service and its guard from
    // constant functions, so a reply is accepted although nobody is logged in. The lambda captures
    // nothing, so no captured state can go out of scope while the coroutine is suspended.
    auto logic = std::make_shared<CodeWordRankLogic>(
        [](qint64, QString, QString) -> QCoro::Task<ResponseEntity> {
            ResponseEntity reply;
            reply.status = 200;
            // The only row belongs to id 7, the user just logged out. Matching against a
            // remembered id would give rank 1 and 12345字 instead of the dash and 0字.
            reply.data = nlohmann::ordered_json::array({entry(7, "青山", 12345)});
            co_return reply;
        },
        std::make_unique<AccountRequestGuard>([] { return 1; }, [] { return true; }));
    CodeWordRankDialog::show(logic);
    advance(300);
    ASSERT_NE(view(), nullptr);
    ASSERT_TRUE(until([&] { return view()->rowTexts().size() == 1; }));
    EXPECT_EQ(view()->myRow().rank, QStringLiteral("-"));
    EXPECT_EQ(view()->myRow().words, QStringLiteral("0字"));
}

TEST_F(RankDialogTest, TheJumpTargetOpensItAndScreens)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    const char *names[] = {"青山", "远山如黛", "夜雨", "长风", "一叶知秋", "白鹿", "孤舟", "南山有鸟", "落花", "听雪"};
    for (int i = 0; i < 20; ++i) {
        // Counts fall by 2311 a row, from 52000 to 8091 at i = 19, so the list is in ranking order
        // and stays positive.
        nlohmann::ordered_json e = entry(100 + i, names[i % 10], 52000 - i * 2311);
        if (i == 1) e["vipActive"] = true;
        list.push_back(e);
    }
    // Only the id changes, the nick stays; index 5 makes my rank 6.
    list[5]["userId"] = 7;
    rank->setRanking(3, QString(), list);
    // The target has to be registered before the jump below can find the dialog.
    CodeWordRankDialog::installJumpTarget();
    settle(AppJumpUtil::jump(QString(), QStringLiteral("codeWordRank"), QStringLiteral("internal"), QString()));
    advance(300);
    ASSERT_NE(view(), nullptr);
    ASSERT_TRUE(until([&] { return view()->rowTexts().size() == 20; }));
    EXPECT_EQ(view()->myRow().rank, QStringLiteral("6"));
    for (bool dark : {false, true}) {
        setDark(dark);
        if (dark) {
            // Opened again in the new appearance.
            CodeWordRankDialog::show();
            advance(300);
            // view() is tested first because the lookup can give null while the dialog is being
            // opened again.
            ASSERT_TRUE(until([&] { return view() && view()->rowTexts().size() == 20; }));
        }
        advance(300);
        shoot(QStringLiteral("statistic_rank"));
    }
    // The close action closes it.
    dynamic_cast<QAbstractButton *>(view()->closeButton())->click();
    for (int i = 0; i < 10; ++i) advance(100);
    EXPECT_EQ(view(), nullptr);
}
