/*
 * Plays short sounds on a bounded set of reusable players. A play takes a slot, waits for the
 * asset's local path, then runs the player in a detached task raced against a time limit. A
 * failure or timeout puts the asset on a cooldown and discards the player. Paths are cached as
 * completers, so simultaneous requests share one load. Disposal marks the object first and then
 * waits, which is why the coroutines check the flag again after each wait.
 */
#include "platform/audio/sound_effect_pool.h"

#include "core/clock.h"
#include "core/worker_task.h"
#include "platform/audio/audio_player.h"
#include "utils/file_util.h"
#include "utils/log_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <stdexcept>

namespace {

std::exception_ptr soundEffectError(const QString &message)
{
    return std::make_exception_ptr(std::runtime_error(message.toStdString()));
}

// Runs one sound on a player and reports its end (or failure) through `outcome`, so the
// pool can race it against its time limit.
QCoro::Task<> driveSoundEffect(std::shared_ptr<AudioSoundEffectPlayer> player, QString path, double rate,
                               double volume, core::Completer<void> outcome)
{
    try {
        auto playing = player->play(path, rate, volume);
        co_await std::move(playing);
        outcome.complete();
    } catch (...) {
        // Nobody awaits this detached task, so the exception travels through the outcome instead
        // of being thrown.
        outcome.fail(std::current_exception());
    }
}

// Settles the completer that all waiters for the asset share, with either the path or the loader's
// exception.
QCoro::Task<> driveAssetLoad(SoundEffectPool::AssetLoader loader, QString asset, core::Completer<QString> result)
{
    try {
        auto loading = loader(asset);
        QString path = co_await std::move(loading);
        result.complete(path);
    } catch (...) {
        result.fail(std::current_exception());
    }
}

} // namespace

// ---- one player -------------------------------------------------------------------

AudioSoundEffectPlayer::AudioSoundEffectPlayer(std::unique_ptr<AudioPlayer> player) : m_player(std::move(player)) {}

AudioSoundEffectPlayer::~AudioSoundEffectPlayer() = default;

// Returns when the sound has ended, not when it starts. A disposal on the way makes it return
// quietly; a load or playback error is thrown to the caller.
QCoro::Task<> AudioSoundEffectPlayer::play(QString path, double rate, double volume)
{
    // Keeps the object alive across the waits, even if the pool drops its slot meanwhile.
    auto self = shared_from_this();
    if (m_disposed) co_return;
    core::Completer<void> completion;
    // Also kept as a member so that dispose() can end the wait below.
    m_completion = completion;
    // Tells overlapping calls apart: if call 1 finishes after call 2 has begun, it sees 1 against
    // 2 and leaves the newer call's handlers in place.
    const quint64 generation = ++m_playGeneration;
    m_player->setCompletedHandler([completion]() mutable { completion.complete(); });
    m_player->setErrorHandler([completion](const QString &message) mutable { completion.fail(soundEffectError(message)); });

    std::exception_ptr error;
    try {
        if (path != m_currentPath) {
            // Cleared before loading, so a failed load leaves no path behind and the next play of
            // that file loads it again.
            m_currentPath.clear();
            auto loading = m_player->setSource(path);
            co_await std::move(loading);
            if (!m_disposed) m_currentPath = path;
        }
        // A disposal between the steps ends the sound before it starts.
        if (!m_disposed) m_player->setVolume(volume);
        if (!m_disposed) m_player->setPlaybackRate(rate);
        if (!m_disposed) m_player->seekToStart();
        if (!m_disposed) {
            m_player->play();
            co_await completion;
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (!m_disposed && generation == m_playGeneration) {
        // Still this call's signal (a newer call replaces it otherwise).
        m_player->setCompletedHandler({});
        m_player->setErrorHandler({});
        m_completion.reset();
    }
    // An error caused by the disposal itself is swallowed.
    if (error && !m_disposed) std::rethrow_exception(error);
}

// The first call does the work; later or simultaneous calls wait for the same operation and get
// the same result, including a failure.
QCoro::Task<> AudioSoundEffectPlayer::dispose()
{
    auto self = shared_from_this();
    if (!m_disposeOperation) {
        m_disposed = true;
        core::Completer<void> operation;
        m_disposeOperation = operation;
        if (m_completion) {
            auto waiting = *m_completion;
            m_completion.reset();
            // Without this a play() waiting for the end of its sound would never return, since the
            // handlers are removed next.
            waiting.complete();
        }
        m_player->setCompletedHandler({});
        m_player->setErrorHandler({});
        try {
            auto disposing = m_player->dispose();
            co_await std::move(disposing);
            operation.complete();
        } catch (...) {
            operation.fail(std::current_exception());
        }
    }
    auto operation = *m_disposeOperation;
    co_await operation;
}

// ---- the pool ---------------------------------------------------------------------

std::shared_ptr<SoundEffectPool> SoundEffectPool::create(Options options)
{
    return std::shared_ptr<SoundEffectPool>(new SoundEffectPool(std::move(options)));
}

SoundEffectPool::SoundEffectPool(Options options) : m_options(std::move(options))
{
    if (!m_options.playerFactory)
        m_options.playerFactory = [] { return std::make_shared<AudioSoundEffectPlayer>(AudioPlayer::create()); };
    if (!m_options.assetLoader) m_options.assetLoader = &loadCachedSoundAsset;
}

int SoundEffectPool::busyCount() const
{
    return int(std::count_if(m_slots.begin(), m_slots.end(), [](const auto &slot) { return slot->busy; }));
}

bool SoundEffectPool::isCoolingDown(const QString &asset) const
{
    const auto it = m_cooldownUntil.constFind(asset);
    // Expired entries stay in the map but no longer count; the next failure overwrites them.
    return it != m_cooldownUntil.constEnd() && *it > core::Clock::instance().monotonicMs();
}

// Prefers an idle player holding this asset, then any idle one, then a new one while below the
// limit; null means all are taken. With idle players holding a and b, asking for b reuses the
// second, while asking for c takes the first and makes it load.
std::shared_ptr<SoundEffectPool::Slot> SoundEffectPool::takeSlot(const QString &asset)
{
    // A player that already holds the file does not load it again.
    for (const auto &slot : m_slots)
        if (slot->idle() && slot->asset == asset) return slot;
    for (const auto &slot : m_slots)
        if (slot->idle()) return slot;
    if (m_slots.size() >= m_options.maxPlayers) return nullptr;
    auto slot = std::make_shared<Slot>();
    slot->player = m_options.playerFactory();
    m_slots.append(slot);
    return slot;
}

core::Completer<QString> SoundEffectPool::assetPath(const QString &asset)
{
    const auto it = m_assetPaths.constFind(asset);
    if (it != m_assetPaths.constEnd()) return *it;
    core::Completer<QString> result;
    // Inserted before the load starts, so a second request finds this completer and waits on it
    // instead of loading again.
    m_assetPaths.insert(asset, result);
    core::spawnDetached(driveAssetLoad(m_options.assetLoader, asset, result), QStringLiteral("SoundEffectPool.asset"));
    return result;
}

// Waits until the sound has ended or failed. Failures are logged and never thrown for playback,
// and a sound that finds no free player is skipped.
QCoro::Task<> SoundEffectPool::play(QString asset, double volume, double playbackRate)
{
    auto self = shared_from_this();
    // Written as a negation so that a NaN volume is refused along with zero and negative ones.
    if (m_disposed || !(volume > 0)) co_return;
    if (isCoolingDown(asset)) co_return;
    const auto slot = takeSlot(asset);
    if (!slot) co_return; // every player busy: dropped, never queued
    // Claimed before the first wait; otherwise another play() could take the same slot while the
    // path is loading.
    slot->busy = true;
    slot->asset = asset;

    QString error;
    bool failed = false;
    try {
        const auto pending = assetPath(asset);
        const QString path = co_await pending;
        if (m_disposed) {
            slot->busy = false;
            co_return;
        }
        // A rate of 3.0 becomes 2.0 and 0.1 becomes 0.5. NaN and infinity fall back to 1.0, as
        // clamping would let NaN through.
        const double rate = std::isfinite(playbackRate) ? std::clamp(playbackRate, 0.5, 2.0) : 1.0;
        const double level = std::clamp(volume, 0.0, 1.0);
        core::Completer<void> outcome;
        core::spawnDetached(driveSoundEffect(slot->player, path, rate, level, outcome),
                            QStringLiteral("SoundEffectPool.play"));
        // A player that never reports an end would hold its slot forever; the timeout goes down
        // the same path as a playback error.
        core::TimerHandle limit = core::Scheduler::instance().after(m_options.playTimeoutMs, [outcome]() mutable {
            outcome.fail(soundEffectError(QStringLiteral("播放超时")));
        });
        co_await outcome;
    } catch (...) {
        failed = true;
        error = core::describeException(std::current_exception());
    }
    if (failed) {
        if (!m_disposed) recordFailure(asset, error);
        // Disposing the player also ends a driver task still waiting on it after a timeout. The
        // slot stays busy until this is over.
        auto disposing = disposeSlot(slot);
        const bool released = co_await std::move(disposing);
        // A player whose release failed stays in the list and still counts towards the limit.
        if (released) m_slots.removeOne(slot);
    }
    slot->busy = false;
}

// Resolves the paths one after another without taking a player. A failing asset gets its cooldown
// and the rest go on.
QCoro::Task<> SoundEffectPool::preload(QStringList assets)
{
    auto self = shared_from_this();
    assets.removeDuplicates();
    for (const QString &asset : std::as_const(assets)) {
        if (m_disposed) co_return;
        QString error;
        try {
            const auto pending = assetPath(asset);
            co_await pending;
            continue;
        } catch (...) {
            error = core::describeException(std::current_exception());
        }
        if (!m_disposed) recordFailure(asset, error);
    }
}

void SoundEffectPool::recordFailure(const QString &asset, const QString &error)
{
    // Forgets the failed completer, so the attempt after the cooldown runs the loader again
    // instead of repeating the old error.
    m_assetPaths.remove(asset);
    if (!isCoolingDown(asset))
        LogUtil::w(m_options.name + QStringLiteral("播放失败，暂时跳过该音效 asset=") + asset + QStringLiteral(", error=") +
                   error);
    // Each failure restarts the period. With a cooldown of 5000 ms, failures at 1000 and 1200 are
    // logged once and the asset is skipped until 6200.
    m_cooldownUntil.insert(asset, core::Clock::instance().monotonicMs() + m_options.failureCooldownMs);
}

// Tells whether the release succeeded instead of throwing. A failed play and disposeAll() may both
// ask for the same slot; the second waits for the first's result.
QCoro::Task<bool> SoundEffectPool::disposeSlot(std::shared_ptr<Slot> slot)
{
    auto self = shared_from_this();
    if (!slot->disposeOperation) {
        core::Completer<bool> operation;
        slot->disposeOperation = operation;
        bool released = true;
        QString error;
        try {
            auto disposing = slot->player->dispose();
            co_await std::move(disposing);
        } catch (...) {
            released = false;
            error = core::describeException(std::current_exception());
        }
        if (!released) LogUtil::w(m_options.name + QStringLiteral("播放器释放失败: ") + error);
        operation.complete(released);
    }
    const auto operation = *slot->disposeOperation;
    co_return co_await operation;
}

QCoro::Task<> SoundEffectPool::disposeAll()
{
    std::vector<QCoro::Task<bool>> running;
    // A copy, because a play() that is failing meanwhile may remove its slot from the member list
    // during the waits.
    const auto every = m_slots;
    // QCoro tasks start when called, so every release is under way before the first is awaited.
    for (const auto &slot : every) running.push_back(disposeSlot(slot));
    for (auto &task : running) co_await std::move(task);
    m_slots.clear();
    m_assetPaths.clear();
    m_cooldownUntil.clear();
}

QCoro::Task<> SoundEffectPool::dispose()
{
    auto self = shared_from_this();
    // Set before any wait, so new plays are refused and running ones stop at their next check.
    m_disposed = true;
    if (!m_disposeOperation) {
        core::Completer<void> operation;
        m_disposeOperation = operation;
        auto all = disposeAll();
        co_await std::move(all);
        operation.complete();
    }
    const auto operation = *m_disposeOperation;
    co_await operation;
}

// Copies an embedded sound to the temporary folder and returns that path, as the player opens
// local files. For "keys/A.wav" it reads ":/assets/keys/A.wav" and writes "/assets/keys/A.wav"
// below the folder. A ".." counts only as a whole path segment, so "a..b.wav" is accepted.
QCoro::Task<QString> loadCachedSoundAsset(QString asset)
{
    // The asset paths come from the app's own tables; anything leaving the folder is refused.
    if (asset.isEmpty() || asset.startsWith(QLatin1Char('/')) || asset.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        throw std::runtime_error("无效的音效路径");
    const QString source = QStringLiteral(":/assets/") + asset;
    const QString target = FileUtil::directoryPath(DirectoryType::temporary) + QStringLiteral("/assets/") + asset;
    QString error;
    // The worker writes to a local of this coroutine by reference, so the task must be awaited
    // before the error is read or the function left.
    auto copying = core::runInWorker([source, target, &error] {
        QFile from(source);
        if (!from.exists()) {
            error = QStringLiteral("音效文件不存在: ") + source;
            return;
        }
        const QFileInfo existing(target);
        // A copy of the same size is taken as already made and is not written again.
        if (existing.exists() && existing.size() == from.size()) return;
        QDir().mkpath(existing.absolutePath());
        // Writes to a temporary file and renames it on commit, so a copy that breaks off leaves no
        // half-written target.
        QSaveFile out(target);
        if (!from.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) || out.write(from.readAll()) != from.size() ||
            !out.commit())
            error = QStringLiteral("音效文件复制失败: ") + target;
    });
    co_await std::move(copying);
    if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
    co_return target;
}
