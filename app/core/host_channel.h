#pragma once

// The application's side of a host method channel.

#include "channel/method_channel.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include <stdexcept>

namespace core {

// The host answered with an error: a snake_case code and a Chinese message.
class PlatformException : public std::runtime_error {
public:
    PlatformException(QString code, QString message, QVariant details = {});
    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }
    const QVariant &details() const { return m_details; }

private:
    QString m_code;
    QString m_message;
    QVariant m_details;
};

// The channel has no handler on the host side, or the handler does not know the method.
class MissingPluginException : public std::runtime_error {
public:
    MissingPluginException(QString channel, QString method, bool noHandler);
    const QString &channel() const { return m_channel; }
    const QString &method() const { return m_method; }
    // True when the channel itself has no handler (not only the method is unknown).
    bool noHandler() const { return m_noHandler; }

private:
    QString m_channel;
    QString m_method;
    bool m_noHandler;
};

// The registry the host handed to the application at entry (or a test's fake host).
void setHostRegistry(channel::ChannelRegistry *registry);
channel::ChannelRegistry *hostRegistry();

class MethodChannel {
public:
    explicit MethodChannel(QString name) : m_name(std::move(name)) {}
    const QString &name() const { return m_name; }

    // Sends one call; the answer always arrives on a later turn of the event loop.
    // Throws PlatformException or MissingPluginException.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {}) const;

private:
    QString m_name;
};

} // namespace core
