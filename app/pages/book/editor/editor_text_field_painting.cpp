#include "pages/book/editor/editor_text_field.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

// Painting: the caret's blinking with the focus, and the text's lines with their
// highlight runs, the selection, the composing text and the caret.

namespace {

// A wavy underline from `left` to `right` around `y`: half waves of 2 px height, each
// 2 px plus the stroke wide, so a thicker stroke keeps its waves open.
QPainterPath wavyLine(qreal left, qreal right, qreal y, qreal thickness)
{
    QPainterPath path;
    const qreal half = 2 + thickness;
    const qreal amplitude = 1 + thickness / 2;
    path.moveTo(left, y);
    bool up = true;
    for (qreal x = left; x < right; x += half) {
        const qreal end = std::min(right, x + half);
        path.quadTo(QPointF((x + end) / 2, y + (up ? -amplitude : amplitude) * 2), QPointF(end, y));
        up = !up;
    }
    return path;
}

} // namespace

// ---- focus and the caret --------------------------------------------------------------------

void EditorTextField::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
    viewport()->update();
}

void EditorTextField::focusOutEvent(QFocusEvent *event)
{
    if (event->reason() != Qt::PopupFocusReason) commitPreedit();
    QAbstractScrollArea::focusOutEvent(event);
    stopBlink();
    viewport()->update();
}

bool EditorTextField::isCaretShown() const
{
    return hasFocus() && m_caretOpacity > 0;
}

void EditorTextField::restartBlink()
{
    m_caretOn = true;
    m_caretOpacity = 1.0;
    const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    // Without focus, or with blinking switched off, no timer.
    if (!hasFocus() || flashTime <= 0) {
        m_blinkTimer.cancel();
        if (hasFocus()) m_blinkStartedAt = core::Clock::instance().monotonicMs();
        return;
    }
    const qint64 now = core::Clock::instance().monotonicMs();
    const bool fade = m_settings.caret.blink == EditorCaretSettings::Blink::fade && !m_settings.disableAnimations;
    const int interval = fade ? 50 : std::max(100, flashTime / 2);
    // A key restarts the blink twice (its edit and the change it makes) and keys come
    // many a second: the fading caret reads its phase from the start, so its timer runs
    // on; the blinking one keeps a timer started this very moment.
    const bool keep = m_blinkTimer.isActive() && m_blinkInterval == interval && (fade || m_blinkStartedAt == now);
    m_blinkStartedAt = now;
    if (!keep) {
        m_blinkTimer.cancel();
        m_blinkInterval = interval;
        m_blinkTimer = core::Scheduler::instance().every(interval, [this] { blinkTick(); }, this);
    }
    updateCaret();
}

void EditorTextField::stopBlink()
{
    m_blinkTimer.cancel();
    m_caretOpacity = 0;
}

void EditorTextField::blinkTick()
{
    const int period = std::max(200, QGuiApplication::styleHints()->cursorFlashTime());
    const bool fade = m_settings.caret.blink == EditorCaretSettings::Blink::fade && !m_settings.disableAnimations;
    const qreal before = m_caretOpacity;
    if (fade) {
        const qint64 phase = (core::Clock::instance().monotonicMs() - m_blinkStartedAt) % period;
        const qreal t = qreal(phase) / period;
        // Shown, fading out, hidden, fading in.
        if (t < 0.35) m_caretOpacity = 1;
        else if (t < 0.5) m_caretOpacity = 1 - (t - 0.35) / 0.15;
        else if (t < 0.85) m_caretOpacity = 0;
        else m_caretOpacity = (t - 0.85) / 0.15;
    } else {
        m_caretOn = !m_caretOn;
        m_caretOpacity = m_caretOn ? 1 : 0;
    }
    // The fading caret ticks every 50 ms but stays fully shown or hidden for most of its
    // period: those ticks draw nothing new.
    if (m_caretOpacity != before) updateCaret();
}

void EditorTextField::updateCaret()
{
    if (!m_controller) return;
    updateTextArea(caretRect().adjusted(-2, -2, 2, 2).toAlignedRect());
}

// ---- painting -----------------------------------------------------------------------------

void EditorTextField::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    if (m_background.isValid()) painter.fillRect(event->rect(), m_background);
    if (!m_controller) return;
    if (m_underlay) {
        painter.save();
        m_underlay(painter, QRectF(event->rect()));
        painter.restore();
    }

    const qreal sy = scrollY();
    const qreal x0 = horizontalPadding();
    const qreal top = textTop();
    const qreal height = viewport()->height();
    const QRectF clip = event->rect();
    const EditorTextStyle base = m_settings.contentStyle();
    const int from = selectionStart(), to = selectionEnd();
    const qreal offsetY = top - sy;

    int firstParagraph = -1, lastParagraph = -1;
    if (sy + clip.bottom() >= top) {
        auto line = m_layout.lineAtY(std::max<qreal>(0, sy + clip.top() - top));
        firstParagraph = line.paragraph;
        while (line.isValid()) {
            const qreal lineTop = offsetY + line.top;
            if (lineTop > clip.bottom() || lineTop > height) break;
            paintLine(painter, line, offsetY, x0, base, from, to);
            lastParagraph = line.paragraph;
            line = m_layout.nextLine(line);
        }
    }
    paintCaret(painter);
    if (m_overlay) {
        painter.save();
        m_overlay(painter, clip);
        painter.restore();
    }
    if (firstParagraph >= 0) {
        // Keep the paragraphs around the view and the caret laid out; let go of the rest.
        const int caretParagraph = m_layout.paragraphOf(std::max(0, m_controller->value().selectionExtent));
        m_layout.releaseDistantLayouts({{firstParagraph, std::max(firstParagraph, lastParagraph)},
                                        {caretParagraph, caretParagraph}});
    }
}

void EditorTextField::paintLine(QPainter &painter, const EditorTextLayout::Line &line, qreal offsetY, qreal x0,
                                const EditorTextStyle &base, int selectionFrom, int selectionTo)
{
    const qreal lineTop = offsetY + line.top;
    const qreal lineHeight = m_layout.lineHeight();
    const qreal boxTop = lineTop + m_layout.textBoxOffset();
    const qreal boxHeight = m_layout.textBoxHeight();
    const QList<EditorStyledRun> runs = line.end > line.start
                                            ? m_controller->runsInRange(line.start, line.end, base, false)
                                            : QList<EditorStyledRun>{};

    // Backgrounds of the runs, in the glyph box.
    for (const EditorStyledRun &run : runs) {
        if (!run.style.backgroundColor) continue;
        const auto [a, b] = m_layout.spanX(line, run.start, run.end);
        painter.fillRect(QRectF(x0 + a, boxTop, b - a, boxHeight), *run.style.backgroundColor);
    }
    // The selection, over the whole line box.
    if (selectionFrom < selectionTo && selectionFrom <= line.end && selectionTo >= line.start) {
        auto [a, b] = m_layout.spanX(line, selectionFrom, selectionTo);
        if (selectionTo > line.end && line.end == m_layout.paragraphEnd(line.paragraph))
            b += m_layout.font().pixelSize() / 2.0;
        if (b > a) painter.fillRect(QRectF(x0 + a, lineTop, b - a, lineHeight), m_settings.selectionColor);
    }

    // The glyphs. A line in one colour is drawn whole; otherwise each run draws only
    // its own glyphs, so no glyph is drawn twice and nothing is laid out again. A line
    // showing the composing text is drawn whole, clipped per colour, so the composing
    // text keeps the input method's formats.
    const QPointF origin(x0, offsetY);
    const QColor baseColor = base.color.value_or(Qt::black);
    const int baseWeight = base.fontWeight.value_or(400);
    auto isBold = [&](const EditorStyledRun &run) { return run.style.fontWeight.value_or(baseWeight) > baseWeight; };
    bool oneColour = true;
    for (const EditorStyledRun &run : runs)
        oneColour = oneColour && run.style.color.value_or(baseColor) == runs[0].style.color.value_or(baseColor) && !isBold(run);
    const auto preedit = m_layout.preeditSpan(line);
    if (oneColour && !preedit) {
        painter.setPen(runs.isEmpty() ? baseColor : runs[0].style.color.value_or(baseColor));
        m_layout.drawLine(painter, line, origin);
    } else if (!preedit) {
        for (const EditorStyledRun &run : runs) {
            painter.setPen(run.style.color.value_or(baseColor));
            m_layout.drawSpan(painter, line, origin, run.start, run.end);
            // Semi-bold names are drawn twice, a fraction apart: the line keeps its
            // layout, so a bolder face cannot be used.
            if (isBold(run)) m_layout.drawSpan(painter, line, origin + QPointF(0.6, 0), run.start, run.end);
        }
    } else {
        struct Group {
            QColor color;
            QRegion region;
        };
        QList<Group> groups;
        auto groupFor = [&](const QColor &color) -> Group & {
            for (Group &g : groups)
                if (g.color == color) return g;
            groups.append({color, {}});
            return groups.last();
        };
        const int top = int(std::floor(lineTop));
        const int bottom = int(std::ceil(lineTop + lineHeight));
        auto add = [&](const QColor &color, qreal a, qreal b) {
            const int left = int(std::lround(x0 + a));
            const int right = int(std::lround(x0 + b));
            if (right > left) groupFor(color).region += QRect(left, top, right - left, bottom - top);
        };
        for (const EditorStyledRun &run : runs) {
            const auto [a, b] = m_layout.spanX(line, run.start, run.end);
            add(run.style.color.value_or(baseColor), a, b);
        }
        add(baseColor, preedit->first, preedit->second);
        for (const Group &g : std::as_const(groups)) {
            painter.save();
            painter.setClipRegion(g.region, Qt::IntersectClip);
            painter.setPen(g.color);
            m_layout.drawLine(painter, line, origin);
            painter.restore();
        }
    }

    // Underlines and lines through.
    const QFontMetricsF metrics(m_layout.font());
    for (const EditorStyledRun &run : runs) {
        if (!run.style.hasUnderline() && !run.style.hasLineThrough()) continue;
        const auto [a, b] = m_layout.spanX(line, run.start, run.end);
        const qreal thickness = run.style.decorationThickness.value_or(std::max<qreal>(1, metrics.lineWidth()));
        const QColor color = run.style.decorationColor.value_or(run.style.color.value_or(baseColor));
        const qreal y = run.style.hasLineThrough() ? boxTop + m_layout.ascent() - metrics.strikeOutPos()
                                                   : boxTop + m_layout.ascent() + metrics.underlinePos() + thickness / 2;
        QPen pen(color, thickness);
        switch (run.style.decorationStyle.value_or(EditorTextStyle::DecorationStyle::solid)) {
        case EditorTextStyle::DecorationStyle::solid:
            pen.setCapStyle(Qt::FlatCap);
            break;
        case EditorTextStyle::DecorationStyle::dotted:
            pen.setStyle(Qt::DotLine);
            pen.setCapStyle(Qt::RoundCap);
            break;
        case EditorTextStyle::DecorationStyle::dashed:
            pen.setStyle(Qt::DashLine);
            break;
        case EditorTextStyle::DecorationStyle::wavy:
            pen.setCapStyle(Qt::RoundCap);
            break;
        }
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(pen);
        if (run.style.decorationStyle == EditorTextStyle::DecorationStyle::wavy) painter.drawPath(wavyLine(x0 + a, x0 + b, y, thickness));
        else painter.drawLine(QPointF(x0 + a, y), QPointF(x0 + b, y));
        painter.restore();
    }
}

void EditorTextField::paintCaret(QPainter &painter)
{
    if (m_dropPosition >= 0) {
        const QRectF drop = caretRectFor(m_dropPosition);
        painter.fillRect(QRectF(drop.x(), drop.y(), 1.5, drop.height()), m_settings.caret.color);
    }
    m_paintedCaret = QRectF();
    if (!m_controller || !hasFocus() || m_readOnly || m_caretOpacity <= 0) return;
    const auto &v = m_controller->value();
    if (v.selectionBase != v.selectionExtent && !isComposing()) return;
    if (isComposing() && m_preeditCursor < 0) return;
    const QRectF rect = caretRect();
    m_paintedCaret = rect;
    QColor color = m_settings.caret.color;
    color.setAlphaF(float(color.alphaF() * m_caretOpacity));
    if (m_settings.caret.radius && *m_settings.caret.radius > 0) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        const qreal r = std::min(*m_settings.caret.radius, rect.width() / 2);
        painter.drawRoundedRect(rect, r, r);
        painter.restore();
    } else {
        painter.fillRect(rect, color);
    }
}
