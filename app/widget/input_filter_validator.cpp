/*
 * Passes each edit of a line field through a chain of text filters and rewrites the text in place
 * instead of refusing it. The textChanged connection keeps the previous text that the filters
 * compare against.
 */
#include "widget/input_filter_validator.h"

#include <QLineEdit>
#include <QRegularExpression>

InputFilterValidator::InputFilterValidator(QLineEdit *field, QList<TextInputFilter> filters)
    : QValidator(field), m_field(field), m_filters(std::move(filters)), m_last(field->text())
{
    // textChanged comes after the validator, so m_last is the text before each edit.
    QObject::connect(field, &QLineEdit::textChanged, this, [this](const QString &text) { m_last = text; });
}

InputFilterValidator *InputFilterValidator::install(QLineEdit *field, QList<TextInputFilter> filters)
{
    auto *v = new InputFilterValidator(field, std::move(filters));
    field->setValidator(v);
    return v;
}

// With digitsOnly, typing "a" into "123" after the 2 gives "12a3" with the cursor at 3; one
// character goes, so the cursor returns to 2.
QValidator::State InputFilterValidator::validate(QString &input, int &pos) const
{
    if (input == m_last) return Acceptable;
    QString text = input;
    // Filters see the same earlier text but the output of the filter before them, so order
    // matters: upperCase must precede a leadingMatch of "[A-Z]+" for "ab" to survive.
    for (const auto &filter : m_filters) text = filter(m_last, text);
    if (text != input) {
        // Characters removed before the cursor move it left by as many.
        pos = std::clamp(pos - int(input.size() - text.size()), 0, int(text.size()));
        if (text == m_last) pos = std::min(pos, int(text.size()));
        input = text;
    }
    return Acceptable;
}

TextInputFilter InputFilterValidator::removeSpaces()
{
    return [](const QString &, const QString &after) {
        QString out = after;
        out.remove(QLatin1Char(' '));
        return out;
    };
}

TextInputFilter InputFilterValidator::digitsOnly()
{
    return [](const QString &, const QString &after) {
        QString out;
        out.reserve(after.size());
        // Compares with ASCII digits, so digits of other scripts are dropped too.
        for (QChar c : after)
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out.append(c);
        return out;
    };
}

TextInputFilter InputFilterValidator::leadingMatch(const QString &pattern)
{
    // The group makes the anchor hold for every alternative; without it, "a|b" would let b match
    // anywhere.
    const QRegularExpression re(QStringLiteral("^(?:") + pattern + QStringLiteral(")"));
    return [re](const QString &, const QString &after) {
        const auto m = re.match(after);
        return m.hasMatch() ? m.captured(0) : QString();
    };
}

TextInputFilter InputFilterValidator::upperCase()
{
    return [](const QString &, const QString &after) { return after.toUpper(); };
}
