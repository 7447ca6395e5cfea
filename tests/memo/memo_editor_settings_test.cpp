// The memo editor's preferences and settings: reading the stored JSON key by key, the
// font refreshes over a font list the test drives (with loads the test completes), and
// updates applied one after another.

#include "memo_test_support.h"

#include "log_capture.h"

#include "core/async.h"
#include "pages/memo/memo_editor_settings.h"
#include "utils/state_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace memotest;

namespace {

// The path is derived from the family, so two fonts of one family share a path until a test
// changes it.
DynamicFontEntity memoFont(const QString &name, const QString &family, qint64 type = 2)
{
    DynamicFontEntity font;
    font.fontName = name;
    font.fontFamily = family;
    font.type = type;
    font.path = QStringLiteral("fonts/") + family + QStringLiteral(".ttf");
    return font;
}

// The settings' services as the test drives them: a stored text, a font list, loads
// that wait until the test completes (or fails) them, and the font list's change signal.
struct MemoSettingsWorld {
    QString stored;
    bool readFails = false;
    bool writeFails = false;
    QStringList writes;
    QList<DynamicFontEntity> fonts{memoFont(QStringLiteral("霞鹜文楷"), QStringLiteral("LXGW"), 1),
                                   memoFont(QStringLiteral("我的字体"), QStringLiteral("Mine"))};
    // One entry for each call of loadFont, in call order, holding the family and the completer
    // that ends the load. Tests finish the loads through it in whatever order they need, and its
    // size tells how many loads were started.
    QList<QPair<QString, core::Completer<void>>> loads;
    // While true a load ends as soon as it starts; when false it stays pending until the test
    // completes or fails it.
    bool autoComplete = true;
    // Filled when the settings begin to watch the font list. Calling it stands for a change of the
    // list, after the test has edited `fonts`.
    std::function<void()> fontListChanged;

    // The functions capture `this`, so the world has to outlive the settings made from it. The
    // tests declare the world first for that reason.
    std::shared_ptr<MemoEditorSettings> make()
    {
        MemoEditorSettings::Dependencies d;
        d.readStored = [this] {
            if (readFails) throw std::runtime_error("读取失败");
            return stored;
        };
        // Throws before anything is recorded, so `writes` holds the successful writes only and
        // `stored` keeps its last good text.
        d.writeStored = [this](QString json) -> QCoro::Task<> {
            if (writeFails) throw std::runtime_error("写入失败");
            writes << json;
            stored = json;
            co_return;
        };
        d.fontList = [this] { return fonts; };
        // The completer in the list and the local one share their state, so completing either of
        // them ends the wait. The entry is added before the wait, which lets a test find the load
        // while it is pending.
        d.loadFont = [this](DynamicFontEntity font) -> QCoro::Task<> {
            core::Completer<void> load;
            loads.append({font.fontFamily.value(), load});
            if (autoComplete) load.complete();
            co_await load;
        };
        // Keeps the callback only; the owner object passed along is not needed here.
        d.watchFontList = [this](QObject *, std::function<void()> onChange) { fontListChanged = std::move(onChange); };
        return std::make_shared<MemoEditorSettings>(d);
    }
};

// Turns a failure into its message, so success and the different failures can be compared as plain
// text.
QString memoUpdateOutcome(const std::shared_ptr<MemoEditorSettings> &settings, const MemoEditorPreferences &p)
{
    try {
        run(settings->update(p));
        return QStringLiteral("ok");
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

} // namespace

TEST(MemoEditorPreferences, EachStoredKeyIsJudgedAlone)
{
    struct Case {
        const char *stored;
        std::optional<QString> font;
        int scale;
        int lineHeight;
        int margin;
    };
    // A bad value falls back to its own default and leaves its neighbours alone: scale 7 becomes 1
    // while line height 2 is kept. The defaults are no font, scale 1, line height 0, margin 1 and
    // bottom padding 1. An array, broken text or an empty text gives all of them.
    const Case cases[] = {
        {"{\"displayScale\":7,\"lineHeight\":2}", std::nullopt, 1, 2, 1},
        {"{\"fontFamily\":12}", std::nullopt, 1, 0, 1},
        {"{\"fontFamily\":\"Mine\",\"displayScale\":1.0,\"horizontalMargin\":\"2\",\"lineHeight\":-1}",
         QStringLiteral("Mine"), 1, 0, 1},
        {"{\"displayScale\":4,\"horizontalMargin\":0,\"bottomPadding\":null}", std::nullopt, 4, 0, 0},
        {"[1,2,3]", std::nullopt, 1, 0, 1},
        {"不是 JSON", std::nullopt, 1, 0, 1},
        {"", std::nullopt, 1, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        // Each row needs its own world and settings, because initialize() reads the stored text
        // only once.
        MemoSettingsWorld world;
        world.stored = QString::fromUtf8(c.stored);
        const auto settings = world.make();
        run(settings->initialize());
        const MemoEditorPreferences &p = settings->preferences();
        EXPECT_EQ(p.fontFamily, c.font);
        EXPECT_EQ(p.displayScaleIndex, c.scale);
        EXPECT_EQ(p.lineHeightIndex, c.lineHeight);
        EXPECT_EQ(p.horizontalMarginIndex, c.margin);
        EXPECT_EQ(p.bottomPaddingIndex, 1);
    }
    MemoSettingsWorld unreadable;
    unreadable.readFails = true;
    const auto settings = unreadable.make();
    // A failed read does not reach the caller; the settings carry on with the defaults.
    run(settings->initialize());
    EXPECT_EQ(settings->preferences(), MemoEditorPreferences());

    MemoEditorPreferences p;
    p.fontFamily = QStringLiteral("Mine");
    EXPECT_EQ(QString::fromStdString(p.toJson().dump()),
              QStringLiteral("{\"fontFamily\":\"Mine\",\"displayScale\":1,\"lineHeight\":0,\"paragraphSpacing\":0,"
                             "\"letterSpacing\":0,\"horizontalMargin\":1,\"bottomPadding\":1}"));
    EXPECT_TRUE(MemoEditorPreferences().toJson().at("fontFamily").is_null());
    // An empty `fontFamily` in copyWith() means "keep the present one", so going back to the
    // interface font needs a flag of its own. The flag wins even when a family is given with it.
    EXPECT_EQ(p.copyWith({.fontFamily = QStringLiteral("X"), .followInterfaceFont = true}).fontFamily, std::nullopt);
    EXPECT_EQ(p.copyWith({}), p);
    EXPECT_EQ(p.copyWith({.lineHeightIndex = 3}).lineHeightIndex, 3);
    // For a base of 28 the three steps give 28 x 0.6 = 16.8, 28 and 28 x 1.6 = 44.8, as long as
    // the width leaves room for them.
    const double widePaddings[] = {16.8, 28, 44.8};
    for (int i = 0; i < 3; ++i) {
        MemoEditorPreferences m;
        m.horizontalMarginIndex = i;
        EXPECT_DOUBLE_EQ(m.horizontalPadding(28, 1000), widePaddings[i]);
        // At a width of 200 the padding is held to 24 or less, whichever step is chosen, so a
        // narrow editor keeps room for its text.
        EXPECT_LE(m.horizontalPadding(28, 200), 24.0);
        EXPECT_EQ(m.horizontalPadding(28, -5), 0.0);
        EXPECT_EQ(m.horizontalPadding(28, 0), 0.0);
        // NaN is neither above nor below zero, so a plain test for widths of zero or less would
        // let it through.
        EXPECT_EQ(m.horizontalPadding(28, std::nan("")), 0.0);
    }
}

TEST(MemoEditorSettings, InitialisesOnceAndLoadsTheChosenFont)
{
    MemoSettingsWorld world;
    world.stored = QStringLiteral("{\"fontFamily\":\"Mine\"}");
    const auto settings = world.make();
    int notified = 0;
    // The returned subscription is kept in a variable so that it lasts for the whole test.
    auto subscription = settings->listen([&notified] { ++notified; });
    EXPECT_EQ(settings->fontLabel(), QStringLiteral("跟随界面字体"));
    run(settings->initialize());
    // The second call neither loads the font again nor notifies, as the two counts of 1 below
    // show.
    run(settings->initialize());
    EXPECT_EQ(settings->resolvedFontFamily(), std::optional<QString>(QStringLiteral("Mine")));
    EXPECT_EQ(world.loads.size(), 1);
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(settings->fontAvailable());
    EXPECT_EQ(settings->fontLabel(), QStringLiteral("我的字体"));

    // The font leaves the list: the interface font is used, with a warning, and the
    // stored choice stays.
    testenv::LogCapture log;
    // "Mine" is the last entry of the list, so this removes exactly the chosen font.
    world.fonts.removeLast();
    world.fontListChanged();
    // Checked straight after the callback without waiting: with no font to load, the refresh is
    // over when the call returns.
    EXPECT_EQ(settings->resolvedFontFamily(), std::nullopt);
    EXPECT_EQ(settings->preferences().fontFamily, std::optional<QString>(QStringLiteral("Mine")));
    EXPECT_FALSE(settings->fontAvailable());
    EXPECT_EQ(settings->fontLabel(), QStringLiteral("字体不可用，已使用默认"));
    EXPECT_EQ(notified, 2);
    EXPECT_TRUE(log.contains(QStringLiteral("备忘录显示字体不可用，使用默认字体：字体不可用")));
}

TEST(MemoEditorSettings, OfTwoQuickFontListChangesOnlyTheSecondApplies)
{
    MemoSettingsWorld world;
    world.stored = QStringLiteral("{\"fontFamily\":\"Mine\"}");
    const auto settings = world.make();
    run(settings->initialize());
    ASSERT_EQ(world.loads.size(), 1);
    int notified = 0;
    auto subscription = settings->listen([&notified] { ++notified; });

    // From here the loads stay open, so the test decides which refresh finishes first.
    world.autoComplete = false;
    world.fontListChanged(); // the load map is emptied: a second load starts
    // With a new path the second change cannot be served by the load that is still running, so it
    // starts one of its own.
    world.fonts.last().path = QStringLiteral("fonts/Mine-2.ttf");
    world.fontListChanged(); // another file of the same family
    ASSERT_EQ(world.loads.size(), 3);
    // Index 0 is the load of initialize(), 1 that of the first change and 2 that of the second.
    // The newest is completed first, and it alone notifies.
    world.loads[2].second.complete();
    EXPECT_EQ(notified, 1);
    // If an outdated refresh could still apply its result, this failure would replace the font
    // just loaded with the interface font.
    world.loads[1].second.fail(std::make_exception_ptr(std::runtime_error("旧文件已删除")));
    // The first refresh finished last, and failed: it changes nothing.
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(settings->resolvedFontFamily(), std::optional<QString>(QStringLiteral("Mine")));
}

TEST(MemoEditorSettings, UpdatesApplyInOrderAndAFailureChangesNothing)
{
    MemoSettingsWorld world;
    const auto settings = world.make();
    run(settings->initialize());
    // Without a chosen font there is nothing to load.
    EXPECT_TRUE(world.loads.isEmpty());

    // Back to back: the second is applied after the first and on top of it.
    world.autoComplete = false;
    MemoEditorPreferences withFont;
    withFont.fontFamily = QStringLiteral("Mine");
    MemoEditorPreferences spaced = withFont;
    spaced.letterSpacingIndex = 9; // stored as its default
    spaced.paragraphSpacingIndex = 2;
    QStringList order;
    // The preferences and the name are taken by value because the coroutine outlives the call that
    // starts it. The captures live in the lambda itself, which is why it is a named variable that
    // lasts until both updates are done.
    auto runUpdate = [&settings, &order](MemoEditorPreferences p, QString name) -> QCoro::Task<> {
        QCoro::Task<> updating = settings->update(p);
        co_await updating;
        order << name;
    };
    core::spawnDetached(runUpdate(withFont, QStringLiteral("font")), QStringLiteral("test"));
    core::spawnDetached(runUpdate(spaced, QStringLiteral("spacing")), QStringLiteral("test"));
    // The first update waits for its font and the second waits for the first, so neither has
    // finished.
    EXPECT_TRUE(order.isEmpty());
    ASSERT_EQ(world.loads.size(), 1);
    world.loads[0].second.complete();
    // Completing the one load lets both updates run to their end within that call.
    EXPECT_EQ(order.size(), 2);
    EXPECT_EQ(world.loads.size(), 1); // the same family is not loaded again
    ASSERT_EQ(world.writes.size(), 2);
    EXPECT_TRUE(world.writes[0].contains(QStringLiteral("\"paragraphSpacing\":0")));
    // The whole of the second request is stored, font included, and the letter spacing of 9 is
    // written as 0.
    EXPECT_TRUE(world.writes[1].contains(QStringLiteral("\"fontFamily\":\"Mine\",\"displayScale\":1,\"lineHeight\":0,"
                                                        "\"paragraphSpacing\":2,\"letterSpacing\":0")));
    EXPECT_EQ(settings->preferences().paragraphSpacingIndex, 2);
    EXPECT_EQ(settings->preferences().letterSpacingIndex, 0);
    EXPECT_EQ(settings->resolvedFontFamily(), std::optional<QString>(QStringLiteral("Mine")));

    // A font that is not in the list, a failing write: each update fails alone.
    world.autoComplete = true;
    // The state that both failing updates have to leave untouched.
    const MemoEditorPreferences before = settings->preferences();
    MemoEditorPreferences missing = before;
    missing.fontFamily = QStringLiteral("Gone");
    // Refused because the family is not in the list; no load could help here.
    EXPECT_EQ(memoUpdateOutcome(settings, missing), QStringLiteral("字体不可用"));
    world.writeFails = true;
    MemoEditorPreferences unwritable = before;
    // Scale 4 is a valid value, so the failure can come only from the write.
    unwritable.displayScaleIndex = 4;
    EXPECT_EQ(memoUpdateOutcome(settings, unwritable), QStringLiteral("写入失败"));
    // The new scale was not taken over, so the preferences in use change only after the write has
    // succeeded.
    EXPECT_EQ(settings->preferences(), before);
    world.writeFails = false;
    MemoEditorPreferences interfaceFont = before.copyWith({.followInterfaceFont = true});
    // Succeeds after two failures, so a failed update does not block those that follow.
    EXPECT_EQ(memoUpdateOutcome(settings, interfaceFont), QStringLiteral("ok"));
    EXPECT_EQ(settings->resolvedFontFamily(), std::nullopt);
    EXPECT_EQ(settings->fontLabel(), QStringLiteral("跟随界面字体"));
    EXPECT_TRUE(settings->fontAvailable());
}

TEST(MemoEditorSettings, AFontRemovedWhileLoadingFailsTheUpdateAndTheNextStillRuns)
{
    MemoSettingsWorld world;
    const auto settings = world.make();
    run(settings->initialize());
    world.autoComplete = false;
    MemoEditorPreferences withFont;
    withFont.fontFamily = QStringLiteral("Mine");
    MemoEditorPreferences scaled;
    scaled.displayScaleIndex = 3;
    QString first, second;
    auto runUpdate = [&settings](MemoEditorPreferences p, QString *outcome) -> QCoro::Task<> {
        try {
            QCoro::Task<> updating = settings->update(p);
            co_await updating;
            *outcome = QStringLiteral("ok");
        } catch (const std::exception &e) {
            *outcome = QString::fromUtf8(e.what());
        }
    };
    // Counted from after initialize(), so the number covers the two updates alone.
    int notified = 0;
    auto subscription = settings->listen([&notified] { ++notified; });
    core::spawnDetached(runUpdate(withFont, &first), QStringLiteral("test"));
    core::spawnDetached(runUpdate(scaled, &second), QStringLiteral("test"));
    // The one load belongs to the first update; the second asks for no font and is waiting its
    // turn.
    ASSERT_EQ(world.loads.size(), 1);
    // The list is looked at again when the load ends, so a font that was present at the start can
    // still be refused. Its message differs from the one for a font that was never in the list.
    world.fonts.removeLast(); // deleted in the font manager while its file was read
    world.loads[0].second.complete();
    EXPECT_EQ(first, QStringLiteral("字体已被移除"));
    EXPECT_EQ(second, QStringLiteral("ok"));
    EXPECT_EQ(world.writes.size(), 1) << "the failed update stored nothing";
    EXPECT_EQ(settings->preferences().fontFamily, std::nullopt);
    // The second update was made from the defaults, so it brings scale 3 and no trace of the font
    // that failed.
    EXPECT_EQ(settings->preferences().displayScaleIndex, 3);
    // The failed update notifies nobody; the one call comes from the second.
    EXPECT_EQ(notified, 1);
}
