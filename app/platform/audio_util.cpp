/*
 * Sends alert sounds to a replacement player when one is set, otherwise to one pool created on
 * first need. Both sit in a single process-wide state, which the singleton reset swaps for an
 * empty one.
 */
#include "platform/audio_util.h"

#include "core/async.h"
#include "core/singletons.h"
#include "platform/audio/sound_effect_pool.h"

namespace {

struct AudioUtilState {
    AudioUtil::Player player;
    std::shared_ptr<SoundEffectPool> pool;
};

AudioUtilState &audioUtilState()
{
    static AudioUtilState state;
    static const bool registered = core::registerSingletonReset([] { audioUtilState() = AudioUtilState(); });
    Q_UNUSED(registered);
    return state;
}

} // namespace

std::shared_ptr<SoundEffectPool> AudioUtil::pool()
{
    auto &state = audioUtilState();
    if (!state.pool) state.pool = SoundEffectPool::create(SoundEffectPool::Options::named(QStringLiteral("提示音效"), 3));
    return state.pool;
}

void AudioUtil::play(const QString &asset)
{
    if (const auto &player = audioUtilState().player) return player(asset);
    core::spawnDetached(pool()->play(asset, 1.0, 1.0), QStringLiteral("AudioUtil.play"));
}

QCoro::Task<> AudioUtil::shutdown()
{
    // Creates the pool if nothing has played yet. The disposed pool stays in the state, so later
    // plays reach it and stay silent.
    auto current = pool();
    auto disposing = current->dispose();
    co_await std::move(disposing);
}

void AudioUtil::setPlayer(Player player)
{
    audioUtilState().player = std::move(player);
}
