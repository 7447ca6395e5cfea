#include "platform/audio_util.h"

#include "core/singletons.h"
#include "utils/log_util.h"

namespace {

AudioUtil::Player &audioUtilPlayerSlot()
{
    static AudioUtil::Player player;
    static const bool registered = core::registerSingletonReset([] { audioUtilPlayerSlot() = nullptr; });
    Q_UNUSED(registered);
    return player;
}

} // namespace

void AudioUtil::play(const QString &asset)
{
    if (const auto &player = audioUtilPlayerSlot()) return player(asset);
    LogUtil::i(QStringLiteral("音效暂不可用，未播放: ") + asset);
}

void AudioUtil::setPlayer(Player player)
{
    audioUtilPlayerSlot() = std::move(player);
}
