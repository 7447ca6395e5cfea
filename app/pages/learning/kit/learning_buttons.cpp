/*
 * Paints the learning centre's buttons and wires their clicks, on top of a few shared painting
 * helpers. Each button chooses its click handler in its constructor by the same test that
 * isActive() later makes on the stored parameters, so pointer, enabled state, clicks and colours
 * agree. The parameters are not changed after construction, so showing a different state, such as
 * loading, takes a new button.
 */
#include "pages/learning/kit/learning_buttons.h"

#include "pages/learning/learning_style.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/svg_asset_widget.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace learning_paint {

// The radius runs to the middle of the stroke, so that its outer edge lands on the diameter: 14
// across with a 1.7 stroke gives r = 6.15, and half the stroke brings that to 7.
void progressRing(QPainter &p, const QRectF &box, double diameter, double stroke, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double r = (diameter - stroke) / 2;
    const QRectF ring(box.center().x() - r, box.center().y() - r, 2 * r, 2 * r);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. This arc
    // starts at twelve and runs 270 degrees clockwise, leaving the upper left quarter open.
    p.drawArc(ring, 90 * 16, -270 * 16);
    p.restore();
}

QFont font(double px, QFont::Weight weight)
{
    QFont f = ThemeUtil::uiFont(qRound(px), weight);
    // 12.5 is rounded for the call above, then replaced by 12.5 * 72 / 96 = 9.375 points; a whole
    // 13 keeps its pixel size.
    if (px != double(qRound(px))) f.setPointSizeF(px * 72.0 / 96.0);
    return f;
}

QString elided(const QString &text, const QFont &font, int width)
{
    // Callers subtract padding from a widget's width, so a button 10 wide would ask for -6; that
    // is held at 0.
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(0, width));
}

void outlinedBox(QPainter &p, const QRect &rect, double radius, const QColor &fill)
{
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset centres the 1 px pen on pixel middles, which keeps the outline crisp
    // and inside the rect. The painter is not restored, so the border pen stays set for the
    // caller.
    path.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(path, fill);
    p.setPen(QPen(LearningStyle::borderColor(), 1));
    p.drawPath(path);
}

void listRow(QPainter &p, QSize size, bool hovering)
{
    p.fillRect(QRect(QPoint(0, 0), size), hovering ? LearningStyle::hoverColor() : ThemeUtil::containerColor());
    p.fillRect(QRect(0, size.height() - 1, size.width(), 1), ThemeUtil::containerSeparatorColor());
    // The chevron's box is 20 wide and ends 16 short of the right edge: in a row of 300 it spans
    // 264 to 284.
    SvgAssetWidget::paint(p, QRectF(size.width() - 36, 0, 20, size.height()),
                          QStringLiteral("assets/svgs/chevron_right.svg"), 20, ThemeUtil::placeholderColor());
}

} // namespace learning_paint

MouseHover::Params learningTapParams(std::function<void()> onTap)
{
    // The handler is installed even for an empty onTap, so the test has to happen at click time.
    return MouseHover::Params{.cursor = Qt::PointingHandCursor, .onTap = [onTap = std::move(onTap)](MouseHover *, QPoint) {
                                  if (onTap) onTap();
                              }};
}

namespace {

MouseHover::Params learningButtonTapParams(std::function<void()> action)
{
    MouseHover::Params params;
    params.cursor = action ? Qt::PointingHandCursor : Qt::ArrowCursor;
    // Without an action no handler is set at all, unlike learningTapParams, and the pointer stays
    // an arrow.
    if (action) params.onTap = [action](MouseHover *, QPoint) { action(); };
    return params;
}

void announceLearningButton(QWidget *w, const QString &label, bool enabled)
{
    AccessibleInfo::setRole(w, QAccessible::Button);
    AccessibleInfo::setLabel(w, label);
    w->setEnabled(enabled);
    w->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QPainterPath learningRoundedPath(const QRectF &r, double radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

QColor learningWithAlpha(QColor c, double alpha)
{
    // Scales the colour's own alpha instead of replacing it: 0.8 at a factor of 0.45 becomes 0.36.
    c.setAlphaF(c.alphaF() * alpha);
    return c;
}

} // namespace

// The base class is initialised before m_params, so it copies the action out of params before the
// move empties it. While loading it gets an empty function, though m_params still holds the
// action.
LearningIconButton::LearningIconButton(Params params, QWidget *parent)
    : MouseHover(learningButtonTapParams(params.onTap && !params.loading ? params.onTap : std::function<void()>()), parent),
      m_params(std::move(params))
{
    setFixedSize(kSize, kSize);
    announceLearningButton(this, m_params.label, isActive());
}

void LearningIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isActive() && hovering()) p.fillPath(learningRoundedPath(rect(), 6), LearningStyle::hoverColor());
    if (m_params.loading) {
        learning_paint::progressRing(p, rect(), kRingSize, 1.7, ThemeUtil::titleColor());
        return;
    }
    const QColor tint = isActive() ? ThemeUtil::titleColor() : ThemeUtil::placeholderColor();
    SvgAssetWidget::paint(p, QRectF(rect()), m_params.icon, kIconSize, tint);
}

LearningPrimaryButton::LearningPrimaryButton(Params params, QWidget *parent)
    : MouseHover(learningButtonTapParams(params.onPressed && !params.loading ? params.onPressed : std::function<void()>()), parent),
      m_params(std::move(params))
{
    setFixedHeight(kHeight);
    setFont(ThemeUtil::uiFont(13, QFont::Medium));
    announceLearningButton(this, m_params.text, isActive());
}

QColor LearningPrimaryButton::fillColor() const
{
    // Tested before hovering, so a loading or actionless button never takes the hover colour.
    if (!isActive()) return learningWithAlpha(ThemeUtil::titleColor(), 0.45);
    return hovering() ? LearningStyle::accentHoverColor() : ThemeUtil::titleColor();
}

QSize LearningPrimaryButton::sizeHint() const
{
    // Leaves 16 on each side of the text. Painting elides at width - 16, so a text 60 wide gets a
    // hint of 92 and a limit of 76, and is not cut at its natural size.
    return {QFontMetrics(font()).horizontalAdvance(m_params.text) + 32, kHeight};
}

void LearningPrimaryButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(learningRoundedPath(rect(), 6), fillColor());
    if (m_params.loading) {
        learning_paint::progressRing(p, rect(), 16, 2, ThemeUtil::containerColor());
        return;
    }
    p.setFont(font());
    p.setPen(ThemeUtil::containerColor());
    p.drawText(rect(), Qt::AlignCenter, learning_paint::elided(m_params.text, font(), width() - 16));
}

LearningPlainButton::LearningPlainButton(Params params, QWidget *parent)
    : MouseHover(learningButtonTapParams(params.onPressed), parent), m_params(std::move(params))
{
    setFixedHeight(kHeight);
    setFont(ThemeUtil::uiFont(13, QFont::Medium));
    announceLearningButton(this, m_params.text, isActive());
}

QSize LearningPlainButton::sizeHint() const
{
    return {QFontMetrics(font()).horizontalAdvance(m_params.text) + 32, kHeight};
}

void LearningPlainButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.fillPath(learningRoundedPath(box, 6), isActive() && hovering() ? LearningStyle::hoverColor() : ThemeUtil::pageBgColor());
    p.setPen(QPen(LearningStyle::borderColor(), 1));
    p.drawPath(learningRoundedPath(box, 6));
    p.setFont(font());
    p.setPen(isActive() ? ThemeUtil::titleColor() : ThemeUtil::placeholderColor());
    p.drawText(rect(), Qt::AlignCenter, learning_paint::elided(m_params.text, font(), width() - 16));
}
