#pragma once

// An operation cannot go on in the state the program is in; the message is Chinese and
// meant for the user.

#include <QString>

#include <stdexcept>

class StateError : public std::runtime_error {
public:
    explicit StateError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}

    const QString &message() const { return m_message; }

private:
    QString m_message;
};
