/*
 * Routes six account events and the application's activation into one callback, which is not told
 * which of them fired. The subscriptions and the lifecycle connection live exactly as long as this
 * object or until cancel().
 */
#include "pages/book/catalogue/account_state_watch.h"

#include "event/app_events.h"
#include "event/token_invalid_event.h"

#include <QGuiApplication>
#include <QObject>

AccountStateWatch::AccountStateWatch(std::function<void()> onChange)
    : m_onChange(std::move(onChange)), m_lifecycleContext(std::make_unique<QObject>())
{
    // The tag carries an event type as a value, so one lambda can make a subscription per type.
    auto runOn = [this](auto tag) {
        using E = typename decltype(tag)::type;
        m_subscriptions.push_back(eventBus.on<E>([this](const E &) {
            if (m_onChange) m_onChange();
        }));
    };
    runOn(std::type_identity<AccountSessionChangedEvent>{});
    runOn(std::type_identity<LogoutSuccessEvent>{});
    runOn(std::type_identity<LoginSuccessEvent>{});
    runOn(std::type_identity<AccountSessionReadyEvent>{});
    runOn(std::type_identity<TokenInvalidEvent>{});
    runOn(std::type_identity<UserInfoUpdatedEvent>{});
    if (qGuiApp) {
        QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, m_lifecycleContext.get(),
                         [this](Qt::ApplicationState state) { onLifecycleChanged(state == Qt::ApplicationActive); });
    }
}

AccountStateWatch::~AccountStateWatch()
{
    cancel();
}

void AccountStateWatch::onLifecycleChanged(bool resumed)
{
    if (resumed && m_onChange) m_onChange();
}

void AccountStateWatch::cancel()
{
    m_onChange = nullptr;
    m_subscriptions.clear();
    // Deleting the context object disconnects the lifecycle lambda, which holds a bare this.
    m_lifecycleContext.reset();
}
