#include "utils/motion_preferences.h"

#include "utils/hive_util.h"

#include <QAccessible>

namespace {

struct MotionPreferencesState {
    std::optional<bool> platformDisable;
    std::optional<bool> disableOverride;
    std::optional<bool> navigationOverride;
    std::map<quint64, std::function<void()>> listeners;
    quint64 nextId = 0;
};

MotionPreferencesState &motionPreferencesState()
{
    static MotionPreferencesState state;
    return state;
}

} // namespace

bool MotionPreferences::disableAnimations()
{
    const MotionPreferencesState &s = motionPreferencesState();
    if (s.disableOverride) return *s.disableOverride;
    if (HiveUtil::isOpen()) {
        const QString key = QString::fromLatin1(kDisableAnimationsKey);
        const HiveUtil hive;
        if (hive.containsKey(key)) return hive.preferenceBool(key, false);
    }
    return s.platformDisable.value_or(false);
}

bool MotionPreferences::accessibleNavigation()
{
    const MotionPreferencesState &s = motionPreferencesState();
    if (s.navigationOverride) return *s.navigationOverride;
    return QAccessible::isActive();
}

void MotionPreferences::setPlatformDisableAnimations(std::optional<bool> value)
{
    motionPreferencesState().platformDisable = value;
    notifyChanged();
}

void MotionPreferences::overrideDisableAnimations(std::optional<bool> value)
{
    motionPreferencesState().disableOverride = value;
    notifyChanged();
}

void MotionPreferences::overrideAccessibleNavigation(std::optional<bool> value)
{
    motionPreferencesState().navigationOverride = value;
    notifyChanged();
}

quint64 MotionPreferences::listen(std::function<void()> listener)
{
    MotionPreferencesState &s = motionPreferencesState();
    const quint64 id = ++s.nextId;
    s.listeners.emplace(id, std::move(listener));
    return id;
}

void MotionPreferences::unlisten(quint64 id)
{
    motionPreferencesState().listeners.erase(id);
}

void MotionPreferences::notifyChanged()
{
    // A listener may remove itself or others while it runs: walk a copy of the ids.
    std::vector<quint64> ids;
    for (const auto &entry : motionPreferencesState().listeners) ids.push_back(entry.first);
    for (quint64 id : ids) {
        auto &listeners = motionPreferencesState().listeners;
        const auto it = listeners.find(id);
        if (it == listeners.end()) continue;
        auto listener = it->second;
        listener();
    }
}
