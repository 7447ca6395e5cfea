// Two devices of one account (two database files, one fake service): what another device
// stored on the service comes down equal into a fresh database; erasures on the service
// reach it through the trash, and a second fresh database pulls the same state.

#include "sync_pull_support.h"

#include "data/local/mapper/tb_sync.h"
#include "data/local/writer_db.h"
#include "data/sync/sync_pull_driver.h"

#include <QFile>

using namespace pulltest;

namespace {

// One kind as the comparison reads it: where its rows live and the column shown.
struct PullDevicesKind {
    const char *kind;
    const char *table;
    const char *column;
};

const std::vector<PullDevicesKind> &pullDevicesKinds()
{
    static const std::vector<PullDevicesKind> kinds = {
        {"group", "book_group", "name"},
        {"book", "book", "name"},
        {"characterGroup", "book_character_group", "name"},
        {"character", "book_character", "name"},
        {"foreshadow", "book_foreshadow", "title"},
        {"codeWordPlan", "code_word_plan", "dailyTarget"},
        {"mindMap", "book_mind_map", "title"},
    };
    return kinds;
}

class PullTwoDevices : public SyncPullTest {
protected:
    // Puts this device's database files aside and brings `device`'s back (a fresh
    // database when it has none yet).
    void useDevice(const QString &device)
    {
        logout();
        testenv::await(WriterDB::instance().closeOnlineDB());
        const QString path = WriterDB::databasePath(kUser);
        for (const char *companion : {"", "-wal", "-shm", "-journal"}) {
            const QString file = path + QString::fromLatin1(companion);
            if (QFile::exists(file)) ASSERT_TRUE(QFile::rename(file, file + QLatin1Char('.') + m_device));
            const QString stored = file + QLatin1Char('.') + device;
            if (QFile::exists(stored)) ASSERT_TRUE(QFile::rename(stored, file));
        }
        m_device = device;
        login();
    }

    // Pulls as a sync run does: in full while this database never synced, else from its
    // number.
    void syncDown()
    {
        const qint64 local = testenv::await(TBSync(WriterSession::capture()).findLastSyncUsn());
        PullEventLog log;
        ASSERT_TRUE(testenv::await(steps->doPull(engine(), local, local == 0, WriterSession::capture())));
        deliver();
        ASSERT_TRUE(log.errors().isEmpty()) << log.errors().join(u';').toStdString();
    }

    // "id=value" of every live record of the kind on the service, and of every row here.
    QStringList serviceRows(const PullDevicesKind &k)
    {
        QStringList out;
        for (const auto &record : records->records(kUser, QString::fromLatin1(k.kind))) {
            if (record.value("expunged", 0) == 1) continue;
            const auto &value = record.at(k.column);
            out << QString::fromStdString(record.at("id").get<std::string>()) + QLatin1Char('=') +
                       (value.is_string() ? QString::fromStdString(value.get<std::string>())
                                          : QString::number(value.get<qint64>()));
        }
        out.sort();
        return out;
    }
    QStringList localRows(const PullDevicesKind &k)
    {
        const core::SqlRows rows = testenv::await(TBBase(WriterSession::capture())
                                                      .rawQuery(QStringLiteral("SELECT id,%1 FROM %2 WHERE dirty=0")
                                                                    .arg(QString::fromLatin1(k.column),
                                                                         QString::fromLatin1(k.table))));
        QStringList out;
        for (const core::SqlRow &row : rows) out << row.value(0).toString() + QLatin1Char('=') + row.value(1).toString();
        out.sort();
        return out;
    }
    void expectEqualToTheService(const char *when)
    {
        SCOPED_TRACE(when);
        for (const PullDevicesKind &k : pullDevicesKinds()) {
            SCOPED_TRACE(k.kind);
            EXPECT_EQ(localRows(k), serviceRows(k));
            EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(k.table))),
                      serviceRows(k).size())
                << "nothing more here than on the service";
        }
    }

    void seed()
    {
        const auto put = [this](const char *kind, nlohmann::ordered_json record) {
            records->put(kUser, QString::fromLatin1(kind), std::move(record));
        };
        put("group", {{"id", "g1"}, {"name", "连载中"}, {"sort", 1}});
        put("group", {{"id", "g2"}, {"name", "完结"}, {"sort", 2}});
        put("book", {{"id", "b1"}, {"groupId", "g1"}, {"name", "星河旧梦"}});
        put("book", {{"id", "b2"}, {"groupId", "g2"}, {"name", "山海"}});
        put("book", {{"id", "b3"}, {"groupId", ""}, {"name", "短篇集"}});
        put("characterGroup", {{"id", "cg1"}, {"bookId", "b1"}, {"name", "主角团"}});
        put("character", {{"id", "c1"}, {"bookId", "b1"}, {"groupId", "cg1"}, {"name", "林远"}});
        put("character", {{"id", "c2"}, {"bookId", "b1"}, {"groupId", "cg1"}, {"name", "苏晚"}});
        put("character", {{"id", "c3"}, {"bookId", "b2"}, {"groupId", ""}, {"name", "老掌柜"}});
        put("foreshadow", {{"id", "f1"}, {"bookId", "b1"}, {"title", "玉佩的来历"}, {"status", 0}});
        put("foreshadow", {{"id", "f2"}, {"bookId", "b2"}, {"title", "失踪的信"}, {"status", 0}});
        put("codeWordPlan", {{"id", "p1"}, {"seriesId", "s1"}, {"revision", 1}, {"dailyTarget", 2000}, {"status", 2},
                             {"effectiveDate", "2026-01-01"}, {"endDate", "2026-01-03"}});
        put("codeWordPlan", {{"id", "p2"}, {"seriesId", "s1"}, {"revision", 2}, {"dailyTarget", 3000}, {"status", 1},
                             {"effectiveDate", "2026-01-04"}, {"endDate", ""}});
        put("mindMap", {{"id", "m1"}, {"bookId", "b1"}, {"title", "人物关系"}, {"documentJson", "{}"}});
    }

private:
    QString m_device = QStringLiteral("first");
};

} // namespace

TEST_F(PullTwoDevices, FreshDatabasesPullWhatTheServiceHoldsAndFollowItsErasures)
{
    seed();
    useDevice(QStringLiteral("tablet"));
    syncDown();
    expectEqualToTheService("first pull");
    EXPECT_EQ(localRows(pullDevicesKinds()[1]),
              (QStringList{QStringLiteral("b1=星河旧梦"), QStringLiteral("b2=山海"), QStringLiteral("b3=短篇集")}));
    EXPECT_EQ(localRows(pullDevicesKinds()[5]), (QStringList{QStringLiteral("p1=2000"), QStringLiteral("p2=3000")}));
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM feature_sync_state WHERE initialized=1")), 5);

    // Another device erases a book (with its character and foreshadow), a character and
    // a foreshadow, and renames a group.
    records->erase(kUser, QStringLiteral("book"), QStringLiteral("b2"));
    records->erase(kUser, QStringLiteral("character"), QStringLiteral("c3"));
    records->erase(kUser, QStringLiteral("foreshadow"), QStringLiteral("f2"));
    records->erase(kUser, QStringLiteral("character"), QStringLiteral("c2"));
    records->erase(kUser, QStringLiteral("foreshadow"), QStringLiteral("f1"));
    records->put(kUser, QStringLiteral("group"), {{"id", "g1"}, {"name", "连载中（新）"}, {"sort", 1}});
    syncDown();
    EXPECT_GT(records->pullCount(QStringLiteral("trash")), 0);
    expectEqualToTheService("after the erasures");
    const qint64 tabletUsn = testenv::await(TBSync(WriterSession::capture()).findLastSyncUsn());
    EXPECT_EQ(tabletUsn, usn.current(kUser));

    // A second device starting from nothing arrives at the same state.
    useDevice(QStringLiteral("laptop"));
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book")), 0) << "a database of its own";
    syncDown();
    expectEqualToTheService("second device");

    // And the first device still holds its own file.
    useDevice(QStringLiteral("tablet"));
    EXPECT_EQ(testenv::await(TBSync(WriterSession::capture()).findLastSyncUsn()), tabletUsn);
    expectEqualToTheService("first device again");
}
