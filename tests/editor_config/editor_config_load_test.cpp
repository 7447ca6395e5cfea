// Loading the editor configuration from the settings store: the values every member
// ends up with, exactly which keys the load writes, the order of the groups, and the
// start-up step that registers the controller.

#include "editor_config_test_support.h"

#include "main/startup.h"

#include <QWidget>

#include <cmath>
#include <limits>

using namespace editorconfigtest;
using testenv::await;

namespace {

// What a first start writes into an empty store.
QMap<QString, HiveValue> firstStartWrites()
{
    // Volume and fee are given as doubles, the indexes as ints. Settings that load with a default
    // but leave the store alone, such as isScreenAlwaysOn or horizontalMarginIndex, do not belong
    // in this map.
    return {
        {QStringLiteral("isJumpToRecentChapter"), HiveValue(true)},
        {QStringLiteral("isCompletePunctuation"), HiveValue(false)},
        {QStringLiteral("keyboardSoundSetName"), HiveValue(QStringLiteral("钢琴"))},
        {QStringLiteral("keyboardSoundVolume"), HiveValue(1.0)},
        {QStringLiteral("keyboardSoundPlaybackRate"), HiveValue(1.0)},
        {QStringLiteral("feePer1kWords"), HiveValue(0.0)},
        {QStringLiteral("isShowSystemTime"), HiveValue(true)},
        {QStringLiteral("isShowWordCount"), HiveValue(true)},
        {QStringLiteral("isShowTodayCodeWordPlan"), HiveValue(true)},
        {QStringLiteral("isShowRealTimeWriteSpeed"), HiveValue(true)},
        {QStringLiteral("CHARACTER_HIGHLIGHT_MODE"), HiveValue(1)},
        {QStringLiteral("fontSizeIndex"), HiveValue(6)},
        {QStringLiteral("rowSpacingIndex"), HiveValue(8)},
        {QStringLiteral("wordSpacingIndex"), HiveValue(1)},
        {QStringLiteral("isFormatIntent"), HiveValue(true)},
        {QStringLiteral("emptyRowCountIndex"), HiveValue(0)},
        {QStringLiteral("isAdaptiveEditorScroll"), HiveValue(true)},
        {QStringLiteral("isUseLocalSensitive"), HiveValue(true)},
        {QStringLiteral("editorChromeMode"), HiveValue(QStringLiteral("adaptive"))},
        {QStringLiteral("editorChromeClarity"), HiveValue(0.5)},
        {QStringLiteral("editorBackgroundReveal"), HiveValue(0.5)},
        // The grid-line group with its defaults, and the older key kept in step.
        {QStringLiteral("gridLineConfigVersion"), HiveValue(1)},
        {QStringLiteral("gridLineEnabled"), HiveValue(false)},
        {QStringLiteral("gridLinePattern"), HiveValue(QStringLiteral("shortDash"))},
        {QStringLiteral("gridLineAlignment"), HiveValue(QStringLiteral("rowBottom"))},
        {QStringLiteral("gridLineBold"), HiveValue(false)},
        {QStringLiteral("gridLineColorValue"), HiveValue(QStringLiteral("automatic"))},
        {QStringLiteral("diyGridLineColorList"), HiveValue(QStringList())},
        {QStringLiteral("underlineType"), HiveValue(0)},
        // The caret group with its defaults.
        {QStringLiteral("editorCursorConfigVersion"), HiveValue(1)},
        {QStringLiteral("editorCursorColorMode"), HiveValue(QStringLiteral("system"))},
        {QStringLiteral("editorCursorColorValue"), HiveValue(QString())},
        {QStringLiteral("editorCursorStroke"), HiveValue(QStringLiteral("standard"))},
        {QStringLiteral("editorCursorHeightScale"), HiveValue(QStringLiteral("full"))},
        {QStringLiteral("editorCursorCorner"), HiveValue(QStringLiteral("system"))},
        {QStringLiteral("editorCursorBlink"), HiveValue(QStringLiteral("system"))},
    };
}

// Derives a case's expected writes from those of a first start. Keys the load leaves alone are
// taken out, keys it writes with another value go into plus. With nothing removed and plus holding
// emptyRowCountIndex = 4, the keys are those of a first start, with 4 in place of 0.
QMap<QString, HiveValue> firstStartWritesWithout(const QStringList &keys, const QMap<QString, HiveValue> &plus = {})
{
    auto out = firstStartWrites();
    // Removing a key the map does not hold does nothing, so a misspelt key passes here and shows
    // up later as a difference in the written keys.
    for (const auto &key : keys) out.remove(key);
    // insert() replaces an existing entry and runs after the removals, so a key named in both
    // arguments ends up with the value from plus.
    for (auto it = plus.constBegin(); it != plus.constEnd(); ++it) out.insert(it.key(), it.value());
    return out;
}

// One row of the load table. The fixture is in the store before the load, check looks at the
// members after it, and written is the exact difference the load makes to the store. A value
// limited in memory but left as it was in the store shows in check and not in written.
struct LoadCase {
    const char *name;
    QMap<QString, HiveValue> fixture;
    std::function<void(const EditorConfigLogic &)> check;
    QMap<QString, HiveValue> written;
    // Number of warnings about a stored value of the wrong type. A number out of range has the
    // right type and adds none.
    int typeWarnings = 0;
};

class EditorConfigLoad : public EditorConfigTest {};

// Runs a full load per row and compares both results: the members and the changed keys. A default
// that is no longer written, or a limited value that suddenly is, fails here even when the members
// are right.
TEST_F(EditorConfigLoad, FixtureStoresGiveTheirMembersAndWriteExactlyTheListedKeys)
{
    // In this table emptyRowCountIndex is the one limited value that is stored again: 9 becomes 4
    // in the store too. An enterChapterLocationIndex of 5 reads as 2, but the store keeps the 5.
    const QList<LoadCase> cases = {
        {"empty store",
         {},
         [](const EditorConfigLogic &c) {
             // This default is not among the expected writes: the member has a value although the
             // load stores no such key.
             EXPECT_FALSE(c.isScreenAlwaysOn());
             EXPECT_TRUE(c.isJumpToRecentChapter());
             EXPECT_FALSE(c.isCompletePunctuation());
             EXPECT_EQ(c.enterChapterLocationIndex(), 0);
             EXPECT_FALSE(c.isEnableKeyboardSound());
             // The load takes this default from the sound player's list of names; a later test
             // puts another name first.
             EXPECT_EQ(c.keyboardSoundSetName(), QStringLiteral("钢琴"));
             EXPECT_EQ(c.keyboardSoundVolume(), 1.0);
             EXPECT_EQ(c.keyboardSoundPlaybackRate(), 1.0);
             EXPECT_EQ(c.feePer1kWords(), 0.0);
             // Four switches share one check, so a failure does not tell which of them was off.
             EXPECT_TRUE(c.isShowSystemTime() && c.isShowWordCount() && c.isShowTodayCodeWordPlan()
                         && c.isShowRealTimeWriteSpeed());
             EXPECT_FALSE(c.isEnableFishingReminder() || c.isShowQuickInput() || c.isHideBottomToolBar());
             EXPECT_EQ(c.characterHighlightModeIndex(), 1);
             EXPECT_FALSE(c.isChapterFontBold());
             EXPECT_EQ(c.fontColorIndex(), 0);
             EXPECT_FALSE(c.isFontUseDIYColor());
             EXPECT_TRUE(c.diyFontColorList().isEmpty());
             // The member holds 9 before loading, as the group order test shows, so a 6 proves
             // that the load set the default.
             EXPECT_EQ(c.fontSizeIndex(), 6);
             EXPECT_EQ(c.rowSpacingIndex(), 8);
             EXPECT_EQ(c.wordSpacingIndex(), 1);
             EXPECT_TRUE(c.isFormatIntent());
             EXPECT_EQ(c.emptyRowCountIndex(), 0);
             EXPECT_FALSE(c.isFormatRemoveSpace());
             EXPECT_EQ(c.horizontalMarginIndex(), 0);
             EXPECT_TRUE(c.isAdaptiveEditorScroll());
             EXPECT_EQ(c.bottomMarginIndex(), 0);
             EXPECT_FALSE(c.isSensitiveHighlight());
             EXPECT_TRUE(c.isUseLocalSensitive());
             EXPECT_FALSE(c.isUseNovelPlatformSensitive() || c.isUseDiySensitive() || c.isUseCloudSensitive());
             EXPECT_TRUE(c.diySensitiveList()->isEmpty());
             // The text the defaults give: 17 px at 1.8 × line height with 1.1 px letter
             // spacing, 20 px at the sides and below, empty lines kept as typed.
             EXPECT_EQ(c.bodyFontPixelSize(), 17);
             // Index 0 gives 1.0 and index 30 gives 4.0, which fits a tenth per step: 1.0 + 8 ×
             // 0.1 = 1.8. The comparison allows for the rounding of such sums.
             EXPECT_DOUBLE_EQ(c.rowSpacingFactor(), 1.8);
             EXPECT_DOUBLE_EQ(c.wordSpacingPixels(), 1.1);
             EXPECT_DOUBLE_EQ(c.horizontalPadding(1200), 20.0);
             EXPECT_DOUBLE_EQ(c.bottomPadding(800), 20.0);
             // Index 0 reads as -1 and index 4 as 3, so the result is one below the index, and -1
             // is a marker rather than a number of rows.
             EXPECT_EQ(c.emptyRowCount(), -1);
         },
         firstStartWrites()},
        {"legacy empty-row index 7 only",
         {{QStringLiteral("_emptyRowCountIndex"), HiveValue(7)}},
         [](const EditorConfigLogic &c) { EXPECT_EQ(c.emptyRowCountIndex(), 4); },
         firstStartWritesWithout({}, {{QStringLiteral("emptyRowCountIndex"), HiveValue(4)}})},
        {"legacy key ignored when the new one exists",
         {{QStringLiteral("emptyRowCountIndex"), HiveValue(2)}, {QStringLiteral("_emptyRowCountIndex"), HiveValue(3)}},
         [](const EditorConfigLogic &c) { EXPECT_EQ(c.emptyRowCountIndex(), 2); },
         firstStartWritesWithout({QStringLiteral("emptyRowCountIndex")})},
        {"empty-row index 9 is written back clamped",
         {{QStringLiteral("emptyRowCountIndex"), HiveValue(9)}},
         [](const EditorConfigLogic &c) { EXPECT_EQ(c.emptyRowCountIndex(), 4); },
         firstStartWritesWithout({}, {{QStringLiteral("emptyRowCountIndex"), HiveValue(4)}})},
        {"chapter position 5",
         {{QStringLiteral("enterChapterLocationIndex"), HiveValue(5)}},
         [](const EditorConfigLogic &c) { EXPECT_EQ(c.enterChapterLocationIndex(), 2); },
         firstStartWrites()},
        {"character highlight mode 7",
         {{QStringLiteral("CHARACTER_HIGHLIGHT_MODE"), HiveValue(7)}},
         [](const EditorConfigLogic &c) { EXPECT_EQ(c.characterHighlightModeIndex(), 3); },
         firstStartWritesWithout({QStringLiteral("CHARACTER_HIGHLIGHT_MODE")})},
        {"character highlight mode -2",
         {{QStringLiteral("CHARACTER_HIGHLIGHT_MODE"), HiveValue(-2)}},
         [](const EditorConfigLogic &c) { EXPECT_EQ(c.characterHighlightModeIndex(), 0); },
         firstStartWritesWithout({QStringLiteral("CHARACTER_HIGHLIGHT_MODE")})},
        {"font size index 40 and other indexes past their tables",
         {{QStringLiteral("fontSizeIndex"), HiveValue(40)},
          {QStringLiteral("rowSpacingIndex"), HiveValue(31)},
          {QStringLiteral("wordSpacingIndex"), HiveValue(-4)},
          {QStringLiteral("horizontalMarginIndex"), HiveValue(50)},
          {QStringLiteral("bottomMarginIndex"), HiveValue(qint64(1) << 40)},
          {QStringLiteral("fontColorIndex"), HiveValue(99)}},
         [](const EditorConfigLogic &c) {
             // The last index of the size table is 29, so the stored 40 is limited to it. The
             // store keeps its 40, which is why this key is taken out of the row's expected
             // writes.
             EXPECT_EQ(c.fontSizeIndex(), 29);
             // This 40 is the pixel size at index 29 and has nothing to do with the stored index
             // 40.
             EXPECT_EQ(c.bodyFontPixelSize(), 40);
             EXPECT_EQ(c.rowSpacingIndex(), 30);
             // A negative index goes to the first entry, not to the default index 1.
             EXPECT_EQ(c.wordSpacingIndex(), 0);
             EXPECT_EQ(c.horizontalMarginIndex(), 49);
             // The stored number is 2 to the power of 40, more than a 32-bit int holds. Its low 32
             // bits are zero, so cutting it to an int before limiting it would give index 0. The
             // 80 proves that the limit is applied to the wide value.
             EXPECT_EQ(c.bottomMarginIndex(), 80);
             // The own-colour switch is off in this row, so the index is limited to the presets,
             // which end at 13. The row with stored choices has the switch on, and there the index
             // is left alone.
             EXPECT_EQ(c.fontColorIndex(), 13);
         },
         firstStartWritesWithout({QStringLiteral("fontSizeIndex"), QStringLiteral("rowSpacingIndex"),
                                  QStringLiteral("wordSpacingIndex")})},
        {"a text under isShowWordCount",
         {{QStringLiteral("isShowWordCount"), HiveValue(QStringLiteral("yes"))}},
         [](const EditorConfigLogic &c) { EXPECT_TRUE(c.isShowWordCount()); },
         firstStartWritesWithout({QStringLiteral("isShowWordCount")}), 1},
        {"volume stored as an int",
         {{QStringLiteral("keyboardSoundVolume"), HiveValue(0)}, {QStringLiteral("feePer1kWords"), HiveValue(12)}},
         [](const EditorConfigLogic &c) {
             // 0 differs from the default 1.0, so this shows that the stored int was taken as a
             // number. The row expects no type warning for it.
             EXPECT_EQ(c.keyboardSoundVolume(), 0.0);
             EXPECT_EQ(c.feePer1kWords(), 12.0);
         },
         firstStartWritesWithout({QStringLiteral("keyboardSoundVolume"), QStringLiteral("feePer1kWords")})},
        {"odd numbers: a NaN fee, a loud volume, a text volume",
         {{QStringLiteral("feePer1kWords"), HiveValue(std::numeric_limits<double>::quiet_NaN())},
          {QStringLiteral("keyboardSoundVolume"), HiveValue(1.7)},
          {QStringLiteral("keyboardSoundPlaybackRate"), HiveValue(QStringLiteral("fast"))}},
         [](const EditorConfigLogic &c) {
             // NaN is unequal to any number, itself included, so this check would fail if it
             // reached the member.
             EXPECT_EQ(c.feePer1kWords(), 0.0);
             EXPECT_EQ(c.keyboardSoundVolume(), 1.0);
             // The text is the one value of the wrong type in this row and accounts for the single
             // warning. NaN and 1.7 are doubles and are mended without one.
             EXPECT_EQ(c.keyboardSoundPlaybackRate(), 1.0);
         },
         firstStartWritesWithout({QStringLiteral("feePer1kWords"), QStringLiteral("keyboardSoundVolume"),
                                  QStringLiteral("keyboardSoundPlaybackRate")}),
         1},
        {"a negative fee",
         {{QStringLiteral("feePer1kWords"), HiveValue(-3.5)}},
         [](const EditorConfigLogic &c) { EXPECT_EQ(c.feePer1kWords(), 0.0); },
         firstStartWritesWithout({QStringLiteral("feePer1kWords")})},
        {"stored choices are kept",
         {{QStringLiteral("isScreenAlwaysOn"), HiveValue(true)},
          {QStringLiteral("isJumpToRecentChapter"), HiveValue(false)},
          {QStringLiteral("isEnableFishingReminder"), HiveValue(true)},
          {QStringLiteral("keyboardSoundSetName"), HiveValue(QStringLiteral("水滴"))},
          {QStringLiteral("isFontUseDIYColor"), HiveValue(true)},
          {QStringLiteral("fontColorIndex"), HiveValue(5)},
          {QStringLiteral("diyFontColorList"), HiveValue(QStringList{QStringLiteral("0xff112233")})},
          {QStringLiteral("isUseLocalSensitive"), HiveValue(false)},
          {QStringLiteral("diySensitiveList"), HiveValue(QStringList{QStringLiteral("甲"), QStringLiteral("乙")})}},
         [](const EditorConfigLogic &c) {
             // The stored values of this row differ from the defaults, so a load that ignored the
             // store would fail. Three of them belong to keys a first start writes, and those
             // three are removed from the expected writes.
             EXPECT_TRUE(c.isScreenAlwaysOn());
             EXPECT_FALSE(c.isJumpToRecentChapter());
             EXPECT_TRUE(c.isEnableFishingReminder());
             // The player has this set, so the name stays. A name it does not have would be
             // replaced, as a test further down shows.
             EXPECT_EQ(c.keyboardSoundSetName(), QStringLiteral("水滴"));
             // An own-colour index past the own list is kept for when the list is mended.
             EXPECT_EQ(c.fontColorIndex(), 5);
             EXPECT_EQ(c.diyFontColorList(), QStringList{QStringLiteral("0xff112233")});
             EXPECT_FALSE(c.isUseLocalSensitive());
             EXPECT_EQ(*c.diySensitiveList(), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
         },
         firstStartWritesWithout({QStringLiteral("isJumpToRecentChapter"), QStringLiteral("keyboardSoundSetName"),
                                  QStringLiteral("isUseLocalSensitive")})},
    };

    for (const LoadCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Has to exist before onInit() to catch the warnings of the load. A new one per row keeps
        // the count to that row.
        LogLines logs;
        seedStore(c.fixture);
        // Taken after seeding, so the fixture's own entries do not count as written by the load.
        const auto before = storeContents();
        // A new fake per row, because the keep-awake check below expects its list to hold exactly
        // one call.
        neighbours = std::make_shared<FakeNeighbours>();
        auto config = std::make_shared<EditorConfigLogic>(neighbours);
        // The controller is built without being registered, so the test calls onInit() and
        // onClose() itself.
        config->onInit();
        // Store writes are finished on a writer thread. Without this wait the comparison could run
        // before they are done.
        await(HiveUtil::flush());
        c.check(*config);
        const auto written = writtenBetween(before, storeContents());
        // Map keys come out sorted, so this compares which keys were written and not the order of
        // the writes.
        EXPECT_EQ(written.keys(), c.written.keys()) << describe(written);
        // Values are compared as text. An expected key that was not written reads as <absent>,
        // which makes the failure message clear.
        for (auto it = c.written.constBegin(); it != c.written.constEnd(); ++it)
            EXPECT_EQ(describe(written.value(it.key(), HiveValue(QStringLiteral("<absent>")))), describe(it.value()))
                << it.key().toStdString();
        EXPECT_EQ(logs.matching(QStringLiteral("warn"), QStringLiteral("编辑器设置类型不符")).size(), c.typeWarnings);
        // The keep-awake lock follows the stored switch at once, on or off.
        EXPECT_EQ(neighbours->keepAwake, QList<bool>{config->isScreenAlwaysOn()});

        // The next case starts from an empty store again.
        config->onClose();
        HiveUtil hive;
        // Keys left behind would look like stored choices to the next row and drop out of its
        // writes.
        for (const QString &key : hive.keysWithPrefix(QString())) hive.remove(key);
        await(HiveUtil::flush());
    }
}

// A start on a store that an earlier start has filled must leave it alone. Two checks are needed:
// the statement count catches an equal value written again, and the comparison of contents catches
// a changed one.
TEST_F(EditorConfigLoad, ASecondStartWritesNothing)
{
    start();
    logic->onClose();
    Get::removeAll();
    const auto before = storeContents();
    // Uses the same neighbours as the first start, so the stored sound set is still in the
    // player's list and needs no replacing.
    auto again = std::make_shared<EditorConfigLogic>(neighbours);
    EXPECT_EQ(diskStatementsOf([&] { again->onInit(); }), 0u);
    EXPECT_TRUE(writtenBetween(before, storeContents()).isEmpty());
}

TEST_F(EditorConfigLoad, TheDefaultSoundSetIsTheFirstNameOfTheSoundPlayer)
{
    // Set before start(), because the load picks the default from this list. 钢琴 comes second here,
    // so a fixed default name would fail the test.
    neighbours->soundSetNames = {QStringLiteral("泉水"), QStringLiteral("钢琴")};
    start();
    EXPECT_EQ(logic->keyboardSoundSetName(), QStringLiteral("泉水"));
    EXPECT_EQ(HiveUtil().getString(QStringLiteral("keyboardSoundSetName")), QStringLiteral("泉水"));
}

TEST_F(EditorConfigLoad, AStoredSoundSetThePlayerDoesNotHaveBecomesItsFirstAndIsStored)
{
    // A set an earlier release had: the player sounds its first set, and so do the
    // settings from now on.
    seedStore({{QStringLiteral("keyboardSoundSetName"), HiveValue(QStringLiteral("旧版音效"))},
               {QStringLiteral("isEnableKeyboardSound"), HiveValue(true)}});
    start();
    // The load checks the stored name against the player's list and takes the first name when it
    // is not there.
    EXPECT_EQ(logic->keyboardSoundSetName(), QStringLiteral("钢琴"));
    await(HiveUtil::flush());
    // The replacement is stored as well, unlike a font size index out of range, which is limited
    // in memory while the store keeps it.
    EXPECT_EQ(HiveUtil().getString(QStringLiteral("keyboardSoundSetName")), QStringLiteral("钢琴"));
}

// Works out the load order from what a hook in each of seven groups can see. The hooks are static
// and apply to controllers made later, so they are installed before start() and cleared after it.
TEST_F(EditorConfigLoad, LaterGroupsLoadAtTheirFixedPlaces)
{
    // Each group records which of the neighbouring core keys were already loaded when
    // its turn came: the stored values differ from the values before loading.
    QStringList seen;
    // Returns a load hook for one group. The name is copied into the hook, but seen is held by
    // reference, so the hooks must be gone before this test returns.
    auto probe = [&seen](const char *name) {
        return [&seen, name](EditorConfigLogic &c) {
            // Each arg() fills the lowest marker still open, so the calls must stay in the order
            // of %1 to %9.
            seen << QStringLiteral("%1 screen=%2 jump=%3 mode=%4 bold=%5 size=%6 bottom=%7 highlight=%8 cloud=%9")
                        .arg(QLatin1String(name))
                        .arg(int(c.isScreenAlwaysOn()))
                        .arg(int(c.isJumpToRecentChapter()))
                        .arg(c.characterHighlightModeIndex())
                        .arg(int(c.isChapterFontBold()))
                        .arg(c.fontSizeIndex())
                        .arg(c.bottomMarginIndex())
                        .arg(int(c.isSensitiveHighlight()))
                        .arg(c.cloudSensitiveList().size());
        };
    };
    using Group = EditorConfigLogic::ConfigGroup;
    const QList<std::pair<Group, const char *>> groups = {
        {Group::typingEffect, "typingEffect"}, {Group::gridLines, "gridLines"},
        {Group::highlights, "highlights"},     {Group::cursor, "cursor"},
        {Group::backgrounds, "backgrounds"},   {Group::chromePalette, "chromePalette"},
        {Group::ownedCloudBackgrounds, "ownedCloudBackgrounds"},
    };
    for (const auto &[group, name] : groups) EditorConfigLogic::installGroup(group, {probe(name), {}, {}});

    // The same id, 7, owns the cached cloud words in the fixture below. Signing in comes before
    // the load that reads them.
    neighbours->signIn(7);
    start({{QStringLiteral("isScreenAlwaysOn"), HiveValue(true)},
           {QStringLiteral("isJumpToRecentChapter"), HiveValue(true)},
           {QStringLiteral("CHARACTER_HIGHLIGHT_MODE"), HiveValue(3)},
           {QStringLiteral("isChapterFontBold"), HiveValue(true)},
           {QStringLiteral("fontSizeIndex"), HiveValue(20)},
           {QStringLiteral("bottomMarginIndex"), HiveValue(30)},
           {QStringLiteral("isSensitiveHighlight"), HiveValue(true)},
           {QStringLiteral("editorCloudSensitiveCacheV1"),
            HiveValue(QStringLiteral(R"({"ownerId":7,"enabled":true,"limit":5,"items":[{"id":1,"word":"甲","updatedAt":""}]})"))}});
    // An empty entry takes the hook out again; otherwise a controller started by a later test
    // would write to a list that is gone.
    for (const auto &[group, name] : groups) EditorConfigLogic::installGroup(group, {});

    // typingEffect runs between the screen and jump keys, cursor after mode and bold but before
    // size, and ownedCloudBackgrounds after the sensitive highlight. gridLines and highlights see
    // the same state, as do backgrounds and chromePalette, so for those pairs the order of the
    // lines is the proof.
    EXPECT_EQ(seen, (QStringList{
                        "typingEffect screen=1 jump=0 mode=1 bold=0 size=9 bottom=0 highlight=0 cloud=0",
                        "gridLines screen=1 jump=1 mode=1 bold=0 size=9 bottom=0 highlight=0 cloud=0",
                        "highlights screen=1 jump=1 mode=1 bold=0 size=9 bottom=0 highlight=0 cloud=0",
                        "cursor screen=1 jump=1 mode=3 bold=1 size=9 bottom=0 highlight=0 cloud=0",
                        "backgrounds screen=1 jump=1 mode=3 bold=1 size=20 bottom=30 highlight=0 cloud=0",
                        "chromePalette screen=1 jump=1 mode=3 bold=1 size=20 bottom=30 highlight=0 cloud=0",
                        "ownedCloudBackgrounds screen=1 jump=1 mode=3 bold=1 size=20 bottom=30 highlight=1 cloud=0",
                    }));
    // The cloud words came in after the last group, whose line still shows cloud=0.
    EXPECT_EQ(logic->cloudSensitiveList().size(), 1);
}

TEST_F(EditorConfigLoad, GroupHooksRunAfterTheFirstFrameAndAfterAccountEvents)
{
    QStringList calls;
    using Group = EditorConfigLogic::ConfigGroup;
    // The three hooks are, in order, for the load, for account events and for the time after the
    // first frame. The first stays empty here.
    EditorConfigLogic::installGroup(Group::backgrounds,
                                    {{}, [&](EditorConfigLogic &) { calls << "backgrounds account"; },
                                     [&](EditorConfigLogic &) { calls << "backgrounds ready"; }});
    EditorConfigLogic::installGroup(Group::chromePalette,
                                    {{}, [&](EditorConfigLogic &) { calls << "palette account"; },
                                     [&](EditorConfigLogic &) { calls << "palette ready"; }});
    start();
    // Connected after start(), so announcements made while loading stay out of the list.
    QObject::connect(logic.get(), &EditorConfigLogic::changed, [&] { calls << "changed"; });
    EXPECT_TRUE(calls.isEmpty());
    // Runs the work that start() put off. The ready hooks run backgrounds first and bring no
    // "changed" with them.
    time->runPending();
    EXPECT_EQ(calls, (QStringList{"backgrounds ready", "palette ready"}));

    calls.clear();
    eventBus.fire(UserInfoUpdatedEvent{});
    // The account hooks run palette first, the reverse of the ready hooks, so using one order for
    // both would break one of the two checks.
    time->runPending();
    // Observers first, then the palette is dropped and the sampled colour refreshed.
    EXPECT_EQ(calls, (QStringList{"changed", "palette account", "backgrounds account"}));
    // The hooks refer to the local list and would outlive it, so both groups are cleared here.
    EditorConfigLogic::installGroup(Group::backgrounds, {});
    EditorConfigLogic::installGroup(Group::chromePalette, {});
}

// Runs the single step named globalLogic instead of the whole start-up. The store is opened by
// hand first, since the step loads settings from it.
TEST_F(EditorConfigLoad, TheStartUpStepRegistersTheOneControllerOnce)
{
    await(HiveUtil::init());
    QWidget window;
    appmain::Startup startup(&window);
    auto &steps = startup.steps();
    auto it = std::find_if(steps.begin(), steps.end(), [](const auto &s) { return s.name == QStringLiteral("globalLogic"); });
    // Ends the test here when the step is not found, because calling run() through the end
    // iterator is undefined.
    ASSERT_NE(it, steps.end());
    await(it->run());
    ASSERT_TRUE(Get::isRegistered<EditorConfigLogic>());
    const auto registered = Get::find<EditorConfigLogic>();
    EXPECT_TRUE(registered->isLoaded());
    // This key is among the writes of a first start, so its presence shows that the step really
    // loaded the settings and did not just create the controller.
    EXPECT_TRUE(HiveUtil().containsKey(QStringLiteral("fontSizeIndex")));
    // Registering again keeps the first instance.
    EXPECT_EQ(EditorConfigLogic::registerGlobal(neighbours), registered);
}

} // namespace
