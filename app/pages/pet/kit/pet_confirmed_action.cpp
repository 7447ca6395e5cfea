/*
 * Runs a pet action behind a confirmation and discards its outcome once it no longer concerns the
 * author. perform() takes a new serial and remembers the session generation, then compares both
 * after each wait. Disposal and a session change raise the serial before they dismiss the prompt,
 * so a waiting operation that resumes finds itself outdated. Listeners are told when busy is set
 * or cleared.
 */
#include "pages/pet/kit/pet_confirmed_action.h"

#include "core/async.h"
#include "data/account/account.h"
#include "entity/pet/pet_action_feedback_entity.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"
#include "utils/state_error.h"
#include "widget/hud_util.h"

namespace {

quint64 &petPromptCounter()
{
    // Incremented before use, so the prefix "buy" gives "buy1" for the first controller; numbers
    // are shared by all prefixes.
    static quint64 counter = 0;
    return counter;
}

} // namespace

PetConfirmedAction::PetConfirmedAction(const QString &tagPrefix, Services services)
    : m_coordinator(services.coordinator ? services.coordinator : &PetCoordinatorApi::real()),
      m_session(services.sessionGeneration ? std::move(services.sessionGeneration)
                                           : std::function<qint64()>([] { return Account::instance().sessionGeneration(); })),
      m_dismiss(std::move(services.dismiss)), m_toast(std::move(services.toast)),
      m_tag(tagPrefix + QString::number(++petPromptCounter()))
{
    if (!m_dismiss) m_dismiss = [](const QString &) {};
    // Reads through m_session, which must already hold either the given function or the account
    // default.
    m_generation = m_session();
}

PetConfirmedAction::~PetConfirmedAction() = default;

// Cannot move into the constructor, where weak_from_this() is still empty. The weak pointer keeps
// the subscription from holding the controller alive.
void PetConfirmedAction::attach()
{
    const std::weak_ptr<PetConfirmedAction> weak = weak_from_this();
    m_coordinatorSubscription = m_coordinator->listen([weak] {
        if (const auto self = weak.lock()) self->onCoordinatorChanged();
    });
}

void PetConfirmedAction::dispose()
{
    if (m_disposed) return;
    m_disposed = true;
    ++m_serial;
    m_dismiss(m_tag);
    m_coordinatorSubscription.cancel();
}

void PetConfirmedAction::onCoordinatorChanged()
{
    if (m_disposed) return;
    const qint64 now = m_session();
    // The coordinator reports other changes too; only a different session goes further.
    if (now == m_generation) return;
    // Another account (or none): what was asked belongs to the old one.
    m_generation = now;
    ++m_serial;
    // Cleared here because the outdated perform() sees a foreign serial and will not do it.
    m_busy = false;
    m_dismiss(m_tag);
    m_changes.notify();
}

const std::optional<PetHomeEntity> &PetConfirmedAction::home() const
{
    return m_coordinator->home();
}

bool PetConfirmedAction::ready(bool needsHatched) const
{
    if (m_disposed || !m_coordinator->ready() || !m_coordinator->home()) return false;
    // A hatching time of zero or less counts as not hatched.
    if (needsHatched && m_coordinator->home()->pet.hatchedAt <= 0) return false;
    return !m_coordinator->stale() && !m_coordinator->loading() && !m_coordinator->acting()
           && !m_coordinator->hasPendingAction();
}

void PetConfirmedAction::setBusy(bool busy)
{
    m_busy = busy;
    m_changes.notify();
}

void PetConfirmedAction::toast(const QString &text) const
{
    if (m_toast) m_toast(text);
    else core::spawnDetached(HUDUtil::showToast(text), QStringLiteral("PetConfirmedAction.toast"));
}

QCoro::Task<> PetConfirmedAction::perform(Operation operation)
{
    const auto self = shared_from_this();
    const qint64 generation = m_session();
    // Outdates an earlier run: if that one holds 4 and this one takes 5, the earlier run shows no
    // more toasts and leaves busy to this one.
    const quint64 serial = ++m_serial;
    auto current = [this, generation, serial] {
        return !m_disposed && m_serial == serial && m_session() == generation && m_coordinator->ready();
    };
    setBusy(true);
    try {
        // Nobody to ask: nothing is bought unasked.
        bool confirmed = false;
        if (operation.confirm) {
            QCoro::Task<bool> asking = operation.confirm();
            confirmed = co_await std::move(asking);
        }
        // The prompt may stay open for long, so session, disposal and serial are checked again
        // before anything is sent.
        if (confirmed && current()) {
            if (operation.recheck && !operation.recheck()) {
                toast(operation.recheckToast);
            } else {
                QCoro::Task<std::optional<PetActionFeedbackEntity>> acting =
                    m_coordinator->act(operation.action, operation.args);
                const std::optional<PetActionFeedbackEntity> feedback = co_await std::move(acting);
                // An action already sent is not recalled by disposal or a session change; only its
                // toast is withheld.
                if (feedback && current() && !operation.successToast.isEmpty()) toast(operation.successToast);
            }
        }
    } catch (const StateError &error) {
        if (current()) toast(error.message());
    } catch (...) {
        if (current()) toast(QStringLiteral("操作未完成，请重试"));
    }
    // Narrower than current() on purpose: if the coordinator is no longer ready, busy must still
    // be cleared for the run that set it.
    if (!m_disposed && m_serial == serial) setBusy(false);
}
