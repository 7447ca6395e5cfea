/*
 * Shows one frame of a writing replay as read-only text with its own painted caret, and keeps that
 * caret in view until the user takes over. A new frame passes through present(), which derives the
 * next text from the one already shown, hands it to the text controller and moves the caret
 * widget. The scroll comes later: the request is armed first, the caret's paint callback picks it
 * up, and the scroll itself runs on the next scheduler frame. User input goes to read(), which
 * drops the request and raises a generation counter, so a scroll already queued does nothing.
 */
#include "pages/book/history/replay_preview.h"

#include "core/clock.h"
#include "pages/book/editor/editor_text_field.h"
#include "pages/book/editor/rich_text_editing_controller.h"
#include "pages/book/history/history_reading_area.h"
#include "utils/theme_util.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// ---- caret ----------------------------------------------------------------------------------

QColor ReplayCaret::defaultColor()
{
    return QColor::fromRgb(0xFF0099FF);
}

ReplayCaret::ReplayCaret(EditorTextField *text, std::function<void()> onPaint)
    : QWidget(text->viewport()), m_text(text), m_onPaint(std::move(onPaint)), m_color(defaultColor())
{
    setObjectName(QStringLiteral("replayCaret"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(QRect(QPoint(), text->viewport()->size()));
    text->viewport()->installEventFilter(this);
    raise();
    show();
}

// Drops the scroll connection here; the lambda behind it captures this widget.
ReplayCaret::~ReplayCaret()
{
    stopListening();
}

void ReplayCaret::setCaretOffset(int offset)
{
    m_offset = offset;
    // Both the rectangle painted last and the new one need repainting, or the old caret would stay
    // on screen. The margin of 2 covers the fractional edges of the 1.5 wide caret.
    if (m_painted.isValid()) update(m_painted.adjusted(-2, -2, 2, 2).toAlignedRect());
    if (const std::optional<QRectF> now = caretRect()) update(now->adjusted(-2, -2, 2, 2).toAlignedRect());
}

void ReplayCaret::setColor(const QColor &color)
{
    if (color == m_color) return;
    m_color = color;
    update();
}

std::optional<QRectF> ReplayCaret::caretRect()
{
    if (!m_text || !m_text->controller() || m_text->viewport()->width() <= 0) return std::nullopt;
    // The view covers the text's viewport: its coordinates are the viewport's.
    return m_text->caretRectFor(m_offset);
}

void ReplayCaret::listenToScroll()
{
    // The stored connection doubles as the guard: paintEvent() calls this on every successful
    // paint, and without the check each paint would add another connection.
    if (m_scrollListener || !m_text) return;
    m_scrollListener = connect(m_text->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { update(); });
}

void ReplayCaret::stopListening()
{
    disconnect(m_scrollListener);
    m_scrollListener = {};
}

void ReplayCaret::paintEvent(QPaintEvent *)
{
    if (!m_text || !m_text->controller() || !m_text->isVisible()) {
        // With no caret to draw, scrolling need not trigger repaints. The next paint that finds a
        // caret connects again.
        stopListening();
        return;
    }
    const std::optional<QRectF> caret = caretRect();
    if (!caret) {
        stopListening();
        return;
    }
    listenToScroll();
    // The text's visible area: the viewport, which this view covers.
    const QRectF visible = QRectF(rect()).intersected(QRectF(QPointF(), QSizeF(m_text->viewport()->size())));
    if (!visible.isEmpty()) {
        QPainter p(this);
        p.setClipRect(visible);
        p.fillRect(*caret, m_color);
        p.setClipping(false);
    }
    // This is recorded and the callback run even when the caret lies outside the visible area,
    // since that is when the preview has to scroll to it.
    m_painted = *caret;
    ++m_measuredPaints;
    if (m_onPaint) m_onPaint();
}

bool ReplayCaret::eventFilter(QObject *watched, QEvent *event)
{
    if (m_text && watched == m_text->viewport() && event->type() == QEvent::Resize)
        setGeometry(QRect(QPoint(), m_text->viewport()->size()));
    return QWidget::eventFilter(watched, event);
}

// ---- preview --------------------------------------------------------------------------------

namespace {

// Shared by the text field's title row and the top margin of the empty page, so both follow a
// change made here.
constexpr int kReplayTopSpace = 8;

// A modifier pressed alone does not count as reading, so holding Shift or Ctrl leaves the caret
// following on.
bool isReplayModifierOnly(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
        return true;
    default:
        return false;
    }
}

} // namespace

ReplayPreview::ReplayPreview(std::function<void()> onInteract, QWidget *parent)
    : QWidget(parent), m_onInteract(std::move(onInteract)), m_text(std::make_unique<RichTextEditingController>())
{
    setObjectName(QStringLiteral("replayPreview"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_field = makeHistoryReader(m_text.get(), this);
    EditorTextSettings settings = m_field->settings();
    // Only the drawn caret uses these: the read-only view draws none of its own.
    settings.caret.width = 1.5;
    settings.caret.heightScale = 1.0;
    settings.caret.color = ReplayCaret::defaultColor();
    m_field->setSettings(settings);
    m_field->setTitleRow(new QWidget, kReplayTopSpace);
    m_stack->addWidget(m_field);
    m_caret = new ReplayCaret(m_field, [this] { scheduleFollow(); });

    auto *emptyBox = new QWidget(this);
    auto *emptyColumn = new QVBoxLayout(emptyBox);
    emptyColumn->setContentsMargins(20, kReplayTopSpace, 20, 0);
    m_empty = new QLabel(QStringLiteral("此时正文为空"), emptyBox);
    m_empty->setFont(ThemeUtil::uiFont(14));
    QPalette palette = m_empty->palette();
    palette.setColor(QPalette::WindowText, ThemeUtil::mutedTextColor());
    m_empty->setPalette(palette);
    emptyColumn->addWidget(m_empty, 0, Qt::AlignLeft | Qt::AlignTop);
    emptyColumn->addStretch(1);
    m_stack->addWidget(emptyBox);
    // The empty page comes first because m_shown starts without content; present() switches pages
    // as the content changes.
    m_stack->setCurrentWidget(emptyBox);

    // Mouse and wheel events reach a scroll area through its viewport, keys through the field
    // itself, and drags of the scroll bar through the bar, so each is watched separately.
    for (QObject *watched : {static_cast<QObject *>(m_field->viewport()), static_cast<QObject *>(m_field),
                             static_cast<QObject *>(m_field->verticalScrollBar()), static_cast<QObject *>(emptyBox),
                             static_cast<QObject *>(this)})
        watched->installEventFilter(this);
    m_textSubscription = m_text->listeners().listen([this] { onTextValueChanged(); });
}

// The field is a child widget and is deleted by the QWidget destructor, after the members,
// including the controller in m_text, are gone. Hence it is detached here by hand.
ReplayPreview::~ReplayPreview()
{
    m_textSubscription.cancel();
    // The field lets go of the controller before the controller goes.
    m_field->setController(nullptr);
}

QString ReplayPreview::text() const
{
    return m_text->text();
}

bool ReplayPreview::showsEmptyText() const
{
    return m_stack->currentWidget() != m_field;
}

// Tries the cheapest route first: one recorded edit forwards or backwards, then a single differing
// range, then the target frame itself. A step is accepted if its length matches the target's;
// otherwise it falls through to the range. The counters record which route was taken.
ReplayFrame ReplayPreview::nextShown(const ReplayDocument &document, bool sameSegment)
{
    const ReplayFrame &target = document.current;
    // From nothing, the edit is the whole text inserted.
    if (m_shown.content.isEmpty()) {
        ++m_rangedFrames;
        return target;
    }
    try {
        if (sameSegment) {
            // Edit i leads from position i to i + 1. Going from 4 to 5 applies edit 4 to the shown
            // text; going from 5 to 4 applies the same edit 4 in reverse.
            const int delta = document.position - m_position;
            if (delta == 1 && m_position >= 0 && m_position < document.edits.size()) {
                ReplayFrame next = document.edits.at(m_position).apply(m_shown);
                if (next.content.size() == target.content.size()) {
                    ++m_steppedFrames;
                    return next;
                }
            } else if (delta == -1 && document.position >= 0 && document.position < document.edits.size()) {
                // A reversed edit needs the time of the state it returns to: back at position 4
                // that is the time of edit 3, and at position 0 the baseline's.
                const qint64 previousTime =
                    document.position >= 1 ? document.edits.at(document.position - 1).time : document.baseline.time;
                ReplayFrame next = document.edits.at(document.position).apply(m_shown, true, previousTime);
                if (next.content.size() == target.content.size()) {
                    ++m_steppedFrames;
                    return next;
                }
            }
        }
        // A seek or another segment: the one range in which the two texts differ.
        ReplayFrame next = ReplayEdit::between(m_shown, target, 0).apply(m_shown);
        // The range edit was built with time 0 and serves for the text alone, so the remaining
        // fields are taken from the target.
        next.title = target.title;
        next.caretOffset = target.caretOffset;
        next.wordCount = target.wordCount;
        next.time = target.time;
        ++m_rangedFrames;
        return next;
    } catch (...) {
        // The text shown is not the one the step starts from: take the frame as it is.
    }
    ++m_rangedFrames;
    return target;
}

void ReplayPreview::present(const ReplayDocument &document, const QString &segmentId)
{
    const bool sameSegment = m_hasShown && segmentId == m_segmentId;
    const QString &documentText = document.current.content;
    // The buffer address and length stand in for comparing the whole text; the stored address is
    // compared here, not read through. Returning early also means that a repeated call for the
    // same frame does not restart following while the user is reading.
    if (sameSegment && document.position == m_position && documentText.constData() == m_documentText
        && documentText.size() == m_documentLength)
        return;

    ReplayFrame next = nextShown(document, sameSegment);
    m_hasShown = true;
    m_segmentId = segmentId;
    m_position = document.position;
    m_documentText = documentText.constData();
    m_documentLength = documentText.size();

    // A new frame: follow the caret after the paint it causes.
    requestFollow();
    TextEditingValue value;
    value.text = next.content;
    // The offset is limited to the text: 12 in a text of 10 characters becomes 10.
    value.selectionBase = value.selectionExtent = int(std::clamp<qint64>(next.caretOffset, 0, next.content.size()));
    // Setting the value can notify onTextValueChanged(), which would take it for a selection by
    // the user and cancel the follow just requested. The flag tells the two apart.
    m_applying = true;
    m_text->setValue(value);
    m_applying = false;
    m_shown = std::move(next);
    QWidget *page = m_shown.content.isEmpty() ? m_empty->parentWidget() : static_cast<QWidget *>(m_field);
    if (m_stack->currentWidget() != page) m_stack->setCurrentWidget(page);
    m_caret->setCaretOffset(int(std::clamp<qint64>(m_shown.caretOffset, 0, m_shown.content.size())));
}

void ReplayPreview::onTextValueChanged()
{
    // The author selected text (a mouse drag, Shift and an arrow, select all).
    if (!m_applying) read();
}

// Raising the generation also voids a scroll still queued for an earlier frame.
void ReplayPreview::requestFollow()
{
    m_follow = true;
    ++m_followGeneration;
}

void ReplayPreview::read()
{
    m_follow = false;
    ++m_followGeneration;
    if (m_onInteract) m_onInteract();
}

void ReplayPreview::scheduleFollow()
{
    if (!m_follow) return;
    // Each request is used up by one paint, so the repaint caused by the scroll itself does not
    // schedule another.
    m_follow = false;
    const quint64 generation = m_followGeneration;
    // The preview may be destroyed before the next frame, so the callback checks a guarded
    // pointer.
    const QPointer<ReplayPreview> self(this);
    core::Scheduler::instance().nextFrame(
        [self, generation] {
            if (self) self->follow(generation);
        },
        this);
}

void ReplayPreview::follow(quint64 generation)
{
    if (generation != m_followGeneration || showsEmptyText() || !m_field->isVisible()) return;
    const std::optional<QRectF> caret = m_caret->caretRect();
    if (!caret) return;
    const qreal p = m_field->scrollY();
    const qreal viewport = m_field->viewport()->height();
    // The offsets that put the caret's top at the viewport's top and its bottom at the
    // viewport's bottom.
    const qreal top = p + caret->top();
    const qreal bottom = p + caret->bottom() - viewport;
    // Put simply, the view stays put while the caret is at least kFollowMargin from both the top
    // and the bottom edge.
    if (top >= p + kFollowMargin && bottom <= p - kFollowMargin) return;
    // A third of the way down: a third of the height, less the caret, lies above it.
    const qreal target = std::clamp<qreal>(top - (viewport / 3 - caret->height()), 0, m_field->maxScrollY());
    // With the scroll at 0, a viewport of 600 and a caret of height 20 at 700, the target is 700 -
    // (200 - 20) = 520, which leaves the caret between 180 and 200. Differences of half a pixel or
    // less are ignored.
    if (std::abs(target - p) > 0.5) m_field->setScrollY(target);
}

void ReplayPreview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A changed size can rewrap the text and move the caret, so following is armed again, even
    // after the user had stopped it. Resize events with the same size change nothing.
    if (!m_lastSize || *m_lastSize != size()) {
        m_lastSize = size();
        requestFollow();
    }
}

// Observes input without consuming it: the event goes on to the base class, so scrolling and
// selecting still work.
bool ReplayPreview::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::Gesture:
    case QEvent::NativeGesture:
        read();
        break;
    case QEvent::KeyPress:
        // Keys count when they arrive at the field, not at the other watched objects.
        if (watched == m_field && !isReplayModifierOnly(static_cast<QKeyEvent *>(event))) read();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
