#pragma once

// What behaviour analytics count: the areas of the program (features), what happened
// in them (actions), and the record that travels to the service. Records carry no
// content and no account identity: a feature, an action, times, a login flag, a value
// and the program's version.

#include <QHashFunctions>
#include <QList>
#include <QString>

#include "core/json/json.h"

#include <optional>

enum class BehaviorFeature { app, writing, memo, reading, spelling, circle, learning, youth, pet };
inline size_t qHash(BehaviorFeature feature, size_t seed = 0) noexcept
{
    return ::qHash(int(feature), seed);
}

struct BehaviorFeatures {
    static QString name(BehaviorFeature feature);
    static std::optional<BehaviorFeature> fromName(const QString &name);
    static const QList<BehaviorFeature> &all();
};

enum class BehaviorAction { active, visit, stayMs };

struct BehaviorActions {
    static QString code(BehaviorAction action);
    // Whether `action` (a wire code) may be recorded for `feature` (a wire name):
    // "active" for app only, "visit" for every other feature, "stay_ms" for writing only.
    static bool accepts(const QString &feature, const QString &action);
};

struct BehaviorRecord {
    QString id;
    QString feature;
    QString action;
    QString appVersion;
    qint64 startedAt = 0;
    qint64 endedAt = 0;
    int loginState = 0;
    qint64 value = 0;

    nlohmann::ordered_json toWire() const;
    // A record when every validity rule holds, else nothing.
    static std::optional<BehaviorRecord> fromStored(const nlohmann::ordered_json &value);
    bool operator==(const BehaviorRecord &) const = default;
};
