#pragma once

// The large preview of a community post's pictures: the desktop image preview on the
// post's images, saved files named "circle-image-<image id>".

#include "entity/circle/circle_post_entity.h"
#include "widget/image/image_preview_state.h"

#include <QList>

class CircleImagePreviewDialog {
public:
    static constexpr const char *kSavePrefix = "circle-image";

    CircleImagePreviewDialog(QList<CirclePostImageEntity> images, int initialIndex);

    // Opens the preview and returns at once (a toast says why when nothing can be shown).
    void show() const;

    // The preview's items: the key trimmed, the stored size, displayable unless the
    // image is marked unavailable, named by the image id.
    static QList<DesktopImagePreviewItem> items(const QList<CirclePostImageEntity> &images);

private:
    QList<CirclePostImageEntity> m_images;
    int m_initialIndex = 0;
};
