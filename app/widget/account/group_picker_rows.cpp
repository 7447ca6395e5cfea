/*
 * Computes the geometry of a picker row and paints it. Painting starts from the same layout
 * function that callers can query, so the name, badge and check are drawn at the rectangles it
 * reports. Nothing is kept between calls: the row rectangle, texts and selection go in, and the
 * font comes from the theme each time.
 */
#include "widget/account/group_picker_rows.h"

#include "utils/theme_util.h"
#include "widget/svg_asset_widget.h"
#include "widget/visibility/content_visibility_marks.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

QFont GroupPickerRow::nameFont()
{
    return ThemeUtil::uiFont(14, QFont::Medium);
}

GroupPickerRowLayout GroupPickerRow::layout(const QRect &row, const QString &name, const QString &badge, bool selected)
{
    GroupPickerRowLayout out;
    const QRectF r(row);
    // The check's column is taken off whether or not the row is selected, so a name keeps its
    // width when the selection moves. For a row 300 wide at x 0 this is 300 − 20 − 14 = 266, and a
    // name without a badge gets 266 − 10 − 15 = 241.
    const double checkLeft = r.right() - kRightPadding - kCheckSize;
    if (selected) out.checkRect = QRectF(checkLeft, r.center().y() - kCheckSize / 2.0, kCheckSize, kCheckSize);
    // The name gets what the check and the mark leave; the mark keeps its full size.
    const QSizeF badgeSize = badge.isEmpty() ? QSizeF() : ContentVisibilityBadge::sizeFor(badge);
    const double badgeRoom = badge.isEmpty() ? 0 : badgeSize.width() + ContentVisibilityTitle::kGap;
    const double left = r.left() + kLeftPadding;
    const double nameRoom = std::max(0.0, checkLeft - 10 - left - badgeRoom);
    const QFontMetricsF metrics(nameFont());
    out.shownName = metrics.elidedText(name, Qt::ElideRight, nameRoom);
    // Rounding up must not exceed the room, or the badge placed after the name would shift towards
    // the check.
    const double nameWidth = std::min(nameRoom, std::ceil(metrics.horizontalAdvance(out.shownName)));
    out.nameRect = QRectF(left, r.top(), nameWidth, r.height());
    if (!badge.isEmpty()) {
        out.badgeRect = QRectF(QPointF(out.nameRect.right() + ContentVisibilityTitle::kGap,
                                       r.center().y() - badgeSize.height() / 2),
                               badgeSize);
    }
    return out;
}

void GroupPickerRow::paint(QPainter &p, const QRect &row, const QString &name, const QString &badge, bool selected)
{
    const GroupPickerRowLayout l = layout(row, name, badge, selected);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(nameFont());
    p.setPen(ThemeUtil::titleColor());
    p.drawText(l.nameRect.adjusted(0, 0, 1, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, l.shownName);
    if (!badge.isEmpty()) ContentVisibilityBadge::paint(p, l.badgeRect.topLeft(), badge);
    if (selected) SvgAssetWidget::paint(p, l.checkRect, QString::fromUtf8(kCheckIcon), kCheckSize, accent());
    p.restore();
}
