#pragma once

// Saving what friends may do in the own courtyard: the four switches go to the
// coordinator as one value, and the new state shows only once the coordinator holds the
// home of the service's reply (there is no local copy to roll back). A refusal is told
// as a toast: the state error's own text, else "请稍后重试"; a save whose account session
// ended, or whose owner asked to drop it, says nothing.

#include "entity/pet/pet_social_records.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

class PetCoordinatorApi;

namespace petsocial {

inline constexpr const char *kSaveFailed = "请稍后重试";

// `stillWanted` is read after the wait (the panel is still shown, the session unchanged).
QCoro::Task<> saveSettings(PetCoordinatorApi *coordinator, PetSocialSettings settings,
                           std::function<bool()> stillWanted, std::function<void(const QString &)> toast);

} // namespace petsocial
