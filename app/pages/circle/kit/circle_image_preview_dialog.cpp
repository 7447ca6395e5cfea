/*
 * Maps a post's images to preview items and opens the desktop preview on them, starting at the
 * stored index.
 */
#include "pages/circle/kit/circle_image_preview_dialog.h"

#include "widget/image/desktop_image_preview_dialog.h"

CircleImagePreviewDialog::CircleImagePreviewDialog(QList<CirclePostImageEntity> images, int initialIndex)
    : m_images(std::move(images)), m_initialIndex(initialIndex)
{
}

QList<DesktopImagePreviewItem> CircleImagePreviewDialog::items(const QList<CirclePostImageEntity> &images)
{
    QList<DesktopImagePreviewItem> out;
    out.reserve(images.size());
    for (const CirclePostImageEntity &image : images) {
        DesktopImagePreviewItem item;
        // An image without a key still yields an item, with an empty key, so positions match the
        // input and initialIndex points at the same picture.
        item.key = image.qiniuKey.value_or(QString()).trimmed();
        if (image.width) item.width = int(*image.width);
        if (image.height) item.height = int(*image.height);
        item.canDisplay = image.imageAvailable.value_or(true);
        // Without an id the name stays at its default.
        if (image.id) item.name = QString::number(*image.id);
        out << item;
    }
    return out;
}

void CircleImagePreviewDialog::show() const
{
    DesktopImagePreviewDialog dialog;
    dialog.items = items(m_images);
    dialog.initialIndex = m_initialIndex;
    dialog.saveNamePrefix = QString::fromLatin1(kSavePrefix);
    dialog.show();
}
