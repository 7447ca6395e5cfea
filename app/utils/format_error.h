#pragma once

// A text could not be read in the expected format (a date, a JSON asset ...).

#include <QString>

#include <stdexcept>

class FormatError : public std::runtime_error {
public:
    explicit FormatError(const QString &message, const QString &source = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_source(source)
    {
    }

    const QString &message() const { return m_message; }
    // The text that failed, when it helps to show it.
    const QString &source() const { return m_source; }

private:
    QString m_message;
    QString m_source;
};
