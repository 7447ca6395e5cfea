// The character tab in the running editor: it lists the book's characters, its + opens
// a new card, and a character deleted from the list comes back from the tab's trash page
// and is highlighted in the chapter again.

#include "editor_page/editor_page_fixture.h"

#include "data/local/mapper/tb_book_character.h"
#include "pages/book/bars/editor_activity_region.h"
#include "pages/book/catalogue/book_menu_logic.h"
#include "pages/book/catalogue/book_menu_widget.h"
#include "pages/book/characters/card/book_character_edit_dialog.h"
#include "pages/book/characters/list/book_character_list_widget.h"
#include "pages/book/characters/trash/book_trash_view.h"
#include "pages/book/highlights/character_highlight_controller.h"

#include <QTest>

class CharacterTabEntryTest : public EditorPageTest {
protected:
    void SetUp() override
    {
        EditorPageTest::SetUp();
        paneServices = [] {
            EditorPaneServices services;
            services.characterHighlighterFactory = [](EditorCharacterHighlighter::Params params)
                -> std::shared_ptr<EditorCharacterHighlighter> { return CharacterHighlightController::create(std::move(params)); };
            return services;
        };
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜行"), QStringLiteral("c1"));
        seedChapter(chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("第1章"),
                                  QStringLiteral("　　林远推开门，苏晴正在等他。"), -1, 1));
        for (const auto &[id, name] : {std::pair{"a", "林远"}, std::pair{"b", "苏晴"}}) {
            BookCharacterEntity character;
            character.id = QString::fromUtf8(id);
            character.bookId = QStringLiteral("b1");
            character.name = QString::fromUtf8(name);
            character.highlightColor = QStringLiteral("#5B8FF9");
            run(TBBookCharacter(dbtest::unscoped()).createCharacter(character));
        }
    }
    std::shared_ptr<BookMenuLogic> menu() const { return Get::find<BookMenuLogic>(); }
    BookMenuWidget *sideBar() const { return static_cast<BookMenuWidget *>(page->catalogueRegion()->child()); }
    int highlighted() const { return int(tab()->bodyController().layerAnnotations(RichTextEditingController::Character).size()); }
};

TEST_F(CharacterTabEntryTest, ListsOpensAndRestoresFromTheTrash)
{
    openPage(QStringLiteral("b1"));
    ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
    ASSERT_TRUE(pump([&] { return highlighted() == 2; }));
    menu()->setCurrentTab(2);
    pump();
    BookCharacterListWidget *list = sideBar()->characterTab();
    ASSERT_TRUE(list);
    ASSERT_TRUE(pump([&] { return list->model()->rowCount() == 2; }));
    EXPECT_TRUE(list->isVisible());

    // + opens a new card.
    menu()->onClickAdd(sideBar()->addButton());
    ASSERT_TRUE(pump([] { return BookCharacterEditDialog::openLogic(QStringLiteral("book-character-edit-new")) != nullptr; }));
    run(DialogLayer::dismissAll(false));
    pump();

    // Delete 林远 from the list: it leaves the list and the chapter.
    run(list->logic()->moveToTrash(QStringLiteral("a")));
    ASSERT_TRUE(pump([&] { return list->model()->rowCount() == 1 && highlighted() == 1; }));

    // "回收站" shows the character trash; restoring brings it back, highlighted.
    menu()->enterCharacterTrash();
    pump();
    auto *trash = dynamic_cast<BookTrashView *>(sideBar()->featureTrash());
    ASSERT_TRUE(trash);
    ASSERT_TRUE(pump([&] { return trash->logic()->entries().size() == 1; }));
    run(trash->logic()->restore(QStringLiteral("a")));
    ASSERT_TRUE(pump([&] { return highlighted() == 2; }));
    QTest::mouseClick(trash->doneButton(), Qt::LeftButton);
    pump();
    EXPECT_EQ(menu()->pageMode(), BookMenuLogic::tabs);
    list = sideBar()->characterTab();
    ASSERT_TRUE(pump([&] { return list->model()->rowCount() == 2; }));

    // The foreshadow tab's trash page is the foreshadow one.
    menu()->enterForeshadowTrash();
    pump();
    EXPECT_EQ(sideBar()->featureTrash()->objectName(), QStringLiteral("BookForeshadowTrashWidget"));
    run(DialogLayer::dismissAll(false));
}
