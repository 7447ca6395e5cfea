/*
 * Paints the paper look of the pet scene and provides the tap controls its panels share. PetPaper
 * draws a card over a blurred shadow that it caches between paints. PetTapTarget turns mouse and
 * key input into one tap() call, and PetPressable adds the enabled look and the state told to
 * assistive technology, refreshed when its state setters run. Colours are read from the theme at
 * each paint, so a repaint is enough to follow a theme change.
 */
#include "pages/pet/kit/pet_scene_kit.h"

#include "utils/motion_preferences.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One box-blur pass over the alpha channel, along rows (`horizontal`) or columns.
void petBoxBlurPass(QImage &image, int radius, bool horizontal)
{
    const int w = image.width(), h = image.height();
    const int lines = horizontal ? h : w, length = horizontal ? w : h;
    // Each line is copied out first, because the blur writes back into the same image and later
    // sums still need the old values.
    std::vector<int> src(static_cast<size_t>(length));
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        for (int i = 0; i < length; ++i) {
            const int x = horizontal ? i : l, y = horizontal ? l : i;
            src[size_t(i)] = qAlpha(reinterpret_cast<const QRgb *>(image.constScanLine(y))[x]);
        }
        // The sum slides along the line, so a pixel costs one addition and one subtraction at any
        // radius. Pixels beyond the ends count as 0: with radius 1, alphas 0, 90, 90, 90 become
        // 30, 60, 90, 60.
        int sum = 0;
        for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < length) ? src[size_t(i)] : 0;
        for (int i = 0; i < length; ++i) {
            const int x = horizontal ? i : l, y = horizontal ? l : i;
            // Black has zero colour channels at any alpha, so this is a valid premultiplied pixel
            // without further conversion. The casts need an image with 32 bits per pixel.
            reinterpret_cast<QRgb *>(image.scanLine(y))[x] = qRgba(0, 0, 0, sum / window);
            const int out = i - radius, in = i + radius + 1;
            if (out >= 0) sum -= src[size_t(out)];
            if (in < length) sum += src[size_t(in)];
        }
    }
}

} // namespace

PetScenePalette PetScenePalette::current()
{
    return PetScenePalette{ThemeUtil::isDarkMode()};
}

PetPaper::PetPaper(QWidget *child, QMargins padding, double radius, bool flat, QWidget *parent)
    : QWidget(parent), m_radius(radius), m_flat(flat)
{
    auto *layout = new QVBoxLayout(this);
    QMargins margins = padding;
    // A raised card gives up a strip at the bottom to its edge and shadow; the extra margin keeps
    // the child on the card. cardRect() takes off the same strip, so the two must change together.
    if (!flat) margins.setBottom(margins.bottom() + kRaisedStrip);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
}

QRectF PetPaper::cardRect() const
{
    // The outline is centred on the card's border, so half of a 1.5 px pen, 0.75 px, falls outside
    // it; the 1 px inset leaves room for that.
    QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (!m_flat) card.adjust(0, 0, 0, -kRaisedStrip);
    return card;
}

const QImage &PetPaper::shadeImage(const QSize &card, const QColor &color, qreal ratio)
{
    // The radius is not compared because the cached shape is built from the member itself; code
    // that changes m_radius later must also drop the cached image.
    if (card == m_shadeSize && color == m_shadeColor && ratio == m_shadeRatio && !m_shade.isNull()) return m_shade;
    // The card's shape, blurred by three box passes (close to a Gaussian). A shadow this
    // soft loses nothing when blurred at a quarter of its size and scaled up smoothly
    // once; the result is kept until the size or the colour changes.
    const int pad = kShadeBlur;
    const QSize pixels((QSizeF(card + QSize(2 * pad, 2 * pad)) * ratio).toSize());
    constexpr qreal kCoarse = 0.25;
    // At least 1 × 1, since a painter cannot open on an empty image.
    const QSize small((QSizeF(pixels) * kCoarse).toSize().expandedTo(QSize(1, 1)));
    QImage coarse(small, QImage::Format_ARGB32_Premultiplied);
    coarse.fill(Qt::transparent);
    {
        // The inner block ends the painter before the blur touches the pixels directly.
        QPainter p(&coarse);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(ratio * kCoarse, ratio * kCoarse);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(pad, pad, card.width(), card.height()), m_radius, m_radius);
    }
    // Three passes each spread the edge by passRadius, so a third of the blur per pass reaches
    // about as far as the padding around the card. At least 1, as a radius of 0 would blur
    // nothing.
    const int passRadius = std::max(1, int(std::lround(kShadeBlur * ratio * kCoarse / 3.0)));
    for (int pass = 0; pass < 3; ++pass) {
        petBoxBlurPass(coarse, passRadius, true);
        petBoxBlurPass(coarse, passRadius, false);
    }
    const QImage mask = coarse.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage tinted(pixels, QImage::Format_ARGB32_Premultiplied);
    tinted.fill(color);
    {
        QPainter p(&tinted);
        // DestinationIn keeps the fill colour and multiplies its alpha by the mask's: a fill alpha
        // of 64 under a mask alpha of 128 leaves about 32.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
    }
    // Set only after drawing: a painter on an image with a pixel ratio scales its coordinates, and
    // the mask is already in device pixels.
    tinted.setDevicePixelRatio(ratio);
    m_shade = tinted;
    m_shadeSize = card;
    m_shadeColor = color;
    m_shadeRatio = ratio;
    ++m_shadeBuilds;
    return m_shade;
}

void PetPaper::paintEvent(QPaintEvent *)
{
    const PetScenePalette palette = PetScenePalette::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    if (m_flat) {
        QColor border = palette.line();
        border.setAlphaF(0.6);
        p.setPen(QPen(border, 1));
        p.setBrush(palette.paper());
        p.drawRoundedRect(card, m_radius, m_radius);
        return;
    }
    // The soft shadow, then the hard lower edge, then the card with its outline.
    const QImage &shade = shadeImage(card.size().toSize(), palette.shade(), devicePixelRatioF());
    // The image is kShadeBlur larger than the card on each side, so it starts that far up and
    // left, then moves down by the drop.
    p.drawImage(QPointF(card.left() - kShadeBlur, card.top() + kShadeDrop - kShadeBlur), shade);
    p.setPen(Qt::NoPen);
    p.setBrush(palette.line());
    p.drawRoundedRect(card.translated(0, kEdge), m_radius, m_radius);
    p.setPen(QPen(palette.raisedOutline(), 1.5));
    p.setBrush(palette.paper());
    p.drawRoundedRect(card, m_radius, m_radius);
}

PetPressable::PetPressable(QWidget *child, QWidget *parent) : PetTapTarget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
    // Must exist before refreshLook() runs below, which uses it without a check.
    m_opacity = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(m_opacity);
    // The role first: assistive technology may ask about the control as soon as its
    // enabled state is set.
    refreshAccessibility();
    refreshLook();
}

void PetPressable::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    refreshLook();
}

void PetPressable::setLabel(const QString &label)
{
    AccessibleInfo::setLabel(this, label);
}

void PetPressable::setSelected(bool selected)
{
    m_selected = selected;
    refreshAccessibility();
}

void PetPressable::setToggled(std::optional<bool> toggled)
{
    m_toggled = toggled;
    refreshAccessibility();
}

void PetPressable::setFadeWhenDisabled(bool fade)
{
    m_fade = fade;
    refreshLook();
}

void PetPressable::refreshLook()
{
    const bool enabled = enabledForTap();
    // Disabled for assistive technology and the keyboard too; the children keep the
    // colours they were given (the kit sets them for every state).
    setEnabled(enabled);
    // Tab reaches the control, but a mouse click does not move the focus to it.
    setFocusPolicy(enabled ? Qt::TabFocus : Qt::NoFocus);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_opacity->setOpacity(!enabled && m_fade ? 0.48 : 1.0);
    // The effect is on only while fading, so a control in its normal state paints without going
    // through it.
    m_opacity->setEnabled(!enabled && m_fade);
}

void PetPressable::refreshAccessibility()
{
    // A toggle value takes precedence over selection. Each branch clears the other's state, so a
    // control that changes kind does not keep an outdated one; m_selected itself is kept and is
    // announced again once the toggle is removed.
    if (m_toggled) {
        AccessibleInfo::setRole(this, QAccessible::CheckBox);
        AccessibleInfo::setChecked(this, *m_toggled);
        AccessibleInfo::clearSelected(this);
    } else {
        AccessibleInfo::setRole(this, QAccessible::Button);
        AccessibleInfo::clearChecked(this);
        if (m_selected) AccessibleInfo::setSelected(this, true);
        else AccessibleInfo::clearSelected(this);
    }
}

quint64 petListenMotion(const std::shared_ptr<int> &alive, std::function<void()> onChange)
{
    // The listener holds only a weak reference; a shared one would keep the token alive itself,
    // and onChange would go on running after its owner is gone.
    const std::weak_ptr<int> weak = alive;
    return MotionPreferences::listen([weak, onChange = std::move(onChange)] {
        if (!weak.expired()) onChange();
    });
}

void petPaintPaper(QWidget *widget, double radius)
{
    // Opens a painter on the widget, so this may be called only from its paintEvent. The area
    // outside the rounded corners is left unpainted.
    QPainter p(widget);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(PetScenePalette::current().paper());
    p.drawRoundedRect(QRectF(widget->rect()), radius, radius);
}

void petPaintChoiceBox(QWidget *widget, bool lit, const QColor &fill, double penWidth, double radius)
{
    const PetScenePalette palette = PetScenePalette::current();
    QPainter p(widget);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(lit ? palette.accent() : palette.line(), penWidth));
    p.setBrush(lit ? palette.accent() : fill);
    // Half the pen lies outside the path, so a 2 px pen needs an inset of 1 px to stay whole at
    // the widget's edge.
    const double inset = penWidth / 2;
    p.drawRoundedRect(QRectF(widget->rect()).adjusted(inset, inset, -inset, -inset), radius, radius);
}

void PetTapTarget::tap()
{
    if (m_onTap) {
        const auto onTap = m_onTap; // the tap may rebuild this control
        onTap();
    }
}

void PetTapTarget::mousePressEvent(QMouseEvent *event)
{
    // Assigned for every button, so a right press cancels a left press still waiting for its
    // release.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void PetTapTarget::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged off the control and released there does not tap.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // The state is reset and the event accepted before tap(), because the handler may delete this
    // control; nothing here touches it afterwards.
    m_pressed = false;
    event->accept();
    if (click) tap();
}

void PetTapTarget::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        tap();
        return;
    }
    // Other keys, such as Escape, are left to the default handling, which lets them travel on to
    // the parent.
    QWidget::keyPressEvent(event);
}

PetInlineSurface::PetInlineSurface(QWidget *child, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
}

bool PetInlineSurface::of(const QWidget *view)
{
    // The search starts at the parent, so a surface is not inside itself. It reads the current
    // parent chain: a view not yet placed in a surface gives false, as does null.
    for (const QWidget *w = view ? view->parentWidget() : nullptr; w; w = w->parentWidget())
        if (dynamic_cast<const PetInlineSurface *>(w)) return true;
    return false;
}
