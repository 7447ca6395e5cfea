/*
 * Builds and inspects the database files that the guest-data tests work on. The fixture logs in
 * user 7; a test then fills the guest file (user 0) or the account file with made-up rows, runs
 * the merge and reads the files back through separate connections. Rows are made from the schema
 * that each table reports, so a new column gets a value without a change here. Session, id source
 * and archive writer are shared, replaceable hooks; tear-down closes the databases before it
 * resets them.
 */
#include "guest_data_test_support.h"

#include "data/book_io/book_archive_exporter.h"
#include "data/local/guest_migration/guest_migration_copy.h"
#include "data/local/guest_migration/guest_migration_store.h"
#include "data/local/writer_db.h"
#include "utils/hive_util.h"
#include "utils/id_util.h"

#include <QDir>

namespace guestdatatest {

namespace {

// The real archive writer, except that a book named "坏书" fails to encode.
class GuestArchiveFailingOnBadBook final : public BookArchiveExporter {
public:
    // This is a coroutine, so the throw is kept in its task and reaches the caller at co_await,
    // not at the call itself.
    QCoro::Task<QString> encodeFromDatabase(BookEntity book, std::shared_ptr<core::SqliteDatabase> database) override
    {
        if (book.name.value() == QStringLiteral("坏书")) throw std::runtime_error("archive too large 过大");
        QCoro::Task<QString> encoding = BookArchiveExporter::encodeFromDatabase(std::move(book), std::move(database));
        co_return co_await encoding;
    }
};

// The type prefix keeps values apart that print alike: integer 1 gives i:1, text 1 gives t:1.
// BLOBs are written in hex, so the bytes 00 01 fe show as b:0001fe.
QString guestTestValueText(const core::SqlValue &value)
{
    switch (value.type()) {
    case core::SqlValue::Type::Null:
        return QStringLiteral("NULL");
    case core::SqlValue::Type::Integer:
        return QStringLiteral("i:") + value.toString();
    case core::SqlValue::Type::Real:
        return QStringLiteral("r:") + value.toString();
    case core::SqlValue::Type::Text:
        return QStringLiteral("t:") + value.toString();
    case core::SqlValue::Type::Blob:
        return QStringLiteral("b:") + QString::fromLatin1(value.toBlob().toHex());
    }
    return {};
}

void fillAllTablesInTransaction(const Database &db, const QString &tag, int rows, const QString &bookName);

} // namespace

core::SqlRows rowsOf(const Database &db, const QString &sql, core::SqlArgs args)
{
    return testenv::await(db->query(sql, std::move(args)));
}

// COUNT(*) gives one row even for an empty table, so front() has something to read.
qint64 countOf(const Database &db, const QString &table)
{
    return rowsOf(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(GuestMigrationCopy::quoteIdentifier(table)))
        .front()
        .value(0)
        .toInt64();
}

// Two equal dumps mean the same tables with the same rows and value types. The heading is written
// before the rows, so an added or dropped table shows even when it is empty. Tables must have a
// rowid, since the rows are ordered by it.
QString dumpOf(const Database &db, const QStringList &skipTables)
{
    QString out;
    const core::SqlRows tables =
        rowsOf(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"));
    for (const core::SqlRow &t : tables) {
        const QString name = t.value(0).toString();
        if (skipTables.contains(name)) continue;
        out += QStringLiteral("## ") + name + QLatin1Char('\n');
        const core::SqlRows rows = rowsOf(
            db, QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(GuestMigrationCopy::quoteIdentifier(name)));
        for (const core::SqlRow &row : rows) {
            QStringList cells;
            for (int i = 0; i < row.size(); ++i) cells << row.columnName(i) + QLatin1Char('=') + guestTestValueText(row.value(i));
            out += cells.join(QLatin1Char('|')) + QLatin1Char('\n');
        }
    }
    return out;
}

void fillAllTables(const Database &db, const QString &tag, int rows, const QString &bookName)
{
    // One transaction for the whole fixture: a commit per row would wait for the disk
    // hundreds of times.
    testenv::await(db->execute(QStringLiteral("BEGIN")));
    // A separate function, because a failed ASSERT returns only from there; COMMIT still runs and
    // the transaction is not left open.
    fillAllTablesInTransaction(db, tag, rows, bookName);
    testenv::await(db->execute(QStringLiteral("COMMIT")));
}

namespace {
// Picks a value by the column's name first and by its declared type second. The special names must
// stay ahead of the types, or an INTEGER `expunged` column would get 100 instead of 0.
void fillAllTablesInTransaction(const Database &db, const QString &tag, int rows, const QString &bookName)
{
    for (const QString &table : GuestMigrationCopy::copiedTables()) {
        const core::SqlRows info =
            rowsOf(db, QStringLiteral("PRAGMA table_info(%1)").arg(GuestMigrationCopy::quoteIdentifier(table)));
        ASSERT_FALSE(info.empty()) << table.toStdString();
        // table_info gives pk as the column's place in the primary key, counted from 1, and 0
        // outside it. A lone INTEGER key is SQLite's rowid and can be left out; an INTEGER within
        // a key of several columns needs a value.
        int pkColumns = 0;
        for (const core::SqlRow &c : info)
            if (c.value(QStringLiteral("pk")).toInt64() > 0) ++pkColumns;
        for (int i = 0; i < rows; ++i) {
            QStringList names;
            QStringList marks;
            core::SqlArgs args;
            for (const core::SqlRow &c : info) {
                const QString name = c.value(QStringLiteral("name")).toString();
                const QString type = c.value(QStringLiteral("type")).toString().toUpper();
                const bool integerKey = pkColumns == 1 && c.value(QStringLiteral("pk")).toInt64() == 1
                    && type == QLatin1String("INTEGER");
                if (integerKey) continue; // the database assigns it
                core::SqlValue value;
                if (name == QLatin1String("id")) {
                    // Tag g, table book_group and i = 2 give gbook_group2, then gbookxgroup2. Two
                    // databases filled with the same tag get clashing ids, which the duplicate-id
                    // fault relies on.
                    value = QStringLiteral("%1%2%3").arg(tag, table).arg(i).replace(QLatin1Char('_'), QLatin1Char('x'));
                } else if (name == QLatin1String("expunged") || name == QLatin1String("deletedAt")
                           || name == QLatin1String("usn")) {
                    value = 0;
                } else if (name == QLatin1String("dirty")) {
                    value = 1;
                } else if (table == QLatin1String("book") && name == QLatin1String("name")) {
                    value = bookName + QString::number(i);
                } else if (type.contains(QLatin1String("INT"))) {
                    value = qint64(100 + i);
                } else if (type.contains(QLatin1String("REAL"))) {
                    value = 1.5 + i;
                } else if (type.contains(QLatin1String("BLOB"))) {
                    // The length is given because the bytes hold a zero. A copy made through a C
                    // string or UTF-8 text would lose or change them. Tag g with i = 2 gives five
                    // bytes: 00 01 fe, then "g2".
                    value = QByteArray("\x00\x01\xfe", 3) + tag.toUtf8() + QByteArray::number(i);
                } else {
                    value = QStringLiteral("%1-%2-%3").arg(tag, name).arg(i);
                }
                // Names, marks and arguments grow together, so the n-th mark binds the value of
                // the n-th name.
                names << GuestMigrationCopy::quoteIdentifier(name);
                marks << QStringLiteral("?");
                args.push_back(value);
            }
            testenv::await(db->execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                           .arg(GuestMigrationCopy::quoteIdentifier(table), names.join(QLatin1Char(',')),
                                                marks.join(QLatin1Char(','))),
                                       args));
        }
    }
}

} // namespace

QString fileHash(const QString &path)
{
    return GuestMigrationSource::fileDigest(path);
}

// Stays installed until TearDown, so it has to be called before the merge within the same test.
void installArchiveFailingOnBadBook()
{
    BookArchiveExporter::install(std::make_shared<GuestArchiveFailingOnBadBook>());
}

// The logged-in user is the one migrate() names; a merge for another user is refused. The seeded
// id source gives the same new ids on each run.
void GuestDataTest::SetUp()
{
    time = testenv::VirtualTime::install();
    testenv::await(HiveUtil::init());
    session = std::make_shared<SimpleAccountSessionSource>();
    session->login(kGuestUser, QStringLiteral("token-7"));
    AccountSessionSource::install(session);
    log = std::make_unique<testenv::LogCapture>();
    IDUtil::setSourceForTesting(IDUtil::seededSource(11));
}

// Tests close some connections themselves, hence the isOpen check.
void GuestDataTest::TearDown()
{
    for (const Database &db : opened)
        if (db->isOpen()) testenv::await(db->close());
    opened.clear();
    testenv::await(WriterDB::instance().closeOnlineDB());
    AccountSessionSource::install(nullptr);
    BookArchiveExporter::install(nullptr);
    IDUtil::setSourceForTesting({});
}

// The file is closed so that it can be sealed. Sealing moves it away, after which a second call
// builds a new one.
void GuestDataTest::makeGuestDatabase(const QString &tag, int rows, const QString &bookName)
{
    Database db = testenv::await(WriterDB::_initDB(0));
    fillAllTables(db, tag, rows, bookName);
    testenv::await(db->close());
}

// The tag "acct" keeps these ids apart from those of a guest filled with "g".
void GuestDataTest::makeAccountDatabase(int rows)
{
    Database db = testenv::await(WriterDB::_initDB(kGuestUser));
    fillAllTables(db, QStringLiteral("acct"), rows, QStringLiteral("账号书"));
    testenv::await(db->close());
}

// Remembered in `opened`, so the connection is closed even when a failed ASSERT leaves the test
// early.
Database GuestDataTest::openFile(const QString &path)
{
    Database db = testenv::await(core::SqliteDatabase::open(path));
    opened << db;
    return db;
}

Database GuestDataTest::openAccount()
{
    return openFile(WriterDB::databasePath(kGuestUser));
}

// With captureGuest the guest's file is sealed first; without it only copies sealed earlier are
// merged.
GuestMigrationResult GuestDataTest::migrate(bool captureGuest)
{
    return testenv::await(WriterDB::instance().migrateGuestData(kGuestUser, captureGuest));
}

QString GuestDataTest::storeFolder() const
{
    return QDir(WriterDB::databaseFolder()).filePath(QStringLiteral("guest_migrations"));
}

// Id aaaa gives 7_aaaa.source.db. Once merged and archived, the copy has the same name with
// .completed added.
QString GuestDataTest::sealedPath(const QString &migrationId) const
{
    return QDir(storeFolder()).filePath(QStringLiteral("%1_%2.source.db").arg(kGuestUser).arg(migrationId));
}

} // namespace guestdatatest
