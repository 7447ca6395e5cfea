// The running editor page shows the book's own texts as typed: a book named
// "<b>粗</b><img src=…>" in the title bar and quick phrases holding markup in the bottom
// strip are never read as markup.

#include "plain_text_probe.h"

#include "../editor_bars/editor_bars_fixture.h"

#include "data/local/mapper/tb_book.h"
#include "pages/book/bars/editor_bottom_bar_widget.h"

namespace editorbars {
namespace {

class PlainTextEditorBars : public EditorBarsTest {};

TEST_F(PlainTextEditorBars, TheBooksNameAndQuickPhrasesShowAsTyped)
{
    const QString bait = plaintext::bait();
    run(TBBase(session()).rawUpdate(QStringLiteral("UPDATE book SET name=? WHERE id='b1'"), core::sqlArgs(bait)));
    run(TBBook(session()).updateBookQuickInputList(QStringLiteral("b1"), {QStringLiteral("<i>斜</i>"), bait}));
    config->setIsShowQuickInput(true);
    config->setIsHideBottomToolBar(false);
    openEditor();

    auto *title = pageWidget<EditorTitleBarWidget>();
    ASSERT_NE(title, nullptr);
    const plaintext::LabelScan titleScan = plaintext::scanLabels(title);
    EXPECT_EQ(titleScan.showingBait, 1);
    EXPECT_TRUE(titleScan.readAsMarkup.isEmpty()) << titleScan.readAsMarkup.join(QLatin1Char('\n')).toStdString();

    auto *bottom = pageWidget<EditorBottomBarWidget>();
    ASSERT_NE(bottom, nullptr);
    ASSERT_EQ(bottom->shownPhrases(), (QStringList{QStringLiteral("<i>斜</i>"), bait}));
    const plaintext::LabelScan stripScan = plaintext::scanLabels(bottom->quickInputStrip());
    EXPECT_EQ(stripScan.showingBait, 1);
    EXPECT_TRUE(stripScan.readAsMarkup.isEmpty()) << stripScan.readAsMarkup.join(QLatin1Char('\n')).toStdString();
    bool italicShown = false;
    for (const QLabel *label : bottom->quickInputStrip()->findChildren<QLabel *>())
        italicShown = italicShown || plaintext::shownText(label) == QStringLiteral("<i>斜</i>");
    EXPECT_TRUE(italicShown);
}

} // namespace
} // namespace editorbars
