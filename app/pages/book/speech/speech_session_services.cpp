#include "pages/book/speech/speech_session_services.h"

#include "core/async.h"
#include "core/worker_task.h"
#include "data/speech/kokoro_worker.h"
#include "data/speech/speech_api.h"
#include "data/speech/speech_download.h"
#include "data/speech/speech_download_service.h"
#include "pages/book/speech/speech_preview.h"
#include "platform/audio/audio_player.h"
#include "utils/file_util.h"
#include "vrek_onnxruntime/speech_audio.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace {

bool endsSentence(QChar c)
{
    static const QString marks = QStringLiteral("。！？!?；;…\n");
    return marks.contains(c);
}

bool closesSentence(QChar c)
{
    static const QString closers = QStringLiteral("”’」』）)】》\"'");
    return closers.contains(c);
}

// No system voice is reachable from this build: the session opens without them and says so.
class NoSystemSpeech final : public ReadAloudSystemSpeech {
public:
    QCoro::Task<QList<ReadAloudSystemVoice>> voices() override
    {
        throw StateError(QStringLiteral("系统语音暂不可用"));
        co_return QList<ReadAloudSystemVoice>();
    }
    QCoro::Task<> select(ReadAloudSystemVoice, double) override
    {
        throw SystemVoiceUnavailable(QStringLiteral("系统语音暂不可用，可手动选择Sorvantine音色"));
        co_return;
    }
    QCoro::Task<> speak(QString, std::function<bool()>) override
    {
        throw SystemVoiceUnavailable(QStringLiteral("系统语音暂不可用，可手动选择Sorvantine音色"));
        co_return;
    }
    QCoro::Task<> stop() override { co_return; }
    void reject(ReadAloudSystemVoice) override {}
};

class WorkerSynthesizer final : public ReadAloudSynthesizer {
public:
    QCoro::Task<QByteArray> synthesize(QString directory, QString text, int speakerId, double speed) override
    {
        co_return co_await m_worker.synthesize(directory, text, speakerId, speed);
    }
    QCoro::Task<> warmUp(QString directory) override { co_await m_worker.warmUp(directory); }
    QCoro::Task<> close() override { co_await m_worker.close(); }

private:
    KokoroWorker m_worker;
};

// Plays the sentences one after another through one player: each sentence's audio is made
// when the one before it has ended.
class SequentialPlayback final : public ReadAloudPlayback, public std::enable_shared_from_this<SequentialPlayback> {
public:
    SequentialPlayback(QString directory, int count, int startIndex, ReadAloudPlaybackCallbacks callbacks)
        : m_folder(directory + QStringLiteral("/vrek-speech-buffer-") +
                   QUuid::createUuid().toString(QUuid::Id128)),
          m_count(count), m_start(startIndex), m_callbacks(std::move(callbacks)), m_player(AudioPlayer::create())
    {
        m_player->setCompletedHandler([this] { endWait({}); });
        m_player->setErrorHandler([this](const QString &error) {
            endWait(std::make_exception_ptr(StateError(error.isEmpty() ? QStringLiteral("离线音频播放失败") : error)));
        });
    }

    QCoro::Task<> play() override
    {
        auto self = shared_from_this();
        if (!QDir().mkpath(m_folder)) throw StateError(QStringLiteral("无法创建朗读缓存目录"));
        for (int i = m_start; i < m_count; ++i) {
            if (m_cancelled || !m_callbacks.isActive()) co_return;
            m_callbacks.onWaiting(i);
            const QByteArray bytes = co_await m_callbacks.load(i);
            if (m_cancelled || !m_callbacks.isActive()) co_return;
            const QString path = m_folder + QLatin1Char('/') + QString::number(i) + QStringLiteral(".wav");
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
                throw StateError(QStringLiteral("离线音频写入失败，请检查可用空间"));
            file.close();
            co_await m_player->setSource(path);
            if (m_cancelled) co_return;
            m_wait.emplace();
            auto wait = *m_wait;
            m_callbacks.onPlaying(i);
            m_player->play();
            std::exception_ptr failure;
            try {
                co_await wait;
            } catch (...) {
                failure = std::current_exception();
            }
            QFile::remove(path);
            if (failure) std::rethrow_exception(failure);
        }
    }
    void cancel() override
    {
        m_cancelled = true;
        endWait({});
    }
    QCoro::Task<> stop() override
    {
        auto self = shared_from_this();
        cancel();
        m_player->setCompletedHandler({});
        m_player->setErrorHandler({});
        m_player->stop();
        co_await m_player->dispose();
        QDir(m_folder).removeRecursively();
    }

private:
    void endWait(std::exception_ptr error)
    {
        if (!m_wait) return;
        auto wait = *m_wait;
        m_wait.reset();
        if (error) wait.fail(error);
        else wait.complete();
    }

    QString m_folder;
    int m_count;
    int m_start;
    ReadAloudPlaybackCallbacks m_callbacks;
    std::unique_ptr<AudioPlayer> m_player;
    std::optional<core::Completer<void>> m_wait;
    bool m_cancelled = false;
};

} // namespace

QList<ReadAloudSentence> splitReadAloudSentences(const QString &text, bool offline, int resumeOffset)
{
    Q_UNUSED(offline);
    QList<ReadAloudSentence> sentences;
    auto add = [&](int from, int to) {
        while (from < to && text.at(from).isSpace()) ++from;
        while (to > from && text.at(to - 1).isSpace()) --to;
        if (to > from) sentences.append({text.mid(from, to - from), from, to});
    };
    const int n = int(text.size());
    int begin = 0;
    int i = 0;
    while (i < n) {
        if (resumeOffset > begin && i == resumeOffset) {
            add(begin, i);
            begin = i;
        }
        if (endsSentence(text.at(i))) {
            int end = i + 1;
            while (end < n && (endsSentence(text.at(end)) || closesSentence(text.at(end))) &&
                   !(resumeOffset > begin && end == resumeOffset))
                ++end;
            add(begin, end);
            begin = end;
            i = end;
            continue;
        }
        ++i;
    }
    add(begin, n);
    return sentences;
}

SpeechSessionServices SpeechSessionServices::defaults()
{
    SpeechSessionServices s;
    s.split = splitReadAloudSentences;
    s.systemSpeech = [] { return std::make_shared<NoSystemSpeech>(); };
    s.player = [] { return AudioPlayer::create(); };
    s.synthesizer = [] { return std::make_unique<WorkerSynthesizer>(); };
    s.playback = [](QString directory, int count, int startIndex, ReadAloudPlaybackCallbacks callbacks) {
        return std::make_shared<SequentialPlayback>(directory, count, startIndex, std::move(callbacks));
    };
    s.api = [] { return std::make_shared<SpeechApi>(); };
    s.acquireDownload = [](std::shared_ptr<SpeechApi> api, qint64 userId, qint64 generation) {
        return SpeechDownloadService::instance().acquire(std::move(api), userId, generation);
    };
    s.fetchPreview = [](QString url, std::function<bool()> stillWanted) {
        return SpeechPreview::fetch(std::move(url), std::move(stillWanted));
    };
    s.normalize = [](QByteArray bytes) -> QCoro::Task<QByteArray> {
        auto result = std::make_shared<QByteArray>();
        co_await core::runInWorker([bytes, result] { *result = vrek::SpeechAudio::normalize(bytes); });
        co_return *result;
    };
    s.bundledPreview = [](qint64) { return QByteArray(); };
    s.temporaryDirectory = [] { return FileUtil::directoryPath(DirectoryType::temporary); };
    return s;
}
