// One device of an account, in a process of its own: its own data folders (the HOME and
// XDG variables it inherits), its own device id, logged in as the fake service's user,
// running the real sync engine and the real database code. The test process drives it
// with one JSON command per line on stdin and reads one JSON answer per line on stdout:
//
//   sync_device --base-url http://127.0.0.1:<port> --user 7 --device-id device-A [--swap-decisions yes]
//               [--id-seed <n>]
//
//   {"id":1,"cmd":"createBook","name":"星河"}                 → {"id":1,"ok":true,"bookId":"…"}
//   {"id":2,"cmd":"createVolume","bookId":"…","title":"第一卷"} → {"volumeId":"…"}
//   {"id":3,"cmd":"createChapter","bookId":"…","volumeId":"…","title":"…","text":"…"} → {"chapterId":"…"}
//   {"id":4,"cmd":"edit","chapterId":"…","title":"…","text":"…"}  (either may be left out)
//        → {"result":"updated"|"sameText"|"deleted","before":{"title","text"}}
//   {"id":5,"cmd":"trash","chapterId":"…"}                    → {"changed":n}
//   {"id":5,"cmd":"erase","chapterId":"…"}   deleted from the trash
//        → {"changed":n,"before":{"title","text"},"cloudCopy":{…} (a chapter in conflict)}
//   {"id":6,"cmd":"resolve","chapterId":"…","keepLocal":true} → {"status":"resolved"|…,"sync":{…}}
//   {"id":7,"cmd":"sync"}     → {"finished":bool,"message":"…","error":"…","leftOut":["_pullMemoNote",…]}
//   {"id":8,"cmd":"dump"}     → {"books":[…],"volumes":[…],"chapters":[…],"conflicts":[…],"histories":[…]}
//   {"id":8,"cmd":"dumpAll"}  → {"<table>":[…]} for every synced table, the chapters'
//        conflict copies and history versions
//   {"id":8,"cmd":"create"|"change","kind":"…",…}  an edit of any other kind (device_kinds.h)
//   {"id":9,"cmd":"advance","ms":61000[,"whenGuarded":true]}   moves the device's time
//        (see device_time.h) → {"now":ms,"guarded":bool}
//   {"id":10,"cmd":"quit"}
//
// Commands run concurrently (an "advance" reaches a device whose sync waits for a held
// reply); each answer carries its command's id. A failed command answers
// {"ok":false,"error":"…"} and the device goes on.
//
// Chapters are created as the catalogue creates them and written as the editor saves
// them (TBChapter::createChapter, then TBChapter::saveEditorText), never by raw SQL.
// The runs take the application's own steps (SyncRunSteps::production): what the build
// cannot sync yet is left out as in the application, and the sync's answer names the
// steps left out. With --swap-decisions yes the device carries out the author's
// conflict decisions the wrong way round (keeping the local text takes the cloud's and
// the other way): a broken device the tests must catch. With --id-seed the record ids
// come from a generator with that seed, so the same commands make the same ids. With
// --storage-url the memo pictures go to that object storage. A writing-plan conflict is
// decided for the local plan, as an author who keeps what this device shows would.
//
//   sync_device … [--storage-url http://127.0.0.1:<port>]

#include "device_kinds.h"
#include "device_time.h"

#include "settled_sync_neighbours.h"

#include "core/async.h"
#include "core/host_channel.h"
#include "core/json/json.h"
#include "data/http/http_settings.h"
#include "data/http/object_storage_client.h"
#include "data/local/account_session_source.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/mapper/tb_chapter_conflict.h"
#include "data/local/mapper/tb_volume.h"
#include "data/local/tb_base.h"
#include "data/local/writer_session.h"
#include "data/sync/code_word_plan_conflict_resolver.h"
#include "data/sync/sync_chapter_conflict.h"
#include "data/sync/sync_engine_neighbours.h"
#include "data/sync/sync_enums.h"
#include "data/sync/sync_pull_driver.h"
#include "data/sync/sync_run_steps.h"
#include "data/sync/sync_util.h"
#include "data/trash_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "utils/device_util.h"
#include "utils/hive_util.h"
#include "utils/id_util.h"

#include "channel/method_channel.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

using DeviceJson = nlohmann::ordered_json;

QString deviceText(const DeviceJson &command, const char *key)
{
    const auto it = command.find(key);
    if (it == command.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

std::optional<QString> deviceOptionalText(const DeviceJson &command, const char *key)
{
    const auto it = command.find(key);
    if (it == command.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::string deviceUtf8(const QString &text)
{
    return text.toStdString();
}

// {"title", "text"} of a chapter as it was.
DeviceJson deviceVersion(const ChapterEntity &chapter)
{
    DeviceJson version = DeviceJson::object();
    version["title"] = deviceUtf8(chapter.title.value());
    version["text"] = deviceUtf8(chapter.content);
    return version;
}

void writeDeviceAnswer(DeviceJson answer)
{
    const std::string line = answer.dump() + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// The account around the engine: always logged in, no editors holding unsaved text (the
// device writes every edit at once), no visibility settings to sync.
using DeviceNeighbours = testenv::SettledSyncNeighbours;

struct SyncDevice {
    std::shared_ptr<syncdevice::DeviceTime> time;
    std::shared_ptr<DeviceNeighbours> neighbours = std::make_shared<DeviceNeighbours>();
    // The steps the runs left out, in the order the log named them.
    QStringList leftOutSteps;
    // Decisions carried out the wrong way round (--swap-decisions yes).
    bool swapDecisions = false;
    // The message of the last finished run.
    QString lastFinished;
    // A run's last event (finished or error) was delivered.
    bool runEnded = false;
    channel::ChannelRegistry host;
    QByteArray pending;
    int running = 0;
    bool quitting = false;
};

SyncDevice &syncDevice()
{
    static SyncDevice device;
    return device;
}

QtMessageHandler g_syncDeviceNextLogHandler = nullptr;

// Notes the steps a run leaves out (the engine logs each one) and passes every line on
// to stderr as usual.
void syncDeviceLogHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    static const QString marker = QString::fromUtf8(SyncRunSteps::kStepLeftOutLog);
    const qsizetype at = message.indexOf(marker);
    if (at >= 0) {
        QString step = message.mid(at + marker.size());
        const qsizetype stop = step.indexOf(QRegularExpression(QStringLiteral("[,\"\\s]")));
        if (stop >= 0) step.truncate(stop);
        syncDevice().leftOutSteps << step;
    }
    if (g_syncDeviceNextLogHandler) g_syncDeviceNextLogHandler(type, context, message);
}

QStringList leftOutStepsSince(int from)
{
    QStringList steps;
    const QStringList &all = syncDevice().leftOutSteps;
    for (int i = from; i < all.size(); ++i)
        if (!steps.contains(all[i])) steps << all[i];
    return steps;
}

DeviceJson syncOutcome(int logFrom)
{
    SyncUtil &engine = SyncUtil::instance();
    DeviceJson out = DeviceJson::object();
    out["finished"] = !engine.hasSyncError();
    const auto failure = engine.lastFailure();
    out["error"] = failure ? deviceUtf8(failure->message) : std::string();
    out["message"] = deviceUtf8(syncDevice().lastFinished);
    DeviceJson leftOut = DeviceJson::array();
    for (const QString &step : leftOutStepsSince(logFrom)) leftOut.push_back(deviceUtf8(step));
    out["leftOut"] = leftOut;
    return out;
}

// The bus delivers a run's last event after the run returned: waits (real time, at
// most two seconds) until it came, so that the outcome names the run's message.
QCoro::Task<void> awaitRunEnd()
{
    for (int tries = 0; !syncDevice().runEnded && tries < 2000; ++tries) {
        QCoro::Task<> pausing = QCoro::sleepFor(std::chrono::milliseconds(1));
        co_await pausing;
    }
}

QCoro::Task<DeviceJson> deviceSync()
{
    const int logFrom = int(syncDevice().leftOutSteps.size());
    syncDevice().lastFinished.clear();
    syncDevice().runEnded = false;
    QCoro::Task<void> syncing = SyncUtil::instance().doSync(SyncTriggerSource::manual);
    co_await syncing;
    QCoro::Task<void> ending = awaitRunEnd();
    co_await ending;
    co_return syncOutcome(logFrom);
}

QCoro::Task<DeviceJson> deviceCreateBook(DeviceJson command)
{
    const WriterSession session = WriterSession::capture();
    BookEntity book;
    book.id = IDUtil::getId();
    book.name = deviceText(command, "name");
    QCoro::Task<qint64> readSort = TBBook(session).getBookMaxSort(QString());
    book.sort = co_await readSort + 1;
    QCoro::Task<qint64> creating = TBBook(session).createBook(book);
    co_await creating;
    DeviceJson out = DeviceJson::object();
    out["bookId"] = deviceUtf8(book.id.value());
    co_return out;
}

QCoro::Task<DeviceJson> deviceCreateVolume(DeviceJson command)
{
    const WriterSession session = WriterSession::capture();
    VolumeEntity volume;
    volume.id = IDUtil::getId();
    volume.bookId = deviceText(command, "bookId");
    volume.title = deviceText(command, "title");
    QCoro::Task<qint64> readSort = TBVolume(session).getVolumeMaxSort(volume.bookId.value());
    volume.sort = co_await readSort + 1;
    QCoro::Task<qint64> creating = TBVolume(session).createVolume(volume);
    co_await creating;
    DeviceJson out = DeviceJson::object();
    out["volumeId"] = deviceUtf8(volume.id.value());
    co_return out;
}

QString editorSaveKindName(ChapterEditorSaveResult::Kind kind)
{
    switch (kind) {
    case ChapterEditorSaveResult::Kind::deleted: return QStringLiteral("deleted");
    case ChapterEditorSaveResult::Kind::sameText: return QStringLiteral("sameText");
    case ChapterEditorSaveResult::Kind::updated: return QStringLiteral("updated");
    }
    return QStringLiteral("unknown");
}

// The editor's save of one chapter: its stored row with the new title and text.
QCoro::Task<DeviceJson> deviceEditChapter(QString chapterId, std::optional<QString> title, std::optional<QString> text)
{
    const WriterSession session = WriterSession::capture();
    DeviceJson out = DeviceJson::object();
    QCoro::Task<std::optional<ChapterEntity>> reading = TBChapter(session).findChapter(chapterId);
    const std::optional<ChapterEntity> stored = co_await reading;
    if (!stored || stored->expunged != 0) {
        out["result"] = "deleted";
        co_return out;
    }
    ChapterEntity edited = *stored;
    if (title) edited.title = *title;
    if (text) {
        edited.content = *text;
        edited.lastInputPosition = text->size();
    }
    QCoro::Task<ChapterEditorSaveResult> saving = TBChapter(session).saveEditorText(edited);
    const ChapterEditorSaveResult saved = co_await saving;
    out["result"] = deviceUtf8(editorSaveKindName(saved.kind));
    out["before"] = deviceVersion(*stored);
    co_return out;
}

QCoro::Task<DeviceJson> deviceCreateChapter(DeviceJson command)
{
    const WriterSession session = WriterSession::capture();
    ChapterEntity chapter;
    chapter.id = IDUtil::getId();
    chapter.bookId = deviceText(command, "bookId");
    chapter.volumeId = deviceText(command, "volumeId");
    chapter.title = deviceText(command, "title");
    QCoro::Task<qint64> readSort =
        TBChapter(session).getChapterMaxSort(chapter.bookId.value(), chapter.volumeId, false);
    chapter.sort = co_await readSort + 1;
    QCoro::Task<qint64> creating = TBChapter(session).createChapter(chapter);
    co_await creating;
    const QString text = deviceText(command, "text");
    if (!text.isEmpty()) {
        QCoro::Task<DeviceJson> typing = deviceEditChapter(chapter.id.value(), std::nullopt, text);
        co_await typing;
    }
    DeviceJson out = DeviceJson::object();
    out["chapterId"] = deviceUtf8(chapter.id.value());
    co_return out;
}

QCoro::Task<DeviceJson> deviceTrashChapter(DeviceJson command)
{
    QCoro::Task<qint64> trashing = TBChapter(WriterSession::capture()).softDeleteChapter(deviceText(command, "chapterId"));
    const qint64 changed = co_await trashing;
    DeviceJson out = DeviceJson::object();
    out["changed"] = changed;
    co_return out;
}

// Deleting from the trash, as the trash page does: a chapter the service never had goes
// at once, a synced one stays erased until the service has the deletion.
QCoro::Task<DeviceJson> deviceEraseChapter(DeviceJson command)
{
    const WriterSession session = WriterSession::capture();
    const QString id = deviceText(command, "chapterId");
    DeviceJson out = DeviceJson::object();
    QCoro::Task<std::optional<ChapterEntity>> reading = TBChapter(session).findChapter(id);
    const std::optional<ChapterEntity> stored = co_await reading;
    if (!stored || stored->expunged != 0) {
        out["changed"] = 0;
        co_return out;
    }
    // The cloud's text of a chapter in conflict goes with it.
    QCoro::Task<std::optional<ChapterEntity>> readingCopy = TBChapterConflict(session).findChapter(id);
    const std::optional<ChapterEntity> cloudCopy = co_await readingCopy;
    if (cloudCopy) out["cloudCopy"] = deviceVersion(*cloudCopy);
    QCoro::Task<bool> erasing = TrashUtil::instance().hardDeleteChapter(*stored, session);
    const bool erased = co_await erasing;
    out["changed"] = erased ? 1 : 0;
    out["before"] = deviceVersion(*stored);
    co_return out;
}

QString resolutionStatusName(ChapterConflictResolutionStatus status)
{
    switch (status) {
    case ChapterConflictResolutionStatus::resolved: return QStringLiteral("resolved");
    case ChapterConflictResolutionStatus::noConflict: return QStringLiteral("noConflict");
    case ChapterConflictResolutionStatus::cloudUnavailable: return QStringLiteral("cloudUnavailable");
    case ChapterConflictResolutionStatus::failed: return QStringLiteral("failed");
    }
    return QStringLiteral("unknown");
}

// The author's decision; its follow-up sync runs inside it.
QCoro::Task<DeviceJson> deviceResolve(DeviceJson command)
{
    const int logFrom = int(syncDevice().leftOutSteps.size());
    syncDevice().lastFinished.clear();
    syncDevice().runEnded = false;
    const bool asked = command.value("keepLocal", false);
    const bool keepLocal = syncDevice().swapDecisions ? !asked : asked;
    QCoro::Task<ChapterConflictResolutionResult> resolving =
        ChapterConflictResolutionUtil::_resolve(keepLocal, deviceText(command, "chapterId"));
    const ChapterConflictResolutionResult result = co_await resolving;
    if (result.status == ChapterConflictResolutionStatus::resolved) {
        QCoro::Task<void> ending = awaitRunEnd();
        co_await ending;
    }
    DeviceJson out = DeviceJson::object();
    out["status"] = deviceUtf8(resolutionStatusName(result.status));
    out["sync"] = syncOutcome(logFrom);
    co_return out;
}

QCoro::Task<DeviceJson> deviceDump()
{
    const TBBase db(WriterSession::capture());
    DeviceJson out = DeviceJson::object();
    const QList<QPair<const char *, QString>> tables = {
        {"books", QStringLiteral("SELECT * FROM book ORDER BY id")},
        {"volumes", QStringLiteral("SELECT * FROM book_volume ORDER BY id")},
        {"chapters", QStringLiteral("SELECT * FROM book_chapter ORDER BY id")},
        {"conflicts", QStringLiteral("SELECT * FROM book_chapter_conflict ORDER BY id")},
        {"histories", QStringLiteral("SELECT * FROM book_chapter_history ORDER BY id")},
    };
    for (const auto &[name, sql] : tables) {
        QCoro::Task<core::SqlRows> reading = db.rawQuery(sql);
        const core::SqlRows rows = co_await reading;
        DeviceJson list = DeviceJson::array();
        for (const core::SqlRow &row : rows) list.push_back(row.toJson());
        out[name] = list;
    }
    co_return out;
}

QCoro::Task<DeviceJson> deviceEditCommand(DeviceJson command)
{
    return deviceEditChapter(deviceText(command, "chapterId"), deviceOptionalText(command, "title"),
                             deviceOptionalText(command, "text"));
}

QCoro::Task<DeviceJson> deviceSyncCommand(DeviceJson)
{
    return deviceSync();
}

QCoro::Task<DeviceJson> deviceDumpCommand(DeviceJson)
{
    return deviceDump();
}

QCoro::Task<DeviceJson> deviceDumpAllCommand(DeviceJson)
{
    return syncdevice::dumpTables();
}

// With "whenGuarded", the move waits (real time, at most ten seconds) until a time-out
// guard is armed: the fake may hold a request before this device has heard that its
// request went out, and only then is the receive time-out armed.
QCoro::Task<DeviceJson> deviceAdvance(DeviceJson command)
{
    bool guarded = syncDevice().time->guardsArmed() > 0;
    if (command.value("whenGuarded", false)) {
        for (int tries = 0; !guarded && tries < 10000; ++tries) {
            QCoro::Task<> pausing = QCoro::sleepFor(std::chrono::milliseconds(1));
            co_await pausing;
            guarded = syncDevice().time->guardsArmed() > 0;
        }
    }
    syncDevice().time->advance(command.value("ms", qint64(0)));
    DeviceJson out = DeviceJson::object();
    out["now"] = syncDevice().time->monotonicMs();
    out["guarded"] = guarded;
    co_return out;
}

QCoro::Task<DeviceJson> deviceTimers(DeviceJson)
{
    DeviceJson out = DeviceJson::object();
    out["pending"] = syncDevice().time->timersPending();
    out["guards"] = syncDevice().time->guardsArmed();
    co_return out;
}

QCoro::Task<DeviceJson> deviceCommand(DeviceJson command)
{
    using Handler = QCoro::Task<DeviceJson> (*)(DeviceJson);
    static const QHash<QString, Handler> handlers = {
        {QStringLiteral("sync"), deviceSyncCommand},          {QStringLiteral("createBook"), deviceCreateBook},
        {QStringLiteral("createVolume"), deviceCreateVolume}, {QStringLiteral("createChapter"), deviceCreateChapter},
        {QStringLiteral("edit"), deviceEditCommand},          {QStringLiteral("trash"), deviceTrashChapter},
        {QStringLiteral("erase"), deviceEraseChapter},        {QStringLiteral("resolve"), deviceResolve},
        {QStringLiteral("dump"), deviceDumpCommand},          {QStringLiteral("advance"), deviceAdvance},
        {QStringLiteral("timers"), deviceTimers},            {QStringLiteral("dumpAll"), deviceDumpAllCommand},
        {QStringLiteral("create"), syncdevice::createRecord}, {QStringLiteral("change"), syncdevice::changeRecord},
    };
    const QString cmd = deviceText(command, "cmd");
    const Handler handler = handlers.value(cmd);
    if (!handler) throw std::runtime_error("unknown command: " + deviceUtf8(cmd));
    QCoro::Task<DeviceJson> running = handler(command);
    co_return co_await running;
}

QCoro::Task<void> answerDeviceCommand(DeviceJson command)
{
    DeviceJson answer = DeviceJson::object();
    answer["id"] = command.value("id", DeviceJson());
    ++syncDevice().running;
    try {
        QCoro::Task<DeviceJson> running = deviceCommand(command);
        const DeviceJson result = co_await running;
        answer["ok"] = true;
        for (auto it = result.begin(); it != result.end(); ++it) answer[it.key()] = it.value();
    } catch (...) {
        answer["ok"] = false;
        answer["error"] = deviceUtf8(core::describeException(std::current_exception()));
    }
    --syncDevice().running;
    writeDeviceAnswer(answer);
}

void readDeviceCommands()
{
    SyncDevice &device = syncDevice();
    char buffer[65536];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
        // The test is gone (or closed our input): nothing more will come.
        device.quitting = true;
        QCoreApplication::exit(0);
        return;
    }
    device.pending.append(buffer, qsizetype(n));
    qsizetype end = 0;
    while ((end = device.pending.indexOf('\n')) >= 0) {
        const QByteArray line = device.pending.left(end).trimmed();
        device.pending.remove(0, end + 1);
        if (line.isEmpty()) continue;
        const DeviceJson command = DeviceJson::parse(line.toStdString(), nullptr, false);
        if (!command.is_object()) {
            DeviceJson answer = DeviceJson::object();
            answer["id"] = nullptr;
            answer["ok"] = false;
            answer["error"] = "not a JSON object: " + line.toStdString();
            writeDeviceAnswer(answer);
            continue;
        }
        if (command.value("cmd", std::string()) == "quit") {
            device.quitting = true;
            DeviceJson answer = DeviceJson::object();
            answer["id"] = command.value("id", DeviceJson());
            answer["ok"] = true;
            writeDeviceAnswer(answer);
            QCoreApplication::exit(0);
            return;
        }
        core::spawnDetached(answerDeviceCommand(command), QStringLiteral("sync_device.command"));
    }
}

QCoro::Task<void> startSyncDevice(QString baseUrl, QString storageUrl, qint64 userId, QString deviceId)
{
    SyncDevice &device = syncDevice();
    device.host.setHandler(QStringLiteral("platform_device_id"),
                           [deviceId](const channel::MethodCall &call, const channel::Reply &reply) {
                               if (call.method == QLatin1String("getDeviceId")) reply.success(deviceId);
                               else reply.notImplemented();
                           });
    core::setHostRegistry(&device.host);
    DeviceUtil::setIdentifierResolver(DeviceUtil::plainResolve);
    DeviceUtil::setDeviceInfoReader([deviceId] {
        return DeviceInfo{deviceId, QStringLiteral("sync-device"), QStringLiteral("1")};
    });
    QCoro::Task<> identifying = DeviceUtil::instance().init();
    co_await identifying;

    QCoro::Task<> opening = HiveUtil::init();
    co_await opening;
    QCoro::Task<> pointing = HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), baseUrl);
    co_await pointing;
    if (!storageUrl.isEmpty()) {
        QCoro::Task<> storing = HiveUtil().setString(QString::fromLatin1(HttpObjectStorageClient::kUploadUrlKey), storageUrl);
        co_await storing;
    }
    CodeWordPlanConflictResolver::setChooser([](CodeWordPlanEntity, CodeWordPlanEntity) -> QCoro::Task<bool> {
        co_return true;
    });

    AccountSessionSource::install(device.neighbours->account);
    SyncUtil::installNeighbours(device.neighbours);
    SyncUtil::installRunSteps(SyncRunSteps::production());
    // The message of each finished run (the notice of what it left out, or "同步结束").
    static EventSubscription finishedRuns = eventBus.on<SyncStateUpdateEvent>([](const SyncStateUpdateEvent &event) {
        if (event.status == SyncStatus::finished) syncDevice().lastFinished = event.message;
        if (event.status == SyncStatus::finished || event.status == SyncStatus::error) syncDevice().runEnded = true;
    });
    SyncUtil::setToastPresenter([](const QString &text) { std::fprintf(stderr, "toast: %s\n", qPrintable(text)); });
    device.neighbours->account->login(userId, QStringLiteral("token-%1").arg(userId));
    eventBus.fire(AccountSessionChangedEvent(device.neighbours->account->sessionGeneration()));

    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] { readDeviceCommands(); });
    writeDeviceAnswer(DeviceJson{{"ready", true}, {"deviceId", deviceUtf8(deviceId)}});
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sorvantine"));

    QString baseUrl;
    QString storageUrl;
    qint64 userId = 7;
    QString deviceId = QStringLiteral("sync-device");
    quint64 idSeed = 0;
    SyncDevice &device = syncDevice();
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--base-url")) baseUrl = args[i + 1];
        else if (args[i] == QLatin1String("--user")) userId = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--device-id")) deviceId = args[i + 1];
        else if (args[i] == QLatin1String("--swap-decisions")) device.swapDecisions = args[i + 1] == QLatin1String("yes");
        else if (args[i] == QLatin1String("--id-seed")) idSeed = args[i + 1].toULongLong();
        else if (args[i] == QLatin1String("--storage-url")) storageUrl = args[i + 1];
    }
    if (idSeed != 0) IDUtil::setSourceForTesting(IDUtil::seededSource(idSeed));
    if (baseUrl.isEmpty()) {
        std::fprintf(stderr, "usage: sync_device --base-url <url> [--user <id>] [--device-id <id>] [--swap-decisions yes] [--id-seed <n>]\n");
        return 2;
    }

    g_syncDeviceNextLogHandler = qInstallMessageHandler(syncDeviceLogHandler);
    device.time = std::make_shared<syncdevice::DeviceTime>(1767574800000);
    core::Clock::setInstance(device.time);
    core::Scheduler::setInstance(device.time);

    // Short waits pass as soon as the device has nothing else to do (see device_time.h).
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, &app, [] { syncDevice().time->stepToNextShortTimer(); });
    driver.start(1);

    core::spawnDetached(startSyncDevice(baseUrl, storageUrl, userId, deviceId), QStringLiteral("sync_device.start"));
    const int rc = app.exec();
    std::fflush(stdout);
    // Leave without tearing the singletons down under work still in flight.
    std::_Exit(rc);
}
