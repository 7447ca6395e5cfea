#include "data/local/name_db.h"
#include "data/local/writer_db.h"

#include "core/singletons.h"
#include "utils/file_util.h"
#include "utils/log_util.h"

#include <QDir>

namespace {

constexpr const char kNameDatabaseFileName[] = "name_database.db";

std::unique_ptr<NameDB> &nameDbInstanceSlot()
{
    static std::unique_ptr<NameDB> db;
    return db;
}

// The open handle: one slot for the process, empty until the first access and again
// after withClosedDatabase.
NameDB::Handle &nameDbHandleSlot()
{
    static NameDB::Handle handle;
    return handle;
}

// Tests start every case with fresh singletons: the handle goes with the object (its
// thread finishes and closes the file).
const bool kNameDbReset = core::registerSingletonReset([] {
    nameDbHandleSlot().reset();
    // An access still under way (the start-up seeding of an earlier case) resumes into
    // this object later: it is left to finish rather than freed beneath it.
    if (nameDbInstanceSlot() && nameDbInstanceSlot()->isBusy()) (void)nameDbInstanceSlot().release();
    else nameDbInstanceSlot().reset();
});

} // namespace

NameDB &NameDB::instance()
{
    auto &slot = nameDbInstanceSlot();
    if (!slot) slot.reset(new NameDB());
    return *slot;
}

QString NameDB::databasePath()
{
    return QDir(FileUtil::absolutePathFromSandBox(QStringLiteral("vrek_db")))
        .filePath(QString::fromLatin1(kNameDatabaseFileName));
}

bool NameDB::isOpen()
{
    const Handle &handle = nameDbHandleSlot();
    return handle && handle->isOpen();
}

QCoro::Task<NameDB::Handle> NameDB::_initDB()
{
    const QString folder = co_await FileUtil::getAbsolutePathFromSandBox(QStringLiteral("vrek_db"));
    const QString path = QDir(folder).filePath(QString::fromLatin1(kNameDatabaseFileName));
    // Private like the writer databases beside it (0600 before SQLite creates it).
    WriterDB::makeDatabaseFilesPrivate(path);
    core::SqliteOpenOptions options;
    options.version = kSchemaVersion;
    options.onCreate = &NameDB::_onCreateDB;
    options.onUpgrade = &NameDB::_onUpgradeDB;
    QCoro::Task<Handle> opening = core::SqliteDatabase::open(path, options);
    Handle db = co_await opening;
    co_return db;
}

void NameDB::_onCreateDB(core::SqliteConnection &db, int version)
{
    Q_UNUSED(version);
    // No IF NOT EXISTS: a file without a version that already holds the table is not
    // one of ours, and the opening fails rather than adopting it.
    db.executeScript(QStringLiteral("CREATE TABLE random_name ("
                                    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                    "type TEXT, "
                                    "location TEXT, "
                                    "category TEXT, "
                                    "condition TEXT, "
                                    "content TEXT)"));
    LogUtil::d(QStringLiteral("创建名字数据表")); // the log takes lines from any thread
}

void NameDB::_onUpgradeDB(core::SqliteConnection &db, int oldVersion, int newVersion)
{
    Q_UNUSED(db);
    Q_UNUSED(oldVersion);
    Q_UNUSED(newVersion);
    // Version 1 is the only one: there is nothing older to come from.
    LogUtil::d(QStringLiteral("更新名字数据表"));
}

QCoro::Task<NameDB::Handle> NameDB::_openedHandle()
{
    Handle current = nameDbHandleSlot();
    if (current && current->isOpen()) co_return current;
    nameDbHandleSlot().reset();
    // A failed opening throws before the slot is filled: the next access tries again.
    QCoro::Task<Handle> opening = _initDB();
    Handle db = co_await opening;
    nameDbHandleSlot() = db;
    co_return db;
}

QCoro::Task<void> NameDB::_closeHandle()
{
    Handle db = std::move(nameDbHandleSlot());
    nameDbHandleSlot().reset();
    if (db && db->isOpen()) co_await db->close();
}
