#pragma once

// A platform audio player for tests: a sound lasts as long as its WAV file says, in
// virtual time (the scheduler in place). Loads and playbacks can be scripted to fail,
// and sounds can be made never to end. Every player made while installed writes to one
// shared log.

#include "core/clock.h"
#include "platform/audio/audio_player.h"

#include <QFile>
#include <QtEndian>
#include <QList>
#include <QStringList>

#include <memory>
#include <stdexcept>

struct FakeAudioLog {
    struct Play {
        QString path;
        double volume = 0;
        double rate = 0;
    };
    QList<Play> plays;
    QStringList loads;
    int created = 0;
    int disposed = 0;
    int playing = 0;
    // A path ending in one of these fails to load / fails right after it starts.
    QStringList failLoadSuffixes;
    QStringList failPlaySuffixes;
    bool neverEnd = false;

    QStringList playedFiles() const
    {
        QStringList out;
        for (const auto &play : plays) out.append(play.path.section(QLatin1Char('/'), -1));
        return out;
    }
    static bool matches(const QStringList &suffixes, const QString &path)
    {
        for (const auto &suffix : suffixes)
            if (path.endsWith(suffix)) return true;
        return false;
    }
};

class FakeAudioPlayer final : public AudioPlayer {
public:
    explicit FakeAudioPlayer(std::shared_ptr<FakeAudioLog> log) : m_log(std::move(log)) { ++m_log->created; }

    // Makes every AudioPlayer::create() a fake writing to the returned log.
    static std::shared_ptr<FakeAudioLog> install()
    {
        auto log = std::make_shared<FakeAudioLog>();
        AudioPlayer::setFactory([log] { return std::make_unique<FakeAudioPlayer>(log); });
        return log;
    }

    // Length of a 16-bit PCM WAV from its header; 0 for anything else.
    static qint64 wavDurationMs(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return 0;
        const QByteArray head = file.read(4096);
        if (head.size() < 44 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE") return 0;
        qint64 byteRate = 0;
        for (int at = 12; at + 8 <= head.size();) {
            const QByteArray id = head.mid(at, 4);
            const quint32 size = qFromLittleEndian<quint32>(head.constData() + at + 4);
            if (id == "fmt " && at + 20 <= head.size()) byteRate = qFromLittleEndian<quint32>(head.constData() + at + 16);
            if (id == "data") return byteRate > 0 ? qint64(size) * 1000 / byteRate : 0;
            at += 8 + int(size) + int(size & 1);
        }
        return 0;
    }

    QCoro::Task<> setSource(QString path) override
    {
        if (m_disposed) throw std::runtime_error("disposed");
        m_log->loads.append(path);
        m_path.clear();
        if (FakeAudioLog::matches(m_log->failLoadSuffixes, path) || !QFile::exists(path))
            throw std::runtime_error("fake load failure");
        m_path = path;
        m_duration = wavDurationMs(path);
        co_return;
    }
    qint64 durationMs() const override { return m_duration; }
    void setVolume(double volume) override { m_volume = volume; }
    void setPlaybackRate(double rate) override { m_rate = rate; }
    void seekToStart() override {}
    void play() override
    {
        endPlaying();
        m_log->plays.append({m_path, m_volume, m_rate});
        m_playing = true;
        ++m_log->playing;
        if (FakeAudioLog::matches(m_log->failPlaySuffixes, m_path)) {
            m_timer = core::Scheduler::instance().after(0, [this] {
                endPlaying();
                notifyError(QStringLiteral("fake playback failure"));
            });
            return;
        }
        if (m_log->neverEnd) return;
        m_timer = core::Scheduler::instance().after(qint64(m_duration / m_rate), [this] {
            endPlaying();
            notifyCompleted();
        });
    }
    void stop() override { endPlaying(); }
    QCoro::Task<> dispose() override
    {
        if (!m_disposed) {
            m_disposed = true;
            endPlaying();
            ++m_log->disposed;
        }
        co_return;
    }

private:
    void endPlaying()
    {
        m_timer.cancel();
        if (m_playing) --m_log->playing;
        m_playing = false;
    }

    std::shared_ptr<FakeAudioLog> m_log;
    QString m_path;
    qint64 m_duration = 0;
    double m_volume = 1;
    double m_rate = 1;
    bool m_playing = false;
    bool m_disposed = false;
    core::TimerHandle m_timer;
};
