// The editor page on screen: every style in both appearances, a marked and filtered
// map, the failed save status, the unavailable state and the empty page.

#include "mind_map_editor_fixture.h"

#include "mind_map_engine/widgets/mind_map_widget.h"
#include "pages/book/mind_maps/editor/book_mind_map_empty_editor_widget.h"

#include <QDir>

using namespace mmtest;

namespace {

// Builds one sample map and photographs the editor page in several states, saving each picture as
// a PNG for a person to look at. Each test stores a map under an id, opens that id, drives the
// page through its logic and controller, and then calls the shoot helper. Few properties are
// asserted, so a change in looks alone fails nothing here. The theme is shared by the whole
// process, unlike the stored maps, so the test that darkens it also puts it back to light.
QString marked(const QString &id, const QString &topic, const QString &markerId, const QString &name)
{
    // The leading comma lets this fragment follow fields already written for the node. Name and id
    // go into the JSON unescaped, so neither may hold a quote or a backslash.
    return node(id, topic,
                QStringLiteral(R"(,"tags":[{"text":"%1","className":"vrek-node-marker:%2"}])").arg(name, markerId));
}

QString storyMap(const QString &style)
{
    return document(
        node(QStringLiteral("root"), QStringLiteral("长安夜行"),
             children({marked(QStringLiteral("a"), QStringLiteral("主角身世"), QStringLiteral("builtin:mainline"),
                              QStringLiteral("主线")),
                       node(QStringLiteral("b"), QStringLiteral("师门旧案"),
                            children({marked(QStringLiteral("b1"), QStringLiteral("玉佩的来历"),
                                             QStringLiteral("builtin:foreshadow"), QStringLiteral("伏笔")),
                                      node(QStringLiteral("b2"), QStringLiteral("第三卷收束"))})),
                       node(QStringLiteral("c"), QStringLiteral("对手"),
                            binding(QStringLiteral("chapter"), QStringLiteral("gone"), QStringLiteral("章节 · 旧章"))),
                       marked(QStringLiteral("d"), QStringLiteral("城南支线"), QStringLiteral("builtin:subplot"),
                              QStringLiteral("支线"))})),
        style);
}

class MindMapEditorScreens : public EditorFixture {
protected:
    void shoot(const QString &name)
    {
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        ASSERT_TRUE(QDir().mkpath(dir));
        // Ten steps of 50 add up to 500, taken in small pieces so that timed changes have run out
        // before the grab.
        for (int i = 0; i < 10; ++i) advance(50);
        waitReal([] { return true; });
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/mind_map_editor_") + name + QStringLiteral(".png")));
    }
    void useDarkTheme(bool dark)
    {
        // The switch is a toggle, so calling it when the mode already matches would turn the theme
        // the wrong way.
        if (ThemeUtil::isDarkMode() != dark) settle(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
    }
};

} // namespace

TEST_F(MindMapEditorScreens, StylesInBothAppearances)
{
    for (bool dark : {false, true}) {
        useDarkTheme(dark);
        for (const QString &style :
             {QStringLiteral("minimal"), QStringLiteral("warm"), QStringLiteral("night"), QStringLiteral("ink")}) {
            // The id names both the stored map and its picture, so warm in dark gives
            // mind_map_editor_warm-dark.png and none of the eight pictures overwrites another.
            const QString id = style + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
            storeMap(id, storyMap(style), QStringLiteral("人物与伏笔总览"));
            open(id);
            ASSERT_TRUE(logic()->isEditing());
            controller().selectionManager().selectNode(QStringLiteral("b"));
            shoot(id);
            closeEditor();
        }
    }
    useDarkTheme(false);
}

TEST_F(MindMapEditorScreens, MarkedAndFilteredMapWithAFailedSave)
{
    storeMap(QStringLiteral("m1"), storyMap(QStringLiteral("minimal")), QStringLiteral("人物与伏笔总览"));
    open(QStringLiteral("m1"));
    logic()->setMarkerFilter({QStringLiteral("builtin:mainline"), QStringLiteral("builtin:foreshadow")});
    // The filter lets the marker of a through but not that of d, so the picture shows a selected
    // node on either side of it.
    controller().selectionManager().selectNodes({QStringLiteral("a"), QStringLiteral("d")});
    // The trigger refuses updates only, and it comes after the map has been stored and opened, so
    // just the later save runs into it.
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON book_mind_map BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    controller().addChildNode(QStringLiteral("b2"), QStringLiteral("新线索"));
    controller().commitActiveNodeTopicEdit();
    advance(650);
    ASSERT_TRUE(writeEnds());
    ASSERT_EQ(statusText(), QStringLiteral("保存失败 · 重试"));
    EXPECT_EQ(button(QStringLiteral("mind-map-filter"))->text(), QStringLiteral("筛选 · 2/5"));
    shoot(QStringLiteral("filtered_failed"));
    exec(QStringLiteral("DROP TRIGGER refuse"));
}

TEST_F(MindMapEditorScreens, UnavailableAndEmpty)
{
    storeMap(QStringLiteral("bad"), QStringLiteral("not json"));
    open(QStringLiteral("bad"));
    shoot(QStringLiteral("unavailable"));
    closeEditor();
    // The layout hands the widget to the page as its parent, which deletes it later.
    auto *empty = new BookMindMapEmptyEditorWidget;
    page->layout()->addWidget(empty);
    shoot(QStringLiteral("empty"));
}
