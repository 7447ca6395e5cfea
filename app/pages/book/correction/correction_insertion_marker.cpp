/*
 * Keeps a bar drawn at the controller's current insertion offset. A controller change updates
 * `m_offset` and asks the viewport to repaint both the old and the new place; `paint` then draws
 * the bar and records its rectangle in `m_painted` for the next change.
 */
#include "pages/book/correction/correction_insertion_marker.h"

#include "pages/book/editor/editor_text_field.h"
#include "pages/book/editor/rich_text_editing_controller.h"

#include <QPainter>

CorrectionInsertionMarker::CorrectionInsertionMarker(EditorTextField *field, RichTextEditingController &controller)
    : m_field(field), m_controller(controller)
{
    // Read once here, because the listener reports only later changes.
    m_offset = m_controller.correctionInsertionOffset();
    m_subscription = m_controller.listeners().listen([this] { controllerChanged(); });
}

void CorrectionInsertionMarker::controllerChanged()
{
    const std::optional<int> offset = m_controller.correctionInsertionOffset();
    // Costs nothing while no insertion is current.
    if (!offset && !m_offset) return;
    m_offset = offset;
    if (!m_field) return;
    // The old place comes from the recorded rectangle, since the text may have changed and the old
    // offset may now lie elsewhere.
    if (m_painted) m_field->viewport()->update(repaintBox(*m_painted));
    if (const auto bar = barRect()) m_field->viewport()->update(repaintBox(*bar));
}

QRect CorrectionInsertionMarker::repaintBox(const QRectF &bar) const
{
    // The serifs and the pen reach past the caret's rectangle: 3 + 2 = 5 pixels are added at each
    // side and 2 above and below, then rounded outwards.
    return bar.adjusted(-kSerif - kStroke, -kStroke, kSerif + kStroke, kStroke).toAlignedRect();
}

std::optional<QRectF> CorrectionInsertionMarker::barRect() const
{
    if (!m_offset || !m_field || !m_field->controller()) return std::nullopt;
    QWidget *viewport = m_field->viewport();
    if (viewport->width() <= 0 || viewport->height() <= 0) return std::nullopt;
    // An offset equal to the text's length is valid, as the insertion may come at the very end.
    if (*m_offset > m_controller.text().size()) return std::nullopt;
    return m_field->caretRectFor(*m_offset);
}

void CorrectionInsertionMarker::paint(QPainter &painter, const QRectF &)
{
    m_offset = m_controller.correctionInsertionOffset();
    const std::optional<QRectF> caret = barRect();
    // Stored even when there is no bar, so that a later change does not repaint a place already
    // cleared.
    m_painted = caret;
    if (!caret) return;
    const QRectF clip = QRectF(m_field->viewport()->rect());
    if (clip.left() >= clip.right() || clip.top() >= clip.bottom()) return;
    painter.save();
    painter.setClipRect(clip, Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(QColor::fromRgba(kColor), kStroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const qreal x = caret->center().x();
    // One pixel is half the stroke, which keeps the serifs' lines within the caret's height.
    const qreal top = caret->top() + 1;
    const qreal bottom = caret->bottom() - 1;
    painter.drawLine(QPointF(x, top), QPointF(x, bottom));
    painter.drawLine(QPointF(x - kSerif, top), QPointF(x + kSerif, top));
    painter.drawLine(QPointF(x - kSerif, bottom), QPointF(x + kSerif, bottom));
    painter.restore();
}
