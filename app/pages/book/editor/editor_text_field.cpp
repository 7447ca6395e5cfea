#include "pages/book/editor/editor_text_field.h"

#include "core/async.h"
#include "pages/book/panes/editor_body_tab_logic.h"
#include "pages/book/editor/editor_text_diff.h"
#include "widget/desktop_text_context_menu.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {

bool g_editorFieldChecks =
#ifdef QT_NO_DEBUG
    false;
#else
    true;
#endif
int g_editorFieldCheckFailures = 0;

// Pasted and dropped text: plain, with every kind of line break as "\n".
QString lineBreaksToFeeds(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar(0x2028), QLatin1Char('\n'));
    text.replace(QChar(0x2029), QLatin1Char('\n'));
    return text;
}

// Text a key press types: printable characters only, no shortcut modifiers.
bool keyTypesText(const QKeyEvent *event)
{
    const QString text = event->text();
    if (text.isEmpty()) return false;
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods & (Qt::ControlModifier | Qt::MetaModifier)) return false;
    for (QChar c : text) {
        if (c.isHighSurrogate() || c.isLowSurrogate()) continue;
        if (!c.isPrint() && c != QLatin1Char('\t')) return false;
    }
    return true;
}

// Surrounding text handed to input methods is cut to this many units each side.
constexpr int kImeSurroundingUnits = 512;
// Grapheme and word boundaries are searched in a window this wide around a position.
constexpr int kCaretBoundaryUnits = 256;

} // namespace

EditorTextField::EditorTextField(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    viewport()->setAttribute(Qt::WA_InputMethodEnabled, true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_updatingScrollBar) setScrollY(value);
    });
    applyFont();
}

EditorTextField::~EditorTextField() = default;

// ---- wiring -------------------------------------------------------------------------------

void EditorTextField::setController(RichTextEditingController *controller)
{
    if (controller == m_controller) return;
    cancelComposition();
    m_controllerSubscription.cancel();
    m_controller = controller;
    if (m_controller) m_controllerSubscription = m_controller->listeners().listen([this] { onControllerChanged(); });
    m_layout.setText(m_controller ? m_controller->text() : QString());
    m_anchor = -1;
    m_anchorOffset = 0;
    updateScrollBar();
    viewport()->update();
}

void EditorTextField::setUndoHandlers(std::function<void()> undo, std::function<void()> redo)
{
    m_undo = std::move(undo);
    m_redo = std::move(redo);
}

void EditorTextField::bindTab(const std::shared_ptr<EditorBodyTabLogic> &tab)
{
    // The pane's controllers live in the pane controller: keep it alive as long as the
    // field may paint or edit through them.
    m_tab = tab;
    if (!tab) {
        setController(nullptr);
        setInputFormatter({});
        setUndoHandlers({}, {});
        setWritingOrigin(std::nullopt);
        return;
    }
    std::weak_ptr<EditorBodyTabLogic> weak = tab;
    setSettings(tab->settings());
    setController(&tab->bodyController());
    setInputFormatter([weak](const TextEditingValue &oldValue, const TextEditingValue &newValue) {
        auto logic = weak.lock();
        return logic ? logic->formatContentInput(oldValue, newValue) : newValue;
    });
    setUndoHandlers(
        [weak] {
            if (auto logic = weak.lock()) logic->undo();
        },
        [weak] {
            if (auto logic = weak.lock()) logic->redo();
        });
    setWritingOrigin(tab->writingOrigin());
}

void EditorTextField::setSettings(const EditorTextSettings &settings)
{
    const bool fontChanged = settings.contentFont() != m_settings.contentFont()
                             || settings.lineHeight() != m_settings.lineHeight();
    m_settings = settings;
    if (fontChanged) applyFont();
    m_layout.setWidth(std::max<qreal>(1, viewport()->width() - 2 * horizontalPadding()));
    updateScrollBar();
    restartBlink();
    viewport()->update();
}

void EditorTextField::applyFont()
{
    m_layout.setFont(m_settings.contentFont(), m_settings.lineHeight());
    verticalScrollBar()->setSingleStep(int(std::ceil(m_layout.lineHeight())));
}

void EditorTextField::setTitleRow(QWidget *widget, int height)
{
    if (m_titleRow && m_titleRow != widget) m_titleRow->deleteLater();
    m_titleRow = widget;
    m_titleRowHeight = height;
    if (widget) {
        widget->setParent(viewport());
        widget->show();
    }
    placeTitleRow();
    updateScrollBar();
    viewport()->update();
}

void EditorTextField::setBackgroundColor(const QColor &color)
{
    m_background = color;
    viewport()->update();
}

void EditorTextField::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    viewport()->update();
}

qreal EditorTextField::horizontalPadding() const
{
    return m_settings.horizontalPadding(viewport()->width());
}

// ---- following the controller ----------------------------------------------------------

void EditorTextField::onControllerChanged()
{
    syncLayoutText();
    restartBlink();
    updateScrollBar();
    viewport()->update();
    updateMicroFocus();
}

void EditorTextField::syncLayoutText()
{
    if (!m_controller) return;
    const QString &text = m_controller->text();
    const QString &old = m_layout.text();
    if (EditorTextDiff::sameText(text, old)) {
        // Same content in a new string: share it, so the next comparison is O(1).
        if (text.constData() != old.constData()) m_layout.shareText(text);
        return;
    }
    // A change of the text under a running composition (undo, a reload): the
    // composition no longer fits the text and is dropped.
    if (isComposing()) {
        m_preedit.clear();
        m_composingValue.reset();
        if (QInputMethod *im = QGuiApplication::inputMethod()) im->reset();
    }
    // One minimal replacement: the one the controller worked out, when the field saw
    // the text it was made from.
    int start, oldEnd, newEnd;
    const auto &change = m_controller->lastTextChange();
    if (change && change->oldText && change->oldText->constData() == old.constData()
        && change->oldText->size() == old.size() && change->newText.constData() == text.constData()) {
        start = change->start;
        oldEnd = change->oldEnd;
        newEnd = change->newEnd;
    } else {
        const qsizetype prefix = EditorTextDiff::commonPrefix(old, text);
        const qsizetype suffix = EditorTextDiff::commonSuffix(old, text, prefix);
        start = int(prefix);
        oldEnd = int(old.size() - suffix);
        newEnd = int(text.size() - suffix);
    }
    // The scroll anchor follows the text it points at.
    if (m_anchor >= oldEnd) m_anchor += newEnd - oldEnd;
    else if (m_anchor > start) m_anchor = start;
    m_layout.applyEdit(text, start, oldEnd, newEnd);

    if (g_editorFieldChecks && text.size() <= 200000) {
        QString why;
        if (!checkConsistency(&why)) qCritical("EditorTextField: layout and text diverged: %s", qPrintable(why));
    }
}

bool EditorTextField::checkConsistency(QString *why)
{
    auto fail = [&](const QString &message) {
        ++g_editorFieldCheckFailures;
        if (why) *why = message;
        return false;
    };
    const QString text = m_controller ? m_controller->text() : QString();
    if (m_layout.text() != text) return fail(QStringLiteral("the laid-out text is not the controller's"));
    QString layoutWhy;
    if (!m_layout.verify(&layoutWhy)) return fail(layoutWhy);
    if (m_controller) {
        const TextEditingValue &v = m_controller->value();
        if (v.selectionBase > text.size() || v.selectionExtent > text.size())
            return fail(QStringLiteral("the selection lies beyond the text"));
    }
    return true;
}

void EditorTextField::setConsistencyChecks(bool enabled)
{
    g_editorFieldChecks = enabled;
}

int EditorTextField::consistencyFailures()
{
    return g_editorFieldCheckFailures;
}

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

// ---- editing ------------------------------------------------------------------------------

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

void EditorTextField::applyValue(const TextEditingValue &oldValue, const TextEditingValue &newValue)
{
    if (!m_controller) return;
    const TextEditingValue formatted = m_formatter ? m_formatter(oldValue, newValue) : newValue;
    m_controller->setValue(formatted);
    ensureCaretVisible();
    restartBlink();
    updateMicroFocus();
}

void EditorTextField::replaceRange(int from, int to, const QString &text)
{
    if (!m_controller || m_readOnly) return;
    const TextEditingValue old = m_controller->value();
    const int length = int(old.text.size());
    from = std::clamp(from, 0, length);
    to = std::clamp(to, from, length);
    if (from == to && text.isEmpty()) return;
    TextEditingValue next;
    next.text = EditorTextDiff::spliced(old.text, from, to, text);
    next.selectionBase = next.selectionExtent = from + int(text.size());
    m_upstream = false;
    m_goalX.reset();
    applyValue(old, next);
}

void EditorTextField::insertText(const QString &text)
{
    if (!m_controller) return;
    replaceRange(selectionStart(), selectionEnd(), text);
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

void EditorTextField::copy()
{
    const QString text = selectedText();
    if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

void EditorTextField::cut()
{
    if (m_readOnly || !m_controller) return;
    const QString text = selectedText();
    if (text.isEmpty()) return;
    QGuiApplication::clipboard()->setText(text);
    replaceRange(selectionStart(), selectionEnd(), QString());
}

void EditorTextField::runExternal(std::function<void()> edit)
{
    if (!m_origin) {
        edit();
        return;
    }
    auto task = m_origin->paste(
        [edit]() -> QCoro::Task<> {
            edit();
            co_return;
        },
        EditorPasteCause::drop);
    core::spawnDetached(std::move(task), QString::fromLatin1(EditorWritingOrigin::kPasteErrorContext));
}

void EditorTextField::paste()
{
    commitPreedit();
    if (m_origin) {
        EditorWritingPasteAction action(*m_origin, [this]() -> EditorPasteTarget * { return this; });
        action.invoke();
        return;
    }
    if (!allowsInteractiveSelection()) return;
    insertFromMimeData(QGuiApplication::clipboard()->mimeData());
}

QCoro::Task<> EditorTextField::pasteClipboard(EditorPasteCause cause)
{
    Q_UNUSED(cause);
    QPointer<EditorTextField> self(this);
    if (self) self->insertFromMimeData(QGuiApplication::clipboard()->mimeData());
    co_return;
}

bool EditorTextField::insertFromMimeData(const QMimeData *source)
{
    if (!source || !source->hasText() || m_readOnly) return false;
    const QString text = lineBreaksToFeeds(source->text());
    if (text.isEmpty()) return false;
    insertText(text);
    return true;
}

void EditorTextField::deleteBackward(bool word)
{
    deleteAtCaret(false, word);
}

void EditorTextField::deleteForward(bool word)
{
    deleteAtCaret(true, word);
}

void EditorTextField::deleteAtCaret(bool forward, bool word)
{
    if (!m_controller || m_readOnly) return;
    const int a = selectionStart(), b = selectionEnd();
    if (a != b) {
        replaceRange(a, b, QString());
        return;
    }
    // Whole characters (grapheme clusters) or words, never half of either.
    const int other = forward ? (word ? nextWordEnd(b) : nextGrapheme(b)) : (word ? previousWordStart(a) : previousGrapheme(a));
    if (other != a) replaceRange(std::min(a, other), std::max(a, other), QString());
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

// ---- keys ---------------------------------------------------------------------------------

// The editing commands of standard keys: the field owns these keys, so application
// shortcuts never take them.
const QList<EditorTextField::KeyCommand> &EditorTextField::keyCommands()
{
    if (!m_keyCommands.isEmpty()) return m_keyCommands;
    using K = QKeySequence;
    auto caretTo = [this](std::function<int(int extent)> target) {
        return [this, target](bool extend) {
            moveCaret(target(std::max(0, m_controller->value().selectionExtent)), extend);
            m_goalX.reset();
        };
    };
    auto plain = [](std::function<void()> action) { return [action](bool) { action(); }; };
    m_keyCommands = {
        {K::Undo, K::UnknownKey, plain([this] {
             commitPreedit();
             if (m_undo) m_undo();
             ensureCaretVisible();
         })},
        {K::Redo, K::UnknownKey, plain([this] {
             commitPreedit();
             if (m_redo) m_redo();
             ensureCaretVisible();
         })},
        {K::Copy, K::UnknownKey, plain([this] { copy(); })},
        {K::Cut, K::UnknownKey, plain([this] { cut(); })},
        {K::Paste, K::UnknownKey, plain([this] { paste(); })},
        {K::SelectAll, K::UnknownKey, plain([this] { selectAll(); })},
        {K::DeleteStartOfWord, K::UnknownKey, plain([this] { deleteBackward(true); })},
        {K::DeleteEndOfWord, K::UnknownKey, plain([this] { deleteForward(true); })},
        {K::Delete, K::UnknownKey, plain([this] { deleteForward(false); })},
        // Left and right collapse a selection to its end before they move.
        {K::MoveToNextChar, K::SelectNextChar,
         [this](bool extend) {
             const bool collapsed = selectionStart() == selectionEnd();
             moveCaret(!extend && !collapsed ? selectionEnd() : nextGrapheme(std::max(0, m_controller->value().selectionExtent)), extend);
             m_goalX.reset();
         }},
        {K::MoveToPreviousChar, K::SelectPreviousChar,
         [this](bool extend) {
             const bool collapsed = selectionStart() == selectionEnd();
             moveCaret(!extend && !collapsed ? selectionStart() : previousGrapheme(std::max(0, m_controller->value().selectionExtent)), extend);
             m_goalX.reset();
         }},
        {K::MoveToNextWord, K::SelectNextWord, caretTo([this](int extent) { return nextWordEnd(extent); })},
        {K::MoveToPreviousWord, K::SelectPreviousWord, caretTo([this](int extent) { return previousWordStart(extent); })},
        {K::MoveToNextLine, K::SelectNextLine, [this](bool extend) { moveVertical(1, extend); }},
        {K::MoveToPreviousLine, K::SelectPreviousLine, [this](bool extend) { moveVertical(-1, extend); }},
        {K::MoveToNextPage, K::SelectNextPage, [this](bool extend) { movePage(1, extend); }},
        {K::MoveToPreviousPage, K::SelectPreviousPage, [this](bool extend) { movePage(-1, extend); }},
        {K::MoveToStartOfLine, K::SelectStartOfLine, caretTo([this](int extent) { return caretLine(extent, m_upstream).start; })},
        {K::MoveToStartOfBlock, K::SelectStartOfBlock, caretTo([this](int extent) { return caretLine(extent, m_upstream).start; })},
        {K::MoveToEndOfLine, K::SelectEndOfLine, [this](bool extend) { moveToLineEnd(extend); }},
        {K::MoveToEndOfBlock, K::SelectEndOfBlock, [this](bool extend) { moveToLineEnd(extend); }},
        {K::MoveToStartOfDocument, K::SelectStartOfDocument, caretTo([](int) { return 0; })},
        {K::MoveToEndOfDocument, K::SelectEndOfDocument,
         caretTo([this](int) { return int(m_controller->text().size()); })},
    };
    return m_keyCommands;
}

void EditorTextField::moveToLineEnd(bool extend)
{
    // A wrapped line's end shows at this line's end, not at the next line's start.
    const auto line = caretLine(std::max(0, m_controller->value().selectionExtent), m_upstream);
    const bool wrapped = line.end != m_layout.paragraphEnd(line.paragraph);
    moveCaret(line.end, extend, wrapped);
    m_goalX.reset();
}

bool EditorTextField::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride && m_controller) {
        auto *key = static_cast<QKeyEvent *>(event);
        bool owned = keyTypesText(key);
        for (const KeyCommand &command : keyCommands())
            owned = owned || key == command.key || (command.selectKey != QKeySequence::UnknownKey && key == command.selectKey);
        if (owned) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void EditorTextField::keyPressEvent(QKeyEvent *event)
{
    if (!m_controller || !handleKey(event)) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool EditorTextField::handleKey(QKeyEvent *event)
{
    for (const KeyCommand &command : keyCommands()) {
        if (event == command.key) {
            command.run(false);
            return true;
        }
        if (command.selectKey != QKeySequence::UnknownKey && event == command.selectKey) {
            command.run(true);
            return true;
        }
    }
    switch (event->key()) {
    case Qt::Key_Backspace:
        deleteBackward(event->modifiers() & Qt::ControlModifier);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
        insertText(QStringLiteral("\n"));
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
        return false;
    default:
        break;
    }
    if (keyTypesText(event) && !m_readOnly) {
        insertText(event->text());
        return true;
    }
    return false;
}

void EditorTextField::moveVertical(int lines, bool extend)
{
    const auto &v = m_controller->value();
    const int extent = std::max(0, v.selectionExtent);
    auto line = caretLine(extent, m_upstream);
    const qreal x = m_goalX.value_or(m_layout.xForPosition(line, extent));
    auto target = lines > 0 ? m_layout.nextLine(line) : m_layout.previousLine(line);
    if (!target.isValid()) {
        moveCaret(lines > 0 ? int(m_controller->text().size()) : 0, extend);
        m_goalX = x;
        return;
    }
    const int position = m_layout.positionForX(target, x);
    const bool wrapped = target.end != m_layout.paragraphEnd(target.paragraph);
    moveCaret(position, extend, wrapped && position == target.end);
    m_goalX = x;
}

void EditorTextField::movePage(int direction, bool extend)
{
    const auto &v = m_controller->value();
    const int extent = std::max(0, v.selectionExtent);
    const auto line = caretLine(extent, m_upstream);
    const qreal x = m_goalX.value_or(m_layout.xForPosition(line, extent));
    const qreal page = std::max<qreal>(m_layout.lineHeight(), viewport()->height() - m_layout.lineHeight());
    const qreal targetY = line.top + direction * page;
    const auto target = m_layout.lineAtY(std::max<qreal>(0, targetY));
    const int position = m_layout.positionForX(target, x);
    setScrollY(scrollY() + direction * page);
    moveCaret(position, extend);
    m_goalX = x;
}

// ---- input method -------------------------------------------------------------------------

void EditorTextField::cancelComposition()
{
    if (m_preedit.isEmpty() && !m_composingValue) return;
    m_preedit.clear();
    m_preeditCursor = -1;
    m_layout.setPreedit(-1, QString());
    if (m_composingValue && m_formatter && m_controller) {
        // The formatter forgets the composition it was following.
        m_formatter(*m_composingValue, m_controller->value());
    }
    m_composingValue.reset();
    viewport()->update();
}

void EditorTextField::commitPreedit()
{
    if (!isComposing()) return;
    if (QInputMethod *im = QGuiApplication::inputMethod()) im->commit();
    // An input method that does not commit leaves the composition behind: drop it.
    if (isComposing()) cancelComposition();
}

void EditorTextField::inputMethodEvent(QInputMethodEvent *event)
{
    if (!m_controller || m_readOnly) {
        event->ignore();
        return;
    }
    const QString commit = event->commitString();
    const QString preedit = event->preeditString();
    const bool hadComposition = !m_preedit.isEmpty();

    if (!commit.isEmpty() || event->replacementLength() > 0) {
        // One edit from the value before the composition (the composition never entered
        // the value, so that is the controller's value now).
        const TextEditingValue current = m_controller->value();
        // As Qt applies it: the selection goes, then the replacement range (relative to
        // where the selection began, cut to the text) takes the committed text.
        const QString text = selectionStart() == selectionEnd()
                                 ? current.text
                                 : EditorTextDiff::spliced(current.text, selectionStart(), selectionEnd(), QString());
        const int length = int(text.size());
        const int from = std::clamp(selectionStart() + event->replacementStart(), 0, length);
        const int to = std::clamp(from + event->replacementLength(), from, length);
        const QString inserted = lineBreaksToFeeds(commit);
        TextEditingValue committed;
        committed.text = EditorTextDiff::spliced(text, from, to, inserted);
        committed.selectionBase = committed.selectionExtent = from + int(inserted.size());
        const TextEditingValue old = m_composingValue.value_or(current);
        m_composingValue.reset();
        m_preedit.clear();
        m_preeditCursor = -1;
        m_layout.setPreedit(-1, QString());
        m_upstream = false;
        m_goalX.reset();
        applyValue(old, committed);
    }

    // Attributes: the caret inside the composing text and its formats.
    QList<QTextLayout::FormatRange> formats;
    int cursor = int(preedit.size());
    bool cursorVisible = true;
    for (const QInputMethodEvent::Attribute &a : event->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
            cursor = a.start;
            cursorVisible = a.length != 0;
        } else if (a.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
            if (format.isValid()) formats.append({a.start, a.length, format});
        } else if (a.type == QInputMethodEvent::Selection && preedit.isEmpty() && commit.isEmpty()) {
            setSelection(a.start, a.start + a.length);
        }
    }

    if (!preedit.isEmpty()) {
        if (formats.isEmpty()) {
            // No format from the input method: underline the composing text as Qt does.
            QTextCharFormat underline;
            underline.setFontUnderline(true);
            formats.append({0, int(preedit.size()), underline});
        }
        const TextEditingValue current = m_controller->value();
        const int at = selectionStart();
        // What the formatter sees: the composing text in place, marked as composing; the
        // field never sets it on the controller.
        TextEditingValue composing;
        composing.text = EditorTextDiff::spliced(current.text, at, selectionEnd(), preedit);
        composing.selectionBase = composing.selectionExtent = at + std::clamp(cursor, 0, int(preedit.size()));
        composing.composingStart = at;
        composing.composingEnd = at + int(preedit.size());
        if (m_formatter) m_formatter(m_composingValue.value_or(current), composing);
        m_composingValue = composing;
        m_preedit = preedit;
        m_preeditCursor = cursorVisible ? cursor : -1;
        m_layout.setPreedit(at, preedit, formats, cursorVisible ? cursor : int(preedit.size()));
        ensureCaretVisible();
    } else if (hadComposition && commit.isEmpty()) {
        cancelComposition();
    }
    restartBlink();
    viewport()->update();
    updateMicroFocus();
    event->accept();
}

QVariant EditorTextField::inputMethodQuery(Qt::InputMethodQuery query) const
{
    auto *self = const_cast<EditorTextField *>(this);
    if (!m_controller) return QAbstractScrollArea::inputMethodQuery(query);
    const QString &text = m_controller->text();
    const auto &v = m_controller->value();
    const int extent = std::clamp(v.selectionExtent, 0, int(text.size()));
    const int base = std::clamp(v.selectionBase, 0, int(text.size()));
    // The surrounding text: the caret's paragraph, cut to a window around the caret.
    const int paraStart = int(text.lastIndexOf(QLatin1Char('\n'), std::max(0, extent - 1))) + (extent > 0 ? 1 : 0);
    const int from = std::max(extent > 0 && text.at(extent - 1) == QLatin1Char('\n') ? extent : paraStart,
                              extent - kImeSurroundingUnits);
    qsizetype feed = text.indexOf(QLatin1Char('\n'), extent);
    const int paraEnd = feed < 0 ? int(text.size()) : int(feed);
    const int to = std::min(paraEnd, extent + kImeSurroundingUnits);
    const QPointF offset = viewport()->geometry().topLeft();
    switch (query) {
    case Qt::ImEnabled:
        return !m_readOnly;
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    case Qt::ImCursorRectangle:
        return self->caretRect().translated(offset).toAlignedRect();
    case Qt::ImAnchorRectangle:
        return self->caretRectFor(base).translated(offset).toAlignedRect();
    case Qt::ImFont:
        return m_layout.font();
    case Qt::ImCursorPosition:
        return extent - from;
    case Qt::ImAnchorPosition:
        return std::clamp(base, from, to) - from;
    case Qt::ImSurroundingText:
        return text.mid(from, to - from);
    case Qt::ImCurrentSelection:
        return selectedText();
    case Qt::ImAbsolutePosition:
        return extent;
    case Qt::ImTextBeforeCursor:
        return text.mid(from, extent - from);
    case Qt::ImTextAfterCursor:
        return text.mid(extent, to - extent);
    case Qt::ImMaximumTextLength:
        return QVariant();
    case Qt::ImReadOnly:
        return m_readOnly;
    case Qt::ImInputItemClipRectangle:
        return QRectF(viewport()->geometry());
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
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

void EditorTextField::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_controller) return;
    commitPreedit();
    if (m_contextMenuHandler) {
        m_contextMenuHandler(viewport()->mapTo(window(), event->pos()));
        return;
    }
    QList<ContextMenuButtonItem> items;
    const bool hasSelection = selectionStart() != selectionEnd();
    if (hasSelection && !m_readOnly) items.append({ContextMenuButtonType::Cut, {}, [this] { cut(); }});
    if (hasSelection) items.append({ContextMenuButtonType::Copy, {}, [this] { copy(); }});
    if (!m_readOnly && QGuiApplication::clipboard()->mimeData() && QGuiApplication::clipboard()->mimeData()->hasText())
        items.append({ContextMenuButtonType::Paste, {}, [this] { paste(); }});
    if (!(selectionStart() == 0 && selectionEnd() == m_controller->text().size()) && !m_controller->text().isEmpty())
        items.append({ContextMenuButtonType::SelectAll, {}, [this] { selectAll(); }});
    if (items.isEmpty()) return;
    DesktopTextContextMenu::Params params;
    params.anchor = viewport()->mapTo(window(), event->pos());
    params.buttonItems = items;
    for (int i = 1; i < items.size(); ++i)
        if (items[i].type == ContextMenuButtonType::SelectAll) params.dividerBeforeIndexes.insert(i);
    DesktopTextContextMenu::open(window(), params);
}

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
    m_blinkTimer.cancel();
    if (!hasFocus()) return;
    m_blinkStartedAt = core::Clock::instance().monotonicMs();
    const bool fade = m_settings.caret.blink == EditorCaretSettings::Blink::fade && !m_settings.disableAnimations;
    const int halfPeriod = std::max(100, QGuiApplication::styleHints()->cursorFlashTime() / 2);
    if (QGuiApplication::styleHints()->cursorFlashTime() <= 0) return; // blinking switched off
    m_blinkTimer = core::Scheduler::instance().every(fade ? 50 : halfPeriod, [this] { blinkTick(); }, this);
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
    updateCaret();
}

void EditorTextField::updateCaret()
{
    if (!m_controller) return;
    viewport()->update(caretRect().adjusted(-2, -2, 2, 2).toAlignedRect());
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

    // Underlines.
    const QFontMetricsF metrics(m_layout.font());
    for (const EditorStyledRun &run : runs) {
        if (!run.style.hasUnderline()) continue;
        const auto [a, b] = m_layout.spanX(line, run.start, run.end);
        const qreal thickness = run.style.decorationThickness.value_or(std::max<qreal>(1, metrics.lineWidth()));
        const QColor color = run.style.decorationColor.value_or(run.style.color.value_or(baseColor));
        const qreal y = boxTop + m_layout.ascent() + metrics.underlinePos() + thickness / 2;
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
        }
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(pen);
        painter.drawLine(QPointF(x0 + a, y), QPointF(x0 + b, y));
        painter.restore();
    }
}

void EditorTextField::paintCaret(QPainter &painter)
{
    if (m_dropPosition >= 0) {
        const QRectF drop = caretRectFor(m_dropPosition);
        painter.fillRect(QRectF(drop.x(), drop.y(), 1.5, drop.height()), m_settings.caret.color);
    }
    if (!m_controller || !hasFocus() || m_readOnly || m_caretOpacity <= 0) return;
    const auto &v = m_controller->value();
    if (v.selectionBase != v.selectionExtent && !isComposing()) return;
    if (isComposing() && m_preeditCursor < 0) return;
    const QRectF rect = caretRect();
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
