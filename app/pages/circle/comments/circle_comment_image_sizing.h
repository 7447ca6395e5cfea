#pragma once

// The size arithmetic of comment images: whether an image is "long" (at least four
// times as high as wide), an image fitted into a box, the boxes of a single image and
// of a grid in a column of a given width, and the pixel size a thumbnail is decoded at
// (never larger than the image, at most 4096 px on a side and about a megapixel).

#include <QSize>
#include <QSizeF>

#include <optional>

class CircleCommentImageSizing {
public:
    static constexpr double kDefaultWidth = 352;
    static constexpr double kSingleBox = 260;
    static constexpr double kLongWidth = 180;
    static constexpr double kMinSide = 40;
    static constexpr double kGridTile = 112;
    static constexpr double kGridSpacing = 8;
    static constexpr double kLongRatio = 4;
    static constexpr int kMaxDecodeSide = 4096;
    static constexpr double kMaxDecodePixels = 1048576;
    // The long-image badge shows on boxes at least this wide.
    static constexpr double kBadgeMinWidth = 64;

    CircleCommentImageSizing(std::optional<qint64> width, std::optional<qint64> height);

    bool hasDimensions() const;
    bool isLongImage() const;
    // The image scaled to touch `box` (scaled up as well); without dimensions the square
    // of the box's smaller side.
    QSizeF fitWithin(const QSizeF &box) const;
    QSize decodeSize(const QSizeF &box, bool cover, double devicePixelRatio) const;

    // The available width of a column: 352 when unbounded or undefined, 0 when negative.
    static double availableWidth(double maxWidth);
    // The box of a lone image in a column `maxWidth` wide (empty when nothing shows).
    QSizeF singleBox(double maxWidth) const;

    struct Grid {
        int columns = 0;
        double width = 0;
        double tile = 0;
    };
    // The grid of `count` (≥ 2) images in a column `maxWidth` wide.
    static Grid grid(int count, double maxWidth);

private:
    std::optional<qint64> m_width;
    std::optional<qint64> m_height;
};
