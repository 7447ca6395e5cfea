/*
 * Merges account events, changes of the time choice and the application becoming active into one
 * notification to the listeners of m_changes. The constructor subscribes to all sources and
 * dispose undoes it.
 */
#include "pages/book/catalogue/book_menu_time_logic.h"

#include "event/app_events.h"
#include "event/token_invalid_event.h"
#include "pages/book/catalogue/book_menu_time_util.h"

#include <QGuiApplication>
#include <QObject>

BookMenuTimeLogic::BookMenuTimeLogic() : m_lifecycleContext(std::make_unique<QObject>())
{
    // The type_identity argument carries only the event type, so one lambda can subscribe to each
    // of them.
    auto refreshOn = [this](auto tag) {
        using E = typename decltype(tag)::type;
        m_accountSubscriptions.push_back(eventBus.on<E>([this](const E &) { refresh(); }));
    };
    refreshOn(std::type_identity<AccountSessionChangedEvent>{});
    refreshOn(std::type_identity<LogoutSuccessEvent>{});
    refreshOn(std::type_identity<LoginSuccessEvent>{});
    refreshOn(std::type_identity<AccountSessionReadyEvent>{});
    refreshOn(std::type_identity<TokenInvalidEvent>{});
    refreshOn(std::type_identity<UserInfoUpdatedEvent>{});
    m_choiceSubscription = BookMenuTimeUtil::changes().listen([this] { refresh(); });
    if (qGuiApp) {
        // m_lifecycleContext is the connection's context object: resetting it in dispose
        // disconnects the lambda, which holds a bare this.
        QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, m_lifecycleContext.get(),
                         [this](Qt::ApplicationState state) { onLifecycleChanged(state == Qt::ApplicationActive); });
    }
}

BookMenuTimeLogic::~BookMenuTimeLogic()
{
    dispose();
}

void BookMenuTimeLogic::refresh()
{
    if (!m_disposed) m_changes.notify();
}

void BookMenuTimeLogic::onLifecycleChanged(bool resumed)
{
    if (resumed) refresh();
}

void BookMenuTimeLogic::dispose()
{
    // The destructor calls dispose again after an explicit call, so a second run must do nothing.
    if (m_disposed) return;
    m_disposed = true;
    m_accountSubscriptions.clear();
    m_choiceSubscription.cancel();
    m_lifecycleContext.reset();
    m_changes.dispose();
}
