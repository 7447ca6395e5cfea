/*
 * Supplies the labels, digit-aligned text, spinner and buttons the plan screens are built from.
 * Label and spinner colours are passed as functions rather than values, so the theme is asked
 * again whenever the colour is needed. Tabular text is measured and painted with the same digit
 * cell, which keeps the measured width equal to the painted one. A primary button owns a hidden
 * spinner: setBusy() shows it, its show event starts the repaint timer and its hide event cancels
 * that timer.
 */
#include "pages/statistic/plan/code_word_plan_parts.h"

#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/plain_text_label.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

QColor planAccentColor()
{
    return QColor::fromRgba(0xFF0099FF);
}

// Each screen limit counts only when it is positive, so while neither is known the result stays at
// maxHeight instead of collapsing to zero.
int planDialogPanelHeight(int maxHeight)
{
    const PcScreenUtil &screen = PcScreenUtil::instance();
    int height = maxHeight;
    if (screen.dialogMaxHeight() > 0) height = std::min(height, int(std::floor(screen.dialogMaxHeight())));
    if (screen.windowSize().height() > 0)
        height = std::min(height, std::max(StandardDialogFrame::kMinWidth,
                                           screen.windowSize().height() - StandardDialogFrame::kWindowMargin));
    return height;
}

// Stores the colour function next to the colour it gives now. The property holds the function's
// address as an integer, and the theme handler in planLabel() turns it back into a function; with
// the palette alone, the next theme change would bring the old colour back. `color` is called at
// once, so it must not be null.
void setPlanLabelColor(QLabel *label, QColor (*color)())
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color());
    label->setPalette(palette);
    label->setProperty("planColor", QVariant::fromValue(reinterpret_cast<quintptr>(color)));
}

QLabel *planLabel(const QString &text, const QFont &font, QColor (*color)(), bool wrap, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    PlainTextLabel::makePlain(label);
    label->setFont(font);
    label->setWordWrap(wrap);
    setPlanLabelColor(label, color);
    // The handler reads the property instead of capturing `color`, so a label that was given
    // another colour function later keeps that one. The label is the context object, so Qt drops
    // the connection when the label is destroyed.
    QObject::connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, label, [label] {
        const auto stored = label->property("planColor").value<quintptr>();
        if (stored) setPlanLabelColor(label, reinterpret_cast<QColor (*)()>(stored));
    });
    return label;
}

namespace {

double planDigitCell(const QFontMetricsF &metrics)
{
    double widest = 0;
    for (QChar digit = QLatin1Char('0'); digit <= QLatin1Char('9'); digit = QChar(digit.unicode() + 1))
        widest = std::max(widest, metrics.horizontalAdvance(digit));
    return widest;
}

} // namespace

// With a widest digit of 8 px and a comma of 3 px, "1,234" measures 4 × 8 + 3 = 35, and so does
// "8,888".
double planTabularTextWidth(const QString &text, const QFont &font)
{
    const QFontMetricsF metrics(font);
    const double cell = planDigitCell(metrics);
    double width = 0;
    for (const QChar c : text) width += c.isDigit() ? cell : metrics.horizontalAdvance(c);
    return width;
}

void paintPlanTabularText(QPainter &p, const QRectF &rect, const QString &text, const QFont &font, const QColor &color,
                          Qt::Alignment alignment)
{
    const QFontMetricsF metrics(font);
    const double cell = planDigitCell(metrics);
    const double width = planTabularTextWidth(text, font);
    double x = rect.left();
    // Right wins over centre, and without either flag the text starts at the left edge. In a rect
    // from 0 to 100, text 40 wide starts at 60 when right-aligned and at 30 when centred. The
    // vertical flags below work the same way.
    if (alignment & Qt::AlignRight) x = rect.right() - width;
    else if (alignment & Qt::AlignHCenter) x = rect.center().x() - width / 2;
    double top = rect.top();
    if (alignment & Qt::AlignBottom) top = rect.bottom() - metrics.height();
    else if (alignment & Qt::AlignVCenter) top = rect.center().y() - metrics.height() / 2;
    // drawText() with a point expects the baseline, not the top of the line.
    const double baseline = top + metrics.ascent();
    p.save();
    p.setFont(font);
    p.setPen(color);
    for (const QChar c : text) {
        const double advance = c.isDigit() ? cell : metrics.horizontalAdvance(c);
        const double glyph = metrics.horizontalAdvance(c);
        // A narrow digit is centred in its cell: a 5 px "1" in an 8 px cell moves right by 1.5.
        // Other characters advance by their own width, so their offset is 0.
        p.drawText(QPointF(x + (advance - glyph) / 2, baseline), QString(c));
        x += advance;
    }
    p.restore();
}

// ---- PlanSpinner ----------------------------------------------------------------------

PlanSpinner::PlanSpinner(int size, QColor (*color)(), QWidget *parent) : QWidget(parent), m_size(size), m_color(color)
{
    setFixedSize(size, size);
    // Clicks on the spinner pass through to the widget under it, such as the button it covers.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PlanSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each showing starts the turn from the beginning, and the timer runs only while the spinner
    // is visible.
    m_started = core::Clock::instance().nowMs();
    m_tick = core::Scheduler::instance().every(50, [this] { update(); }, this);
}

void PlanSpinner::hideEvent(QHideEvent *event)
{
    m_tick.cancel();
    QWidget::hideEvent(event);
}

void PlanSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The line is a tenth of the size but at least 1.5 px: size 14 gives 1.5, size 28 gives 2.8.
    // The box is inset by a full stroke because the pen is centred on its path and would otherwise
    // be cut off at the widget's edge.
    const double stroke = std::max(1.5, m_size / 10.0);
    const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    const qint64 elapsed = core::Clock::instance().nowMs() - m_started;
    // One turn takes a second: 250 ms after the start this is 90 degrees.
    const int start = int((elapsed % 1000) * 360 / 1000);
    QColor faint = m_color();
    faint.setAlphaF(0.2f);
    p.setPen(QPen(faint, stroke));
    p.drawEllipse(box);
    p.setPen(QPen(m_color(), stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
    // negative start therefore makes the 100-degree arc travel clockwise.
    p.drawArc(box, -start * 16, 100 * 16);
}

// ---- PlanButton -----------------------------------------------------------------------

PlanButton::PlanButton(Kind kind, const QString &text, QWidget *parent) : QAbstractButton(parent), m_kind(kind)
{
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    const bool filled = kind == Kind::primary || kind == Kind::outlined;
    setFont(ThemeUtil::uiFont(filled ? 14 : 13, QFont::Medium));
    // Only this kind gets a spinner, so m_spinner stays null for the others and is tested before
    // each later use.
    if (kind == Kind::primary) {
        m_spinner = new PlanSpinner(14, &ThemeUtil::containerColor, this);
        m_spinner->hide();
    }
}

void PlanButton::setBusy(bool busy)
{
    if (m_busy == busy) return;
    m_busy = busy;
    if (m_spinner) m_spinner->setVisible(busy);
    update();
}

QSize PlanButton::sizeHint() const
{
    // Rounded up so that the text is not clipped. Text 61.2 px wide gives 62 + 20 = 82 for a text
    // button and 62 + 32 = 94 for a framed one; a short text still gets a framed button of 88.
    const double text = QFontMetricsF(font()).horizontalAdvance(this->text());
    switch (m_kind) {
    case Kind::accentText:
    case Kind::dangerText: return {int(std::ceil(text)) + 20, 30};
    case Kind::outlined:
    case Kind::primary: return {std::max(88, int(std::ceil(text)) + 32), 34};
    }
    return {};
}

void PlanButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PlanButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PlanButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void PlanButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel of inset puts a 1 px outline on pixel centres, inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setFont(font());
    switch (m_kind) {
    case Kind::accentText:
    case Kind::dangerText: {
        if (m_hover && isEnabled()) {
            QColor hover = m_kind == Kind::accentText ? planAccentColor() : ThemeUtil::errorColor();
            hover.setAlphaF(0.1f);
            p.setPen(Qt::NoPen);
            p.setBrush(hover);
            p.drawRoundedRect(box, 5, 5);
        }
        p.setPen(m_kind == Kind::accentText ? planAccentColor() : ThemeUtil::errorColor());
        p.drawText(rect(), Qt::AlignCenter, text());
        break;
    }
    case Kind::outlined: {
        p.setPen(QPen(ThemeUtil::containerSeparatorColor(), 1));
        p.setBrush(m_hover ? ThemeUtil::pageBgColor() : Qt::transparent);
        p.drawRoundedRect(box, 6, 6);
        p.setPen(ThemeUtil::titleColor());
        p.drawText(rect(), Qt::AlignCenter, text());
        break;
    }
    case Kind::primary: {
        // Disabled takes precedence over busy. The opacity applies to this painter only, so the
        // spinner, a child widget, is not faded with the fill.
        if (!isEnabled()) p.setOpacity(0.5);
        else if (m_busy) p.setOpacity(0.6);
        p.setPen(Qt::NoPen);
        p.setBrush(isEnabled() ? ThemeUtil::titleColor() : ThemeUtil::disabledTextColor());
        p.drawRoundedRect(box, 6, 6);
        if (!m_busy) {
            p.setPen(ThemeUtil::containerColor());
            p.drawText(rect(), Qt::AlignCenter, text());
        }
        break;
    }
    }
    if (hasFocus()) {
        // The primary case may have lowered the opacity, which would fade the focus ring too.
        p.setOpacity(1);
        QColor ring = planAccentColor();
        ring.setAlphaF(0.5f);
        p.setPen(QPen(ring, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 5, 5);
    }
}

void PlanButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    if (m_spinner) m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

bool PlanButton::hitButton(const QPoint &pos) const
{
    // Mouse presses are refused while busy although the button stays enabled, so it is painted in
    // its normal colour at 0.6 opacity and not in the disabled grey.
    return !m_busy && QAbstractButton::hitButton(pos);
}
