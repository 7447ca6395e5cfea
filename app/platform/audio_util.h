#pragma once

// Short alert sounds ("sounds/unlock.wav" when the writing lock opens), played through a
// pool of three players of their own. Playing returns at once.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

class SoundEffectPool;

class AudioUtil {
public:
    using Player = std::function<void(const QString &asset)>;

    // Plays the asset (a path below "sounds/") at full volume and normal speed.
    static void play(const QString &asset);
    // Releases the alert players (the exit sequence); nothing plays afterwards.
    static QCoro::Task<> shutdown();
    // The alert pool, "提示音效", created on first use.
    static std::shared_ptr<SoundEffectPool> pool();
    // Tests that only look at which sounds were asked for put a recorder in place;
    // empty restores the pool.
    static void setPlayer(Player player);
};
