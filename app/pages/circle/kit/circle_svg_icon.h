/*
 * Names the community's icon assets and makes tinted icons from them in two ways: the constructor
 * sets only a minimum size, so a layout may enlarge the icon, and squared() builds on it to fix
 * the size.
 */
#pragma once

// A community icon: an SVG asset drawn `size` wide, tinted with one colour, centred.

#include "widget/svg_asset_widget.h"

#include <QtMath>

class CircleSvgIcon : public SvgAssetWidget {
public:
    static constexpr const char *kComment = "assets/svgs/circle_comment.svg";
    static constexpr const char *kLike = "assets/svgs/circle_like.svg";
    static constexpr const char *kLikeFill = "assets/svgs/circle_like_fill.svg";
    static constexpr const char *kDislike = "assets/svgs/circle_dislike.svg";
    static constexpr const char *kFavorite = "assets/svgs/circle_favorite.svg";
    static constexpr const char *kFavoriteFill = "assets/svgs/circle_favorite_fill.svg";
    static constexpr const char *kShare = "assets/svgs/circle_share.svg";
    static constexpr const char *kRedPacket = "assets/svgs/circle_red_packet.svg";

    CircleSvgIcon(const QString &asset, double size, const QColor &color, QWidget *parent = nullptr)
        : SvgAssetWidget({asset, size, color}, parent)
    {
        // Rounded up, so that a fractional size such as 17.5 gets 18 pixels.
        const int side = qCeil(size);
        setMinimumSize(side, side);
    }
    // The icon in a box of exactly `size` by `size`.
    static CircleSvgIcon *squared(const QString &asset, int size, const QColor &color, QWidget *parent = nullptr)
    {
        auto *icon = new CircleSvgIcon(asset, size, color, parent);
        // Overrides the minimum set by the constructor and sets the maximum too. Without a parent
        // the caller owns the icon.
        icon->setFixedSize(size, size);
        return icon;
    }
};
