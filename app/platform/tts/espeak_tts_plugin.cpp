/*
 * Speaks a text by having the host render it to samples over a method channel, writing them to a
 * temporary WAV file and playing that through an AudioPlayer. speak() starts run() detached; the
 * outcome reaches listeners through the notify calls. speak(), run(), stop() and the player's
 * handlers share one State: the utterance number tells a run that it has been overtaken, active
 * says whether a text is under way, and owner turns null when the plugin is destroyed.
 */
#include "platform/tts/espeak_tts_plugin.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/host_channel.h"
#include "utils/file_util.h"

#include <QFile>
#include <QTemporaryFile>
#include <QtEndian>

#include <cmath>

namespace {

const QString kEspeakTtsChannel = QStringLiteral("com.sorvantine.app/system_speech");

// Rethrows the error to learn its type. A PlatformException gives its own message; another
// exception, or a null pointer, gives the general text.
QString espeakTtsFailureText(std::exception_ptr error)
{
    try {
        if (error) std::rethrow_exception(error);
    } catch (const core::PlatformException &platform) {
        return platform.message();
    } catch (...) {
    }
    return QStringLiteral("系统朗读失败");
}

} // namespace

// Held by shared pointer because a detached run() may still be waiting when the plugin goes; it
// then finds owner null and stops.
struct EspeakTtsPlugin::State {
    AudioPlayer::Factory players;
    QString directory;
    QString identifier;
    double volume = 1.0;
    double rate = 0.5;
    std::unique_ptr<AudioPlayer> player;
    quint64 utterance = 0; // the text being spoken; a stop or a newer text moves it on
    bool active = false;
    QString file;
    core::MethodChannel channel{kEspeakTtsChannel};
    EspeakTtsPlugin *owner = nullptr;

    void removeFile()
    {
        if (!file.isEmpty()) QFile::remove(file);
        file.clear();
    }
};

EspeakTtsPlugin::EspeakTtsPlugin(AudioPlayer::Factory players, QString directory) : m_state(std::make_shared<State>())
{
    m_state->players = players ? std::move(players) : AudioPlayer::Factory([] { return AudioPlayer::create(); });
    m_state->directory = std::move(directory);
    m_state->owner = this;
}

EspeakTtsPlugin::~EspeakTtsPlugin()
{
    // Set first, together with the new number, so a run that resumes later sees it is stale. The
    // handlers are emptied before stop() so that it cannot report to a dying plugin.
    m_state->owner = nullptr;
    ++m_state->utterance;
    if (m_state->player) {
        m_state->player->setCompletedHandler({});
        m_state->player->setErrorHandler({});
        m_state->player->stop();
        auto disposing = m_state->player->dispose();
        core::spawnDetached(std::move(disposing), QStringLiteral("EspeakTtsPlugin.dispose"));
    }
    m_state->removeFile();
}

// Puts a 44-byte header before 16-bit mono samples. For 5 bytes at 22050 Hz the odd byte is
// dropped: dataSize is 4, the RIFF size 40 and the byte rate 44100.
QByteArray EspeakTtsPlugin::wav(const QByteArray &pcm, int sampleRate)
{
    QByteArray out(44, '\0');
    char *head = out.data();
    const quint32 dataSize = quint32(pcm.size() & ~qsizetype(1));
    memcpy(head, "RIFF", 4);
    qToLittleEndian<quint32>(36 + dataSize, head + 4);
    memcpy(head + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, head + 16);
    qToLittleEndian<quint16>(1, head + 20);                       // PCM
    qToLittleEndian<quint16>(1, head + 22);                       // mono
    qToLittleEndian<quint32>(quint32(sampleRate), head + 24);
    qToLittleEndian<quint32>(quint32(sampleRate) * 2, head + 28); // byte rate
    qToLittleEndian<quint16>(2, head + 32);                       // block align
    qToLittleEndian<quint16>(16, head + 34);                      // bits per sample
    memcpy(head + 36, "data", 4);
    qToLittleEndian<quint32>(dataSize, head + 40);
    out.reserve(44 + qsizetype(dataSize));
    // The host hands the samples over in the machine's order; WAV is little-endian.
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        out.append(pcm.constData(), dataSize);
    } else {
        for (qsizetype i = 0; i + 1 < qsizetype(dataSize); i += 2) {
            const qint16 sample = *reinterpret_cast<const qint16 *>(pcm.constData() + i);
            char le[2];
            qToLittleEndian<qint16>(sample, le);
            out.append(le, 2);
        }
    }
    return out;
}

QCoro::Task<QVariant> EspeakTtsPlugin::setVoice(QVariantMap voice)
{
    const QString identifier = voice.value(QStringLiteral("identifier")).toString();
    if (identifier.isEmpty()) co_return QVariant(false);
    m_state->identifier = identifier;
    co_return QVariant(true);
}

QCoro::Task<> EspeakTtsPlugin::setVolume(double volume)
{
    // std::clamp would let NaN through, hence the finite check first; 1.5 becomes 1.0.
    m_state->volume = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 1.0;
    co_return;
}

QCoro::Task<> EspeakTtsPlugin::setSpeechRate(double rate)
{
    m_state->rate = std::isfinite(rate) ? std::clamp(rate, 0.1, 1.0) : 0.5;
    co_return;
}

// True means only that the text was taken on; a failure in rendering or playing comes later
// through notifyError().
QCoro::Task<QVariant> EspeakTtsPlugin::speak(QString text)
{
    auto state = m_state;
    if (state->identifier.isEmpty()) co_return QVariant(false);
    if (state->active) {
        // A newer text replaces the one under way without a callback for the old one.
        if (state->player) state->player->stop();
        state->removeFile();
    }
    // Example: run 1 is waiting for the host when a second text makes the number 2; run 1 resumes,
    // finds 1 is not 2 and ends without a callback.
    const quint64 utterance = ++state->utterance;
    state->active = true;
    auto running = run(state, utterance, text);
    core::spawnDetached(std::move(running), QStringLiteral("EspeakTtsPlugin.speak"));
    co_return QVariant(true);
}

QCoro::Task<> EspeakTtsPlugin::run(std::shared_ptr<State> state, quint64 utterance, QString text)
{
    // Checked again after each co_await, as a stop, a newer text or the destructor may have run
    // meanwhile.
    auto current = [state, utterance] { return state->owner && state->utterance == utterance; };
    auto fail = [state, current](const QString &message) {
        if (!current()) return;
        state->active = false;
        state->removeFile();
        state->owner->notifyError(message);
    };
    try {
        QVariantMap arguments;
        arguments.insert(QStringLiteral("identifier"), state->identifier);
        arguments.insert(QStringLiteral("rate"), state->rate);
        arguments.insert(QStringLiteral("volume"), state->volume);
        arguments.insert(QStringLiteral("text"), text);
        auto call = state->channel.invokeMethod(QStringLiteral("synthesize"), arguments);
        const QVariant reply = co_await std::move(call);
        if (!current()) co_return;
        const QVariantMap answer = reply.toMap();
        // A reply that is not a map, or lacks the key, gives 0 here, which ends in the failure
        // below.
        const int sampleRate = answer.value(QStringLiteral("sampleRate")).toInt();
        const QByteArray pcm = answer.value(QStringLiteral("pcm")).toByteArray();
        // An empty rendering of a text is a voice that does not speak (the session only
        // speaks sentences with something readable in them).
        if (sampleRate <= 0 || pcm.size() < 2) {
            fail(QStringLiteral("系统朗读没有返回音频"));
            co_return;
        }

        const QString directory = state->directory.isEmpty() ? FileUtil::directoryPath(DirectoryType::temporary)
                                                             : state->directory;
        QTemporaryFile file(directory + QStringLiteral("/vrek-speech-XXXXXX.wav")); // owner-only
        // The player opens the file by path after this object is gone, so deletion passes to
        // removeFile(), or to file.remove() when writing fails.
        file.setAutoRemove(false);
        const QByteArray bytes = wav(pcm, sampleRate);
        if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()) {
            file.remove();
            fail(QStringLiteral("无法写入朗读音频"));
            co_return;
        }
        const QString path = file.fileName();
        file.close();
        state->removeFile();
        state->file = path;

        if (!state->player) {
            state->player = state->players();
            // State owns the player, so a shared pointer in its handlers would form a cycle and
            // keep both alive.
            std::weak_ptr<State> weak = state;
            state->player->setCompletedHandler([weak] {
                core::Scheduler::instance().post([weak] {
                    auto s = weak.lock();
                    if (!s || !s->owner || !s->active) return;
                    // active goes false before the callback, so a listener that calls speak() from
                    // it starts a fresh text instead of replacing a running one.
                    s->active = false;
                    s->removeFile();
                    s->owner->notifyCompleted();
                });
            });
            state->player->setErrorHandler([weak](const QString &message) {
                core::Scheduler::instance().post([weak, message] {
                    auto s = weak.lock();
                    if (!s || !s->owner || !s->active) return;
                    s->active = false;
                    s->removeFile();
                    s->owner->notifyError(message);
                });
            });
        }
        auto loading = state->player->setSource(path);
        co_await std::move(loading);
        if (!current()) co_return;
        // The chosen volume already went out with the synthesize request, so the player stays at
        // full scale and does not apply it again.
        state->player->setVolume(1.0);
        state->player->play();
        state->owner->notifyStarted();
    } catch (...) {
        fail(espeakTtsFailureText(std::current_exception()));
    }
}

QCoro::Task<> EspeakTtsPlugin::stop()
{
    auto state = m_state;
    if (!state->active) co_return;
    // The new number makes a waiting run() stale. Local state is settled and listeners are told
    // before the host is asked, so nothing here depends on its answer.
    ++state->utterance;
    state->active = false;
    if (state->player) state->player->stop();
    state->removeFile();
    state->owner->notifyCancelled();
    try {
        auto call = state->channel.invokeMethod(QStringLiteral("stopSynthesis"));
        co_await std::move(call);
    } catch (...) {
        // Nothing is under way on the host, or it has no handler: the text is stopped here.
    }
}
