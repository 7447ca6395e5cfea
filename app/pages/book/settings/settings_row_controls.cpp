/*
 * Paints settings rows as an elided title with an active part at the right, and turns mouse and
 * keyboard input on that part into callbacks. Colours are looked up again at each paint, so a
 * repaint is enough to pick up a changed editor background. User input takes a path that reports,
 * such as moveTo or openList, while the slider and dropdown setters that bring a value back only
 * store and repaint, so a notification does not echo into another change. Stored callbacks are
 * copied to a local before the call, because the receiver may replace the stored function or
 * rebuild the row while it runs.
 */
#include "pages/book/settings/settings_row_controls.h"

#include "core/locator.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/custom_switch.h"
#include "widget/dialog/dropdown_dialog.h"
#include "widget/svg_asset_widget.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace settings_controls {

namespace {
// Null when no editor configuration is registered, which sends the callers to a theme colour. The
// pointer leads into the configuration object, so callers use it at once and do not keep it.
const EditorThemePalette *settingsPalette()
{
    if (!Get::isRegistered<EditorConfigLogic>()) return nullptr;
    return &Get::find<EditorConfigLogic>()->editorThemePalette();
}
} // namespace

// Comes from the theme even when an editor palette exists, unlike the colours below, which prefer
// the palette.
QColor titleColor()
{
    return ThemeUtil::titleColor();
}
QColor secondaryTextColor()
{
    const auto *p = settingsPalette();
    return p ? p->secondaryTextColor() : ThemeUtil::mutedTextColor();
}
QColor outlineColor()
{
    const auto *p = settingsPalette();
    return p ? p->controlOutlineColor() : ThemeUtil::containerSeparatorColor();
}
QColor controlSurfaceColor()
{
    const auto *p = settingsPalette();
    return p ? p->controlSurfaceColor() : ThemeUtil::pageBgColor();
}
QColor inactiveTrackColor()
{
    const auto *p = settingsPalette();
    return p ? p->inactiveTrackColor() : ThemeUtil::containerSeparatorColor();
}
QColor dividerColor()
{
    const auto *p = settingsPalette();
    return p ? p->dividerColor() : ThemeUtil::containerSeparatorColor();
}

} // namespace settings_controls

using namespace settings_controls;

namespace {

// Leaves the painter with the title's font and pen, so a caller that draws more text has to set
// its own afterwards. The metrics are taken after setFont so that the elision matches the font
// drawn.
void paintRowTitle(QPainter &p, const QRect &rect, const QString &title)
{
    p.setFont(ThemeUtil::uiFont(14));
    p.setPen(titleColor());
    const QFontMetrics fm(p.font());
    p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(title, Qt::ElideRight, rect.width()));
}

// Qt reports the main Enter key as Key_Return and the keypad one as Key_Enter, so both are tested.
bool isActivationKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
}

} // namespace

// ---- ArrowItem ----------------------------------------------------------------------

ArrowItem::ArrowItem(const QString &title, const QString &value, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_title(title), m_value(value), m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    // Tab focus alone: a click does not focus the row, so the focus ring drawn in paintEvent does
    // not appear after a mouse tap.
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(kRowHeight);
    AccessibleInfo::setRole(this, QAccessible::Button);
    // The label joins title and value, so setValue has to build it again whenever the value
    // changes.
    AccessibleInfo::setLabel(this, m_value.isEmpty() ? m_title : m_title + QStringLiteral(" ") + m_value);
}

void ArrowItem::setValue(const QString &value)
{
    if (value == m_value) return;
    m_value = value;
    AccessibleInfo::setLabel(this, m_value.isEmpty() ? m_title : m_title + QStringLiteral(" ") + m_value);
    update();
}

QSize ArrowItem::sizeHint() const
{
    return {218, kRowHeight};
}

void ArrowItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int arrow = 12;
    const QRect arrowBox(width() - arrow, 0, arrow, height());
    SvgAssetWidget::paint(p, arrowBox, QStringLiteral("assets/svgs/arrow_right.svg"), arrow, settings_controls::secondaryTextColor());
    p.setFont(ThemeUtil::uiFont(14));
    const QFontMetrics titleMetrics(p.font());
    // The title may take at most half the row plus 20 px, the value gets the rest. In a 218 px row
    // the limit is 129; a title 56 px wide gets 57, the value box starts at 65 and is 218 - 12 - 4
    // - 57 - 8 = 137 wide, ending 4 px before the arrow.
    const int titleWidth = std::min(titleMetrics.horizontalAdvance(m_title) + 1, width() / 2 + 20);
    paintRowTitle(p, QRect(0, 0, titleWidth, height()), m_title);
    if (!m_value.isEmpty()) {
        // paintRowTitle has left the title's font and pen on the painter, so both are set again
        // for the value.
        p.setFont(ThemeUtil::uiFont(12));
        p.setPen(settings_controls::secondaryTextColor());
        const QRect valueBox(titleWidth + 8, 0, std::max(0, width() - arrow - 4 - titleWidth - 8), height());
        p.drawText(valueBox, Qt::AlignRight | Qt::AlignVCenter,
                   QFontMetrics(p.font()).elidedText(m_value, Qt::ElideRight, valueBox.width()));
    }
    if (hasFocus()) {
        p.setPen(QPen(QColor::fromRgba(kBrandArgb), 1.5));
        p.setBrush(Qt::NoBrush);
        // Inset by 1 px at the sides so that the 1.5 px pen, which reaches 0.75 px outwards, is
        // not cut at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 4, -1, -4), 4, 4);
    }
}

void ArrowItem::mousePressEvent(QMouseEvent *event)
{
    // A press of another button while the left one is held clears the flag, so the tap in progress
    // is dropped.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void ArrowItem::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap needs a left press that began on this row and a release inside it; dragging off the
    // row before letting go cancels it.
    const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // The flag and the event are settled before the callback, since nothing of this row may be
    // touched after a tap that rebuilds it.
    m_pressed = false;
    event->accept();
    if (tapped && m_onTap) {
        auto tap = m_onTap; // the tap may rebuild the row
        tap();
    }
}

void ArrowItem::keyPressEvent(QKeyEvent *event)
{
    // Auto-repeat is left out so that holding the key down taps once. The callback is copied for
    // the same reason as in the mouse path.
    if (isActivationKey(event) && !event->isAutoRepeat() && m_onTap) {
        auto tap = m_onTap;
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- SwitchItem ---------------------------------------------------------------------

SwitchItem::SwitchItem(const QString &title, bool value, std::function<void(bool)> onChanged, QWidget *parent)
    : QWidget(parent), m_title(title)
{
    setFixedHeight(kRowHeight);
    // The row handles no mouse or key events itself: the switch owns the interaction and receives
    // onChanged directly, so it also carries the accessible label.
    m_switch = new CustomSwitch({.value = value, .onChanged = std::move(onChanged)}, this);
    m_switch->setCursor(Qt::PointingHandCursor);
    AccessibleInfo::setLabel(m_switch, title);
}

bool SwitchItem::value() const
{
    return m_switch->value();
}

void SwitchItem::setValue(bool value)
{
    // A value the switch already shows is not passed on, so the echo of its own change leaves it
    // alone.
    if (m_switch->value() != value) m_switch->setValue(value);
}

QSize SwitchItem::sizeHint() const
{
    return {218, kRowHeight};
}

void SwitchItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintRowTitle(p, QRect(0, 0, std::max(0, width() - CustomSwitch::kWidth - 8), height()), m_title);
}

void SwitchItem::resizeEvent(QResizeEvent *)
{
    m_switch->setGeometry(width() - CustomSwitch::kWidth, (height() - CustomSwitch::kHeight) / 2, CustomSwitch::kWidth,
                          CustomSwitch::kHeight);
}

// ---- SettingsSlider -----------------------------------------------------------------

namespace {
// The thumb's diameter. Half of it is kept free at each end of the track, so the thumb is not cut
// off at 0 or 100.
constexpr int kSliderThumb = 12;
}

SettingsSlider::SettingsSlider(int value, QWidget *parent) : QWidget(parent), m_value(std::clamp(value, 0, 100))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    AccessibleInfo::setRole(this, QAccessible::Slider);
}

// Does not call onMoved, unlike moveTo. This is the way for values that come from outside, and
// reporting them would send them back to their source.
void SettingsSlider::setValue(int value)
{
    value = std::clamp(value, 0, 100);
    if (value == m_value) return;
    m_value = value;
    update();
}

// Maps 0..100 onto the track between the two half-thumb margins. At a width of 130 the span is
// 118, so 50 lands at 6 + 59 = 65 and 25 at 35.5, rounded to 36.
int SettingsSlider::positionOf(int value) const
{
    const double left = kSliderThumb / 2.0;
    // The lower bound of 1 matters to the same expression in valueAt, which divides by it: a
    // widget no wider than the thumb would otherwise give zero or a negative span.
    const double span = std::max(1.0, width() - double(kSliderThumb));
    return int(std::lround(left + span * std::clamp(value, 0, 100) / 100.0));
}

// The inverse of positionOf. At a width of 110 the span is 98, so x = 55 gives 50 and x = 30 gives
// 24.49, rounded to 24. Points beyond the ends of the track are held at 0 or 100, which lets a
// drag run past the widget.
int SettingsSlider::valueAt(double x) const
{
    const double left = kSliderThumb / 2.0;
    const double span = std::max(1.0, width() - double(kSliderThumb));
    return std::clamp(int(std::lround((x - left) / span * 100.0)), 0, 100);
}

// The one path by which user input changes the value. Pointer moves that round to the same value
// stop here, so onMoved hears each change once, after m_value already holds it.
void SettingsSlider::moveTo(int value)
{
    if (value == m_value) return;
    m_value = value;
    update();
    if (onMoved) {
        auto moved = onMoved;
        moved(value);
    }
}

void SettingsSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double y = height() / 2.0;
    const double left = kSliderThumb / 2.0;
    const double right = width() - kSliderThumb / 2.0;
    const double at = positionOf(m_value);
    const QColor brand = QColor::fromRgba(kBrandArgb);
    p.setPen(QPen(inactiveTrackColor(), 3, Qt::SolidLine, Qt::RoundCap));
    // Order matters: the active part is drawn over the inactive one, and the thumb last, covering
    // the round caps where the two meet.
    p.drawLine(QPointF(at, y), QPointF(right, y));
    p.setPen(QPen(brand, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(left, y), QPointF(at, y));
    p.setPen(hasFocus() ? QPen(titleColor(), 1.5) : Qt::NoPen);
    p.setBrush(brand);
    p.drawEllipse(QPointF(at, y), kSliderThumb / 2.0, kSliderThumb / 2.0);
}

void SettingsSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) return;
    m_dragging = true;
    // The thumb jumps to the pointer at the press, so a click without any movement already sets a
    // value.
    moveTo(valueAt(event->position().x()));
    event->accept();
}

void SettingsSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) return;
    moveTo(valueAt(event->position().x()));
    event->accept();
}

void SettingsSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton) return;
    // Cleared before the callbacks run, because SliderItem::setValue ignores values while a drag
    // is on and a receiver may answer with one.
    m_dragging = false;
    event->accept();
    // A release outside the widget keeps the last dragged value instead of moving once more, but
    // still counts as a release below.
    if (rect().contains(event->position().toPoint())) moveTo(valueAt(event->position().x()));
    if (onReleased) {
        auto released = onReleased;
        released(m_value);
    }
}

// Each arrow key press is a whole small drag: it moves by one and then reports a release, so
// DelayedSliderItem commits on keys too. At 100, Right changes nothing and onMoved stays quiet,
// yet onReleased still runs with 100.
void SettingsSlider::keyPressEvent(QKeyEvent *event)
{
    const int step = event->key() == Qt::Key_Left || event->key() == Qt::Key_Down   ? -1
                     : event->key() == Qt::Key_Right || event->key() == Qt::Key_Up ? 1
                                                                                    : 0;
    if (step == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    moveTo(std::clamp(m_value + step, 0, 100));
    if (onReleased) {
        auto released = onReleased;
        released(m_value);
    }
}

// ---- SliderItem ---------------------------------------------------------------------

namespace {
constexpr int kSliderWidth = 110;
}

SliderItem::SliderItem(const QString &title, int value, std::function<void(int)> onChanged, QWidget *parent)
    : QWidget(parent), m_title(title)
{
    setFixedHeight(kRowHeight);
    m_slider = new SettingsSlider(value, this);
    AccessibleInfo::setLabel(m_slider, title);
    // Receives the callback directly. DelayedSliderItem passes an empty one, so its movements go
    // unreported.
    m_slider->onMoved = std::move(onChanged);
}

void SliderItem::setValue(int value)
{
    // Ignored during a drag, so that a notification caused by the drag itself, or by something
    // else, does not pull the thumb away from the pointer.
    if (!m_slider->isDragging()) m_slider->setValue(value);
}

QSize SliderItem::sizeHint() const
{
    return {218, kRowHeight};
}

void SliderItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintRowTitle(p, QRect(0, 0, std::max(0, width() - kSliderWidth - 8), height()), m_title);
}

void SliderItem::resizeEvent(QResizeEvent *)
{
    // A row narrower than 110 px gives the slider its whole width, which keeps the x position from
    // going negative.
    const int w = std::min(kSliderWidth, width());
    m_slider->setGeometry(width() - w, (height() - 24) / 2, w, 24);
}

DelayedSliderItem::DelayedSliderItem(const QString &title, int value, std::function<void(int)> onChanged,
                                     QWidget *parent)
    : SliderItem(title, value, {}, parent), m_creatorValue(value)
{
    // m_creatorValue is read at the release, not captured, so setCreatorValue takes effect on a
    // control already built. With a creator value of 40, a drag to 55 calls onChanged(55) once,
    // and a drag out and back to 40 calls nothing.
    m_slider->onReleased = [this, onChanged = std::move(onChanged)](int copy) {
        if (copy != m_creatorValue && onChanged) onChanged(copy);
    };
}

int DelayedSliderItem::copy() const
{
    return m_slider->value();
}

// ---- DropdownSelectorItem -----------------------------------------------------------

class DropdownSelectorItem::Box final : public QWidget {
public:
    explicit Box(DropdownSelectorItem *owner) : QWidget(owner), m_owner(owner)
    {
        // Strong focus includes clicks, which is why focusInEvent has to tell keyboard focus from
        // mouse focus by the reason.
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        AccessibleInfo::setRole(this, QAccessible::Button);
    }

    bool highlight = false;

    void setHighlight(bool on)
    {
        // Redrawn only when the flag changes.
        if (highlight == on) return;
        highlight = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int arrow = 12;
        p.setFont(ThemeUtil::uiFont(13));
        p.setPen(titleColor());
        const QRect textBox(2, 0, std::max(0, width() - arrow - 8), height() - 2);
        p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(p.font()).elidedText(m_owner->selectedText(), Qt::ElideRight, textBox.width()));
        SvgAssetWidget::paint(p, QRectF(width() - arrow - 2, 0, arrow, height() - 2),
                              QStringLiteral("assets/svgs/arrow_down.svg"), arrow, settings_controls::secondaryTextColor());
        // The thicker line grows upwards from the bottom edge; the text box stops 2 px above that
        // edge, so neither thickness touches it.
        const double thickness = highlight ? 2.0 : 1.0;
        p.fillRect(QRectF(0, height() - thickness, width(), thickness),
                   highlight ? QColor::fromRgba(kBrandArgb) : outlineColor());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_owner->openList();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (isActivationKey(event) || event->key() == Qt::Key_Down) {
            // Set before the list opens: when focus later returns with OtherFocusReason,
            // focusInEvent keeps the highlight only if it is already on.
            setHighlight(true);
            m_owner->openList();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent *event) override
    {
        // The highlight is for keyboard focus only: a click focuses without it.
        const Qt::FocusReason r = event->reason();
        setHighlight(r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::ShortcutFocusReason ||
                     (r == Qt::OtherFocusReason && highlight));
        QWidget::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        // Focus that leaves for the opened list comes back the same way.
        if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason &&
            event->reason() != Qt::OtherFocusReason)
            setHighlight(false);
        QWidget::focusOutEvent(event);
    }

private:
    DropdownSelectorItem *m_owner;
};

DropdownSelectorItem::DropdownSelectorItem(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    setFixedHeight(kRowHeight);
    // The box must exist before setOptions, which writes its accessible label and repaints it.
    m_box = new Box(this);
    setOptions(m_params.options, m_params.selected);
}

// The constructor and setSelected pass m_params.options itself here, so the first assignment can
// be a self-assignment, which QStringList allows. Both fields are stored before the label is
// built, because selectedText reads them; a position outside the list gives an empty text.
void DropdownSelectorItem::setOptions(const QStringList &options, int selected)
{
    m_params.options = options;
    m_params.selected = selected;
    AccessibleInfo::setLabel(m_box, m_params.title + QStringLiteral("，当前") + selectedText());
    m_box->update();
}

void DropdownSelectorItem::setSelected(int selected)
{
    if (selected == m_params.selected) return;
    setOptions(m_params.options, selected);
}

bool DropdownSelectorItem::isFocusHighlightShown() const
{
    return m_box->highlight;
}

void DropdownSelectorItem::openList()
{
    DropdownDialog list;
    list.anchorContext = m_box;
    list.items = m_params.options;
    // A position outside the options is not handed over, and the dialog keeps its own default
    // selection.
    if (m_params.selected >= 0 && m_params.selected < m_params.options.size()) list.selectedIndex = m_params.selected;
    list.itemHeight = 40;
    list.width = listWidthFor(m_params.options, m_params.listWidth);
    list.maxVisibleCount = 6;
    // The list's callback can run after a panel rebuild has deleted this row, so it holds a
    // guarded pointer instead of `this`.
    QPointer<DropdownSelectorItem> self(this);
    list.onSelected = [self](int index) {
        if (!self || !self->m_params.onSelected) return;
        auto selected = self->m_params.onSelected;
        selected(index);
    };
    list.show();
}

double DropdownSelectorItem::listWidthFor(const QStringList &options, double designWidth)
{
    // The list's rows leave 45 px beside their text (padding and the check mark): a
    // choice wider than the design width leaves gets the room to be read whole.
    const QFontMetricsF metrics(ThemeUtil::uiFont(13, QFont::Medium));
    double widest = 0;
    for (const QString &option : options) widest = std::max(widest, metrics.horizontalAdvance(option));
    // With a design width of 100, a widest choice of 88.3 px gives 89 + 45 + 2 = 136, while one of
    // 50 px needs 97 and the list stays at 100.
    return std::max(designWidth, std::ceil(widest) + 45 + 2);
}

QSize DropdownSelectorItem::sizeHint() const
{
    return {218, kRowHeight};
}

void DropdownSelectorItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The title ends 8 px before the box, so this relies on the geometry set in resizeEvent.
    paintRowTitle(p, QRect(0, 0, std::max(0, m_box->x() - 8), height()), m_params.title);
}

void DropdownSelectorItem::resizeEvent(QResizeEvent *)
{
    // The box takes what the title leaves, between 70 and 110 px.
    QFont font = ThemeUtil::uiFont(14);
    const int titleWidth = QFontMetrics(font).horizontalAdvance(m_params.title) + 12;
    // In a 218 px row, a title 56 px wide leaves 150 and the box gets 110; one of 130 px leaves
    // 76, which is used as it is; one of 170 px leaves 36 and the box still gets 70. Both bounds
    // are limited to the row's width so that they stay in order, as std::clamp requires, in a very
    // narrow row.
    const int boxWidth = std::clamp(width() - titleWidth, std::min(70, width()), std::min(110, width()));
    m_box->setGeometry(width() - boxWidth, (height() - 30) / 2, boxWidth, 30);
}

QWidget *DropdownSelectorItem::box() const
{
    return m_box;
}
