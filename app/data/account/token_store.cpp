/*
 * Keeps the login token in the system's secret service through QtKeychain or, when that cannot be
 * used, in an owner-only file; an empty token stands for removal. TokenStoreChoice sits over both
 * stores and turns to the file when the preferred one reports TokenStoreUnavailable. An error is
 * recorded in the settings for later starts, a timeout counts for this run only. A token written
 * to the file after a timeout gets a pending mark, by which a later read moves it back to the
 * service. Blocking file work runs on a worker thread and reports by value.
 */
#include "data/account/token_store.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/later_turn.h"
#include "utils/file_util.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"

#include <QDir>
#include <QtConcurrent/QtConcurrentRun>

#include <qt6keychain/keychain.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- the secret service ---------------------------------------------------------

namespace {

// On a timeout error keeps its initial NoError, so timedOut has to be tested before error;
// otherwise silence would pass for success.
struct KeychainOutcome {
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
    bool timedOut = false;
};

// Runs one QtKeychain job to its end, or until `timeoutMs` passed. A job that never
// answers (a locked keyring waiting for a prompt nobody sees) is left to itself.
QCoro::Task<KeychainOutcome> runKeychainJob(QKeychain::Job *job, qint64 timeoutMs)
{
    // Both lambdas complete this one result through their copies. A job that finishes after the
    // timeout completes it a second time, so the Completer has to bear that.
    core::Completer<KeychainOutcome> done;
    QObject::connect(job, &QKeychain::Job::finished, job, [done](QKeychain::Job *finished) mutable {
        KeychainOutcome outcome;
        outcome.error = finished->error();
        outcome.errorString = finished->errorString();
        // Only a read job carries text; for writing and deleting the cast gives null and text
        // stays empty.
        if (auto *reading = qobject_cast<QKeychain::ReadPasswordJob *>(finished)) outcome.text = reading->textData();
        done.complete(std::move(outcome));
    });
    core::TimerHandle timeout = core::Scheduler::instance().after(timeoutMs, [done]() mutable {
        KeychainOutcome outcome;
        outcome.timedOut = true;
        done.complete(std::move(outcome));
    });
    // The job deletes itself once finished, so the handler copies what is needed and the job is
    // not touched after the wait.
    job->setAutoDelete(true);
    job->start();
    KeychainOutcome outcome = co_await done;
    timeout.cancel();
    co_return outcome;
}

[[noreturn]] void throwUnavailable(const KeychainOutcome &outcome)
{
    // The flag set here is what giveUpPreferred goes by when it decides whether to record the file
    // for later starts.
    if (outcome.timedOut) throw TokenStoreUnavailable(QStringLiteral("系统密钥服务无响应"), true);
    throw TokenStoreUnavailable(QStringLiteral("系统密钥服务不可用: ") + outcome.errorString);
}

} // namespace

KeychainTokenStore::KeychainTokenStore(QString service, QString key, qint64 timeoutMs)
    : m_service(std::move(service)), m_key(std::move(key)), m_timeoutMs(timeoutMs)
{
}

QCoro::Task<QString> KeychainTokenStore::read()
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(m_key);
    // With the insecure fallback off, QtKeychain reports an error where it would otherwise keep
    // the secret as plain text in its settings; that error then leads to the file store.
    job->setInsecureFallback(false);
    QCoro::Task<KeychainOutcome> running = runKeychainJob(job, m_timeoutMs);
    const KeychainOutcome outcome = co_await running;
    if (outcome.timedOut) throwUnavailable(outcome);
    // A missing entry is an ordinary answer, an empty token, and must not count as a failure, or a
    // first start would give the service up.
    if (outcome.error == QKeychain::EntryNotFound) co_return QString();
    if (outcome.error != QKeychain::NoError) throwUnavailable(outcome);
    co_return outcome.text;
}

QCoro::Task<> KeychainTokenStore::write(QString token)
{
    // The base pointer lets both kinds of job share the set-up below. An empty token deletes the
    // entry, so a later read finds none and gives an empty token again.
    QKeychain::Job *job = nullptr;
    if (token.isEmpty()) {
        job = new QKeychain::DeletePasswordJob(m_service);
    } else {
        auto *writing = new QKeychain::WritePasswordJob(m_service);
        writing->setTextData(token);
        job = writing;
    }
    job->setKey(m_key);
    job->setInsecureFallback(false);
    QCoro::Task<KeychainOutcome> running = runKeychainJob(job, m_timeoutMs);
    const KeychainOutcome outcome = co_await running;
    if (outcome.timedOut) throwUnavailable(outcome);
    // Removing what is not there leaves the wanted state.
    if (token.isEmpty() && outcome.error == QKeychain::EntryNotFound) co_return;
    if (outcome.error != QKeychain::NoError) throwUnavailable(outcome);
}

// ---- the owner-only file --------------------------------------------------------

namespace {

// What a worker-thread step reports back; the UI thread turns a failure into an
// exception (an exception must not cross QtConcurrent).
struct FileOutcome {
    // Empty means success; text is then the token, or empty when there is no file.
    QString failure;
    QString text;
};

// Has to be called straight after the failing call, before another one overwrites errno.
QString osReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The folder, created when missing, refused when something else (a link, a file)
// sits in its place, and set to owner-only.
QString prepareFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat st {};
    // lstat looks at a link itself and not at its target, so a link in the folder's place fails
    // the S_ISDIR test below.
    if (::lstat(path.constData(), &st) != 0) {
        if (errno != ENOENT) return QStringLiteral("凭据目录无法访问: ") + osReason();
        QDir().mkpath(QFileInfo(folder).absolutePath());
        // EEXIST is let through because the entry may have appeared since the first look; the
        // second lstat then examines what is really there.
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
            return QStringLiteral("凭据目录无法创建: ") + osReason();
        if (::lstat(path.constData(), &st) != 0) return QStringLiteral("凭据目录无法访问: ") + osReason();
    }
    if (!S_ISDIR(st.st_mode)) return QStringLiteral("凭据目录不是普通目录");
    // The mask leaves only the permission bits: a folder at 0755 is changed, one at 0700 is left
    // alone.
    if ((st.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return QStringLiteral("凭据目录权限无法收紧: ") + osReason();
    return QString();
}

FileOutcome readTokenFile(const QString &file)
{
    FileOutcome outcome;
    const QByteArray path = QFile::encodeName(file);
    // O_NOFOLLOW makes open fail when the file name itself is a link, and that is reported as a
    // failure. A file that does not exist gives an empty token without one.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno != ENOENT) outcome.failure = QStringLiteral("登录凭据无法读取: ") + osReason();
        return outcome;
    }
    struct stat st {};
    QByteArray bytes;
    // The check goes through the open descriptor, so the file examined is the very one read below,
    // whatever happens to its name.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        outcome.failure = QStringLiteral("登录凭据不是普通文件");
    } else {
        // A file whose mode was loosened by hand is closed again.
        if ((st.st_mode & 0777) != 0600) ::fchmod(fd, 0600);
        char buffer[4096];
        for (;;) {
            // read may deliver less than the buffer holds, so the loop runs until it returns 0; an
            // interruption by a signal is simply tried again.
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                outcome.failure = QStringLiteral("登录凭据无法读取: ") + osReason();
                break;
            }
            if (n == 0) break;
            bytes.append(buffer, n);
        }
    }
    ::close(fd);
    // Trimming drops a line break added by hand. After a failed read the part already collected is
    // not passed on.
    if (outcome.failure.isEmpty()) outcome.text = QString::fromUtf8(bytes).trimmed();
    return outcome;
}

// write may take fewer bytes than offered: if 4 of 10 go out first, the next round starts at
// offset 4 with 6 left. A result of 0 counts as failure, so the loop cannot spin.
bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

// A rename or removal is an entry in the folder, which syncing the file does not cover. Failure is
// passed over, as the change itself has been made by then.
void syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Writes a new file beside the old one and renames it into place, so a reader finds either the old
// token or the new one, not a part of one.
FileOutcome writeTokenFile(const QString &folder, const QString &file, const QString &token)
{
    FileOutcome outcome;
    outcome.failure = prepareFolder(folder);
    if (!outcome.failure.isEmpty()) return outcome;
    const QByteArray folderPath = QFile::encodeName(folder);
    const QByteArray path = QFile::encodeName(file);
    if (token.isEmpty()) {
        // A file that is already gone counts as removed, so repeating a logout succeeds.
        if (::unlink(path.constData()) != 0 && errno != ENOENT)
            outcome.failure = QStringLiteral("登录凭据无法删除: ") + osReason();
        else
            syncFolder(folderPath);
        return outcome;
    }
    // The temporary file lies in the same folder because rename works only within one file system.
    // A leftover from a broken-off run is removed first, since O_EXCL refuses a name that exists.
    const QByteArray temp = path + ".tmp";
    ::unlink(temp.constData());
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        outcome.failure = QStringLiteral("登录凭据无法保存: ") + osReason();
        return outcome;
    }
    // The data has to reach the disk before the rename; otherwise a power failure could leave the
    // final name on an empty or partial file.
    const bool written = writeAll(fd, token.toUtf8()) && ::fsync(fd) == 0;
    // The reason is taken before close and unlink, which may change errno.
    const QString reason = written ? QString() : osReason();
    ::close(fd);
    if (!written) {
        ::unlink(temp.constData());
        outcome.failure = QStringLiteral("登录凭据无法保存: ") + reason;
        return outcome;
    }
    if (::rename(temp.constData(), path.constData()) != 0) {
        outcome.failure = QStringLiteral("登录凭据无法保存: ") + osReason();
        ::unlink(temp.constData());
        return outcome;
    }
    syncFolder(folderPath);
    return outcome;
}

} // namespace

FileTokenStore::FileTokenStore(QString folder) : m_folder(std::move(folder)) {}

QString FileTokenStore::folderPath() const
{
    if (!m_folder.isEmpty()) return m_folder;
    return QDir(FileUtil::directoryPath()).filePath(QString::fromLatin1(kFolderName));
}

QString FileTokenStore::filePath() const
{
    return QDir(folderPath()).filePath(QString::fromLatin1(kFileName));
}

QCoro::Task<QString> FileTokenStore::read()
{
    // The path is worked out before the worker starts, which gets only its own copy and does not
    // touch this object.
    const QString file = filePath();
    auto work = [file]() { return readTokenFile(file); };
    QFuture<FileOutcome> future = QtConcurrent::run(std::move(work));
    const FileOutcome outcome = co_await core::laterTurn(future);
    // Thrown as a plain runtime_error, so the handlers for TokenStoreUnavailable in
    // TokenStoreChoice do not mistake a file problem for a missing service.
    if (!outcome.failure.isEmpty()) throw std::runtime_error(outcome.failure.toStdString());
    co_return outcome.text;
}

QCoro::Task<> FileTokenStore::write(QString token)
{
    const QString folder = folderPath();
    const QString file = filePath();
    auto work = [folder, file, token]() { return writeTokenFile(folder, file, token); };
    QFuture<FileOutcome> future = QtConcurrent::run(std::move(work));
    const FileOutcome outcome = co_await core::laterTurn(future);
    if (!outcome.failure.isEmpty()) throw std::runtime_error(outcome.failure.toStdString());
}

// ---- the choice -----------------------------------------------------------------

namespace {
const QString kKeychainChoice = QStringLiteral("keychain");
const QString kFileChoice = QStringLiteral("file");

QString storedChoice()
{
    // Empty stands for no recorded choice as well as for a closed settings store; in both cases
    // the preferred store is tried.
    if (!HiveUtil::isOpen()) return QString();
    const auto value = HiveUtil().value(QString::fromLatin1(TokenStoreChoice::kChoiceKey));
    if (!value || value->type() != HiveValue::Type::String) return QString();
    return std::get<QString>(value->storage());
}
} // namespace

TokenStoreChoice::TokenStoreChoice(std::shared_ptr<TokenStore> preferred, std::shared_ptr<TokenStore> fallback)
    : m_preferred(std::move(preferred)), m_fallback(std::move(fallback))
{
}

std::shared_ptr<TokenStoreChoice> TokenStoreChoice::production()
{
    return std::make_shared<TokenStoreChoice>(std::make_shared<KeychainTokenStore>(),
                                              std::make_shared<FileTokenStore>());
}

// The member covers a service given up in this run, the stored choice one given up for good.
bool TokenStoreChoice::usesFallback() const
{
    return m_fallbackChosen || storedChoice() == kFileChoice;
}

QString TokenStoreChoice::kind() const
{
    return usesFallback() ? m_fallback->kind() : m_preferred->kind();
}

QCoro::Task<> TokenStoreChoice::giveUpPreferred(TokenStoreUnavailable failure)
{
    // Set before the first wait, so a call that comes in meanwhile already goes to the file, and
    // the switch holds even if it cannot be recorded.
    m_fallbackChosen = true;
    if (failure.timedOut()) {
        // Slow now, perhaps not at the next start: nothing is stored for good.
        LogUtil::w(QStringLiteral("系统密钥服务无响应，本次运行登录凭据改存本机私有文件: ") + failure.message());
        co_return;
    }
    LogUtil::w(QStringLiteral("系统密钥服务不可用，登录凭据改存本机私有文件: ") + failure.message());
    if (!HiveUtil::isOpen()) co_return;
    try {
        QCoro::Task<> writing = HiveUtil().setString(QString::fromLatin1(kChoiceKey), kFileChoice);
        co_await writing;
    } catch (const std::exception &e) {
        // The next start asks the secret service again; nothing else depends on it.
        LogUtil::w(QStringLiteral("登录凭据存放位置未能记录: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> TokenStoreChoice::rememberPreferred()
{
    // Records only where nothing is recorded, so repeated successes cost no further write and a
    // stored file choice is not overwritten here.
    if (!HiveUtil::isOpen() || !storedChoice().isEmpty()) co_return;
    try {
        QCoro::Task<> writing = HiveUtil().setString(QString::fromLatin1(kChoiceKey), kKeychainChoice);
        co_await writing;
    } catch (const std::exception &e) {
        LogUtil::w(QStringLiteral("登录凭据存放位置未能记录: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> TokenStoreChoice::setPending(bool pending)
{
    if (!HiveUtil::isOpen()) co_return;
    const HiveUtil hive;
    const QString key = QString::fromLatin1(kPendingKey);
    // The mark is the key's presence, not its value. Setting it twice or removing an absent one
    // returns here without a write.
    if (pending == hive.containsKey(key)) co_return;
    try {
        QCoro::Task<> writing = pending ? hive.setString(key, kFileChoice) : hive.remove(key);
        co_await writing;
    } catch (const std::exception &e) {
        LogUtil::w(QStringLiteral("登录凭据待迁移标记未能记录: ") + QString::fromUtf8(e.what()));
    }
}

// The file is emptied before the mark is removed, because the mark speaks of a token that still
// lies there.
QCoro::Task<> TokenStoreChoice::clearFallback()
{
    try {
        QCoro::Task<> clearing = m_fallback->write(QString());
        co_await clearing;
    } catch (const std::exception &e) {
        LogUtil::w(QStringLiteral("本机私有文件中的登录凭据未能删除: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    QCoro::Task<> settled = setPending(false);
    co_await settled;
}

// Moves the file's value to the service; an empty one deletes the service's entry, which carries
// over a logout made while the service was silent.
QCoro::Task<bool> TokenStoreChoice::settlePending(QString token)
{
    // The exception is copied out because co_await is not allowed in a handler, and giving up
    // needs a wait. read and write do the same.
    std::optional<TokenStoreUnavailable> failure;
    try {
        QCoro::Task<> moving = m_preferred->write(token);
        co_await moving;
    } catch (const TokenStoreUnavailable &e) {
        failure = e;
    }
    // When the move fails, the file and the mark are left as they are, so the newest token is not
    // lost.
    if (failure) {
        QCoro::Task<> givingUp = giveUpPreferred(*failure);
        co_await givingUp;
        co_return false;
    }
    LogUtil::i(QStringLiteral("登录凭据已从本机私有文件移回系统密钥服务"));
    QCoro::Task<> clearing = clearFallback();
    co_await clearing;
    co_return true;
}

QCoro::Task<QString> TokenStoreChoice::read()
{
    if (!usesFallback()) {
        std::optional<TokenStoreUnavailable> failure;
        QString token;
        try {
            QCoro::Task<QString> reading = m_preferred->read();
            token = co_await reading;
        } catch (const TokenStoreUnavailable &e) {
            failure = e;
        }
        if (!failure) {
            const bool pending = HiveUtil::isOpen() && HiveUtil().containsKey(QString::fromLatin1(kPendingKey));
            if (!pending) {
                // Any answer shows that the service works, even an empty token for a missing
                // entry, so the choice is recorded here.
                QCoro::Task<> remembering = rememberPreferred();
                co_await remembering;
                co_return token;
            }
            // A run the service kept waiting left the newest token (or its removal) in
            // the file: that one counts, never the older one the service still holds.
            QCoro::Task<QString> readingFile = m_fallback->read();
            const QString newest = co_await readingFile;
            // The result is not needed: the file's value is the newest whether or not the service
            // took it.
            QCoro::Task<bool> settling = settlePending(newest);
            co_await settling;
            co_return newest;
        }
        QCoro::Task<> givingUp = giveUpPreferred(*failure);
        co_await givingUp;
        // The file holds the token only when a run before this one wrote it there; empty,
        // it says nothing of what the service that did not answer may hold.
        QCoro::Task<QString> readingFile = m_fallback->read();
        const QString fromFile = co_await readingFile;
        if (fromFile.isEmpty()) throw *failure;
        co_return fromFile;
    }
    QCoro::Task<QString> reading = m_fallback->read();
    co_return co_await reading;
}

QCoro::Task<> TokenStoreChoice::write(QString token)
{
    // Asks for the stored choice and not usesFallback: a service given up for this run only must
    // go on to the end of the method, where the pending mark is set.
    if (storedChoice() == kFileChoice) {
        QCoro::Task<> writing = m_fallback->write(token);
        co_await writing;
        if (token.isEmpty()) {
            // A token the service kept from before it was given up goes too, without
            // holding the logout up should the service not answer.
            auto preferred = m_preferred;
            // Detached, so the caller does not wait out a silent service. The store is a parameter
            // and not a capture, because the lambda object is gone after this statement while
            // parameters live in the coroutine's own frame.
            core::spawnDetached(
                [](std::shared_ptr<TokenStore> store) -> QCoro::Task<> {
                    try {
                        QCoro::Task<> removing = store->write(QString());
                        co_await removing;
                    } catch (const std::exception &) {
                        // No service: nothing is kept there either.
                    }
                }(preferred),
                QStringLiteral("TokenStoreChoice.removeFromPreferred"));
        }
        co_return;
    }
    // Once given up in this run, the service is not asked again, which spares each further write
    // the timeout.
    if (!m_fallbackChosen) {
        std::optional<TokenStoreUnavailable> failure;
        try {
            QCoro::Task<> writing = m_preferred->write(token);
            co_await writing;
        } catch (const TokenStoreUnavailable &e) {
            failure = e;
        }
        // The file is cleared only after the service has taken the token, so there is no moment
        // without a copy.
        if (!failure) {
            QCoro::Task<> remembering = rememberPreferred();
            co_await remembering;
            // No copy of an earlier token stays in the file.
            QCoro::Task<> clearing = clearFallback();
            co_await clearing;
            co_return;
        }
        QCoro::Task<> givingUp = giveUpPreferred(*failure);
        co_await givingUp;
    }
    QCoro::Task<> writing = m_fallback->write(token);
    co_await writing;
    // Given up for this run only: the next start moves this token (or its removal) to
    // the service.
    if (storedChoice() != kFileChoice) {
        // Set once the file holds the token. After a timeout the stored choice is still empty or
        // "keychain", so the mark is made; after an error giveUpPreferred has normally stored
        // "file", and there is nothing to move back.
        QCoro::Task<> marking = setPending(true);
        co_await marking;
    }
}
