#pragma once

// An operation refused in the state things are in now (the account changed, a sync
// runs ...). The message is Chinese and is shown to the user as it is.

#include <QString>

#include <stdexcept>

class StateError : public std::runtime_error {
public:
    explicit StateError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};
