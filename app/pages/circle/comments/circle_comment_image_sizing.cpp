/*
 * Pure arithmetic without any widget: the box functions answer in layout pixels, and decodeSize()
 * turns such a box into the pixel size of the decoded picture. Missing or non-positive image
 * dimensions are accepted, since hasDimensions() is asked before anything divides by them.
 */
#include "pages/circle/comments/circle_comment_image_sizing.h"

#include <algorithm>
#include <cmath>

CircleCommentImageSizing::CircleCommentImageSizing(std::optional<qint64> width, std::optional<qint64> height)
    : m_width(width), m_height(height)
{
}

bool CircleCommentImageSizing::hasDimensions() const
{
    return m_width && m_height && *m_width > 0 && *m_height > 0;
}

bool CircleCommentImageSizing::isLongImage() const
{
    return hasDimensions() && double(*m_height) / double(*m_width) >= kLongRatio;
}

QSizeF CircleCommentImageSizing::fitWithin(const QSizeF &box) const
{
    if (!hasDimensions()) {
        const double side = std::min(box.width(), box.height());
        return QSizeF(side, side);
    }
    const double w = double(*m_width);
    const double h = double(*m_height);
    const double s = std::min(box.width() / w, box.height() / h);
    return QSizeF(w * s, h * s);
}

// Starts from the box in device pixels and, when the image's size is known, follows its
// proportions without enlarging it. A 4000 × 3000 image covering a 112 px tile at ratio 2 needs
// 224 px of height, so about 298 × 224 is decoded.
QSize CircleCommentImageSizing::decodeSize(const QSizeF &box, bool cover, double devicePixelRatio) const
{
    double r = devicePixelRatio;
    if (!std::isfinite(r) || r <= 0) r = 1;
    double tw = std::isfinite(box.width()) && box.width() > 0 ? box.width() * r : 1;
    double th = std::isfinite(box.height()) && box.height() > 0 ? box.height() * r : 1;
    if (!std::isfinite(tw) || !std::isfinite(th)) tw = th = kMaxDecodeSide;
    if (hasDimensions()) {
        const double w = double(*m_width);
        const double h = double(*m_height);
        double s = cover ? std::max(tw / w, th / h) : std::min(tw / w, th / h);
        s = std::min(s, 1.0);
        tw = w * s;
        th = h * s;
    }
    // One factor shrinks both sides, which keeps the proportions. 4096 × 4096 is 16 times over the
    // pixel cap, so f is 0.25 and the result 1024 × 1024.
    const double f = std::min({kMaxDecodeSide / std::max(tw, th), std::sqrt(kMaxDecodePixels / (tw * th)), 1.0});
    const auto side = [](double v) { return int(std::clamp(std::floor(v), 1.0, double(kMaxDecodeSide))); };
    return QSize(side(tw * f), side(th * f));
}

double CircleCommentImageSizing::availableWidth(double maxWidth)
{
    if (!std::isfinite(maxWidth)) return kDefaultWidth;
    return std::max(0.0, maxWidth);
}

QSizeF CircleCommentImageSizing::singleBox(double maxWidth) const
{
    double w = availableWidth(maxWidth);
    if (w <= 0) return {};
    w = std::min(w, kSingleBox);
    if (isLongImage()) {
        const double boxWidth = std::min(w, kLongWidth);
        return QSizeF(boxWidth, std::max(kMinSide, boxWidth * kSingleBox / kLongWidth));
    }
    // A thin strip is padded to a usable height: 2000 × 100 fits a 260 px box as 260 × 13, and the
    // box becomes 260 × 40.
    const QSizeF fitted = fitWithin(QSizeF(w, kSingleBox));
    return QSizeF(std::max(fitted.width(), std::min(kMinSide, w)), std::max(kMinSide, fitted.height()));
}

CircleCommentImageSizing::Grid CircleCommentImageSizing::grid(int count, double maxWidth)
{
    const double w = availableWidth(maxWidth);
    if (w <= 0 || count < 2) return {};
    const int limit = count == 4 ? 2 : std::min(count, 3);
    // Four images are held to two columns and so form a square. Dividing by 48 keeps tiles at 40
    // px or more where the column allows it: at w 100 two columns fit, with tiles of (100 - 8) / 2
    // = 46.
    const int columns = std::clamp(int(std::floor((w + kGridSpacing) / 48)), 1, limit);
    const double width = std::min(w, kGridTile * columns + kGridSpacing * (columns - 1));
    const double tile = (width - kGridSpacing * (columns - 1)) / columns;
    return Grid{columns, width, tile};
}
