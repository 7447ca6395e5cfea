/*
 * Gives each work surface the fixed name used in the pause reasons.
 */
#include "pages/book/statistics/editor_work_surface.h"

QString editorWorkSurfaceName(EditorWorkSurface surface)
{
    // Without a default case, compilers that warn about unhandled enumerators can point out a
    // surface added without a name.
    switch (surface) {
    case EditorWorkSurface::mainDocument: return QStringLiteral("mainDocument");
    case EditorWorkSurface::search: return QStringLiteral("search");
    case EditorWorkSurface::character: return QStringLiteral("character");
    case EditorWorkSurface::foreshadow: return QStringLiteral("foreshadow");
    case EditorWorkSurface::mindMap: return QStringLiteral("mindMap");
    case EditorWorkSurface::settings: return QStringLiteral("settings");
    case EditorWorkSurface::catalog: return QStringLiteral("catalog");
    case EditorWorkSurface::reference: return QStringLiteral("reference");
    case EditorWorkSurface::dialog: return QStringLiteral("dialog");
    }
    // Reached only by a value outside the enumerators above.
    return QString();
}
