#include "data/local/writer_db.h"

#include "core/singletons.h"
#include "data/local/mapper/mapper_values.h"
#include "data/local/mapper/tb_chapter_edit_journal.h"
#include "data/local/migration/schema_log.h"
#include "data/local/writer_extra_indexes.h"

#include "utils/file_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::shared_ptr<WriterDB> &writerDbSlot()
{
    static std::shared_ptr<WriterDB> db;
    return db;
}

// Tests start every case with fresh singletons: drop the handles (their threads
// finish and close the files) together with the object.
const bool kWriterDbReset = core::registerSingletonReset([] { writerDbSlot().reset(); });

QString fileNameOf(qint64 userId)
{
    return QStringLiteral("writer_database_%1.db").arg(userId);
}

bool belongsTo(const WriterDB::Handle &db, qint64 userId)
{
    return db->path().endsWith(fileNameOf(userId));
}

// Takes away what `mode` does not grant (the group's and others' access) from a path
// of ours; what the owner may do is never widened. A path that is not there is left
// alone.
void tightenPrivatePath(const QByteArray &path, mode_t mode)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || S_ISLNK(st.st_mode) || st.st_uid != ::getuid()) return;
    if ((st.st_mode & 0777 & ~mode) != 0 && ::chmod(path.constData(), st.st_mode & mode) != 0)
        LogUtil::w(QStringLiteral("无法收紧数据库文件权限: ") + QFile::decodeName(path));
}

} // namespace

WriterDB &WriterDB::instance()
{
    auto &s = writerDbSlot();
    if (!s) s = std::shared_ptr<WriterDB>(new WriterDB());
    return *s;
}

WriterDB::~WriterDB() = default;

QString WriterDB::applicationSupportDirectory()
{
    // The application support directory, as the shell's file helper knows it.
    return FileUtil::directoryPath(DirectoryType::applicationSupport);
}

QString WriterDB::databaseFolder()
{
    return QDir(applicationSupportDirectory()).filePath(QStringLiteral("vrek_db"));
}

QString WriterDB::databasePath(qint64 userId)
{
    return QDir(databaseFolder()).filePath(fileNameOf(userId));
}

void WriterDB::makeDatabaseFilesPrivate(const QString &path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) return; // the opening reports it
    tightenPrivatePath(folder, 0700);
    const QByteArray file = QFile::encodeName(path);
    // SQLite gives the -journal, -wal and -shm files it creates the mode of the
    // database file, so the file exists with 0600 before SQLite first opens it.
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) ::close(fd);
    tightenPrivatePath(file, 0600);
    for (const char *companion : {"-journal", "-wal", "-shm"}) tightenPrivatePath(file + companion, 0600);
}

QCoro::Task<WriterDB::Handle> WriterDB::_initDB(qint64 userId)
{
    const QString path = databasePath(userId);
    makeDatabaseFilesPrivate(path);
    auto log = std::make_shared<SchemaLog>();
    core::SqliteOpenOptions options;
    options.version = kSchemaVersion;
    // A save of a long chapter rewrites its row: with a rollback journal every page
    // overwritten is first copied aside and the commit syncs three files; the log
    // appends the new pages and syncs once. The file's copiers checkpoint it first
    // (the guest migration) or copy its "-wal" with it (the diagnosis snapshot).
    options.writeAheadLog = true;
    // A large log (the last session's, or a big import's) is copied into the file once
    // the database thread has been idle a moment, not ahead of the reads a screen waits for.
    options.checkpointQuietMs = 400;
    // Even a log past its cap (one large import) waits a moment, so the list the import's
    // screen reloads right after it is read first; the copy follows within a second.
    options.checkpointCapWaitMs = 1000;
    options.onCreate = [log](core::SqliteConnection &db, int version) { _onCreateTable(db, version, *log); };
    options.onUpgrade = [log](core::SqliteConnection &db, int oldVersion, int newVersion) {
        _onUpgradeTable(db, oldVersion, newVersion, *log);
    };
    Handle db;
    std::exception_ptr error;
    try {
        QCoro::Task<Handle> opening = core::SqliteDatabase::open(path, options);
        db = co_await opening;
    } catch (...) {
        error = std::current_exception();
    }
    log->replay();
    if (error) std::rethrow_exception(error);
    if (db->versionAtOpen() > kSchemaVersion) {
        // A file written by a newer release: keep its version and its schema as they
        // are; writing 15 back would make that release skip its own upgrade steps.
        LogUtil::w(QStringLiteral("写作数据库版本 %1 高于本版本支持的 %2，保持原样打开: %3")
                       .arg(db->versionAtOpen())
                       .arg(kSchemaVersion)
                       .arg(fileNameOf(userId)));
        co_return db;
    }
    // Speed only: a file that cannot take them (a full disk, a read-only copy) still
    // opens and works, its lists and checks are just slower.
    std::function<void(core::SqliteConnection &)> addIndexes = [](core::SqliteConnection &c) {
        WriterExtraIndexes::ensure(c);
    };
    try {
        QCoro::Task<void> adding = db->withConnection(addIndexes);
        co_await adding;
    } catch (const std::exception &e) {
        LogUtil::w(QStringLiteral("创建写作数据库附加索引失败: %1 (%2)")
                       .arg(QString::fromUtf8(e.what()), fileNameOf(userId)));
    }
    // What was typed into long chapters after their rows were last written reaches the
    // rows before anything reads them (see TBChapterEditJournal). A file that cannot take
    // the journal keeps working: the editor then writes every save in full.
    std::function<void(core::SqliteConnection &)> replayJournal = [](core::SqliteConnection &c) {
        TBChapterEditJournal::ensureTable(c);
        TBChapterEditJournal::replayAll(c, mapper::now());
    };
    try {
        QCoro::Task<void> replaying = db->withConnection(replayJournal);
        co_await replaying;
    } catch (const std::exception &e) {
        LogUtil::e(QStringLiteral("恢复章节输入记录失败: %1 (%2)").arg(QString::fromUtf8(e.what()), fileNameOf(userId)));
    }
    co_return db;
}

QCoro::Task<WriterDB::Handle> WriterDB::_getOnlineDatabase(qint64 userId)
{
    auto self = shared_from_this();
    if (m_onlineDatabase && m_onlineDatabase->isOpen()) {
        if (belongsTo(m_onlineDatabase, userId)) {
            // A copy: GCC 12 moves from an lvalue named in co_return, which would drop
            // the open handle and make the next call open the file a second time.
            Handle cached = m_onlineDatabase;
            co_return cached;
        }
        throw WriterDatabaseSessionChangedException();
    }
    if (m_onlineOpening) {
        if (m_onlineOpeningUserId != userId) throw WriterDatabaseSessionChangedException();
        core::Completer<Handle> joined = *m_onlineOpening;
        co_return co_await joined;
    }
    core::Completer<Handle> opening;
    const quint64 serial = ++m_openingSerial;
    m_onlineOpening = opening;
    m_onlineOpeningUserId = userId;
    m_onlineOpeningSerial = serial;
    auto drive = [](std::shared_ptr<WriterDB> self, qint64 userId, quint64 serial,
                    core::Completer<Handle> opening) -> QCoro::Task<void> {
        Handle db;
        std::exception_ptr error;
        try {
            QCoro::Task<Handle> init = _initDB(userId);
            db = co_await init;
        } catch (...) {
            error = std::current_exception();
        }
        if (!error) self->m_onlineDatabase = db;
        if (self->m_onlineOpening && self->m_onlineOpeningSerial == serial) {
            self->m_onlineOpening.reset();
            self->m_onlineOpeningUserId.reset();
        }
        if (error) {
            opening.fail(error);
        } else {
            opening.complete(db);
        }
    };
    core::spawnDetached(drive(self, userId, serial, opening), QStringLiteral("WriterDB._getOnlineDatabase"));
    co_return co_await opening;
}

QCoro::Task<WriterDB::Handle> WriterDB::_getOfflineDatabase()
{
    auto self = shared_from_this();
    if (m_offlineDatabase && m_offlineDatabase->isOpen()) {
        Handle cached = m_offlineDatabase; // a copy, as in _getOnlineDatabase
        co_return cached;
    }
    if (m_offlineOpening) {
        core::Completer<Handle> joined = *m_offlineOpening;
        co_return co_await joined;
    }
    core::Completer<Handle> opening;
    const quint64 serial = ++m_openingSerial;
    m_offlineOpening = opening;
    m_offlineOpeningSerial = serial;
    auto drive = [](std::shared_ptr<WriterDB> self, quint64 serial, core::Completer<Handle> opening) -> QCoro::Task<void> {
        Handle db;
        std::exception_ptr error;
        try {
            QCoro::Task<Handle> init = _initDB(0);
            db = co_await init;
        } catch (...) {
            error = std::current_exception();
        }
        if (!error) self->m_offlineDatabase = db;
        if (self->m_offlineOpening && self->m_offlineOpeningSerial == serial) self->m_offlineOpening.reset();
        if (error) {
            opening.fail(error);
        } else {
            opening.complete(db);
        }
    };
    core::spawnDetached(drive(self, serial, opening), QStringLiteral("WriterDB._getOfflineDatabase"));
    co_return co_await opening;
}

QCoro::Task<void> WriterDB::_closeOnlineDatabaseForOtherUser(qint64 userId)
{
    auto self = shared_from_this();
    const bool foreignDatabase = m_onlineDatabase && m_onlineDatabase->isOpen() && !belongsTo(m_onlineDatabase, userId);
    const bool foreignOpening = m_onlineOpening.has_value() && m_onlineOpeningUserId != userId;
    if (foreignDatabase || foreignOpening) co_await self->closeOnlineDB();
}

QCoro::Task<void> WriterDB::closeOnlineDB()
{
    auto self = shared_from_this();
    QCoro::Task<void> closing = m_onlineGate.close([self]() { return self->_closeOnlineHandle(); });
    co_await closing;
}

QCoro::Task<void> WriterDB::_closeOnlineHandle()
{
    auto self = shared_from_this();
    Handle db = std::move(m_onlineDatabase);
    m_onlineDatabase.reset();
    m_onlineOpening.reset();
    m_onlineOpeningUserId.reset();
    if (db && db->isOpen()) co_await db->close();
}

QCoro::Task<void> WriterDB::_closeOfflineHandle()
{
    auto self = shared_from_this();
    Handle db = std::move(m_offlineDatabase);
    m_offlineDatabase.reset();
    m_offlineOpening.reset();
    if (db && db->isOpen()) co_await db->close();
}

void SchemaLog::replay() const
{
    for (const auto &[level, line] : m_lines) {
        switch (level) {
        case Level::Debug:
            LogUtil::d(line);
            break;
        case Level::Info:
            LogUtil::i(line);
            break;
        case Level::Warning:
            LogUtil::w(line);
            break;
        }
    }
}
