/*
 * Picks the animation name from the pet's status, an optional request and the boarding flag, by
 * plain string comparison with no stored state, so the order of the checks is the whole priority.
 */
#include "pages/pet/art/pet_animation_policy.h"

bool PetAnimationPolicy::needsCare(const QString &status)
{
    return status == QLatin1String("sick") || status == QLatin1String("critical") || status == QLatin1String("dead");
}

bool PetAnimationPolicy::interrupts(const std::optional<QString> &previous, const QString &next)
{
    return (!previous || *previous != next) && needsCare(next);
}

QString PetAnimationPolicy::resolve(const QString &status, const std::optional<QString> &requested, bool boardingActive)
{
    if (status == QLatin1String("dead")) return QStringLiteral("dead");
    const bool refusedSleep = requested && *requested == QLatin1String("sleep") && needsCare(status);
    // A refused sleep request also skips the boarding rule and falls to the status: "sick" with a
    // "sleep" request gives "sick", while "sick" with "eat" still gives "eat".
    if (!refusedSleep) {
        if (requested) return *requested;
        if (boardingActive && status == QLatin1String("healthy")) return QStringLiteral("sleep");
    }
    if (status == QLatin1String("egg")) return QStringLiteral("hatch");
    if (status == QLatin1String("sick")) return QStringLiteral("sick");
    if (status == QLatin1String("critical")) return QStringLiteral("critical");
    return QStringLiteral("idle");
}
