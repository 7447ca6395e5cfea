#pragma once

// The one error type of the speech engine. Its kind says what went wrong in the way the
// callers tell failures apart (a bad argument, a broken file, a state that forbids the
// call, the file system, the runtime library's loader); the message is the Chinese text
// a person may see. Errors cross the worker thread as these two values.

#include <QString>

#include <stdexcept>

namespace vrek {

enum class SpeechErrorKind { State, Format, Argument, FileSystem, Loader };

class SpeechError : public std::runtime_error {
public:
    SpeechError(SpeechErrorKind kind, const QString &message)
        : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message)
    {
    }
    SpeechErrorKind kind() const { return m_kind; }
    QString message() const { return m_message; }

    static SpeechError state(const QString &m) { return {SpeechErrorKind::State, m}; }
    static SpeechError format(const QString &m) { return {SpeechErrorKind::Format, m}; }
    static SpeechError argument(const QString &m) { return {SpeechErrorKind::Argument, m}; }
    static SpeechError fileSystem(const QString &m) { return {SpeechErrorKind::FileSystem, m}; }

private:
    SpeechErrorKind m_kind;
    QString m_message;
};

} // namespace vrek
