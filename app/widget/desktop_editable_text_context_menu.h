#pragma once

// The right-click menu of plain text inputs (QLineEdit): the standard rows for the
// current selection and clipboard (cut, copy, paste, select all), select all set apart
// by a divider, the standard style. `install` makes it the input's context menu.

#include "widget/desktop_text_context_menu.h"

#include <optional>

class QLineEdit;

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
    static QList<ContextMenuButtonItem> standardItems(QLineEdit *field);
    // The dividers: the given ones plus the first select-all row when it is not first.
    static QSet<int> dividersFor(const QList<ContextMenuButtonItem> &items, QSet<int> given);

    // Opens the menu for `field` at `windowPosition` (window coordinates).
    static DesktopTextContextMenu *buildWith(QLineEdit *field, QPoint windowPosition, Options options);
    static DesktopTextContextMenu *build(QLineEdit *field, QPoint windowPosition);

    // Makes the menu the field's right-click menu.
    static void install(QLineEdit *field);
    // Removes it (the field then has no context menu at all).
    static void uninstall(QLineEdit *field);
};
