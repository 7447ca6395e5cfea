#pragma once

// The right-click menu of the editor's text fields: "新建角色" and "伏笔" for selected text
// in the body of a text chapter (each only when its service is there and the selection
// suits it), then the standard entries for the selection and the clipboard. The custom
// entries are drawn in the accent colour, set apart from the standard ones by a divider;
// the body's paste goes through the pane's paste origin with the cause "toolbar".

#include "pages/book/panes/editor_pane_seams.h"
#include "widget/desktop_text_context_menu.h"

#include <functional>

class EditorTextField;

class EditorTextContextMenu {
public:
    struct Options {
        bool allowQuickCreate = false;
        const EditorCharacterQuickCreate *quickCreate = nullptr;
        std::function<void(const QString &name)> onQuickCreate;
        bool allowForeshadow = false;
        const EditorForeshadowActions *foreshadow = nullptr;
        std::function<void(const EditorForeshadowAnchor &anchor)> onForeshadow;
        // The body's paste (through the paste origin); none: the field's own paste.
        std::function<void()> onPaste;
        DesktopTextContextMenuStyle style = editorMenuStyle();
    };

    // The rows for the field as it is now, at `windowPosition`.
    static DesktopTextContextMenu::Params build(EditorTextField *field, QPoint windowPosition, const Options &options);
    static DesktopTextContextMenu *open(EditorTextField *field, QPoint windowPosition, const Options &options);

    // The editor's menu colours: the theme's menu over the container colour.
    static DesktopTextContextMenuStyle editorMenuStyle();
};
