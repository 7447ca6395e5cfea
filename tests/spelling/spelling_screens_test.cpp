// Pictures of the rooms tab and its dialogs in both appearances, written to
// build/shots/ for a person to look at: logged out, no rooms, the grid at three widths,
// the user's own room alone, the organizer level, the ranking and the records.

#include "spelling_fixture.h"

#include "pages/spelling/organizer/spelling_organizer_info_dialog.h"
#include "pages/spelling/rank/spelling_rank_dialog.h"
#include "pages/spelling/rank/spelling_record_dialog.h"
#include "pages/spelling/spelling_page.h"
#include "pages/spelling/list/room_grid_layout.h"
#include "pages/spelling/list/spelling_room_card.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QScrollArea>
#include <QTest>

namespace spellingtest {
namespace {

// Each test seeds the fake service, opens a new SpellingPage for each appearance, waits with
// until() for the content to arrive, checks a few facts in code and then saves the picture. The
// window, its dialog layer and the page sit on top of the base fixture, so they are built after
// its SetUp and taken down before its TearDown. Appearance and dialogs are reached through static
// calls and outlive a single page, so the tests close their dialogs and TearDown returns to the
// light appearance.
class SpellingScreensTest : public SpellingFixture {
protected:
    void SetUp() override
    {
        SpellingFixture::SetUp();
        window = std::make_unique<QWidget>();
        // The host is a child of the window and goes with it, which is why TearDown resets only
        // the window.
        host = new DialogLayerHost(window.get());
        resizeWindow(1150);
        window->show();
        QApplication::setActiveWindow(window.get());
        HUDUtil::init();
    }
    void TearDown() override
    {
        // The widgets go first, while everything the base fixture set up is still there for their
        // destructors.
        window.reset();
        setDark(false);
        SpellingFixture::TearDown();
    }
    void resizeWindow(int width, int height = 800)
    {
        window->resize(width, height);
        // No layout ties the host to the window, so its geometry has to follow by hand; otherwise
        // the pages would keep their former size.
        host->setGeometry(0, 0, width, height);
        advance(0);
    }
    static void setDark(bool dark)
    {
        // switchThemeMode() toggles, so it runs only when the appearance differs; an unconditional
        // call would turn a wanted dark into light.
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
    }
    SpellingPage *openPage()
    {
        // One page at a time in the window.
        if (page) {
            // A blank page takes the place first, so the host is not left showing a widget that is
            // being deleted. Opening anew also makes the page load what the service holds now,
            // which the tests change between calls.
            host->setPage(new QWidget);
            delete page;
            page = nullptr;
            advance(0);
        }
        page = new SpellingPage({.showToast = [](const QString &) {}});
        host->setPage(page);
        page->show();
        advance(0);
        return page;
    }
    void shoot(const QString &name)
    {
        // The same 400 ms that the tests give a dialog to close, so that the picture shows a
        // settled screen.
        advance(400);
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        // ASSERT leaves only this helper when it fails; the calling test is marked failed but runs
        // on.
        ASSERT_TRUE(QDir().mkpath(dir));
        // The suffix keeps the two passes of a test from overwriting each other: "grid_1100"
        // becomes spelling_grid_1100_light.png and then spelling_grid_1100_dark.png.
        const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/spelling_%1_%2.png").arg(name, suffix)));
    }
    // Five rooms that differ in mode, status, length of name and organizer level. RoomsTab waits
    // for exactly five cards and indexes them by position, so a room added or removed here has to
    // be followed there.
    void addShowcaseRooms()
    {
        rooms->addRoom(101, Json{{"name", "早八晨写局"}, {"remark", "一起冲三千字，写完再去吃早饭"}, {"status", "1"},
                                 {"maxUserCount", 8}, {"ownerOrganizerLevel", 3}, {"ownerOrganizerLevelName", "资深主理"}});
        rooms->addMember(101, 20, Json{{"status", "2"}});
        rooms->addMember(101, 21, Json{{"status", "1"}});
        rooms->addMember(101, 22, Json{{"status", "4"}});
        rooms->addRoom(102, Json{{"name", "限时六十分钟"}, {"mode", "2"}, {"target", 60}, {"status", "2"},
                                 {"allowMidJoin", true}, {"password", "123456"}});
        // Members 30 to 36 fill the room. RoomsTab expects its footer to end in (7/7), so another
        // number of members breaks that check.
        for (int i = 0; i < 7; ++i) rooms->addMember(102, 30 + i, Json{{"status", "3"}});
        rooms->addRoom(103, Json{{"name", "闯关挑战：长篇连载第三卷的最后一章必须今晚写完"}, {"mode", "3"}, {"status", "2"},
                                 {"allowMidJoin", false}, {"challengeDifficulty", 3}, {"ownerOrganizerLevel", 7},
                                 {"ownerOrganizerLevelName", "传奇主理"}});
        rooms->addMember(103, 40, Json{{"status", "3"}});
        rooms->addMember(103, 41, Json{{"status", "6"}});
        rooms->addRoom(104, Json{{"name", "已结束的夜写"}, {"status", "3"}});
        rooms->addMember(104, 50, Json{{"status", "6"}});
        rooms->addRoom(105, Json{{"name", "新手友好房"}, {"status", "1"}, {"remark", ""}, {"target", 1000}});
    }

    std::unique_ptr<QWidget> window;
    DialogLayerHost *host = nullptr;
    SpellingPage *page = nullptr;
};

TEST_F(SpellingScreensTest, RoomsTab)
{
    addShowcaseRooms();
    for (const bool dark : {false, true}) {
        setDark(dark);
        // The pass before ended at the widest size; each appearance starts from the same window.
        resizeWindow(1150);
        openPage();
        ASSERT_TRUE(until([&] { return page->cards().size() == 5; }));
        for (const int width : {1100, 1200, 1700}) {
            // The grid gets `width`, whatever the scroll bar takes.
            resizeWindow(width + 48);
            // The second resize adds what the first one fell short of. If the viewport came out at
            // 1090 for a wanted 1100, the window would go from 1148 to 1158; with no shortfall the
            // same size is set again.
            resizeWindow(width + 48 + (width - page->gridArea()->viewport()->width()));
            EXPECT_EQ(page->gridArea()->viewport()->width(), width);
            // Every count line is read whole: at 388 px the full room's count goes under
            // its words instead of being cut.
            for (SpellingRoomCard *card : page->cards()) {
                // Lines joined by one space must give the full text again, so a word that was cut
                // or dropped shows up as a difference.
                const QStringList lines = card->footerLines();
                EXPECT_EQ(lines.join(QLatin1Char(' ')), card->footerText()) << width << " " << card->footerText().toStdString();
                // Three columns with two gaps of 18 px leave (1200 - 36) / 3 = 388 px for a card,
                // too narrow for this footer on one line.
                if (width == 1200 && card->room().id == 102)
                    EXPECT_EQ(lines, (QStringList{QStringLiteral("7位作家正在拼字"), QStringLiteral("(7/7)")}));
            }
            shoot(QStringLiteral("grid_%1").arg(width));
        }
        EXPECT_EQ(page->gridLayout()->columnCount(), 3);
        // Nothing overlaps: cards of one row keep their 18 px.
        const QList<SpellingRoomCard *> cards = page->cards();
        // QRect::right() is x + width - 1, hence the extra 1: a card at 0 of width 388 has its
        // right at 387, and a neighbour at 406 gives 406 - 387 - 1 = 18. The same holds for
        // bottom(), and with three columns card 3 stands right below card 0.
        EXPECT_EQ(cards[1]->x() - cards[0]->geometry().right() - 1, 18);
        EXPECT_EQ(cards[3]->y() - cards[0]->geometry().bottom() - 1, 18);
    }
}

// The stages share one fake service and build on each other: no rooms, a broken list reply, a
// joined room, then no account. Their order matters, as logging out comes last and the joined room
// is never removed.
TEST_F(SpellingScreensTest, EmptyLoggedOutAndTheUsersOwnRoom)
{
    for (const bool dark : {false, true}) {
        setDark(dark);
        resizeWindow(1150);
        openPage();
        ASSERT_TRUE(until([&] { return page->shownContent() == SpellingPageLogic::Content::empty; }));
        EXPECT_EQ(page->placeholderText(), QStringLiteral("暂无拼字房"));
        shoot(QStringLiteral("empty"));
    }
    // A list reply without its page: why, and the reload.
    rooms->options.listData = Json(nullptr);
    for (const bool dark : {false, true}) {
        setDark(dark);
        openPage();
        ASSERT_TRUE(until([&] { return page->shownContent() == SpellingPageLogic::Content::failed; }));
        shoot(QStringLiteral("list_failed"));
    }
    // Takes the forced reply away again, so the list loads normally for the stages below.
    rooms->options.listData.reset();
    addJoinedRoom(900, QStringLiteral("2"), "laptop-B");
    // Written straight into the service's records before a page is opened, so its first load
    // already carries them.
    rooms->room(900).room["remark"] = "今晚的连载进度";
    rooms->member(900, kUserId)["deviceName"] = "书房的电脑";
    for (const bool dark : {false, true}) {
        setDark(dark);
        openPage();
        ASSERT_TRUE(until([&] { return page->activeCard() != nullptr; }));
        shoot(QStringLiteral("active_room"));
    }
    // Room 900 is still on the service, so the page must show the logged-out content in spite of
    // it.
    finishVoid(account->clear());
    for (const bool dark : {false, true}) {
        setDark(dark);
        openPage();
        ASSERT_TRUE(until([&] { return page->shownContent() == SpellingPageLogic::Content::loggedOut; }));
        EXPECT_EQ(page->placeholderText(), QStringLiteral("单机模式不能参加拼字"));
        EXPECT_FALSE(page->logic().isLoggedIn());
        // isHidden() asks whether the button itself was hidden, whereas isVisible() would also be
        // false because of a hidden parent.
        EXPECT_TRUE(page->actionButton(QStringLiteral("刷新"))->isHidden());
        shoot(QStringLiteral("logged_out"));
    }
}

TEST_F(SpellingScreensTest, OrganizerRankAndRecordDialogs)
{
    const QString organizerTag = QString::fromLatin1(SpellingOrganizerInfoDialog::kTag);
    rooms->addRoom(9, Json{{"status", "2"}, {"mode", "1"}, {"target", 3000}, {"startedAt", "2026-12-18 05:00:00"}});
    rooms->addMember(9, kUserId, Json{{"status", "3"}, {"wordCount", 1800}, {"userNick", "青山"}});
    rooms->addMember(9, 8, Json{{"status", "3"}, {"wordCount", 2400}, {"userNick", "远山"}});
    rooms->addMember(9, 12, Json{{"status", "4"}, {"wordCount", 3000}, {"userNick", "小满"}});
    rooms->addMember(9, 13, Json{{"status", "6"}, {"wordCount", 300}, {"userNick", ""}});
    // A room without its start time yet: the footer holds the target alone.
    rooms->addRoom(10, Json{{"status", "2"}, {"mode", "1"}, {"target", 3000}});
    rooms->addMember(10, kUserId, Json{{"status", "3"}, {"wordCount", 600}, {"userNick", "青山"}});
    // The modes run 1, 2, 3, 1, and only the third record has status "2". The four entries are the
    // four rows awaited in the records dialog.
    for (int i = 0; i < 4; ++i)
        rooms->history.push_back(Json{{"roomMode", std::to_string(1 + i % 3)}, {"status", i == 2 ? "2" : "1"},
                                      {"createdAt", "2026-12-0" + std::to_string(i + 1) + " 21:30:00"},
                                      {"progress", "目标3000字"}, {"participate", std::to_string(3 + i) + "人参与"}});
    for (const bool dark : {false, true}) {
        setDark(dark);
        openPage();
        // The dialog gets its data directly, not from the service. The numbers agree with each
        // other: 30 for the next level less 15 driven leaves the 15 still needed.
        SpellingOrganizerInfoDialog(SpellingOrganizerInfo::fromJson(
                                        Json{{"level", 5}, {"levelName", "金牌主理"}, {"totalDrivenCount", 15},
                                             {"currentLevelThreshold", 10}, {"nextLevel", 6}, {"nextLevelName", "王牌主理"},
                                             {"nextLevelThreshold", 30}, {"nextLevelNeedCount", 15}}))
            .show();
        shoot(QStringLiteral("organizer"));
        // Enter closes it.
        QWidget *view = DialogLayer::find(organizerTag).content();
        ASSERT_NE(view, nullptr);
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Return);
        advance(400);
        EXPECT_FALSE(DialogLayer::isShowing(organizerTag));

        // A reply that is not a map: the empty dialog; Escape closes it.
        SpellingOrganizerInfoDialog(SpellingOrganizerInfo::fromJson(Json("不是对象"))).show();
        shoot(QStringLiteral("organizer_empty"));
        EXPECT_TRUE(DialogLayer::backRequest());
        advance(400);
        EXPECT_FALSE(DialogLayer::isShowing(organizerTag));

        // Room, expected number of rows and picture name; the rows equal the members added above,
        // including the one with an empty nickname.
        const struct {
            qint64 roomId;
            qsizetype rows;
            const char *shot;
        } ranks[] = {{9, 4, "rank"}, {10, 1, "rank_not_started"}};
        for (const auto &r : ranks) {
            SpellingRankDialog(r.roomId).show();
            // The content is looked up anew on every try, and a missing view or one still without
            // its rows just means waiting on.
            ASSERT_TRUE(until([&] {
                auto *rank = dynamic_cast<SpellingRankView *>(DialogLayer::find(QString::fromLatin1(SpellingRankDialog::kTag)).content());
                return rank && rank->rows().size() == r.rows;
            }));
            shoot(QString::fromLatin1(r.shot));
            EXPECT_TRUE(DialogLayer::backRequest());
            advance(400);
        }

        SpellingRecordDialog::show();
        ASSERT_TRUE(until([&] {
            auto *records = dynamic_cast<SpellingRecordView *>(DialogLayer::find(QString::fromLatin1(SpellingRecordDialog::kTag)).content());
            return records && records->rowTitles().size() == 4;
        }));
        shoot(QStringLiteral("records"));
        // The dismissal is a task that is started without being awaited; advance() then gives it
        // the time to finish, so the next pass opens its page under an empty layer.
        core::spawnDetached(DialogLayer::dismissAll(false), QStringLiteral("test"));
        advance(400);
    }
}

} // namespace
} // namespace spellingtest
