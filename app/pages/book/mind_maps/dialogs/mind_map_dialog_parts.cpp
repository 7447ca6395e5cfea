/*
 * Provides the small painted widgets from which the mind map dialogs are put together: elided
 * text, header, button, row and colour dot. Colours are passed as getters and called while
 * painting, so a repaint picks up the current value. Setters store the new state, update the
 * accessible name where the text changed, and request a repaint, plus a new layout when the size
 * hint depends on it. Clicks go to a stored callback, and text and dots let the mouse through to
 * the widget that holds them.
 */
#include "pages/book/mind_maps/dialogs/mind_map_dialog_parts.h"

#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/dialog/standard_dialog_frame.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace mind_map_dialogs {

// Rounds half up to whole pixels, so 10.5 becomes 11 and 10.4 becomes 10.
QFont dialogFont(double pixelSize, QFont::Weight weight)
{
    return ThemeUtil::uiFont(int(std::floor(pixelSize + 0.5)), weight);
}

// Replaces the colour's alpha and does not multiply it; 1.2 is clamped to 1.0 and -0.5 to 0.
QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

// --- ElidedText ----------------------------------------------------------------------

ElidedText::ElidedText(const QString &text, QFont font, ColorGetter color, QWidget *parent)
    : QWidget(parent), m_text(text), m_font(std::move(font)), m_color(std::move(color))
{
    // Takes whatever width the layout offers but keeps the height of one text line.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(text);
    // Lets a click on the text reach the row that contains it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ElidedText::setText(const QString &text)
{
    // An unchanged text costs neither a layout pass nor a repaint, so callers may set it on every
    // refresh.
    if (text == m_text) return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ElidedText::setColor(ColorGetter color)
{
    m_color = std::move(color);
    update();
}

void ElidedText::setFont(const QFont &font)
{
    m_font = font;
    // The size hint is measured with m_font, so the layout has to ask again.
    updateGeometry();
    update();
}

// Depends on the current width, so the result can change with a resize even though the text stays
// the same.
QString ElidedText::shownText() const
{
    return QFontMetricsF(m_font).elidedText(m_text, Qt::ElideRight, width());
}

bool ElidedText::isElided() const
{
    return shownText() != m_text;
}

QSize ElidedText::sizeHint() const
{
    const QFontMetricsF fm(m_font);
    // Rounds up and adds a pixel, so that text given its hinted width is not elided by a fraction:
    // 40.2 gives 42.
    return {int(std::ceil(fm.horizontalAdvance(m_text))) + 1, int(std::ceil(fm.height()))};
}

QSize ElidedText::minimumSizeHint() const
{
    // Width 0 allows the layout to squeeze the text, which then ends in an ellipsis.
    return {0, sizeHint().height()};
}

void ElidedText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(m_font);
    // Without a getter the title colour is used.
    p.setPen(m_color ? m_color() : ThemeUtil::titleColor());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

// --- DialogHeader --------------------------------------------------------------------

DialogHeader::DialogHeader(const QString &title, const QString &closeLabel, std::function<void()> onClose,
                           QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the children off the separator line painted there.
    row->setContentsMargins(20, 0, 12, 1);
    row->setSpacing(8);
    m_title = new ElidedText(title, dialogFont(15, QFont::Medium), &ThemeUtil::titleColor, this);
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    row->addWidget(m_title, 1);
    m_close = new DialogCloseButton(32, std::move(onClose), 0, this);
    // A default name, which the owning dialog can replace through closeButton().
    m_close->setObjectName(QStringLiteral("dialogClose"));
    AccessibleInfo::setLabel(m_close, closeLabel);
    m_close->setAccessibleName(closeLabel);
    row->addWidget(m_close, 0, Qt::AlignVCenter);
}

void DialogHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), ThemeUtil::containerSeparatorColor());
}

// --- DialogButton --------------------------------------------------------------------

DialogButton::DialogButton(Params params, QWidget *parent) : QAbstractButton(parent), m_params(std::move(params))
{
    setText(m_params.label);
    setAccessibleName(m_params.label);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setFixedSize(m_params.width, m_params.look == Look::Filled ? 30 : 32);
    // Enabled state and cursor follow the presence of an action; setAction repeats both lines to
    // keep that true later.
    setEnabled(bool(m_params.action));
    setCursor(m_params.action ? Qt::PointingHandCursor : Qt::ArrowCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Copied first: the action may close the dialog that owns this button.
        auto action = m_params.action;
        if (action) action();
    });
}

void DialogButton::setLabel(const QString &label)
{
    if (label == m_params.label) return;
    m_params.label = label;
    setText(label);
    setAccessibleName(label);
    update();
}

// Passing an empty function disables the button, and on a filled one also fades it.
void DialogButton::setAction(std::function<void()> action)
{
    m_params.action = std::move(action);
    setEnabled(bool(m_params.action));
    setCursor(m_params.action ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

// Fading belongs to the other looks: Look::Action stays at 1.0. Otherwise a button without an
// action draws at 0.42, and one with an action at 0.86 under the mouse.
double DialogButton::drawnOpacity() const
{
    if (m_params.look == Look::Action) return 1.0;
    if (!m_params.action) return 0.42;
    return underMouse() ? 0.86 : 1.0;
}

QSize DialogButton::sizeHint() const
{
    return size();
}

bool DialogButton::event(QEvent *e)
{
    // Opacity and hover fill are worked out from underMouse() while painting, so entering or
    // leaving needs a repaint. The event still goes on to the base class.
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave || e->type() == QEvent::Enter
        || e->type() == QEvent::Leave)
        update();
    return QAbstractButton::event(e);
}

void DialogButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(drawnOpacity());
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 5, 5);
    QColor label;
    if (m_params.look == Look::Filled) {
        p.fillPath(box, m_params.primary ? ThemeUtil::titleColor() : ThemeUtil::subtitleColor());
        label = ThemeUtil::containerColor();
        p.setFont(dialogFont(12));
    } else {
        if (m_params.primary) {
            p.fillPath(box, ThemeUtil::titleColor());
            label = ThemeUtil::containerColor();
        } else {
            // A secondary button has no box of its own until it is hovered, and then only if it
            // has an action.
            if (m_params.action && underMouse()) p.fillPath(box, ThemeUtil::pageBgColor());
            label = ThemeUtil::mutedTextColor();
        }
        p.setFont(dialogFont(11));
    }
    p.setPen(label);
    p.drawText(rect(), Qt::AlignCenter, m_params.label);
}

// --- DialogRow -----------------------------------------------------------------------

DialogRow::DialogRow(Params params, QWidget *parent)
    : MouseHover({.cursor = params.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor,
                  .onTap = [fn = params.onTap](MouseHover *, QPoint) {
                      // fn is a copy taken while the base class is built, before params is moved
                      // into m_params. Changing the member later would not affect it.
                      if (fn) fn();
                  }},
                 parent),
      m_params(std::move(params))
{
    setFixedHeight(m_params.height);
    AccessibleInfo::setRole(this, QAccessible::Button);
    AccessibleInfo::setLabel(this, m_params.accessibleLabel);
    setAccessibleName(m_params.accessibleLabel);
    // The row announces either a checked or a selected state, never both; setSelected follows the
    // same choice.
    if (m_params.announceAsChecked) AccessibleInfo::setChecked(this, m_params.selected);
    else AccessibleInfo::setSelected(this, m_params.selected);
}

// Does not call onTap, so an owner can refresh its rows from inside a tap without starting
// another.
void DialogRow::setSelected(bool selected)
{
    m_params.selected = selected;
    if (m_params.announceAsChecked) AccessibleInfo::setChecked(this, selected);
    else AccessibleInfo::setSelected(this, selected);
    update();
}

void DialogRow::setAccessibleLabel(const QString &label)
{
    m_params.accessibleLabel = label;
    AccessibleInfo::setLabel(this, label);
    setAccessibleName(label);
}

void DialogRow::paintEvent(QPaintEvent *)
{
    QColor fill;
    // The selected fill wins over the hover fill. A selected row without a selectedFill getter,
    // like those of the marker filter, still shows the hover fill.
    if (m_params.selected && m_params.selectedFill) fill = m_params.selectedFill();
    else if (hovering() && m_params.onTap) fill = ThemeUtil::pageBgColor();
    // A default QColor is invalid, so a row that is neither filled nor hovered paints nothing and
    // the card shows through.
    if (!fill.isValid() || fill.alpha() == 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), m_params.radius, m_params.radius);
    p.fillPath(box, fill);
}

// --- ColorDot ------------------------------------------------------------------------

ColorDot::ColorDot(int diameter, ColorGetter color, QWidget *parent)
    : QWidget(parent), m_diameter(diameter), m_color(std::move(color))
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ColorDot::setColor(ColorGetter color)
{
    m_color = std::move(color);
    update();
}

void ColorDot::paintEvent(QPaintEvent *)
{
    // Without a getter nothing is drawn, but the dot keeps its fixed size in the layout.
    if (!m_color) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color());
    p.drawEllipse(QRectF(0, 0, m_diameter, m_diameter));
}

} // namespace mind_map_dialogs
