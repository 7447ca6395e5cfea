/*
 * Builds and opens the right-click menu of text inputs. install() hooks the field's context menu
 * signal, turns the click into window coordinates and calls build(), which passes default options
 * to buildWith(). There the rows are chosen, each action is wrapped so that it also closes the
 * menu, and the menu is opened. The rows reflect the field at that moment, while their actions
 * work on the live field through guarded pointers.
 */
#include "widget/desktop_editable_text_context_menu.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace {
// Name of the dynamic property that marks a field as having this menu; install() sets it and
// uninstall() clears it.
const char *const kInstalled = "sorvEditableMenu";

bool editableMenuClipboardHasText()
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    // The clipboard may have no mime data at all, and empty text does not count as something to
    // paste.
    return data && data->hasText() && !data->text().isEmpty();
}

// The rows of a multi-line input (QTextEdit and QPlainTextEdit answer alike): paste when
// the input takes what the clipboard holds.
template<typename Edit>
QList<ContextMenuButtonItem> editableTextAreaItems(Edit *field)
{
    QList<ContextMenuButtonItem> items;
    // The guarded pointer turns null if the field is destroyed while the menu is open, and the
    // actions then do nothing.
    QPointer<Edit> f(field);
    const QTextCursor cursor = field->textCursor();
    const bool hasSelection = cursor.hasSelection();
    const bool readOnly = field->isReadOnly();
    if (!readOnly && hasSelection) items.append({ContextMenuButtonType::Cut, {}, [f] { if (f) f->cut(); }});
    if (hasSelection) items.append({ContextMenuButtonType::Copy, {}, [f] { if (f) f->copy(); }});
    if (!readOnly && field->canPaste()) items.append({ContextMenuButtonType::Paste, {}, [f] { if (f) f->paste(); }});
    const QString all = field->document()->toPlainText();
    // For "abc" a selection from 0 to 3 covers everything, so select all is left out; from 0 to 2
    // it is offered.
    const bool allSelected = hasSelection && cursor.selectionStart() == 0 && cursor.selectionEnd() >= all.size();
    if (!all.isEmpty() && !allSelected) items.append({ContextMenuButtonType::SelectAll, {}, [f] { if (f) f->selectAll(); }});
    return items;
}

} // namespace

QList<ContextMenuButtonItem> DesktopEditableTextContextMenu::standardItems(QWidget *widget)
{
    if (auto *text = qobject_cast<QTextEdit *>(widget)) return editableTextAreaItems(text);
    // QPlainTextEdit does not derive from QTextEdit, so it needs its own cast.
    if (auto *plain = qobject_cast<QPlainTextEdit *>(widget)) return editableTextAreaItems(plain);
    auto *field = qobject_cast<QLineEdit *>(widget);
    if (!field) return {};
    QList<ContextMenuButtonItem> items;
    QPointer<QLineEdit> f(field);
    // Any echo mode but Normal counts as hidden text: cut and copy go, paste and select all stay.
    const bool obscured = field->echoMode() != QLineEdit::Normal;
    const bool hasSelection = field->hasSelectedText();
    const bool readOnly = field->isReadOnly();
    if (!readOnly && !obscured && hasSelection)
        items.append({ContextMenuButtonType::Cut, {}, [f] { if (f) f->cut(); }});
    if (!obscured && hasSelection) items.append({ContextMenuButtonType::Copy, {}, [f] { if (f) f->copy(); }});
    // QLineEdit has no canPaste(), so the clipboard is tested directly.
    if (!readOnly && editableMenuClipboardHasText())
        items.append({ContextMenuButtonType::Paste, {}, [f] { if (f) f->paste(); }});
    // The selection is a piece of the text, so equal lengths mean all of it is selected.
    const bool allSelected = hasSelection && field->selectedText().size() == field->text().size();
    if (!field->text().isEmpty() && !allSelected)
        items.append({ContextMenuButtonType::SelectAll, {}, [f] { if (f) f->selectAll(); }});
    return items;
}

QSet<int> DesktopEditableTextContextMenu::dividersFor(const QList<ContextMenuButtonItem> &items, QSet<int> given)
{
    for (int i = 0; i < items.size(); ++i) {
        if (items[i].type != ContextMenuButtonType::SelectAll) continue;
        // Cut, copy, paste, select all gives a divider before index 3; select all alone sits at 0
        // and gets none.
        if (i > 0) given.insert(i);
        break;
    }
    return given;
}

DesktopTextContextMenu *DesktopEditableTextContextMenu::buildWith(QWidget *field, QPoint windowPosition,
                                                                  Options options)
{
    // A list given by the caller replaces the standard rows, even if it is empty.
    QList<ContextMenuButtonItem> items = options.buttonItems ? *options.buttonItems : standardItems(field);
    // The row actions and onClose are made before the menu exists, so they share this cell, which
    // is filled once open() returns.
    auto menuPtr = std::make_shared<QPointer<DesktopTextContextMenu>>();
    // Every row hides the menu after its action, as the input's toolbar does.
    for (auto &item : items) {
        auto action = item.onPressed;
        item.onPressed = [action, menuPtr] {
            // Taken into a local before the action runs; it turns null if the action destroys the
            // menu, and the close is then skipped.
            QPointer<DesktopTextContextMenu> menu = *menuPtr;
            if (action) action();
            if (menu) menu->requestClose();
        };
    }
    // Wrapping the actions changed neither the order nor the types of the rows, so divider and
    // accent indexes still fit.
    DesktopTextContextMenu::Params params{
        .anchor = windowPosition,
        .buttonItems = items,
        .dividerBeforeIndexes = dividersFor(items, options.dividerBeforeIndexes),
        .accentIndexes = options.accentIndexes,
        .style = options.style.value_or(DesktopTextContextMenuStyle::standard()),
        .onClose = [menuPtr] {
            if (*menuPtr) (*menuPtr)->dismiss();
        },
    };
    auto *menu = DesktopTextContextMenu::open(field->window(), std::move(params));
    *menuPtr = menu;
    // A field destroyed first takes its menu down. With the menu as context, the connection ends
    // by itself if the menu goes first.
    QObject::connect(field, &QObject::destroyed, menu, [menuPtr] {
        if (*menuPtr) (*menuPtr)->dismiss();
    });
    return menu;
}

DesktopTextContextMenu *DesktopEditableTextContextMenu::build(QWidget *field, QPoint windowPosition)
{
    return buildWith(field, windowPosition, {});
}

void DesktopEditableTextContextMenu::install(QWidget *field)
{
    // With this policy Qt emits customContextMenuRequested and does not show the input's built-in
    // menu.
    field->setContextMenuPolicy(Qt::CustomContextMenu);
    // A repeated install stops here, as a second connection would open two menus for one click.
    if (field->property(kInstalled).toBool()) return;
    field->setProperty(kInstalled, true);
    QObject::connect(field, &QWidget::customContextMenuRequested, field, [field](const QPoint &pos) {
        // Nothing opens once uninstall() has cleared the mark, or while the field is disabled.
        if (!field->property(kInstalled).toBool() || !field->isEnabled()) return;
        // A scroll area is asked for its menu by its text area, in that area's coordinates.
        auto *area = qobject_cast<QAbstractScrollArea *>(field);
        const QWidget *origin = area ? area->viewport() : field;
        // A click at (5, 5) in a text area placed at (10, 40) in the window opens the menu at (15,
        // 45).
        build(field, origin->mapTo(field->window(), pos));
    });
}

void DesktopEditableTextContextMenu::uninstall(QWidget *field)
{
    field->setProperty(kInstalled, false);
    // Under this policy Qt leaves the right click to the parent widget.
    field->setContextMenuPolicy(Qt::NoContextMenu);
}
