/*
 * Checks the keyboard shortcut help on two levels. The plain tests call the function that turns
 * shortcut definitions into titled sections, and compare titles, key labels and notes without a
 * window. The fixture tests open the real dialog and measure its card, rows and key caps at
 * several window sizes, then close it in different ways. The card must be fetched again after each
 * opening, and a window size is set before the dialog opens.
 */
#include "mind_map_dialogs_fixture.h"

#include "pages/book/mind_maps/dialogs/book_mind_map_shortcut_dialog.h"
#include "widget/accessible_info.h"
#include "widget/dialog/standard_dialog_frame.h"

#include <QScrollArea>
#include <QScrollBar>

using mind_map::MindMapShortcutAction;
using mind_map::MindMapShortcutDefinition;
using mind_map::MindMapShortcutSection;
using mmdialogs::MindMapDialogsTest;

namespace {

// Reduces a section to its titles in row order, so one comparison covers both the content and the
// order of the rows.
QStringList titlesOf(const BookMindMapShortcutHelpSection &section)
{
    QStringList titles;
    for (const auto &item : section.items) titles << item.title;
    return titles;
}

class ShortcutDialogTest : public MindMapDialogsTest {
protected:
    // Returns the card once the fade is over, or null when no dialog with the tag is open. The
    // pointer belongs to this opening alone.
    QWidget *open()
    {
        BookMindMapShortcutDialog{}.show();
        fade();
        return dialog<QWidget>(BookMindMapShortcutDialog::kTag);
    }
    // Rows come in the order findChildren() gives, across section borders. With six rows in the
    // first section, index 6 is the first row of the second.
    static QList<BookMindMapShortcutRow *> rowsOf(QWidget *card)
    {
        return all<BookMindMapShortcutRow>(card);
    }
};

} // namespace

TEST(ShortcutHelpSections, FourteenRowsInThreeSectionsWithThisPlatformsKeys)
{
    const auto sections = buildBookMindMapShortcutHelpSections();
    // Fatal, because the lines below index the three sections.
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections[0].title, QStringLiteral("节点操作"));
    EXPECT_EQ(sections[1].title, QStringLiteral("历史与视图"));
    EXPECT_EQ(sections[2].title, QStringLiteral("画布操作"));
    EXPECT_EQ(titlesOf(sections[0]), (QStringList{"添加子节点", "添加同级节点", "编辑节点", "删除选中内容", "复制节点分支", "粘贴为子节点"}));
    EXPECT_EQ(titlesOf(sections[1]), (QStringList{"撤销", "重做", "居中显示根节点", "放大画布", "缩小画布", "指针位置缩放"}));
    EXPECT_EQ(titlesOf(sections[2]), (QStringList{"多选节点", "平移画布"}));

    // Each row: its keys as one label (the redo keys in one cap), and its note.
    struct Row {
        // Position of the row: index of the section, then index within it. The table has 6 + 6 + 2
        // entries, one for each title listed above.
        int section, item;
        QString keys;
        std::optional<QString> note;
    };
    const Row table[] = {
        {0, 0, "Tab", "需先选择一个节点"},
        {0, 1, "Enter", "根节点不可用"},
        {0, 2, "F2", "需先选择一个节点"},
        {0, 3, "Delete / Backspace", "根节点不会被删除"},
        {0, 4, "Ctrl + C", "需先选择一个节点"},
        {0, 5, "Ctrl + V", "粘贴到当前选中节点下"},
        {1, 0, "Ctrl + Z", std::nullopt},
        {1, 1, "Ctrl + Shift + Z / Ctrl + Y", std::nullopt},
        {1, 2, "F1", std::nullopt},
        {1, 3, "Ctrl + +", std::nullopt},
        {1, 4, QStringLiteral("Ctrl + \u2212"), std::nullopt},
        {1, 5, "Ctrl + 滚轮", std::nullopt},
        {2, 0, "Ctrl + 点击", std::nullopt},
        {2, 1, "Space + 拖动", std::nullopt},
    };
    for (const Row &row : table) {
        const auto &item = sections[row.section].items[row.item];
        SCOPED_TRACE(item.title.toStdString());
        EXPECT_EQ(item.keys, row.keys);
        EXPECT_EQ(item.note, row.note);
        EXPECT_FALSE(item.keys.contains(QChar(0x2318))) << "no ⌘ on this platform";
    }
    // Leaving focus mode has an action of its own but must not show up in the help.
    for (const auto &section : sections)
        EXPECT_FALSE(titlesOf(section).contains(QStringLiteral("退出聚焦模式")));

    // Built anew on every call.
    EXPECT_EQ(buildBookMindMapShortcutHelpSections(), sections);
}

TEST(ShortcutHelpSections, ASectionWhoseDefinitionsAreAllHiddenIsLeftOut)
{
    using A = MindMapShortcutAction;
    using S = MindMapShortcutSection;
    // The last value of a definition decides whether it is listed. Here it is true for undo and
    // redo alone, so the node and canvas sections end up without rows. Redo stands after the
    // canvas entries and still lands beside undo, since rows are grouped by section and not by
    // neighbourhood.
    const std::vector<MindMapShortcutDefinition> definitions = {
        {A::undo, S::historyAndView, "⌘ Z", "Ctrl + Z", true},
        {A::addChild, S::node, "Tab", "Tab", false},
        {A::multiSelect, S::canvas, "⌘ + 点击", "Ctrl + 点击", false},
        {A::exitFocusMode, S::canvas, "Esc", "Esc", false},
        {A::redo, S::historyAndView, "⌘ ⇧ Z / ⌘ Y", "Ctrl + Shift + Z / Ctrl + Y", true},
    };
    const auto sections = buildBookMindMapShortcutHelpSections(definitions);
    ASSERT_EQ(sections.size(), 1);
    EXPECT_EQ(sections[0].title, QStringLiteral("历史与视图"));
    EXPECT_EQ(titlesOf(sections[0]), (QStringList{"撤销", "重做"}));
    EXPECT_TRUE(buildBookMindMapShortcutHelpSections({}).isEmpty());
}

TEST(ShortcutHelpSections, NotesByAction)
{
    using A = MindMapShortcutAction;
    namespace help = book_mind_map_shortcut_help;
    EXPECT_EQ(help::_actionNote(A::addChild), QStringLiteral("需先选择一个节点"));
    EXPECT_EQ(help::_actionNote(A::addSibling), QStringLiteral("根节点不可用"));
    EXPECT_EQ(help::_actionNote(A::deleteSelection), QStringLiteral("根节点不会被删除"));
    EXPECT_EQ(help::_actionNote(A::pasteNode), QStringLiteral("粘贴到当前选中节点下"));
    // These actions give no value at all, which differs from an empty note. The edit and copy
    // notes are covered by the table of the first test.
    for (A none : {A::undo, A::redo, A::centerRoot, A::zoomIn, A::zoomOut, A::zoomWithWheel, A::multiSelect,
                   A::panCanvas, A::exitFocusMode})
        EXPECT_EQ(help::_actionNote(none), std::nullopt);
}

TEST_F(ShortcutDialogTest, ListsEveryRowWithItsAccessibleLabelAndClosesByIconMaskAndEscape)
{
    QWidget *card = open();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->objectName(), QStringLiteral("book-mind-map-shortcut-dialog"));
    ASSERT_NE(child<QScrollArea>(card, "book-mind-map-shortcut-list"), nullptr);
    EXPECT_EQ(DialogLayer::find(QString::fromLatin1(BookMindMapShortcutDialog::kTag)).maskColor(),
              ThemeUtil::dialogMaskColor());

    const auto rows = rowsOf(card);
    ASSERT_EQ(rows.size(), 14);
    EXPECT_EQ(AccessibleInfo::role(rows[0]), QAccessible::StaticText);
    // The label joins title, keys and note with full-width commas. Row 6 has no note, so its label
    // ends after the keys.
    EXPECT_EQ(rows[0]->accessibleName(), QStringLiteral("添加子节点，快捷键 Tab，需先选择一个节点"));
    EXPECT_EQ(rows[6]->accessibleName(), QStringLiteral("撤销，快捷键 Ctrl + Z"));
    for (auto *row : rows) {
        EXPECT_GE(row->height(), BookMindMapShortcutRow::kMinHeight);
        // 440 wide: the key cap beside the text, at the right end.
        EXPECT_FALSE(row->keyCapBelowText());
        // QRect::right() is the last column inside the rectangle, so a cap flush with the end of a
        // 380 wide row gives 379.
        EXPECT_EQ(row->keyCapRect().right(), row->width() - 1);
    }
    // The card in a 1150 × 800 window: 440 wide and at most 620 high; the list scrolls
    // beyond that.
    EXPECT_EQ(card->width(), DialogCard::shadowMargin() * 2 + 440);
    // The window would allow 800 − 32 = 768, so the fixed limit of 620 decides.
    EXPECT_EQ(card->height(), DialogCard::shadowMargin() * 2 + 620);
    auto *list = child<QScrollArea>(card, "book-mind-map-shortcut-list");
    // A scroll bar maximum above 0 means the rows need more height than the viewport has.
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);

    auto *close = child<DialogCloseButton>(card, "book-mind-map-shortcut-dialog-close");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->accessibleName(), QStringLiteral("关闭脑图快捷键说明"));
    click(close);
    fade();
    EXPECT_FALSE(isOpen(BookMindMapShortcutDialog::kTag));

    open();
    clickMask();
    fade();
    EXPECT_FALSE(isOpen(BookMindMapShortcutDialog::kTag));

    open();
    // Asks the layer to go back, without sending an Escape key press; true means that a dialog
    // took the request.
    EXPECT_TRUE(DialogLayer::backRequest());
    fade();
    EXPECT_FALSE(isOpen(BookMindMapShortcutDialog::kTag));
}

TEST_F(ShortcutDialogTest, ANarrowWindowShrinksTheCardAndPutsKeyCapsUnderTheText)
{
    struct Case {
        QSize window;
        int cardWidth;
        bool capsBelow;
    };
    // The card is as wide as the window less 32, up to 440. A width of 472 is the smallest that
    // still gives 440; 440 gives 408 and 360 gives 328.
    const Case cases[] = {
        {{1150, 800}, 440, false},
        {{472, 700}, 440, false},
        {{440, 700}, 408, false}, // rows about 350 wide
        {{360, 400}, 328, true},  // rows under 290 wide
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1×%2").arg(c.window.width()).arg(c.window.height()).toStdString());
        resizeWindow(c.window);
        QWidget *card = open();
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->width(), c.cardWidth + DialogCard::shadowMargin() * 2);
        // An upper bound, as short content may need less. For the 360 × 400 window it is min(620,
        // 368) = 368 plus the shadow on both sides.
        EXPECT_LE(card->height(), std::min(620, c.window.height() - 32) + DialogCard::shadowMargin() * 2);
        for (auto *row : rowsOf(card)) {
            EXPECT_EQ(row->keyCapBelowText(), c.capsBelow);
            // Ties the expected layout to the row's own threshold, so a changed constant shows up
            // here as well as in the table.
            EXPECT_EQ(row->keyCapBelowText(), row->width() < BookMindMapShortcutRow::kSideBySideWidth);
            if (c.capsBelow) {
                EXPECT_GT(row->keyCapRect().top(), row->titleRect().bottom());
                EXPECT_EQ(row->keyCapRect().right(), row->width() - 1) << "aligned right";
            } else {
                // Side by side means that the cap starts above the bottom edge of the title, so
                // the two overlap vertically.
                EXPECT_LT(row->keyCapRect().top(), row->titleRect().bottom());
            }
            EXPECT_LE(row->keyCapRect().bottom(), row->height());
        }
        // The tag must be free before the next case opens the dialog at another size.
        settle(DialogLayer::dismiss(QString::fromLatin1(BookMindMapShortcutDialog::kTag)));
    }
    // A tall window: the card takes only the height its rows need.
    resizeWindow({1150, 2000});
    {
        QWidget *tall = open();
        auto *list = child<QScrollArea>(tall, "book-mind-map-shortcut-list");
        ASSERT_NE(list, nullptr);
        // 2000 − 32 would leave 1968, yet the 620 limit still holds.
        EXPECT_LE(tall->height(), 620 + DialogCard::shadowMargin() * 2);
        settle(DialogLayer::dismiss(QString::fromLatin1(BookMindMapShortcutDialog::kTag)));
    }
    // A short window: the list scrolls.
    resizeWindow({1150, 400});
    QWidget *card = open();
    auto *list = child<QScrollArea>(card, "book-mind-map-shortcut-list");
    ASSERT_NE(list, nullptr);
    // Here the window decides: 400 − 32 = 368 is below 620, and the card uses all of it.
    EXPECT_EQ(card->height(), 400 - 32 + DialogCard::shadowMargin() * 2);
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
}
