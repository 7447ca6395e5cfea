#include "pages/book/editor/editor_text_field.h"
#include "pages/book/editor/editor_text_field_internal.h"

#include "pages/book/editor/editor_text_diff.h"

#include <QApplication>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

// Scrolling, the geometry of caret and selection, the selection and its boundaries
// (characters and words), and the mouse: selecting, auto-scrolling, dragging and dropping.

namespace {

// Grapheme and word boundaries are searched in a window this wide around a position.
constexpr int kCaretBoundaryUnits = 256;

} // namespace

// ---- scrolling ----------------------------------------------------------------------------

qreal EditorTextField::contentHeight()
{
    return textTop() + m_layout.textHeight() + m_settings.bottomPadding(viewport()->height());
}

qreal EditorTextField::maxScrollY()
{
    return std::max<qreal>(0, contentHeight() - viewport()->height());
}

qreal EditorTextField::scrollY()
{
    if (m_anchor < 0) return m_anchorOffset;
    const auto line = m_layout.lineForPosition(m_anchor);
    return textTop() + line.top + m_anchorOffset;
}

void EditorTextField::setScrollY(qreal y)
{
    y = std::clamp<qreal>(y, 0, maxScrollY());
    if (y < textTop()) {
        m_anchor = -1;
        m_anchorOffset = y;
    } else {
        const auto line = m_layout.lineAtY(y - textTop());
        m_anchor = line.start;
        m_anchorOffset = y - (textTop() + line.top);
    }
    updateScrollBar();
    placeTitleRow();
    viewport()->update();
    updateMicroFocus();
}

void EditorTextField::scrollContentsBy(int, int)
{
    // Scrolling is driven by the scroll bar's value (see the constructor).
}

void EditorTextField::updateScrollBar()
{
    QScrollBar *bar = verticalScrollBar();
    m_updatingScrollBar = true;
    const int maximum = int(std::ceil(maxScrollY()));
    bar->setRange(0, maximum);
    bar->setPageStep(viewport()->height());
    bar->setValue(int(std::lround(std::min<qreal>(scrollY(), maximum))));
    m_updatingScrollBar = false;
    placeTitleRow();
}

void EditorTextField::placeTitleRow()
{
    if (!m_titleRow) return;
    const int pad = int(horizontalPadding());
    const int y = int(std::lround(-scrollY()));
    m_titleRow->setGeometry(pad, y, std::max(0, viewport()->width() - 2 * pad), m_titleRowHeight);
}

void EditorTextField::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    m_layout.setWidth(std::max<qreal>(1, viewport()->width() - 2 * horizontalPadding()));
    updateScrollBar();
}

void EditorTextField::ensureCaretVisible()
{
    if (!m_controller) return;
    const QRectF caret = caretRectFor(m_controller->value().selectionExtent, m_upstream);
    const qreal y = scrollY();
    const qreal height = viewport()->height();
    const qreal lineHeight = m_layout.lineHeight();
    // The line box of the caret, in content coordinates.
    const qreal top = y + caret.center().y() - lineHeight / 2;
    const qreal bottom = top + lineHeight;
    const qreal bottomMargin =
        m_settings.isAdaptiveEditorScroll ? std::min(m_settings.bottomPadding(height), height - lineHeight) : 0;
    if (top < y) {
        setScrollY(top);
    } else if (bottom > y + height - bottomMargin) {
        setScrollY(bottom - height + bottomMargin);
    }
}

// ---- geometry -------------------------------------------------------------------------------

EditorTextLayout::Line EditorTextField::caretLine(int position, bool upstream)
{
    auto line = m_layout.lineForPosition(position);
    // At a wrap the caret may belong to the end of the upper line.
    if (upstream && line.start == position && position != m_layout.paragraphStart(line.paragraph)) {
        const auto previous = m_layout.previousLine(line);
        if (previous.isValid()) return previous;
    }
    return line;
}

QRectF EditorTextField::caretRectFor(int position, bool upstream)
{
    const int length = m_controller ? int(m_controller->text().size()) : 0;
    position = std::clamp(position, 0, length);
    const auto line = caretLine(position, upstream);
    const qreal x = horizontalPadding() + m_layout.xForPosition(line, position);
    const qreal lineTop = textTop() + line.top - scrollY();
    const qreal lineHeight = m_layout.lineHeight();
    const EditorCaretSettings &caret = m_settings.caret;
    // The full line is the line box less a pixel at each end; other heights are a share
    // of the line box, centred in it.
    const qreal height = qFuzzyCompare(caret.heightScale, 1.0) ? lineHeight - 2 : lineHeight * caret.heightScale;
    return QRectF(x, lineTop + (lineHeight - height) / 2, caret.width, height);
}

EditorTextLayout::Line EditorTextField::caretVisualLine()
{
    const int length = m_controller ? int(m_controller->text().size()) : 0;
    return caretLine(std::clamp(m_controller ? m_controller->value().selectionExtent : 0, 0, length), m_upstream);
}

QRectF EditorTextField::caretRect()
{
    return caretRectFor(m_controller ? m_controller->value().selectionExtent : 0, m_upstream);
}

QList<QRectF> EditorTextField::selectionBoxes(int from, int to)
{
    QList<QRectF> boxes;
    if (!m_controller || from >= to) return boxes;
    const qreal x0 = horizontalPadding();
    const qreal sy = scrollY();
    for (auto line = m_layout.lineForPosition(from); line.isValid() && line.start <= to; line = m_layout.nextLine(line)) {
        if (line.end < from) continue;
        const auto [a, b] = m_layout.spanX(line, from, to);
        qreal right = b;
        // A selection that goes on past a paragraph's end shows the line feed.
        if (to > line.end && line.end == m_layout.paragraphEnd(line.paragraph)) right += m_layout.font().pixelSize() / 2.0;
        if (right > a) boxes.append(QRectF(x0 + a, textTop() + line.top - sy, right - a, m_layout.lineHeight()));
        if (line.end >= to) break;
    }
    return boxes;
}

std::optional<std::pair<int, bool>> EditorTextField::hit(QPointF point)
{
    if (!m_controller) return std::nullopt;
    const qreal y = scrollY() + point.y() - textTop();
    if (y < 0) return std::make_pair(0, false);
    const auto line = m_layout.lineAtY(y);
    const qreal x = point.x() - horizontalPadding();
    const int position = m_layout.positionForX(line, x);
    const bool wrapped = line.end != m_layout.paragraphEnd(line.paragraph);
    const bool upstream = wrapped && position == line.end;
    return std::make_pair(position, upstream);
}

int EditorTextField::positionAt(QPointF viewportPoint)
{
    const auto h = hit(viewportPoint);
    return h ? h->first : 0;
}

// ---- selection ---------------------------------------------------------------------------

int EditorTextField::selectionStart() const
{
    const auto &v = m_controller->value();
    return std::max(0, std::min(v.selectionBase, v.selectionExtent));
}

int EditorTextField::selectionEnd() const
{
    const auto &v = m_controller->value();
    return std::max(0, std::max(v.selectionBase, v.selectionExtent));
}

QString EditorTextField::selectedText() const
{
    if (!m_controller) return {};
    return m_controller->text().mid(selectionStart(), selectionEnd() - selectionStart());
}

void EditorTextField::setSelection(int base, int extent)
{
    if (!m_controller) return;
    const TextEditingValue old = m_controller->value();
    const int length = int(old.text.size());
    TextEditingValue next = old;
    next.selectionBase = std::clamp(base, 0, length);
    next.selectionExtent = std::clamp(extent, 0, length);
    next.composingStart = next.composingEnd = -1;
    if (next == old) return;
    applyValue(old, next);
}

void EditorTextField::moveCaret(int position, bool extend, bool upstream)
{
    if (!m_controller) return;
    const auto &v = m_controller->value();
    const int base = extend ? std::max(0, v.selectionBase) : position;
    m_upstream = upstream;
    setSelection(base, position);
    ensureCaretVisible();
    restartBlink();
    viewport()->update();
}

void EditorTextField::selectAll()
{
    if (!m_controller) return;
    setSelection(0, int(m_controller->text().size()));
}

// ---- boundaries ---------------------------------------------------------------------------

int EditorTextField::previousGrapheme(int position) const
{
    const QString &text = m_controller->text();
    if (position <= 0) return 0;
    if (text.at(position - 1) == QLatin1Char('\n')) return position - 1;
    const int from = std::max(0, position - kCaretBoundaryUnits);
    const QString window = text.mid(from, position - from);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
    finder.setPosition(int(window.size()));
    const qsizetype previous = finder.toPreviousBoundary();
    return previous < 0 ? position - 1 : from + int(previous);
}

int EditorTextField::nextGrapheme(int position) const
{
    const QString &text = m_controller->text();
    const int length = int(text.size());
    if (position >= length) return length;
    if (text.at(position) == QLatin1Char('\n')) return position + 1;
    const QString window = text.mid(position, kCaretBoundaryUnits);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
    finder.setPosition(0);
    const qsizetype next = finder.toNextBoundary();
    return next < 0 ? position + 1 : position + int(next);
}

int EditorTextField::previousWordStart(int position) const
{
    const QString &text = m_controller->text();
    if (position <= 0) return 0;
    const int paraStart = int(text.lastIndexOf(QLatin1Char('\n'), position - 1)) + 1;
    if (paraStart == position) return position - 1; // the line feed before
    const int from = std::max(paraStart, position - kCaretBoundaryUnits);
    const QString window = text.mid(from, position - from);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, window);
    finder.setPosition(int(window.size()));
    // Skip blanks, then stop at the start of the word before them.
    qsizetype p = finder.position();
    while ((p = finder.toPreviousBoundary()) > 0) {
        if (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem) break;
    }
    return from + int(std::max<qsizetype>(0, p));
}

int EditorTextField::nextWordEnd(int position) const
{
    const QString &text = m_controller->text();
    const int length = int(text.size());
    if (position >= length) return length;
    qsizetype feed = text.indexOf(QLatin1Char('\n'), position);
    const int paraEnd = feed < 0 ? length : int(feed);
    if (paraEnd == position) return position + 1;
    const QString window = text.mid(position, std::min(kCaretBoundaryUnits, paraEnd - position));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, window);
    finder.setPosition(0);
    qsizetype p = 0;
    while ((p = finder.toNextBoundary()) >= 0 && p < window.size()) {
        if (finder.boundaryReasons() & QTextBoundaryFinder::EndOfItem) break;
    }
    return position + int(p < 0 ? window.size() : p);
}

std::pair<int, int> EditorTextField::wordAt(int position) const
{
    const QString &text = m_controller->text();
    const int length = int(text.size());
    if (length == 0) return {0, 0};
    position = std::clamp(position, 0, length);
    const int from = std::max(0, position - kCaretBoundaryUnits);
    const int to = std::min(length, position + kCaretBoundaryUnits);
    const QString window = text.mid(from, to - from);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, window);
    const int rel = position - from;
    finder.setPosition(rel);
    qsizetype start = finder.isAtBoundary() ? rel : finder.toPreviousBoundary();
    finder.setPosition(rel);
    qsizetype end = finder.toNextBoundary();
    if (start < 0) start = 0;
    if (end < 0) end = window.size();
    // A line feed is never part of a word.
    const QString span = window.mid(start, end - start);
    if (span.contains(QLatin1Char('\n'))) return {position, position};
    return {from + int(start), from + int(end)};
}

// ---- mouse --------------------------------------------------------------------------------

void EditorTextField::extendSelectionTo(int position)
{
    int base = m_selectOrigin.first;
    int extent = position;
    if (m_selectUnit != SelectUnit::character) {
        std::pair<int, int> unit;
        if (m_selectUnit == SelectUnit::word) {
            unit = wordAt(position);
        } else {
            const int p = m_layout.paragraphOf(position);
            unit = {m_layout.paragraphStart(p), m_layout.paragraphEnd(p)};
        }
        if (position < m_selectOrigin.first) {
            base = m_selectOrigin.second;
            extent = unit.first;
        } else {
            base = m_selectOrigin.first;
            extent = std::max(unit.second, m_selectOrigin.second);
        }
    }
    m_upstream = false;
    setSelection(base, extent);
}

void EditorTextField::mousePressEvent(QMouseEvent *event)
{
    if (!m_controller || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    commitPreedit();
    setFocus(Qt::MouseFocusReason);
    const auto h = hit(event->position());
    if (!h) return;
    const int position = h->first;
    m_pressPoint = event->position();
    m_lastMousePoint = event->position();
    m_goalX.reset();

    // A third click soon after a double click selects the paragraph.
    const qint64 now = core::Clock::instance().monotonicMs();
    if (m_lastDoubleClickAt >= 0 && now - m_lastDoubleClickAt <= QGuiApplication::styleHints()->mouseDoubleClickInterval()
        && (event->position() - m_lastDoubleClickPoint).manhattanLength() < QGuiApplication::styleHints()->startDragDistance()) {
        const int p = m_layout.paragraphOf(position);
        m_selectUnit = SelectUnit::paragraph;
        m_selectOrigin = {m_layout.paragraphStart(p), m_layout.paragraphEnd(p)};
        m_selecting = true;
        m_lastDoubleClickAt = -1;
        setSelection(m_selectOrigin.first, m_selectOrigin.second);
        return;
    }

    const int a = selectionStart(), b = selectionEnd();
    if (!(event->modifiers() & Qt::ShiftModifier) && a != b && position >= a && position <= b && m_interactiveSelection) {
        // Pressing inside the selection may start a drag; a plain click places the caret
        // on release.
        m_dragCandidate = true;
        return;
    }
    m_selecting = true;
    m_selectUnit = SelectUnit::character;
    if (event->modifiers() & Qt::ShiftModifier) {
        m_selectOrigin = {std::max(0, m_controller->value().selectionBase), std::max(0, m_controller->value().selectionBase)};
        extendSelectionTo(position);
    } else {
        m_selectOrigin = {position, position};
        moveCaret(position, false, h->second);
    }
}

void EditorTextField::mouseMoveEvent(QMouseEvent *event)
{
    m_lastMousePoint = event->position();
    if (m_dragCandidate) {
        if ((event->position() - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragCandidate = false;
            startDrag();
        }
        return;
    }
    if (!m_selecting || !(event->buttons() & Qt::LeftButton)) return;
    if (const auto h = hit(event->position())) extendSelectionTo(h->first);
    if (event->position().y() < 0 || event->position().y() > viewport()->height()) startAutoScroll();
    else m_autoScrollTimer.cancel();
}

void EditorTextField::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragCandidate) {
        m_dragCandidate = false;
        if (const auto h = hit(event->position())) moveCaret(h->first, false, h->second);
    }
    m_selecting = false;
    m_autoScrollTimer.cancel();
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void EditorTextField::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_controller || event->button() != Qt::LeftButton) return;
    const auto h = hit(event->position());
    if (!h) return;
    m_dragCandidate = false;
    m_selecting = true;
    m_selectUnit = SelectUnit::word;
    m_selectOrigin = wordAt(h->first);
    m_lastDoubleClickAt = core::Clock::instance().monotonicMs();
    m_lastDoubleClickPoint = event->position();
    setSelection(m_selectOrigin.first, m_selectOrigin.second);
}

void EditorTextField::startAutoScroll()
{
    if (m_autoScrollTimer.isActive()) return;
    m_autoScrollTimer = core::Scheduler::instance().every(50, [this] { autoScrollTick(); }, this);
}

void EditorTextField::autoScrollTick()
{
    if (!m_selecting) {
        m_autoScrollTimer.cancel();
        return;
    }
    const qreal y = m_lastMousePoint.y();
    const qreal step = m_layout.lineHeight();
    if (y < 0) setScrollY(scrollY() - step);
    else if (y > viewport()->height()) setScrollY(scrollY() + step);
    else {
        m_autoScrollTimer.cancel();
        return;
    }
    if (const auto h = hit(m_lastMousePoint)) extendSelectionTo(h->first);
}

void EditorTextField::startDrag()
{
    const QString text = selectedText();
    if (text.isEmpty()) return;
    auto *mime = new QMimeData;
    mime->setText(text);
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    const int from = selectionStart(), to = selectionEnd();
    const QString before = m_controller->text();
    const Qt::DropAction action = drag->exec(m_readOnly ? Qt::CopyAction : Qt::CopyAction | Qt::MoveAction);
    // Moved out to another place: the text leaves the chapter (a move inside the field
    // was done by the drop itself).
    if (action == Qt::MoveAction && drag->target() != viewport() && drag->target() != this && m_controller
        && EditorTextDiff::sameText(before, m_controller->text())) {
        replaceRange(from, to, QString());
    }
}

void EditorTextField::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_readOnly || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void EditorTextField::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_readOnly || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    m_dropPosition = positionAt(event->position());
    event->acceptProposedAction();
    viewport()->update();
}

void EditorTextField::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_dropPosition = -1;
    viewport()->update();
    QAbstractScrollArea::dragLeaveEvent(event);
}

void EditorTextField::dropEvent(QDropEvent *event)
{
    m_dropPosition = -1;
    if (!m_controller || m_readOnly || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    commitPreedit();
    const QString text = lineBreaksToFeeds(event->mimeData()->text());
    const int at = positionAt(event->position());
    const bool inside = event->source() == this || event->source() == viewport();
    if (inside && event->dropAction() == Qt::MoveAction) {
        const int from = selectionStart(), to = selectionEnd();
        if (at >= from && at <= to) {
            event->ignore();
            return;
        }
        // A move inside the chapter is one edit: the text leaves its place and arrives at
        // the other.
        const TextEditingValue old = m_controller->value();
        TextEditingValue next;
        next.text = old.text;
        int target = at;
        next.text.remove(from, to - from);
        if (target > to) target -= to - from;
        next.text.insert(target, text);
        next.selectionBase = target;
        next.selectionExtent = target + int(text.size());
        runExternal([this, old, next] { applyValue(old, next); });
    } else {
        runExternal([this, at, text] {
            const TextEditingValue old = m_controller->value();
            TextEditingValue next;
            next.text = old.text;
            next.text.insert(at, text);
            next.selectionBase = next.selectionExtent = at + int(text.size());
            applyValue(old, next);
        });
    }
    event->acceptProposedAction();
    viewport()->update();
}
