/*
 * Carries a call to the handler set for its channel and brings back one answer. invoke() wraps the
 * caller's sink in a Reply, answers unknown channels and unsupported arguments itself, and passes
 * everything else to the handler. Copies of a Reply share one State, so a handler may keep a copy
 * and answer after it has returned. Nothing here takes a lock, so calls and answers need to stay
 * on one thread or be synchronised by the caller.
 */
#include "channel/method_channel.h"

#include <QDateTime>

namespace channel {

MethodResult MethodResult::success(QVariant value)
{
    MethodResult r;
    r.m_kind = Kind::Success;
    r.m_value = std::move(value);
    return r;
}

// The details go into the same member as a success value, so kind() must be checked before value()
// is read as a result.
MethodResult MethodResult::error(QString code, QString message, QVariant details)
{
    MethodResult r;
    r.m_kind = Kind::Error;
    r.m_code = std::move(code);
    r.m_message = std::move(message);
    r.m_value = std::move(details);
    return r;
}

MethodResult MethodResult::notImplemented()
{
    MethodResult r;
    r.m_kind = Kind::NotImplemented;
    return r;
}

struct Reply::State {
    Sink sink;
    bool answered = false;
    // Runs when the last copy of the Reply is gone. The sink must not throw here, because an
    // exception leaving a destructor ends the program.
    ~State()
    {
        if (!answered && sink) {
            sink(MethodResult::error(QString::fromLatin1(kReplyDroppedCode),
                                     QStringLiteral("宿主未应答此次调用")));
        }
    }
};

Reply::Reply(Sink sink) : m_state(std::make_shared<State>())
{
    m_state->sink = std::move(sink);
}

void Reply::operator()(MethodResult result) const
{
    if (m_state->answered) return;
    // Set before the sink runs, so a sink that leads back to this reply finds it already answered.
    m_state->answered = true;
    if (m_state->sink) m_state->sink(std::move(result));
}

// Lists and maps are checked to any depth, and one unsuitable value inside refuses the whole. An
// empty QVariant passes, so a call without arguments is valid; types not named here, such as
// QDateTime, are refused.
bool isCodecValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return true;
    case QMetaType::QStringList:
        return true;
    case QMetaType::QVariantList: {
        const auto list = value.toList();
        for (const auto &v : list)
            if (!isCodecValue(v)) return false;
        return true;
    }
    case QMetaType::QVariantMap: {
        const auto map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if (!isCodecValue(it.value())) return false;
        return true;
    }
    default:
        return false;
    }
}

void ChannelRegistry::setHandler(const QString &channel, MethodHandler handler)
{
    if (handler)
        m_handlers.insert(channel, std::move(handler));
    else
        m_handlers.remove(channel);
}

bool ChannelRegistry::hasHandler(const QString &channel) const
{
    return m_handlers.contains(channel);
}

void ChannelRegistry::invoke(const QString &channel, MethodCall call, Reply::Sink sink) const
{
    // Made before the checks so that the early returns answer through the same path.
    Reply reply(std::move(sink));
    const auto it = m_handlers.constFind(channel);
    if (it == m_handlers.cend()) {
        reply.error(QString::fromLatin1(kMissingHandlerCode),
                    QStringLiteral("通道“%1”没有处理者").arg(channel));
        return;
    }
    if (!isCodecValue(call.arguments)) {
        reply.error(QString::fromLatin1(kInvalidValueCode), QStringLiteral("参数含有无法传递的值"));
        return;
    }
    // Copy the handler: it may replace itself while running.
    const MethodHandler handler = it.value();
    // If the handler neither answers nor keeps a copy, the local reply is the last one, and the
    // dropped-reply error reaches the sink before invoke() has returned to its caller.
    handler(call, reply);
}

// Records the key before the registration runs and keeps repeated keys. An empty registration
// leaves just the key.
void ChannelRegistry::registerPlugin(const QString &key,
                                     const std::function<void(ChannelRegistry &)> &registration)
{
    m_pluginKeys.append(key);
    if (registration) registration(*this);
}

} // namespace channel
