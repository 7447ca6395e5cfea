#pragma once

// Whether something of the dialog layer covers the editor: the loading indicator, or an
// open dialog the author has to deal with. The writing room's floating entry, its passing
// comments and its entry notices stay on screen beside the author's work and never block.

#include <QString>

#include <optional>

class EditorDialogBlocker {
public:
    // "loading"; or the first visible blocking dialog (skipping the one tagged
    // `ignoredTag`) as "dialog:<kind>,permanent=<true|false>"; none when nothing blocks.
    static std::optional<QString> blockingReason(const std::optional<QString> &ignoredTag = std::nullopt);
    // Whether a permanent dialog with this tag is one of the writing room's.
    static bool isWritingRoomOverlay(const QString &tag);
};
