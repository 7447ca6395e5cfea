// The ranking dialog's reading: once on opening, again 5 s after every read whatever it
// gave, never after a read of an ended room; closing cancels what is pending. And the
// record dialog's one read of the user's ten latest rooms.

#include "spelling/spelling_fixture.h"

#include "pages/spelling/rank/spelling_rank_dialog.h"
#include "pages/spelling/rank/spelling_record_dialog.h"
#include "pages/spelling/rank/spelling_rank_logic.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QDateTime>
#include <QAbstractButton>
#include <QLabel>
#include <QTest>

namespace spellingtest {
namespace {

// A loader answering from a script: a room, none, or an exception.
struct ScriptedRooms {
    enum class Kind { room, none, error };
    // The status is read for Kind::room alone; the none and error steps leave it empty.
    struct Step {
        Kind kind;
        QString status;
    };
    std::deque<Step> steps;
    int calls = 0;

    // The returned function captures this, so the script must outlive whatever holds the loader.
    // The coroutine body has no co_await and a QCoro task starts at once, so a call counts itself
    // and takes its step before it returns.
    SpellingRankLogic::Loader loader()
    {
        return [this](qint64 roomId) -> QCoro::Task<std::optional<RoomEntity>> {
            ++calls;
            // An exhausted script answers "no room" instead of failing, so a surplus read still
            // shows up in calls.
            const Step step = steps.empty() ? Step{Kind::none, {}} : steps.front();
            if (!steps.empty()) steps.pop_front();
            // Thrown inside a coroutine, the exception is kept in the task and reaches the logic
            // when it awaits the result, not when it calls the loader.
            if (step.kind == Kind::error) throw std::runtime_error("读取失败");
            if (step.kind == Kind::none) co_return std::nullopt;
            RoomEntity room;
            room.id = roomId;
            room.status = step.status;
            room.mode = QStringLiteral("1");
            // Together with the member's 250 words below, this gives the progress of 250 / 1000 =
            // 0.25 that the first test expects.
            room.target = 1000;
            RoomUserEntity a;
            a.userId = 3;
            a.status = QStringLiteral("3");
            a.wordCount = 250;
            room.roomUserList << a;
            co_return room;
        };
    }
};

class SpellingRankTest : public SpellingFixture {
protected:
    // The window goes before the fixture's own teardown, so its dialogs are destroyed while the
    // fixture is still up. A test that an ASSERT leaves early skips its own reset and is covered
    // here; after a normal end the pointer is already null and the reset does nothing.
    void TearDown() override
    {
        window.reset();
        SpellingFixture::TearDown();
    }
    std::unique_ptr<QWidget> window;
};

TEST_F(SpellingRankTest, RereadsEveryFiveSecondsUntilTheRoomHasEnded)
{
    ScriptedRooms script;
    using K = ScriptedRooms::Kind;
    // Reads fall at 0, 5, 10, 15 and 20 s and take the first five steps: nothing, exception, open
    // room, nothing, ended room. The sixth step must stay unused.
    script.steps = {{K::none, {}}, {K::error, {}}, {K::room, QStringLiteral("2")}, {K::none, {}},
                    {K::room, QStringLiteral("3")}, {K::room, QStringLiteral("3")}};
    auto logic = SpellingRankLogic::create(9, script.loader());
    EXPECT_EQ(logic->rankLabel(RoomUserEntity{}, 0), QStringLiteral("—")) << "before any room";
    logic->start();
    advance(0);
    EXPECT_EQ(script.calls, 1);
    EXPECT_TRUE(logic->isRereadPending()) << "a read that found nothing keeps reading";
    // 4999 ms and then 1 ms pin the interval from both sides: no read before 5000 ms, and one
    // exactly there.
    advance(4999);
    EXPECT_EQ(script.calls, 1);
    advance(1);
    EXPECT_EQ(script.calls, 2) << "an exception too";
    EXPECT_TRUE(logic->isRereadPending());
    advance(5000);
    EXPECT_EQ(script.calls, 3);
    ASSERT_TRUE(logic->room().has_value());
    EXPECT_EQ(logic->members().size(), 1);
    EXPECT_DOUBLE_EQ(logic->progress(logic->members().first()), 0.25);
    EXPECT_EQ(logic->targetText(), QStringLiteral("目标1000字"));
    EXPECT_EQ(logic->bottomLine(), QStringLiteral("目标1000字")) << "no start time yet: no separator either";
    advance(5000);
    EXPECT_EQ(script.calls, 4);
    // The fourth read found nothing, so the room of the third read, with status "2", must still be
    // held.
    EXPECT_EQ(logic->room()->status, QStringLiteral("2")) << "a failed read changes nothing shown";
    advance(5000);
    EXPECT_EQ(script.calls, 5);
    EXPECT_FALSE(logic->isRereadPending()) << "the room ended";
    // A minute would have room for twelve more reads at 5 s each, so an unchanged count shows that
    // the rereading stopped.
    advance(60'000);
    EXPECT_EQ(script.calls, 5);
}

TEST_F(SpellingRankTest, TheWritingDotAndTheTimeUsedFollowTheClock)
{
    const QString now = QDateTime::fromMSecsSinceEpoch(vt->nowMs()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The milliseconds are kept in the text because the cases below differ by a single one, 4999
    // against 5000.
    const auto ago = [&](qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(vt->nowMs() - ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    };
    // The loader captures this variable by reference, so a later assignment shows in the room that
    // the next read returns.
    QString status = QStringLiteral("2");
    auto logic = SpellingRankLogic::create(9, [&](qint64 id) -> QCoro::Task<std::optional<RoomEntity>> {
        RoomEntity room;
        room.id = id;
        room.status = status;
        room.mode = QStringLiteral("2");
        room.target = 60;
        // 12 min 30 s before the read: the half minute must be dropped, giving 12 minutes used and
        // not 13.
        room.startedAt = ago(12 * 60'000 + 30'000);
        co_return room;
    });
    logic->start();
    advance(0);
    ASSERT_TRUE(logic->room().has_value());
    EXPECT_EQ(logic->bottomLine(), QStringLiteral("目标60分钟·已用时12分钟"));
    RoomUserEntity member;
    member.wordCount = 500;
    // Dividing 500 words by a target of 60 would make no sense here, since that target is in
    // minutes.
    EXPECT_DOUBLE_EQ(logic->progress(member), 0.0) << "a time race has no word progress";
    struct Case {
        std::optional<QString> lastWriteAt;
        bool writing;
    };
    // The limit is exclusive: 4999 ms ago still counts as writing, 5000 ms ago does not. A missing
    // time and a text that is no date both count as not writing, and a time without milliseconds
    // is accepted too.
    for (const Case c : {Case{ago(4'000), true}, Case{ago(4'999), true}, Case{ago(5'000), false}, Case{ago(6'000), false},
                         Case{std::nullopt, false}, Case{QStringLiteral("昨天"), false}, Case{now, true}}) {
        member.lastWriteAt = c.lastWriteAt;
        EXPECT_EQ(logic->isWritingNow(member), c.writing) << c.lastWriteAt.value_or(QStringLiteral("none")).toStdString();
    }
    // In an ended room nobody is writing.
    status = QStringLiteral("3");
    advance(SpellingRankLogic::kRereadMs);
    member.lastWriteAt = now;
    EXPECT_FALSE(logic->isWritingNow(member));
}

TEST_F(SpellingRankTest, ClosingTheDialogCancelsThePendingRead)
{
    window = std::make_unique<QWidget>();
    window->resize(1000, 700);
    // The window is the host's Qt parent and deletes it, so the raw pointer needs no cleanup.
    auto *host = new DialogLayerHost(window.get());
    host->setGeometry(0, 0, 1000, 700);
    window->show();
    HUDUtil::init();
    ScriptedRooms script;
    // The room is still open, so a reread is due 5 s after the first one; that is the read that
    // closing has to cancel.
    script.steps = {{ScriptedRooms::Kind::room, QStringLiteral("2")}};
    // The dialog object is a temporary that is gone after this statement; from here on the shown
    // view is reached through its tag.
    SpellingRankDialog(9, script.loader()).show();
    advance(0);
    EXPECT_EQ(script.calls, 1);
    ASSERT_TRUE(DialogLayer::isShowing(QString::fromLatin1(SpellingRankDialog::kTag)));
    auto *view = dynamic_cast<SpellingRankView *>(DialogLayer::find(QString::fromLatin1(SpellingRankDialog::kTag)).content());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->rows().size(), 1);
    EXPECT_EQ(view->rows().first()->rankText(), QStringLiteral("1"));
    // dismiss returns a task, and a plain test body cannot await it, so it is started detached and
    // the clock is moved on to let the closing finish. That 1 s stays below the 5 s at which the
    // reread was due.
    core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(SpellingRankDialog::kTag)), QStringLiteral("test"));
    advance(1000);
    EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(SpellingRankDialog::kTag)));
    advance(10'000);
    EXPECT_EQ(script.calls, 1);
    window.reset();
}

TEST_F(SpellingRankTest, TheRecordDialogReadsTheFirstTenOnce)
{
    window = std::make_unique<QWidget>();
    window->resize(1000, 700);
    auto *host = new DialogLayerHost(window.get());
    host->setGeometry(0, 0, 1000, 700);
    window->show();
    HUDUtil::init();
    // Twelve rooms, so that a list of ten differs from the whole history. Even ids have mode "1"
    // and odd ids mode "3"; id 1 alone has status "9", which has no known name.
    for (int i = 0; i < 12; ++i)
        rooms->history.push_back(Json{{"id", i}, {"roomMode", i % 2 ? "3" : "1"}, {"status", i == 1 ? "9" : "1"},
                                      {"createdAt", "2026-12-01 20:00:00"}, {"progress", "3000/3000字"}});
    QStringList shown;
    SpellingRecordDialog::show([&](const QString &m) { shown << m; });
    ASSERT_TRUE(until([&] { return rooms->historyBodies.size() == 1; }));
    // The whole body is compared, so an added or missing field fails as well.
    EXPECT_EQ(rooms->historyBodies.first(),
              (Json{{"page", 1}, {"userId", kUserId}, {"pageSize", 10}, {"descField", "created_at"}}));
    auto *view = dynamic_cast<SpellingRecordView *>(DialogLayer::find(QString::fromLatin1(SpellingRecordDialog::kTag)).content());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(until([&] { return view->rowTitles().size() == 10; }));
    EXPECT_EQ(view->rowTitles()[0], QStringLiteral("字数模式 - 完成"));
    EXPECT_EQ(view->rowTitles()[1], QStringLiteral("闯关模式 - 未知状态"));
    // Status "1" is worded by mode: row 0 in mode "1" reads 完成, while row 3 in mode "3" reads 通关.
    EXPECT_EQ(view->rowTitles()[3], QStringLiteral("闯关模式 - 通关"));
    EXPECT_LE(view->height(), 620);
    EXPECT_TRUE(shown.isEmpty());
    window.reset();
}


// A history reply without its page is malformed: the dialog says so and offers a
// reload, never "暂无拼字记录".
TEST_F(SpellingRankTest, ARecordReplyWithoutItsPageSaysSoAndReloads)
{
    window = std::make_unique<QWidget>();
    window->resize(1000, 700);
    auto *host = new DialogLayerHost(window.get());
    host->setGeometry(0, 0, 1000, 700);
    window->show();
    HUDUtil::init();
    rooms->history.push_back(Json{{"id", 1}, {"roomMode", "1"}, {"status", "1"}, {"createdAt", "2026-12-01 20:00:00"}});
    // Each round replaces the reply's data with another malformed value, while the one stored room
    // stays in place for the reload to find.
    for (const Json &data : {Json(nullptr), Json::object(), Json("")}) {
        SCOPED_TRACE(data.dump());
        rooms->options.historyData = data;
        QStringList shown;
        SpellingRecordDialog::show([&](const QString &m) { shown << m; });
        advance(400);
        auto *view = dynamic_cast<SpellingRecordView *>(DialogLayer::find(QString::fromLatin1(SpellingRecordDialog::kTag)).content());
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(until([&] { return view->logic().loadError().has_value(); }));
        EXPECT_EQ(view->emptyHint()->text(), QString::fromUtf8(SpellingRecordLogic::kRecordsBrokenText));
        EXPECT_TRUE(view->reloadButton()->isVisibleTo(view));
        // Comparing the whole list also checks that the message was given exactly once.
        EXPECT_EQ(shown, QStringList{QString::fromUtf8(SpellingRecordLogic::kRecordsBrokenText)});

        // With the override gone the service answers from the stored history again, so the click
        // must bring one row and hide both the hint and the button.
        rooms->options.historyData.reset();
        QTest::mouseClick(view->reloadButton(), Qt::LeftButton);
        ASSERT_TRUE(until([&] { return view->rowTitles().size() == 1; }));
        EXPECT_FALSE(view->reloadButton()->isVisibleTo(view));
        EXPECT_FALSE(view->emptyHint()->isVisibleTo(view));
        // Every round opens its dialog under the same tag, so this one has to be closed before the
        // next lookup, which could otherwise find the old view.
        core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(SpellingRecordDialog::kTag)), QStringLiteral("test"));
        advance(400);
    }
    window.reset();
}

} // namespace
} // namespace spellingtest
