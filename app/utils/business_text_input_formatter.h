#pragma once

// Applies the business text limits while the user types in a QLineEdit, QTextEdit
// or QPlainTextEdit: an edit that would break a limit is refused and the field keeps
// its text. Input-method composition is left alone until it is committed; a refused
// commit returns the field to the text it had before the composition began.
//
// The program's own text is never cut: QLineEdit::setText and the text edits'
// setPlainText/setHtml/setText/clear are taken as they are. Other changes count as
// the user's: typing, pasting, undo, and inserts through the widget or a cursor.
// So set a text edit's text through the widget, not through its document, and do not
// reset a QLineEdit's modified flag while the formatter is on (an unmodified line
// edit is taken to hold the program's text). A refused edit in a QLineEdit clears
// its undo history, as setText does.

#include "utils/text_editing_value.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QTextEdit;
class QValidator;

class BusinessTextInputFormatter : public QObject {
    Q_OBJECT
public:
    // The formatter of `field` for these limits, installed on the field (the same
    // object on every call with the same three values; it lives as long as the
    // field). Installing one takes over from the field's other formatters. Throws
    // ArgumentError for a storage key that is not in the table. A QLineEdit's
    // validator slot is taken by the formatter.
    static BusinessTextInputFormatter *forController(QLineEdit *field, std::optional<int> maxLength,
                                                     const std::optional<QString> &storageKey = std::nullopt);
    static BusinessTextInputFormatter *forController(QTextEdit *field, std::optional<int> maxLength,
                                                     const std::optional<QString> &storageKey = std::nullopt);
    static BusinessTextInputFormatter *forController(QPlainTextEdit *field, std::optional<int> maxLength,
                                                     const std::optional<QString> &storageKey = std::nullopt);

    std::optional<int> maxLength() const { return m_maxLength; }
    std::optional<QString> storageKey() const { return m_storageKey; }
    bool isInstalled() const { return m_installed; }
    // Runs whenever an edit is refused, with the value the field keeps (a field shows
    // why). A refusal may be reported more than once for one keystroke: the field's
    // validator may ask again.
    void setOnRefused(std::function<void(const TextEditingValue &kept)> callback) { m_onRefused = std::move(callback); }
    // Turns every committed edit (from the value before it) into the value the field
    // should take, before the limits are checked; the limits still refuse what it
    // gives when that does not fit. Title fields join pasted lines and cut a paste to
    // the limit this way (TitleInputRules).
    using EditShaper = std::function<TextEditingValue(const TextEditingValue &base, const TextEditingValue &next)>;
    void setEditShaper(EditShaper shaper) { m_shaper = std::move(shaper); }

    // The value the field takes after an edit from `oldValue` to `newValue`: the new
    // value, or the value before the composition (or before the edit) when the new
    // text breaks a limit. Nothing is checked while a composition is active.
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using CompositionMemory = TextCompositionMemory;
    struct PendingEdit {
        QString text;
        CompositionMemory memory;
    };
    class LineValidator;
    friend class LineValidator;

    BusinessTextInputFormatter(QWidget *field, std::optional<int> maxLength, std::optional<QString> storageKey);

    template<typename Field>
    static BusinessTextInputFormatter *obtain(Field *field, std::optional<int> maxLength,
                                              const std::optional<QString> &storageKey);
    void install();
    void uninstall();

    TextEditingValue decide(CompositionMemory &memory, const TextEditingValue &oldValue,
                            const TextEditingValue &newValue) const;
    TextEditingValue currentValue(const QString &preedit) const;
    QString committedText(const TextEditingValue &value) const;

    void lineValidate(QString &input, int &pos);
    void refreshSelection();
    void onLineTextChanged();
    void onDocumentTextChanged();
    void applyDocumentEdit(const TextEditingValue &oldValue);
    void restore(const TextEditingValue &base);

    QPointer<QWidget> m_field;
    QLineEdit *m_line = nullptr;
    QTextEdit *m_textEdit = nullptr;
    QPlainTextEdit *m_plainEdit = nullptr;
    LineValidator *m_validator = nullptr;

    std::optional<int> m_maxLength;
    std::optional<QString> m_storageKey;
    bool m_installed = false;

    TextEditingValue m_value;      // the field as last seen
    QString m_preedit;             // the composing text the field shows
    CompositionMemory m_memory;
    std::optional<PendingEdit> m_pending; // a line edit's change, checked but not yet applied

    bool m_inInputMethodEvent = false;
    bool m_changedDuringEvent = false;
    QString m_eventPreedit;        // the preedit of the input-method event being applied
    bool m_restoring = false;
    std::function<void(const TextEditingValue &)> m_onRefused;
    EditShaper m_shaper;
};
