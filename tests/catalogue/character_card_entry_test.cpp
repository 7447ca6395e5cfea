// The character card from the running editor: the character tab's "+" opens a new card
// for the open book, and saving it stores the character there.

#include "editor_page/editor_page_fixture.h"

#include "data/local/mapper/tb_book_character.h"
#include "database/db_test_support.h"
#include "pages/book/catalogue/book_menu_logic.h"
#include "pages/book/catalogue/book_menu_widget.h"
#include "pages/book/characters/card/book_character_edit_dialog.h"
#include "widget/character/character_dialog_kit.h"

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

using namespace editorpage;

// Drives the editor page from a seeded book to a stored character. The test opens the page,
// selects the character tab, triggers the add action, types a name and clicks save, then reads the
// character table. Between steps it pumps until a condition holds, since each step relies on the
// one before having finished.
class CharacterCardEntryTest : public EditorPageTest {
protected:
    void SetUp() override
    {
        // Overriding SetUp replaces the base version, so it has to be called explicitly.
        EditorPageTest::SetUp();
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜行"), QStringLiteral("c1"));
        seedVolume(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("第一卷"), 1);
        ChapterEntity c = chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("第1章"),
                                        QStringLiteral("林远拔剑。"), -1, 1);
        // The volume must be set before seedChapter receives the record.
        c.volumeId = QStringLiteral("v1");
        seedChapter(c);
    }
    std::shared_ptr<BookMenuLogic> menu() const { return Get::find<BookMenuLogic>(); }
};

TEST_F(CharacterCardEntryTest, CharacterTabPlusCreatesACharacter)
{
    openPage(QStringLiteral("b1"));
    ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
    // The add action is called after the tab is chosen, because this test expects it to open a
    // character card.
    menu()->setCurrentTab(2);
    pump();
    menu()->onClickAdd(nullptr);
    const QString tag = QStringLiteral("book-character-edit-new");
    ASSERT_TRUE(pump([&] { return BookCharacterEditDialog::openLogic(tag) != nullptr; }));
    // The cast yields null both for a missing part and for a widget of another type.
    auto *name = dynamic_cast<CharacterTextField *>(BookCharacterEditDialog::openPart(tag, QStringLiteral("characterNameField")));
    ASSERT_NE(name, nullptr);
    name->focusField();
    // An input method commit delivers the Chinese name as finished text, without key presses.
    QInputMethodEvent typing;
    typing.setCommitString(QStringLiteral("林远"));
    QApplication::sendEvent(name->editor(), &typing);
    QWidget *save = BookCharacterEditDialog::openPart(tag, QStringLiteral("characterSave"));
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
    // Waiting for the dialog to close comes before the table is read.
    ASSERT_TRUE(pump([&] { return !DialogLayer::isShowing(tag); }));
    const auto characters = run(TBBookCharacter(dbtest::unscoped()).findCharacterList(QStringLiteral("b1"), false));
    ASSERT_EQ(characters.size(), 1);
    EXPECT_EQ(characters[0].name, QStringLiteral("林远"));
    EXPECT_EQ(characters[0].sort, 1);
}
