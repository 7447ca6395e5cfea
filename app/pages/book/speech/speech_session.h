#pragma once

// The read-aloud session of one editor pane: reads the pane's chapter sentence by
// sentence with a system voice or a voice of an installed voice package, marks the
// sentence being read in the editor, keeps the chosen voice and speed per user, and plays
// voice previews. At most one session exists (a static slot); opening another closes it.
//
// Every asynchronous step carries the run number it began with: every start, stop,
// preview and close takes a new number, and a continuation that finds a newer one gives
// up silently. Stops run their audio work one after another (the stop chain), warm-ups
// and syntheses run on the single worker one after another (the worker queue).

#include "core/async.h"
#include "event/event_bus.h"
#include "entity/speech/speech_entities.h"
#include "pages/book/bars/right_sidebar_logic.h"
#include "pages/book/editor/editor_change_notifier.h"
#include "data/speech/speech_offline_playback.h"
#include "data/speech/speech_synthesis_cache.h"
#include "pages/book/speech/speech_session_services.h"

#include <QList>
#include <QMetaObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AudioPlayer;
class RichTextEditingController;
class SpeechApi;
class SpeechDownload;

class SpeechSession final : public ReadAloudSession, public std::enable_shared_from_this<SpeechSession> {
    struct Private {};
    friend class SpeechSessionTestAccess;

public:
    static constexpr double kMinSpeed = 0.5;
    static constexpr double kMaxSpeed = 2.0;
    static constexpr qint64 kPreviewMaxBytes = 2 * 1024 * 1024;
    // Longer texts are split again on the frame after a key, not during it.
    static constexpr qsizetype kInlineSplitUnits = 100'000;
    static const QString kPreviewSentence;
    // The package whose previews ship with the application (none in this build).
    static const QString kBundledPreviewSha256;

    SpeechSession(Private, RichTextEditingController *controller, std::function<bool()> isValid);
    ~SpeechSession() override;

    // ---- opening ----
    static QCoro::Task<std::shared_ptr<SpeechSession>> open(RichTextEditingController *controller,
                                                            std::function<bool()> isValid);
    static std::shared_ptr<SpeechSession> retainedFor(const RichTextEditingController *controller);
    static std::shared_ptr<SpeechSession> current();
    // The source the side bar opens sessions from.
    static std::shared_ptr<SpeechSessionSource> source();

    static void setServicesForTesting(std::optional<SpeechSessionServices> services);
    static const SpeechSessionServices &services();

    static QString voiceKey(qint64 userId);
    static QString speedKey(qint64 userId);
    static QString systemVoiceId(const SystemSpeechVoice &voice);
    static QString localVoiceId(const SpeechPackageEntity &package, const SpeechVoiceEntity &voice);

    // ---- the side bar's view ----
    const RichTextEditingController *textController() const override { return controller; }
    bool isAuthorized() const override { return authorized(); }
    void setCloseCallback(std::function<void()> callback) override { onInvalidated = std::move(callback); }
    void closeSession() override;

    // ---- state ----
    bool authorized() const;
    QList<SpeechPackageEntity> packages() const;
    QString currentText() const;
    bool hasSelection() const { return !voiceId.isEmpty(); }
    bool isLocalVoice() const { return voiceId.startsWith(QStringLiteral("local:")); }

    // ---- reading ----
    QCoro::Task<> start(bool beginning = false, bool fromCursor = false);
    QCoro::Task<> pause();
    QCoro::Task<> stop(bool reset = true);
    QCoro::Task<> step(int delta);
    QCoro::Task<> setSpeed(double value);
    QCoro::Task<> selectSystem(SystemSpeechVoice voice);
    QCoro::Task<> selectLocal(SpeechPackageEntity package, SpeechVoiceEntity voice);
    QCoro::Task<> removePackage(SpeechPackageEntity package);
    // Later calls await the first call's work.
    QCoro::Task<> close();

    // ---- previews ----
    QCoro::Task<> previewSystem(SystemSpeechVoice voice);
    QCoro::Task<> previewLocal(SpeechPackageEntity package, SpeechVoiceEntity voice);
    QCoro::Task<> stopPreview();
    bool canPreviewLocal(const SpeechPackageEntity &package, const SpeechVoiceEntity &voice) const;
    static bool hasBundledPreview(const SpeechPackageEntity &package, const SpeechVoiceEntity &voice);

    // One synthesis on the session's worker queue (the offline playback's loader).
    QCoro::Task<QByteArray> synthesizeFor(QString directory, QString sentence, int speakerId,
                                          std::function<bool()> stillWanted, double atSpeed);

    // The application lifecycle: "detached" pauses, "resumed" closes a session that lost
    // its authorisation.
    void onDetached();
    void onResumed();

    // Listeners hear every visible change; the panel rebuilds on it.
    EditorChangeNotifier &changes() { return m_changes; }

    // ---- fields the panel and the controls read ----
    RichTextEditingController *controller;
    SpeechCatalogEntity catalog;
    qint64 accountSession = 0;
    std::function<bool()> isValid;
    std::shared_ptr<SpeechApi> api;
    std::shared_ptr<ReadAloudSystemSpeech> systemSpeech;
    std::unique_ptr<AudioPlayer> player;
    std::unique_ptr<ReadAloudSynthesizer> worker;
    std::shared_ptr<SpeechOfflinePlayback> playback;
    SpeechSynthesisCache cache;
    QString cacheDirectory;
    std::shared_ptr<SpeechDownload> download;
    QList<SystemSpeechVoice> systemVoices;
    QString voiceId;
    QString previewVoiceId;
    double speed = 1.0;
    QString message;
    bool active = false;
    bool preparing = false;
    bool paused = false;
    bool previewing = false;
    int index = 0;
    QList<SpeechSentence> sentences;
    quint64 run = 0;
    bool closed = false;
    bool listening = false;
    bool initialized = false;
    bool rememberedReading = false;
    bool rememberedPaused = false;
    bool buffering = false;
    QString text;
    std::optional<core::Completer<void>> playbackEnd;
    bool tokenInvalid = false;
    std::function<void()> onInvalidated;

private:
    QCoro::Task<> init();
    void requireAuthorized() const;
    bool valid(quint64 forRun) const;
    void changed();
    void invalidate();
    QCoro::Task<bool> reset(bool full = true);
        QCoro::Task<> read(quint64 forRun);
    QCoro::Task<> readSystem(quint64 forRun);
    QCoro::Task<> readLocal(quint64 forRun);
    QCoro::Task<> endOfChapter(quint64 forRun);
    QCoro::Task<> failRun(quint64 forRun, std::exception_ptr error, std::optional<SystemSpeechVoice> voice);
    void highlight();
    void clearHighlight();
    QCoro::Task<QByteArray> synthesize(QString directory, QString sentence, int speakerId,
                                       std::function<bool()> stillWanted, double atSpeed);
    void prewarmLocal();
    QCoro::Task<> select(QString id);
    void textChanged();
    void splitPendingText();
    void refreshSentences();
    QCoro::Task<> discardSystemVoice(SystemSpeechVoice voice);
    QCoro::Task<> refreshCatalog();
    QCoro::Task<> closeNow();
    bool isInstalled(const QString &sha256) const;
    QCoro::Task<> finishPreview();
    QCoro::Task<> playBytes(QByteArray bytes, quint64 forRun, bool prepared);
    QCoro::Task<> beginPreview(QString id, bool local, quint64 *previewRun, bool *started);
    QCoro::Task<> storeSetting(QString key, std::optional<QString> textValue, std::optional<double> number);

    EditorChangeNotifier m_changes;
    EditorChangeNotifier::Subscription m_textSubscription;
    quint64 m_downloadListener = 0;
    std::vector<EventSubscription> m_busSubscriptions;
    std::vector<QMetaObject::Connection> m_lifecycle;
    bool m_wasAppActive = true;
    std::shared_ptr<core::Completer<void>> m_stopChain;
    std::shared_ptr<core::Completer<void>> m_workerQueue;
    std::optional<core::Completer<void>> m_closing;
    int m_lastSynthesisCount = 0;
    bool m_splitPending = false;
};
