// The Qt player on this machine's real media stack (GStreamer). Without a sound card
// GStreamer still runs the stream to its end, so the test needs no device.

#include "platform/audio/qt_audio_player.h"

#include "await.h"
#include "test_env.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A mono 16-bit WAV of a quiet tone, `ms` long.
QString writeToneWav(const QString &path, int ms)
{
    const int rate = 22050;
    const int frames = rate * ms / 1000;
    QByteArray data;
    for (int i = 0; i < frames; ++i) {
        const qint16 sample = qint16(3000 * std::sin(2 * M_PI * 440 * i / rate));
        data.append(char(sample & 0xff)).append(char((sample >> 8) & 0xff));
    }
    auto le32 = [](quint32 v) { QByteArray b(4, 0); qToLittleEndian(v, b.data()); return b; };
    auto le16 = [](quint16 v) { QByteArray b(2, 0); qToLittleEndian(v, b.data()); return b; };
    QByteArray wav = "RIFF" + le32(36 + data.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(rate) +
                     le32(rate * 2) + le16(2) + le16(16) + "data" + le32(data.size()) + data;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size()) return {};
    return path;
}

TEST(QtAudioPlayer, PlaysToItsEndWhileAnotherPlayerLoads)
{
    const QString first = writeToneWav(testenv::testRoot() + QStringLiteral("/tone300.wav"), 300);
    const QString second = writeToneWav(testenv::testRoot() + QStringLiteral("/tone100.wav"), 100);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());

    QtAudioPlayer player;
    bool completed = false;
    QString error;
    player.setCompletedHandler([&] { completed = true; });
    player.setErrorHandler([&](const QString &message) { error = message; });
    testenv::await(player.setSource(first));
    EXPECT_NEAR(double(player.durationMs()), 300.0, 30.0);
    player.setVolume(0.2);
    player.setPlaybackRate(1.0);
    player.seekToStart();
    QElapsedTimer played;
    played.start();
    player.play();

    // A second player loads its file meanwhile; the first sound goes on.
    QtAudioPlayer next;
    testenv::await(next.setSource(second));
    ASSERT_TRUE(testenv::waitUntil([&] { return completed || !error.isEmpty(); }, 10000));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(completed);
    EXPECT_GE(played.elapsed(), 250) << "ended early: cut off";

    // A file that is no audio fails its load with a message; disposal is final and quiet.
    QFile junk(testenv::testRoot() + QStringLiteral("/junk.wav"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a sound at all");
    junk.close();
    EXPECT_THROW(testenv::await(next.setSource(junk.fileName())), std::runtime_error);
    testenv::await(player.dispose());
    testenv::await(player.dispose());
    player.play();
    EXPECT_EQ(player.durationMs(), 0);
}

} // namespace
