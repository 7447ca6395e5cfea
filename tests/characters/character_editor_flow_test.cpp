// Characters on the running editor page: a selected name offers "新建角色", which stores
// a card that the pane then highlights, and a click on the highlighted name opens one
// quick view per character.

#include "editor_page/editor_page_fixture.h"

#include "data/local/mapper/tb_book_character.h"
#include "pages/book/catalogue/book_menu_logic.h"
#include "pages/book/characters/card/book_character_edit_dialog.h"
#include "pages/book/characters/card/book_character_edit_dialog_logic.h"
#include "pages/book/characters/card/book_character_quick_dialog.h"
#include "pages/book/characters/character_quick_create_service.h"
#include "pages/book/editor/editor_text_context_menu.h"
#include "pages/book/highlights/character_highlight_controller.h"

#include <QTest>

using namespace editorpage;

namespace {

// The name stands once, inside a sentence after two full-width blanks, and the text ends in a line
// break, which the test needs for a selection that crosses lines.
const QString kChapter = QStringLiteral("\u3000\u3000夜里，林远推开客栈的门，风雪扑面而来。\n");

// Runs the editor page with the character services plugged into its panes, so that highlighting,
// quick creation and the quick view work together over one database as they do on the page.
class EditorCharacterFlow : public EditorPageTest {
protected:
    void SetUp() override
    {
        EditorPageTest::SetUp();
        window->resize(1280, 800);
        host->setGeometry(0, 0, 1280, 800);
        // A factory and not a finished object, set before a test opens the page. The highlighter
        // is in turn created from parameters that the pane supplies.
        paneServices = [] {
            EditorPaneServices services;
            services.characterHighlighterFactory = [](EditorCharacterHighlighter::Params params)
                -> std::shared_ptr<EditorCharacterHighlighter> { return CharacterHighlightController::create(std::move(params)); };
            services.characterQuickCreate = std::make_shared<CharacterQuickCreateService>();
            services.showCharacterQuickView = &BookCharacterQuickDialog::showFromEditor;
            return services;
        };
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜行"), QStringLiteral("c1"));
        seedChapter(chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("第一章 风雪"), kChapter, -1, 0));
    }
    bool settleUntil(const std::function<bool()> &done)
    {
        // The limit is 20 seconds of real time, which the database needs to answer, while each
        // round moves the page by 50. The condition is tested once more at the end, so success in
        // the last round still counts.
        QDeadlineTimer deadline(20000);
        while (!done() && !deadline.hasExpired()) advance(50);
        return done();
    }
    // Counts the dialogs with the tag instead of asking whether one is open, because a duplicate
    // would go unnoticed otherwise.
    int openDialogs(const QString &tag) const
    {
        int n = 0;
        for (const DialogHandle &h : DialogLayer::dialogs()) n += h.tag() == tag ? 1 : 0;
        return n;
    }
};

TEST_F(EditorCharacterFlow, ASelectedNameBecomesAHighlightedCharacterWithAQuickView)
{
    openPage(QStringLiteral("b1"));
    ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
    advance(300);
    auto pane = tab();
    const QString text = pane->bodyController().text();
    // Looked up in the body's own text, since selections and the click below use positions in that
    // text.
    const int start = int(text.indexOf(QStringLiteral("林远")));

    // A selection across the line break is no name: no entry.
    pane->bodyController().setValue({text, start, int(text.size())});
    paneView()->openBodyMenu(QPoint(100, 100));
    auto *menu = DesktopTextContextMenu::current(window.get());
    // With this selection the menu may be missing or present. If it is present, none of its rows
    // may offer a new character.
    if (menu) {
        for (int i = 0; i < menu->rowCount(); ++i) EXPECT_NE(menu->rowLabel(i), QStringLiteral("新建角色"));
    }
    advance(300);
    dbtest::run(DialogLayer::dismissAll(false));
    advance(300);

    // Selects exactly the two characters of the name. The entry must then be the first row, which
    // is why its action can be taken from item 0.
    pane->bodyController().setValue({text, start, start + 2});
    paneView()->openBodyMenu(QPoint(100, 100));
    menu = DesktopTextContextMenu::current(window.get());
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->rowLabel(0), QStringLiteral("新建角色"));
    menu->params().buttonItems[0].onPressed();
    advance(300);

    // The press returns before the card is stored, so the database is asked again until the row is
    // there.
    ASSERT_TRUE(settleUntil([&] {
        return run(TBBookCharacter(session()).findCharacterList(QStringLiteral("b1"), false, std::nullopt, false)).size() == 1;
    }));
    const auto stored = run(TBBookCharacter(session()).findCharacterList(QStringLiteral("b1"), false, std::nullopt, false));
    EXPECT_EQ(stored[0].name, QStringLiteral("林远"));
    EXPECT_TRUE(settleUntil([&] { return !tab()->bodyController().layerAnnotations(RichTextEditingController::Character).isEmpty(); }));
    EXPECT_TRUE(settleUntil([&] { return toastText() == QStringLiteral("已新建角色「林远」"); })) << toastText().toStdString();
    advance(300);

    // Two clicks on the name: one quick view.
    EditorTextField *field = paneView()->bodyField();
    // The caret position between the two characters of the name lies well inside the highlighted
    // range, so the click can't miss it at an edge.
    const QPoint at = field->caretRectFor(start + 1).center().toPoint();
    QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, at);
    advance(100);
    const QString quickTag = BookCharacterQuickDialog::tagFor(stored[0].id);
    ASSERT_TRUE(settleUntil([&] { return DialogLayer::find(quickTag).isOpen(); }));
    advance(400);
    // Calls the function the pane uses for a click on a name. With the quick view already open
    // under the character's tag, a second call must not stack another.
    BookCharacterQuickDialog::showFromEditor(stored[0], {});
    advance(400);
    EXPECT_EQ(openDialogs(quickTag), 1);

    // Again "新建角色" on the same name: it is a character already.
    dbtest::run(DialogLayer::dismissAll(false));
    advance(300);
    pane->bodyController().setValue({text, start, start + 2});
    paneView()->openBodyMenu(QPoint(100, 100));
    menu = DesktopTextContextMenu::current(window.get());
    ASSERT_TRUE(menu);
    // The entry is offered for a known name too. The service finds the existing character and
    // answers with a toast.
    menu->params().buttonItems[0].onPressed();
    EXPECT_TRUE(settleUntil([&] { return toastText() == QStringLiteral("“林远”已是角色或角色别名"); })) << toastText().toStdString();
}

} // namespace

namespace {

TEST_F(EditorCharacterFlow, ACharacterMadeWithTheCataloguesPlusIsHighlightedInTheOpenPanesAtOnce)
{
    seedChapter(chapterRecord(QStringLiteral("c2"), QStringLiteral("b1"), QStringLiteral("第二章 客栈"),
                              QStringLiteral("\u3000\u3000林远在灯下坐了一夜。\n"), -1, 1));
    openPage(QStringLiteral("b1"));
    ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
    ASSERT_TRUE(run(manager()->openChapterInNewPane(QStringLiteral("c2"))));
    advance(300);
    const auto panes = manager()->allTabLogics();
    // Checked before marked() is used, since that lambda would return true for an empty list of
    // panes.
    ASSERT_EQ(panes.size(), 2);
    const auto marked = [&] {
        for (const auto &pane : panes)
            if (pane->bodyController().layerAnnotations(RichTextEditingController::Character).isEmpty()) return false;
        return true;
    };
    // No character exists yet, so a highlight found later must come from the new card.
    EXPECT_FALSE(marked());

    // The characters tab's "+" opens an empty card; it is saved with the name in the text.
    auto menu = Get::find<BookMenuLogic>();
    // The "+" acts on the current tab, so the characters tab has to be chosen first.
    menu->setCurrentTab(2);
    advance(300);
    menu->onClickAdd(nullptr);
    advance(300);
    const QString tag = QStringLiteral("book-character-edit-new");
    std::shared_ptr<BookCharacterEditDialogLogic> card;
    // The assignment inside the condition keeps the logic found by the last poll, so no second
    // lookup is needed.
    ASSERT_TRUE(settleUntil([&] { return (card = BookCharacterEditDialog::openLogic(tag)) != nullptr; }));
    card->setName(QStringLiteral("林远"));
    ASSERT_TRUE(run(card->persistCharacter()));

    // No key is typed and no time passes: both panes mark the new name as soon as the
    // database has answered.
    EXPECT_TRUE(pump(marked));
}

} // namespace
