#pragma once

// Shows one or more pictures large over the dimmed window: paging (wrapping around),
// zoom by buttons, wheel, pinch and double click, fit-to-width (long pictures open
// fitted), quarter turns, and saving the current picture to a file the user chooses.
//
//   DesktopImagePreviewDialog{.items = items, .initialIndex = 2, .saveNamePrefix = "memo-image"}.show();

#include "widget/dialog_layer/dialog_layer.h"
#include "widget/image/image_preview_state.h"

#include <QList>
#include <QSize>
#include <QString>

class DesktopImagePreviewDialog {
public:
    QList<DesktopImagePreviewItem> items{};
    int initialIndex = 0;
    QString saveNamePrefix{};

    static constexpr const char *kTag = "desktop_image_preview_dialog";

    // Opens the dialog and returns at once (a closed handle when nothing can be shown;
    // the user is told why in a toast).
    DialogHandle show() const;

    // The dialog's size in a window of `window` for an ordinary or a long picture.
    static QSize dialogSizeFor(QSize window, bool longItem);
    // ".jpg", ".jpeg", ".png", ".webp" or ".gif" after the file's or the address's
    // path; ".jpg" for anything else.
    static QString saveExtension(const DesktopImagePreviewItem &item);
    // "<prefix>-<name or the time in milliseconds><extension>".
    static QString suggestedFileName(const QString &prefix, const DesktopImagePreviewItem &item, qint64 nowMs);
};
