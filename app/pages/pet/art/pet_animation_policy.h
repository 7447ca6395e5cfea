#pragma once

// Which animation the pet plays, wherever it is drawn: a dead pet shows nothing but
// "dead", a pet that needs care never shows a sleep request, a healthy boarded pet
// sleeps unless an action asked for something else, and without a request the status
// decides.

#include <QString>

#include <optional>

struct PetAnimationPolicy {
    // "sick", "critical" or "dead".
    static bool needsCare(const QString &status)
    {
        return status == QLatin1String("sick") || status == QLatin1String("critical") || status == QLatin1String("dead");
    }
    // The status changed to one that needs care.
    static bool interrupts(const std::optional<QString> &previous, const QString &next)
    {
        return (!previous || *previous != next) && needsCare(next);
    }
    static QString resolve(const QString &status, const std::optional<QString> &requested, bool boardingActive)
    {
        if (status == QLatin1String("dead")) return QStringLiteral("dead");
        const bool refusedSleep = requested && *requested == QLatin1String("sleep") && needsCare(status);
        if (!refusedSleep) {
            if (requested) return *requested;
            if (boardingActive && status == QLatin1String("healthy")) return QStringLiteral("sleep");
        }
        if (status == QLatin1String("egg")) return QStringLiteral("hatch");
        if (status == QLatin1String("sick")) return QStringLiteral("sick");
        if (status == QLatin1String("critical")) return QStringLiteral("critical");
        return QStringLiteral("idle");
    }
};
