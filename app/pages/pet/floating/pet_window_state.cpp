/*
 * Owns the window observer and passes what it reports on to the pet coordinator and to listeners.
 * start sets the coordinator's foreground before starting it, and an existing observer makes later
 * calls return.
 */
#include "pages/pet/floating/pet_window_state.h"

#include "core/async.h"
#include "pages/pet/coordinator/pet_coordinator.h"
#include "pages/pet/floating/pet_resettable_instance.h"
#include "pages/pet/floating/pet_window_observer.h"

PetWindowState &PetWindowState::instance()
{
    return petResettableInstance<PetWindowState>();
}

PetWindowState::PetWindowState() = default;
PetWindowState::~PetWindowState() = default;

void PetWindowState::start()
{
    if (m_observer) return;
    PetCoordinator::instance().setForeground(m_foreground);
    PetCoordinator::instance().start();
    m_observer = std::make_unique<PetWindowObserver>([this](bool visible, bool foreground) { publish(visible, foreground); });
    core::spawnDetached(m_observer->start(), QStringLiteral("PetWindowState.start"));
}

void PetWindowState::publish(bool visible, bool foreground)
{
    m_visible = visible;
    const bool changed = foreground != m_foreground;
    m_foreground = foreground;
    // The coordinator hears of foreground changes alone, while listeners are told of each publish,
    // such as a change of visibility only.
    if (changed) PetCoordinator::instance().setForeground(foreground);
    m_changes.notify();
}
