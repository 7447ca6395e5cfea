/*
 * Builds the set of functions through which the read-aloud session reaches speech, audio,
 * downloads and files in the running app. Two small adapters put the system speech and the
 * synthesis worker behind the session's interfaces, and defaults() fills the struct with lambdas
 * that create or call the real pieces. Nothing is created until the session calls an entry.
 */
#include "pages/book/speech/speech_session_services.h"

#include "core/async.h"
#include "core/worker_task.h"
#include "data/speech/kokoro_worker.h"
#include "data/speech/speech_api.h"
#include "data/speech/speech_download.h"
#include "data/speech/speech_download_service.h"
#include "pages/book/speech/speech_preview.h"
#include "utils/file_util.h"
#include "vrek_onnxruntime/speech_audio.h"

namespace {

// The asynchronous methods use m_speech through this while suspended, so the object must outlive
// each task it returns.
class AppSystemSpeech final : public ReadAloudSystemSpeech {
public:
    QCoro::Task<QList<SystemSpeechVoice>> voices() override { co_return co_await m_speech.voices(); }
    QCoro::Task<> select(SystemSpeechVoice voice, double speed) override { co_await m_speech.select(voice, speed); }
    QCoro::Task<> speak(QString text, std::function<bool()> stillWanted) override
    {
        co_await m_speech.speak(text, stillWanted);
    }
    QCoro::Task<> stop() override { co_await m_speech.stop(); }
    void reject(SystemSpeechVoice voice) override { m_speech.reject(voice); }

private:
    SystemSpeech m_speech;
};

// Each instance owns its own KokoroWorker, and the same lifetime rule holds: keep it until its
// tasks have completed.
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

} // namespace

// playbackPlayers is left empty here, which selects the standard player factory.
SpeechSessionServices SpeechSessionServices::defaults()
{
    SpeechSessionServices s;
    s.split = [](const QString &text, SpeechSplitOptions options) { return SpeechSentence::split(text, options); };
    s.systemSpeech = [] { return std::make_shared<AppSystemSpeech>(); };
    s.player = [] { return AudioPlayer::create(); };
    s.synthesizer = [] { return std::make_unique<WorkerSynthesizer>(); };
    s.api = [] { return std::make_shared<SpeechApi>(); };
    s.acquireDownload = [](std::shared_ptr<SpeechApi> api, qint64 userId, qint64 generation) {
        return SpeechDownloadService::instance().acquire(std::move(api), userId, generation);
    };
    s.fetchPreview = [](QString url, std::function<bool()> stillWanted) {
        return SpeechPreview::fetch(std::move(url), std::move(stillWanted));
    };
    s.normalize = [](QByteArray bytes) -> QCoro::Task<QByteArray> {
        // The worker closure and the coroutine share ownership of the result, so the worker still
        // has a valid place to write if the coroutine is destroyed first.
        auto result = std::make_shared<QByteArray>();
        co_await core::runInWorker([bytes, result] { *result = vrek::SpeechAudio::normalize(bytes); });
        QByteArray out = *result;
        co_return out;
    };
    // No recording is built in, so every speaker id gets the empty result.
    s.bundledPreview = [](qint64) { return QByteArray(); };
    s.temporaryDirectory = [] { return FileUtil::directoryPath(DirectoryType::temporary); };
    return s;
}
