#pragma once

// Which animation the pet plays, wherever it is drawn: a dead pet shows nothing but
// "dead", a pet that needs care never shows a sleep request, a healthy boarded pet
// sleeps unless an action asked for something else, and without a request the status
// decides.

#include <QString>

#include <optional>

struct PetAnimationPolicy {
    // "sick", "critical" or "dead".
    static bool needsCare(const QString &status);
    // The status changed to one that needs care.
    static bool interrupts(const std::optional<QString> &previous, const QString &next);
    static QString resolve(const QString &status, const std::optional<QString> &requested, bool boardingActive);
};
