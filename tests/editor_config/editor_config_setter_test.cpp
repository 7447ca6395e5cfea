// Changing editor preferences: what each kind of setter writes and announces, the text
// colour, the own colour list, the revision counters and a store that fails to write.

#include "editor_config_test_support.h"

#include "core/singletons.h"
#include "utils/theme_util.h"

#include <QFile>
#include <QSignalSpy>

#include <sqlite3.h>

#include <limits>

using namespace editorconfigtest;
using testenv::await;

namespace {

// Counts the controller's announcements. The connections capture this and have no receiver object,
// so they do not end with the Listener: a test that makes one per loop turn has to cut them before
// the turn ends. A copy would not be counted into.
struct Listener {
    explicit Listener(EditorConfigLogic &config)
    {
        QObject::connect(&config, &EditorConfigLogic::changed, [this] { ++changed; });
        QObject::connect(&config, &EditorConfigLogic::editorTextLayoutRevisionChanged, [this](int) { ++layout; });
        QObject::connect(&config, &EditorConfigLogic::characterHighlightModeRevisionChanged,
                         [this](int) { ++characterMode; });
    }
    // The counts are totals since construction, and the checks below compare them as such.
    int changed = 0;
    int layout = 0;
    int characterMode = 0;
};

class EditorConfigSetters : public EditorConfigTest {};

// Plain setters store and announce on each call without comparing old and new. The text-layout
// setters in the next test do compare, so a setter that changes its kind has to change tables too.
TEST_F(EditorConfigSetters, PlainSettersWriteAndNotifyEvenForTheSameValue)
{
    // The load calls the keep-awake lock once with false. That is the first entry of the list
    // checked at the end; the equal and the new value add the other two.
    start();
    using C = EditorConfigLogic;
    struct Case {
        const char *key;
        std::function<void(C &)> setSame; // sets the value the member already has
        std::function<void(C &)> setNew;
        HiveValue stored;                 // what setNew leaves in the store
    };
    // Each setNew differs from the first-start value, so finding it in the store proves that the
    // call arrived there. The text colour, the empty rows and the bottom margin are in this table,
    // so changing them does not count as a change of text layout.
    const QList<Case> cases = {
        {"isScreenAlwaysOn", [](C &c) { c.setIsScreenAlwaysOn(c.isScreenAlwaysOn()); },
         [](C &c) { c.setIsScreenAlwaysOn(true); }, HiveValue(true)},
        {"isJumpToRecentChapter", [](C &c) { c.setIsJumpToRecentChapter(c.isJumpToRecentChapter()); },
         [](C &c) { c.setIsJumpToRecentChapter(false); }, HiveValue(false)},
        {"isCompletePunctuation", [](C &c) { c.setIsCompletePunctuation(c.isCompletePunctuation()); },
         [](C &c) { c.setIsCompletePunctuation(true); }, HiveValue(true)},
        {"enterChapterLocationIndex", [](C &c) { c.setEnterChapterLocationIndex(c.enterChapterLocationIndex()); },
         [](C &c) { c.setEnterChapterLocationIndex(2); }, HiveValue(2)},
        {"isEnableKeyboardSound", [](C &c) { c.setIsEnableKeyboardSound(c.isEnableKeyboardSound()); },
         [](C &c) { c.setIsEnableKeyboardSound(true); }, HiveValue(true)},
        {"keyboardSoundSetName", [](C &c) { c.setKeyboardSoundSetName(c.keyboardSoundSetName()); },
         [](C &c) { c.setKeyboardSoundSetName(QStringLiteral("水滴")); }, HiveValue(QStringLiteral("水滴"))},
        {"keyboardSoundPlaybackRate", [](C &c) { c.setKeyboardSoundPlaybackRate(c.keyboardSoundPlaybackRate()); },
         [](C &c) { c.setKeyboardSoundPlaybackRate(1.5); }, HiveValue(1.5)},
        {"keyboardSoundVolume", [](C &c) { c.setKeyboardSoundVolume(c.keyboardSoundVolume()); },
         [](C &c) { c.setKeyboardSoundVolume(0.25); }, HiveValue(0.25)},
        {"feePer1kWords", [](C &c) { c.setFeePer1kWords(c.feePer1kWords()); },
         [](C &c) { c.setFeePer1kWords(8.5); }, HiveValue(8.5)},
        {"isShowSystemTime", [](C &c) { c.setIsShowSystemTime(c.isShowSystemTime()); },
         [](C &c) { c.setIsShowSystemTime(false); }, HiveValue(false)},
        {"isShowWordCount", [](C &c) { c.setIsShowWordCount(c.isShowWordCount()); },
         [](C &c) { c.setIsShowWordCount(false); }, HiveValue(false)},
        {"isShowTodayCodeWordPlan", [](C &c) { c.setIsShowTodayCodeWordPlan(c.isShowTodayCodeWordPlan()); },
         [](C &c) { c.setIsShowTodayCodeWordPlan(false); }, HiveValue(false)},
        {"isShowRealTimeWriteSpeed", [](C &c) { c.setIsShowRealTimeWriteSpeed(c.isShowRealTimeWriteSpeed()); },
         [](C &c) { c.setIsShowRealTimeWriteSpeed(false); }, HiveValue(false)},
        {"isEnableFishingReminder", [](C &c) { c.setIsEnableFishingReminder(c.isEnableFishingReminder()); },
         [](C &c) { c.setIsEnableFishingReminder(true); }, HiveValue(true)},
        {"isShowQuickInput", [](C &c) { c.setIsShowQuickInput(c.isShowQuickInput()); },
         [](C &c) { c.setIsShowQuickInput(true); }, HiveValue(true)},
        {"isHideBottomToolBar", [](C &c) { c.setIsHideBottomToolBar(c.isHideBottomToolBar()); },
         [](C &c) { c.setIsHideBottomToolBar(true); }, HiveValue(true)},
        {"isFontUseDIYColor", [](C &c) { c.setIsFontUseDIYColor(c.isFontUseDIYColor()); },
         [](C &c) { c.setIsFontUseDIYColor(true); }, HiveValue(true)},
        {"isFormatIntent", [](C &c) { c.setIsFormatIntent(c.isFormatIntent()); },
         [](C &c) { c.setIsFormatIntent(false); }, HiveValue(false)},
        {"isFormatRemoveSpace", [](C &c) { c.setIsFormatRemoveSpace(c.isFormatRemoveSpace()); },
         [](C &c) { c.setIsFormatRemoveSpace(true); }, HiveValue(true)},
        {"isAdaptiveEditorScroll", [](C &c) { c.setIsAdaptiveEditorScroll(c.isAdaptiveEditorScroll()); },
         [](C &c) { c.setIsAdaptiveEditorScroll(false); }, HiveValue(false)},
        {"fontColorIndex", [](C &c) { c.setFontColorIndex(c.fontColorIndex()); },
         [](C &c) { c.setFontColorIndex(3); }, HiveValue(3)},
        {"emptyRowCountIndex", [](C &c) { c.setEmptyRowCountIndex(c.emptyRowCountIndex()); },
         [](C &c) { c.setEmptyRowCountIndex(3); }, HiveValue(3)},
        {"bottomMarginIndex", [](C &c) { c.setBottomMarginIndex(c.bottomMarginIndex()); },
         [](C &c) { c.setBottomMarginIndex(40); }, HiveValue(40)},
        {"isSensitiveHighlight", [](C &c) { c.setIsSensitiveHighlight(c.isSensitiveHighlight()); },
         [](C &c) { c.setIsSensitiveHighlight(true); }, HiveValue(true)},
        {"isUseLocalSensitive", [](C &c) { c.setIsUseLocalSensitive(c.isUseLocalSensitive()); },
         [](C &c) { c.setIsUseLocalSensitive(false); }, HiveValue(false)},
        {"isUseNovelPlatformSensitive",
         [](C &c) { c.setIsUseNovelPlatformSensitive(c.isUseNovelPlatformSensitive()); },
         [](C &c) { c.setIsUseNovelPlatformSensitive(true); }, HiveValue(true)},
        {"isUseDiySensitive", [](C &c) { c.setIsUseDiySensitive(c.isUseDiySensitive()); },
         [](C &c) { c.setIsUseDiySensitive(true); }, HiveValue(true)},
        {"isUseCloudSensitive", [](C &c) { c.setIsUseCloudSensitive(false); },
         [](C &c) { c.setIsUseCloudSensitive(true); }, HiveValue(true)},
    };
    // The rows run on one controller and their changes add up, so a new row must not rely on a
    // default that an earlier one has changed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        Listener listener(*logic);
        const int revision = logic->editorTextLayoutRevision();
        // Counts disk statements instead of comparing contents, because writing an equal value
        // leaves the contents as they were.
        EXPECT_GT(diskStatementsOf([&] { c.setSame(*logic); }), 0u) << "an equal value is written anyway";
        EXPECT_EQ(listener.changed, 1);
        c.setNew(*logic);
        // A running total: one announcement for the equal value and one for the new.
        EXPECT_EQ(listener.changed, 2);
        EXPECT_EQ(listener.layout, 0);
        EXPECT_EQ(logic->editorTextLayoutRevision(), revision);
        await(HiveUtil::flush());
        // The * relies on the key being in the store, which the flush just before makes sure of.
        EXPECT_EQ(describe(*HiveUtil().value(QString::fromLatin1(c.key))), describe(c.stored));
        // Cuts the connections from the controller's signals. The listener ends with this turn,
        // and the next setter would otherwise call into it.
        logic->disconnect();
    }
    // The switch reaches the keep-awake lock each time, equal or not.
    EXPECT_EQ(neighbours->keepAwake, (QList<bool>{false, false, true}));
}

// For these five settings an equal value must cost nothing: no disk statement, no announcement and
// no new revision. A new value gives exactly one of each announcement.
TEST_F(EditorConfigSetters, TextLayoutSettersDoNothingForTheSameValueAndBumpTheRevisionByOne)
{
    start();
    using C = EditorConfigLogic;
    struct Case {
        const char *key;
        std::function<void(C &)> setSame;
        std::function<void(C &)> setNew;
        HiveValue stored;
    };
    // The new values lie inside the limits, some of them right at an end, such as row spacing 0
    // and margin 49, so the stored number is the one passed in.
    const QList<Case> cases = {
        {"fontSizeIndex", [](C &c) { c.setFontSizeIndex(c.fontSizeIndex()); }, [](C &c) { c.setFontSizeIndex(12); },
         HiveValue(12)},
        {"rowSpacingIndex", [](C &c) { c.setRowSpacingIndex(c.rowSpacingIndex()); },
         [](C &c) { c.setRowSpacingIndex(0); }, HiveValue(0)},
        {"wordSpacingIndex", [](C &c) { c.setWordSpacingIndex(c.wordSpacingIndex()); },
         [](C &c) { c.setWordSpacingIndex(30); }, HiveValue(30)},
        {"horizontalMarginIndex", [](C &c) { c.setHorizontalMarginIndex(c.horizontalMarginIndex()); },
         [](C &c) { c.setHorizontalMarginIndex(49); }, HiveValue(49)},
        {"isChapterFontBold", [](C &c) { c.setIsChapterFontBold(c.isChapterFontBold()); },
         [](C &c) { c.setIsChapterFontBold(true); }, HiveValue(true)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        Listener listener(*logic);
        // The revision counts up from 0, so a -1 left here means that the signal did not fire.
        int seenInsideSetter = -1;
        // Without a receiver object the lambda is called directly by the emit, so it has run by
        // the time the setter returns.
        QObject::connect(logic.get(), &EditorConfigLogic::editorTextLayoutRevisionChanged,
                         [&](int revision) { seenInsideSetter = revision; });
        const int revision = logic->editorTextLayoutRevision();
        // The plain setters above need more than 0 statements at this point; here one statement is
        // already a failure.
        EXPECT_EQ(diskStatementsOf([&] { c.setSame(*logic); }), 0u);
        EXPECT_EQ(listener.changed, 0);
        EXPECT_EQ(logic->editorTextLayoutRevision(), revision);

        c.setNew(*logic);
        // Listeners of the counter run inside the setter.
        EXPECT_EQ(seenInsideSetter, revision + 1);
        EXPECT_EQ(logic->editorTextLayoutRevision(), revision + 1);
        EXPECT_EQ(listener.layout, 1);
        EXPECT_EQ(listener.changed, 1);
        await(HiveUtil::flush());
        EXPECT_EQ(describe(*HiveUtil().value(QString::fromLatin1(c.key))), describe(c.stored));
        // Ends the listener's connections and the lambda that writes to seenInsideSetter, since
        // both refer to variables of this turn.
        logic->disconnect();
    }
    // A font family switch announces a text-layout change too.
    logic->notifyEditorTextLayoutChanged();
    // The five rows raised the revision by one each, and the direct call adds the sixth.
    EXPECT_EQ(logic->editorTextLayoutRevision(), 6);
}

// The value is limited first and compared afterwards. 7 becomes 3 and counts, the 3 after it is
// equal and does not, -2 becomes 0 and counts, the 0 does not, and 2 counts: five calls, three
// changes.
TEST_F(EditorConfigSetters, CharacterHighlightModeIsClampedAndCountedOncePerChange)
{
    start();
    Listener listener(*logic);
    const struct {
        int set;
        int member;
        // Total after the step, not the increase.
        int revision;
    } steps[] = {{7, 3, 1}, {3, 3, 1}, {-2, 0, 2}, {0, 0, 2}, {2, 2, 3}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.set);
        logic->setCharacterHighlightModeIndex(step.set);
        await(HiveUtil::flush());
        EXPECT_EQ(logic->characterHighlightModeIndex(), step.member);
        // The setter stores the limited value. The load behaves differently: it limits a mode out
        // of range in memory and leaves the store as it was.
        EXPECT_EQ(HiveUtil().getInt(QStringLiteral("CHARACTER_HIGHLIGHT_MODE")), step.member);
        EXPECT_EQ(logic->characterHighlightModeRevision(), step.revision);
        EXPECT_EQ(listener.characterMode, step.revision);
        // Both signals keep step with the counter, so an equal value is silent.
        EXPECT_EQ(listener.changed, step.revision);
    }
    // A change of this mode moves neither the layout counter nor the highlight counter, so
    // listeners of those have nothing to redo.
    EXPECT_EQ(logic->editorTextLayoutRevision(), 0);
    EXPECT_EQ(logic->highlightRevision(), 0);
    QSignalSpy highlight(logic.get(), &EditorConfigLogic::highlightRevisionChanged);
    logic->notifyHighlightConfigurationSaved();
    EXPECT_EQ(logic->highlightRevision(), 1);
    EXPECT_EQ(highlight.count(), 1);
}

// The setters mend a number once and use the result for member and store alike. A fee that is
// negative or not finite becomes 0.0. A volume is limited to the range 0.0 to 1.0, and NaN becomes
// 1.0.
TEST_F(EditorConfigSetters, OddNumbersAreMendedBeforeTheyAreStored)
{
    start();
    // The order of the rows matters for the NaN volume: the row before it leaves 0.0, so the
    // expected 1.0 cannot be the earlier value left in place.
    const struct {
        const char *key;
        double set;
        double kept;
    } cases[] = {
        {"feePer1kWords", std::numeric_limits<double>::quiet_NaN(), 0.0},
        {"feePer1kWords", -2.0, 0.0},
        {"feePer1kWords", std::numeric_limits<double>::infinity(), 0.0},
        {"feePer1kWords", 12.5, 12.5},
        {"keyboardSoundVolume", 1.4, 1.0},
        {"keyboardSoundVolume", -0.3, 0.0},
        {"keyboardSoundVolume", std::numeric_limits<double>::quiet_NaN(), 1.0},
        {"keyboardSoundVolume", 0.6, 0.6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.set));
        // Two setters serve this table. A row with a key other than the fee goes to the volume
        // setter.
        if (QLatin1String(c.key) == QLatin1String("feePer1kWords")) logic->setFeePer1kWords(c.set);
        else logic->setKeyboardSoundVolume(c.set);
        await(HiveUtil::flush());
        const double member = QLatin1String(c.key) == QLatin1String("feePer1kWords") ? logic->feePer1kWords()
                                                                                     : logic->keyboardSoundVolume();
        EXPECT_EQ(member, c.kept);
        // Exact equality is meant: the double has to come back from the store unrounded, and a
        // stored NaN would fail.
        EXPECT_EQ(HiveUtil().getDouble(QString::fromLatin1(c.key)), c.kept);
    }
}

// With own colours on, a usable entry is drawn in light and dark alike. An index outside the list,
// or a text that is no number, falls back to preset 0, which is 0xFF252a38 in light and 0xCCE9E9E9
// in dark.
TEST_F(EditorConfigSetters, TheTextColourFollowsPresetOwnColourAndTheme)
{
    // The reader set below holds this by reference, so a row changes the theme by assigning it.
    bool dark = false;
    ThemeUtil::setAppearanceStore([&dark] { return dark; }, {});
    const struct {
        const char *name;
        bool dark;
        bool own;
        // Goes into the store as given, so a row can hold an index outside the tables: preset 40
        // draws as preset 13.
        int index;
        QStringList ownColours;
        // Colours are 0xAARRGGBB. The decimal 4281558579 is 0xFF336633, and "0255" is 255, that is
        // 0x000000FF, blue with alpha 0. Read as octal it would be 173.
        QRgb expected;
    } cases[] = {
        {"light preset 0", false, false, 0, {}, 0xFF252a38},
        {"dark preset 0", true, false, 0, {}, 0xCCE9E9E9},
        {"dark preset 1", true, false, 1, {}, 0xFF93b0ce},
        {"light last preset", false, false, 13, {}, 0xFFd6b884},
        {"stored preset past the table reads as the last one", false, false, 40, {}, 0xFFd6b884},
        {"dark own colour", true, true, 1, {"0xff000001", "0x80336699"}, 0x80336699},
        {"own colour 0 is not the dark preset", true, true, 0, {"0xFF102030"}, 0xFF102030},
        {"own index past the list: preset 0", false, true, 2, {"0xff000001"}, 0xFF252a38},
        {"own index below the list in dark: preset 0", true, true, -1, {"0xff000001"}, 0xCCE9E9E9},
        {"own colour that is no number: preset 0", false, true, 0, {"blue"}, 0xFF252a38},
        {"own colour in decimal", false, true, 0, {"4281558579"}, 0xFF336633},
        {"own colour with a leading zero is decimal", false, true, 0, {"0255"}, 0x000000FF},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dark = c.dark;
        // The own colours as the store holds them, in whatever spelling an older version left.
        seedStore({{QStringLiteral("isFontUseDIYColor"), HiveValue(c.own)},
                   {QStringLiteral("fontColorIndex"), HiveValue(c.index)},
                   {QStringLiteral("diyFontColorList"), HiveValue(c.ownColours)}});
        // The values come in through a load, since addDiyFontColor() takes a QColor and could not
        // store texts such as "blue" or "0255".
        auto config = std::make_shared<EditorConfigLogic>(neighbours);
        config->onInit();
        EXPECT_EQ(config->currentFontColor().rgba(), c.expected);
        config->onClose();
    }
    // The reader refers to a local variable and stays set beyond this test, so it is taken out
    // here.
    ThemeUtil::setAppearanceStore({}, {});
}

// A text stored where a switch is expected makes reading the appearance fail. Drawing goes on with
// the light colour, and the log gets one line instead of one per request for the colour.
TEST_F(EditorConfigSetters, ADamagedDarkModeSettingDrawsTheLightColourAndWarnsOnce)
{
    start({{QStringLiteral("isDarkMode"), HiveValue(QStringLiteral("dark"))}});
    // As the application wires the appearance to the store.
    ThemeUtil::setAppearanceStore([] { return HiveUtil().getBool(QStringLiteral("isDarkMode")); }, {});
    // Created after start(), so messages of the load are not counted.
    LogLines logs;
    EXPECT_EQ(logic->currentFontColor().rgba(), 0xFF252a38u);
    // The second request is there to show that the warning is not repeated.
    EXPECT_EQ(logic->currentFontColor().rgba(), 0xFF252a38u);
    EXPECT_EQ(logs.matching(QStringLiteral("warn"), QStringLiteral("读取深色模式失败")).size(), 1);
    ThemeUtil::setAppearanceStore({}, {});
}

// A colour is stored as 0x followed by alpha, red, green and blue in lower-case hex. Removing
// checks the index first, and outside the list it neither writes nor announces.
TEST_F(EditorConfigSetters, OwnColoursAreStoredInTheirTextFormAndRemovedOnlyInRange)
{
    start();
    Listener listener(*logic);
    // Built without an alpha value, the colour is opaque, so its text begins with ff.
    logic->addDiyFontColor(QColor(0x33, 0x66, 0x99));
    // Half opacity is 0.5 × 255 = 127.5, which ends up as 128, hex 80.
    logic->addDiyFontColor(QColor::fromRgbF(1.0f, 0.0f, 0.0f, 0.5f));
    await(HiveUtil::flush());
    const QStringList two = {QStringLiteral("0xff336699"), QStringLiteral("0x80ff0000")};
    EXPECT_EQ(logic->diyFontColorList(), two);
    EXPECT_EQ(HiveUtil().getStringList(QStringLiteral("diyFontColorList")), two);
    EXPECT_EQ(listener.changed, 2);
    // Adding sets neither the own-colour switch nor the index: the panel does.
    EXPECT_FALSE(logic->isFontUseDIYColor());
    EXPECT_EQ(logic->fontColorIndex(), 0);

    // With two entries in the list, 2 is the first index past the end.
    for (int outside : {2, -1, 99}) {
        SCOPED_TRACE(outside);
        EXPECT_EQ(diskStatementsOf([&] { logic->removeDiyFontColor(outside); }), 0u);
        EXPECT_EQ(logic->diyFontColorList(), two);
        EXPECT_EQ(listener.changed, 2);
    }
    // Removing entry 0 moves the half-transparent red from index 1 to 0.
    logic->removeDiyFontColor(0);
    await(HiveUtil::flush());
    EXPECT_EQ(HiveUtil().getStringList(QStringLiteral("diyFontColorList")), QStringList{QStringLiteral("0x80ff0000")});
    EXPECT_EQ(listener.changed, 3);
}

// The last row passes indexes outside the tables and expects the results of the nearest end: size
// 55 gives 40 px as 29 does, and word spacing -3 gives 1.0 as 0 does.
TEST_F(EditorConfigSetters, DerivedLayoutValuesStayInsideTheirTables)
{
    start();
    // The panel's slider ends, and values no panel offers: readers never index past a table.
    const struct {
        // The six fields from here to emptyRows are indexes for the setters; the ones from px on
        // are expected results.
        int size;
        int row;
        int word;
        int margin;
        int bottom;
        int emptyRows;
        // With margin index 49 the padding is 510 at width 2000. At 300 it is 70, which leaves 300
        // − 2 × 70 = 160 for the text, and at 100 it is 0, so it shrinks with the width and does
        // not turn negative.
        double width;
        int px;
        double factor;
        double spacing;
        double side;
        double below;
        int rows;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 1000, 11, 1.0, 1.0, 20, 20, -1},
        {29, 30, 30, 49, 80, 4, 2000, 40, 4.0, 4.0, 510, 660, 3},
        {29, 30, 30, 49, 80, 4, 300, 40, 4.0, 4.0, 70, 660, 3},
        {29, 30, 30, 49, 80, 4, 100, 40, 4.0, 4.0, 0, 660, 3},
        {55, 99, -3, 70, 200, 9, 2000, 40, 4.0, 1.0, 510, 660, 3},
    };
    for (const auto &c : cases) {
        // Three rows share size index 29, so a failure among them has to be told apart by the
        // expected values.
        SCOPED_TRACE(c.size);
        logic->setFontSizeIndex(c.size);
        logic->setRowSpacingIndex(c.row);
        logic->setWordSpacingIndex(c.word);
        logic->setHorizontalMarginIndex(c.margin);
        logic->setBottomMarginIndex(c.bottom);
        logic->setEmptyRowCountIndex(c.emptyRows);
        // Index 0 is 11 px and index 29 is 40 px, which fits one pixel per step.
        EXPECT_EQ(logic->bodyFontPixelSize(), c.px);
        EXPECT_DOUBLE_EQ(logic->rowSpacingFactor(), c.factor);
        EXPECT_DOUBLE_EQ(logic->wordSpacingPixels(), c.spacing);
        EXPECT_DOUBLE_EQ(logic->horizontalPadding(c.width), c.side);
        EXPECT_DOUBLE_EQ(logic->bottomPadding(800), c.below);
        EXPECT_EQ(logic->emptyRowCount(), c.rows);
    }
    logic->setIsChapterFontBold(true);
    // Bold body text has weight 600, a little lighter than QFont::Bold, which is 700.
    EXPECT_EQ(logic->bodyFontWeight(), 600);
}

// Sound and reminder settings take two steps: the setters change the values, and the apply calls
// hand them on. A caller can therefore change several values and apply once, as here, where four
// sound setters lead to a single configuration.
TEST_F(EditorConfigSetters, CallersHandSoundAndIdleReminderSettingsOnThroughTheController)
{
    start();
    logic->setIsEnableKeyboardSound(true);
    logic->setKeyboardSoundSetName(QStringLiteral("木鱼"));
    logic->setKeyboardSoundVolume(0.5);
    logic->setKeyboardSoundPlaybackRate(1.2);
    logic->setIsEnableFishingReminder(true);
    // The setters themselves call nothing.
    EXPECT_TRUE(neighbours->soundConfigs.isEmpty());
    EXPECT_EQ(neighbours->fishingSyncs, 0);

    logic->applyKeyboardSoundConfig();
    logic->applyFishingReminder();
    // Ends the test when nothing was handed on, because first() needs an entry.
    ASSERT_EQ(neighbours->soundConfigs.size(), 1);
    // The tuple holds the switch, the set name, the volume and the playback rate, in that order.
    EXPECT_EQ(neighbours->soundConfigs.first(), std::make_tuple(true, QStringLiteral("木鱼"), 0.5, 1.2));
    EXPECT_EQ(neighbours->fishingSyncs, 1);
}

// Makes one commit fail and follows it through: the member keeps the new value, the store stays at
// the old one, one error is logged, and the store still has the old value after being opened
// again.
TEST_F(EditorConfigSetters, AFailedStoreWriteKeepsTheValueAndIsLoggedOnce)
{
    // The 20 ms wait is in force while start() runs; after it the setting goes to 2000 ms.
    HiveUtil::setBusyTimeoutMs(20);
    start();
    HiveUtil::setBusyTimeoutMs(2000);
    LogLines logs;

    // Another process holds the store's write lock.
    sqlite3 *other = nullptr;
    // A second connection to the same file is enough to play the other process, since SQLite locks
    // between connections.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(HiveUtil::filePath()).constData(), &other), SQLITE_OK);
    // IMMEDIATE takes the write lock at once. A plain BEGIN would put that off until the first
    // write and block nothing here.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    // The call returns normally, because the commit is tried on the writer thread. The failure
    // shows up later, in the log.
    logic->setIsShowQuickInput(true);
    // The writer thread gives up after the busy timeout; its report comes back on the event loop.
    EXPECT_TRUE(testenv::waitUntil(
        [&] { return !logs.matching(QStringLiteral("error"), QStringLiteral("设置写入失败")).isEmpty(); }));
    EXPECT_TRUE(logic->isShowQuickInput());
    // The store reads what it holds: the failed value is not kept in memory.
    EXPECT_FALSE(HiveUtil().getBool(QStringLiteral("isShowQuickInput")));

    // Releases the lock before the flush, so a write that was still waiting could now go through
    // and be noticed by the checks that follow.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    await(HiveUtil::flush());
    // Still one line after the flush, so the failure was not reported a second time.
    EXPECT_EQ(logs.matching(QStringLiteral("error"), QStringLiteral("设置写入失败")).size(), 1);
    // The controller has a message of its own for failed writes. It must stay silent here, or one
    // failure would be logged twice.
    EXPECT_TRUE(logs.matching(QStringLiteral("warn"), QStringLiteral("编辑器设置写入失败")).isEmpty());

    // A failed commit is not written later behind its caller's back.
    core::resetSingletons();
    await(HiveUtil::init());
    // Read from the store opened anew, so a value held just in memory cannot pass for a stored
    // one. A first start does not write this key, so false is the answer for an absent entry.
    EXPECT_FALSE(HiveUtil().getBool(QStringLiteral("isShowQuickInput")));
}

} // namespace
