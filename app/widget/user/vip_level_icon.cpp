/*
 * Derives a fixed 5:3 box from the requested height and, when the trimmed address is not blank,
 * lays one child image over the whole of it.
 */
#include "widget/user/vip_level_icon.h"

#include "widget/avatar_with_frame.h"

#include <cmath>

VipLevelIcon::VipLevelIcon(QString url, double size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(boxSize(size));
    const QString address = url.trimmed();
    if (!address.isEmpty()) {
        const QSize box = boxSize(size);
        m_image = new DecorationAssetImage({.url = address, .width = double(box.width()), .height = double(box.height())},
                                           this);
        m_image->setGeometry(rect());
    }
}

QSize VipLevelIcon::boxSize(double size)
{
    // Each side is rounded to whole pixels on its own: a size of 20 gives 33.33 by 20 and so a box
    // of 33 by 20.
    return {int(std::lround(size * 5.0 / 3.0)), int(std::lround(size))};
}

void VipLevelIcon::resizeEvent(QResizeEvent *)
{
    if (m_image) m_image->setGeometry(rect());
}
