// The back-to-back PCM queue: the bytes a sink pulls across buffer boundaries and the
// buffers reported as played; the player on a machine without an output device.

#include "platform/audio/pcm_queue_player.h"

#include "virtual_time.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include <gtest/gtest.h>

namespace {

TEST(PcmQueue, HandsBuffersOverBackToBackAndReportsEachOnceWhollyPlayed)
{
    PcmQueue queue;
    queue.enqueue(QByteArray("aaaa"), 1);
    queue.enqueue(QByteArray(), 99); // nothing to play: never reported
    queue.enqueue(QByteArray("bbbbbb"), 2);
    queue.enqueue(QByteArray("cc"), 3);
    EXPECT_EQ(queue.bytesQueued(), 12);

    // The sink pulls in chunks that straddle the buffers: no byte is lost or repeated.
    QByteArray pulled;
    for (const int chunk : {3, 5, 1, 10}) {
        char out[16] = {};
        const qint64 n = queue.read(out, chunk);
        pulled.append(out, int(n));
    }
    EXPECT_EQ(pulled, QByteArray("aaaabbbbbbcc"));
    EXPECT_EQ(queue.bytesQueued(), 0);

    struct Step {
        qint64 played;
        std::deque<quint64> expected;
    };
    const Step steps[] = {{3, {}}, {4, {1}}, {9, {}}, {12, {2, 3}}, {40, {}}};
    for (const Step &step : steps) EXPECT_EQ(queue.markPlayed(step.played), step.expected) << step.played;
    EXPECT_TRUE(queue.isDrained());

    // Played counts beyond what was handed over do not finish a buffer early.
    queue.enqueue(QByteArray("dddd"), 4);
    EXPECT_EQ(queue.markPlayed(100), std::deque<quint64>());
    char out[2];
    queue.read(out, 2);
    queue.clear();
    EXPECT_TRUE(queue.isDrained());
    EXPECT_EQ(queue.bytesQueued(), 0);
    queue.enqueue(QByteArray("ee"), 5);
    EXPECT_EQ(queue.readOffset(), 16);
    char e[4];
    EXPECT_EQ(queue.read(e, 4), 2);
    EXPECT_EQ(queue.markPlayed(18), std::deque<quint64>{5});
}

TEST(PcmQueuePlayer, WithoutAnOutputDeviceReportsItAndPlaysNothing)
{
    if (!QMediaDevices::defaultAudioOutput().isNull()) GTEST_SKIP() << "this machine has an audio output";
    auto vt = testenv::VirtualTime::install();
    PcmQueuePlayer player(22050);
    QStringList errors;
    QList<quint64> played;
    player.setErrorHandler([&](const QString &message) { errors << message; });
    player.setPlayedHandler([&](quint64 tag) { played << tag; });
    player.enqueue(QByteArray(4410, '\0'), 7);
    vt->advance(1000);
    EXPECT_EQ(errors, QStringList{QStringLiteral("音频输出不可用")});
    EXPECT_TRUE(played.isEmpty());
    EXPECT_FALSE(player.isPlaying());
}

} // namespace
