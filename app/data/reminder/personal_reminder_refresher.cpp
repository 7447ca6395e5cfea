#include "data/reminder/personal_reminder_refresher.h"

#include "data/reminder/personal_reminder_controller.h"

#include "core/async.h"
#include "core/singletons.h"

#include <QDateTime>

#include <map>

namespace {

constexpr qint64 kRefresherServiceDayOffsetMs = 8LL * 3600 * 1000;
constexpr qint64 kRefresherDayMs = 24LL * 3600 * 1000;

// Controller → the refresher that owns its refreshing (weak: a scope going away
// without disposing must not keep its refresher alive).
std::map<const PersonalReminderController *, std::weak_ptr<PersonalReminderRefresher>> &refresherOwners()
{
    static std::map<const PersonalReminderController *, std::weak_ptr<PersonalReminderRefresher>> owners;
    return owners;
}

const bool kRefresherOwnersReset = core::registerSingletonReset([] { refresherOwners().clear(); });

} // namespace

std::shared_ptr<PersonalReminderRefresher> PersonalReminderRefresher::create(
    std::shared_ptr<PersonalReminderController> controller)
{
    std::shared_ptr<PersonalReminderRefresher> refresher(new PersonalReminderRefresher(controller));
    std::weak_ptr<PersonalReminderRefresher> weak = refresher;
    refresher->m_sessionConnection = QObject::connect(controller.get(), &PersonalReminderController::sessionStateChanged,
                                                      controller.get(), [weak] {
                                                          if (const auto self = weak.lock()) self->updateActivity();
                                                      });
    refresher->m_taskConnection = QObject::connect(controller.get(), &PersonalReminderController::taskInvalidationsChanged,
                                                   controller.get(), [weak] {
                                                       if (const auto self = weak.lock()) self->onTaskInvalidation();
                                                   });
    if (!ownerOf(controller.get())) controller->setRefreshEnabled(false);
    return refresher;
}

PersonalReminderRefresher::PersonalReminderRefresher(std::shared_ptr<PersonalReminderController> controller)
    : m_controller(std::move(controller))
{
}

PersonalReminderRefresher::~PersonalReminderRefresher()
{
    QObject::disconnect(m_sessionConnection);
    QObject::disconnect(m_taskConnection);
}

std::shared_ptr<PersonalReminderRefresher> PersonalReminderRefresher::ownerOf(const PersonalReminderController *controller)
{
    auto &owners = refresherOwners();
    const auto it = owners.find(controller);
    if (it == owners.end()) return nullptr;
    auto owner = it->second.lock();
    if (!owner) owners.erase(it);
    return owner;
}

qint64 PersonalReminderRefresher::msUntilNextServiceDay(qint64 nowMs)
{
    const qint64 local = nowMs + kRefresherServiceDayOffsetMs;
    const qint64 sinceMidnight = ((local % kRefresherDayMs) + kRefresherDayMs) % kRefresherDayMs;
    return kRefresherDayMs - sinceMidnight + kNextDayDelayMs;
}

void PersonalReminderRefresher::setVisible(bool visible)
{
    m_visible = visible;
    m_controller->syncSession();
    updateActivity();
}

void PersonalReminderRefresher::setConnected(bool connected)
{
    m_connected = connected;
    updateActivity();
}

void PersonalReminderRefresher::refresh(bool force)
{
    if (!m_active || m_disposed) return;
    core::spawnDetached(m_controller->refreshMessages(force), QStringLiteral("PersonalReminderRefresher.messages"));
    core::spawnDetached(m_controller->refreshTasks(force), QStringLiteral("PersonalReminderRefresher.tasks"));
}

void PersonalReminderRefresher::updateActivity()
{
    if (m_disposed) return;
    const bool active = m_visible && m_connected && m_controller->isSessionReady();
    const qint64 generation = m_controller->sessionGeneration();
    if (active == m_active && (!active || generation == m_activeGeneration)) return;

    cancelTimers();
    m_active = active;
    m_activeGeneration = generation;
    const auto self = shared_from_this();
    if (active) {
        const auto previous = ownerOf(m_controller.get());
        if (previous && previous != self) previous->setVisible(false);
        refresherOwners()[m_controller.get()] = self;
        m_controller->setRefreshEnabled(true);
        refresh(false);
        startPoll();
        startNextDay();
    } else if (ownerOf(m_controller.get()) == self) {
        refresherOwners().erase(m_controller.get());
        m_controller->setRefreshEnabled(false);
    }
}

void PersonalReminderRefresher::cancelTimers()
{
    m_pollTimer.cancel();
    m_nextDayTimer.cancel();
    m_taskDebounceTimer.cancel();
}

void PersonalReminderRefresher::startPoll()
{
    std::weak_ptr<PersonalReminderRefresher> weak = weak_from_this();
    m_pollTimer = core::Scheduler::instance().after(kPollMs, [weak] {
        const auto self = weak.lock();
        if (!self || !self->m_active || self->m_disposed) return;
        self->refresh(true);
        self->startPoll();
    });
}

void PersonalReminderRefresher::startNextDay()
{
    std::weak_ptr<PersonalReminderRefresher> weak = weak_from_this();
    const qint64 delay = msUntilNextServiceDay(core::Clock::instance().nowMs());
    m_nextDayTimer = core::Scheduler::instance().after(delay, [weak] {
        const auto self = weak.lock();
        if (!self || !self->m_active || self->m_disposed) return;
        self->m_controller->invalidateTasks();
        core::spawnDetached(self->m_controller->refreshTasks(true), QStringLiteral("PersonalReminderRefresher.nextDay"));
        self->startNextDay();
    });
}

void PersonalReminderRefresher::onTaskInvalidation()
{
    m_taskDebounceTimer.cancel();
    if (!m_active || m_disposed) return;
    std::weak_ptr<PersonalReminderRefresher> weak = weak_from_this();
    m_taskDebounceTimer = core::Scheduler::instance().after(kTaskDebounceMs, [weak] {
        const auto self = weak.lock();
        if (!self || !self->m_active || self->m_disposed) return;
        core::spawnDetached(self->m_controller->refreshTasks(false), QStringLiteral("PersonalReminderRefresher.tasks"));
    });
}

void PersonalReminderRefresher::dispose()
{
    if (m_disposed) return;
    m_visible = false;
    updateActivity();
    m_disposed = true;
    cancelTimers();
    QObject::disconnect(m_sessionConnection);
    QObject::disconnect(m_taskConnection);
}
