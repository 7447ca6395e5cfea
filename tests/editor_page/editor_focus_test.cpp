// Where the keys go without a click: opening a book, switching chapter from the
// catalogue and closing a dialog leave the keyboard focus in the active pane's body, so
// the author's next keys land in the chapter. A dialog still open keeps its focus, and a
// text field the dialog gives the focus back to keeps it.

#include "editor_page_fixture.h"

#include "pages/book/catalogue/list/book_menu_list_widget.h"

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace editorpage;

namespace {

class EditorFocusTest : public EditorPageTest {
protected:
    void SetUp() override
    {
        EditorPageTest::SetUp();
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜"), QStringLiteral("c1"));
        seedChapter(chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("第一章"),
                                  QStringLiteral("开头。"), -1, 1));
        seedChapter(chapterRecord(QStringLiteral("c2"), QStringLiteral("b1"), QStringLiteral("第二章"),
                                  QStringLiteral("另一章。"), -1, 2));
    }
    void openBook()
    {
        openPage(QStringLiteral("b1"));
        ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
        advance(400);
    }
    QWidget *catalogueList() const
    {
        for (QWidget *w : page->findChildren<QWidget *>())
            if (dynamic_cast<BookMenuListWidget *>(w)) return w;
        return nullptr;
    }
    bool bodyHasFocus() const { return QApplication::focusWidget() == paneView()->bodyField(); }
    // What the input method commits goes to the focused object.
    void commitText(const QString &text)
    {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        if (QObject *target = QGuiApplication::focusObject()) QCoreApplication::sendEvent(target, &commit);
        pump();
    }
    // A dialog with one button, closed by Escape.
    DialogHandle showDialog()
    {
        return DialogLayer::show({.builder = [](const DialogHandle &) -> QWidget * {
                                      auto *card = new QWidget;
                                      card->setFixedSize(240, 120);
                                      auto *layout = new QVBoxLayout(card);
                                      layout->addWidget(new QPushButton(QStringLiteral("确定"), card));
                                      card->setFocusPolicy(Qt::StrongFocus);
                                      return card;
                                  },
                                  .tag = QStringLiteral("focus-test")});
    }
    void closeByEscape()
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        advance(400);
    }
};

TEST_F(EditorFocusTest, OpeningABookPutsTheKeysInTheChapter)
{
    openBook();
    EXPECT_TRUE(bodyHasFocus()) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                                                 : "no focus");
    commitText(QStringLiteral("甲"));
    EXPECT_TRUE(tab()->bodyController().text().contains(QStringLiteral("甲")));
}

TEST_F(EditorFocusTest, SwitchingChapterFromTheCataloguePutsTheKeysInTheChapter)
{
    openBook();
    QWidget *list = catalogueList();
    ASSERT_NE(list, nullptr);
    // A click on the catalogue takes the focus there.
    list->setFocus(Qt::MouseFocusReason);
    ASSERT_FALSE(bodyHasFocus());
    auto menu = Get::find<BookMenuLogic>();
    run(menu->onLeftClickChapter(*storedChapter(QStringLiteral("c2"))));
    advance(400);
    ASSERT_TRUE(showsChapter(QStringLiteral("c2")));
    EXPECT_TRUE(bodyHasFocus());
    commitText(QStringLiteral("乙"));
    EXPECT_TRUE(tab()->bodyController().text().contains(QStringLiteral("乙")));

    // The chapter shown already: a click on it still gives the body the keys.
    list->setFocus(Qt::MouseFocusReason);
    run(menu->onLeftClickChapter(*storedChapter(QStringLiteral("c2"))));
    advance(400);
    EXPECT_TRUE(bodyHasFocus());
}

TEST_F(EditorFocusTest, ClosingADialogGivesTheKeysBackToTheChapter)
{
    openBook();
    // Opened from the catalogue (a click there took the focus), closed by Escape.
    catalogueList()->setFocus(Qt::MouseFocusReason);
    showDialog();
    advance(400);
    ASSERT_FALSE(bodyHasFocus());
    closeByEscape();
    EXPECT_FALSE(DialogLayer::isShowing(QStringLiteral("focus-test")));
    EXPECT_TRUE(bodyHasFocus());

    // A text field the dialog was opened from keeps the focus.
    paneView()->focusTitle();
    pump();
    showDialog();
    advance(400);
    closeByEscape();
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget *>(paneView()->titleField()))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
}

TEST_F(EditorFocusTest, AChapterOpenedUnderADialogLeavesTheDialogItsKeys)
{
    openBook();
    const DialogHandle dialog = showDialog();
    advance(400);
    QWidget *inDialog = QApplication::focusWidget();
    ASSERT_TRUE(inDialog && dialog.overlay()->isAncestorOf(inDialog));
    run(manager()->openChapterInActivePane(QStringLiteral("c2")));
    advance(400);
    ASSERT_TRUE(showsChapter(QStringLiteral("c2")));
    EXPECT_TRUE(dialog.overlay()->isAncestorOf(QApplication::focusWidget())) << "the dialog lost its keys";
    closeByEscape();
    EXPECT_TRUE(bodyHasFocus());
}

} // namespace
