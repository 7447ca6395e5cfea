/*
 * Draws the toast, the spinner and the loading box, and works out how large they must be. Text is
 * measured and painted with one font and one set of flags, so a box sized by sizeHint or
 * heightForWidth fits the lines that paintEvent later wraps. The loading box places a spinner
 * child that repaints itself from a repeating timer while shown; the toast has no moving part.
 */
#include "widget/dialog_layer/app_hud.h"

#include "utils/theme_util.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int kTextFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
// Wide enough (1048576 px) to stand for no limit: text measured against it breaks just at its own
// newlines.
constexpr int kUnbounded = 1 << 20;

QFont hudFont()
{
    return ThemeUtil::uiFont(14);
}

// The message laid out at most `width` wide (one line when it fits).
QRect measure(const QString &text, int width)
{
    const QFontMetrics fm(hudFont());
    // The floor of 1 keeps the rectangle valid when margins use up the width: a toast asked about
    // 100 px has 100 - 110 = -10 left for text.
    return fm.boundingRect(QRect(0, 0, std::max(1, width), kUnbounded), kTextFlags, text);
}

int naturalWidth(const QString &text)
{
    return measure(text, kUnbounded).width();
}

void paintBox(QPainter &p, const QRectF &box, qreal radius)
{
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    p.fillPath(path, ThemeUtil::hudBackgroundColor());
}

} // namespace

// --- AppHudToast ---------------------------------------------------------------------

AppHudToast::AppHudToast(const QString &message, QWidget *parent) : QWidget(parent), m_message(message)
{
    setFont(hudFont());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(message);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QRect AppHudToast::textRectFor(int textWidth) const
{
    return measure(m_message, textWidth);
}

QSize AppHudToast::sizeHint() const
{
    const QRect text = textRectFor(kUnbounded);
    // Text of 200×17 gives 200 + 2 * 55 = 310 by 17 + 2 * 60 = 137.
    return {naturalWidth(m_message) + 2 * (kMarginH + kPaddingH), text.height() + 2 * (kMarginV + kPaddingV)};
}

int AppHudToast::heightForWidth(int width) const
{
    const int textWidth = width - 2 * (kMarginH + kPaddingH);
    return textRectFor(textWidth).height() + 2 * (kMarginV + kPaddingV);
}

QRect AppHudToast::boxRect() const
{
    return rect().adjusted(kMarginH, kMarginV, -kMarginH, -kMarginV);
}

void AppHudToast::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect box = boxRect();
    paintBox(p, box, kRadius);
    p.setPen(Qt::white);
    p.setFont(hudFont());
    p.drawText(box.adjusted(kPaddingH, kPaddingV, -kPaddingH, -kPaddingV), kTextFlags, m_message);
}

// --- AppHudSpinner -------------------------------------------------------------------

AppHudSpinner::AppHudSpinner(QWidget *parent) : QWidget(parent)
{
    setFixedSize(kSize, kSize);
}

void AppHudSpinner::showEvent(QShowEvent *)
{
    // Each showing starts the arc from angle zero; the timer runs just between show and hide, so a
    // hidden spinner costs no repaints.
    m_started = core::Clock::instance().monotonicMs();
    m_tick = core::Scheduler::instance().every(16, [this] { update(); }, this);
}

void AppHudSpinner::hideEvent(QHideEvent *)
{
    m_tick.cancel();
}

void AppHudSpinner::paintEvent(QPaintEvent *)
{
    // An arc that turns once a second while it grows and shrinks (period 1333 ms).
    const qint64 t = core::Clock::instance().monotonicMs() - m_started;
    // 0.36 degrees per millisecond: 90 at t = 250, a full turn at 1000.
    const double rotation = std::fmod(t * 0.36, 360.0);
    const double phase = std::fmod(double(t), 1333.0) / 1333.0;
    // The cosine eases the arc between 30 degrees at phase 0 and 270 at phase 0.5, then back
    // without a jump.
    const double span = 30.0 + 240.0 * (0.5 - 0.5 * std::cos(phase * 2 * M_PI));

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::white, kStroke);
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    // Half the stroke plus 2 px is taken off each side, 3.5 in total, so the 36 px widget holds a
    // 29 px circle with no clipped edge.
    const QRectF r = QRectF(rect()).adjusted(kStroke / 2 + 2, kStroke / 2 + 2, -kStroke / 2 - 2, -kStroke / 2 - 2);
    // Qt counts arcs in sixteenths of a degree, and negative values run clockwise.
    p.drawArc(r, int(-rotation * 16), int(-span * 16));
}

// --- AppHudLoading -------------------------------------------------------------------

AppHudLoading::AppHudLoading(const QString &message, QWidget *parent)
    : QWidget(parent), m_message(message), m_spinner(new AppHudSpinner(this))
{
    setFont(hudFont());
    setAccessibleName(message);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QRect AppHudLoading::textRectFor(int textWidth) const
{
    return measure(m_message, textWidth);
}

QSize AppHudLoading::sizeHint() const
{
    const int inner = std::max(naturalWidth(m_message), int(AppHudSpinner::kSize));
    return {inner + 2 * kPaddingH, heightForWidth(inner + 2 * kPaddingH)};
}

int AppHudLoading::heightForWidth(int width) const
{
    const int textWidth = std::max(1, width - 2 * kPaddingH);
    // Without a message the gap goes too: the height is 36 + 40 = 76, against 113 with a 17 px
    // line.
    const int textHeight = m_message.isEmpty() ? 0 : textRectFor(textWidth).height() + kGap;
    return AppHudSpinner::kSize + textHeight + 2 * kPaddingV;
}

void AppHudLoading::resizeEvent(QResizeEvent *)
{
    // There is no layout, so the spinner has to be centred again at each new width.
    m_spinner->move((width() - AppHudSpinner::kSize) / 2, kPaddingV);
}

void AppHudLoading::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintBox(p, rect(), kRadius);
    if (m_message.isEmpty()) return;
    p.setPen(Qt::white);
    p.setFont(hudFont());
    const int textWidth = width() - 2 * kPaddingH;
    const QRect text = textRectFor(textWidth);
    // Centred under the spinner.
    const QRect area(kPaddingH + (textWidth - text.width()) / 2, kPaddingV + AppHudSpinner::kSize + kGap,
                     text.width(), text.height());
    p.drawText(area, kTextFlags, m_message);
}
