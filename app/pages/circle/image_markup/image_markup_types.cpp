/*
 * Supplies the copying, lookup and comparison helpers of the markup records, with the fixed tables
 * built once on first use and handed out by const reference.
 */
#include "pages/circle/image_markup/image_markup_types.h"

#include <cmath>

ImageMarkupDrawStroke ImageMarkupDrawStroke::copy() const
{
    // Building from iterators allocates a new buffer at once; plain assignment would share the
    // points until one side was written to.
    QList<QPointF> own(points.cbegin(), points.cend());
    return ImageMarkupDrawStroke{std::move(own), color, width};
}

// An absent argument keeps the current value, while a given (0, 0) is a real offset and moves the
// label to the corner.
ImageMarkupTextLayer ImageMarkupTextLayer::copyWith(std::optional<QPointF> newOffset,
                                                    std::optional<double> newWidth) const
{
    ImageMarkupTextLayer next = *this;
    if (newOffset) next.offset = *newOffset;
    if (newWidth) next.width = *newWidth;
    return next;
}

// Pass only draw, mosaic or text. Any other type, source included, reaches the default branch and
// gets the draw entry, which carries no image.
std::shared_ptr<const ImageMarkupEditHistoryEntry> ImageMarkupEditHistoryEntry::shared(ImageMarkupEditHistoryType type)
{
    static const auto draw =
        std::make_shared<const ImageMarkupEditHistoryEntry>(ImageMarkupEditHistoryEntry{ImageMarkupEditHistoryType::draw});
    static const auto mosaic = std::make_shared<const ImageMarkupEditHistoryEntry>(
        ImageMarkupEditHistoryEntry{ImageMarkupEditHistoryType::mosaic});
    static const auto text =
        std::make_shared<const ImageMarkupEditHistoryEntry>(ImageMarkupEditHistoryEntry{ImageMarkupEditHistoryType::text});
    switch (type) {
    case ImageMarkupEditHistoryType::mosaic:
        return mosaic;
    case ImageMarkupEditHistoryType::text:
        return text;
    default:
        return draw;
    }
}

const QList<ImageMarkupCropRatio> &imageMarkupCropRatios()
{
    static const QList<ImageMarkupCropRatio> ratios{
        {QStringLiteral("自由"), std::nullopt},
        {QStringLiteral("1:1"), 1.0},
        {QStringLiteral("3:4"), 0.75},
        {QStringLiteral("4:3"), 4.0 / 3.0},
        {QStringLiteral("16:9"), 16.0 / 9.0},
    };
    return ratios;
}

bool imageMarkupSameRatio(std::optional<double> a, std::optional<double> b)
{
    if (!a && !b) return true;
    if (!a || !b) return false;
    // The tolerance absorbs rounding: 1.333 matches 4.0 / 3.0, being about 0.0003 away, while 0.75
    // and 0.76 stay different.
    return std::abs(*a - *b) < 0.001;
}

const QList<QColor> &imageMarkupPenColors()
{
    static const QList<QColor> colors{QColor(0xFF, 0xFF, 0xFF), QColor(0, 0, 0),          QColor(0x00, 0x99, 0xFF),
                                      QColor(0xE8, 0x4D, 0x5B), QColor(0xFF, 0xC8, 0x3D), QColor(0x34, 0xC7, 0x59)};
    return colors;
}

// Copying the outer list alone would leave the strokes sharing their point buffers, so each goes
// through copy().
QList<ImageMarkupDrawStroke> copyStrokes(const QList<ImageMarkupDrawStroke> &strokes)
{
    QList<ImageMarkupDrawStroke> out;
    out.reserve(strokes.size());
    for (const auto &s : strokes) out.append(s.copy());
    return out;
}
