// The catalogue's mind-map tab opens the selected map in the editor's centre: the empty
// page without a selection, a page of its own for each map, and a binding click that
// leaves for the chapter.

#include "editor_page_fixture.h"

#include "data/local/mapper/tb_book_mind_map.h"
#include "platform/hot_key_util.h"
#include "pages/book/bars/editor_activity_region.h"
#include "pages/book/book_editor_logic.h"
#include "pages/book/mind_maps/editor/book_mind_map_editor_logic.h"
#include "pages/book/mind_maps/editor/book_mind_map_editor_widget.h"
#include "pages/book/mind_maps/editor/book_mind_map_empty_editor_widget.h"

using namespace editorpage;

namespace {

// Switches tabs and maps through BookMenuLogic, as the catalogue does, and judges the result by
// what sits in the page's mindMapScope(). That scope is null while another tab is shown, so it
// doubles as the sign that the mind-map page is up. The book has two chapters so that following a
// binding to c2 can be told from staying on c1. The hot-key test uses the same tab switch and
// watches the registrations in the HotKeyUtil singleton, which must go with the chapter and come
// back with it.
class MindMapPageWiringTest : public EditorPageTest {
protected:
    void SetUp() override
    {
        EditorPageTest::SetUp();
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜"), QStringLiteral("c1"));
        seedChapter(chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("第一章"),
                                  QStringLiteral("李四推开门。")));
        seedChapter(chapterRecord(QStringLiteral("c2"), QStringLiteral("b1"), QStringLiteral("第二章"),
                                  QStringLiteral("王五在等他。")));
    }
    // Writes the row straight through the mapper and runs the task to its end, so the map is
    // stored before a test selects it. The menu is not told of it here.
    void storeMap(const QString &id, const QString &documentJson)
    {
        BookMindMapEntity map;
        map.id = id;
        map.bookId = QStringLiteral("b1");
        map.title = QStringLiteral("图") + id;
        map.documentJson = documentJson;
        run(TBBookMindMap(session()).createMindMap(map));
    }
    // Searched afresh on each call because another map gets another widget. Null means either that
    // the tab is closed or that the empty page is shown, so callers test it before use.
    BookMindMapEditorWidget *mindMapPage() const
    {
        return page->mindMapScope() ? page->mindMapScope()->findChild<BookMindMapEditorWidget *>() : nullptr;
    }
};

} // namespace

TEST_F(MindMapPageWiringTest, TheSelectedMapOpensInTheCentreAndItsBindingLeadsToTheChapter)
{
    openPage(QStringLiteral("b1"));
    ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
    auto menu = Get::find<BookMenuLogic>();
    menu->setSelectedMindMapIdSilently(std::nullopt);
    menu->setCurrentTab(BookMenuLogic::kMindMapTab);
    pump();
    ASSERT_TRUE(page->mindMapScope());
    // Holds only while nothing is selected, so the check is skipped if opening the tab has picked
    // a map.
    if (!menu->selectedMindMapId())
        EXPECT_TRUE(page->mindMapScope()->findChild<BookMindMapEmptyEditorWidget *>());

    // The root is bound to c2 while the editor is on c1, so the click further down has to change
    // the chapter to pass. m2 carries no binding.
    storeMap(QStringLiteral("m1"),
             QStringLiteral(R"({"schemaVersion":1,"data":{"nodeData":{"id":"root","topic":"主线","binding":{"type":"chapter","targetId":"c2","label":"章节 · 第二章"}}}})"));
    storeMap(QStringLiteral("m2"), QStringLiteral(R"({"schemaVersion":1,"data":{"nodeData":{"id":"root","topic":"支线"}}})"));
    menu->selectMindMap(QStringLiteral("m1"));
    ASSERT_TRUE(pump([&] { return mindMapPage() && mindMapPage()->logic()->isEditing(); }));
    EXPECT_EQ(mindMapPage()->logic()->mindMapId(), QStringLiteral("m1"));
    // Kept for comparing addresses only; once m2 is selected this widget may be gone, so it must
    // not be dereferenced.
    BookMindMapEditorWidget *first = mindMapPage();

    menu->selectMindMap(QStringLiteral("m2"));
    ASSERT_TRUE(pump([&] { return mindMapPage() && mindMapPage()->logic()->isEditing(); }));
    EXPECT_EQ(mindMapPage()->logic()->mindMapId(), QStringLiteral("m2"));
    EXPECT_NE(mindMapPage(), first) << "another map gets a page of its own";

    menu->selectMindMap(QStringLiteral("m1"));
    ASSERT_TRUE(pump([&] { return mindMapPage() && mindMapPage()->logic()->isEditing(); }));
    auto logic = mindMapPage()->logic();
    const auto binding = logic->controller()->data().nodeData->binding;
    ASSERT_TRUE(binding);
    // The event goes to the logic directly, with no mouse click on the canvas, and carries the
    // binding as parsed from the stored document.
    logic->handleEvent({mind_map::MindMapEvent::Kind::nodeBindingClick, QStringLiteral("root"), {}, binding});
    ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c2")); }));
    // Following the binding also moves the menu back to tab 0, and the mind-map scope goes with
    // it.
    EXPECT_EQ(menu->currentTab(), 0);
    EXPECT_FALSE(page->mindMapScope());
}

TEST_F(MindMapPageWiringTest, TheChaptersHotKeysStepAsideForTheMindMapPage)
{
    openPage(QStringLiteral("b1"));
    ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
    const HotKeyRecord indent = HotKeyUtil::getHotKey(HotKeyType::intent);
    const HotKeyRecord undo = HotKeyUtil::getHotKey(HotKeyType::undo);
    // Waits for the registration first; otherwise the later check that the key is not registered
    // could pass without anything having been released.
    ASSERT_TRUE(pump([&] { return HotKeyUtil::instance().isRegistered(indent); }));

    // On the mind map page a bare Tab and Ctrl+Z belong to the canvas, not to the hidden chapter.
    auto menu = Get::find<BookMenuLogic>();
    menu->setCurrentTab(BookMenuLogic::kMindMapTab);
    ASSERT_TRUE(pump([&] { return page->mindMapScope() && !HotKeyUtil::instance().isRegistered(indent); }));
    EXPECT_FALSE(HotKeyUtil::instance().isRegistered(undo));
    // A window focus coming back does not bring them back while the page is shown.
    Get::find<BookEditorLogic>()->onWindowFocus();
    pump();
    EXPECT_FALSE(HotKeyUtil::instance().isRegistered(indent));

    // Only the indent key is waited for. Undo is checked right after it, so both have to be back
    // by then.
    menu->setCurrentTab(0);
    EXPECT_TRUE(pump([&] { return !page->mindMapScope() && HotKeyUtil::instance().isRegistered(indent); }));
    EXPECT_TRUE(HotKeyUtil::instance().isRegistered(undo));
}
