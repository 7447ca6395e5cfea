#pragma once

// How the rooms' centred dialogs open: over a mask black at 25 %, fading in, closed by
// Escape; `maskCloses` says whether a click on the mask closes it too.

#include "widget/dialog_layer/dialog_layer.h"

#include <QColor>
#include <QString>

inline DialogOptions roomDialogOptions(const char *tag, bool maskCloses)
{
    DialogOptions options;
    options.tag = QString::fromLatin1(tag);
    options.maskColor = QColor(0, 0, 0, 64);
    options.clickMaskDismiss = maskCloses;
    options.backDismiss = true;
    options.animation = DialogAnimation::Fade;
    return options;
}
