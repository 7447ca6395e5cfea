/*
 * Draws a one-line value with an arrow and forwards taps to the given handler together with the
 * field itself, so that the handler can use it as an anchor. The text feeds both the painting and
 * the accessible label.
 */
#include "widget/dialog/dropdown_field.h"

#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/svg_asset_widget.h"
#include "widget/text_block.h"

#include <QPainter>

DropdownField::DropdownField(const QString &text, std::function<void(DropdownField *)> onTap, QWidget *parent)
    : MouseHover({.cursor = Qt::PointingHandCursor,
                  .onTap = [onTap](MouseHover *self, QPoint) {
                      // The cast holds because this handler is installed by the DropdownField
                      // constructor alone, so self is a DropdownField.
                      if (onTap) onTap(static_cast<DropdownField *>(self));
                  }},
                 parent),
      m_text(text)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    AccessibleInfo::setRole(this, QAccessible::ComboBox);
    AccessibleInfo::setLabel(this, text);
}

void DropdownField::setText(const QString &text)
{
    // Unchanged text skips the label update and the repaint, so callers may refresh all their
    // fields freely.
    if (text == m_text) return;
    m_text = text;
    AccessibleInfo::setLabel(this, text);
    update();
}

void DropdownField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Leaves 18 for the arrow and 4 as a gap: a field 200 wide has 178 for text.
    const double textWidth = std::max(0.0, width() - 18.0 - 4.0);
    const TextBlock text(m_text, textWidth, {.font = ThemeUtil::uiFont(14), .maxLines = 1, .wrap = false});
    text.paint(p, QRectF(0, (height() - text.height()) / 2.0, textWidth, text.height()), ThemeUtil::titleColor());
    SvgAssetWidget::paint(p, QRectF(width() - 18, 0, 18, height()), QStringLiteral("assets/svgs/arrow_down.svg"), 18,
                          ThemeUtil::titleColor());
    p.fillRect(QRectF(0, height() - 1, width(), 1), ThemeUtil::containerSeparatorColor());
}
