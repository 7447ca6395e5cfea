#pragma once

// A small set of reusable players for short sounds. A sound never waits for a player:
// when every player is busy and the pool is full, the sound is dropped. Sounds are
// asset paths below "sounds/"; each is copied to a local file once and played from there.

#include "core/async.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AudioPlayer;

// One platform player driven for short sounds: stops at the end, keeps its file loaded.
class AudioSoundEffectPlayer : public std::enable_shared_from_this<AudioSoundEffectPlayer> {
public:
    explicit AudioSoundEffectPlayer(std::unique_ptr<AudioPlayer> player);
    ~AudioSoundEffectPlayer();

    // Completes when the sound has ended; fails on a load or playback error. Does nothing
    // once disposed; a disposal ends a waiting call.
    QCoro::Task<> play(QString path, double rate, double volume);
    // Once; later calls share the first.
    QCoro::Task<> dispose();
    bool isDisposed() const { return m_disposed; }

private:
    std::unique_ptr<AudioPlayer> m_player;
    QString m_currentPath;
    quint64 m_playGeneration = 0;
    std::optional<core::Completer<void>> m_completion;
    std::optional<core::Completer<void>> m_disposeOperation;
    bool m_disposed = false;
};

class SoundEffectPool : public std::enable_shared_from_this<SoundEffectPool> {
public:
    using PlayerFactory = std::function<std::shared_ptr<AudioSoundEffectPlayer>()>;
    // Asset path ("sounds/muyu/1.wav") to the local file that plays it.
    using AssetLoader = std::function<QCoro::Task<QString>(QString asset)>;

    struct Options {
        static Options named(QString name, int maxPlayers)
        {
            Options options;
            options.name = std::move(name);
            options.maxPlayers = maxPlayers;
            return options;
        }
        QString name;
        int maxPlayers = 8;
        qint64 playTimeoutMs = 60000;
        qint64 failureCooldownMs = 30000;
        PlayerFactory playerFactory;  // empty: a player over AudioPlayer::create()
        AssetLoader assetLoader;      // empty: loadCachedSoundAsset
    };

    static std::shared_ptr<SoundEffectPool> create(Options options);

    // Completes when the sound has ended, was dropped or failed; never fails itself.
    // Volume ≤ 0 plays nothing; the rate is kept within 0.5 … 2 (1 when not finite).
    QCoro::Task<> play(QString asset, double volume = 1.0, double playbackRate = 1.0);
    // Resolves the assets to local files ahead of their first sound.
    QCoro::Task<> preload(QStringList assets);
    // Final: nothing plays afterwards. Every call shares the one disposal.
    QCoro::Task<> dispose();

    const QString &name() const { return m_options.name; }
    bool isDisposed() const { return m_disposed; }
    int slotCount() const { return int(m_slots.size()); }
    int busyCount() const;
    bool isCoolingDown(const QString &asset) const;

private:
    struct Slot {
        std::shared_ptr<AudioSoundEffectPlayer> player;
        bool busy = false;
        std::optional<QString> asset;
        std::optional<core::Completer<bool>> disposeOperation;
        bool idle() const { return !busy && !disposeOperation; }
    };

    explicit SoundEffectPool(Options options);
    std::shared_ptr<Slot> takeSlot(const QString &asset);
    core::Completer<QString> assetPath(const QString &asset);
    void recordFailure(const QString &asset, const QString &error);
    QCoro::Task<bool> disposeSlot(std::shared_ptr<Slot> slot);
    QCoro::Task<> disposeAll();

    Options m_options;
    QList<std::shared_ptr<Slot>> m_slots;
    QHash<QString, core::Completer<QString>> m_assetPaths;
    QHash<QString, qint64> m_cooldownUntil; // monotonic ms
    bool m_disposed = false;
    std::optional<core::Completer<void>> m_disposeOperation;
};

// Copies the asset out of the built-in resources into the app's temporary folder once
// per process and answers the copy's path.
QCoro::Task<QString> loadCachedSoundAsset(QString asset);
