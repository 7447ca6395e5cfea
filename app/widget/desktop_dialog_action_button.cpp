/*
 * Paints a flat dialog button whose opacity shows whether it is idle, hovered or without an
 * action. The presence of onPressed decides whether it is enabled, and refresh() turns that and
 * the hover flag into enabled state, cursor and fade. m_fade runs from 0 to 1, currentOpacity()
 * maps it onto the span from m_from to m_to, and each change of it repaints.
 */
#include "widget/desktop_dialog_action_button.h"

#include "utils/theme_util.h"
#include "widget/text_block.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

DesktopDialogActionButton::DesktopDialogActionButton(Params params, QWidget *parent)
    : QAbstractButton(parent), m_params(std::move(params)), m_fade(kFadeMs, this)
{
    setText(m_params.label);
    setAccessibleName(m_params.semanticLabel.isEmpty() ? m_params.label : m_params.semanticLabel);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(m_params.height);
    // Minimum makes the width from sizeHint() the least a layout gives, while the button may still
    // grow.
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_fade.setValue(1.0);
    m_fade.onChanged = [this] { update(); };
    // The callback is looked up at click time, so setOnPressed() needs no new connection.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_params.onPressed) m_params.onPressed();
    });
    // With both ends already at the target, refresh() finds no change and the button appears
    // without a fade.
    m_from = m_to = targetOpacity();
    refresh();
}

void DesktopDialogActionButton::setOnPressed(std::function<void()> fn)
{
    m_params.onPressed = std::move(fn);
    refresh();
}

void DesktopDialogActionButton::setLabel(const QString &label)
{
    if (m_params.label == label) return;
    m_params.label = label;
    setText(label);
    // A semantic label given by the caller stays when the visible label changes.
    if (m_params.semanticLabel.isEmpty()) setAccessibleName(label);
    updateGeometry();
    update();
}

double DesktopDialogActionButton::targetOpacity() const
{
    // Tested before hover, so a button without an action does not react to the pointer.
    if (!m_params.onPressed) return 0.45;
    return m_hover ? 0.84 : 1.0;
}

double DesktopDialogActionButton::currentOpacity() const
{
    // Halfway from 1.0 to 0.84 the value 0.5 gives 0.92.
    return m_from + (m_to - m_from) * m_fade.value();
}

QColor DesktopDialogActionButton::backgroundColor() const
{
    switch (m_params.style) {
    case DesktopDialogActionStyle::secondary: return ThemeUtil::subtitleColor();
    case DesktopDialogActionStyle::primary: return ThemeUtil::titleColor();
    case DesktopDialogActionStyle::destructive: return ThemeUtil::errorColor();
    }
    return ThemeUtil::titleColor();
}

void DesktopDialogActionButton::refresh()
{
    const bool enabled = static_cast<bool>(m_params.onPressed);
    setEnabled(enabled);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    const double target = targetOpacity();
    // Compared with the goal and not with the opacity drawn now, so a repeated refresh does not
    // restart a fade under way.
    if (target != m_to) {
        // Read before m_to and the fade are changed. If the pointer leaves at 0.92, the way back
        // starts at 0.92 and does not jump.
        m_from = currentOpacity();
        m_to = target;
        m_fade.setValue(0.0);
        m_fade.forward();
    }
    update();
}

QSize DesktopDialogActionButton::sizeHint() const
{
    const double text = TextBlock::advance(ThemeUtil::uiFont(12), m_params.label);
    // Rounded up so the label keeps its last fraction of a pixel. An advance of 40.3 becomes 41,
    // plus 16 on each side makes 73, and the default minimum raises that to 76.
    const int w = int(std::ceil(text)) + m_params.labelInsets.left() + m_params.labelInsets.right();
    return {std::max(m_params.minWidth, w), m_params.height};
}

QSize DesktopDialogActionButton::minimumSizeHint() const
{
    return {m_params.minWidth, m_params.height};
}

void DesktopDialogActionButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hover = true;
    refresh();
}

void DesktopDialogActionButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hover = false;
    refresh();
}

void DesktopDialogActionButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Applies to the background and the label alike.
    p.setOpacity(currentOpacity());
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 5, 5);
    p.fillPath(path, backgroundColor());
    const QRectF labelBox = QRectF(rect()).marginsRemoved(QMarginsF(m_params.labelInsets));
    const QFont font = ThemeUtil::uiFont(12);
    const TextBlock text(m_params.label, labelBox.width(),
                         {.font = font, .maxLines = 1, .wrap = false, .alignment = Qt::AlignHCenter});
    const double h = text.height();
    // Centred on the full height: a text 16 high in a button of 30 starts at 7.
    text.paint(p, QRectF(labelBox.left(), (height() - h) / 2.0, labelBox.width(), h), ThemeUtil::containerColor());
}
