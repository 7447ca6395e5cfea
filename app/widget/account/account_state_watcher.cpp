#include "widget/account/account_state_watcher.h"

#include "event/app_events.h"

AccountStateWatcher::AccountStateWatcher(QObject *owner, std::function<void()> rebuild, std::function<void()> onChanged)
    : QObject(owner), m_rebuild(std::move(rebuild)), m_onChanged(std::move(onChanged))
{
    // These five only: other account events (a restored session, an expired token) are
    // followed by one of them when they change what a screen shows.
    m_subscriptions.push_back(eventBus.on<AccountSessionChangedEvent>([this](const AccountSessionChangedEvent &) { changed(); }));
    m_subscriptions.push_back(eventBus.on<AccountSessionReadyEvent>([this](const AccountSessionReadyEvent &) { changed(); }));
    m_subscriptions.push_back(eventBus.on<LoginSuccessEvent>([this](const LoginSuccessEvent &) { changed(); }));
    m_subscriptions.push_back(eventBus.on<LogoutSuccessEvent>([this](const LogoutSuccessEvent &) { changed(); }));
    m_subscriptions.push_back(eventBus.on<UserInfoUpdatedEvent>([this](const UserInfoUpdatedEvent &) { changed(); }));
}

AccountStateWatcher::~AccountStateWatcher() = default;

void AccountStateWatcher::changed()
{
    if (m_onChanged) m_onChanged();
    if (m_rebuild) m_rebuild();
}
