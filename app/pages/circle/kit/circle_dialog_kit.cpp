/*
 * Supplies the pieces a community dialog is assembled from. panelSize() limits the dialog to the
 * window, circlePanelColumn() puts a rounded panel into it and returns the column to fill, and the
 * scroll helpers, buttons and rows go into that column. The buttons and rows paint themselves from
 * their stored parameters plus a hover flag that the enter and leave events toggle.
 */
#include "pages/circle/kit/circle_dialog_kit.h"

#include "pages/circle/kit/circle_layout.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/learning/learning_style.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/plain_text_label.h"
#include "widget/svg_asset_widget.h"
#include "widget/text_block.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QRegion>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

void circleDialogPaintTinted(QPainter &p, const QString &asset, const QRectF &box, const QColor &color)
{
    SvgAssetWidget::paint(p, box, asset, box.width(), color);
}

} // namespace

CircleDialogPanel::CircleDialogPanel(double radius, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
{
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 46)); // black at 18 %
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 6);
    setGraphicsEffect(shadow);
}

void CircleDialogPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ThemeUtil::containerColor());
    p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

void CircleDialogPanel::resizeEvent(QResizeEvent *)
{
    // Children are clipped to the rounded panel (a list scrolling under a corner).
    QPainterPath path;
    // Uses the same radius as paintEvent(), so the clipping follows the painted edge. The mask
    // does not scale with the widget and is therefore rebuilt on every resize; a stale one would
    // cut off a panel that has grown.
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

CircleDialogIconButton::CircleDialogIconButton(const QString &asset, const QString &label, int side, QWidget *parent)
    : QAbstractButton(parent)
    , m_asset(asset)
    , m_side(side)
{
    // The button draws only a glyph and has no text, so assistive tools depend on this name.
    setAccessibleName(label);
    setToolTip(label);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(side, side);
    setFocusPolicy(Qt::TabFocus);
}

void CircleDialogIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Keyboard focus gets the same background as hover, and no other mark shows it.
    if (m_hover || hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(LearningStyle::hoverColor());
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const double glyph = 18;
    // Centres the 18 px glyph: with the default side of 34 it starts 8 px from the left and the
    // top.
    circleDialogPaintTinted(p, m_asset, QRectF((width() - glyph) / 2, (height() - glyph) / 2, glyph, glyph),
                isEnabled() ? ThemeUtil::titleColor() : ThemeUtil::placeholderColor());
}

void CircleDialogIconButton::enterEvent(QEnterEvent *)
{
    m_hover = true;
    update();
}

void CircleDialogIconButton::leaveEvent(QEvent *)
{
    m_hover = false;
    update();
}

CircleDialogRow::CircleDialogRow(Params params, QWidget *parent)
    : QAbstractButton(parent)
    , m_params(std::move(params))
{
    setText(m_params.title);
    // Title and subtitle are read out together; an empty subtitle adds no trailing space.
    setAccessibleName(m_params.subtitle.isEmpty() ? m_params.title : m_params.title + QLatin1Char(' ') + m_params.subtitle);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(60);
    setFocusPolicy(Qt::TabFocus);
}

void CircleDialogRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(CircleStyle::borderColor(), 1));
    p.setBrush(m_hover || hasFocus() ? LearningStyle::hoverColor() : ThemeUtil::pageBgColor());
    p.drawRoundedRect(box, 8, 8);

    // In the fixed height of 60 the tile starts at y = 12, the same as its left inset.
    const QRectF tile(12, (height() - 36) / 2.0, 36, 36);
    QColor wash = m_params.color;
    // The alpha is changed on a copy, because the icon or text glyph below still needs the colour
    // at full strength.
    wash.setAlphaF(0.11);
    p.setPen(Qt::NoPen);
    p.setBrush(wash);
    p.drawRoundedRect(tile, 8, 8);
    if (!m_params.asset.isEmpty()) {
        // 9 px off each side of the 36 px tile leaves an 18 px icon.
        circleDialogPaintTinted(p, m_params.asset, tile.adjusted(9, 9, -9, -9), m_params.color);
    } else {
        p.setFont(ThemeUtil::uiFont(18, QFont::DemiBold));
        p.setPen(m_params.color);
        p.drawText(tile, Qt::AlignCenter, m_params.glyph);
    }

    // QRectF::right() is the true edge, here 12 + 36 = 48, so the text starts at 60. With an
    // integer QRect it would come out one pixel less.
    const double left = tile.right() + 12;
    // The chevron covers width - 30 to width - 14, so ending the text at width - 36 leaves 6 px
    // before it. A 200 px row has 164 - 60 = 104 px for text.
    const double right = m_params.chevron ? width() - 36 : width() - 12;
    // A row narrower than its fixed parts would give a negative width, so the room stops at 0.
    const double room = std::max(0.0, right - left);
    const QFont titleFont = ThemeUtil::uiFont(14, QFont::DemiBold);
    const QFont subtitleFont = ThemeUtil::uiFont(12);
    const TextBlock title(m_params.title, room, {titleFont, 0, 1, false});
    const TextBlock subtitle(m_params.subtitle, room, {subtitleFont, 0, 1, false});
    // The subtitle and its 3 px gap count only when there is one, so a lone title is centred by
    // itself. With heights of 20 and 16 the total is 39 and the block starts at 10.5.
    const double total = title.height() + (m_params.subtitle.isEmpty() ? 0 : 3 + subtitle.height());
    const double top = (height() - total) / 2;
    title.paint(p, QRectF(left, top, room, title.height()), ThemeUtil::titleColor());
    if (!m_params.subtitle.isEmpty())
        subtitle.paint(p, QRectF(left, top + title.height() + 3, room, subtitle.height()), CircleStyle::mutedTextColor());
    if (m_params.chevron)
        circleDialogPaintTinted(p, QStringLiteral("assets/svgs/chevron_right.svg"), QRectF(width() - 30, (height() - 16) / 2.0, 16, 16),
                    CircleStyle::mutedTextColor());
}

void CircleDialogRow::enterEvent(QEnterEvent *)
{
    m_hover = true;
    update();
}

void CircleDialogRow::leaveEvent(QEvent *)
{
    m_hover = false;
    update();
}

// Takes the smaller of the wanted size and the window's share, and never less than 1 px. Asking
// for 480 by 600 with shares 0.9 and 0.8 in a 500 by 600 window gives 450 by 480.
QSize CircleDialogKit::panelSize(int width, int preferredHeight, double maxWidthShare, double maxHeightShare)
{
    const DialogLayerHost *host = DialogLayer::host();
    // Without a dialog host the limits are worked out from an assumed window of 1280 by 800.
    const QSize window = host ? host->size() : QSize(1280, 800);
    return QSize(std::max(1, std::min(width, int(window.width() * maxWidthShare))),
                 std::max(1, std::min(preferredHeight, int(window.height() * maxHeightShare))));
}

QLabel *CircleDialogKit::mutedLabel(const QString &text, int pixelSize)
{
    return PlainTextLabel::create(text, ThemeUtil::uiFont(pixelSize), CircleStyle::mutedTextColor());
}

// `owner` must not have a layout yet, since a Qt widget takes only one. The outer layout stays
// internal; callers get just the panel's column.
QVBoxLayout *circlePanelColumn(QWidget *owner, double radius, const QMargins &margins, int spacing)
{
    auto *outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *panel = new CircleDialogPanel(radius);
    // Adding the panel to the layout makes it a child of `owner`, which then deletes it.
    outer->addWidget(panel);
    QVBoxLayout *column = circleColumn(panel, margins, spacing);
    return column;
}

QScrollArea *circleClearScroll(bool clearViewport)
{
    auto *scroll = new QScrollArea;
    QPalette transparent = scroll->palette();
    transparent.setColor(QPalette::Window, Qt::transparent);
    scroll->setPalette(transparent);
    if (clearViewport) scroll->viewport()->setAutoFillBackground(false);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content is resized along with the viewport. As the horizontal bar is off, content whose
    // minimum width exceeds the viewport cannot be reached by that bar.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

CircleClearScrollList circleClearScrollList(const QMargins &margins, int spacing, bool clearViewport)
{
    CircleClearScrollList made;
    made.scroll = circleClearScroll(clearViewport);
    // Has no parent yet: the caller owns it until QScrollArea::setWidget() takes it over.
    made.list = new QWidget;
    made.list->setPalette(made.scroll->palette());
    made.rows = new QVBoxLayout(made.list);
    made.rows->setContentsMargins(margins);
    made.rows->setSpacing(spacing);
    return made;
}
