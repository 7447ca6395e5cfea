#include "pages/book/editor/editor_text_field.h"
#include "pages/book/editor/editor_text_field_internal.h"

#include "pages/book/editor/editor_text_diff.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include <algorithm>

// Keys and the input method: the editing commands of standard keys, typed text, caret
// moves by line and page, and the composing text of the input method.

namespace {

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

EditorTextField::InputMethodPort &editorFieldInputMethodPort()
{
    static EditorTextField::InputMethodPort port;
    return port;
}

} // namespace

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
        // The handlers end an open composition when they act (the pane's undo does, on
        // every route: these keys, the hot keys, the top bar), so undo and redo act on
        // committed text only.
        {K::Undo, K::UnknownKey, plain([this] {
             if (m_undo) m_undo();
             ensureCaretVisible();
         })},
        {K::Redo, K::UnknownKey, plain([this] {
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
    // A key the title row's field left unhandled climbs up to here: it is not the body's.
    const QWidget *focused = QApplication::focusWidget();
    if (m_titleRow && focused && m_titleRow->isAncestorOf(focused)) {
        event->ignore();
        return;
    }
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
    if (m_controller) m_controller->setFieldComposing(false);
    viewport()->update();
}

void EditorTextField::commitPreedit()
{
    if (!isComposing()) return;
    if (const auto &commit = editorFieldInputMethodPort().commit) commit();
    else if (QInputMethod *im = QGuiApplication::inputMethod()) im->commit();
    // An input method that does not commit (Fcitx 5 ignores the request) leaves the
    // composition behind: drop it, as Qt's editors do.
    if (isComposing()) cancelComposition();
}

void EditorTextField::endComposition()
{
    if (!isComposing() && !m_composingValue) return;
    cancelComposition();
    resetInputMethod();
}

void EditorTextField::resetInputMethod()
{
    // The input method follows the focused field: another field's composition is not ours
    // to end.
    if (!hasFocus() || m_resettingInputMethod) return;
    m_resettingInputMethod = true;
    if (const auto &reset = editorFieldInputMethodPort().reset) reset();
    else if (QInputMethod *im = QGuiApplication::inputMethod()) im->reset();
    m_resettingInputMethod = false;
}

void EditorTextField::setInputMethodPortForTesting(InputMethodPort port)
{
    editorFieldInputMethodPort() = std::move(port);
}

void EditorTextField::inputMethodEvent(QInputMethodEvent *event)
{
    if (m_resettingInputMethod) {
        // Sent while the field resets the input method (a commit of the letters it
        // showed): part of the composition being dropped.
        event->accept();
        return;
    }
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
        // As Qt applies it: the selection goes, then the replacement range (relative to
        // where the selection began, cut to the text) takes the committed text.
        const bool collapsed = selectionStart() == selectionEnd();
        const int length = int(m_controller->text().size()) - (selectionEnd() - selectionStart());
        const int from = std::clamp(selectionStart() + event->replacementStart(), 0, length);
        const int to = std::clamp(from + event->replacementLength(), from, length);
        const QString inserted = lineBreaksToFeeds(commit);
        const std::optional<TextEditingValue> composition = std::exchange(m_composingValue, std::nullopt);
        m_preedit.clear();
        m_preeditCursor = -1;
        m_layout.setPreedit(-1, QString());
        m_upstream = false;
        m_goalX.reset();
        m_controller->setFieldComposing(false);
        // A commit at the caret of a long body is applied as a range by the pane (no copy
        // of the chapter is held here meanwhile); otherwise the value path.
        const bool applied = collapsed && !m_readOnly && m_editApplier
                             && m_editApplier(from, to, inserted, composition ? &*composition : nullptr);
        if (!applied) {
            const TextEditingValue current = m_controller->value();
            const QString text = collapsed ? current.text
                                           : EditorTextDiff::spliced(current.text, selectionStart(), selectionEnd(), QString());
            TextEditingValue committed;
            committed.text = EditorTextDiff::spliced(text, from, to, inserted);
            committed.selectionBase = committed.selectionExtent = from + int(inserted.size());
            applyValue(composition.value_or(current), committed);
        } else {
            ensureCaretVisible();
            updateMicroFocus();
        }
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
        composing.selectionBase = composing.selectionExtent = at + std::clamp(cursor, 0, int(preedit.size()));
        composing.composingStart = at;
        composing.composingEnd = at + int(preedit.size());
        const TextEditingValue old = m_composingValue.value_or(current);
        // The pane may follow the composition from its range alone, so a letter of the
        // input method does not build a copy of a long chapter.
        const bool textChanged = m_composingValue
                                     ? m_preedit != preedit || m_composingValue->composingStart != at
                                     : QStringView(current.text).mid(at, selectionEnd() - at) != preedit;
        if (!m_compositionApplier || !m_compositionApplier(old, composing, textChanged)) {
            composing.text = EditorTextDiff::spliced(current.text, at, selectionEnd(), preedit);
            if (m_formatter) m_formatter(old, composing);
        }
        m_composingValue = composing;
        m_preedit = preedit;
        m_preeditCursor = cursorVisible ? cursor : -1;
        m_layout.setPreedit(at, preedit, formats, cursorVisible ? cursor : int(preedit.size()));
        m_controller->setFieldComposing(true);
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
