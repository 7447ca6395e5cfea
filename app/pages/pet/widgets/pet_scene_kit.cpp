/*
 * Paints the paper card and turns a child widget into a tappable control. PetPaper asks for the
 * palette inside its paint event, so it keeps no colours. In PetPressable the stored callback is
 * itself the enabled state: refreshLook() derives cursor and fading from it, and a click runs
 * through press, release and tap() to reach it.
 */
#include "pages/pet/widgets/pet_scene_kit.h"

#include "utils/theme_util.h"
#include "widget/accessible_info.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

PetScenePalette PetScenePalette::current()
{
    return PetScenePalette{ThemeUtil::isDarkMode()};
}

PetPaper::PetPaper(QWidget *child, QMargins padding, double radius, bool flat, QWidget *parent)
    : QWidget(parent), m_radius(radius), m_flat(flat)
{
    auto *layout = new QVBoxLayout(this);
    // A raised card keeps room below for its edge and shadow.
    QMargins margins = padding;
    if (!flat) margins.setBottom(margins.bottom() + 4);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
}

void PetPaper::paintEvent(QPaintEvent *)
{
    const PetScenePalette palette = PetScenePalette::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (m_flat) {
        QColor border = palette.line();
        border.setAlphaF(0.6);
        p.setPen(QPen(border, 1));
        p.setBrush(palette.paper());
        p.drawRoundedRect(card, m_radius, m_radius);
        return;
    }
    // Frees 4 px for the layers below, painted back to front. In a widget 100 px high the card
    // spans 1 to 95, its edge ends at 98 and the shade at 99, still inside the widget.
    card.adjust(0, 0, 0, -4);
    p.setPen(Qt::NoPen);
    p.setBrush(palette.shade());
    p.drawRoundedRect(card.translated(0, 4).adjusted(2, 0, -2, 0), m_radius, m_radius);
    p.setBrush(palette.line());
    p.drawRoundedRect(card.translated(0, 3), m_radius, m_radius);
    p.setPen(QPen(palette.raisedOutline(), 1.5));
    p.setBrush(palette.paper());
    p.drawRoundedRect(card, m_radius, m_radius);
}

PetPressable::PetPressable(QWidget *child, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
    m_opacity = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(m_opacity);
    AccessibleInfo::setRole(this, QAccessible::Button);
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

void PetPressable::setFadeWhenDisabled(bool fade)
{
    m_fade = fade;
    refreshLook();
}

void PetPressable::refreshLook()
{
    const bool enabled = enabledForTap();
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_opacity->setOpacity(!enabled && m_fade ? 0.48 : 1.0);
    // At full opacity the effect is switched off, so the child is painted directly instead of
    // through an offscreen image.
    m_opacity->setEnabled(!enabled && m_fade);
}

void PetPressable::tap()
{
    if (m_onTap) {
        const auto onTap = m_onTap; // the tap may rebuild this control
        onTap();
    }
}

void PetPressable::mousePressEvent(QMouseEvent *event)
{
    // Pressing another button while the left one is held clears the flag, so that left release is
    // no click.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void PetPressable::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    // Comes last, since the callback may destroy this widget; no member is touched afterwards.
    if (click) tap();
}
