/*
 * Ties a page's refreshes to the account session and to whether the page is showing. Account
 * events suspend, resume or invalidate the controller, which calls back to invalidate the page or
 * have the host refresh. Separately, the route and the nearest scope each give a visibility flag,
 * and the two together set the controller active or inactive. The page's place is looked up on the
 * frame after construction and again when its parent changes.
 */
#include "widget/account/account_refresh_binding.h"

#include "core/clock.h"
#include "core/route_observer.h"
#include "core/router.h"
#include "data/account/account.h"
#include "data/account/account_refresh_controller.h"
#include "event/app_events.h"
#include "widget/account/account_refresh_scope.h"

#include <QEvent>
#include <QWidget>

// Passes route notices on to the binding. It keeps a plain pointer, which holds because the
// binding owns the listener and destroys it first in its own destructor.
class AccountRefreshBinding::RouteListener final : public core::RouteAware {
public:
    explicit RouteListener(AccountRefreshBinding *binding) : m_binding(binding) {}
    void didPushNext() override { m_binding->didPushNext(); }
    void didPopNext() override { m_binding->didPopNext(); }

private:
    AccountRefreshBinding *m_binding;
};

AccountRefreshBinding::AccountRefreshBinding(QWidget *page, Host host)
    : QObject(page), m_page(page), m_host(std::move(host)), m_routeListener(std::make_unique<RouteListener>(this))
{
    // Taken as the baseline, so that only a later change of role invalidates the page.
    m_communityRole = cachedCommunityRole();
    const bool ready = readiness();
    m_controller = std::make_unique<AccountRefreshController>([this] { invalidatePage(); },
                                                              [this] {
                                                                  if (m_host.onAccountRefresh) m_host.onAccountRefresh();
                                                              },
                                                              ready);
    m_subscription = std::make_unique<EventSubscription>(eventBus.onAny([this](const BusEvent &event) { onEvent(event); }));
    if (page) page->installEventFilter(this);
    // Where the page sits is known only once it is in the window: a page is active no
    // earlier than after its first frame.
    core::Scheduler::instance().nextFrame([this] { didChangeDependencies(); }, this);
}

AccountRefreshBinding::~AccountRefreshBinding()
{
    // Set first, so that anything calling back during the teardown below returns early from
    // onEvent(), rebuild() and updateVisibility(). The event subscription ends before the
    // controller is disposed, so no event reaches a disposed controller.
    m_disposed = true;
    // The observer forgets a listener that is gone.
    m_routeListener.reset();
    m_subscription.reset();
    QObject::disconnect(m_scopeConnection);
    m_controller->dispose();
    m_guard.dispose();
}

AccountRequestGuard::Check AccountRefreshBinding::accountRequest()
{
    return m_guard.start();
}

AccountRequestGuard::Check AccountRefreshBinding::accountRequest(const QString &key)
{
    return m_guard.start(key);
}

bool AccountRefreshBinding::accountRefreshPending() const
{
    return m_controller->isPending();
}

bool AccountRefreshBinding::accountDataReady() const
{
    const Account &account = Account::instance();
    // Stricter than readiness(): it asks for the account data even when the host does not need it,
    // and for a resumed controller.
    return m_controller->isResumed() && account.sessionReady() && account.accountDataReady();
}

bool AccountRefreshBinding::isActive() const
{
    return m_controller->isActive();
}

bool AccountRefreshBinding::readiness() const
{
    const Account &account = Account::instance();
    if (m_host.refreshNeedsAccountData) return account.sessionReady() && account.accountDataReady();
    return account.sessionReady();
}

std::optional<QString> AccountRefreshBinding::cachedCommunityRole()
{
    const auto &user = Account::instance().user();
    // No user and a user without a role both give nullopt, so they compare as the same role.
    return user ? user->communityRole : std::nullopt;
}

void AccountRefreshBinding::onEvent(const BusEvent &event)
{
    if (m_disposed || !m_page) return;
    Account &account = Account::instance();
    if (dynamic_cast<const AccountSessionChangedEvent *>(&event)) {
        m_controller->suspend();
    } else if (const auto *ready = dynamic_cast<const AccountSessionReadyEvent *>(&event)) {
        // A ready event of an earlier session says nothing about this one.
        if (ready->generation != account.sessionGeneration()) return;
        // Moves the baseline to this session's role, so a later user update with the same role
        // does not invalidate the page again.
        m_communityRole = cachedCommunityRole();
        if (!m_host.refreshNeedsAccountData || (account.sessionReady() && account.accountDataReady()))
            m_controller->resume();
        rebuild();
    } else if (dynamic_cast<const LoginSuccessEvent *>(&event)) {
        // Covers hosts that were left suspended at the ready event because the account data was
        // not there yet. Other hosts have no need of this, as the ready event alone resumes them.
        if (m_host.refreshNeedsAccountData && account.sessionReady() && account.accountDataReady())
            m_controller->resume();
    } else if (dynamic_cast<const UserInfoUpdatedEvent *>(&event)) {
        const std::optional<QString> role = cachedCommunityRole();
        if (role != m_communityRole && account.sessionReady()) {
            // The page's data (what a moderator sees, for one) was loaded for the old role.
            m_communityRole = role;
            m_controller->invalidate();
        }
        rebuild();
    }
}

void AccountRefreshBinding::invalidatePage()
{
    // Comes before the host's callback, so that requests the host starts from there are made after
    // the invalidation and not caught by it.
    m_guard.invalidate();
    if (m_host.onAccountInvalidated) m_host.onAccountInvalidated();
    rebuild();
}

void AccountRefreshBinding::rebuild()
{
    if (m_disposed || !m_page) return;
    if (m_host.onRebuild) m_host.onRebuild();
    else m_page->update();
}

void AccountRefreshBinding::didChangeDependencies()
{
    if (m_disposed || !m_page) return;
    AccountRefreshScope *scope = AccountRefreshScope::nearest(m_page);
    if (scope != m_scope) {
        // Drops the old scope's connection first, or a scope the page has left could still change
        // m_scopeActive.
        QObject::disconnect(m_scopeConnection);
        m_scope = scope;
        if (scope) {
            m_scopeConnection = connect(scope, &AccountRefreshScope::activeChanged, this, [this](bool active) {
                m_scopeActive = active;
                scheduleVisibilityUpdate();
            });
        }
    }
    // Read on each pass, as the signal tells only of later changes. A page outside any scope
    // counts as active.
    m_scopeActive = scope ? scope->isActive() : true;

    core::Router *router = core::Router::enclosing(m_page);
    const QString route = router ? router->routeOf(m_page) : QString();
    // While the route stays the same, m_routeVisible is left as the push and pop notices set it.
    if (route != m_route) {
        core::appRouteObserver().unsubscribe(m_routeListener.get());
        m_route = route;
        if (!route.isEmpty()) core::appRouteObserver().subscribe(m_routeListener.get(), route);
        // A page that comes to sit under another route's page starts out covered.
        QWidget *top = router ? router->currentPage() : nullptr;
        m_routeVisible = route.isEmpty() || (top && (top == m_page || top->isAncestorOf(m_page)));
    }
    scheduleVisibilityUpdate();
}

void AccountRefreshBinding::didPushNext()
{
    m_routeVisible = false;
    updateVisibility();
}

void AccountRefreshBinding::didPopNext()
{
    m_routeVisible = true;
    updateVisibility();
}

void AccountRefreshBinding::scheduleVisibilityUpdate()
{
    // The flags are read when the call runs, not now: a scope that goes off and on again within
    // one frame ends up active.
    core::Scheduler::instance().nextFrame([this] { updateVisibility(); }, this);
}

void AccountRefreshBinding::updateVisibility()
{
    if (m_disposed || !m_page) return;
    // Both must hold: a page on the top route but in an inactive scope stays inactive, and so does
    // a covered page in an active one.
    m_controller->setActive(m_routeVisible && m_scopeActive);
}

bool AccountRefreshBinding::eventFilter(QObject *watched, QEvent *event)
{
    // Qt sends ParentChange after the move, so the lookups already see the new parent. The event
    // is not consumed and still reaches the page.
    if (watched == m_page && event->type() == QEvent::ParentChange) didChangeDependencies();
    return QObject::eventFilter(watched, event);
}
