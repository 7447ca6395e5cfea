/*
 * Measures a label and a value in the UI font and paints them on one line or two. `heightForWidth`
 * and `paintEvent` both decide through `fitsOneLine`, so the height given to the layout matches
 * what is drawn. A change to the fonts or the gap must reach the measuring and the painting alike.
 */
#include "pages/book/correction/correction_detail_row.h"

#include "utils/theme_util.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

CorrectionDetailRow::CorrectionDetailRow(const QString &label, const QString &value, int fontSize, bool muted,
                                         const std::optional<QString> &accessibleLabel, QWidget *parent)
    : QWidget(parent), m_label(label), m_value(value), m_fontSize(fontSize), m_muted(muted)
{
    // Only a missing label falls back to label and value; an empty string passed in is used as it
    // is.
    setAccessibleName(accessibleLabel.value_or(label + QStringLiteral("：") + value));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QFont CorrectionDetailRow::labelFont() const
{
    return ThemeUtil::uiFont(m_fontSize);
}

QFont CorrectionDetailRow::valueFont() const
{
    // The UI font's figures are already of one width; Qt 6.4 has no switch for the
    // OpenType feature.
    return ThemeUtil::uiFont(m_fontSize);
}

int CorrectionDetailRow::lineHeight() const
{
    // Rounded up so that the line is not cut: size 13 gives 19.5, so 20 pixels.
    return int(std::ceil(m_fontSize * kLineHeight));
}

bool CorrectionDetailRow::fitsOneLine(int width) const
{
    const qreal label = QFontMetricsF(labelFont()).horizontalAdvance(m_label);
    const qreal value = QFontMetricsF(valueFont()).horizontalAdvance(m_value);
    return label + value + kGap <= width;
}

int CorrectionDetailRow::heightForWidth(int width) const
{
    return fitsOneLine(width) ? lineHeight() : 2 * lineHeight();
}

QSize CorrectionDetailRow::sizeHint() const
{
    const qreal label = QFontMetricsF(labelFont()).horizontalAdvance(m_label);
    const qreal value = QFontMetricsF(valueFont()).horizontalAdvance(m_value);
    // Rounding up keeps the hinted width at or above what `fitsOneLine` asks for, so a row at its
    // hint stays on one line.
    return {int(std::ceil(label + value + kGap)), lineHeight()};
}

QSize CorrectionDetailRow::minimumSizeHint() const
{
    // Zero width lets a layout squeeze the row below its text; painting then elides.
    return {0, lineHeight()};
}

void CorrectionDetailRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int line = lineHeight();
    const QFontMetricsF labelMetrics(labelFont());
    const QFontMetricsF valueMetrics(valueFont());
    const bool one = fitsOneLine(width());
    const qreal labelWidth = labelMetrics.horizontalAdvance(m_label);
    p.setFont(labelFont());
    p.setPen(ThemeUtil::mutedTextColor());
    p.drawText(QRectF(0, 0, width(), line), Qt::AlignLeft | Qt::AlignVCenter,
               labelMetrics.elidedText(m_label, Qt::ElideRight, width()));
    p.setFont(valueFont());
    p.setPen(m_muted ? ThemeUtil::mutedTextColor() : ThemeUtil::titleColor());
    const QRectF valueBox = one ? QRectF(labelWidth + kGap, 0, width() - labelWidth - kGap, line)
                                : QRectF(0, line, width(), line);
    // Elided on the left, so a value that is too long even for its own line keeps its end.
    p.drawText(valueBox, Qt::AlignRight | Qt::AlignVCenter, valueMetrics.elidedText(m_value, Qt::ElideLeft, valueBox.width()));
}
