/*
 * Paints and drives the two kinds of button here: a labelled action in three styles, and a round
 * icon button of fixed size. Colours are gathered afresh from the theme and, when it is
 * registered, the editor configuration, so a repaint picks up the current ones. The labelled
 * button derives its size hint and its painting from the same font, padding and icon size, and the
 * two must change together. In both classes isTappable() decides the enabled state, the cursor and
 * the colours, and clicked() leads to the stored callback.
 */
#include "pages/book/speech/speech_action.h"

#include "core/locator.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/svg_asset_widget.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

// The enum value is used directly as an index, so the names must stay in the order of the
// enumerators; index 1 gives "SpeechActionStyle.chip".
QString speechActionStyleName(SpeechActionStyle style)
{
    static const char *const names[] = {"primary", "chip", "text"};
    return QStringLiteral("SpeechActionStyle.") + QString::fromLatin1(names[int(style)]);
}

// The title, container, disabled and accent colours are the same in both cases. The rest come from
// the editor palette if EditorConfigLogic is registered, and otherwise from the nearest general
// theme colours, so the buttons can also be painted without an editor configuration.
SpeechPanelColors SpeechPanelColors::current()
{
    SpeechPanelColors c;
    c.title = ThemeUtil::titleColor();
    c.container = ThemeUtil::containerColor();
    c.containerSeparator = ThemeUtil::containerSeparatorColor();
    c.disabledText = ThemeUtil::disabledTextColor();
    c.accent = QColor::fromRgba(0xFF0099FF);
    if (Get::isRegistered<EditorConfigLogic>()) {
        const EditorThemePalette &p = Get::find<EditorConfigLogic>()->editorThemePalette();
        c.controlSurface = p.controlSurfaceColor();
        c.divider = p.dividerColor();
        c.hover = p.hoverColor();
        c.selected = p.selectedColor();
        c.controlOutline = p.controlOutlineColor();
        c.secondaryText = p.secondaryTextColor();
        // The editor palette branch uses one colour for both secondary and muted text, while the
        // fallback branch keeps them apart.
        c.mutedText = p.secondaryTextColor();
        c.selectedTitle = Get::find<EditorConfigLogic>()->chromeBrandSecondaryTextColor();
    } else {
        c.controlSurface = ThemeUtil::pageBgColor();
        c.divider = ThemeUtil::containerSeparatorColor();
        c.hover = ThemeUtil::pageBgColor();
        c.selected = ThemeUtil::containerSeparatorColor();
        c.controlOutline = ThemeUtil::containerSeparatorColor();
        c.secondaryText = ThemeUtil::subtitleColor();
        c.mutedText = ThemeUtil::mutedTextColor();
        c.selectedTitle = ThemeUtil::subtitleColor();
    }
    return c;
}

// ---- SpeechAction ---------------------------------------------------------------------------

SpeechAction::SpeechAction(Params params, QWidget *parent) : QAbstractButton(parent), m_params(std::move(params))
{
    setObjectName(QStringLiteral("SpeechAction"));
    setText(m_params.label);
    // Assistive tools get the semantic label when one is given, otherwise the visible label.
    setAccessibleName(m_params.semanticLabel.isEmpty() ? m_params.label : m_params.semanticLabel);
    setEnabled(isTappable());
    setCursor(isTappable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(Qt::TabFocus);
    setCheckable(false);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_params.onTap) m_params.onTap();
    });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QFont SpeechAction::labelFont() const
{
    switch (m_params.style) {
    case SpeechActionStyle::primary: return ThemeUtil::uiFont(12, QFont::Medium);
    case SpeechActionStyle::chip: return ThemeUtil::uiFont(11, QFont::Medium);
    case SpeechActionStyle::text: return ThemeUtil::uiFont(11);
    }
    return ThemeUtil::uiFont(11);
}

int SpeechAction::iconSize() const
{
    return m_params.style == SpeechActionStyle::primary ? 14 : 11;
}

QMargins SpeechAction::padding() const
{
    switch (m_params.style) {
    case SpeechActionStyle::primary: return {14, 8, 14, 8};
    case SpeechActionStyle::chip: return {8, 4, 8, 4};
    case SpeechActionStyle::text: return {3, 4, 3, 4};
    }
    return {};
}

QSize SpeechAction::minimumBox() const
{
    return m_params.style == SpeechActionStyle::primary ? QSize(28, 34) : QSize(28, 28);
}

// Adds up label, icons with their 5 pixel gaps, and padding, then raises the result to the minimum
// box. A chip with a 40 pixel label and both icons is 40 + 16 + 12 + 16 = 84 wide; with a font
// height of 15 it is 17 + 8 = 25 high, which becomes 28.
QSize SpeechAction::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    int width = metrics.horizontalAdvance(m_params.label);
    if (!m_params.icon.isEmpty()) width += iconSize() + 5;
    if (!m_params.trailingIcon.isEmpty()) width += 5 + 7;
    const QMargins pad = padding();
    const int height = int(std::ceil(metrics.height() * 1.1)) + pad.top() + pad.bottom();
    return QSize(width + pad.left() + pad.right(), height).expandedTo(minimumBox());
}

// A primary button may be squeezed by a layout down to 28 pixels wide, where paintEvent() shortens
// its label. The other styles ask to keep their full hint.
QSize SpeechAction::minimumSizeHint() const
{
    if (m_params.style != SpeechActionStyle::primary) return sizeHint();
    return QSize(minimumBox().width(), sizeHint().height());
}

QColor SpeechAction::foregroundColor() const
{
    const SpeechPanelColors c = SpeechPanelColors::current();
    // Tested before the style, so a button that can't be tapped gets the disabled colour even when
    // it is an active chip.
    if (!isTappable()) return c.disabledText;
    switch (m_params.style) {
    case SpeechActionStyle::primary: return c.container;
    case SpeechActionStyle::chip: return m_params.active ? c.accent : c.title;
    case SpeechActionStyle::text: return c.accent;
    }
    return c.title;
}

// The primary style inverts the panel colours: the title colour fills it and the container colour
// writes on it. For a chip, active wins over hover, and an active chip keeps its selected fill
// even when it can't be tapped.
QColor SpeechAction::backgroundColor() const
{
    const SpeechPanelColors c = SpeechPanelColors::current();
    switch (m_params.style) {
    case SpeechActionStyle::primary: return isTappable() ? c.title : c.containerSeparator;
    case SpeechActionStyle::chip:
        if (m_params.active) return c.selected;
        if (m_hover && isTappable()) return c.hover;
        return c.controlSurface;
    case SpeechActionStyle::text: return Qt::transparent;
    }
    return Qt::transparent;
}

void SpeechAction::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor bg = backgroundColor();
    if (bg.alpha() > 0) {
        const double radius = m_params.style == SpeechActionStyle::primary ? 5 : 4;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius, radius);
        p.fillPath(path, bg);
    }
    const QColor fg = foregroundColor();
    const QFont font = labelFont();
    const QFontMetrics metrics(font);
    const QMargins pad = padding();
    const QRect inner = rect().marginsRemoved(pad);
    // These widths repeat the sums in sizeHint(), with 12 being the 5 pixel gap plus the 7 pixel
    // trailing icon. If they differ, the content is no longer centred or the label is shortened
    // too early.
    int content = metrics.horizontalAdvance(m_params.label);
    if (!m_params.icon.isEmpty()) content += iconSize() + 5;
    if (!m_params.trailingIcon.isEmpty()) content += 12;
    // Spare width is split evenly on both sides; when the content is too wide, it starts at the
    // left padding instead of before it.
    int x = inner.left() + std::max(0, (inner.width() - content) / 2);
    const double cy = rect().center().y() + 0.5;
    if (!m_params.icon.isEmpty()) {
        SvgAssetWidget::paint(p, QRectF(x, cy - iconSize() / 2.0, iconSize(), iconSize()), m_params.icon, iconSize(), fg);
        x += iconSize() + 5;
    }
    // QRect::right() is the last pixel inside, hence the + 1. The room for the trailing icon is
    // taken off first, so a long label gives way to it. The result can be negative in a very
    // narrow button, which is why it is clamped where the text is drawn.
    const int labelWidth = std::min(metrics.horizontalAdvance(m_params.label),
                                    inner.right() + 1 - x - (m_params.trailingIcon.isEmpty() ? 0 : 12));
    p.setFont(font);
    p.setPen(fg);
    const bool fits = labelWidth >= metrics.horizontalAdvance(m_params.label);
    // A label that fits gets 2 extra pixels so that its last glyph isn't cut at the edge of the
    // rectangle; one that doesn't fit is elided to the exact width left.
    p.drawText(QRect(x, rect().top(), std::max(0, labelWidth) + (fits ? 2 : 0), height()),
               Qt::AlignVCenter | Qt::AlignLeft,
               fits ? m_params.label : metrics.elidedText(m_params.label, Qt::ElideRight, std::max(0, labelWidth)));
    x += labelWidth + 5;
    if (!m_params.trailingIcon.isEmpty())
        SvgAssetWidget::paint(p, QRectF(x, cy - 3.5, 7, 7), m_params.trailingIcon, 7, fg);
}

void SpeechAction::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SpeechAction::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// ---- SpeechTransportButton --------------------------------------------------------------

SpeechTransportButton::SpeechTransportButton(QString label, QString icon, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), m_icon(std::move(icon))
{
    setObjectName(QStringLiteral("SpeechTransportButton"));
    setFixedSize(36, 36);
    setFocusPolicy(Qt::StrongFocus);
    // Makes Qt repaint when the pointer enters or leaves, which paintEvent() needs because it
    // reads underMouse() and no hover flag is kept here.
    setAttribute(Qt::WA_Hover);
    AccessibleInfo::setRole(this, QAccessible::Button);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A copy: the callback may rebuild the row and replace this button.
        if (auto onTap = m_onTap) onTap();
    });
    setLabel(label);
    setOnTap(std::move(onTap));
}

// The text is kept for the button and for accessibility; paintEvent() draws the icon alone.
void SpeechTransportButton::setLabel(const QString &label)
{
    m_label = label;
    setText(label);
    AccessibleInfo::setLabel(this, label);
}

void SpeechTransportButton::setIcon(const QString &icon)
{
    if (icon == m_icon) return;
    m_icon = icon;
    update();
}

// The click handler reads m_onTap at the time of the click, so replacing it needs no new
// connection. It must be stored before isTappable() is asked, so that the enabled state and cursor
// follow the new callback.
void SpeechTransportButton::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    setEnabled(isTappable());
    setCursor(isTappable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

QColor SpeechTransportButton::iconColor() const
{
    return isTappable() ? ThemeUtil::titleColor() : ThemeUtil::disabledTextColor();
}

void SpeechTransportButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse() && isTappable()) {
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeUtil::pageBgColor());
        // The hover circle is 32 pixels across inside the 36 pixel square, and the 18 pixel icon
        // sits in the middle with 9 pixels on each side.
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    SvgAssetWidget::paint(p, QRectF(9, 9, 18, 18), m_icon, 18, iconColor());
}

// Return and Enter go through click(), and so take the same path as a mouse click. Other keys, and
// these two while the button is disabled, are left to the base class.
void SpeechTransportButton::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isEnabled()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
