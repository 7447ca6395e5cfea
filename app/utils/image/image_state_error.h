#pragma once

// A picture operation found a state it cannot work with (an empty cached file, an
// empty local file); the message is meant for the log or a toast.

#include <QString>

#include <stdexcept>

class ImageStateError : public std::runtime_error {
public:
    explicit ImageStateError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};
