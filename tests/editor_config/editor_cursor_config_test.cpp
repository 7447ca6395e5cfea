// The caret choices: loading the versioned group, the setters, the summary and the rules
// that turn the choices into caret properties.

#include "editor_config_test_support.h"

#include "pages/book/appearance/editor_cursor_config.h"
#include "utils/color_util.h"

#include <QSignalSpy>

using namespace editorconfigtest;
using testenv::await;

namespace {

class EditorCursorConfig : public EditorConfigTest {};

// Builds all seven keys of the versioned group, so a row can vary one choice without leaving
// another key out. The default version 1 is the one the load test expects to be kept; passing 2
// makes the group count as foreign.
QMap<QString, HiveValue> cursorGroup(const QString &mode, const QString &color, const QString &stroke,
                                     const QString &height, const QString &corner, const QString &blink, qint64 version = 1)
{
    return {{QStringLiteral("editorCursorConfigVersion"), HiveValue(version)},
            {QStringLiteral("editorCursorColorMode"), HiveValue(mode)},
            {QStringLiteral("editorCursorColorValue"), HiveValue(color)},
            {QStringLiteral("editorCursorStroke"), HiveValue(stroke)},
            {QStringLiteral("editorCursorHeightScale"), HiveValue(height)},
            {QStringLiteral("editorCursorCorner"), HiveValue(corner)},
            {QStringLiteral("editorCursorBlink"), HiveValue(blink)}};
}

QString storedText(const char *key)
{
    return HiveUtil().getString(QString::fromLatin1(key));
}

TEST_F(EditorCursorConfig, StoredGroupsLoadWithTheirFallbacks)
{
    // Each row pairs what the store holds before the load with both what the controller shows and
    // what the store holds afterwards. The two can differ: the mode "rainbow" is shown as the
    // system default, yet "rainbow" stays stored. With version 2 the stored text itself is
    // replaced, so "bold" becomes "standard".
    const struct {
        const char *name;
        QMap<QString, HiveValue> fixture;
        QString summary;
        EditorCursorCorner corner;
        EditorCursorBlink blink;
        QString storedMode; // what the store holds after the load
        QString storedStroke;
    } cases[] = {
        {"no keys", {}, "标准 · 100% · 系统默认", EditorCursorCorner::system, EditorCursorBlink::system, "system", "standard"},
        {"a full group",
         cursorGroup("followText", "", "thin", "oneAndQuarter", "rounded", "fade"),
         "细线 · 125% · 跟随正文", EditorCursorCorner::rounded, EditorCursorBlink::fade, "followText", "thin"},
        {"another version is replaced by the defaults",
         cursorGroup("followText", "", "bold", "half", "square", "step", 2),
         "标准 · 100% · 系统默认", EditorCursorCorner::system, EditorCursorBlink::system, "system", "standard"},
        {"unknown and empty names",
         cursorGroup("rainbow", "", "heavy", "", "Square", ""),
         "标准 · 100% · 系统默认", EditorCursorCorner::system, EditorCursorBlink::system, "rainbow", "heavy"},
        {"custom without a readable colour shows as system; the store keeps its text",
         cursorGroup("custom", "", "bold", "half", "square", "step"),
         "粗线 · 50% · 系统默认", EditorCursorCorner::square, EditorCursorBlink::step, "custom", "bold"},
        {"custom with its colour",
         cursorGroup("custom", "0xffff0000", "standard", "threeQuarters", "system", "system"),
         "标准 · 75% · 自定义", EditorCursorCorner::system, EditorCursorBlink::system, "custom", "standard"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start(c.fixture);
        EXPECT_EQ(logic->editorCursorSummary(), c.summary);
        EXPECT_EQ(logic->editorCursorCorner(), c.corner);
        EXPECT_EQ(logic->editorCursorBlink(), c.blink);
        // Version 1 is expected after each load, including the row without keys and the one seeded
        // with version 2, so the load has to write the version itself.
        EXPECT_EQ(HiveUtil().getInt(QStringLiteral("editorCursorConfigVersion")), 1);
        EXPECT_EQ(storedText("editorCursorColorMode"), c.storedMode);
        EXPECT_EQ(storedText("editorCursorStroke"), c.storedStroke);

        // seedStore() adds keys but removes none, and registerGlobal() registers a controller for
        // each row. Closing it, dropping the registrations and removing the stored keys keeps one
        // row's state out of the next; the flush finishes the removals before new values are
        // seeded.
        logic->onClose();
        Get::removeAll();
        HiveUtil hive;
        for (const QString &key : hive.keysWithPrefix(QString())) hive.remove(key);
        await(HiveUtil::flush());
    }
}

TEST_F(EditorCursorConfig, SettersSaveOnlyRealChangesAndResetClearsTheCustomColour)
{
    start();
    // The spy is attached after start(), so signals sent during the load are not counted.
    QSignalSpy changed(logic.get(), &EditorConfigLogic::changed);

    // These three values are already in force after a load without keys, so the setters have
    // nothing to change and must stay silent.
    logic->setEditorCursorStroke(EditorCursorStroke::standard);
    logic->setEditorCursorBlink(EditorCursorBlink::system);
    logic->setEditorCursorColorMode(EditorCursorColorMode::system);
    EXPECT_EQ(changed.count(), 0);

    // Custom without a colour first takes the font colour.
    logic->setEditorCursorColorMode(EditorCursorColorMode::custom);
    // Mode and colour both change here, yet listeners are to be told once.
    EXPECT_EQ(changed.count(), 1);
    await(HiveUtil::flush());
    EXPECT_EQ(storedText("editorCursorColorValue"), ColorUtil::toHex(logic->currentFontColor()));
    EXPECT_EQ(storedText("editorCursorColorMode"), QStringLiteral("custom"));

    // Leaving custom mode first makes the later mode check meaningful: setting a colour has to
    // switch back to custom on its own.
    logic->setEditorCursorColorMode(EditorCursorColorMode::followText);
    logic->setEditorCursorCustomColor(QColor(255, 0, 0));
    await(HiveUtil::flush());
    // The text puts alpha first: opaque red is ff for alpha followed by ff0000.
    EXPECT_EQ(storedText("editorCursorColorValue"), QStringLiteral("0xffff0000"));
    EXPECT_EQ(logic->editorCursorColorMode(), EditorCursorColorMode::custom);
    EXPECT_EQ(logic->editorCursorColor(), QColor(255, 0, 0));

    // The custom text alone does not make the settings differ from the defaults.
    logic->setEditorCursorColorMode(EditorCursorColorMode::system);
    EXPECT_TRUE(logic->isEditorCursorConfigDefault());
    logic->setEditorCursorCorner(EditorCursorCorner::rounded);
    EXPECT_FALSE(logic->isEditorCursorConfigDefault());

    // The corner is still rounded here, so the reset has a real change to write, and "system" in
    // the store below cannot be a leftover.
    logic->resetEditorCursorConfig();
    await(HiveUtil::flush());
    EXPECT_TRUE(logic->isEditorCursorConfigDefault());
    EXPECT_TRUE(storedText("editorCursorColorValue").isEmpty());
    EXPECT_EQ(storedText("editorCursorCorner"), QStringLiteral("system"));
}

TEST(EditorCursorRules, ChoicesResolveToCaretProperties)
{
    using namespace editor_cursor;
    EXPECT_EQ(resolveCornerRadius(EditorCursorCorner::rounded, strokeWidth(EditorCursorStroke::bold)), 1.5);
    EXPECT_EQ(resolveCornerRadius(EditorCursorCorner::square, 2.0), 0.0);
    // EXPECT_FALSE asks whether a value is present, not whether it is zero. Square resolves to an
    // explicit 0.0, while system resolves to no value at all; callers have to keep the two apart.
    // In the same way full height gives no value rather than 30.0.
    EXPECT_FALSE(resolveCornerRadius(EditorCursorCorner::system, 2.0));
    EXPECT_EQ(resolveHeight(EditorCursorHeightScale::half, 30.0), 15.0);
    EXPECT_FALSE(resolveHeight(EditorCursorHeightScale::full, 30.0));
    // For fade the second argument decides: false lets the opacity animate and true stops it. Step
    // answers false outright, and system gives no answer.
    EXPECT_EQ(opacityAnimates(EditorCursorBlink::fade, false), true);
    EXPECT_EQ(opacityAnimates(EditorCursorBlink::fade, true), false);
    EXPECT_EQ(opacityAnimates(EditorCursorBlink::step, false), false);
    EXPECT_FALSE(opacityAnimates(EditorCursorBlink::system, false));

    // Hexadecimal and decimal texts are both read, and the low 32 bits are kept: 4294901760 equals
    // 0xFFFF0000, -1 wraps to 0xFFFFFFFF, and 0x1ffff0000 loses its leading 1. A bare prefix, a
    // colour name or a leading space gives no colour.
    const struct {
        const char *text;
        std::optional<QRgb> argb;
    } colours[] = {
        {"0xffff0000", 0xFFFF0000u}, {"0X80112233", 0x80112233u}, {"4294901760", 0xFFFF0000u},
        {"-1", 0xFFFFFFFFu},         {"", std::nullopt},         {"0x", std::nullopt},
        {"red", std::nullopt},       {" 0xff000000", std::nullopt}, {"0x1ffff0000", 0xFFFF0000u},
    };
    for (const auto &c : colours) {
        SCOPED_TRACE(c.text);
        const auto parsed = parseCustomColor(QString::fromLatin1(c.text));
        // This has to be an ASSERT: once both sides agree on having a value, the expected one can
        // be dereferenced below.
        ASSERT_EQ(parsed.has_value(), c.argb.has_value());
        if (parsed) {
            // rgba() includes the alpha byte, so the row with 0x80 checks transparency as well.
            EXPECT_EQ(parsed->rgba(), *c.argb);
        }
    }
    // Writing a name and reading it back must return the same value, so a name shared by two
    // listed values, or one that is written but not recognised, fails here.
    for (const auto value : strokes()) EXPECT_EQ(fromStorage<EditorCursorStroke>(storageName(value)), value);
    for (const auto value : heightScales()) EXPECT_EQ(fromStorage<EditorCursorHeightScale>(storageName(value)), value);
}

} // namespace
