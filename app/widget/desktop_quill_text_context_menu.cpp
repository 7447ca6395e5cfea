/*
 * Puts the application's own right-click menu on a QTextEdit in place of Qt's built-in one.
 * install routes the editor's context menu signal to build, which joins the standard rows with the
 * screen's extra rows and opens the card over the editor's window. What must be remembered sits on
 * the editor itself: a dynamic property marks it as installed, and a named child object carries
 * the extra rows. setExtraItems can therefore run before or after install.
 */
#include "widget/desktop_quill_text_context_menu.h"

#include "widget/desktop_editable_text_context_menu.h"

#include <QApplication>
#include <QPointer>
#include <QTextEdit>

namespace {
const char *const kInstalled = "sorvQuillMenu";
const char *const kExtras = "sorvQuillMenuExtras";

// Holds a screen's extra rows as a child of the editor, so they live as long as it.
class QuillMenuExtras : public QObject {
public:
    QuillMenuExtras(DesktopQuillTextContextMenu::ExtraItems extra, QObject *parent)
        : QObject(parent), items(std::move(extra))
    {
        setObjectName(QString::fromLatin1(kExtras));
    }
    DesktopQuillTextContextMenu::ExtraItems items;
};

QuillMenuExtras *quillExtrasOf(QTextEdit *editor)
{
    // The holder has no Q_OBJECT, so qobject_cast could not tell it from a plain QObject: the name
    // narrows the search and dynamic_cast confirms the type.
    for (QObject *child : editor->children())
        if (child->objectName() == QLatin1String(kExtras))
            if (auto *extras = dynamic_cast<QuillMenuExtras *>(child)) return extras;
    return nullptr;
}
} // namespace

void DesktopQuillTextContextMenu::setExtraItems(QTextEdit *editor, ExtraItems extra)
{
    // The old holder goes first, so an editor has at most one; an empty function just takes the
    // extra rows away.
    delete quillExtrasOf(editor);
    if (extra) new QuillMenuExtras(std::move(extra), editor);
}

QList<ContextMenuButtonItem> DesktopQuillTextContextMenu::standardItems(QTextEdit *editor)
{
    // The same rows as every multi-line input.
    return DesktopEditableTextContextMenu::standardItems(editor);
}

DesktopTextContextMenu *DesktopQuillTextContextMenu::build(QTextEdit *editor, QPoint windowPosition)
{
    QList<ContextMenuButtonItem> items = standardItems(editor);
    if (QuillMenuExtras *extras = quillExtrasOf(editor); extras && extras->items) items.append(extras->items());
    // The callbacks must exist before the menu does, so they share this cell, which is filled once
    // open has returned. It holds a weak pointer, so menu and callbacks don't keep each other
    // alive.
    auto menuPtr = std::make_shared<QPointer<DesktopTextContextMenu>>();
    for (auto &item : items) {
        auto action = item.onPressed;
        item.onPressed = [action, menuPtr] {
            // The action may destroy the menu; the QPointer is then null and the close is skipped.
            QPointer<DesktopTextContextMenu> menu = *menuPtr;
            if (action) action();
            if (menu) menu->requestClose();
        };
    }
    auto *menu = DesktopTextContextMenu::open(
        editor->window(), {.anchor = windowPosition,
                           .buttonItems = items,
                           .dividerBeforeIndexes = DesktopEditableTextContextMenu::dividersFor(items, {}),
                           .onClose = [menuPtr] {
                               if (*menuPtr) (*menuPtr)->dismiss();
                           }});
    *menuPtr = menu;
    // The menu is a child of the window, not of the editor, and would otherwise outlive it with
    // rows that act on a dead editor.
    QObject::connect(editor, &QObject::destroyed, menu, [menuPtr] {
        if (*menuPtr) (*menuPtr)->dismiss();
    });
    return menu;
}

void DesktopQuillTextContextMenu::install(QTextEdit *editor)
{
    editor->setContextMenuPolicy(Qt::CustomContextMenu);
    // A second connection would build the menu twice for one click.
    if (editor->property(kInstalled).toBool()) return;
    editor->setProperty(kInstalled, true);
    QObject::connect(editor, &QWidget::customContextMenuRequested, editor, [editor](const QPoint &pos) {
        // For scroll areas such as QTextEdit the signal reports the position in viewport
        // coordinates, hence the mapping from the viewport.
        build(editor, editor->viewport()->mapTo(editor->window(), pos));
    });
}
