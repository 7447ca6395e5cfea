// Bullet-comment bubble styles read from a decoration: the default, the tolerant parsers
// of colours, numbers, sizes, slices and paddings, and the local user's own bubble.

#include "spelling/spelling_room_fixture.h"

#include "pages/spelling/settings/spelling_setting_dialog.h"
#include "pages/spelling/bullets/spelling_danmaku_style.h"
#include "pages/spelling/bullets/spelling_display_setting_util.h"
#include "widget/custom_switch.h"

#include <QFile>
#include <QLabel>
#include <QTest>

#include <sqlite3.h>

namespace spellingtest {
namespace {

// Pins what a decoration turns into as a bubble style, then whose bubble a sender gets, then how
// the settings switch stores its value. The first two tests build decorations with
// bubbleDecoration and compare single fields with worked numbers. The dialog tests share the room
// fixture: they call the view's change handler, wait until isSaving() falls, and only then compare
// the store with the switch. Two hooks on SpellingSettingDialog stand in for the write and for
// opening the decorations.
DecorationItemEntity bubbleDecoration(const Json &config, const QString &mode = QStringLiteral("image_9slice"),
                                      const QString &url = QStringLiteral("https://cdn.example.com/bubble.png"))
{
    DecorationItemEntity item;
    item.itemCode = QStringLiteral("bubble_gold");
    item.itemName = QStringLiteral("鎏金气泡");
    item.renderMode = mode;
    item.resourceUrl = url;
    item.configJson = QString::fromStdString(config.dump());
    return item;
}

TEST(SpellingDanmakuStyleTest, ParsersFallBackFieldByField)
{
    struct ColorCase {
        QVariant value;
        QRgb expected;
    };
    // The alpha of 0x12 matches no parsed row, so a fallback cannot be mistaken for a colour that
    // was really read.
    const QRgb fallback = 0x12345678;
    // Six digits gain a full alpha, so "#FF8800" gives 0xFFFF8800; eight digits carry their alpha
    // first, so "#80FF8800" keeps 0x80. A decimal string is read as the whole value: 4278190335 is
    // 0xFF0000FF. Names, blanks, null and bad hex digits give the fallback.
    for (const ColorCase &c : {ColorCase{QStringLiteral("#FF8800"), 0xFFFF8800}, ColorCase{QStringLiteral("#80FF8800"), 0x80FF8800},
                               ColorCase{QStringLiteral("0x40102030"), 0x40102030}, ColorCase{QStringLiteral("0X40102030"), 0x40102030},
                               ColorCase{QVariant(qlonglong(0xFF00FF00)), 0xFF00FF00}, ColorCase{QStringLiteral("4278190335"), 0xFF0000FF},
                               ColorCase{QStringLiteral("red"), fallback}, ColorCase{QStringLiteral("  "), fallback},
                               ColorCase{QVariant(), fallback}, ColorCase{QStringLiteral("#GG0000"), fallback}})
        EXPECT_EQ(SpellingDanmakuStyle::parseColor(c.value, fallback), c.expected) << c.value.toString().toStdString();

    // One configuration with the four numbers expected from it; a field that the configuration
    // leaves out is expected at its default of 1.0, 40, 1 or 18.
    struct Limited {
        Json config;
        double speed, displayHeight, borderWidth, radius;
    };
    // Numbers out of range are pulled to the nearest limit, not replaced by the default: speed 5
    // becomes 3.0 and 0.1 becomes 0.4, height 100 becomes 64 and 10 becomes 32, border 20 becomes
    // 8, radius -3 becomes 0. Numeric strings count as numbers. Only text that is no number takes
    // the default, and the radius "24" beside it is still read.
    for (const Limited &c : {Limited{Json{{"speed", "5"}}, 3.0, 40, 1, 18}, Limited{Json{{"speed", 0.1}}, 0.4, 40, 1, 18},
                             Limited{Json{{"displayHeight", 100}}, 1.0, 64, 1, 18},
                             Limited{Json{{"displayHeight", 10}, {"borderWidth", 20}, {"radius", -3}}, 1.0, 32, 8, 0},
                             Limited{Json{{"speed", "快"}, {"radius", "24"}}, 1.0, 40, 1, 24}}) {
        const auto style = SpellingDanmakuStyle::fromDecoration(bubbleDecoration(c.config));
        EXPECT_DOUBLE_EQ(style.speed, c.speed) << c.config.dump();
        EXPECT_DOUBLE_EQ(style.displayHeight, c.displayHeight) << c.config.dump();
        EXPECT_DOUBLE_EQ(style.borderWidth, c.borderWidth) << c.config.dump();
        EXPECT_DOUBLE_EQ(style.radius, c.radius) << c.config.dump();
    }

    // An inverted slice returns to 220..1120 of the default width.
    const QRectF slice = SpellingDanmakuStyle::parseCenterSlice(
        QVariantMap{{QStringLiteral("centerSlice"), QVariantMap{{QStringLiteral("left"), 1200}, {QStringLiteral("right"), 1100}}}},
        QSizeF(1386, 280));
    // Left 1200 lies beyond right 1100, so both edges are replaced, not just one. Top and bottom
    // were not given and span the full height, 0 to 280.
    EXPECT_EQ(slice, QRectF(QPointF(220, 0), QPointF(1120, 280)));
    // Top and bottom over 0.6 of the height return to 36 and 48, all scaled to 40 px.
    const QMarginsF padding = SpellingDanmakuStyle::parseContentPadding(
        QVariantMap{{QStringLiteral("contentPadding"), QVariantMap{{QStringLiteral("top"), 150}, {QStringLiteral("bottom"), 100}}}},
        QSizeF(1386, 280), 40);
    // Left and right were not given and take 250 and 100 source pixels. The factor 40 / 280 is one
    // seventh, so the left padding is about 35.7 px on screen.
    EXPECT_DOUBLE_EQ(padding.left(), 250.0 * 40 / 280);
    // The given 150 + 100 is 250, more than 0.6 * 280 = 168, so the pair is dropped together and
    // 36 is scaled in its place.
    EXPECT_DOUBLE_EQ(padding.top(), 36.0 * 40 / 280);
    EXPECT_DOUBLE_EQ(padding.right(), 100.0 * 40 / 280);
    EXPECT_DOUBLE_EQ(padding.bottom(), 48.0 * 40 / 280);
    // A size with a zero side falls back whole.
    EXPECT_EQ(SpellingDanmakuStyle::parseSourceSize(
                  QVariantMap{{QStringLiteral("sourceSize"), QVariantMap{{QStringLiteral("width"), 0}, {QStringLiteral("height"), 500}}}}),
              QSizeF(1386, 280));
}

TEST(SpellingDanmakuStyleTest, TheDefaultAndTheNineSliceBubble)
{
    // No decoration at all still yields a complete style with its own name, so a caller needs no
    // special case for a user without a bubble.
    const SpellingDanmakuStyle none = SpellingDanmakuStyle::fromDecoration(std::nullopt);
    EXPECT_EQ(none.name, QStringLiteral("默认样式"));
    EXPECT_EQ(none.backgroundColor, 0xB3000000u);
    EXPECT_EQ(none.textColor, 0xFFFFFFFFu);
    EXPECT_EQ(none.borderColor, 0x24FFFFFFu);
    EXPECT_DOUBLE_EQ(none.borderWidth, 1.0);
    EXPECT_DOUBLE_EQ(none.radius, 18.0);
    EXPECT_DOUBLE_EQ(none.speed, 1.0);
    EXPECT_FALSE(none.hasNineSliceBubble());

    // The mode arrives in capitals and is expected in lower case, so later comparisons can rely on
    // one spelling. The empty configuration leaves the source size at 1386 by 280 and the display
    // height at 40.
    const auto nine = SpellingDanmakuStyle::fromDecoration(bubbleDecoration(Json::object(), QStringLiteral("IMAGE_9SLICE")));
    EXPECT_EQ(nine.renderMode, QStringLiteral("image_9slice"));
    EXPECT_EQ(nine.name, QStringLiteral("鎏金气泡"));
    // The test stops here on failure, because displayCenterSlice() is dereferenced below and needs
    // a nine-slice bubble.
    ASSERT_TRUE(nine.hasNineSliceBubble());
    // The scale is source pixels per displayed pixel: 280 / 40 = 7. The slice edge at 220 is
    // divided by it, which puts it at about 31.4.
    EXPECT_DOUBLE_EQ(nine.imageScale(), 7.0);
    EXPECT_DOUBLE_EQ(nine.displayCenterSlice()->left(), 220.0 * 40 / 280);
    // "image" reads the same; without a picture it is a plain bubble.
    EXPECT_EQ(SpellingDanmakuStyle::fromDecoration(bubbleDecoration(Json::object(), QStringLiteral("image"))).renderMode,
              QStringLiteral("image_9slice"));
    EXPECT_FALSE(SpellingDanmakuStyle::fromDecoration(bubbleDecoration(Json::object(), QStringLiteral("image"), QString()))
                     .hasNineSliceBubble());
    // A configuration that is not JSON leaves every field at its default.
    DecorationItemEntity broken = bubbleDecoration(Json::object(), QStringLiteral("plain"));
    // The text is set afterwards because bubbleDecoration dumps a Json value and so can produce
    // only valid JSON.
    broken.configJson = QStringLiteral("{不是JSON");
    const auto plain = SpellingDanmakuStyle::fromDecoration(broken);
    EXPECT_EQ(plain.backgroundColor, 0xB3000000u);
    EXPECT_DOUBLE_EQ(plain.displayHeight, 40);
}

class SpellingDisplaySettingTest : public SpellingRoomFixture {};

// The settings store itself fails to write: another process holds its file.
class SpellingDisplaySettingStoreFailureTest : public SpellingDisplaySettingTest {
protected:
    // The short wait is set before the base fixture starts, so a write that meets the lock gives
    // up after about 20 ms instead of holding up the test.
    void SetUp() override
    {
        HiveUtil::setBusyTimeoutMs(20);
        SpellingDisplaySettingTest::SetUp();
    }
    // The foreign transaction is rolled back and its connection closed before the base fixture
    // winds down, so the lock is gone by then. The pointer is still null when a test stopped
    // before opening it. The longer wait is put back last, for the tests that follow.
    void TearDown() override
    {
        if (other) {
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        }
        SpellingDisplaySettingTest::TearDown();
        HiveUtil::setBusyTimeoutMs(2000);
    }
    // A second connection to the settings file, which plays the other process. The test opens it;
    // TearDown closes it.
    sqlite3 *other = nullptr;
};

TEST_F(SpellingDisplaySettingTest, TheOwnBubbleComesFromTheCachedUser)
{
    // The local user's cached record carries the bubble; the chat's sender record does not.
    accounts->setUserField(kUserId, "decorationMap",
                           Json{{"danmaku_bubble", Json{{"itemCode", "bubble_gold"}, {"itemName", "鎏金气泡"},
                                                        {"renderMode", "plain"},
                                                        {"configJson", R"({"backgroundColor":"#336699"})"}}}});
    // The user record has to be fetched before any style is read, since this call brings the
    // decorationMap set above into the account's cache.
    EXPECT_EQ(finish(Account::instance().updateUserInfo()), std::nullopt);
    UserEntity sender;
    sender.userId = kUserId;
    sender.nick = QStringLiteral("青山");
    EXPECT_EQ(SpellingDanmakuStyleRegistry::getSenderStyle(sender).name, QStringLiteral("鎏金气泡"));
    EXPECT_EQ(SpellingDanmakuStyleRegistry::getSenderStyle(sender).backgroundColor, 0xFF336699u);
    // Only the id changes and the nick stays, so the match with the local user is made by id. Id 8
    // has no decoration here and gets the default.
    sender.userId = 8;
    EXPECT_EQ(SpellingDanmakuStyleRegistry::getSenderStyle(sender).name, QStringLiteral("默认样式"));
    // An absent sender is not taken for the local user, while getStyle(), which takes no sender,
    // returns the local user's own bubble.
    EXPECT_EQ(SpellingDanmakuStyleRegistry::getSenderStyle(std::nullopt).name, QStringLiteral("默认样式"));
    EXPECT_EQ(SpellingDanmakuStyleRegistry::getStyle().name, QStringLiteral("鎏金气泡"));
}

TEST_F(SpellingDisplaySettingStoreFailureTest, TheSwitchShowsTheStoredValueWhenTheStoreCannotWrite)
{
    SpellingSettingDialog::show();
    advance(300);
    QWidget *content = DialogLayer::find(QString::fromLatin1(SpellingSettingDialog::kTag)).content();
    ASSERT_NE(content, nullptr);
    // The view is looked up by object name as a plain QWidget and then cast. A wrong name and a
    // wrong type both end in null, which the next line catches.
    auto *view = dynamic_cast<SpellingSettingView *>(content->findChild<QWidget *>(QStringLiteral("spellingSettingView")));
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->hideSwitch()->value());

    ASSERT_EQ(sqlite3_open(QFile::encodeName(HiveUtil::filePath()).constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, where a plain BEGIN would wait for the
    // first write. From here on the dialog's own write finds the store busy.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // The control is moved first and the handler called after it, as with a real click. The switch
    // therefore already shows true when the write fails, and the view has to turn it back.
    view->hideSwitch()->setValue(true); // the user turns it on
    view->onDanmakuHiddenChanged(true);
    // The failure comes only after waiting on a real file lock, so the limit given here is a
    // generous 10 seconds.
    ASSERT_TRUE(until([&] { return !view->isSaving(); }, 10'000));
    EXPECT_TRUE(toasts.contains(QString::fromUtf8(SpellingSettingDialog::kSaveFailed)));
    EXPECT_FALSE(view->hideSwitch()->value()) << "the switch shows a value that was not stored";
    view->apply(); // redrawn (an account event): still what is stored
    EXPECT_FALSE(view->hideSwitch()->value());
}

TEST_F(SpellingDisplaySettingTest, TheSwitchStoresOneValueAtATimeAndAFailureKeepsTheStoredOne)
{
    EXPECT_TRUE(SpellingDisplaySettingUtil::danmakuEnabled()) << "shown on a new installation";
    SpellingSettingDialog::show();
    advance(300);
    QWidget *content = DialogLayer::find(QString::fromLatin1(SpellingSettingDialog::kTag)).content();
    ASSERT_NE(content, nullptr);
    auto *view = dynamic_cast<SpellingSettingView *>(content->findChild<QWidget *>(QStringLiteral("spellingSettingView")));
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->hideSwitch()->value());
    EXPECT_EQ(view->styleName()->text(), QStringLiteral("默认样式"));

    // Hidden: false is stored, and every listener hears of it.
    int heard = 0;
    // A separate logic object, not the dialog's, so the count shows that a change reaches
    // listeners outside the view that made it.
    SpellingDisplaySettingLogic listener;
    listener.addListener([&] { ++heard; });
    // The switch means "hidden" while the store keeps "enabled", so the two are opposites: true
    // here must leave danmakuEnabled() false.
    view->onDanmakuHiddenChanged(true);
    ASSERT_TRUE(until([&] { return !view->isSaving(); }));
    EXPECT_FALSE(SpellingDisplaySettingUtil::danmakuEnabled());
    EXPECT_TRUE(view->hideSwitch()->value());
    // Account events may wake it too; the write surely did.
    EXPECT_GE(heard, 1);

    // A write that fails says so; the stored value stays and the switch shows it.
    int writes = 0;
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
    // exception then travels through the task to whoever awaits it, instead of leaving the call
    // directly.
    SpellingSettingDialog::storeForTesting() = [&](bool) -> QCoro::Task<bool> {
        ++writes;
        throw std::runtime_error("磁盘已满");
        co_return false;
    };
    // The request is to show comments again while the store says hidden, so a failed write must
    // leave danmakuEnabled() false and the switch on.
    view->onDanmakuHiddenChanged(false);
    ASSERT_TRUE(until([&] { return !view->isSaving(); }));
    EXPECT_TRUE(toasts.contains(QString::fromUtf8(SpellingSettingDialog::kSaveFailed)));
    EXPECT_FALSE(SpellingDisplaySettingUtil::danmakuEnabled());
    EXPECT_TRUE(view->hideSwitch()->value());

    // A second change while a write runs is ignored.
    auto gate = std::make_shared<core::Completer<bool>>();
    SpellingSettingDialog::storeForTesting() = [&, gate](bool) -> QCoro::Task<bool> {
        ++writes;
        const bool ok = co_await *gate;
        co_return ok;
    };
    // The failing write above was counted too, so the count restarts before the two changes.
    writes = 0;
    view->onDanmakuHiddenChanged(false);
    view->onDanmakuHiddenChanged(true);
    // Lets queued work run while the first write still waits at the gate; a second write that had
    // been started would be counted by now.
    advance(0);
    EXPECT_EQ(writes, 1);
    gate->complete(true);
    // The hook is cleared only after saving has ended, because a suspended lambda coroutine
    // reaches its captures through the lambda that the hook holds. Clearing it also keeps later
    // tests from calling into this test's locals.
    ASSERT_TRUE(until([&] { return !view->isSaving(); }));
    SpellingSettingDialog::storeForTesting() = nullptr;

    // "弹幕样式" closes the settings, then opens the bubble tab of the decorations.
    QStringList opened;
    SpellingSettingDialog::decorationsForTesting() = [&](const QString &type) { opened << type; };
    QTest::mouseClick(view->styleRow(), Qt::LeftButton);
    // Time has to pass here, since the decorations open only after the settings have closed.
    advance(400);
    EXPECT_FALSE(isOpen(SpellingSettingDialog::kTag));
    EXPECT_EQ(opened, QStringList{QStringLiteral("danmaku_bubble")});
}

} // namespace
} // namespace spellingtest
