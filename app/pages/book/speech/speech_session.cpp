/*
 * Runs read-aloud for one open chapter: it splits the text into sentences, speaks them with a
 * system voice or with clips synthesized from an installed package, and highlights the current
 * one. A single session sits in slot(); open() closes the previous one before installing the next.
 * The counter `run` ties the asynchronous work together: stop() and start() raise it, and code
 * that resumes after a wait compares its own number to learn whether it was overtaken. Two promise
 * chains impose order, one for stopping the audio outputs and one for the synthesis worker.
 * Account, token and text changes arrive as events and end in close() or stop().
 */
#include "pages/book/speech/speech_session.h"

#include "core/async.h"
#include "core/clock.h"
#include "data/account/account.h"
#include "data/speech/speech_api.h"
#include "data/speech/speech_catalog_cache.h"
#include "data/speech/speech_download.h"
#include "data/speech/speech_download_store.h"
#include "event/app_events.h"
#include "event/token_invalid_event.h"
#include "pages/book/editor/rich_text_editing_controller.h"
#include "platform/audio/audio_player.h"
#include "platform/window_state_source.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"
#include "utils/state_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The process-wide place for the one session. open() fills it before init() has finished, so a
// reader that needs a usable session has to check `initialized` as retainedFor() does; closeNow()
// empties it.
std::shared_ptr<SpeechSession> &slot()
{
    static std::shared_ptr<SpeechSession> current;
    return current;
}

std::optional<SpeechSessionServices> &testServices()
{
    static std::optional<SpeechSessionServices> services;
    return services;
}

// The prefix of a voice id decides how it is read: "system:" plus the platform voice's id, or
// "local:" plus package hash, a colon and the speaker number. readLocal() and prewarmLocal() split
// on the colon, so these positions must not move.
const QString kSystemPrefix = QStringLiteral("system:");
const QString kLocalPrefix = QStringLiteral("local:");

// Appends a step to a chain whose tail is `tail`: the step runs after every step appended
// before it, whatever their outcome.
QCoro::Task<> chained(std::shared_ptr<core::Completer<void>> &tail, std::function<QCoro::Task<>()> step)
{
    // The tail is swapped before the first suspension, so two calls made one after the other queue
    // in call order. The second waits on the first's completer, not on whatever the tail was
    // earlier.
    auto previous = tail;
    auto mine = std::make_shared<core::Completer<void>>();
    tail = mine;
    try {
        co_await *previous;
    } catch (...) {
    }
    // The step's exception is kept until `mine` has been completed. Without that, a failing step
    // would leave all later steps of the chain waiting; this way the failure reaches just the
    // caller that queued the step.
    std::exception_ptr failure;
    try {
        co_await step();
    } catch (...) {
        failure = std::current_exception();
    }
    mine->complete();
    if (failure) std::rethrow_exception(failure);
}

// The audio of sentence `i`: the cache's clip, or made on the session's worker queue.
QCoro::Task<QByteArray> loadSentence(std::weak_ptr<SpeechSession> weak, int i, QString directory, QString sentence,
                                     int speakerId, double speed);
QCoro::Task<QByteArray> synthesizeStep(std::weak_ptr<SpeechSession> weak, QString directory, QString sentence,
                                       int speakerId, double speed, SpeechSynthesisCache::StillCurrent current);

// A chain needs a tail that is already complete, otherwise its first step would wait for something
// that nobody finishes.
std::shared_ptr<core::Completer<void>> completedTail()
{
    auto tail = std::make_shared<core::Completer<void>>();
    tail->complete();
    return tail;
}

class SessionSource final : public SpeechSessionSource {
public:
    std::shared_ptr<ReadAloudSession> retainedFor(const RichTextEditingController *controller) override
    {
        return SpeechSession::retainedFor(controller);
    }
    QCoro::Task<std::shared_ptr<ReadAloudSession>> open(RichTextEditingController *controller,
                                                        std::function<bool()> isCurrent) override
    {
        std::shared_ptr<SpeechSession> session = co_await SpeechSession::open(controller, std::move(isCurrent));
        co_return session;
    }
};

} // namespace

const QString SpeechSession::kPreviewSentence = QStringLiteral("欢迎使用Sorvantine，Sorvantine，天天向上");
const QString SpeechSession::kBundledPreviewSha256;

// Both chains start with a completed tail, so the first stop and the first synthesis run without
// waiting. The object is not usable yet: open() fills in the account data and services, then
// init() connects it.
SpeechSession::SpeechSession(Private, RichTextEditingController *controller, std::function<bool()> isValid)
    : controller(controller), isValid(std::move(isValid)), m_stopChain(completedTail()), m_workerQueue(completedTail())
{
}

// Covers a session destroyed without close(). After closeNow() the listener id is 0 and the
// connection list is empty, so those two steps then have nothing left to do.
SpeechSession::~SpeechSession()
{
    m_textSubscription.cancel();
    if (download && m_downloadListener) download->removeListener(m_downloadListener);
    for (const auto &c : m_lifecycle) QObject::disconnect(c);
}

// Passing nullopt goes back to the default services. A running session asks services() again
// later, for instance when it creates its worker or splits text, so a swap in mid-session affects
// those later steps too.
void SpeechSession::setServicesForTesting(std::optional<SpeechSessionServices> services)
{
    testServices() = std::move(services);
}

// The defaults are built on the first call that finds no test services and are then kept for the
// life of the process.
const SpeechSessionServices &SpeechSession::services()
{
    if (testServices()) return *testServices();
    static const SpeechSessionServices defaults = SpeechSessionServices::defaults();
    return defaults;
}

QString SpeechSession::voiceKey(qint64 userId)
{
    return QStringLiteral("speech_voice_") + QString::number(userId);
}

QString SpeechSession::speedKey(qint64 userId)
{
    return QStringLiteral("speech_speed_") + QString::number(userId);
}

QString SpeechSession::systemVoiceId(const SystemSpeechVoice &voice)
{
    return kSystemPrefix + voice.id();
}

// For a package with hash "abc" and speaker 3 the id is "local:abc:3". The hash is part of it, so
// a package with different content counts as a different voice and a stored choice does not carry
// over to it.
QString SpeechSession::localVoiceId(const SpeechPackageEntity &package, const SpeechVoiceEntity &voice)
{
    return kLocalPrefix + package.sha256 + QLatin1Char(':') + QString::number(voice.speakerId);
}

std::shared_ptr<SpeechSession> SpeechSession::current()
{
    return slot();
}

std::shared_ptr<SpeechSessionSource> SpeechSession::source()
{
    static const auto source = std::make_shared<SessionSource>();
    return source;
}

// ---- opening ----------------------------------------------------------------------------

QCoro::Task<std::shared_ptr<SpeechSession>> SpeechSession::open(RichTextEditingController *controller,
                                                                std::function<bool()> isValid)
{
    // These checks come before anything is touched, so a refused open leaves an existing session
    // as it was.
    const Account &account = Account::instance();
    if (!account.isLogin() || !account.isSessionReadyNow() || !account.userId())
        throw StateError(QStringLiteral("请先登录后使用语音朗读"));
    // A retained session keeps the validity predicate it was opened with; the new one is consulted
    // once here and then dropped.
    if (auto retained = retainedFor(controller); retained && (!isValid || isValid())) co_return retained;

    // Generation and user are captured before the first wait. If the account changes while the
    // previous session closes, the new session carries the old generation and the first
    // requireAuthorized() in init() rejects it.
    const qint64 generation = account.sessionGeneration();
    const qint64 userId = *account.userId();
    const SpeechSessionServices &s = services();
    std::shared_ptr<SpeechApi> api = s.api();
    SpeechCatalogEntity catalog = SpeechCatalogCache::read(userId);
    if (auto previous = slot()) co_await previous->close();

    auto session = std::make_shared<SpeechSession>(Private{}, controller, std::move(isValid));
    session->catalog = catalog;
    // authorized() compares the account's user with catalog.userId, so it is set here whatever the
    // cached catalogue contained.
    session->catalog.userId = userId;
    session->accountSession = generation;
    session->api = api;
    session->systemSpeech = s.systemSpeech();
    session->player = s.player();
    // Put into the slot before init() runs, so that another open() arriving meanwhile finds this
    // session and closes it instead of running beside it.
    slot() = session;
    // C++ does not allow co_await inside a catch handler. The exception is therefore stored and
    // the session closed after the handler; the same pattern recurs wherever a failure needs
    // asynchronous clean-up.
    std::exception_ptr failure;
    try {
        co_await session->init();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await session->close();
        std::rethrow_exception(failure);
    }
    // Set after init() has succeeded, since retainedFor() must not hand out a half-connected
    // session. The catalogue refresh is detached, so opening works from the cached list and does
    // not wait for the network.
    session->initialized = true;
    core::spawnDetached(session->refreshCatalog(), QStringLiteral("SpeechSession.refreshCatalog"));
    co_return session;
}

// Returns the session just when it is fully opened, belongs to this very controller and is still
// authorized; in other cases null, which makes open() build a new one.
std::shared_ptr<SpeechSession> SpeechSession::retainedFor(const RichTextEditingController *controller)
{
    auto session = slot();
    if (session && session->initialized && session->controller == controller && session->authorized()) return session;
    return nullptr;
}

// Connects the session step by step. Each wait can let the account or chapter change, hence the
// repeated requireAuthorized(): a throw makes open() close the session, which undoes whatever was
// connected so far.
QCoro::Task<> SpeechSession::init()
{
    auto self = shared_from_this();
    const SpeechSessionServices &s = services();
    download = co_await s.acquireDownload(api, catalog.userId, accountSession);
    requireAuthorized();

    // Leftovers of earlier sessions: preview files and playback folders.
    cacheDirectory = s.temporaryDirectory();
    {
        // A name such as "vrek-speech-1-2-3.wav" matches the first pattern. The second needs at
        // least one character after "vrek-speech-buffer-" and is applied to the whole path, so it
        // accepts both kinds of separator.
        static const QRegularExpression previewFile(QStringLiteral("^vrek-speech-\\d+-\\d+-\\d+\\.wav$"));
        static const QRegularExpression bufferDir(QStringLiteral("[/\\\\]vrek-speech-buffer-[^/\\\\]+$"));
        QDir dir(cacheDirectory);
        const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QFileInfo &entry : entries) {
            // Links are handled first because isFile() and isDir() follow them. A link with a
            // preview name is removed as a link; a link to a folder is skipped, so
            // removeRecursively() cannot empty a folder that lies elsewhere.
            if (entry.isSymLink()) {
                if (previewFile.match(entry.fileName()).hasMatch()) QFile::remove(entry.absoluteFilePath());
                continue;
            }
            if (entry.isFile() && previewFile.match(entry.fileName()).hasMatch()) {
                // A failed removal ends the sweep without an error. The remaining leftovers stay
                // until a later session opens, and reading aloud does not depend on them.
                if (!QFile::remove(entry.absoluteFilePath())) break;
            } else if (entry.isDir() && bufferDir.match(entry.absoluteFilePath()).hasMatch()) {
                if (!QDir(entry.absoluteFilePath()).removeRecursively()) break;
            }
        }
    }

    requireAuthorized();
    // The callbacks registered below hold a weak pointer. A shared one would let the session's own
    // subscriptions keep it alive.
    std::weak_ptr<SpeechSession> weak = self;
    m_downloadListener = download->addListener([weak] {
        if (auto session = weak.lock()) session->changed();
    });

    // A platform without working system voices does not stop the session from opening; the list
    // stays empty and the message points to the downloadable voices.
    try {
        systemVoices = co_await systemSpeech->voices();
    } catch (...) {
        message = QStringLiteral("系统语音暂不可用，可手动选择Sorvantine音色");
    }

    requireAuthorized();
    // Text and sentences are taken before the listener is attached, with no wait in between, so
    // textChanged() has a correct text to compare with from its first call.
    text = controller->text();
    sentences = s.split(text, SpeechSplitOptions{});
    m_textSubscription = controller->listeners().listen([weak] {
        if (auto session = weak.lock()) session->textChanged();
    });
    listening = true;

    const HiveUtil hive;
    const QString storedVoice = hive.getString(voiceKey(catalog.userId));
    // A stored system voice is restored if the platform still offers a match, and the id is
    // rebuilt from that voice. With no match voiceId stays empty, and start() then asks the user
    // to choose.
    if (storedVoice.startsWith(kSystemPrefix)) {
        const QString id = storedVoice.mid(kSystemPrefix.size());
        for (const SystemSpeechVoice &voice : std::as_const(systemVoices)) {
            if (voice.matchesId(id)) {
                voiceId = systemVoiceId(voice);
                break;
            }
        }
    } else if (!storedVoice.isEmpty()) {
        for (const SpeechPackageEntity &package : packages()) {
            // A local voice is restored only while its package is installed, because selecting one
            // demands the same and readLocal() needs its files.
            if (!isInstalled(package.sha256)) continue;
            for (const SpeechVoiceEntity &voice : package.voices)
                if (localVoiceId(package, voice) == storedVoice) voiceId = storedVoice;
        }
    }
    const double storedSpeed = hive.getDouble(speedKey(catalog.userId));
    // A missing or out-of-range value leaves the default speed in place instead of being clamped.
    // A NaN fails both comparisons and is ignored as well.
    if (storedSpeed >= kMinSpeed && storedSpeed <= kMaxSpeed) speed = storedSpeed;
    // Splits once more now that the voice is known, because the split options depend on whether it
    // is a local one.
    refreshSentences();

    m_busSubscriptions.push_back(eventBus.on<AccountSessionChangedEvent>([weak](const AccountSessionChangedEvent &) {
        if (auto session = weak.lock()) session->invalidate();
    }));
    // The event names the generation whose token was refused. One that belongs to an earlier login
    // is ignored, so a late answer cannot close a session opened after a new login. Setting
    // tokenInvalid makes authorized() false at once.
    m_busSubscriptions.push_back(eventBus.on<TokenInvalidEvent>([weak](const TokenInvalidEvent &event) {
        auto session = weak.lock();
        if (!session || event.sessionGeneration != session->accountSession) return;
        session->tokenInvalid = true;
        session->invalidate();
    }));

    requireAuthorized();
    player->setCompletedHandler([weak] {
        auto session = weak.lock();
        // The completer is taken out before it is completed. Whichever of the completed and error
        // handlers comes first settles it, and the other finds nothing to do.
        if (!session || !session->playbackEnd) return;
        auto end = *session->playbackEnd;
        session->playbackEnd.reset();
        end.complete();
    });
    player->setErrorHandler([weak](const QString &error) {
        auto session = weak.lock();
        if (!session || !session->playbackEnd) return;
        auto end = *session->playbackEnd;
        session->playbackEnd.reset();
        end.fail(std::make_exception_ptr(StateError(error)));
    });
    WindowStateSource &windows = WindowStateSource::app();
    // Assumes an active window when the state cannot be read, so the first notification of an
    // active window does not count as a return from the background.
    m_wasAppActive = true;
    try {
        m_wasAppActive = windows.read().appActive;
    } catch (...) {
    }
    m_lifecycle.push_back(QObject::connect(&windows, &WindowStateSource::changed, [weak] {
        auto session = weak.lock();
        if (!session) return;
        bool activeNow = false;
        try {
            activeNow = WindowStateSource::app().read().appActive;
        } catch (...) {
        }
        // Just the change from inactive to active matters. A failed read counts as inactive, so
        // the next good one may count as a resume, which merely repeats the authorization check.
        const bool resumed = activeNow && !session->m_wasAppActive;
        session->m_wasAppActive = activeNow;
        if (resumed) session->onResumed();
    }));
    if (auto *app = QCoreApplication::instance()) {
        m_lifecycle.push_back(QObject::connect(app, &QCoreApplication::aboutToQuit, [weak] {
            if (auto session = weak.lock()) session->onDetached();
        }));
    }
    prewarmLocal();
}

// ---- authorisation ----------------------------------------------------------------------

bool SpeechSession::authorized() const
{
    if (closed || (isValid && !isValid())) return false;
    const Account &account = Account::instance();
    return accountSession == account.sessionGeneration() && account.isSessionReadyNow() && account.isLogin() &&
           account.userId() == catalog.userId && !tokenInvalid;
}

void SpeechSession::requireAuthorized() const
{
    if (!authorized()) throw StateError(QStringLiteral("登录状态或当前章节已变更，请重新打开语音朗读"));
}

// The test a reader makes after each wait. It fails as soon as stop() has raised `run`, even if a
// newer run is already active, so an old reader cannot move the position of the new one.
bool SpeechSession::valid(quint64 forRun) const
{
    return forRun == run && authorized() && active;
}

void SpeechSession::changed()
{
    if (!closed) m_changes.notify();
}

// Tells the owner first, while the session is still open, then closes it detached because event
// handlers cannot wait.
void SpeechSession::invalidate()
{
    if (closed) return;
    if (onInvalidated) onInvalidated();
    core::spawnDetached(close(), QStringLiteral("SpeechSession.invalidate"));
}

// pause() starts running immediately and takes down the playback before its first suspension,
// which matters because the application is about to quit.
void SpeechSession::onDetached()
{
    core::spawnDetached(pause(), QStringLiteral("SpeechSession.detached"));
}

void SpeechSession::onResumed()
{
    if (!authorized()) invalidate();
}

void SpeechSession::closeSession()
{
    core::spawnDetached(close(), QStringLiteral("SpeechSession.close"));
}

// ---- packages ---------------------------------------------------------------------------

bool SpeechSession::isInstalled(const QString &sha256) const
{
    return download && download->installed.contains(sha256);
}

// Installed packages that the catalogue does not list are appended, so a downloaded voice stays
// selectable before the first refresh or after the service has dropped it. The hash decides
// identity, so nothing appears twice.
QList<SpeechPackageEntity> SpeechSession::packages() const
{
    QList<SpeechPackageEntity> list = catalog.packages;
    if (!download) return list;
    for (auto it = download->installed.cbegin(); it != download->installed.cend(); ++it) {
        const bool listed = std::any_of(list.cbegin(), list.cend(),
                                        [&](const SpeechPackageEntity &p) { return p.sha256 == it.key(); });
        if (!listed) list.append(it.value());
    }
    return list;
}

QString SpeechSession::currentText() const
{
    return index >= 0 && index < sentences.size() ? sentences.at(index).text : QString();
}

// ---- highlight --------------------------------------------------------------------------

void SpeechSession::highlight()
{
    // Right after the last sentence the index can equal the sentence count, so it is checked
    // before use. Listeners are notified in either case.
    if (index >= 0 && index < sentences.size()) {
        const SpeechSentence &s = sentences.at(index);
        controller->changeSpeechRange(TextRange{s.start, s.end});
    }
    changed();
}

void SpeechSession::clearHighlight()
{
    controller->changeSpeechRange(TextRange::empty());
}

// ---- starting and reading ---------------------------------------------------------------

QCoro::Task<> SpeechSession::start(bool beginning, bool fromCursor)
{
    auto self = shared_from_this();
    requireAuthorized();
    splitPendingText();
    if (voiceId.isEmpty()) throw StateError(QStringLiteral("请先手动选择一个音色"));
    if (sentences.isEmpty()) throw StateError(QStringLiteral("正文为空"));
    const TextEditingValue &value = controller->value();
    const int selectionStart = std::min(value.selectionBase, value.selectionExtent);
    if (fromCursor && selectionStart < 0) throw StateError(QStringLiteral("请先在正文中放置光标"));
    // Records the wish to read, separately from `active`. It survives reset(false) and a failed
    // run, which is how setSpeed() and select() know that they should start again.
    rememberedReading = true;
    if (!co_await reset(false)) co_return;
    if (beginning) index = 0;
    if (fromCursor) {
        // Picks the first sentence that ends after the cursor. With sentences covering 0 to 5 and
        // 5 to 9, offset 5 gives the second one, because an end equal to the offset does not
        // count; offset 9 matches none and falls back to the last. The cursor is read again since
        // it may have moved during reset().
        const int offset = std::clamp(int(controller->value().selectionExtent), 0, int(text.size()));
        int found = int(sentences.size()) - 1;
        for (int i = 0; i < sentences.size(); ++i) {
            if (sentences.at(i).end > offset) {
                found = i;
                break;
            }
        }
        index = found;
    }
    index = std::clamp(index, 0, int(sentences.size()) - 1);
    paused = false;
    rememberedPaused = false;
    active = true;
    message.clear();
    // A fresh number after the one stop() used, handed to the reader as its identity. `active` is
    // set first because the reader starts at once and tests valid().
    ++run;
    changed();
    core::spawnDetached(read(run), QStringLiteral("SpeechSession.read"));
}

QCoro::Task<> SpeechSession::read(quint64 forRun)
{
    auto self = shared_from_this();
    if (voiceId.startsWith(kSystemPrefix)) co_await readSystem(forRun);
    else co_await readLocal(forRun);
}

QCoro::Task<> SpeechSession::readSystem(quint64 forRun)
{
    auto self = shared_from_this();
    std::optional<SystemSpeechVoice> voice;
    std::exception_ptr failure;
    try {
        for (const SystemSpeechVoice &v : std::as_const(systemVoices))
            if (systemVoiceId(v) == voiceId) {
                voice = v;
                break;
            }
        // Thrown inside the try block so that it ends in failRun() like a failure of the engine.
        // `voice` is empty in this case, so nothing is discarded there.
        if (!voice) throw SystemSpeechUnavailable(QStringLiteral("系统音色不可用，请重新选择音色"));
        co_await systemSpeech->select(*voice, speed);
        if (!valid(forRun)) co_return;
        while (run == forRun && authorized() && active && index < sentences.size()) {
            highlight();
            std::weak_ptr<SpeechSession> weak = self;
            co_await systemSpeech->speak(sentences.at(index).text, [weak, forRun] {
                auto s = weak.lock();
                return s && s->valid(forRun);
            });
            // The index advances just for the run that is still current. After a pause or a step
            // the position belongs to someone else, and this reader leaves without touching it.
            if (run == forRun && authorized() && active) ++index;
            else co_return;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await failRun(forRun, failure, voice);
        co_return;
    }
    co_await endOfChapter(forRun);
}

QCoro::Task<> SpeechSession::readLocal(quint64 forRun)
{
    auto self = shared_from_this();
    std::exception_ptr failure;
    std::shared_ptr<SpeechOfflinePlayback> mine;
    try {
        // "local:abc:3" splits into "local", "abc" and "3", giving the hash "abc" and speaker 3.
        const QStringList parts = voiceId.split(QLatin1Char(':'));
        const QString sha256 = parts.value(1);
        const int speakerId = parts.value(2).toInt();
        if (!isInstalled(sha256)) throw StateError(QStringLiteral("资源包已被删除，请重新选择音色"));
        const QString directory = download->directory(sha256);
        // The run works on its own copies of sentences and speed, so the index passed to `load`
        // keeps meaning the same sentence even if an edit replaces the session's list while clips
        // are being made.
        const QList<SpeechSentence> runSentences = sentences;
        const double runSpeed = speed;
        // The key combines voice, speed and text, the things that determine how a clip sounds.
        // Clips before the current index are not needed by this run, so retention starts there.
        cache.bind(SpeechSynthesisKey{voiceId, runSpeed, text, std::nullopt});
        cache.retainFrom(index);
        // Shared by two callbacks to tell the first wait from later ones: before any sound the
        // session is just preparing, afterwards a wait is reported as buffering too.
        auto begunPlaying = std::make_shared<bool>(false);
        std::weak_ptr<SpeechSession> weak = self;
        SpeechOfflinePlayback::Options options;
        options.directory = cacheDirectory;
        options.count = int(runSentences.size());
        options.startIndex = index;
        options.policy = cache.policy();
        options.playerFactory = services().playbackPlayers;
        options.isActive = [weak, forRun] {
            auto s = weak.lock();
            return s && s->valid(forRun);
        };
        options.load = [weak, runSentences, runSpeed, directory, speakerId](int i) {
            return loadSentence(weak, i, directory, runSentences.value(i).text, speakerId, runSpeed);
        };
        options.onWaiting = [weak, forRun, begunPlaying](int i) {
            auto s = weak.lock();
            if (!s || !s->valid(forRun)) return;
            s->index = i;
            s->preparing = true;
            s->buffering = *begunPlaying;
            s->changed();
        };
        options.onPlaying = [weak, forRun, begunPlaying](int i) {
            auto s = weak.lock();
            if (!s || !s->valid(forRun)) return;
            s->index = i;
            s->cache.retainFrom(i);
            s->preparing = false;
            s->buffering = false;
            *begunPlaying = true;
            s->highlight();
        };
        mine = SpeechOfflinePlayback::create(std::move(options));
        playback = mine;
        co_await mine->play();
    } catch (...) {
        failure = std::current_exception();
    }
    // A stop that took the playback releases it; otherwise the run does.
    if (mine && playback == mine) {
        playback.reset();
        try {
            co_await mine->stop();
        } catch (...) {
        }
    }
    if (failure) {
        co_await failRun(forRun, failure, std::nullopt);
        co_return;
    }
    co_await endOfChapter(forRun);
}

// Both readers arrive here when their loop ends, also when it ended because they were overtaken;
// valid() filters out that case. The message is set after stop() so that it describes the finished
// state.
QCoro::Task<> SpeechSession::endOfChapter(quint64 forRun)
{
    auto self = shared_from_this();
    if (!valid(forRun)) co_return;
    index = 0;
    co_await stop();
    message = QStringLiteral("本章朗读结束");
    changed();
}

// Ends a run that broke off. An error from a run that has been replaced is dropped, because it
// would otherwise stop the new reading and show a message unrelated to it.
QCoro::Task<> SpeechSession::failRun(quint64 forRun, std::exception_ptr error, std::optional<SystemSpeechVoice> voice)
{
    auto self = shared_from_this();
    if (!valid(forRun)) co_return;
    LogUtil::i(QStringLiteral("[speech] 朗读中断：") + core::describeException(error));
    if (!co_await reset(false)) co_return;
    const quint64 after = run;
    bool unavailable = false;
    bool interrupted = false;
    try {
        // The stored exception is thrown again to sort it by type. An unavailable voice is
        // discarded, while an interruption leaves the session paused so the user can carry on;
        // other errors just show their message.
        std::rethrow_exception(error);
    } catch (const SystemSpeechUnavailable &) {
        unavailable = true;
    } catch (const SystemSpeechInterrupted &) {
        interrupted = true;
    } catch (...) {
    }
    if (unavailable && voice) co_await discardSystemVoice(*voice);
    if (run == after && authorized()) {
        paused = interrupted;
        message = SpeechDownloadStore::safeError(error);
        changed();
    }
}

// ---- worker queue -----------------------------------------------------------------------

namespace {

// Plain functions, not coroutines: lambdas that capture a coroutine's parameters have
// been seen to outlive the copies they captured.
std::function<bool()> stillWantedFor(std::weak_ptr<SpeechSession> weak, SpeechSynthesisCache::StillCurrent current)
{
    // All conditions are evaluated at the moment of asking. An empty `current` counts as no longer
    // wanted.
    return [weak, current] {
        auto s = weak.lock();
        return s && s->authorized() && current && current();
    };
}

SpeechSynthesisCache::Synthesize synthesisFor(std::weak_ptr<SpeechSession> weak, QString directory, QString sentence,
                                              int speakerId, double speed)
{
    return [weak, directory, sentence, speakerId, speed](SpeechSynthesisCache::StillCurrent current) {
        return synthesizeStep(weak, directory, sentence, speakerId, speed, std::move(current));
    };
}

QCoro::Task<QByteArray> loadSentence(std::weak_ptr<SpeechSession> weak, int i, QString directory, QString sentence,
                                     int speakerId, double speed)
{
    // The shared pointer stays in this coroutine's frame, so the session and its cache outlive the
    // wait even if the owner lets go.
    auto session = weak.lock();
    if (!session) throw StateError(QStringLiteral("本次朗读已取消"));
    QByteArray bytes = co_await session->cache.read(i, synthesisFor(weak, directory, sentence, speakerId, speed));
    co_return bytes;
}

QCoro::Task<QByteArray> synthesizeStep(std::weak_ptr<SpeechSession> weak, QString directory, QString sentence,
                                       int speakerId, double speed, SpeechSynthesisCache::StillCurrent current)
{
    auto session = weak.lock();
    if (!session) throw StateError(QStringLiteral("本次朗读已取消"));
    QByteArray bytes = co_await session->synthesizeFor(directory, sentence, speakerId, stillWantedFor(weak, current), speed);
    co_return bytes;
}

} // namespace

QCoro::Task<QByteArray> SpeechSession::synthesizeFor(QString directory, QString sentence, int speakerId,
                                                     std::function<bool()> stillWanted, double atSpeed)
{
    return synthesize(std::move(directory), std::move(sentence), speakerId, std::move(stillWanted), atSpeed);
}

QCoro::Task<QByteArray> SpeechSession::synthesize(QString directory, QString sentence, int speakerId,
                                                  std::function<bool()> stillWanted, double atSpeed)
{
    auto self = shared_from_this();
    QByteArray result;
    // The lambda may capture by reference because this coroutine waits for it to finish. Queueing
    // matters since there is one worker and it gets one request at a time.
    co_await chained(m_workerQueue, [&]() -> QCoro::Task<> {
        // Asked when the step's turn comes, not when it was queued. Requests made before a stop or
        // a voice change thus fall away without costing a synthesis.
        if (!stillWanted()) throw StateError(QStringLiteral("本次朗读已取消"));
        // Created on first need, inside the queue, so two requests cannot each create a worker.
        if (!worker) worker = services().synthesizer();
        ++m_lastSynthesisCount;
        result = co_await worker->synthesize(directory, sentence, speakerId, atSpeed);
    });
    co_return result;
}

// Warms up the worker for the chosen local voice ahead of the first sentence. It does nothing for
// a system voice, and it is skipped if `run` has changed by the time the queue reaches it.
void SpeechSession::prewarmLocal()
{
    if (!isLocalVoice()) return;
    const QString sha256 = voiceId.split(QLatin1Char(':')).value(1);
    const quint64 atRun = run;
    std::weak_ptr<SpeechSession> weak = shared_from_this();
    auto step = [weak, sha256, atRun]() -> QCoro::Task<> {
        auto s = weak.lock();
        if (!s || !s->authorized() || s->run != atRun || !s->isInstalled(sha256)) co_return;
        if (!s->worker) s->worker = services().synthesizer();
        co_await s->worker->warmUp(s->download->directory(sha256));
    };
    // This lambda captures nothing and takes everything as parameters, which are copied into the
    // coroutine frame. The lambda object is gone when prewarmLocal() returns, so captures would
    // dangle. Errors are swallowed because a real synthesis will report them.
    auto task = [](std::shared_ptr<SpeechSession> s, std::function<QCoro::Task<>()> step) -> QCoro::Task<> {
        try {
            co_await chained(s->m_workerQueue, step);
        } catch (...) {
        }
    };
    core::spawnDetached(task(shared_from_this(), step), QStringLiteral("SpeechSession.prewarm"));
}

// ---- stopping ---------------------------------------------------------------------------

QCoro::Task<> SpeechSession::stop(bool full)
{
    auto self = shared_from_this();
    const quint64 mine = ++run;
    active = previewing = preparing = buffering = false;
    previewVoiceId.clear();
    if (full) {
        cache.clear();
        paused = false;
        index = 0;
        rememberedReading = false;
        rememberedPaused = false;
    }
    std::optional<core::Completer<void>> end = std::move(playbackEnd);
    playbackEnd.reset();
    // Moved into a local so that a single stop owns it; readLocal() sees that the member no longer
    // matches and leaves the release to this call.
    std::shared_ptr<SpeechOfflinePlayback> taken = std::move(playback);
    playback.reset();
    if (taken) taken->cancel();
    // Stops are queued so that they do not overlap on the shared outputs. Each output has its own
    // try block, so a failure in one does not keep the next from being silenced.
    co_await chained(m_stopChain, [this, taken]() -> QCoro::Task<> {
        if (taken) {
            try {
                co_await taken->stop();
            } catch (...) {
            }
        }
        try {
            co_await systemSpeech->stop();
        } catch (...) {
        }
        try {
            if (player) player->stop();
        } catch (...) {
        }
    });
    if (end) end->complete();
    // A newer run may have begun during the wait and set its own highlight, which must not be
    // wiped.
    if (run == mine) {
        if (!closed) clearHighlight();
        changed();
    }
}

// Stops, then tells the caller whether it still holds the floor. False means another stop or start
// came in between or the session lost its authorization, and the caller should leave the state
// alone.
QCoro::Task<bool> SpeechSession::reset(bool full)
{
    auto self = shared_from_this();
    auto stopping = stop(full);
    // Read between starting the stop and waiting for it. QCoro tasks run at once up to their first
    // suspension, so `run` already holds this stop's number; reading it after the wait would hide
    // a later change.
    const quint64 mine = run;
    co_await std::move(stopping);
    co_return run == mine && authorized();
}

QCoro::Task<> SpeechSession::pause()
{
    auto self = shared_from_this();
    // Worked out before reset() clears `active`. A voice preview that is playing does not by
    // itself count as reading, so stopping one does not leave the chapter marked as paused.
    const bool pausedToBe = (active && !previewing) || paused || rememberedReading || rememberedPaused;
    rememberedReading = false;
    rememberedPaused = false;
    if (active || preparing) {
        if (co_await reset(false)) {
            paused = pausedToBe;
            changed();
        }
    }
}

// Moves by `delta` sentences and stays within the list: with ten sentences, +1 from index 9
// remains at 9 and -1 from 0 remains at 0. It is ignored during a voice preview.
QCoro::Task<> SpeechSession::step(int delta)
{
    auto self = shared_from_this();
    requireAuthorized();
    splitPendingText();
    if (sentences.isEmpty() || previewing) co_return;
    // Remembered before reset() clears it. An active reading goes on from the new sentence;
    // otherwise the sentence is just highlighted and the session counts as paused there.
    const bool wasActive = active;
    if (!co_await reset(false)) co_return;
    index = std::clamp(index + delta, 0, int(sentences.size()) - 1);
    if (wasActive) {
        co_await start();
    } else {
        rememberedReading = false;
        paused = true;
        highlight();
    }
}

// Writes the text if given, else the number, and with neither removes the key. A failure is logged
// and not passed on, so the choice still holds for the running session.
QCoro::Task<> SpeechSession::storeSetting(QString key, std::optional<QString> textValue, std::optional<double> number)
{
    try {
        if (textValue) co_await HiveUtil().setString(key, *textValue);
        else if (number) co_await HiveUtil().setDouble(key, *number);
        else co_await HiveUtil().remove(key);
    } catch (...) {
        LogUtil::w(QStringLiteral("[speech] 朗读设置保存失败：") + core::describeException(std::current_exception()));
    }
}

QCoro::Task<> SpeechSession::setSpeed(double requested)
{
    auto self = shared_from_this();
    requireAuthorized();
    // Clamped before the comparison, so asking for more than the maximum while already at it does
    // not interrupt the reading.
    const double value = std::clamp(requested, kMinSpeed, kMaxSpeed);
    if (value == speed) co_return;
    const bool resume = rememberedReading;
    const bool keepPaused = paused || rememberedPaused;
    if (!co_await reset(false)) co_return;
    const quint64 mine = run;
    speed = value;
    // The cached clips were made at the old speed.
    cache.clear();
    rememberedPaused = false;
    co_await storeSetting(speedKey(catalog.userId), std::nullopt, value);
    // Saving is a wait as well. If the user stopped or started something meanwhile, that action
    // wins and the reading is not resumed here.
    if (run == mine && authorized()) {
        if (resume) {
            co_await start();
        } else {
            paused = keepPaused;
            changed();
        }
    }
}

// ---- voices -----------------------------------------------------------------------------

QCoro::Task<> SpeechSession::selectSystem(SystemSpeechVoice voice)
{
    co_await select(systemVoiceId(voice));
}

QCoro::Task<> SpeechSession::selectLocal(SpeechPackageEntity package, SpeechVoiceEntity voice)
{
    if (!isInstalled(package.sha256)) throw StateError(QStringLiteral("请先下载此音色所在的资源包"));
    co_await select(localVoiceId(package, voice));
}

QCoro::Task<> SpeechSession::select(QString id)
{
    auto self = shared_from_this();
    requireAuthorized();
    // Choosing the current voice again normally does nothing. It goes on during a preview, which
    // it ends, and when reading was wanted but is not active, as after a failed run, where it
    // serves as a retry.
    if (!(id != voiceId || previewing || (!active && rememberedReading))) co_return;
    const bool resume = rememberedReading;
    // A position past the first sentence also counts as paused, so the place reached is offered
    // for continuing after the voice change.
    const bool keepPaused = paused || rememberedPaused || index >= 1;
    if (!co_await reset(false)) co_return;
    const quint64 mine = run;
    const bool wasLocal = isLocalVoice();
    if (id != voiceId) cache.clear();
    voiceId = id;
    // Local and system voices use different split options, so switching between the kinds needs
    // new sentences; refreshSentences() carries the reading position over.
    if (wasLocal != isLocalVoice()) refreshSentences();
    prewarmLocal();
    message.clear();
    rememberedPaused = false;
    co_await storeSetting(voiceKey(catalog.userId), id, std::nullopt);
    if (run == mine && authorized()) {
        if (resume) {
            co_await start();
        } else {
            paused = keepPaused;
            changed();
        }
    }
}

// ---- text -------------------------------------------------------------------------------

void SpeechSession::textChanged()
{
    // The controller also notifies when the text is the same, and such calls must not stop the
    // reading.
    if (closed || controller->text() == text) return;
    text = controller->text();
    // The detached stop raises `run` before this line returns, so the old reader is outdated
    // before the index and the sentences change beneath it.
    core::spawnDetached(stop(), QStringLiteral("SpeechSession.textChanged"));
    index = 0;
    message = QStringLiteral("正文已修改，朗读已停止");
    // A long chapter is split on the next frame, once for a burst of keys, so typing
    // keeps its budget; everything that reads the sentences splits a pending text first.
    if (text.size() <= kInlineSplitUnits) {
        // Cancels a split still pending from a longer text; its frame callback checks this flag
        // and then does nothing.
        m_splitPending = false;
        sentences = services().split(text, SpeechSplitOptions{isLocalVoice(), std::nullopt});
    } else if (!m_splitPending) {
        m_splitPending = true;
        std::weak_ptr<SpeechSession> weak = shared_from_this();
        core::Scheduler::instance().nextFrame([weak] {
            auto session = weak.lock();
            if (!session || session->closed || !session->m_splitPending) return;
            session->splitPendingText();
            session->changed();
        });
    }
    changed();
}

void SpeechSession::splitPendingText()
{
    if (!m_splitPending) return;
    m_splitPending = false;
    sentences = services().split(text, SpeechSplitOptions{isLocalVoice(), std::nullopt});
    // The old index counted sentences of the previous text and means nothing in the new list.
    index = 0;
}

void SpeechSession::refreshSentences()
{
    splitPendingText();
    // The position is carried over as a character offset, since sentence numbers differ between
    // splits. If the current sentence starts at 40 and the new sentences end at 25 and 60, the
    // second is chosen, because 60 is the first end beyond 40. Offset 0 is passed to the splitter
    // as no offset.
    const int offset = sentences.isEmpty() ? 0 : sentences.at(std::clamp(index, 0, int(sentences.size()) - 1)).start;
    sentences = services().split(text, SpeechSplitOptions{isLocalVoice(), offset > 0 ? std::optional<int>(offset) : std::nullopt});
    index = 0;
    for (int i = 0; i < sentences.size(); ++i) {
        if (sentences.at(i).end > offset) {
            index = i;
            break;
        }
    }
}

// ---- packages and catalogue -------------------------------------------------------------

QCoro::Task<> SpeechSession::removePackage(SpeechPackageEntity package)
{
    auto self = shared_from_this();
    if (!co_await reset()) co_return;
    auto queue = m_workerQueue;
    try {
        co_await *queue;
    } catch (...) {
    }
    if (auto taken = std::move(worker)) {
        // Cleared before the wait, so that a synthesis requested meanwhile creates a new worker
        // instead of using the one being closed.
        worker.reset();
        co_await taken->close();
    }
    download->remove(package.sha256);
    // The chosen voice came from this package, so both the choice and its stored value are
    // dropped; start() then asks for a new voice.
    if (voiceId.startsWith(kLocalPrefix + package.sha256 + QLatin1Char(':'))) {
        voiceId.clear();
        co_await storeSetting(voiceKey(catalog.userId), std::nullopt, std::nullopt);
    }
    changed();
}

QCoro::Task<> SpeechSession::discardSystemVoice(SystemSpeechVoice voice)
{
    auto self = shared_from_this();
    systemSpeech->reject(voice);
    // Removed from this session's list as well, so the voice that just failed is no longer offered
    // or found by readSystem().
    systemVoices.removeIf([&](const SystemSpeechVoice &v) { return v.matchesId(voice.id()); });
    if (voiceId.startsWith(kSystemPrefix) && voice.matchesId(voiceId.mid(kSystemPrefix.size()))) {
        voiceId.clear();
        co_await storeSetting(voiceKey(catalog.userId), std::nullopt, std::nullopt);
    }
    changed();
}

// Runs detached after opening. On a failure the cached catalogue stays in use without a message.
QCoro::Task<> SpeechSession::refreshCatalog()
{
    auto self = shared_from_this();
    try {
        SpeechCatalogEntity fetched = co_await api->catalog();
        // The answer may arrive after a logout or a change of user, and must then neither replace
        // the catalogue nor be saved.
        if (authorized() && fetched.userId == catalog.userId) {
            catalog = fetched;
            changed();
            co_await SpeechCatalogCache::save(catalog);
        }
    } catch (...) {
    }
}

// ---- closing ----------------------------------------------------------------------------

QCoro::Task<> SpeechSession::close()
{
    auto self = shared_from_this();
    if (!m_closing) {
        // Set before the first wait, so a second close() arriving during the work does not start
        // it again.
        m_closing.emplace();
        auto done = *m_closing;
        std::exception_ptr failure;
        try {
            co_await closeNow();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) done.fail(failure);
        else done.complete();
    }
    auto waiting = *m_closing;
    co_await waiting;
}

QCoro::Task<> SpeechSession::closeNow()
{
    auto self = shared_from_this();
    if (closed) co_return;
    // Comes first: from here authorized() is false and changed() is silent, so callbacks and
    // readers that wake up during the clean-up do nothing more.
    closed = true;
    ++run;
    for (const auto &c : m_lifecycle) QObject::disconnect(c);
    m_lifecycle.clear();
    // False if init() failed before attaching the text listener. The highlight is cleared here
    // because stop() leaves it alone once the session is closed.
    if (listening) {
        m_textSubscription.cancel();
        controller->changeSpeechRange(TextRange::empty());
        listening = false;
    }
    if (download && m_downloadListener) download->removeListener(m_downloadListener);
    m_downloadListener = 0;
    m_busSubscriptions.clear();
    co_await stop();
    if (player) {
        // The handlers are removed before the player is disposed, so no late completion or error
        // is delivered to the closing session.
        player->setCompletedHandler({});
        player->setErrorHandler({});
        co_await player->dispose();
    }
    // Queued steps may still be using the worker, so it is closed after the last of them has
    // finished. Steps that check authorization on their turn end quickly, as the session is closed
    // by then.
    auto queue = m_workerQueue;
    try {
        co_await *queue;
    } catch (...) {
    }
    if (auto taken = std::move(worker)) {
        worker.reset();
        try {
            co_await taken->close();
        } catch (...) {
        }
    }
    // Empties the slot just if it still holds this session, so that a slow close cannot remove a
    // successor.
    if (slot().get() == this) slot().reset();
    m_changes.dispose();
}
