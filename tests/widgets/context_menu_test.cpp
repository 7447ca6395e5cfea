/*
 * Drives the desktop text context menu in a real widget window: a field gets the menu installed, a
 * synthesized context menu event or a direct buildWith call opens it, and the test reads the rows,
 * card geometry, highlight and divider indexes back. An opened menu is looked up through its
 * window, so each right click is followed by a lookup of the current menu. Keys are sent to the
 * text field, because it keeps the focus while the menu is up. The tests share the process-wide
 * clipboard, so they set or clear it before relying on which rows appear. Closing is checked
 * through guarded pointers after deferred deletions have been delivered.
 */
#include "widgets_fixture.h"

#include "widget/accessible_info.h"
#include "widget/desktop_editable_text_context_menu.h"
#include "widget/desktop_quill_text_context_menu.h"
#include "widget/dialog/single_field_dialog.h"
#include "pages/circle/composer/circle_comment_composer_widget.h"
#include "pages/spelling/chat/spelling_chat_composer.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

using widgettest::WidgetsTest;

namespace {

class ContextMenuTest : public WidgetsTest {
protected:
    // The base set-up has to run first, since the field is parented to the inherited page. Focus
    // comes last, once the field is shown and the menu is installed.
    void SetUp() override
    {
        WidgetsTest::SetUp();
        field = new QLineEdit(page);
        field->setGeometry(100, 100, 300, 30);
        field->show();
        DesktopEditableTextContextMenu::install(field);
        field->setFocus();
    }

    // Opens the field's menu with a right click at `pos` (field coordinates).
    DesktopTextContextMenu *rightClick(QPoint pos = {20, 15})
    {
        // sendEvent delivers synchronously and does not take ownership, so the event can live on
        // the stack and the menu can be looked up straight afterwards.
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, field->mapToGlobal(pos));
        QApplication::sendEvent(field, &event);
        return DesktopTextContextMenu::current(window.get());
    }

    // Reads the rows in display order by accessible name, which carries both the label and its
    // shortcut, so one comparison covers text, shortcut and order.
    QStringList labels(const DesktopTextContextMenu *menu)
    {
        QStringList out;
        for (QWidget *row : menu->rowWidgets()) out << row->accessibleName();
        return out;
    }

    QLineEdit *field = nullptr;
};

} // namespace

TEST_F(ContextMenuTest, StandardRowsFollowSelectionAndClipboardWithADividerAboveSelectAll)
{
    // Dark: the card's colour differs from the window's.
    settle(ThemeUtil::switchThemeMode());
    ThemeUtil::applyTheme();
    QApplication::clipboard()->setText(QStringLiteral("剪贴板"));
    field->setText(QStringLiteral("第一章 风起"));
    // The second argument is a length: three of the six characters are selected, which leaves
    // select all something to do.
    field->setSelection(0, 3);
    auto *menu = rightClick();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(labels(menu), (QStringList{QStringLiteral("剪切，快捷键 Ctrl+X"), QStringLiteral("复制，快捷键 Ctrl+C"),
                                         QStringLiteral("粘贴，快捷键 Ctrl+V"), QStringLiteral("全选，快捷键 Ctrl+A")}));
    // The indexes count from zero and name the row below the divider: 3 is select all, after cut,
    // copy and paste.
    EXPECT_EQ(menu->params().dividerBeforeIndexes, QSet<int>{3});
    EXPECT_EQ(menu->cardGeometry().width(), 216);
    // The card opens at the pointer.
    EXPECT_EQ(menu->cardGeometry().topLeft(), field->mapTo(window.get(), QPoint(20, 15)));
    // The rows lie on the card (nothing of the page shows through).
    const QImage shot = window->grab().toImage();
    // The point is in window coordinates, and pixelColor counts image pixels, so the two agree at
    // a device pixel ratio of 1.
    EXPECT_EQ(shot.pixelColor(menu->cardGeometry().topLeft() + QPoint(6, 20)), ThemeUtil::containerColor());
    for (QWidget *row : menu->rowWidgets()) {
        EXPECT_EQ(row->height(), 32);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(row)->role(), QAccessible::Button);
    }
    menu->dismiss();

    // Nothing selected, empty clipboard: select all alone, without a divider.
    QApplication::clipboard()->clear();
    // The text itself stays, which is why select all is still offered.
    field->deselect();
    menu = rightClick();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(labels(menu), QStringList{QStringLiteral("全选，快捷键 Ctrl+A")});
    EXPECT_TRUE(menu->params().dividerBeforeIndexes.isEmpty());
    menu->dismiss();

    // A password field offers no copy or cut.
    field->setEchoMode(QLineEdit::Password);
    // The clipboard is still empty here, so paste is absent too, and two of six characters leave
    // select all available.
    field->setSelection(0, 2);
    menu = rightClick();
    EXPECT_EQ(labels(menu), QStringList{QStringLiteral("全选，快捷键 Ctrl+A")});
}

TEST_F(ContextMenuTest, KeyboardWrapsAroundAndEnterRunsTheFirstRow)
{
    // The row callbacks append here by reference, so the list must outlive every menu opened
    // below.
    QStringList ran;
    auto open = [&] {
        QList<ContextMenuButtonItem> items;
        // The name is captured by value because the loop variable refers into a temporary list
        // that is gone when the loop ends.
        for (const QString &name : {QStringLiteral("新建角色"), QStringLiteral("伏笔"), QStringLiteral("复制")})
            items.append({ContextMenuButtonType::Custom, name, [&ran, name] { ran << name; }});
        // Custom items bypass the rows derived from the field's state, so the three rows are the
        // same on every call.
        return DesktopEditableTextContextMenu::buildWith(field, {150, 150},
                                                         {.buttonItems = items, .dividerBeforeIndexes = {2},
                                                          .accentIndexes = {0, 1}});
    };

    // Arrow up in a fresh menu highlights the last row; down from there wraps to the first.
    auto *menu = open();
    // -1 stands for no highlighted row, the state of a menu that has just opened.
    EXPECT_EQ(menu->highlightedIndex(), -1);
    // The key goes to the field, and the menu picks it up from there. From -1, up lands on index
    // 2, the last of three rows.
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(menu->highlightedIndex(), 2);
    EXPECT_TRUE(AccessibleInfo::isSelected(menu->rowWidgets()[2]));
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(menu->highlightedIndex(), 0);
    // Up from index 0 wraps the other way, back to 2.
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(menu->highlightedIndex(), 2);
    QTest::keyClick(field, Qt::Key_Home);
    EXPECT_EQ(menu->highlightedIndex(), 0);
    QTest::keyClick(field, Qt::Key_End);
    EXPECT_EQ(menu->highlightedIndex(), 2);
    // The keys went to the menu, not the field.
    EXPECT_EQ(field->text(), QString());

    // A letter reaches the field; the menu stays.
    QTest::keyClick(field, Qt::Key_A, {}, 1);
    EXPECT_EQ(field->text(), QStringLiteral("a"));
    // The highlight is still on index 2 after typing, and the Space step below depends on that.
    EXPECT_EQ(DesktopTextContextMenu::current(window.get()), menu);

    // Space runs the highlighted row (and the row closes the menu).
    QTest::keyClick(field, Qt::Key_Space);
    EXPECT_EQ(ran, QStringList{QStringLiteral("复制")});
    EXPECT_EQ(field->text(), QStringLiteral("a"));
    // Delivers pending deferred deletions at once instead of waiting for an event loop, so a menu
    // released that way is gone before the next lookup.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(DesktopTextContextMenu::current(window.get()), nullptr);

    // Enter in a fresh menu runs the first row.
    ran.clear();
    open();
    // No row is highlighted at this point, so Enter falls back to index 0.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(ran, QStringList{QStringLiteral("新建角色")});

    // Escape closes without running anything.
    ran.clear();
    menu = open();
    // The guard turns null when the menu is destroyed, so the check below covers destruction and
    // not just hiding. The raw pointer would dangle by then.
    QPointer<DesktopTextContextMenu> guard(menu);
    QTest::keyClick(field, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_TRUE(guard.isNull());
}

TEST_F(ContextMenuTest, PointerHighlightsRowsClicksRunThemAndAClickElsewhereCloses)
{
    QApplication::clipboard()->clear();
    field->setText(QStringLiteral("今天写了三千字"));
    field->setSelection(0, 2);
    auto *menu = rightClick();
    // The empty clipboard removes paste, which puts copy at index 1.
    ASSERT_EQ(menu->rowCount(), 3); // cut, copy, select all
    QWidget *copyRow = menu->rowWidgets()[1];
    hover(copyRow);
    EXPECT_EQ(menu->highlightedIndex(), 1);
    // Moving to another row moves the single highlight with the pointer, from 1 to 0.
    hover(menu->rowWidgets()[0]);
    EXPECT_EQ(menu->highlightedIndex(), 0);

    // The highlight was last on row 0, but the click is aimed at row 1. The selection covers
    // characters 0 and 1, hence the two characters expected on the clipboard.
    click(copyRow);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("今天"));
    // The field keeps focus and selection while the menu works.
    EXPECT_TRUE(field->hasFocus());

    QPointer<DesktopTextContextMenu> second(rightClick());
    ASSERT_FALSE(second.isNull());
    // The press is sent to the native window, so Qt picks the receiving widget by position, as
    // with a real pointer. The point lies far from the field and the menu opened at it.
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, {900, 700});
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, {900, 700});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
}

TEST_F(ContextMenuTest, StaysInsideTheWindowAndScrollsWhenTooTall)
{
    QList<ContextMenuButtonItem> many;
    // Thirty rows with empty callbacks: this test is about geometry, so nothing needs to run.
    for (int i = 0; i < 30; ++i) many.append({ContextMenuButtonType::Custom, QStringLiteral("操作%1").arg(i), [] {}});
    // Near the bottom right corner: flipped to the other side of the pointer.
    auto *menu = DesktopEditableTextContextMenu::buildWith(field, {1140, 790}, {.buttonItems = many.mid(0, 3)});
    const QRect card = menu->cardGeometry();
    // QRect::right() is left + width - 1, so a card whose edge touches the pointer at x = 1140
    // reports 1139.
    EXPECT_EQ(card.right(), 1140 - 1);
    // The card keeps a margin of 8 from the bottom of the 800-high window, and the next check asks
    // the same at the top.
    EXPECT_LE(card.bottom(), 800 - 8);
    EXPECT_GE(card.top(), 8);
    menu->dismiss();

    // A window too short for all rows: at most its height less 16, and the rows scroll.
    window->resize(600, 300);
    menu = DesktopEditableTextContextMenu::buildWith(field, {50, 50}, {.buttonItems = many});
    // 300 - 16 = 284, while thirty rows of 32 would need 960, so the list has to scroll.
    EXPECT_EQ(menu->cardGeometry().height(), 300 - 16);
    EXPECT_TRUE(menu->isScrollable());
    menu->dismiss();

    // Below 80 of free height the menu may still be 80 high.
    window->resize(600, 70);
    menu = DesktopEditableTextContextMenu::buildWith(field, {50, 10}, {.buttonItems = many});
    // 70 - 16 would leave 54, so the minimum of 80 takes over, even though that is taller than the
    // window.
    EXPECT_EQ(menu->cardGeometry().height(), 80);
}

TEST_F(ContextMenuTest, RichTextEditorMenuKeepsTheEditorFocusAndSelection)
{
    auto *editor = new QTextEdit(page);
    editor->setGeometry(100, 200, 400, 200);
    editor->show();
    editor->setPlainText(QStringLiteral("备忘录正文"));
    DesktopQuillTextContextMenu::install(editor);
    editor->setFocus();
    // textCursor() returns a copy: moving it changes nothing in the editor until setTextCursor
    // hands it back. The first position sets the anchor at 0, and KeepAnchor stretches the
    // selection to 3.
    QTextCursor c = editor->textCursor();
    c.setPosition(0);
    c.setPosition(3, QTextCursor::KeepAnchor);
    editor->setTextCursor(c);
    editor->setReadOnly(true);

    // In a scroll area the viewport receives pointer events, so both the position and the target
    // are the viewport's.
    QContextMenuEvent event(QContextMenuEvent::Mouse, {10, 10}, editor->viewport()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(editor->viewport(), &event);
    auto *menu = DesktopTextContextMenu::current(window.get());
    ASSERT_NE(menu, nullptr);
    // Read-only: copy and select all, set apart.
    QStringList rows;
    for (QWidget *r : menu->rowWidgets()) rows << r->accessibleName();
    EXPECT_EQ(rows, (QStringList{QStringLiteral("复制，快捷键 Ctrl+C"), QStringLiteral("全选，快捷键 Ctrl+A")}));
    EXPECT_EQ(menu->params().dividerBeforeIndexes, QSet<int>{1});
    // Row 1 is select all. The selection must grow from three characters to all five without the
    // click taking focus from the editor.
    click(menu->rowWidgets()[1]);
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("备忘录正文"));
}

TEST_F(ContextMenuTest, MenuOfAFieldInADialogTakesItsKeysBeforeTheDialog)
{
    // The dialog description is a temporary that ends with this statement, so the shown field is
    // fetched by object name afterwards.
    SingleFieldDialog{.title = QStringLiteral("新建分卷"), .hintText = QStringLiteral("请输入分卷名称")}.show();
    advance(200);
    auto *edit = inDialogs<QLineEdit>(QStringLiteral("singleFieldEdit"));
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->hasFocus());
    edit->setText(QStringLiteral("卷一"));
    QContextMenuEvent event(QContextMenuEvent::Mouse, {10, 10}, edit->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(edit, &event);
    QPointer<DesktopTextContextMenu> menu(DesktopTextContextMenu::current(window.get()));
    ASSERT_FALSE(menu.isNull());
    // Above the dialog.
    QWidget *top = window->childAt(menu->cardGeometry().center());
    // childAt returns the topmost visible descendant at that point. If the dialog covered the
    // menu, the result would be one of the dialog's widgets instead.
    EXPECT_TRUE(top == menu || menu->isAncestorOf(top));
    // Escape closes the menu, not the dialog.
    QTest::keyClick(edit, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menu.isNull());
    // One dialog left means the key stopped at the menu.
    EXPECT_EQ(DialogLayer::dialogs().size(), 1);
}

namespace {

// A plain text input of each kind, driven through one set of calls.
struct EditableKind {
    const char *name;
    // The widget is owned by the parent passed in, but the tests delete it themselves at the end
    // of each round. The other callbacks cast without a check, so they accept only a widget made
    // by the same kind.
    std::function<QWidget *(QWidget *parent)> make;
    std::function<void(QWidget *, const QString &)> setText;
    // Both numbers are positions, with the end exclusive. Equal values mean a bare caret.
    std::function<void(QWidget *, int from, int to)> select;
    std::function<QString(QWidget *)> text;
    std::function<void(QWidget *, bool)> setReadOnly;
};

// QTextEdit and QPlainTextEdit offer the same calls but inherit them from no common base, so a
// template generates the callbacks for each.
template<typename Edit>
EditableKind editableAreaKind(const char *name)
{
    return {name,
            [](QWidget *parent) -> QWidget * { return new Edit(parent); },
            [](QWidget *w, const QString &t) { static_cast<Edit *>(w)->setPlainText(t); },
            [](QWidget *w, int from, int to) {
                auto *e = static_cast<Edit *>(w);
                // Works on a copy of the cursor, which has to be set back for the selection to
                // show.
                QTextCursor c = e->textCursor();
                c.setPosition(from);
                c.setPosition(to, QTextCursor::KeepAnchor);
                e->setTextCursor(c);
            },
            [](QWidget *w) { return static_cast<Edit *>(w)->toPlainText(); },
            [](QWidget *w, bool on) { static_cast<Edit *>(w)->setReadOnly(on); }};
}

// The line edit is written out by hand because its calls differ: setSelection wants a length, so
// positions 2 and 2 become start 2, length 0.
QList<EditableKind> editableKinds()
{
    return {
        {"QLineEdit", [](QWidget *parent) -> QWidget * { return new QLineEdit(parent); },
         [](QWidget *w, const QString &t) { static_cast<QLineEdit *>(w)->setText(t); },
         [](QWidget *w, int from, int to) { static_cast<QLineEdit *>(w)->setSelection(from, to - from); },
         [](QWidget *w) { return static_cast<QLineEdit *>(w)->text(); },
         [](QWidget *w, bool on) { static_cast<QLineEdit *>(w)->setReadOnly(on); }},
        editableAreaKind<QTextEdit>("QTextEdit"),
        editableAreaKind<QPlainTextEdit>("QPlainTextEdit"),
    };
}

// The right click as the platform delivers it: a multi-line input's text area gets it.
DesktopTextContextMenu *rightClickOn(QWidget *field, QWidget *window)
{
    // The cast yields null for a QLineEdit, which is no scroll area, and the event then goes to
    // the field itself.
    auto *area = qobject_cast<QAbstractScrollArea *>(field);
    QWidget *target = area ? area->viewport() : field;
    const QPoint pos(12, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, target->mapToGlobal(pos));
    QApplication::sendEvent(target, &event);
    return DesktopTextContextMenu::current(window);
}

QStringList menuRows(const DesktopTextContextMenu *menu)
{
    QStringList out;
    // No menu gives the same empty list as a menu without rows.
    if (!menu) return out;
    for (QWidget *row : menu->rowWidgets()) out << row->accessibleName();
    return out;
}

} // namespace

// Single and multi-line inputs offer the same rows for the same state, and each row does
// what it says; the menu opens at the pointer, not Qt's own.
TEST_F(ContextMenuTest, EveryKindOfTextInputOffersTheRowsItsStateAllows)
{
    const QString cut = QStringLiteral("剪切，快捷键 Ctrl+X");
    const QString copy = QStringLiteral("复制，快捷键 Ctrl+C");
    const QString paste = QStringLiteral("粘贴，快捷键 Ctrl+V");
    const QString selectAll = QStringLiteral("全选，快捷键 Ctrl+A");
    // One input situation and the rows it should produce: from and to are positions, and clipboard
    // says whether there is text to paste.
    struct State {
        const char *name;
        QString text;
        int from, to; // the selection
        bool readOnly;
        bool clipboard;
        QStringList rows;
    };
    // The sample text has six characters, so 0 to 6 selects everything and select all drops out,
    // as it does for an empty text. Read-only removes cut and paste even when the clipboard is
    // filled.
    const QList<State> states = {
        {"a part selected, text to paste", QStringLiteral("第一章 风起"), 0, 3, false, true, {cut, copy, paste, selectAll}},
        {"nothing selected, nothing to paste", QStringLiteral("第一章 风起"), 2, 2, false, false, {selectAll}},
        {"all selected", QStringLiteral("第一章 风起"), 0, 6, false, true, {cut, copy, paste}},
        {"read-only with a selection", QStringLiteral("第一章 风起"), 0, 3, true, true, {copy, selectAll}},
        {"empty", QString(), 0, 0, false, true, {paste}},
        {"empty, nothing to paste", QString(), 0, 0, false, false, {}},
    };
    for (const EditableKind &kind : editableKinds()) {
        // Each state gets a fresh widget, so no text, selection or read-only flag carries over
        // from the round before.
        for (const State &state : states) {
            SCOPED_TRACE(std::string(kind.name) + ", " + state.name);
            QWidget *input = kind.make(page);
            input->setGeometry(100, 100, 300, 80);
            input->show();
            DesktopEditableTextContextMenu::install(input);
            input->setFocus();
            // The text goes in before the selection, because replacing the text discards the
            // current selection.
            kind.setText(input, state.text);
            kind.select(input, state.from, state.to);
            kind.setReadOnly(input, state.readOnly);
            if (state.clipboard) QApplication::clipboard()->setText(QStringLiteral("剪贴板"));
            else QApplication::clipboard()->clear();
            // With this policy Qt emits a signal for the request instead of calling the widget's
            // own context menu handler.
            EXPECT_EQ(input->contextMenuPolicy(), Qt::CustomContextMenu) << "Qt's own menu never opens";
            DesktopTextContextMenu *menu = rightClickOn(input, window.get());
            if (state.rows.isEmpty()) {
                // With nothing to offer, both outcomes pass: no menu at all, or one with no rows.
                if (menu) EXPECT_EQ(menuRows(menu), QStringList());
            } else {
                ASSERT_NE(menu, nullptr);
                EXPECT_EQ(menuRows(menu), state.rows);
                // indexOf gives -1 when select all is missing and 0 when it stands alone, and
                // neither needs a divider. For copy and select all it gives 1, so the divider sits
                // before row 1.
                const int selectAllRow = int(state.rows.indexOf(selectAll));
                EXPECT_EQ(menu->params().dividerBeforeIndexes,
                          selectAllRow > 0 ? QSet<int>{selectAllRow} : QSet<int>{});
                for (QWidget *row : menu->rowWidgets()) {
                    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(row);
                    ASSERT_NE(a, nullptr);
                    EXPECT_EQ(a->role(), QAccessible::Button);
                    EXPECT_FALSE(a->state().disabled);
                }
            }
            // Closed before its input is deleted, so the next round's lookup does not meet this
            // menu.
            if (menu) menu->dismiss();
            delete input;
        }
    }
}

TEST_F(ContextMenuTest, TheRowsActOnTheTextOfEveryKindOfInput)
{
    for (const EditableKind &kind : editableKinds()) {
        SCOPED_TRACE(kind.name);
        QWidget *input = kind.make(page);
        input->setGeometry(100, 100, 300, 80);
        input->show();
        DesktopEditableTextContextMenu::install(input);
        input->setFocus();
        kind.setText(input, QStringLiteral("风起云涌"));
        kind.select(input, 0, 2);
        // Cleared first, so the text found on the clipboard later can only have come from the cut.
        // It also makes cut row 0 and leaves paste out.
        QApplication::clipboard()->clear();
        // Cut: the selection goes to the clipboard; the menu closes.
        QPointer<DesktopTextContextMenu> menu(rightClickOn(input, window.get()));
        ASSERT_FALSE(menu.isNull());
        click(menu->rowWidgets().value(0));
        advance(300);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(kind.text(input), QStringLiteral("云涌"));
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("风起"));
        // A menu that is already deleted and one that is merely hidden both count as closed.
        EXPECT_TRUE(menu.isNull() || !menu->isVisible());
        // Paste puts it back at the caret; select all then selects everything.
        kind.select(input, 0, 0);
        menu = rightClickOn(input, window.get());
        ASSERT_FALSE(menu.isNull());
        EXPECT_EQ(menuRows(menu), (QStringList{QStringLiteral("粘贴，快捷键 Ctrl+V"), QStringLiteral("全选，快捷键 Ctrl+A")}));
        click(menu->rowWidgets().value(0));
        advance(300);
        EXPECT_EQ(kind.text(input), QStringLiteral("风起云涌"));
        menu = rightClickOn(input, window.get());
        ASSERT_FALSE(menu.isNull());
        // Pasting leaves no selection, so the rows are again paste and select all, with select all
        // at index 1.
        click(menu->rowWidgets().value(1));
        advance(300);
        // Asks for the items directly, without opening a menu. Three items show that the whole
        // text is selected, since a partial selection would add select all.
        EXPECT_EQ(DesktopEditableTextContextMenu::standardItems(input).size(), 3) << "cut, copy and paste: all selected";
        delete input;
    }
}

// The rooms' chat composer and the community's comment field open the desktop menu on a
// right click in their text.
TEST_F(ContextMenuTest, TheChatComposerAndTheCommentFieldOpenTheDesktopMenu)
{
    const QList<std::pair<const char *, std::function<QWidget *()>>> fields = {
        {"the chat composer", [this]() -> QWidget * { return new SpellingChatComposerField(page); }},
        {"the comment field", [this]() -> QWidget * { return new CircleCommentField(page); }},
    };
    for (const auto &[name, make] : fields) {
        SCOPED_TRACE(name);
        // Nothing here installs the menu, so it has to come from the widgets themselves. The local
        // name hides the fixture's own field.
        QWidget *field = make();
        field->setGeometry(100, 100, 300, 80);
        field->show();
        field->setFocus();
        auto *area = qobject_cast<QAbstractScrollArea *>(field);
        // The position check below needs the viewport, so both widgets must be scroll areas.
        ASSERT_NE(area, nullptr);
        QApplication::clipboard()->setText(QStringLiteral("剪贴板"));
        EXPECT_EQ(field->contextMenuPolicy(), Qt::CustomContextMenu);
        QPointer<DesktopTextContextMenu> menu(rightClickOn(field, window.get()));
        ASSERT_FALSE(menu.isNull());
        // An empty text with a filled clipboard leaves paste as the single row.
        EXPECT_EQ(menuRows(menu), QStringList{QStringLiteral("粘贴，快捷键 Ctrl+V")});
        // At the pointer, in the window's coordinates.
        EXPECT_EQ(menu->cardGeometry().topLeft(), area->viewport()->mapTo(window.get(), QPoint(12, 10)));
        menu->dismiss();
        delete field;
    }
}
