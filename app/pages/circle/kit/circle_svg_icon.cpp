/*
 * Builds icons whose minimum side is the size rounded up, while squared() then pins both sides to
 * a whole number of pixels.
 */
#include "pages/circle/kit/circle_svg_icon.h"

CircleSvgIcon::CircleSvgIcon(const QString &asset, double size, const QColor &color, QWidget *parent)
    : SvgAssetWidget({asset, size, color}, parent)
{
    const int side = qCeil(size);
    setMinimumSize(side, side);
}

CircleSvgIcon *CircleSvgIcon::squared(const QString &asset, int size, const QColor &color, QWidget *parent)
{
    auto *icon = new CircleSvgIcon(asset, size, color, parent);
    icon->setFixedSize(size, size);
    return icon;
}
