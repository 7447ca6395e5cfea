#pragma once

// Method channels between the host program and the application library.
//
// A call names a channel and a method and carries one plain value; the answer is
// a value, an error made of a snake_case code and a Chinese message, or
// "not implemented". Only texts, numbers, booleans, lists and maps cross
// (the standard method codec); each side owns what it receives.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

namespace channel {

struct MethodCall {
    QString method;
    QVariant arguments;
};

class MethodResult {
public:
    enum class Kind { Success, Error, NotImplemented };

    static MethodResult success(QVariant value = {});
    static MethodResult error(QString code, QString message, QVariant details = {});
    static MethodResult notImplemented();

    Kind kind() const { return m_kind; }
    bool isSuccess() const { return m_kind == Kind::Success; }
    const QVariant &value() const { return m_value; }
    const QString &errorCode() const { return m_code; }
    const QString &errorMessage() const { return m_message; }
    const QVariant &errorDetails() const { return m_value; }

private:
    Kind m_kind = Kind::Success;
    QString m_code;
    QString m_message;
    QVariant m_value;
};

// Sends the answer of one call. Only the first answer counts; an answer object
// dropped without answering replies with the error "reply_dropped", so a caller
// never waits forever on a handler that forgot to answer.
class Reply {
public:
    using Sink = std::function<void(MethodResult)>;
    explicit Reply(Sink sink);
    void operator()(MethodResult result) const;
    void success(QVariant value = {}) const { (*this)(MethodResult::success(std::move(value))); }
    void error(QString code, QString message) const { (*this)(MethodResult::error(std::move(code), std::move(message))); }
    void notImplemented() const { (*this)(MethodResult::notImplemented()); }

private:
    struct State;
    std::shared_ptr<State> m_state;
};

using MethodHandler = std::function<void(const MethodCall &, const Reply &)>;

// Error codes the registry itself answers with.
inline constexpr const char *kMissingHandlerCode = "channel_not_registered";
inline constexpr const char *kInvalidValueCode = "invalid_channel_value";
inline constexpr const char *kReplyDroppedCode = "reply_dropped";

// True when `value` holds only what the standard codec carries.
bool isCodecValue(const QVariant &value);

class ChannelRegistry {
public:
    ChannelRegistry() = default;
    ChannelRegistry(const ChannelRegistry &) = delete;
    ChannelRegistry &operator=(const ChannelRegistry &) = delete;
    virtual ~ChannelRegistry() = default;

    // Sets (or with an empty handler removes) the handler of a channel.
    void setHandler(const QString &channel, MethodHandler handler);
    bool hasHandler(const QString &channel) const;

    // Calls a channel. The answer arrives through `sink`, possibly before this returns.
    // A channel without handler answers the error kMissingHandlerCode; arguments the
    // codec cannot carry answer kInvalidValueCode without reaching the handler.
    void invoke(const QString &channel, MethodCall call, Reply::Sink sink) const;

    // Plugin registration: records the keys in the order the host registered them.
    void registerPlugin(const QString &key, const std::function<void(ChannelRegistry &)> &registration);
    QStringList pluginKeys() const { return m_pluginKeys; }

private:
    QHash<QString, MethodHandler> m_handlers;
    QStringList m_pluginKeys;
};

} // namespace channel
