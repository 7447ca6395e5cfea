/*
 * Paints a text cut to a number of lines and offers the whole text in a delayed tooltip when it
 * was cut. Measuring, painting and the truncation test build the same layout from m_params, so
 * they agree at a given width. Entering the widget starts a timer, which leaving or pressing
 * cancels; m_shownTooltip records what the timer has put on screen.
 */
#include "widget/overflow_tooltip_text.h"

#include "utils/theme_util.h"
#include "widget/plain_text_label.h"
#include "widget/text_block.h"

#include <QCursor>
#include <QEnterEvent>
#include <QPainter>
#include <QToolTip>

namespace {
TextBlock layoutAt(const OverflowTooltipText::Params &p, double width)
{
    // A single line is not wrapped, so it is cut at the width; any other limit lets the text wrap
    // first.
    return TextBlock(p.text, width,
                     {.font = p.style.font, .lineHeight = p.style.lineHeight, .maxLines = p.maxLines,
                      .wrap = p.maxLines != 1});
}
} // namespace

OverflowTooltipText::OverflowTooltipText(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void OverflowTooltipText::setText(const QString &text)
{
    m_params.text = text;
    updateGeometry();
    update();
}

bool OverflowTooltipText::isTruncated() const
{
    return layoutAt(m_params, width()).truncated();
}

QSize OverflowTooltipText::sizeHint() const
{
    // Measures the text unwrapped in a practically unlimited width, so the preferred width is that
    // of the uncut text.
    const TextBlock one = TextBlock(m_params.text, 1e6, {.font = m_params.style.font, .lineHeight = m_params.style.lineHeight, .wrap = false});
    const int w = int(std::ceil(one.width()));
    return {w, heightForWidth(w)};
}

QSize OverflowTooltipText::minimumSizeHint() const
{
    return {0, heightForWidth(1)};
}

int OverflowTooltipText::heightForWidth(int width) const
{
    // Layouts may ask with a width of 0, which is raised to 1.
    const TextBlock block = layoutAt(m_params, std::max(1, width));
    // An empty text still takes one line, so the widget keeps its height when the text comes
    // later.
    const double h = block.lines().isEmpty() ? block.lineSpacing() : block.height();
    return int(std::ceil(h));
}

void OverflowTooltipText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor colour = m_params.style.color.isValid() ? m_params.style.color : ThemeUtil::titleColor();
    layoutAt(m_params, width()).paint(p, rect(), colour);
}

void OverflowTooltipText::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // Unbounded or fitting text: no tooltip.
    if (!isTruncated()) return;
    m_tooltipTimer = core::Scheduler::instance().after(kTooltipDelayMs, [this] {
        // The pointer may have gone by the time the timer fires, so its position is tested again.
        if (!underMouse() && !rect().contains(mapFromGlobal(QCursor::pos()))) return;
        m_shownTooltip = m_params.text;
        QToolTip::showText(mapToGlobal(QPoint(0, height())), PlainTextLabel::toolTip(m_params.text), this);
    }, this);
}

void OverflowTooltipText::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_tooltipTimer.cancel();
    // Hides only a tooltip recorded as shown here, since QToolTip is shared by the whole
    // application.
    if (!m_shownTooltip.isEmpty()) QToolTip::hideText();
    m_shownTooltip.clear();
}

void OverflowTooltipText::mousePressEvent(QMouseEvent *event)
{
    // After a press the tooltip waits for the pointer to enter again.
    m_tooltipTimer.cancel();
    QWidget::mousePressEvent(event);
}
