/*
 * Reports the first thing on the dialog layer that would hold the author up, asking the loading
 * indicator first and then the open dialogs in the layer's order. Nothing is remembered between
 * calls, so an answer holds only for that moment.
 */
#include "pages/book/statistics/editor_dialog_blocker.h"

#include "widget/dialog_layer/dialog_layer.h"

#include <QRegularExpression>

bool EditorDialogBlocker::isWritingRoomOverlay(const QString &tag)
{
    // The digits are required: "spellingEntry12" matches, a bare "spellingEntry" does not.
    static const QRegularExpression writingRoomTag(QStringLiteral("^spelling(?:Danmaku|Entry)\\d+$"));
    // The bullet comments are painted together on one canvas layer.
    return tag == QLatin1String("spellingGlobalEntry") || tag == QLatin1String("spellingDanmakuCanvas")
        || writingRoomTag.match(tag).hasMatch();
}

std::optional<QString> EditorDialogBlocker::blockingReason(const std::optional<QString> &ignoredTag)
{
    if (DialogLayer::loading().isOpen()) return QStringLiteral("loading");
    for (const DialogHandle &dialog : DialogLayer::dialogs()) {
        if (!dialog.isVisible()) continue;
        if (ignoredTag && dialog.tag() == *ignoredTag) continue;
        const bool custom = dialog.kindName() == QLatin1String("custom");
        // A custom dialog with such a tag still blocks when it is not permanent.
        if (custom && dialog.isPermanent() && isWritingRoomOverlay(dialog.tag())) continue;
        return QStringLiteral("dialog:") + dialog.kindName() + QStringLiteral(",permanent=")
               + (dialog.isPermanent() ? QStringLiteral("true") : QStringLiteral("false"));
    }
    return std::nullopt;
}
