#pragma once

// How the rooms' dialogs and overlays open.

#include "widget/dialog_layer/dialog_layer.h"

#include <QColor>
#include <QString>

// A dialog over the layer's own mask, fading in, closed by a click on the mask or by
// Escape.
inline DialogOptions roomPopupOptions(const char *tag)
{
    DialogOptions options;
    options.tag = QString::fromLatin1(tag);
    options.clickMaskDismiss = true;
    options.backDismiss = true;
    options.animation = DialogAnimation::Fade;
    return options;
}

// A centred dialog: over a mask black at 25 %, fading in, closed by Escape; `maskCloses`
// says whether a click on the mask closes it too.
inline DialogOptions roomDialogOptions(const char *tag, bool maskCloses)
{
    DialogOptions options = roomPopupOptions(tag);
    options.maskColor = QColor(0, 0, 0, 64);
    options.clickMaskDismiss = maskCloses;
    return options;
}

// A permanent overlay of the whole window (the floating entry, the bullet comments'
// canvas): no mask, the pointer goes through to what lies under it, and neither a
// click nor Escape closes it.
inline DialogOptions roomOverlayOptions(const char *tag)
{
    DialogOptions options;
    options.tag = QString::fromLatin1(tag);
    options.maskColor = QColor(Qt::transparent);
    options.clickMaskDismiss = false;
    options.backDismiss = false;
    options.usePenetrate = true;
    options.permanent = true;
    return options;
}
