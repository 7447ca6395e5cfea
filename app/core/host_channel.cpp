/*
 * Sends method calls to the registered host registry and turns its callback answers into awaitable
 * results. invokeMethod hands the registry a callback that completes a shared Completer through
 * the event loop, then awaits it and maps the result to a value or an exception. The registry must
 * be set before a call, or the call fails with MissingPluginException.
 */
#include "core/host_channel.h"

#include "core/async.h"

#include <QCoreApplication>
#include <QPointer>

namespace core {

namespace {
channel::ChannelRegistry *g_registry = nullptr;
}

PlatformException::PlatformException(QString code, QString message, QVariant details)
    : std::runtime_error((code + QStringLiteral(": ") + message).toStdString()),
      m_code(std::move(code)), m_message(std::move(message)), m_details(std::move(details))
{
}

MissingPluginException::MissingPluginException(QString channel, QString method, bool noHandler)
    : std::runtime_error(QStringLiteral("No implementation found for method %1 on channel %2")
                             .arg(method, channel).toStdString()),
      m_channel(std::move(channel)), m_method(std::move(method)), m_noHandler(noHandler)
{
}

void setHostRegistry(channel::ChannelRegistry *registry)
{
    // Only the pointer is kept, not ownership, so it must be cleared or replaced before the
    // registry is destroyed.
    g_registry = registry;
}

channel::ChannelRegistry *hostRegistry()
{
    return g_registry;
}

QCoro::Task<QVariant> MethodChannel::invokeMethod(QString method, QVariant arguments) const
{
    Completer<channel::MethodResult> answer;
    auto *registry = g_registry;
    // Thrown inside a coroutine, this reaches the caller when the task is awaited, not from the
    // call itself.
    if (!registry) throw MissingPluginException(m_name, method, true);

    // The method name is copied rather than moved because the exceptions below still need it.
    registry->invoke(m_name, channel::MethodCall{method, std::move(arguments)},
                     [answer](channel::MethodResult result) mutable {
                         // Deliver on a later turn even when the handler answered at once.
                         QMetaObject::invokeMethod(
                             QCoreApplication::instance(),
                             [answer, result = std::move(result)]() mutable { answer.complete(std::move(result)); },
                             Qt::QueuedConnection);
                     });
    const channel::MethodResult result = co_await answer;
    switch (result.kind()) {
    case channel::MethodResult::Kind::Success:
        co_return result.value();
    case channel::MethodResult::Kind::NotImplemented:
        throw MissingPluginException(m_name, method, false);
    case channel::MethodResult::Kind::Error:
        if (result.errorCode() == QLatin1String(channel::kMissingHandlerCode))
            throw MissingPluginException(m_name, method, true);
        throw PlatformException(result.errorCode(), result.errorMessage(), result.errorDetails());
    }
    co_return QVariant();
}

} // namespace core
