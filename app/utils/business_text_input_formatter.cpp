#include "utils/business_text_input_formatter.h"

#include "utils/business_text.h"
#include "utils/business_text_storage.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QValidator>

// A QLineEdit consults its validator before any change lands (typing, paste, undo,
// input-method commits, setText), so refusals happen there: the validator hands back
// the text to keep and the field takes it without ever showing the refused one.
class BusinessTextInputFormatter::LineValidator final : public QValidator {
public:
    explicit LineValidator(BusinessTextInputFormatter *formatter) : QValidator(formatter), m_formatter(formatter) {}

    State validate(QString &input, int &pos) const override
    {
        m_formatter->lineValidate(input, pos);
        // Never Invalid: a field reverts an invalid edit only on some paths and then
        // stops reverting, so a refused edit is answered with the text to keep.
        return Acceptable;
    }

private:
    BusinessTextInputFormatter *m_formatter;
};

namespace {

QTextDocument *documentOf(QTextEdit *textEdit, QPlainTextEdit *plainEdit)
{
    return textEdit ? textEdit->document() : plainEdit->document();
}

} // namespace

BusinessTextInputFormatter::BusinessTextInputFormatter(QWidget *field, std::optional<int> maxLength,
                                                       std::optional<QString> storageKey)
    : QObject(field), m_field(field), m_maxLength(maxLength), m_storageKey(std::move(storageKey))
{
    m_line = qobject_cast<QLineEdit *>(field);
    m_textEdit = qobject_cast<QTextEdit *>(field);
    m_plainEdit = qobject_cast<QPlainTextEdit *>(field);
    if (m_line) m_validator = new LineValidator(this);
}

template<typename Field>
BusinessTextInputFormatter *BusinessTextInputFormatter::obtain(Field *field, std::optional<int> maxLength,
                                                               const std::optional<QString> &storageKey)
{
    Q_ASSERT(field);
    // An unknown key is a programming error: say so here rather than in the middle
    // of the user's typing.
    BusinessTextStorage::forKey(storageKey);

    BusinessTextInputFormatter *chosen = nullptr;
    const auto formatters = field->template findChildren<BusinessTextInputFormatter *>(Qt::FindDirectChildrenOnly);
    for (BusinessTextInputFormatter *formatter : formatters) {
        if (formatter->m_maxLength == maxLength && formatter->m_storageKey == storageKey) chosen = formatter;
    }
    for (BusinessTextInputFormatter *formatter : formatters) {
        if (formatter != chosen) formatter->uninstall();
    }
    if (!chosen) chosen = new BusinessTextInputFormatter(field, maxLength, storageKey);
    chosen->install();
    return chosen;
}

BusinessTextInputFormatter *BusinessTextInputFormatter::forController(QLineEdit *field, std::optional<int> maxLength,
                                                                      const std::optional<QString> &storageKey)
{
    return obtain(field, maxLength, storageKey);
}

BusinessTextInputFormatter *BusinessTextInputFormatter::forController(QTextEdit *field, std::optional<int> maxLength,
                                                                      const std::optional<QString> &storageKey)
{
    return obtain(field, maxLength, storageKey);
}

BusinessTextInputFormatter *BusinessTextInputFormatter::forController(QPlainTextEdit *field,
                                                                      std::optional<int> maxLength,
                                                                      const std::optional<QString> &storageKey)
{
    return obtain(field, maxLength, storageKey);
}

void BusinessTextInputFormatter::install()
{
    if (m_installed || !m_field) return;
    m_installed = true;
    m_memory = {};
    m_pending.reset();
    m_preedit.clear();
    m_field->installEventFilter(this);
    if (m_line) {
        m_line->setValidator(m_validator);
        connect(m_line, &QLineEdit::textChanged, this, &BusinessTextInputFormatter::onLineTextChanged);
        connect(m_line, &QLineEdit::cursorPositionChanged, this, &BusinessTextInputFormatter::refreshSelection);
        connect(m_line, &QLineEdit::selectionChanged, this, &BusinessTextInputFormatter::refreshSelection);
    } else if (m_textEdit) {
        connect(m_textEdit, &QTextEdit::textChanged, this, &BusinessTextInputFormatter::onDocumentTextChanged);
        connect(m_textEdit, &QTextEdit::cursorPositionChanged, this, &BusinessTextInputFormatter::refreshSelection);
        connect(m_textEdit, &QTextEdit::selectionChanged, this, &BusinessTextInputFormatter::refreshSelection);
    } else if (m_plainEdit) {
        connect(m_plainEdit, &QPlainTextEdit::textChanged, this,
                &BusinessTextInputFormatter::onDocumentTextChanged);
        connect(m_plainEdit, &QPlainTextEdit::cursorPositionChanged, this,
                &BusinessTextInputFormatter::refreshSelection);
        connect(m_plainEdit, &QPlainTextEdit::selectionChanged, this,
                &BusinessTextInputFormatter::refreshSelection);
    }
    m_value = currentValue(QString());
}

void BusinessTextInputFormatter::uninstall()
{
    if (!m_installed || !m_field) return;
    m_installed = false;
    m_field->removeEventFilter(this);
    if (m_line && m_line->validator() == m_validator) m_line->setValidator(nullptr);
    disconnect(m_field, nullptr, this, nullptr);
}

TextEditingValue BusinessTextInputFormatter::formatEditUpdate(const TextEditingValue &oldValue,
                                                              const TextEditingValue &newValue)
{
    return decide(m_memory, oldValue, newValue);
}

TextEditingValue BusinessTextInputFormatter::decide(CompositionMemory &memory, const TextEditingValue &oldValue,
                                                    const TextEditingValue &newValue) const
{
    std::optional<TextEditingValue> shaped;
    const TextEditingValue decided =
        decideLimitedEdit(memory, oldValue, newValue, [this, &shaped](const TextEditingValue &base, const TextEditingValue &next) {
            const TextEditingValue candidate = m_shaper ? m_shaper(base, next) : next;
            if (candidate != next) shaped = candidate;
            if (candidate.text == base.text || !m_maxLength || *m_maxLength < 0) return true;
            if (!BusinessText::validate(candidate.text, *m_maxLength, QStringLiteral("内容"), m_storageKey, base.text))
                return true;
            shaped.reset();
            if (m_onRefused) m_onRefused(base);
            return false;
        });
    // Taken in its shaped form.
    if (shaped && decided == newValue) return *shaped;
    return decided;
}

TextEditingValue BusinessTextInputFormatter::currentValue(const QString &preedit) const
{
    TextEditingValue value;
    if (m_line) {
        value.text = m_line->text();
        value.selectionExtent = m_line->cursorPosition();
        value.selectionBase = value.selectionExtent;
        if (m_line->hasSelectedText()) {
            const int start = m_line->selectionStart();
            const int end = start + int(m_line->selectedText().size());
            value.selectionBase = value.selectionExtent == start ? end : start;
        }
    } else if (m_textEdit || m_plainEdit) {
        const QTextCursor cursor = m_textEdit ? m_textEdit->textCursor() : m_plainEdit->textCursor();
        value.text = documentOf(m_textEdit, m_plainEdit)->toPlainText();
        value.selectionBase = cursor.anchor();
        value.selectionExtent = cursor.position();
    }
    if (!preedit.isEmpty()) {
        const int at = qBound(0, value.selectionExtent, int(value.text.size()));
        value.text.insert(at, preedit);
        value.composingStart = at;
        value.composingEnd = at + int(preedit.size());
        value.selectionBase = value.selectionExtent = value.composingEnd;
    }
    return value;
}

QString BusinessTextInputFormatter::committedText(const TextEditingValue &value) const
{
    // A preedit is not text: returning to a value drops what was being composed.
    if (!value.hasComposing()) return value.text;
    QString text = value.text;
    return text.remove(value.composingStart, value.composingEnd - value.composingStart);
}

bool BusinessTextInputFormatter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_field || event->type() != QEvent::InputMethod || m_inInputMethodEvent || !m_installed)
        return QObject::eventFilter(watched, event);

    // Let the field apply the event here, so the value before and after it can be
    // compared as one edit.
    auto *inputEvent = static_cast<QInputMethodEvent *>(event);
    refreshSelection();
    const TextEditingValue before = m_value;
    m_inInputMethodEvent = true;
    m_changedDuringEvent = false;
    m_eventPreedit = inputEvent->preeditString();
    const QPointer<BusinessTextInputFormatter> alive(this);
    static_cast<QObject *>(watched)->event(event);
    if (!alive) return true;
    m_inInputMethodEvent = false;
    m_preedit = m_eventPreedit;

    if (m_line) {
        // A change of the text went through the validator already; a preedit update
        // alone still moves the composition memory.
        if (!m_changedDuringEvent) {
            const TextEditingValue now = currentValue(m_preedit);
            const TextEditingValue result = decide(m_memory, before, now);
            if (result != now) restore(result);
        }
        m_value = currentValue(m_preedit);
    } else {
        applyDocumentEdit(before);
    }
    return true;
}

void BusinessTextInputFormatter::lineValidate(QString &input, int &pos)
{
    if (!m_installed || m_restoring) return;
    // setText() clears the field's history, so an unmodified field is being set by
    // the program (or undone back to what the program set): that text is never cut.
    if (!m_line->isModified()) return;

    TextEditingValue candidate;
    candidate.text = input;
    candidate.selectionBase = candidate.selectionExtent = pos;
    const QString preedit = m_inInputMethodEvent ? m_eventPreedit : QString();
    if (!preedit.isEmpty()) {
        const int at = qBound(0, pos, int(input.size()));
        candidate.text.insert(at, preedit);
        candidate.composingStart = at;
        candidate.composingEnd = at + int(preedit.size());
        candidate.selectionBase = candidate.selectionExtent = candidate.composingEnd;
    }

    CompositionMemory memory = m_memory;
    const TextEditingValue result = decide(memory, m_value, candidate);
    if (result != candidate) {
        input = committedText(result);
        pos = qBound(0, result.selectionExtent, int(input.size()));
    }
    // Kept until the field reports the change: the field also asks its validator
    // about the current text without changing anything.
    m_pending = PendingEdit{input, memory};
}

void BusinessTextInputFormatter::refreshSelection()
{
    // Only the cursor moved, or the text changed and its own handler has not run
    // yet: in the second case the remembered value must stay as it was before the
    // edit, so only a cursor on the same text is taken over.
    if (m_restoring || m_inInputMethodEvent) return;
    const TextEditingValue now = currentValue(m_preedit);
    if (now.text != m_value.text) return;
    m_value.selectionBase = now.selectionBase;
    m_value.selectionExtent = now.selectionExtent;
}

void BusinessTextInputFormatter::onLineTextChanged()
{
    if (m_restoring) return;
    const QString text = m_line->text();
    if (m_pending && m_pending->text == text) {
        m_memory = m_pending->memory;
    } else {
        // Set by the program: no composition carries over.
        m_memory = {};
        if (!m_inInputMethodEvent) m_preedit.clear();
    }
    m_pending.reset();
    if (m_inInputMethodEvent) m_changedDuringEvent = true;
    m_value = currentValue(m_inInputMethodEvent ? m_eventPreedit : m_preedit);
}

void BusinessTextInputFormatter::onDocumentTextChanged()
{
    if (m_restoring) return;
    if (m_inInputMethodEvent) {
        m_changedDuringEvent = true; // judged once the event is through
        return;
    }
    QTextDocument *document = documentOf(m_textEdit, m_plainEdit);
    if (!document->isUndoRedoEnabled()) {
        // setPlainText() and friends load a text with the undo history switched off:
        // the program set this text, and it is never cut.
        m_memory = {};
        m_preedit.clear();
        m_value = currentValue(QString());
        return;
    }
    applyDocumentEdit(m_value);
}

void BusinessTextInputFormatter::applyDocumentEdit(const TextEditingValue &oldValue)
{
    const TextEditingValue now = currentValue(m_preedit);
    const TextEditingValue result = decide(m_memory, oldValue, now);
    if (result != now) restore(result);
    m_value = currentValue(m_preedit);
}

void BusinessTextInputFormatter::restore(const TextEditingValue &base)
{
    // Only a value without a composition is ever refused, so no preedit is on
    // screen; the platform's input method is told to start afresh all the same.
    const QString text = committedText(base);
    m_restoring = true;
    m_preedit.clear();
    m_memory = {};
    if (m_line) {
        m_line->setText(text);
        if (base.selectionBase >= 0 && base.selectionBase != base.selectionExtent)
            m_line->setSelection(base.selectionBase, base.selectionExtent - base.selectionBase);
        else
            m_line->setCursorPosition(qBound(0, base.selectionExtent, int(text.size())));
    } else {
        QTextDocument *document = documentOf(m_textEdit, m_plainEdit);
        QTextCursor whole(document);
        whole.beginEditBlock();
        whole.select(QTextCursor::Document);
        whole.insertText(text);
        whole.endEditBlock();
        const int length = int(text.size());
        QTextCursor cursor(document);
        cursor.setPosition(qBound(0, base.selectionBase < 0 ? base.selectionExtent : base.selectionBase, length));
        cursor.setPosition(qBound(0, base.selectionExtent, length), QTextCursor::KeepAnchor);
        if (m_textEdit)
            m_textEdit->setTextCursor(cursor);
        else
            m_plainEdit->setTextCursor(cursor);
    }
    m_restoring = false;
    if (m_field && m_field->hasFocus()) QGuiApplication::inputMethod()->reset();
}
