#pragma once

// The right-click menu of the rich-text editors and viewers (QTextEdit): the editor's
// standard rows, select all set apart by a divider, the standard style. The menu takes
// no focus, so a click on it leaves the editor's focus and selection as they were.

#include "widget/desktop_text_context_menu.h"

class QTextEdit;

class DesktopQuillTextContextMenu {
public:
    static QList<ContextMenuButtonItem> standardItems(QTextEdit *editor);
    static DesktopTextContextMenu *build(QTextEdit *editor, QPoint windowPosition);
    static void install(QTextEdit *editor);
};
