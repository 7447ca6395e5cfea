// The gestures of the image markup document: tools, strokes, labels and crop drags.

#include "pages/circle/image_markup/image_markup_document.h"

#include "pages/circle/image_markup/image_markup_geometry.h"
#include "pages/circle/image_markup/image_markup_painting.h"

#include <cmath>

using namespace imagemarkup;

// Turns pointer gestures into changes of the document, first converting view points to image
// pixels so that layers do not depend on the zoom. A pan records at its start what it acts on: a
// stroke, a label or a part of the crop frame. Each update works from that record, and onPanEnd
// commits finished strokes with a history entry and clears the drag state. Taps matter only to the
// text tool, where they select a label or lead to showTextDialog. Gestures are ignored while
// `processing` is set.
void ImageMarkupDocument::selectTool(ImageMarkupEditTool tool)
{
    if (m_state.processing) return;
    m_state.tool = tool;
    // An unfinished stroke is dropped here without reaching the layers or the history.
    m_state.currentStroke.reset();
    m_state.cropDragMode = ImageMarkupCropDragMode::none;
    m_state.textDragMode = ImageMarkupTextDragMode::none;
    if (tool == ImageMarkupEditTool::crop) ensureCropRect();
    notify();
}

void ImageMarkupDocument::onPanStart(QPointF viewPoint, const QRectF &imageRect)
{
    if (m_state.processing) return;
    const QSizeF size = m_state.imageSize();
    const auto point = toImagePoint(viewPoint, imageRect, size);
    if (!point) return;
    const QPointF p = *point;
    switch (m_state.tool) {
    case ImageMarkupEditTool::draw:
    case ImageMarkupEditTool::mosaic: {
        const bool pen = m_state.tool == ImageMarkupEditTool::draw;
        // The stroke starts with a single point and needs a second one to survive onPanEnd. Its
        // width is fixed now, so changing the brush later leaves it as it is.
        m_state.currentStroke = ImageMarkupDrawStroke{{p}, m_state.color, pen ? m_state.brushWidth : m_state.mosaicWidth};
        notify();
        break;
    }
    case ImageMarkupEditTool::text: {
        const auto hit = hitTextLayer(p);
        // A miss keeps the earlier selection. onPanEnd leaves dragStartRect empty, so the updates
        // that follow do not move that label.
        if (!hit) break;
        const ImageMarkupTextLayer &layer = m_state.textLayers[*hit];
        m_state.selectedTextIndex = *hit;
        m_state.textDragMode =
            isTextResizeHandleHit(p, layer) ? ImageMarkupTextDragMode::resizeRight : ImageMarkupTextDragMode::move;
        m_state.dragStart = p;
        // Only the top left corner and the width are read during the drag. The height of 1 merely
        // completes the rectangle and avoids measuring the text.
        m_state.dragStartRect = QRectF(QPointF(layer.offset.x(), layer.offset.y()),
                                       QPointF(layer.offset.x() + layer.width, layer.offset.y() + 1));
        notify();
        break;
    }
    case ImageMarkupEditTool::crop:
        // The frame has to be there before the hit test, and it is copied because updatedCropRect
        // computes each step from the frame as it was at the start.
        ensureCropRect();
        m_state.cropDragMode = hitCropDragMode(p, m_state.cropRect, size);
        m_state.dragStart = p;
        m_state.dragStartRect = m_state.cropRect;
        notify();
        break;
    }
}

void ImageMarkupDocument::onPanUpdate(QPointF viewPoint, const QRectF &imageRect)
{
    if (m_state.processing) return;
    const QSizeF size = m_state.imageSize();
    const auto point = toImagePoint(viewPoint, imageRect, size);
    // Points outside the displayed image are skipped without ending the gesture: a stroke resumes
    // when the pointer returns, and a label or frame waits at its last place.
    if (!point) return;
    const QPointF p = *point;
    const ImageMarkupEditTool tool = m_state.tool;
    if ((tool == ImageMarkupEditTool::draw || tool == ImageMarkupEditTool::mosaic) && m_state.currentStroke) {
        m_state.currentStroke->points.append(p);
        notify();
        return;
    }
    if (tool == ImageMarkupEditTool::text && m_state.selectedTextIndex && m_state.dragStartRect
        && *m_state.selectedTextIndex < m_state.textLayers.size()) {
        const QPointF d = p - m_state.dragStart;
        const int index = *m_state.selectedTextIndex;
        const ImageMarkupTextLayer &layer = m_state.textLayers[index];
        const QRectF &start = *m_state.dragStartRect;
        if (m_state.textDragMode == ImageMarkupTextDragMode::resizeRight) {
            // Only the horizontal movement counts: a start width of 200 and a pointer 30 to the
            // right ask for 230, which is then clamped. The empty offset argument leaves the label
            // where it is.
            m_state.textLayers[index] = layer.copyWith(std::nullopt, clampTextLayerWidth(size, layer, start.width() + d.x()));
        } else {
            m_state.textLayers[index] = layer.copyWith(clampTextOffset(size, start.topLeft() + d, layer.width));
        }
        notify();
        return;
    }
    // The mode is none when the drag began away from the corners and outside the frame, and then
    // nothing moves.
    if (tool == ImageMarkupEditTool::crop && m_state.cropDragMode != ImageMarkupCropDragMode::none
        && m_state.dragStartRect) {
        m_state.cropRect =
            updatedCropRect(*m_state.dragStartRect, m_state.dragStart, p, m_state.cropDragMode, m_state.cropRatio, size);
        notify();
    }
}

void ImageMarkupDocument::onPanEnd()
{
    if (m_state.processing) return;
    const ImageMarkupEditTool tool = m_state.tool;
    // A stroke of one point is discarded, so a plain click leaves neither a dot nor a history
    // entry.
    if ((tool == ImageMarkupEditTool::draw || tool == ImageMarkupEditTool::mosaic) && m_state.currentStroke
        && m_state.currentStroke->points.size() >= 2) {
        if (tool == ImageMarkupEditTool::draw) {
            m_state.strokes.append(*m_state.currentStroke);
            addHistory(ImageMarkupEditHistoryEntry::shared(ImageMarkupEditHistoryType::draw));
        } else {
            m_state.mosaicStrokes.append(*m_state.currentStroke);
            addHistory(ImageMarkupEditHistoryEntry::shared(ImageMarkupEditHistoryType::mosaic));
        }
    }
    // Runs for every tool. Moving or resizing a label and dragging the frame change the state
    // directly and add no history entry here.
    m_state.currentStroke.reset();
    m_state.cropDragMode = ImageMarkupCropDragMode::none;
    m_state.textDragMode = ImageMarkupTextDragMode::none;
    m_state.dragStartRect.reset();
    notify();
}

QCoro::Task<> ImageMarkupDocument::onTapUp(QPointF viewPoint, QRectF imageRect)
{
    if (m_state.processing || m_state.tool != ImageMarkupEditTool::text) co_return;
    const auto point = toImagePoint(viewPoint, imageRect, m_state.imageSize());
    if (!point) co_return;
    // A hit only selects the label; its text is not asked for again.
    if (const auto hit = hitTextLayer(*point)) {
        m_state.selectedTextIndex = *hit;
        notify();
        co_return;
    }
    auto task = showTextDialog(*point);
    co_await std::move(task);
}

QRectF ImageMarkupDocument::textLayerRect(const ImageMarkupTextLayer &layer) const
{
    // A label stores no height, so the text is laid out at scale 1.0, in image pixels, on each
    // call. The result follows the text, font size and width.
    const double height = buildTextLayerPainter(layer, 1.0).height();
    return QRectF(layer.offset.x(), layer.offset.y(), layer.width, height);
}

bool ImageMarkupDocument::isTextResizeHandleHit(QPointF p, const ImageMarkupTextLayer &layer) const
{
    const QRectF box = textLayerRect(layer);
    // The handle sits in the middle of the right edge, so half of its circle lies outside the box.
    // hitTextLayer tests it separately for that reason.
    const QPointF handle(box.right(), box.top() + box.height() / 2);
    return std::hypot(p.x() - handle.x(), p.y() - handle.y()) <= textResizeHandleRadius(layer.fontSize);
}

std::optional<int> ImageMarkupDocument::hitTextLayer(QPointF p) const
{
    // Searches from the end, so of overlapping labels the one added last is taken.
    for (qsizetype i = m_state.textLayers.size() - 1; i >= 0; --i) {
        const ImageMarkupTextLayer &layer = m_state.textLayers[i];
        const QRectF box = textLayerRect(layer);
        // The box is widened by 10 image pixels on each side to make small labels easier to grab.
        const bool inBox = p.x() >= box.left() - 10 && p.x() < box.right() + 10 && p.y() >= box.top() - 10
                        && p.y() < box.bottom() + 10;
        if (inBox || isTextResizeHandleHit(p, layer)) return int(i);
    }
    return std::nullopt;
}

QCoro::Task<> ImageMarkupDocument::showTextDialog(QPointF p)
{
    // Keeps the document alive while the dialog is open, even if its owner lets go of it
    // meanwhile.
    auto self = shared_from_this();
    if (!m_hooks.askText) co_return;
    auto ask = m_hooks.askText();
    const std::optional<QString> answer = co_await std::move(ask);
    if (!m_open || !answer) co_return;
    const QString text = answer->trimmed();
    // The source is checked after the wait, and its size read only then, so that the label is
    // fitted to the image present now.
    if (text.isEmpty() || m_state.sourceImage.isNull()) co_return;
    const QSizeF size = m_state.imageSize();
    const double fontSize = newTextFontSize(size);
    // The width comes first because the offset's limit depends on it. In a 1000 × 800 image the
    // font size is 40; a tap at x = 900 gives width 180 and moves the label to 820.
    const double width = defaultTextLayerWidth(size, p, fontSize);
    const QPointF offset = clampTextOffset(size, p, width);
    m_state.textLayers.append(ImageMarkupTextLayer{text, offset, m_state.color, fontSize, width});
    m_state.selectedTextIndex = int(m_state.textLayers.size() - 1);
    addHistory(ImageMarkupEditHistoryEntry::shared(ImageMarkupEditHistoryType::text));
    notify();
}

Qt::CursorShape ImageMarkupDocument::cursorShape() const
{
    // Tested before the tool, since gestures do nothing during processing whichever tool is
    // chosen.
    if (m_state.processing) return Qt::ArrowCursor;
    if (m_state.tool == ImageMarkupEditTool::text) return Qt::IBeamCursor;
    return Qt::CrossCursor;
}
