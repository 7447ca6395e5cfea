/*
 * Takes a voice package from order to installed folder, one package at a time, and keeps enough on
 * disk to go on after a pause or a restart. A run saves a task record, has the service create the
 * order, fetches the missing bytes into a .zip.part file, unpacks them into a staging folder,
 * reports completion and renames the folder into place. The public fields hold the state of the
 * current run, and notifyListeners copies them into `statuses` before telling the listeners. After
 * a wait, ensureAuthorized ends the run if the login changed, the object was disposed or the user
 * paused.
 */
#include "data/speech/speech_download.h"

#include "data/http/cancel_token.h"
#include "data/http/http_client.h"
#include "data/http/network_client_factory.h"
#include "data/speech/speech_api.h"
#include "data/speech/speech_archive.h"
#include "core/worker_task.h"
#include "data/speech/speech_download_store.h"
#include "utils/durable_file.h"
#include "utils/file_util.h"
#include "utils/format_error.h"
#include "utils/log_util.h"
#include "utils/state_error.h"
#include "vrek_onnxruntime/kokoro_cpu_model.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

namespace {

const char16_t *const kPausedMessage = u"下载已暂停，可在同一任务内继续";

// A missing file counts as 0 bytes, so the result serves directly as the offset to resume from.
qint64 fileLength(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

} // namespace

QString SpeechDownload::loginChangedMessage()
{
    return QStringLiteral("登录状态已变更，请重新打开语音朗读");
}

QString SpeechDownload::completedTaskMessage()
{
    return QStringLiteral("该下载任务已在服务端完成，但本机文件缺失，请结束旧任务后重新下载");
}

SpeechDownload::SpeechDownload(std::shared_ptr<SpeechApi> api, qint64 userId, std::function<bool()> stillAuthorized,
                               ClientFactory clientFactory, FreeSpace freeSpace)
    : m_api(std::move(api)), m_userId(userId), m_stillAuthorized(std::move(stillAuthorized)),
      m_clientFactory(std::move(clientFactory)), m_freeSpace(std::move(freeSpace))
{
    if (!m_clientFactory)
        m_clientFactory = [](qint64 connectMs, qint64 receiveMs) {
            HttpClientOptions options;
            options.connectTimeoutMs = connectMs;
            options.receiveTimeoutMs = receiveMs;
            return NetworkClientFactory::createClient(options);
        };
    if (!m_freeSpace) m_freeSpace = [](const QString &path) { return vrek::availableDiskBytes(path); };
}

quint64 SpeechDownload::addListener(std::function<void()> listener)
{
    const quint64 id = m_nextListener++;
    m_listeners[id] = std::move(listener);
    return id;
}

void SpeechDownload::removeListener(quint64 id)
{
    m_listeners.erase(id);
}

// Does nothing between runs, when there is no active package to file the fields under.
void SpeechDownload::rememberStatus()
{
    if (activePackageId) statuses[*activePackageId] = SpeechDownloadStatus{phase, receivedBytes, totalBytes, message};
}

// The status is recorded even after disposal; only the calls are dropped. The loop goes over a
// copy, so a listener may add or remove listeners while it runs.
void SpeechDownload::notifyListeners()
{
    rememberStatus();
    if (disposed) return;
    const auto listeners = m_listeners;
    for (const auto &[id, listener] : listeners) listener();
}

// A missing callback counts as not authorized. A pause is thrown as the HTTP client's cancel
// error, so download handles it in the same way whether it was noticed here or inside the
// transfer.
void SpeechDownload::ensureAuthorized() const
{
    if (!disposed && m_stillAuthorized && m_stillAuthorized()) {
        if (m_cancelToken && m_cancelToken->isCancelled())
            throw HttpClientException(HttpClientErrorType::cancel, m_cancelToken->reason());
        return;
    }
    throw StateError(loginChangedMessage());
}

QString SpeechDownload::directory(const QString &sha256) const
{
    return SpeechDownloadStore::directory(root, sha256);
}

// The finishing phase is left out: by then the service is being told that the package is complete.
bool SpeechDownload::canPause() const
{
    const auto status = activeStatus();
    return busy && status &&
           (status->phase == SpeechDownloadPhase::confirming || status->phase == SpeechDownloadPhase::transferring ||
            status->phase == SpeechDownloadPhase::installing);
}

std::optional<SpeechDownloadStatus> SpeechDownload::activeStatus() const
{
    if (!activePackageId) return std::nullopt;
    const auto it = statuses.find(*activePackageId);
    if (it == statuses.end()) return std::nullopt;
    return it->second;
}

void SpeechDownload::saveTasks()
{
    SpeechDownloadStore::saveTasks(root, tasks);
}

QCoro::Task<> SpeechDownload::saveTasksAway()
{
    auto self = shared_from_this();
    // The worker gets copies, because `tasks` may change on this thread while the list is being
    // written.
    const std::map<qint64, core::Json> snapshot = tasks;
    const QString at = root;
    QCoro::Task<> saving = core::runInWorker([snapshot, at] { SpeechDownloadStore::saveTasks(at, snapshot); });
    co_await std::move(saving);
    // A task forgotten or removed meanwhile was saved from here while this list was on its
    // way to the disk, and may have lost the race to the name: the newest list goes last.
    if (tasks != snapshot) saveTasks();
}

QCoro::Task<> SpeechDownload::init()
{
    const QString speechRoot = SpeechDownloadStore::speechRoot();
    if (!QDir().mkpath(speechRoot)) throw FileSystemError(QStringLiteral("无法创建语音目录"), speechRoot);
    installation = SpeechDownloadStore::installation(speechRoot);
    root = SpeechDownloadStore::userRoot(m_userId);
    if (!QDir().mkpath(root)) throw FileSystemError(QStringLiteral("无法创建语音目录"), root);
    installed = SpeechDownloadStore::loadInstalled(root);
    const SpeechDownloadStore::Tasks loaded = SpeechDownloadStore::loadTasks(root);
    for (const auto &[id, record] : loaded.records) {
        tasks[id] = record;
        const QString sha = record.contains("expectedSha256") && record["expectedSha256"].is_string()
                                ? QString::fromStdString(record["expectedSha256"].get<std::string>())
                                : QString();
        // The digest comes from a stored record, so it is checked before it becomes part of a
        // path.
        const qint64 part = SpeechDownloadStore::isPackageId(sha) ? fileLength(root + u'/' + sha + ".zip.part") : 0;
        // No run is active after a start, so each stored task is shown as paused, with the bytes
        // already on disk. The total is 0 because the record does not hold the size.
        statuses[id] = SpeechDownloadStatus{SpeechDownloadPhase::paused, part, 0, QString::fromUtf16(kPausedMessage)};
    }
    if (loaded.unreadable) {
        // download refuses to start while this is set and gives the message below as its error.
        tasksUnreadable = true;
        message = QStringLiteral("下载记录读取失败，请联系管理员核对订单后重试");
    }
    co_return;
}

// The status must be recorded before the active package is reset, otherwise the final phase would
// be lost. Whoever awaits `running` is released before the listeners are told.
void SpeechDownload::endRun()
{
    rememberStatus();
    busy = false;
    activePackageId.reset();
    m_cancelToken.reset();
    if (running) running->complete();
    notifyListeners();
}

QCoro::Task<> SpeechDownload::download(SpeechPackageEntity package)
{
    if (busy) co_return;
    ensureAuthorized();
    if (tasksUnreadable) throw StateError(message);
    if (!package.compatible) throw StateError(QStringLiteral("当前资源不可下载"));
    if (installed.contains(package.sha256)) co_return;

    // Keeps this object alive across the waits below, even if its owner lets go of it.
    auto self = shared_from_this();
    running = core::Completer<void>();
    busy = true;
    activePackageId = package.id;
    progress = 0;
    receivedBytes = 0;
    totalBytes = package.sizeBytes;
    phase = SpeechDownloadPhase::confirming;
    message = QStringLiteral("正在确认下载任务");
    m_cancelToken = CancelToken::create();
    notifyListeners();

    std::optional<QString> orderNo;
    std::exception_ptr failure;
    try {
        const QString dir = directory(package.sha256);
        const QString part = dir + QStringLiteral(".zip.part");
        receivedBytes = fileLength(part);
        progress = package.sizeBytes > 0 ? std::clamp(double(receivedBytes) / double(package.sizeBytes), 0.0, 1.0) : 0.0;
        notifyListeners();

        // Counts what is still to come: for 300 MB packed, 400 MB unpacked and 100 MB already
        // fetched, it asks for 400 + 200 MB plus the headroom.
        if (m_freeSpace(root) < package.unpackedBytes + (package.sizeBytes - fileLength(part)) + kHeadroomBytes)
            throw StateError(QStringLiteral("空间不足，请先预留下载和解压所需空间"));

        // The record with its requestNo is on disk before the order is created. A later run finds
        // it and sends the same requestNo again instead of making a new one.
        auto existing = tasks.find(package.id);
        if (existing == tasks.end()) {
            core::Json record = core::Json::object();
            record["packageId"] = package.id;
            record["requestNo"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
            record["installationId"] = installation.toStdString();
            record["platform"] = SpeechApi::kPlatform;
            record["clientVersion"] = SpeechApi::clientVersion().toStdString();
            record["expectedSha256"] = package.sha256.toStdString();
            tasks[package.id] = record;
            QCoro::Task<> saving = saveTasksAway();
            co_await std::move(saving);
        } else if (!existing->second.contains("expectedSha256") ||
                   existing->second["expectedSha256"] != core::Json(package.sha256.toStdString())) {
            // The same package id now stands for another file, and the old task must not be
            // continued with it.
            throw StateError(QStringLiteral("该资源还有旧版本下载任务，请先处理或结束旧任务"));
        }

        ensureAuthorized();
        // Also sent for a resumed task, because the download address is taken from this answer and
        // is not stored in the record.
        QCoro::Task<SpeechDownloadEntity> creating = m_api->create(tasks[package.id]);
        const SpeechDownloadEntity order = co_await std::move(creating);
        ensureAuthorized();
        // Set only once the order exists; without it the failure branch below has nothing to
        // report on.
        orderNo = order.orderNo;
        notifyListeners();
        tasks[package.id]["orderNo"] = order.orderNo.toStdString();
        tasks[package.id]["expiresAt"] = order.expiresAt;
        {
            QCoro::Task<> saving = saveTasksAway();
            co_await std::move(saving);
        }
        ensureAuthorized();

        if (order.sha256 != package.sha256 || order.sizeBytes != package.sizeBytes)
            throw StateError(QStringLiteral("下载任务与资源不一致"));

        // A part file of full length skips the transfer, so a run that stopped while installing
        // goes on with unpacking. An empty address is therefore an error only when bytes are
        // missing.
        if (!(QFileInfo::exists(part) && fileLength(part) == package.sizeBytes)) {
            if (order.downloadUrl.isEmpty()) throw StateError(completedTaskMessage());
            phase = SpeechDownloadPhase::transferring;
            message = QStringLiteral("正在下载");
            notifyListeners();
            QCoro::Task<> moving = transfer(order.downloadUrl, part, package.sizeBytes);
            co_await std::move(moving);
        }

        ensureAuthorized();
        phase = SpeechDownloadPhase::installing;
        message = QStringLiteral("正在校验并安装，请稍候");
        notifyListeners();
        // Lies beside the final folder, so the rename at the end stays within one parent folder.
        const QString staging = dir + QStringLiteral(".staging");
        // Only a failed check discards the download; after a disk error the part file stays and
        // the next run can use it.
        try {
            QCoro::Task<> extracting =
                SpeechArchive::inBackground(part, staging, package.sha256, package.sizeBytes, package.unpackedBytes);
            co_await std::move(extracting);
        } catch (const FormatError &) {
            // A file that fails verification is downloaded again from its start.
            if (QFileInfo::exists(part)) QFile::remove(part);
            throw;
        }

        ensureAuthorized();
        phase = SpeechDownloadPhase::finishing;
        message = QStringLiteral("正在完成安装，请稍候");
        notifyListeners();
        // Reported before the folder is moved into place. If the report fails, the task and the
        // part file are still there, and the next run unpacks and reports again.
        QCoro::Task<SpeechDownloadEntity> reporting =
            m_api->task(*orderNo, QStringLiteral("complete"), installation, std::nullopt, package.sha256);
        co_await std::move(reporting);

        ensureAuthorized();
        {
            // The durable writes and the folder swap wait for the disk: away from the UI thread.
            const QString record = QString::fromStdString(package.toJson().dump());
            // The job captures only strings, never this object. installed.json is written before
            // the rename, so the folder has its record from the moment it carries its final name.
            // The old folder goes first because a rename does not replace an existing one.
            QCoro::Task<> placing = core::runInWorker([staging, dir, record] {
                DurableFile::writeUtf8(staging + QStringLiteral("/installed.json"), record);
                if (QFileInfo::exists(dir) && !QDir(dir).removeRecursively())
                    throw FileSystemError(QStringLiteral("无法替换语音资源"), dir);
                if (!QDir().rename(staging, dir)) throw FileSystemError(QStringLiteral("无法安装语音资源"), dir);
            });
            co_await std::move(placing);
        }
        installed.insert(package.sha256, package);
        tasks.erase(package.id);
        {
            // The part file is removed only after the shorter task list is saved; a stop in
            // between leaves a spare file and not a task without its download.
            QCoro::Task<> saving = saveTasksAway();
            co_await std::move(saving);
            QCoro::Task<> removing = core::runInWorker([part] {
                if (QFileInfo::exists(part)) QFile::remove(part);
            });
            co_await std::move(removing);
        }

        phase = SpeechDownloadPhase::installed;
        message = QStringLiteral("安装完成，请手动选择音色");
        receivedBytes = package.sizeBytes;
        progress = 1;
    } catch (...) {
        // Kept for later because a coroutine cannot use co_await inside a catch block, and the
        // failure report below has to.
        failure = std::current_exception();
    }

    if (!failure) {
        endRun();
        co_return;
    }
    // Read before endRun drops the token. Whatever error ended the run, it counts as a pause if
    // the user had asked for one.
    bool cancelled = m_cancelToken && m_cancelToken->isCancelled();
    try {
        std::rethrow_exception(failure);
    } catch (const HttpClientException &e) {
        if (e.type() == HttpClientErrorType::cancel) cancelled = true;
    } catch (...) {
    }
    // A pause ends the task normally, so the caller sees no exception and reads the outcome from
    // the phase.
    if (cancelled) {
        phase = SpeechDownloadPhase::paused;
        message = QString::fromUtf16(kPausedMessage);
        endRun();
        co_return;
    }
    phase = SpeechDownloadPhase::failed;
    message = SpeechDownloadStore::safeError(failure);
    LogUtil::w(QStringLiteral("[speech] 语音资源下载失败：") + message);
    // The same test as in ensureAuthorized but without a throw, since the original failure must
    // still reach the caller.
    if (orderNo && !disposed && m_stillAuthorized && m_stillAuthorized()) {
        // An error from the report itself is dropped, so that endRun is still reached and the
        // first failure is the one raised.
        try {
            QCoro::Task<SpeechDownloadEntity> reporting =
                m_api->task(*orderNo, QStringLiteral("failure"), installation, message.left(300), std::nullopt);
            co_await std::move(reporting);
        } catch (...) {
        }
    }
    endRun();
    std::rethrow_exception(failure);
}

QCoro::Task<> SpeechDownload::transfer(QString url, QString part, qint64 size)
{
    // Only an http or https address with a host and without a user name or password is accepted.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || (parsed.scheme() != QStringLiteral("http") && parsed.scheme() != QStringLiteral("https")) ||
        parsed.host().isEmpty() || !parsed.userInfo().isEmpty())
        throw StateError(QStringLiteral("下载地址格式不正确"));
    const qint64 existing = fileLength(part);
    std::unique_ptr<HttpClient> client = m_clientFactory(30'000, 45'000);

    HttpClientRequest request;
    request.method = QStringLiteral("GET");
    request.url = url;
    // Sizes and offsets are counted in bytes of the archive itself, so the body must not arrive
    // compressed.
    request.headers.set(QStringLiteral("Accept-Encoding"), QStringLiteral("identity"));
    // With 1000 bytes on disk the header is "bytes=1000-", which asks for everything from the
    // 1001st byte on.
    if (existing > 0) request.headers.set(QStringLiteral("Range"), QStringLiteral("bytes=%1-").arg(existing));
    request.cancelToken = m_cancelToken;

    auto file = std::make_shared<QFile>(part);
    // The two callbacks hold a plain `this`; this copy in the coroutine keeps it valid while the
    // stream runs.
    auto self = shared_from_this();
    const auto onHead = [this, file, existing, size](const HttpStreamHead &head) {
        qint64 start = 0;
        if (head.statusCode == 206) {
            // With 1000 bytes on disk and a size of 5000, only "bytes 1000-4999/5000" is accepted.
            // Any other range would leave a gap, repeat bytes or belong to a different file.
            static const QRegularExpression range(QStringLiteral("^bytes (\\d+)-(\\d+)/(\\d+)$"));
            const auto m = range.match(QString::fromLatin1(head.header("content-range").value_or(QByteArray())));
            if (!m.hasMatch() || m.captured(1).toLongLong() != existing || m.captured(3).toLongLong() != size ||
                m.captured(2).toLongLong() + 1 != size)
                throw StateError(QStringLiteral("下载服务器不支持正确的断点续传"));
            start = existing;
        }
        // A 200 answer carries the whole file, so `start` stays 0 and the bytes kept so far are
        // cut off instead of being appended to.
        const QIODevice::OpenMode mode = start > 0 ? (QIODevice::WriteOnly | QIODevice::Append)
                                                   : (QIODevice::WriteOnly | QIODevice::Truncate);
        // Opened only after the answer's head was accepted, so a refused range leaves the part
        // file as it was.
        if (!file->open(mode)) throw FileSystemError(QStringLiteral("无法写入下载文件"), file->fileName(), file->errorString());
        receivedBytes = start;
        progress = size > 0 ? std::clamp(double(start) / double(size), 0.0, 1.0) : 0.0;
        notifyListeners();
    };
    const auto onChunk = [this, file, size](const QByteArray &chunk) {
        ensureAuthorized();
        // Checked before the write, so this chunk cannot push the file past the size in the
        // catalogue.
        if (receivedBytes + chunk.size() > size) throw StateError(QStringLiteral("下载文件大于目录标注大小"));
        // Flushed for each chunk, so the file's length keeps up with receivedBytes and can serve
        // as the offset of the next run.
        if (file->write(chunk) != chunk.size() || !file->flush())
            throw FileSystemError(QStringLiteral("无法写入下载文件"), file->fileName(), file->errorString());
        receivedBytes += chunk.size();
        const double fraction = size > 0 ? double(receivedBytes) / double(size) : 1.0;
        // Listeners are told only after more than half a percent of new data: for 1,000,000 bytes,
        // after more than 5,000 since the last notice. The chunk that completes the file is
        // announced in any case.
        if (fraction - progress > 0.005 || receivedBytes == size) {
            progress = fraction;
            rememberStatus();
            if (!disposed) {
                const auto listeners = m_listeners;
                for (const auto &[id, listener] : listeners) listener();
            }
        }
    };
    // The address may carry a signed query: only its path is ever logged.
    LogUtil::i(QStringLiteral("[speech] 开始下载语音资源：") + parsed.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString());
    try {
        QCoro::Task<HttpStreamHead> streaming = client->stream(request, {200, 206}, onHead, onChunk);
        co_await std::move(streaming);
    } catch (const HttpClientException &e) {
        file->close();
        // A server that closes the connection in the middle of the body ends the stream
        // early: what arrived is kept and the size check below tells the person to go on.
        const bool endedEarly = file->fileName() == part && receivedBytes > 0 &&
                                e.type() == HttpClientErrorType::unknown && e.underlying() == HttpUnderlyingError::socket;
        if (!endedEarly) throw;
    } catch (...) {
        file->close();
        throw;
    }
    file->close();
    // Also reached after a connection that ended early; the part file is kept, and the next run
    // asks for the rest.
    if (receivedBytes != size) throw StateError(QStringLiteral("下载未完成，请继续当前任务"));
}

// Only asks for the stop: the phase becomes paused when the run has noticed the cancelled token
// and unwound. Without a run, or on a second call, nothing happens.
void SpeechDownload::pause()
{
    if (!m_cancelToken || m_cancelToken->isCancelled()) return;
    phase = SpeechDownloadPhase::pausing;
    message = QStringLiteral("正在暂停下载…");
    m_cancelToken->cancel(QStringLiteral("paused"));
    notifyListeners();
}

void SpeechDownload::remove(const QString &sha256)
{
    if (busy) return;
    const QString dir = directory(sha256);
    if (QFileInfo::exists(dir)) QDir(dir).removeRecursively();
    const auto it = installed.find(sha256);
    if (it != installed.end()) {
        // The id is read through the iterator, so this has to come before the erase that
        // invalidates it.
        statuses.erase(it->id);
        installed.erase(it);
    }
    notifyListeners();
}

// Drops the task and its unfinished files but leaves an installed folder alone. The digest is
// copied out before the record is erased, because the file names are built from it.
void SpeechDownload::forgetTask(qint64 packageId)
{
    if (busy) return;
    const auto it = tasks.find(packageId);
    QString sha;
    if (it != tasks.end() && it->second.contains("expectedSha256") && it->second["expectedSha256"].is_string())
        sha = QString::fromStdString(it->second["expectedSha256"].get<std::string>());
    if (it != tasks.end()) tasks.erase(it);
    statuses.erase(packageId);
    saveTasks();
    // A record without a valid digest has no file names that could be formed, so only the entry
    // itself goes.
    if (SpeechDownloadStore::isPackageId(sha)) {
        QFile::remove(root + u'/' + sha + QStringLiteral(".zip.part"));
        QDir(root + u'/' + sha + QStringLiteral(".staging")).removeRecursively();
    }
    notifyListeners();
}

void SpeechDownload::dispose()
{
    // Set before pause, so that pause still records the status but calls no listener. A run in
    // progress fails at its next ensureAuthorized.
    disposed = true;
    pause();
    m_listeners.clear();
}
