// Foreshadows on the running editor page: a selection offers "伏笔", "新建伏笔" stores
// one that the catalogue's tab lists and the pane marks, and a click on the mark opens
// the quick view.

#include "editor_page_fixture.h"

#include "data/local/mapper/tb_book_foreshadow.h"
#include "pages/book/catalogue/book_menu_logic.h"
#include "pages/book/editor/editor_text_context_menu.h"
#include "pages/book/foreshadows/book_foreshadow_edit_dialog.h"
#include "pages/book/foreshadows/book_foreshadow_edit_logic.h"
#include "pages/book/foreshadows/book_foreshadow_list_widget.h"
#include "pages/book/foreshadows/book_foreshadow_quick_dialog.h"
#include "pages/book/foreshadows/foreshadow_selection_action_service.h"
#include "pages/book/highlights/foreshadow_highlight_controller.h"

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace editorpage;

namespace {

// Takes one selected phrase through the context menu, the selection dialog, the edit form, the
// database, the catalogue's list and the mark in the body, then clicks that mark. Each stage needs
// what the one before it left behind, so their order is fixed. Dialogs are looked up by tag when
// they are needed. The page runs on virtual time while storage answers in real time, so the stages
// wait through settleUntil and not for a fixed delay.
const QString kChapter = QStringLiteral("\u3000\u3000老人抬起头，目光落在他腰间那块青色玉佩上，半晌才开口。\n");

// Adds the foreshadow services and a book with a single chapter to the base page fixture.
class EditorForeshadowFlow : public EditorPageTest {
protected:
    void SetUp() override
    {
        EditorPageTest::SetUp();
        window->resize(1280, 800);
        host->setGeometry(0, 0, 1280, 800);
        // Set before the test opens the page, so that it is in place when the pane is built. Each
        // call makes a new services object, which hands the pane the real highlighter and the real
        // selection action.
        paneServices = [] {
            EditorPaneServices services;
            services.foreshadowHighlighterFactory = [](EditorForeshadowHighlighter::Params params)
                -> std::shared_ptr<EditorForeshadowHighlighter> { return ForeshadowHighlightController::create(std::move(params)); };
            services.foreshadowActions = std::make_shared<ForeshadowSelectionActionService>();
            return services;
        };
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜行"), QStringLiteral("c1"));
        // The title contains 青色玉佩 as well as the chapter, so a search for the phrase has to run on
        // the body's text alone.
        seedChapter(chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("第一章 青色玉佩"), kChapter, -1, 0));
    }
    // Virtual time moves on (fades, dialogs that answer after they closed) until `done`.
    bool settleUntil(const std::function<bool()> &done)
    {
        // The database threads answer in real time, however busy the machine is.
        QDeadlineTimer deadline(20000);
        while (!done() && !deadline.hasExpired()) advance(50);
        // Asked once more after the loop, so a condition met by the last advance still counts even
        // if the deadline has just run out.
        return done();
    }
    // Finds a button by its exact text. The result is null when the dialog has no content or no
    // such button, so the caller has to check it.
    static QAbstractButton *buttonIn(const DialogHandle &dialog, const QString &text)
    {
        if (!dialog.content()) return nullptr;
        for (auto *button : dialog.content()->findChildren<QAbstractButton *>())
            if (button->text() == text) return button;
        return nullptr;
    }
};

TEST_F(EditorForeshadowFlow, ASelectionBecomesAMarkedForeshadowWithAQuickView)
{
    openPage(QStringLiteral("b1"));
    ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
    advance(300);
    auto pane = tab();
    const QString text = pane->bodyController().text();
    const int start = int(text.indexOf(QStringLiteral("青色玉佩")));
    // In the seeded text the phrase starts at 17, after two indent characters and fifteen others,
    // and is four units long, so the selection runs from 17 to 21.
    pane->bodyController().setValue({text, start, start + 4});
    paneView()->openBodyMenu(QPoint(100, 100));
    auto *menu = DesktopTextContextMenu::current(window.get());
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->rowLabel(0), QStringLiteral("伏笔"));
    // The handler is called by index, which is why the label of row 0 is checked first: an entry
    // placed ahead of it fails there and its action is not run.
    menu->params().buttonItems[0].onPressed();
    advance(300);

    // "伏笔" → "新建伏笔" (preselected) → the edit dialog planted at the selection.
    ASSERT_TRUE(settleUntil([] { return DialogLayer::find(QStringLiteral("book-foreshadow-selection")).isOpen(); }));
    QAbstractButton *confirm =
        DialogLayer::find(QStringLiteral("book-foreshadow-selection")).content()->findChild<QAbstractButton *>(QStringLiteral("selectionConfirm"));
    ASSERT_TRUE(confirm);
    QTest::mouseClick(confirm, Qt::LeftButton);
    const QString editTag = QStringLiteral("book-foreshadow-edit-new");
    ASSERT_TRUE(settleUntil([&] { return BookForeshadowEditForm::openForm(editTag) != nullptr; }));
    advance(300);
    BookForeshadowEditForm *form = BookForeshadowEditForm::openForm(editTag);
    // Nothing has been typed yet, so the phrase and the chapter id can only have come from the
    // selection.
    EXPECT_EQ(form->logic()->item().plantText, QStringLiteral("青色玉佩"));
    EXPECT_EQ(form->logic()->item().plantChapterId, QStringLiteral("c1"));
    auto *note = qobject_cast<QPlainTextEdit *>(form->noteField()->editor());
    ASSERT_TRUE(note);
    note->insertPlainText(QStringLiteral("玉佩是身世的信物"));
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    // The form closing is the sign that the save went through. If it stays open, the toast, the
    // dialog texts and the number of stored rows show how far the save got.
    ASSERT_TRUE(settleUntil([&] { return !DialogLayer::find(editTag).isOpen(); }))
        << toastText().toStdString() << " " << dialogTexts().join(',').toStdString() << " rows "
        << run(TBBookForeshadow(session()).findForeshadowList(QStringLiteral("b1"))).size();

    // Read through the table mapper and not from the form, so this checks what was stored, and its
    // id serves to find the quick view below.
    const auto stored = run(TBBookForeshadow(session()).findForeshadowList(QStringLiteral("b1")));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].status, 1);

    // The catalogue's tab lists it; the pane marks it.
    EXPECT_TRUE(settleUntil([&] {
        // The panel has no meta-object of its own: told apart by its type.
        BookForeshadowListWidget *list = nullptr;
        for (QWidget *w : page->findChildren<QWidget *>())
            if (auto *panel = dynamic_cast<BookForeshadowListWidget *>(w)) list = panel;
        // The panel may not exist yet, or may still be without its row, so both are checked on
        // each turn.
        return list && list->model()->rowCount() == 1;
    }));
    EXPECT_TRUE(settleUntil([&] {
        // The registration is tested first, so that && keeps tab() from being called while the
        // pane has no logic registered.
        return Get::isRegistered<EditorBodyTabLogic>(QStringLiteral("pane_1"))
               && !tab()->bodyController().layerAnnotations(RichTextEditingController::Foreshadow).isEmpty();
    }));
    advance(300);

    // A click inside the mark opens the quick view.
    EditorTextField *field = paneView()->bodyField();
    // Offset start + 2 is the middle of the four characters, so the click lands well inside the
    // mark and not on its edge.
    const QPointF at = field->caretRectFor(start + 2).center();
    QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, at.toPoint());
    advance(100);
    // The tag is built from the stored row's id, so finding this dialog open shows that the click
    // was matched to this very foreshadow.
    const QString quickTag = BookForeshadowQuickDialog::tagFor(stored[0].id);
    ASSERT_TRUE(settleUntil([&] { return DialogLayer::find(quickTag).isOpen(); }));
    EXPECT_TRUE(buttonIn(DialogLayer::find(quickTag), QStringLiteral("编辑伏笔")));
}

} // namespace
