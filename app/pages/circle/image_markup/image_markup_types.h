#pragma once

// The records of the image markup editor's document: tools, strokes, text labels, the
// crop and label drag modes and the undo history's entries. Every coordinate, length,
// stroke width and font size is in pixels of the current source image, origin at its
// top-left corner.

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

#include <memory>
#include <optional>

enum class ImageMarkupEditTool { draw, mosaic, text, crop };

// One free-hand or mosaic stroke; committed strokes are never changed afterwards.
struct ImageMarkupDrawStroke {
    QList<QPointF> points;
    // The pen colour when the stroke began (kept for mosaic strokes too, unused there).
    QColor color;
    double width = 0;

    // A stroke with its own point list (the list is never shared with the original).
    ImageMarkupDrawStroke copy() const;
    bool operator==(const ImageMarkupDrawStroke &) const = default;
};

// One text label: its box starts at `offset` and the text wraps at `width`.
struct ImageMarkupTextLayer {
    QString text;
    QPointF offset;
    QColor color;
    double fontSize = 0;
    double width = 0;

    ImageMarkupTextLayer copy() const { return *this; }
    ImageMarkupTextLayer copyWith(std::optional<QPointF> newOffset = std::nullopt,
                                  std::optional<double> newWidth = std::nullopt) const;
    bool operator==(const ImageMarkupTextLayer &) const = default;
};

enum class ImageMarkupEditHistoryType { draw, mosaic, text, source };

// One undo step. Draw, mosaic and text entries only say which list grew (one shared
// constant entry of each type); a source entry holds the image and copies of the three
// layer lists as they were before a crop or a turn.
struct ImageMarkupEditHistoryEntry {
    ImageMarkupEditHistoryType type = ImageMarkupEditHistoryType::draw;
    std::optional<QByteArray> sourceBytes;
    QList<ImageMarkupDrawStroke> strokes;
    QList<ImageMarkupDrawStroke> mosaicStrokes;
    QList<ImageMarkupTextLayer> textLayers;

    // The shared data-less entry of a draw, mosaic or text type.
    static std::shared_ptr<const ImageMarkupEditHistoryEntry> shared(ImageMarkupEditHistoryType type);
};
using ImageMarkupHistoryEntryPtr = std::shared_ptr<const ImageMarkupEditHistoryEntry>;

// What a drag does to the crop frame.
enum class ImageMarkupCropDragMode { none, move, leftTop, rightTop, leftBottom, rightBottom };
// What a drag does to a text label.
enum class ImageMarkupTextDragMode { none, move, resizeRight };

// One of the ratio chips under the crop frame (width ÷ height; none: free).
struct ImageMarkupCropRatio {
    QString label;
    std::optional<double> ratio;
};
const QList<ImageMarkupCropRatio> &imageMarkupCropRatios();
// Whether a chip's ratio is the current one (both free, or within 0.001).
bool imageMarkupSameRatio(std::optional<double> a, std::optional<double> b);

// The pen colours in the order the colour row shows them; white is the first.
const QList<QColor> &imageMarkupPenColors();

// Copies of a list, each stroke with its own point list.
QList<ImageMarkupDrawStroke> copyStrokes(const QList<ImageMarkupDrawStroke> &strokes);
