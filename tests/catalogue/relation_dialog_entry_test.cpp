// The relation dialog from the running editor: the character tab's "more" offers
// "角色关系", which opens the dialog for the open book.

#include "editor_page/editor_page_fixture.h"

#include "data/local/mapper/tb_book_character.h"
#include "pages/book/bars/editor_activity_region.h"
#include "pages/book/catalogue/book_menu_logic.h"
#include "pages/book/catalogue/book_menu_widget.h"
#include "pages/book/characters/relations/book_character_relation_dialog.h"
#include "pages/book/characters/relation_graph/book_character_relation_graph.h"

#include <QTest>

// Follows the author's way to the relation dialog: open the book, go to the character tab, press
// its "more" button and click the menu item. SetUp stores a book with one chapter, two characters
// and one relation between them before the page opens, and the dialog's counter must show exactly
// these. menu() and sideBar() reach into the running page, so they can be used only after
// openPage(). The menu and the dialog both appear in the dialog layer, where the test finds them.
class RelationDialogEntryTest : public EditorPageTest {
protected:
    void SetUp() override
    {
        EditorPageTest::SetUp();
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜行"), QStringLiteral("c1"));
        seedVolume(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("第一卷"), 1);
        ChapterEntity c = chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("第1章"),
                                        QStringLiteral("正文"), -1, 1);
        c.volumeId = QStringLiteral("v1");
        seedChapter(c);
        for (const auto &[id, name] : {std::pair{"a", "林远"}, std::pair{"b", "苏晴"}}) {
            BookCharacterEntity character;
            character.id = QString::fromUtf8(id);
            character.bookId = QStringLiteral("b1");
            character.name = QString::fromUtf8(name);
            run(TBBookCharacter(dbtest::unscoped()).createCharacter(character));
        }
        // Stored after the two characters, whose ids it names. Only the direction from a to b has
        // a label, and the pair still counts as one relation.
        BookCharacterRelationEntity relation;
        relation.id = QStringLiteral("r1");
        relation.bookId = QStringLiteral("b1");
        relation.characterAId = QStringLiteral("a");
        relation.characterBId = QStringLiteral("b");
        relation.aToBLabel = QStringLiteral("师妹");
        run(TBBookCharacterRelation(dbtest::unscoped()).createRelation(relation));
    }
    std::shared_ptr<BookMenuLogic> menu() const { return Get::find<BookMenuLogic>(); }
    // The cast is not checked at run time, so it relies on the catalogue region holding the book
    // menu as its child.
    BookMenuWidget *sideBar() const { return static_cast<BookMenuWidget *>(page->catalogueRegion()->child()); }
};

TEST_F(RelationDialogEntryTest, CharacterTabMoreOpensTheRelationDialog)
{
    openPage(QStringLiteral("b1"));
    ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
    // The tab comes first, because the item looked for below belongs to the "more" menu of the
    // character tab.
    menu()->setCurrentTab(2);
    pump();
    menu()->moreFunction(sideBar()->moreButton());
    pump();
    ASSERT_FALSE(DialogLayer::dialogs().isEmpty());
    // The menu was opened last, so it is the last entry of the layer; its object name is checked
    // before its items are searched.
    const DialogHandle popover = DialogLayer::dialogs().last();
    ASSERT_TRUE(popover.content());
    ASSERT_EQ(popover.content()->objectName(), QStringLiteral("customPopoverMenu"));
    QWidget *item = nullptr;
    for (QWidget *child : popover.content()->findChildren<QWidget *>()) {
        // The item is found by the name it gives to assistive tools, so the test does not depend
        // on its position in the menu.
        if (child->accessibleName() == QStringLiteral("角色关系")) item = child;
    }
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
    // The dialog fills after it opens, so the test waits for the final counter: both characters
    // and the single relation. The panel is tested for null before its counter is read, as it may
    // not exist yet in the first rounds.
    ASSERT_TRUE(pump([] {
        auto *panel = BookCharacterRelationDialog::openPanel();
        return DialogLayer::isShowing(BookCharacterRelationDialog::tag()) && panel
               && panel->counterText() == QStringLiteral("角色 2/2 · 关系 1/1");
    }));
    // Closes the dialog while the page still exists, before the fixture is taken down.
    run(DialogLayer::dismissAll(false));
}
