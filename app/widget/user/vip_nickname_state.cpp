/*
 * Answers whether a name counts as a member's and tells its listeners when that answer may have
 * changed. Bus events, a return to the foreground and a timer at the membership's end lead to
 * changed(), which first sets the timer anew and then calls the listeners. Listeners are handed no
 * value, so they have to ask isActive() again. A token expiry of the current session sets the
 * suspended flag, which holds the own name off until a ready session or a login clears it.
 */
#include "widget/user/vip_nickname_state.h"

#include "core/async.h"
#include "core/singletons.h"
#include "data/account/account.h"
#include "event/app_events.h"
#include "event/token_invalid_event.h"
#include "platform/window_state_source.h"
#include "widget/user/vip_nickname_util.h"

#include <vector>

namespace {

std::unique_ptr<VipNicknameState> &vipNicknameStateSlot()
{
    static std::unique_ptr<VipNicknameState> state;
    return state;
}

const bool kVipNicknameStateReset = core::registerSingletonReset([] { vipNicknameStateSlot().reset(); });

} // namespace

VipNicknameState &VipNicknameState::instance()
{
    Q_UNUSED(kVipNicknameStateReset);
    auto &slot = vipNicknameStateSlot();
    // After a reset the next call builds a fresh state, not suspended and without listeners.
    if (!slot) slot.reset(new VipNicknameState());
    return *slot;
}

VipNicknameState *VipNicknameState::existing()
{
    return vipNicknameStateSlot().get();
}

VipNicknameState::VipNicknameState() : m_context(std::make_unique<QObject>())
{
    m_subscription = eventBus.onAny([this](const BusEvent &event) { onEvent(event); });
    WindowStateSource &source = WindowStateSource::app();
    // Read before the connection is made, so the first change is compared with the actual state
    // and not with the default false.
    m_foreground = readForeground();
    // This class is no QObject, so m_context stands in as the receiver: Qt drops the connection
    // when it is destroyed along with this object.
    QObject::connect(&source, &WindowStateSource::changed, m_context.get(), [this] { onWindowStateChanged(); });
    scheduleExpiry();
}

VipNicknameState::~VipNicknameState() = default;

bool VipNicknameState::isActive(bool currentUser, std::optional<qint64> userId, std::optional<bool> vipActive,
                                std::optional<QString> vipEndAt, std::optional<qint64> vipLevel) const
{
    const Account &account = Account::instance();
    const std::optional<qint64> loggedIn = account.userId();
    // With user 7 logged in, id 7 takes the account path below even when currentUser is false. If
    // either id is missing, only currentUser can lead there.
    if (!currentUser && (!userId || !loggedIn || *userId != *loggedIn))
        return VipNicknameUtil::isActive(vipActive, std::move(vipEndAt), vipLevel);
    return !m_suspended && account.isLogin() && account.sessionReady() && account.isVipActive();
}

void VipNicknameState::onEvent(const BusEvent &event)
{
    const Account &account = Account::instance();
    if (const auto *invalid = dynamic_cast<const TokenInvalidEvent *>(&event)) {
        // An expiry reported by a request of an earlier session says nothing of this one.
        if (invalid->sessionGeneration != account.sessionGeneration()) return;
        m_suspended = true;
    } else if (dynamic_cast<const AccountSessionReadyEvent *>(&event) || dynamic_cast<const LoginSuccessEvent *>(&event)) {
        m_suspended = false;
    } else if (!dynamic_cast<const AccountSessionChangedEvent *>(&event) && !dynamic_cast<const LogoutSuccessEvent *>(&event)
               && !dynamic_cast<const UserInfoUpdatedEvent *>(&event)) {
        return;
    }
    changed();
}

void VipNicknameState::changed()
{
    scheduleExpiry();
    // A listener may remove itself or others while it runs: walk a copy of the ids.
    std::vector<quint64> ids;
    for (const auto &entry : m_listeners) ids.push_back(entry.first);
    for (quint64 id : ids) {
        const auto it = m_listeners.find(id);
        // A listener removed by an earlier one in this round is skipped; one added during the
        // round is first called at the next change.
        if (it == m_listeners.end()) continue;
        // The copy keeps the callable alive when the listener removes its own entry while it runs.
        const std::function<void()> listener = it->second;
        if (listener) listener();
    }
}

void VipNicknameState::scheduleExpiry()
{
    // The old timer goes before the early returns, so an account without a usable end time is left
    // with none.
    m_expiry.cancel();
    const Account &account = Account::instance();
    if (!account.isVipActive() || !account.user() || !account.user()->vipEndAt) return;
    const std::optional<qint64> end = Account::parseVipEndAt(*account.user()->vipEndAt);
    if (!end) return;
    // One millisecond past the end, so the check then finds the membership over.
    const qint64 delay = std::max<qint64>(0, *end - core::Clock::instance().nowMs() + 1);
    // When it fires, changed() tells the listeners and sets the timer again from the account as it
    // stands then.
    m_expiry = core::Scheduler::instance().after(delay, [this] { changed(); });
}

bool VipNicknameState::readForeground() const
{
    try {
        return WindowStateSource::app().read().foreground();
    } catch (...) {
        // A state the platform cannot tell counts as away; the next change reads again.
        return false;
    }
}

void VipNicknameState::onWindowStateChanged()
{
    const bool foreground = readForeground();
    // Only the step from away to front counts; a change reported while the window stays in front
    // does nothing more.
    const bool returned = foreground && !m_foreground;
    m_foreground = foreground;
    if (!returned) return;
    changed();
    refreshAccount();
}

void VipNicknameState::refreshAccount()
{
    const Account &account = Account::instance();
    if (!account.isLogin() || !account.sessionReady() || m_suspended) return;
    QCoro::Task<> refreshing = Account::instance().refreshUserInfo();
    core::spawnDetached(std::move(refreshing), QStringLiteral("VipNicknameState.refreshUserInfo"));
}

quint64 VipNicknameState::listen(std::function<void()> listener)
{
    // The first id is 1, and the map is ordered by id, so listeners are called in the order they
    // were added.
    const quint64 id = ++m_nextListener;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void VipNicknameState::unlisten(quint64 id)
{
    m_listeners.erase(id);
}
