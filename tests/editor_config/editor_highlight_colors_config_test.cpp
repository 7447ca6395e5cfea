// The custom colour lists of the current-line band and the dialogue highlight, and the
// summary the settings panel shows for the writing aids.

#include "editor_config_test_support.h"

#include "utils/color_util.h"

#include <QSignalSpy>

using namespace editorconfigtest;

namespace {

class EditorHighlightColorLists : public EditorConfigTest {};

// A missing key and a value of another type both come back as an empty list. The pointer from
// get_if points into the local value, which therefore has to outlive the copy made in the return.
QStringList storedList(const char *key)
{
    const auto value = HiveUtil().value(QString::fromLatin1(key));
    const auto *list = value ? std::get_if<QStringList>(&value->storage()) : nullptr;
    return list ? *list : QStringList();
}

// The line and the dialogue lists behave alike: each case runs on both.
struct HighlightListKind {
    const char *name;
    const char *listKey;
    const char *valueKey;
    // Member pointers let one test body drive either list; they are called on the controller as
    // (c.*kind.add)(colour).
    void (EditorConfigLogic::*add)(const QColor &);
    void (EditorConfigLogic::*remove)(int);
    QStringList (EditorConfigLogic::*list)() const;
    const QString &(EditorConfigLogic::*value)() const;
};

const HighlightListKind kHighlightListKinds[] = {
    {"line", "diyEditorLineHighlightColorList", "editorLineHighlightColorValue",
     &EditorConfigLogic::addDiyEditorLineHighlightColor, &EditorConfigLogic::removeDiyEditorLineHighlightColor,
     &EditorConfigLogic::diyEditorLineHighlightColorList, &EditorConfigLogic::editorLineHighlightColorValue},
    {"dialogue", "diyEditorDialogueHighlightColorList", "editorDialogueHighlightColorValue",
     &EditorConfigLogic::addDiyEditorDialogueHighlightColor, &EditorConfigLogic::removeDiyEditorDialogueHighlightColor,
     &EditorConfigLogic::diyEditorDialogueHighlightColorList, &EditorConfigLogic::editorDialogueHighlightColorValue},
};

TEST_F(EditorHighlightColorLists, AddingAndRemovingKeepPresetsAndTheSelection)
{
    // Both kinds run on this one controller without a restart, so work on the line list comes
    // before the dialogue checks and must not disturb them.
    start();
    const QString firstPreset = EditorHighlightColors::presets().first();
    // fromRgba keeps the alpha of the parsed number, whereas constructing a QColor from the same
    // number would make it opaque and might no longer match the preset. The dereference relies on
    // the first preset being readable.
    const QColor presetColor = QColor::fromRgba(*EditorHighlightColors::parseColorInt(firstPreset));
    for (const HighlightListKind &kind : kHighlightListKinds) {
        SCOPED_TRACE(kind.name);
        EditorConfigLogic &c = *logic;
        // The spies are created anew for each kind, so the exact counts of 1 below hold for the
        // second kind too.
        QSignalSpy revisions(&c, &EditorConfigLogic::highlightRevisionChanged);
        QSignalSpy changed(&c, &EditorConfigLogic::changed);

        // A custom colour is appended in lower case and selected; each change raises the
        // revision exactly once and is announced once.
        (c.*kind.add)(QColor(0x12, 0xAB, 0xCD));
        // QColor's alpha defaults to 255, so the bytes 12, AB and CD become 0xff12abcd.
        EXPECT_EQ((c.*kind.list)(), QStringList{QStringLiteral("0xff12abcd")});
        EXPECT_EQ((c.*kind.value)(), QStringLiteral("0xff12abcd"));
        EXPECT_EQ(revisions.count(), 1);
        EXPECT_EQ(changed.count(), 1);
        await(HiveUtil::flush());
        // The getters above show the state in memory; this reads the list back from the store
        // under its own key.
        EXPECT_EQ(storedList(kind.listKey), QStringList{QStringLiteral("0xff12abcd")});

        // The same colour again does not repeat it.
        (c.*kind.add)(QColor(0x12, 0xAB, 0xCD));
        EXPECT_EQ((c.*kind.list)().size(), 1);

        // A preset's colour selects the preset and leaves the list alone.
        (c.*kind.add)(presetColor);
        EXPECT_EQ((c.*kind.list)().size(), 1);
        // The selection must equal the preset's own text, not a newly formatted version of the
        // colour.
        EXPECT_EQ((c.*kind.value)(), firstPreset);

        // Removing an unselected entry keeps the selection; an index outside does nothing.
        (c.*kind.add)(QColor(0, 0, 255));
        ASSERT_EQ((c.*kind.list)().size(), 2);
        // With two entries the valid indexes are 0 and 1, so 2 is the first one past the end and
        // -1 lies before the start. Comparing with the count taken here shows that neither call
        // raises the revision.
        const int before = int(revisions.count());
        (c.*kind.remove)(2);
        (c.*kind.remove)(-1);
        EXPECT_EQ(revisions.count(), before);
        (c.*kind.remove)(0);
        // The list was 0xff12abcd, 0xff0000ff with the second selected. Removing index 0 moves the
        // selected entry from position 1 to 0, yet the selection stays on it because it is held as
        // colour text, not as a position.
        EXPECT_EQ((c.*kind.list)(), QStringList{QStringLiteral("0xff0000ff")});
        EXPECT_EQ((c.*kind.value)(), QStringLiteral("0xff0000ff"));
        // Removing the selected one goes back to "automatic".
        (c.*kind.remove)(0);
        EXPECT_TRUE((c.*kind.list)().isEmpty());
        EXPECT_EQ((c.*kind.value)(), QStringLiteral("automatic"));
        await(HiveUtil::flush());
        // The fallback must also reach the store, or the next start could select a colour that is
        // no longer in the list.
        EXPECT_EQ(HiveUtil().getString(QString::fromLatin1(kind.valueKey)), QStringLiteral("automatic"));
    }
}

TEST_F(EditorHighlightColorLists, TheSummaryCountsTheFourAids)
{
    start();
    EditorConfigLogic &c = *logic;
    // The steps build on each other and depend on their order: none resets the controller. From
    // all off, two aids are switched on, then two more make four, and switching the band off
    // leaves three.
    const struct {
        const char *name;
        std::function<void(EditorConfigLogic &)> set;
        QString summary;
    } cases[] = {
        {"all off",
         [](EditorConfigLogic &c) {
             c.setEditorFocusMode(EditorFocusMode::off);
             c.setEditorLineHighlightMode(EditorLineHighlightMode::off);
             c.setEditorDialogueHighlightMode(EditorDialogueHighlightMode::off);
             c.setCharacterHighlightModeIndex(0);
         },
         QStringLiteral("全部关闭")},
        {"dialogue and character names",
         [](EditorConfigLogic &c) {
             c.setEditorDialogueHighlightMode(EditorDialogueHighlightMode::content);
             c.setCharacterHighlightModeIndex(2);
         },
         QStringLiteral("2 项已开启")},
        {"all four",
         [](EditorConfigLogic &c) {
             c.setEditorFocusMode(EditorFocusMode::sentence);
             c.setEditorLineHighlightMode(EditorLineHighlightMode::textLine);
         },
         QStringLiteral("4 项已开启")},
        {"the band off again",
         [](EditorConfigLogic &c) { c.setEditorLineHighlightMode(EditorLineHighlightMode::off); },
         QStringLiteral("3 项已开启")},
    };
    // Checked before the first step, since that step switches character names off.
    EXPECT_EQ(c.editorHighlightSummary(), QStringLiteral("1 项已开启")) << "a first start shows character names";
    for (const auto &step : cases) {
        step.set(c);
        EXPECT_EQ(c.editorHighlightSummary(), step.summary) << step.name;
    }
}

} // namespace
