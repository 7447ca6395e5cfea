#pragma once

// Input filters of a one-line field, applied in order to every edit: each receives the
// text before the edit and the text the edit would give, and returns the text to keep.
// Installed as the field's validator, so it sees typing and pasting alike; text set by
// the program is not filtered.

#include <QList>
#include <QString>
#include <QValidator>

#include <functional>

class QLineEdit;

using TextInputFilter = std::function<QString(const QString &before, const QString &after)>;

class InputFilterValidator : public QValidator {
public:
    // Installs the filters on `field` (replacing its validator) and returns the validator.
    static InputFilterValidator *install(QLineEdit *field, QList<TextInputFilter> filters);

    State validate(QString &input, int &pos) const override;

    // Common filters.
    static TextInputFilter removeSpaces();
    static TextInputFilter digitsOnly();
    // Keeps only the leading part of the text that matches `pattern` (anchored at the start).
    static TextInputFilter leadingMatch(const QString &pattern);
    static TextInputFilter upperCase();

private:
    InputFilterValidator(QLineEdit *field, QList<TextInputFilter> filters);

    QLineEdit *m_field;
    QList<TextInputFilter> m_filters;
    QString m_last; // the field's text before the edit being validated
};
