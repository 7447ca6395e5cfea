/*
 * Turns committed edits of the body field into one short animation at the caret. A controller
 * notification enters onValueChanged, which works out what was inserted and hands a glyph to
 * schedule; place runs on the next frame, fixes origin, seed and start time and starts the ticker.
 * From then on tick derives the progress from the clock and invalidates a box, and paintEvent
 * passes a snapshot of the state to the painter. m_committed and m_committedRevision are the
 * baseline for the next comparison, so every path that accepts a change has to move both.
 */
#include "pages/book/effects/typing_effect_overlay.h"

#include "pages/book/editor/editor_text_field.h"
#include "pages/book/editor/rich_text_editing_controller.h"
#include "utils/business_text.h"

#include <QPainter>
#include <QPaintEvent>

#include <algorithm>

TypingEffectOverlay::TypingEffectOverlay(EditorTextField *field, RichTextEditingController &controller)
    : QWidget(field->viewport()), m_field(field), m_controller(controller)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // The baseline is taken before listening starts, so text already in the field does not count
    // as typed.
    m_committed = valueNow();
    m_committedRevision = m_controller.textRevision();
    m_subscription = m_controller.listeners().listen([this] { onValueChanged(); });
    setVisible(false);
}

TypingEffectOverlay::~TypingEffectOverlay() = default;

TypingTextValue TypingEffectOverlay::valueNow() const
{
    const auto &value = m_controller.value();
    return {value.text, value.selectionBase, value.selectionExtent};
}

void TypingEffectOverlay::setEffect(TypingEffectType effect)
{
    m_effect = effect;
    if (effect == TypingEffectType::off) cut();
    setVisible(isActive());
}

void TypingEffectOverlay::setTextStyle(const QColor &fontColor, const QFont &font)
{
    m_fontColor = fontColor;
    m_font = font;
}

void TypingEffectOverlay::setReducedMotion(bool reduced)
{
    m_reducedMotion = reduced;
    if (reduced) cut();
    setVisible(isActive());
}

// Progress 1 is the idle state, so a finished effect needs no further repaint. A placement still
// waiting for its frame is not cancelled here; place checks isActive() again.
void TypingEffectOverlay::cut()
{
    m_ticker.cancel();
    if (m_progress < 1) {
        m_progress = 1;
        repaintEffect();
    }
}

void TypingEffectOverlay::onValueChanged()
{
    const bool focused = m_field && m_field->hasFocus();
    // Text still being composed is measured once it is committed.
    if (focused && m_controller.isFieldComposing()) return;
    const quint64 revision = m_controller.textRevision();
    // An unchanged revision means that only the selection or similar moved, so the baseline is
    // refreshed and nothing plays.
    if (!focused || revision == m_committedRevision || !isActive()) {
        m_committed = valueNow();
        // Switched off, the overlay keeps no text: holding the chapter would make every
        // key copy it instead of changing it in place.
        if (!isActive()) m_committed.text = QString();
        m_committedRevision = revision;
        return;
    }
    const TypingTextValue current = valueNow();
    // The controller publishes the exact edit: when it is the one edit since the
    // committed text, it is taken as it is instead of comparing whole chapters.
    std::optional<QString> inserted;
    const auto &change = m_controller.lastTextChange();
    if (change && revision == m_committedRevision + 1) {
        // A replacement at 4 with newEnd 5 yields one character; a pure deletion has newEnd equal
        // to start and leaves `inserted` empty.
        if (change->newEnd > change->start) inserted = m_controller.text().mid(change->start, change->newEnd - change->start);
    } else {
        inserted = TypingEffectTextUtil::insertedText(m_committed, current);
    }
    // The baseline moves before the returns below, so an edit that plays nothing is not counted
    // again with the next one.
    m_committed = current;
    m_committedRevision = revision;
    if (!inserted || !current.isCollapsed() || current.selectionExtent < 0) return;
    // A single unit (most keys) is one grapheme and its own glyph: no boundary finder.
    const bool single = inserted->size() == 1 && !inserted->at(0).isSurrogate() && !inserted->at(0).isMark();
    if (!single && BusinessText::length(*inserted) > kMaxGraphemes) return;
    const QString glyph = single ? (inserted->at(0).isSpace() ? QString() : *inserted)
                                 : TypingEffectTextUtil::lastVisibleGlyph(*inserted);
    // The other effects still play for a space, whose glyph is empty.
    if (m_effect == TypingEffectType::glyphEcho && glyph.isEmpty()) return;
    schedule(glyph);
}

void TypingEffectOverlay::schedule(const QString &glyph)
{
    // Two edits before one frame get serials 5 and 6; place(5) then finds 6 in m_effectSerial and
    // returns.
    const int serial = ++m_effectSerial;
    // After the frame, when the caret has its new place.
    core::Scheduler::instance().nextFrame([this, serial, glyph] { place(serial, glyph); }, this);
}

void TypingEffectOverlay::place(int serial, const QString &glyph)
{
    if (serial != m_effectSerial || !isActive() || !m_field) return;
    QWidget *viewport = m_field->viewport();
    if (geometry() != viewport->rect()) setGeometry(viewport->rect());
    if (width() <= 0 || height() <= 0) return;
    const int caret = std::clamp(m_controller.value().selectionExtent, 0, int(m_controller.text().size()));
    const QPointF centre = m_field->caretRectFor(caret).center();
    const qreal w = width(), h = height();
    if (centre.x() < -kOutsideTolerance || centre.y() < -kOutsideTolerance || centre.x() > w + kOutsideTolerance
        || centre.y() > h + kOutsideTolerance)
        return;
    // A caret at x 10 in a 400 wide viewport is moved to 36. At 72 or less the clamp bounds would
    // meet or cross, so the middle is used.
    const qreal x = w > 2 * kEdgeInset ? std::clamp(centre.x(), kEdgeInset, w - kEdgeInset) : w / 2;
    const qreal y = h > 2 * kEdgeInset ? std::clamp(centre.y(), kEdgeInset, h - kEdgeInset) : h / 2;
    repaintEffect(); // where the replaced effect was
    m_origin = QPointF(x, y);
    m_glyph = glyph;
    // The serial separates effects started within the same millisecond.
    m_seed = quint32((core::Clock::instance().nowMs() * 1000 + serial) & 0x7FFFFFFF);
    m_progress = 0;
    m_startMs = core::Clock::instance().monotonicMs();
    ++m_effectsStarted;
    m_ticker = core::Scheduler::instance().every(kTickMs, [this] { tick(); }, this);
    repaintEffect();
}

void TypingEffectOverlay::tick()
{
    const double elapsed = double(core::Clock::instance().monotonicMs() - m_startMs);
    // Progress follows elapsed time instead of counting ticks, so a late tick skips ahead and the
    // duration holds.
    m_progress = std::clamp(elapsed / typing_effect::durationMs(m_effect), 0.0, 1.0);
    if (m_progress >= 1) m_ticker.cancel();
    repaintEffect();
}

void TypingEffectOverlay::repaintEffect()
{
    if (!m_origin) return;
    // The previous box is included so that the old place is erased when the origin moves; the
    // margin of 2 covers soft edges.
    const QRect box = TypingEffectPainter::effectBounds(*m_origin).toAlignedRect().adjusted(-2, -2, 2, 2);
    update(box.united(m_paintedBox));
    m_paintedBox = box;
}

TypingEffectFrame TypingEffectOverlay::currentFrame() const
{
    TypingEffectFrame frame;
    frame.progress = m_progress;
    frame.origin = m_origin;
    frame.effect = m_effect;
    frame.fontColor = m_fontColor;
    frame.font = m_font;
    frame.direction = layoutDirection();
    frame.glyph = m_glyph;
    frame.seed = m_seed;
    return frame;
}

void TypingEffectOverlay::paintEvent(QPaintEvent *)
{
    if (!isActive()) return;
    QPainter painter(this);
    TypingEffectPainter(currentFrame()).paint(painter, QRectF(rect()));
}
