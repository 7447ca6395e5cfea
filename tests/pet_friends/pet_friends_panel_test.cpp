// The friends view against the fake service and a scripted coordinator: the search's
// debounce, which rows can be pressed, the texts of records and their times, service
// texts as plain text, the own-courtyard button, an account switch, and screenshots of
// both tabs in both appearances (build/shots/pet_social_friends_<tab>_<light|dark>.png).

#include "fake_pet_coordinator.h"
#include "pet_writing/pet_writing_fixture.h"
#include "scoped_time_zone.h"

#include "entity/pet/pet_home_entity.h"
#include "pages/pet/friends/pet_social_format.h"
#include "pages/pet/friends/pet_friends_panel.h"
#include "pages/pet/kit/pet_kit_controls.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

using Json = nlohmann::ordered_json;

// Both routes answer from the `friends` and `history` members at the moment of each request, so a
// test changes what the service says by assigning them before the next load. What the panel asks
// for and does comes back through the recording lists below.
class PetFriendsPanelTest : public pettest::PetWritingFixture {
protected:
    void SetUp() override
    {
        PetWritingFixture::SetUp();
        service->route("GET", QStringLiteral("/app/pet/social/friends"), [this](const fake::Request &request) {
            keywords << request.queryValue(QStringLiteral("keyword")).value_or(QStringLiteral("<none>"));
            return fake::Reply::envelope(200, QStringLiteral("ok"), friends);
        });
        service->route("GET", QStringLiteral("/app/pet/social/history"), [this](const fake::Request &request) {
            // Just the parameter names are kept, which is enough to show that the history request
            // carries no search keyword.
            historyQueries << request.queryKeys().join(QLatin1Char(','));
            return fake::Reply::envelope(200, QStringLiteral("ok"), history);
        });
        // One of two free snacks is left, which is the source of the "今日免费点心 1 份" line that the
        // rows test looks for.
        PetHomeEntity home = FakePetCoordinator::hatched(10);
        home.social.freeDailyLimit = 2;
        home.social.freeFeeds = 1;
        coordinator.homeValue = home;
        // The two friends differ in `open`, which decides whether a row can be pressed. The first
        // nick holds markup to show that it is not interpreted.
        friends = Json{{"list",
                        {Json{{"userId", 11}, {"nick", "<b>x</b>"}, {"open", true}, {"petName", "墨团"}},
                         Json{{"userId", 12}, {"nick", "远山"}, {"open", false}, {"petName", "小青"}}}},
                       {"total", 2}};
        // Times hang on the virtual clock, not the real one. The second record lies 3 × 86400000
        // ms, three days, before the first, and its userId of 0 leaves no courtyard to lead to.
        const qint64 now = vt->nowMs();
        history = Json{{"list",
                        {Json{{"id", 1}, {"userId", 11}, {"nick", "青山"}, {"kind", "gift"}, {"incoming", true},
                              {"occurredAt", now}, {"giftName", "小鱼干"}, {"giftNote", "愿你每天都写得顺利"}},
                         Json{{"id", 2}, {"userId", 0}, {"nick", "已注销"}, {"kind", "feed"}, {"incoming", false},
                              {"gold", 5}, {"occurredAt", now - 86400000LL * 3}}}},
                       {"total", 2}};
    }
    // The session callback reads `generation` on each call, so a test plays an account switch by
    // changing that number after the panel is made. The services point into this fixture, so the
    // panel must not outlive it.
    std::unique_ptr<PetFriendsPanel> make()
    {
        PetFriendsPanel::Services s;
        s.list.coordinator = &coordinator;
        s.list.session = [this] { return generation; };
        s.toast = [this](const QString &text) { toasts << text; };
        auto panel = std::make_unique<PetFriendsPanel>([this](qint64 id) { visits << id; }, s);
        panel->resize(416, 640);
        return panel;
    }
    // Waits on the loading flag alone. A debounce timer that has yet to fire is not loading, so a
    // test moves the clock past it before calling this.
    bool settle(PetFriendsPanel &panel)
    {
        return until([&] { return !panel.logic().loading(); });
    }
    // The visible labels' texts and what the rows draw.
    QStringList texts(PetFriendsPanel &panel) const
    {
        QStringList out;
        // isVisibleTo asks whether a label would show if the panel did, so this also works in the
        // tests that never show the panel.
        for (QLabel *label : panel.findChildren<QLabel *>())
            if (label->isVisibleTo(&panel) && !label->text().isEmpty()) out << label->text();
        for (qsizetype i = 0; i < panel.rows().size(); ++i) out << panel.rowTexts(i);
        return out;
    }

    FakePetCoordinator coordinator;
    qint64 generation = 1;
    Json friends;
    Json history;
    QStringList keywords;
    QStringList historyQueries;
    QStringList toasts;
    QList<qint64> visits;
};

} // namespace

TEST(PetSocialFormat, RecordTextsTimesAndTheSnackLine)
{
    struct Row {
        const char *kind;
        bool incoming;
        qint64 gold;
        const char *expected;
    };
    // Points appear only for a feed sent with gold above 0: 5 outgoing adds "· 5 积分", while 5
    // incoming or 0 outgoing does not. The last row has an empty kind and gets the text of a visit
    // paid to a friend.
    const Row rows[] = {
        {"play", true, 0, "一起陪奎洛玩了一会儿"},  {"play", false, 0, "一起陪奎洛玩了一会儿"},
        {"feed", true, 5, "送来了一份点心"},        {"feed", false, 0, "送出一份点心"},
        {"feed", false, 5, "送出一份点心 · 5 积分"}, {"gift", true, 0, "送来了小鱼干 ×1"},
        {"gift", false, 0, "送出小鱼干 ×1"},        {"encourage", true, 0, "留下鼓励：等你回来"},
        {"encourage", false, 0, "留下了一句鼓励"},  {"visit", true, 0, "来小院看望了奎洛"},
        {"", false, 0, "去好友小院串了门"},
    };
    for (const Row &row : rows) {
        PetSocialRecordEntity record;
        record.kind = QString::fromLatin1(row.kind);
        record.incoming = row.incoming;
        record.gold = row.gold;
        // Set on every record, so the table also proves that kinds other than gift leave the name
        // out.
        record.giftName = QStringLiteral("小鱼干");
        EXPECT_EQ(petsocial::recordText(record), QString::fromUtf8(row.expected)) << row.kind << row.incoming;
    }

    // A QDateTime made without a zone uses the local one, so the zone is pinned before the first
    // is built.
    testenv::ScopedTimeZone zone("Asia/Shanghai");
    const QDateTime now(QDate(2026, 12, 18), QTime(15, 0));
    EXPECT_EQ(petsocial::recordTime(QDateTime(QDate(2026, 12, 18), QTime(9, 5)).toMSecsSinceEpoch(), now), QStringLiteral("09:05"));
    EXPECT_EQ(petsocial::recordTime(QDateTime(QDate(2026, 3, 7), QTime(9, 5)).toMSecsSinceEpoch(), now), QStringLiteral("3/7"));
    // The calendar day decides, not the hours gone by: 23:59 is only 15 hours and 1 minute before
    // `now`, yet it shows as a date. Month and day carry no leading zero.
    EXPECT_EQ(petsocial::recordTime(QDateTime(QDate(2026, 12, 17), QTime(23, 59)).toMSecsSinceEpoch(), now), QStringLiteral("12/17"));

    struct Snack {
        qint64 limit, free, mask, words;
        const char *expected;
    };
    // The cases rank the conditions. A limit of 0 wins even with 3 free, then any free snack gives
    // the count. With none left, mask 1 says it was sent, while mask 6, whose lowest bit is clear,
    // names the word goal.
    const Snack snacks[] = {{0, 3, 1, 800, "一起串门，陪奎洛玩一会儿"},
                            {2, 2, 0, 800, "今日免费点心 2 份"},
                            {2, 0, 1, 800, "今日免费点心已送出"},
                            {2, 0, 6, 800, "每日码字 800 字，获得免费点心"}};
    for (const Snack &s : snacks) {
        PetHomeEntity home;
        home.social.freeDailyLimit = s.limit;
        home.social.freeFeeds = s.free;
        home.social.feedWords = s.words;
        home.todayRewardMask = s.mask;
        EXPECT_EQ(petsocial::freeSnackLine(home), QString::fromUtf8(s.expected));
    }
}

TEST_F(PetFriendsPanelTest, TypingLoadsOnce350msAfterTheLastKey)
{
    auto panel = make();
    ASSERT_TRUE(settle(*panel));
    ASSERT_EQ(keywords, QStringList{QString()});
    panel->show();
    panel->searchField()->setFocus();
    // Keys fall at 0, 200 and 400 ms and the loop ends at 600, only 200 ms after the last. A timer
    // that did not restart with each key would fire at 350 and add a second request here.
    for (const char *key : {"a", "b", "c"}) {
        QTest::keyClicks(panel->searchField(), QString::fromLatin1(key));
        vt->advance(200);
    }
    EXPECT_EQ(keywords.size(), 1);
    // 200 + 150 reaches exactly 350 ms after the "c".
    vt->advance(150);
    ASSERT_TRUE(settle(*panel));
    EXPECT_EQ(keywords, (QStringList{QString(), QStringLiteral("abc")}));
    // Submitting loads at once and cancels the pending timer.
    QTest::keyClicks(panel->searchField(), QStringLiteral("d"));
    QTest::keyClick(panel->searchField(), Qt::Key_Return);
    ASSERT_TRUE(settle(*panel));
    // 400 ms is past the debounce, so a timer left over from the "d" would show up as a second
    // "abcd".
    vt->advance(400);
    ASSERT_TRUE(settle(*panel));
    EXPECT_EQ(keywords, (QStringList{QString(), QStringLiteral("abc"), QStringLiteral("abcd")}));
    // No match: the search's own empty text.
    friends = Json{{"list", Json::array()}, {"total", 0}};
    // The text is still "abcd": submitting loads again even when the keyword has not changed.
    QTest::keyClick(panel->searchField(), Qt::Key_Return);
    ASSERT_TRUE(settle(*panel));
    EXPECT_EQ(panel->noteLine()->text(), QStringLiteral("没有找到好友"));
}

TEST_F(PetFriendsPanelTest, RowsCanBePressedOnlyWhenTheyLeadSomewhere)
{
    auto panel = make();
    ASSERT_TRUE(settle(*panel));
    ASSERT_EQ(panel->rows().size(), 2);
    EXPECT_TRUE(panel->rows()[0]->enabledForTap());
    EXPECT_FALSE(panel->rows()[1]->enabledForTap());
    const QStringList shown = texts(*panel);
    // Service texts are plain text: the brackets show.
    EXPECT_TRUE(shown.contains(QStringLiteral("<b>x</b>")) || shown.contains(QStringLiteral("<b>x</…")));
    // QLabel's default AutoText turns text that looks like markup into formatting, so each label
    // has to be set to plain text explicitly.
    for (QLabel *label : panel->findChildren<QLabel *>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(shown.contains(QStringLiteral("小院未开放")));
    EXPECT_TRUE(shown.contains(QStringLiteral("今日免费点心 1 份")));
    panel->rows()[0]->tap();
    EXPECT_EQ(visits, QList<qint64>{11});

    panel->selectTab(true);
    ASSERT_TRUE(settle(*panel));
    EXPECT_EQ(historyQueries, QStringList{QStringLiteral("page")});
    ASSERT_EQ(panel->rows().size(), 2);
    // History records have no `open` field; here a usable userId is what makes a row lead
    // somewhere.
    EXPECT_TRUE(panel->rows()[0]->enabledForTap());
    EXPECT_FALSE(panel->rows()[1]->enabledForTap()); // userId 0
    const QStringList records = texts(*panel);
    EXPECT_TRUE(records.contains(QStringLiteral("送来了小鱼干 ×1")));
    EXPECT_TRUE(records.contains(QStringLiteral("送出一份点心 · 5 积分")));
    EXPECT_FALSE(panel->snackLine()->isVisibleTo(panel.get()));
    // Choosing the shown tab does nothing.
    panel->selectTab(true);
    EXPECT_FALSE(panel->logic().loading());
}

TEST_F(PetFriendsPanelTest, TheOwnCourtyardButtonAndAnAccountSwitch)
{
    // Visits off brings up the button. Feeding is off as well to show that the button changes
    // nothing but visits.
    coordinator.homeValue->social.allowVisits = false;
    coordinator.homeValue->social.allowFeed = false;
    auto panel = make();
    ASSERT_TRUE(settle(*panel));
    ASSERT_TRUE(panel->openButton()->isVisibleTo(panel.get()));
    panel->openButton()->pressable()->tap();
    vt->runPending();
    ASSERT_EQ(coordinator.savedSettings.size(), 1);
    // The whole settings object is saved, not a single switch, so feeding must come back still
    // false. Sending defaults would turn it on unasked.
    EXPECT_EQ(coordinator.savedSettings[0],
              (PetSocialSettings{.allowVisits = true, .allowFeed = false, .allowGifts = true, .noticeEnabled = true}));
    EXPECT_FALSE(panel->openButton()->isVisibleTo(panel.get()));

    // Refused: a toast with the refusal's text.
    coordinator.homeValue->social.allowVisits = false;
    coordinator.settingsError = QStringLiteral("请稍后再试");
    // The test writes `homeValue` directly, so it calls notify() to make the panel read it again
    // and show the button before the tap.
    coordinator.notify();
    panel->openButton()->pressable()->tap();
    vt->runPending();
    EXPECT_EQ(toasts, QStringList{QStringLiteral("请稍后再试")});

    // Before hatching there is no such button.
    coordinator.homeValue->pet.hatchedAt = 0;
    coordinator.notify();
    EXPECT_FALSE(panel->openButton()->isVisibleTo(panel.get()));

    // Another account: everything empties and nothing can be visited.
    generation = 2;
    // The panel's rows were loaded under generation 1. On this notice its session callback answers
    // 2, and rows of the earlier session may not stay.
    coordinator.notify();
    EXPECT_TRUE(panel->rows().isEmpty());
    EXPECT_FALSE(panel->scrollArea()->isVisibleTo(panel.get()));
    // No row is left to tap, so the visit is asked for directly. Friend 11 was open before the
    // switch, and the callback still must not run.
    panel->visit(11);
    EXPECT_TRUE(visits.isEmpty());
}

TEST_F(PetFriendsPanelTest, ScreensInBothAppearances)
{
    // QStringLiteral needs a literal, so the build has to define this macro as a quoted string.
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    for (const bool dark : {false, true}) {
        // switchThemeMode toggles, so it may run only when the current appearance is the wrong
        // one.
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        for (const bool onHistory : {false, true}) {
            QWidget window;
            window.resize(416, 640);
            QPalette bg = window.palette();
            // Read after the switch, so the paper colour belongs to the appearance being drawn.
            bg.setColor(QPalette::Window, PetScenePalette::current().paper());
            window.setPalette(bg);
            window.setAutoFillBackground(true);
            coordinator.homeValue->social.allowVisits = false;
            auto panel = make();
            panel->setParent(&window);
            panel->resize(416, 640);
            ASSERT_TRUE(settle(*panel));
            if (onHistory) {
                panel->selectTab(true);
                ASSERT_TRUE(settle(*panel));
            }
            window.show();
            // Pending layout and polish events run here, before the grab.
            QCoreApplication::processEvents();
            EXPECT_TRUE(window.grab().toImage().save(dir + QStringLiteral("/pet_social_friends_")
                                                     + (onHistory ? QStringLiteral("history_") : QStringLiteral("list_"))
                                                     + (dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                                     + QStringLiteral(".png")));
            // The panel has two owners, this pointer and its parent window. Deleted first, it
            // leaves the window's children and is not deleted twice.
            panel.reset();
        }
    }
    // The appearance outlives the test, so it is set back to light for the tests that follow.
    if (ThemeUtil::isDarkMode()) testenv::await(ThemeUtil::switchThemeMode());
}

TEST_F(PetFriendsPanelTest, AGiftNoteTooLongForItsLineOpensInABubble)
{
    const QString longNote = QStringLiteral("写作是一场很长很长的旅行，愿你的故事每天都有新的风景，也愿奎洛一直陪着你慢慢走下去");
    // Together with the fixture's short note this makes two notes among three records, since the
    // feed record has none.
    history["list"].push_back(Json{{"id", 3}, {"userId", 12}, {"nick", "远山"}, {"kind", "gift"}, {"incoming", true},
                                   {"occurredAt", vt->nowMs()}, {"giftName", "木球"}, {"giftNote", longNote.toStdString()}});
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    HUDUtil::init();
    for (const bool dark : {false, true}) {
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        auto window = std::make_unique<QWidget>();
        window->resize(416, 640);
        auto *host = new DialogLayerHost(window.get());
        host->setGeometry(0, 0, 416, 640);
        auto panel = make();
        // Gives up the unique_ptr because the panel becomes the host's page, and the window's tree
        // is torn down as one below.
        PetFriendsPanel *view = panel.release();
        QPalette bg = view->palette();
        bg.setColor(QPalette::Window, PetScenePalette::current().paper());
        view->setPalette(bg);
        view->setAutoFillBackground(true);
        host->setPage(view);
        window->show();
        ASSERT_TRUE(settle(*view));
        view->selectTab(true);
        ASSERT_TRUE(settle(*view));
        QCoreApplication::processEvents();
        QList<PetPressable *> noteRows;
        for (QWidget *w : view->findChildren<QWidget *>(QStringLiteral("giftNoteRow")))
            if (auto *p = dynamic_cast<PetPressable *>(w)) noteRows << p;
        // findChildren follows the order of the tree, so index 0 is the fixture's short note and
        // index 1 the long one added above.
        ASSERT_EQ(noteRows.size(), 2);
        // The short note fits: shown whole, not pressable. The long one opens the bubble.
        EXPECT_FALSE(noteRows[0]->enabledForTap());
        ASSERT_TRUE(noteRows[1]->enabledForTap());
        // The line on screen is cut, but the accessible name carries the whole note.
        EXPECT_EQ(noteRows[1]->accessibleName(), QStringLiteral("赠礼附言：%1，查看全文").arg(longNote));
        noteRows[1]->tap();
        ASSERT_TRUE(testenv::pumpFrames(*vt, [&] { return !view->openNoteTag().isEmpty(); }));
        EXPECT_TRUE(view->openNoteTag().startsWith(QStringLiteral("pet.friends.note.")));
        // The condition never holds, so frames are pumped up to the limit of 300 and the bubble
        // can settle before the picture is taken.
        testenv::pumpFrames(*vt, [] { return false; }, 300);
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/pet_social_friends_note_")
                                                  + (dark ? QStringLiteral("dark.png") : QStringLiteral("light.png"))));
        // A change of the list closes it.
        coordinator.notify();
        EXPECT_TRUE(testenv::pumpFrames(*vt, [&] { return view->openNoteTag().isEmpty(); }));
        // The window goes before the clock runs, so work still queued ends in this round and does
        // not reach into the next appearance.
        window.reset();
        vt->runPending();
    }
    if (ThemeUtil::isDarkMode()) testenv::await(ThemeUtil::switchThemeMode());
}

TEST_F(PetFriendsPanelTest, APageAddsItsRowsBelowAndAFriendMetAgainChangesInPlace)
{
    // Builds `count` open friends with consecutive ids: page(100, 20) gives 100 to 119.
    const auto page = [](int from, int count) {
        Json list = Json::array();
        for (int i = 0; i < count; ++i)
            list.push_back(Json{{"userId", from + i}, {"nick", "好友" + std::to_string(from + i)}, {"open", true}, {"petName", "墨团"}});
        return list;
    };
    // A total of 45 against 20 rows means more to load, which keeps the "more" button visible.
    friends = Json{{"list", page(100, 20)}, {"total", 45}};
    auto panel = make();
    panel->show();
    ASSERT_TRUE(settle(*panel));
    ASSERT_EQ(panel->rows().size(), 20);
    // A copy of the pointers, unlike the reference `rows` taken later, so comparing the two shows
    // whether the controls were kept.
    const QList<PetPressable *> first = panel->rows();

    // The second page meets friend 105 again, now with a closed courtyard and a new nick.
    Json second = page(200, 19);
    // Friend 105 sits fourth among 19 new ones, 200 to 218. The page has 20 entries but adds 19
    // rows: 20 + 19 = 39.
    second.insert(second.begin() + 3, Json{{"userId", 105}, {"nick", "改名了"}, {"open", false}, {"petName", "墨团"}});
    friends = Json{{"list", second}, {"total", 45}};
    ASSERT_TRUE(panel->moreButton()->isVisibleTo(panel.get()));
    panel->moreButton()->pressable()->tap();
    ASSERT_TRUE(settle(*panel));
    const QList<PetPressable *> &rows = panel->rows();
    ASSERT_EQ(rows.size(), 39);
    // The first page's rows stay the same controls; the one met again shows its new data.
    EXPECT_EQ(rows.mid(0, 20), first);
    // Row 5 of the first page is 100 + 5, the friend met again.
    EXPECT_EQ(panel->rowTexts(5), (QStringList{QStringLiteral("改名了"), QStringLiteral("小院未开放")}));
    EXPECT_FALSE(rows[5]->enabledForTap());
    EXPECT_EQ(panel->rowTexts(20).value(0), QStringLiteral("好友200"));
    rows[20]->tap();
    EXPECT_EQ(visits, QList<qint64>{200});
    // One under the other, each as wide as the list, also after a new width.
    for (const int width : {416, 300}) {
        panel->resize(width, 640);
        QCoreApplication::processEvents();
        for (qsizetype i = 1; i < rows.size(); ++i) {
            // QRect::bottom() is the last row of pixels inside: a row at y 0 with height 60 has
            // bottom 59, so the next must start at 60, with no gap or overlap.
            ASSERT_EQ(rows[i]->y(), rows[i - 1]->geometry().bottom() + 1) << i;
            ASSERT_EQ(rows[i]->width(), rows[0]->width()) << i;
        }
        EXPECT_EQ(rows[0]->width(), rows[0]->parentWidget()->width());
        EXPECT_GE(rows[0]->height(), PetFriendsPanel::kAvatarSide + 20);
    }
    // Tab goes through the rows in their order: a row changed in place keeps its place.
    QList<PetPressable *> order;
    // The focus chain is a ring through other widgets too, so the walk starts at the first row,
    // collects only the list's rows and stops on coming back.
    QWidget *w = rows[0];
    do {
        if (auto *row = dynamic_cast<PetPressable *>(w); row && rows.contains(row) && !order.contains(row)) order << row;
        w = w->nextInFocusChain();
    } while (w != rows[0]);
    // Compares the order as well as the members: a rebuilt control for friend 105 would join the
    // chain late and break it.
    EXPECT_EQ(order, rows);
}
