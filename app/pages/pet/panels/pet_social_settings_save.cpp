/*
 * Awaits the coordinator's update of the settings and, if that throws, tells the user in a toast.
 */
#include "pages/pet/panels/pet_social_settings_save.h"

#include "pages/pet/coordinator/pet_coordinator_api.h"
#include "utils/state_error.h"

namespace petsocial {

QCoro::Task<> saveSettings(PetCoordinatorApi *coordinator, PetSocialSettings settings,
                           std::function<bool()> stillWanted, std::function<void(const QString &)> toast)
{
    QString failure;
    try {
        QCoro::Task<> saving = coordinator->updateSocialSettings(settings);
        co_await std::move(saving);
        co_return;
    } catch (const StateError &error) {
        failure = error.message().trimmed();
    } catch (...) {
    }
    // Asked only after the wait, during which session or owner may have changed; a successful save
    // has already returned.
    if (!stillWanted() || !coordinator->ready()) co_return;
    if (toast) toast(failure.isEmpty() ? QString::fromUtf8(kSaveFailed) : failure);
}

} // namespace petsocial
