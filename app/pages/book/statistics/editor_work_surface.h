#pragma once

// Where the author is working in the editor, and what kind of activity a view reports.
// Views report their surface to the idle reminder, or hold a pause of it while shown.

#include <QString>

enum class EditorWorkSurface { mainDocument, search, character, foreshadow, mindMap, settings, catalog, reference, dialog };

enum class EditorActivityType { textChanged, selection, scroll };

// "mainDocument", "search", …: the value's name.
QString editorWorkSurfaceName(EditorWorkSurface surface);
