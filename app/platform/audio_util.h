#pragma once

// Short sound effects ("sounds/unlock.wav" when the writing lock opens). The sound
// effect pool is not part of this build yet: until a player is set, playing a sound
// only leaves a log line and plays nothing. Returns at once either way.

#include <QString>

#include <functional>

class AudioUtil {
public:
    using Player = std::function<void(const QString &asset)>;

    static void play(const QString &asset);
    // Replaces the player (the sound effect pool, or a test's recorder); empty restores
    // the silent one.
    static void setPlayer(Player player);
};
