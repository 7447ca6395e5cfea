#pragma once

// The right-click menu of the rich-text editors and viewers (QTextEdit): the editor's
// standard rows, select all set apart by a divider, the standard style. The menu takes
// no focus, so a click on it leaves the editor's focus and selection as they were.

#include "widget/desktop_text_context_menu.h"

#include <functional>

class QTextEdit;

class DesktopQuillTextContextMenu {
public:
    // Rows a screen adds after the standard ones (asked each time the menu opens); each
    // closes the menu after it ran.
    using ExtraItems = std::function<QList<ContextMenuButtonItem>()>;
    static void setExtraItems(QTextEdit *editor, ExtraItems extra);

    static QList<ContextMenuButtonItem> standardItems(QTextEdit *editor);
    static DesktopTextContextMenu *build(QTextEdit *editor, QPoint windowPosition);
    static void install(QTextEdit *editor);
};
