#pragma once

// The right-click menu of plain text inputs (QLineEdit, QTextEdit, QPlainTextEdit): the
// standard rows for the current selection and clipboard (cut, copy, paste, select all),
// select all set apart by a divider, the standard style. `install` makes it the input's
// context menu. Any other widget offers no rows.

#include "widget/desktop_text_context_menu.h"

#include <optional>

class QWidget;

class DesktopEditableTextContextMenu {
public:
    struct Options {
        std::optional<QList<ContextMenuButtonItem>> buttonItems{};
        std::optional<DesktopTextContextMenuStyle> style{};
        QSet<int> dividerBeforeIndexes{};
        QSet<int> accentIndexes{};
    };

    // The rows the input offers now: cut and copy with a selection (not for hidden
    // text; cut and paste not when read-only), paste when the clipboard holds text,
    // select all when there is text that is not all selected already.
    static QList<ContextMenuButtonItem> standardItems(QWidget *field);
    // The dividers: the given ones plus the first select-all row when it is not first.
    static QSet<int> dividersFor(const QList<ContextMenuButtonItem> &items, QSet<int> given);

    // Opens the menu for `field` at `windowPosition` (window coordinates).
    static DesktopTextContextMenu *buildWith(QWidget *field, QPoint windowPosition, Options options);
    static DesktopTextContextMenu *build(QWidget *field, QPoint windowPosition);

    // Makes the menu the field's right-click menu (of a multi-line field, the right click
    // on its text area).
    static void install(QWidget *field);
    // Removes it (the field then has no context menu at all).
    static void uninstall(QWidget *field);
};
