#include "pages/book/editor/editor_text_field.h"
#include "pages/book/editor/editor_text_field_internal.h"

#include "core/async.h"
#include "core/text_diff.h"
#include "pages/book/panes/editor_body_tab_logic.h"
#include "pages/book/editor/editor_text_diff.h"
#include "widget/desktop_text_context_menu.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

// The field's wiring, how it follows the controller, and the edits it makes. Keys and the
// input method, selection and scrolling, and painting live in editor_text_field_*.cpp.

namespace {

bool g_editorFieldChecks =
#ifdef QT_NO_DEBUG
    false;
#else
    true;
#endif
int g_editorFieldCheckFailures = 0;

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

EditorTextField::~EditorTextField()
{
    if (m_controller) {
        m_controller->setFieldCompositionEnder({});
        m_controller->clearTextFollower(this);
    }
}

// ---- wiring -------------------------------------------------------------------------------

void EditorTextField::setController(RichTextEditingController *controller)
{
    if (controller == m_controller) return;
    endComposition();
    m_controllerSubscription.cancel();
    if (m_controller) {
        m_controller->setFieldCompositionEnder({});
        m_controller->clearTextFollower(this);
    }
    m_controller = controller;
    m_pendingLayoutEdit.reset();
    if (m_controller) {
        m_controllerSubscription = m_controller->listeners().listen([this] { onControllerChanged(); });
        m_controller->setFieldCompositionEnder([this] { endComposition(); });
        m_controller->setTextFollower({this,
                                       [this](int start, int oldEnd, int newEnd) { onTextWillChange(start, oldEnd, newEnd); },
                                       [this] { onTextDidChange(); }});
    }
    m_layout.setText(m_controller ? m_controller->text() : QString());
    m_layoutRevision = m_controller ? m_controller->textRevision() : 0;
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
        setEditApplier({});
        setCompositionApplier({});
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
    setEditApplier([weak](int from, int to, const QString &text, const TextEditingValue *composition) {
        auto logic = weak.lock();
        return logic && logic->applyTypedEdit(from, to, text, composition);
    });
    setCompositionApplier([weak](const TextEditingValue &old, const TextEditingValue &composing, bool textChanged) {
        auto logic = weak.lock();
        return logic && logic->followComposition(old, composing, textChanged);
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
//
// A change repaints what it changed, not the view: a keystroke touches its line (and the
// rest of its paragraph, or everything below when heights moved), the old and new caret,
// and the ranges of highlight layers that differ. Selections, scrolling, composition and
// anything the field cannot place repaint the whole view.

void EditorTextField::onControllerChanged()
{
    m_damage = QRegion();
    m_damageAll = false;
    syncLayoutText();
    if (m_controller) {
        const int from = selectionStart(), to = selectionEnd();
        if (from != m_paintedSelection.first || to != m_paintedSelection.second) {
            // A range selected before or now: its boxes may span the view.
            if (from != to || m_paintedSelection.first != m_paintedSelection.second) m_damageAll = true;
            m_paintedSelection = {from, to};
        }
        const RichTextEditingController::OverlayDamage overlay = m_controller->takeOverlayDamage();
        if (overlay.all) m_damageAll = true;
        else if (!overlay.isEmpty()) damageTextRange(overlay.start, overlay.end);
    }
    if (m_paintedCaret.isValid()) m_damage += m_paintedCaret.adjusted(-2, -2, 2, 2).toAlignedRect();
    restartBlink();
    updateScrollBar();
    if (m_damageAll) viewport()->update();
    else if (!m_damage.isEmpty()) updateTextArea(m_damage);
    updateMicroFocus();
}

void EditorTextField::updateTextArea(const QRegion &region)
{
    QRegion damage = region;
    if (m_titleRow && !m_titleRow->isHidden()) {
        const int textTopY = int(std::floor(textTop() - scrollY()));
        if (textTopY > 0) damage -= QRect(0, 0, viewport()->width(), textTopY);
    }
    if (!damage.isEmpty()) viewport()->update(damage);
}

// The visible text [first line's start, last line's end] of the view as laid out now.
std::pair<int, int> EditorTextField::visibleTextRange()
{
    const qreal sy = scrollY() - textTop();
    const qreal height = viewport()->height();
    const auto first = m_layout.lineAtY(std::max<qreal>(0, sy));
    const auto last = m_layout.lineAtY(std::max<qreal>(0, sy + height));
    return {first.start, last.end};
}

namespace {

// Right-to-left scripts, bidi controls and characters outside the BMP: a line holding
// one may show its glyphs in another order than the text's.
bool mayReorder(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x0590 && u < 0x0900) || (u >= 0xFB1D && u < 0xFF00) || (u >= 0x200E && u <= 0x200F)
            || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || (u >= 0xD800 && u < 0xE000))
            return true;
    }
    return false;
}

} // namespace

// Adds the visible part of the lines holding text [from, to) to the damage.
void EditorTextField::damageTextRange(int from, int to)
{
    if (m_damageAll || !m_controller) return;
    const auto [visibleFrom, visibleTo] = visibleTextRange();
    from = std::max(from, visibleFrom);
    to = std::min(to, visibleTo);
    if (from > to) return;
    const qreal offset = textTop() - scrollY();
    const qreal top = offset + m_layout.lineForPosition(from).top;
    const qreal bottom = offset + m_layout.lineForPosition(to).top + m_layout.lineHeight();
    damageBand(top, bottom);
}

void EditorTextField::damageBand(qreal top, qreal bottom)
{
    const int height = viewport()->height();
    const int y0 = std::max(0, int(std::floor(top)) - 1);
    const int y1 = std::min(height, int(std::ceil(bottom)) + 1);
    if (y1 > y0) m_damage += QRect(0, y0, viewport()->width(), y1 - y0);
}

void EditorTextField::syncLayoutText()
{
    if (!m_controller) return;
    const QString &text = m_controller->text();
    if (m_pendingLayoutEdit) {
        // Changed in place: the layout follows already; only the repaint is left.
        const LayoutEdit edit = *std::exchange(m_pendingLayoutEdit, std::nullopt);
        if (edit.revision == m_controller->textRevision() && m_layout.text().constData() == text.constData()) {
            damageLayoutEdit(text, edit);
            return;
        }
        m_damageAll = true;
    }
    const QString &old = m_layout.text();
    if (EditorTextDiff::sameText(text, old)) {
        // Same content in a new string: share it, so the next comparison is O(1).
        if (text.constData() != old.constData()) m_layout.shareText(text);
        m_layoutRevision = m_controller->textRevision();
        return;
    }
    // A change of the text under a running composition (undo, a reload): the
    // composition no longer fits the text and is dropped.
    const bool droppedComposition = isComposing();
    if (droppedComposition) {
        m_preedit.clear();
        m_preeditCursor = -1;
        m_composingValue.reset();
        resetInputMethod();
    }
    // One minimal replacement: the one the controller published, when it is the one
    // change since the text the layout holds.
    int start, oldEnd, newEnd;
    const auto &change = m_controller->lastTextChange();
    if (change && !change->first && m_controller->textRevision() == m_layoutRevision + 1
        && old.size() - (change->oldEnd - change->start) + (change->newEnd - change->start) == text.size()) {
        start = change->start;
        oldEnd = change->oldEnd;
        newEnd = change->newEnd;
    } else {
        const core::TextDiff::Ends ends = core::TextDiff::commonEnds(old, text);
        start = int(ends.prefix);
        oldEnd = int(old.size() - ends.suffix);
        newEnd = int(text.size() - ends.suffix);
    }
    const LayoutEdit edit = measureLayoutEdit(start, oldEnd, newEnd, !m_damageAll && !droppedComposition);
    moveAnchorFor(edit);
    m_layout.applyEdit(text, start, oldEnd, newEnd);
    m_layoutRevision = m_controller->textRevision();
    // Told once the layout holds the new text: the listeners may come back here.
    if (droppedComposition) m_controller->setFieldComposing(false);
    damageLayoutEdit(text, edit);
}

// What to repaint: an edit inside the view from its line down to its paragraph's end
// when the paragraph kept its height and the paragraphs their number, else down to
// the view's bottom; an edit elsewhere repaints the view.
EditorTextField::LayoutEdit EditorTextField::measureLayoutEdit(int start, int oldEnd, int newEnd, bool shown)
{
    LayoutEdit edit;
    edit.start = start;
    edit.oldEnd = oldEnd;
    edit.newEnd = newEnd;
    edit.shown = shown && [&] {
        const auto [visibleFrom, visibleTo] = visibleTextRange();
        return start >= visibleFrom && start <= visibleTo;
    }();
    // The edit's line before it: where it starts and where the edit sits on it.
    if (edit.shown) {
        edit.paragraph = m_layout.paragraphOf(start);
        edit.paragraphs = m_layout.paragraphCount();
        const EditorTextLayout::Line oldLine = m_layout.lineForPosition(start);
        edit.lineTop = oldLine.top;
        edit.oldLineStart = oldLine.start;
        edit.oldX = m_layout.xForPosition(oldLine, start);
        m_layout.lineForPosition(m_layout.paragraphEnd(edit.paragraph));
        edit.height = m_layout.paragraphHeight(edit.paragraph);
    }
    return edit;
}

void EditorTextField::moveAnchorFor(const LayoutEdit &edit)
{
    // The scroll anchor follows the text it points at.
    if (m_anchor >= edit.oldEnd) m_anchor += edit.newEnd - edit.oldEnd;
    else if (m_anchor > edit.start) m_anchor = edit.start;
}

void EditorTextField::onTextWillChange(int start, int oldEnd, int newEnd)
{
    // Only a layout holding the very string that changes lets go of it; anything else
    // (a composition shown, another text) takes the ordinary path at the notification.
    if (!m_controller || isComposing() || m_layout.hasPreedit()
        || m_layout.text().constData() != m_controller->text().constData()
        || m_layout.text().size() != m_controller->text().size())
        return;
    LayoutEdit edit = measureLayoutEdit(start, oldEnd, newEnd, true);
    m_layout.releaseText();
    m_pendingLayoutEdit = edit;
}

void EditorTextField::onTextDidChange()
{
    if (!m_pendingLayoutEdit || !m_controller) return;
    LayoutEdit &edit = *m_pendingLayoutEdit;
    moveAnchorFor(edit);
    m_layout.applyEdit(m_controller->text(), edit.start, edit.oldEnd, edit.newEnd);
    m_layoutRevision = m_controller->textRevision();
    edit.revision = m_layoutRevision;
}

void EditorTextField::damageLayoutEdit(const QString &text, const LayoutEdit &edit)
{
    const int start = edit.start;
    const int paragraph = edit.paragraph;
    if (!edit.shown || m_damageAll) {
        m_damageAll = true;
    } else {
        qreal lineTop = edit.lineTop;
        const qreal height = edit.height;
        const EditorTextLayout::Line newLine = m_layout.lineForPosition(start);
        const bool sameLine = newLine.top == lineTop && newLine.start == edit.oldLineStart;
        lineTop = std::min(lineTop, newLine.top);
        const bool sameShape = m_layout.paragraphCount() == edit.paragraphs
                               && (m_layout.lineForPosition(m_layout.paragraphEnd(paragraph)),
                                   m_layout.paragraphHeight(paragraph) == height);
        const qreal offset = textTop() - scrollY();
        const qreal bottom = sameShape ? offset + m_layout.paragraphTop(paragraph) + height : viewport()->height();
        // An edit that left its line where it was changes the line from the edit on: the
        // glyphs before it keep their places (but for the one or two beside it, which
        // shaping may join), so the line repaints from there and the lines below whole.
        // Text that reorders (right to left) and a composition shown repaint the line.
        if (sameLine && !m_layout.hasPreedit()
            && !mayReorder(QStringView(text).mid(newLine.start, newLine.end - newLine.start))) {
            const qreal x = horizontalPadding() + std::min(edit.oldX, m_layout.xForPosition(newLine, start))
                            - 2 * m_layout.lineHeight();
            const int x0 = std::max(0, int(std::floor(x)));
            const int y0 = std::max(0, int(std::floor(offset + newLine.top)) - 1);
            const int y1 = std::min(viewport()->height(), int(std::ceil(offset + newLine.top + m_layout.lineHeight())) + 1);
            if (y1 > y0 && x0 < viewport()->width()) m_damage += QRect(x0, y0, viewport()->width() - x0, y1 - y0);
            const qreal below = offset + newLine.top + m_layout.lineHeight();
            if (bottom > below + 0.5) damageBand(below, bottom);
        } else {
            damageBand(offset + lineTop, bottom);
        }
        // Highlights after the edit stay at their offsets until their producers move
        // them: the text under them changed.
        const int overlayEnd = m_controller->overlayEndWithin(start, visibleTextRange().second);
        if (overlayEnd > start) damageTextRange(start, overlayEnd);
    }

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

// ---- editing ------------------------------------------------------------------------------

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
    {
        // Read through a reference: a copy of the value would share the text and make the
        // change in place copy it.
        const TextEditingValue &current = m_controller->value();
        const int length = int(current.text.size());
        from = std::clamp(from, 0, length);
        to = std::clamp(to, from, length);
        if (from == to && text.isEmpty()) return;
    }
    m_upstream = false;
    m_goalX.reset();
    if (m_editApplier && !isComposing() && m_editApplier(from, to, text, nullptr)) {
        ensureCaretVisible();
        restartBlink();
        updateMicroFocus();
        return;
    }
    const TextEditingValue old = m_controller->value();
    TextEditingValue next;
    next.text = EditorTextDiff::spliced(old.text, from, to, text);
    // Every listener of the key compares the old and new text: this field knows the
    // range it replaced, so none of them has to compare the whole chapter.
    core::TextDiff::rememberEdit(old.text, next.text, from, to, from + text.size());
    next.selectionBase = next.selectionExtent = from + int(text.size());
    applyValue(old, next);
}

void EditorTextField::insertText(const QString &text)
{
    if (!m_controller) return;
    replaceRange(selectionStart(), selectionEnd(), text);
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

// ---- the context menu ----------------------------------------------------------------------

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
