#pragma once

// A caller passed a value the callee cannot take: a programming error, not bad input
// from outside. Carries the argument's name and the offending value for the log.

#include <QString>

#include <stdexcept>

class ArgumentError : public std::invalid_argument {
public:
    ArgumentError(const QString &name, const QString &message, const QString &value)
        : std::invalid_argument(
              (message + QStringLiteral(" (") + name + QStringLiteral(": ") + value + QLatin1Char(')'))
                  .toStdString()),
          m_name(name), m_message(message), m_value(value)
    {
    }

    const QString &name() const { return m_name; }
    const QString &message() const { return m_message; }
    const QString &value() const { return m_value; }

private:
    QString m_name;
    QString m_message;
    QString m_value;
};
