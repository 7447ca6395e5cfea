// Random names: seeding the name database from the word list, the person-name
// generator's pools and draws, and the composed names of the other kinds.

#include "await.h"
#include "log_capture.h"

#include "core/async.h"
#include "core/sqlite/sqlite_database.h"
#include "data/local/mapper/db_random_name.h"
#include "data/local/name_db.h"
#include "data/random_name/person_name_repository.h"
#include "data/random_name/random_name_util.h"
#include "utils/format_error.h"
#include "utils/person_name_generator.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testenv::await;

namespace {

// Fills the table with `count` rows of one kind, the way another release would have.
void fillTable(int count)
{
    // The lambda is a coroutine that reads its captured count through the closure object, so it is
    // kept in a named local that outlives the blocking await. Passing a temporary could leave the
    // running coroutine with a dead capture.
    auto action = [count](NameDB::Handle db) -> QCoro::Task<bool> {
        QCoro::Task<void> writing = db->withConnection([count](core::SqliteConnection &c) {
            c.execute(QStringLiteral("DELETE FROM random_name"));
            // One transaction around all inserts keeps up to 30001 rows cheap, since SQLite would
            // otherwise commit after each one. The DELETE runs before BEGIN and so commits by
            // itself.
            c.execute(QStringLiteral("BEGIN"));
            // The statement binds nothing, so it can be run again as it is, and the rows differ
            // only in their id.
            core::SqliteStatement insert = c.prepare(QStringLiteral(
                "INSERT INTO random_name(type, location, category, condition, content) VALUES('7','','','','旧')"));
            for (int i = 0; i < count; ++i) insert.update();
            c.execute(QStringLiteral("COMMIT"));
        });
        co_await std::move(writing);
        co_return true;
    };
    await(NameDB::instance().useDatabase(action));
}

// Gives each row as its five columns joined by bars, in id order so that a comparison is stable.
// An empty column leaves two bars side by side: type 1, location 1, category 1, no condition and 赵
// read "1|1|1||赵".
QStringList tableContents()
{
    auto action = [](NameDB::Handle db) -> QCoro::Task<core::SqlRows> {
        QCoro::Task<core::SqlRows> q = db->query(QStringLiteral("SELECT type, location, category, condition, content FROM random_name ORDER BY id"), {});
        co_return co_await std::move(q);
    };
    const core::SqlRows rows = await(NameDB::instance().useDatabase(action));
    QStringList out;
    for (const auto &r : rows) {
        QStringList fields;
        for (int i = 0; i < 5; ++i) fields << r.value(i).toString();
        out << fields.join(QLatin1Char('|'));
    }
    return out;
}

// The seeding state, the asset path and the insert hook are static, so they outlive a test. They
// are cleared on the way out as well, or the next test would read this one's list or fail inside
// its hook.
class RandomNamesTest : public ::testing::Test {
protected:
    void SetUp() override { RandomNameUtil::_reset(); }
    void TearDown() override
    {
        RandomNameUtil::_reset();
        RandomNameUtil::_setAssetPath({});
        RandomNameUtil::_setInsertHook({});
    }

    // Writes the text as the word list and makes it the seeding source. Each call overwrites the
    // same file, so a test can change lists midway. A failed ASSERT here returns only from this
    // helper, not from the test that called it.
    void useList(const QString &text)
    {
        const QString path = dir.filePath(QStringLiteral("names.csv"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        file.close();
        RandomNameUtil::_setAssetPath(path);
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(RandomNamesTest, TheWordListIsReadLineByLineWithFiveTrimmedFields)
{
    const QList<RandomNameEntity> rows = RandomNameUtil::parse(QStringLiteral(
        "type,location,category,condition,content\r\n"
        "1,1,1,,赵\r\n"
        "1,2,1,1\r\n"                       // four fields
        "1,2,1,1,伟,多\n"                   // six fields
        " 11 , , , ,  青云山  \n"           // spaces trimmed
        "7,,,,   \n"                        // blank content
        "8,,,,赤狐\n"));
    // Six lines follow the header and three survive: 赵, 青云山 and 赤狐. Too few fields, too many
    // fields and a content that trims to nothing each drop their line without an error.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].content.value(), QStringLiteral("赵"));
    EXPECT_EQ(rows[1].type.value(), QStringLiteral("11"));
    EXPECT_EQ(rows[1].location.value(), QString());
    EXPECT_EQ(rows[1].content.value(), QStringLiteral("青云山"));
    EXPECT_EQ(rows[2].content.value(), QStringLiteral("赤狐"));
    // The only line is a valid record, yet it is used up as the header, so a list without a header
    // would lose its first name.
    EXPECT_TRUE(RandomNameUtil::parse(QStringLiteral("1,1,1,,赵")).isEmpty()) << "the first line is always the header";

    // The shipped list is never re-seeded: it holds more than the keep threshold.
    QFile shipped(QString::fromLatin1(RandomNameUtil::kAssetPath));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QList<RandomNameEntity> all = RandomNameUtil::parse(QString::fromUtf8(shipped.readAll()));
    EXPECT_GT(all.size(), RandomNameUtil::kKeepAboveRows);
    QSet<QString> types;
    for (const auto &row : all) types.insert(row.type.value());
    EXPECT_EQ(types.size(), 12);
}

TEST_F(RandomNamesTest, SeedingKeepsALargeTableAndRebuildsASmallOne)
{
    useList(QStringLiteral("h\n1,1,1,,赵\n1,2,1,1,伟\n11,,,,青云山\n"));
    // 30001 and 30000 sit on the two sides of the threshold: a table is kept only when its count
    // is strictly above it.
    fillTable(30001);
    await(RandomNameUtil::ensureInitialized());
    EXPECT_EQ(await(DBRandomName::getTotalRow()), 30001);

    // A finished run is remembered, so without this reset the second call would return at once and
    // the 30000 rows would stay.
    RandomNameUtil::_reset();
    fillTable(30000);
    // The capture begins after the first run, so the single completion line expected below belongs
    // to the rebuild.
    testenv::LogCapture log;
    await(RandomNameUtil::ensureInitialized());
    // The header here is just "h": its text does not matter, only its position. All 30000 old rows
    // are gone and the three listed ones stand in file order.
    EXPECT_EQ(tableContents(), (QStringList{"1|1|1||赵", "1|2|1|1|伟", "11||||青云山"}));
    EXPECT_TRUE(log.contains(QStringLiteral("totalRow=30000")));
    EXPECT_TRUE(log.contains(QStringLiteral("随机名字原始数据条数: 3")));
    const QStringList done = log.matching(QStringLiteral("插入原始数据完成，耗时:"));
    ASSERT_EQ(done.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("耗时:\\d+\\.\\d{4}秒")).match(done.first()).hasMatch()) << done.first().toStdString();

    // Finished: later calls return it without counting again.
    fillTable(5);
    // Five rows are far below the threshold, so a new count would trigger a rebuild to three rows.
    // The table staying at five shows that none took place.
    await(RandomNameUtil::ensureInitialized());
    EXPECT_EQ(await(DBRandomName::getTotalRow()), 5);
}

TEST_F(RandomNamesTest, FailuresLeaveTheTableAndTheNextCallTriesAgain)
{
    fillTable(10);
    // A list with only its header parses to no rows, which must be noticed before the old rows are
    // deleted.
    useList(QStringLiteral("type,location,category,condition,content\n"));
    try {
        await(RandomNameUtil::ensureInitialized());
        FAIL() << "a list without rows must fail";
    } catch (const FormatError &error) {
        EXPECT_EQ(error.message(), QString::fromUtf8(RandomNameUtil::kEmptyListText));
    }
    EXPECT_EQ(await(DBRandomName::getTotalRow()), 10);

    QString list = QStringLiteral("h\n");
    for (int i = 0; i < 300; ++i) list += QStringLiteral("7,,,,丹%1\n").arg(i);
    useList(list);
    // The hook throws partway through the 300 rows, when some are already written. The old ten can
    // survive only if the delete and the inserts share one transaction.
    RandomNameUtil::_setInsertHook([](int row) {
        if (row == 150) throw std::runtime_error("disk full");
    });
    EXPECT_THROW(await(RandomNameUtil::ensureInitialized()), std::exception);
    EXPECT_EQ(await(DBRandomName::getTotalRow()), 10) << "the transaction rolled back: the old rows stay";

    // Two callers share one run; after the failure above, this is a new one.
    RandomNameUtil::_setInsertHook({});
    // A QCoro task starts running when it is called, so both calls are under way before the first
    // await.
    QCoro::Task<> first = RandomNameUtil::ensureInitialized();
    QCoro::Task<> second = RandomNameUtil::ensureInitialized();
    await(std::move(first));
    await(std::move(second));
    EXPECT_EQ(await(DBRandomName::getTotalRow()), 300);
}

TEST(PersonNameGenerator, PoolsFollowLengthsCustomTextsAndTheFilter)
{
    // 李 is listed twice on purpose. Surnames are one or two characters and given names one to
    // three, so whole names run from 1+1=2 to 2+3=5; limiting surnames to one character takes away
    // the 5.
    const PersonNameGenerator cn({"李", "王", "欧阳", "李"}, {"伟", "小明", "一二三"}, false);
    EXPECT_EQ(cn.availableLengths({}, {}, 1), (QList<int>{2, 3, 4}));
    EXPECT_EQ(cn.availableLengths({}, {}, std::nullopt), (QList<int>{2, 3, 4, 5}));
    EXPECT_EQ(cn.availableLengths({}, QStringLiteral("欧阳"), 1), (QList<int>{3, 4, 5})) << "a custom surname ignores the filter";
    EXPECT_TRUE(cn.availableLengths(QStringLiteral("伟"), QStringLiteral("张"), std::nullopt).isEmpty());
    EXPECT_TRUE(cn.generate(std::nullopt, QStringLiteral("伟"), QStringLiteral("张"), std::nullopt).isEmpty());
    EXPECT_TRUE(cn.generate(9, {}, {}, std::nullopt).isEmpty()) << "a length no pool has";

    // Fewer than 21 combinations: each once; 1-character surnames with 2-character given names.
    QStringList two = cn.generate(3, {}, {}, 1);
    // Draws come in random order, so they are sorted before comparing. The doubled 李 still gives
    // only one 李小明.
    two.sort();
    EXPECT_EQ(two, (QStringList{"李小明", "王小明"}));

    // Two combinations spelling one text give one entry.
    const PersonNameGenerator same({"王", "王小"}, {"小明", "明"}, false);
    // 王+小明 and 王小+明 both spell 王小明 with three characters.
    EXPECT_EQ(same.generate(3, {}, {}, std::nullopt).size(), 1);

    // In this mode the given name comes first and a dot joins the parts. 约翰 with 史密斯 counts 2+3=5,
    // and with 冯·霍夫曼 2+4=6, as the dot inside a surname is not counted either.
    const PersonNameGenerator west({"史密斯", "·", "冯·霍夫曼"}, {"约翰", "·"}, true);
    const QStringList names = west.generate(5, {}, {}, std::nullopt);
    EXPECT_EQ(names, QStringList{QStringLiteral("约翰·史密斯")}) << "the dot is not counted; a lone dot is skipped";
    EXPECT_EQ(west.availableLengths({}, {}, std::nullopt), (QList<int>{5, 6}));

    // An emoji sequence is one character.
    EXPECT_EQ(PersonNameGenerator::graphemeLength(QStringLiteral("👨‍👩‍👧")), 1);
}

TEST(PersonNameGenerator, DrawsCoverSmallPoolsAndWorkBeyondTwoToTheThirtyTwo)
{
    // Three surnames times eight given names make 24 combinations, just above the 21 that one draw
    // returns, so each draw must leave three out.
    const PersonNameGenerator small({"甲", "乙", "丙"}, {"一", "二", "三", "四", "五", "六", "七", "八"}, false);
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i)
        for (const QString &name : small.generate(std::nullopt, {}, {}, std::nullopt)) seen.insert(name);
    EXPECT_EQ(seen.size(), 24) << "every combination appears over repeated draws";
    const QStringList once = small.generate(std::nullopt, {}, {}, std::nullopt);
    EXPECT_EQ(once.size(), 21);
    EXPECT_EQ(QSet<QString>(once.begin(), once.end()).size(), 21);

    QStringList surnames;
    QStringList givens;
    // 70000 times 70000 is 4,900,000,000, more than the 4,294,967,296 values of a 32-bit index,
    // which would wrap.
    for (int i = 0; i < 70000; ++i) {
        surnames << QStringLiteral("姓%1").arg(i);
        givens << QStringLiteral("名%1").arg(i);
    }
    // The generator's own lists can be empty because draw works on the pools passed to it.
    const PersonNameGenerator huge({}, {}, false);
    std::vector<PersonNameGenerator::Pool> pools{{surnames, givens, 4}};
    const QStringList drawn = huge.draw(pools);
    EXPECT_EQ(drawn.size(), 21) << "4.9e9 combinations draw without failing";
}

TEST(RandomNameLists, ComposedNamesCycleBodiesAndTakeTheCustomSuffix)
{
    // A custom suffix is trimmed and replaces the whole suffix list, so 门 and 宗 never appear.
    const QStringList power = RandomNameLists::compose({"青云", "天剑", "玄天"}, {"门", "宗"}, QStringLiteral(" 盟 "));
    ASSERT_EQ(power.size(), 21);
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(power[i], QStringList({"青云", "天剑", "玄天"})[i % 3] + QStringLiteral("盟"));
    // Without a custom suffix the list is cycled too: one body with two suffixes gives 袍, 靴, then
    // 袍 again.
    const QStringList apparel = RandomNameLists::compose({"流云"}, {"袍", "靴"}, {});
    EXPECT_EQ(apparel.mid(0, 3), (QStringList{"流云袍", "流云靴", "流云袍"}));
    EXPECT_TRUE(RandomNameLists::compose({}, {"门"}, QStringLiteral("盟")).isEmpty());
    EXPECT_TRUE(RandomNameLists::compose({"青云"}, {}, {}).isEmpty());
}

TEST_F(RandomNamesTest, TheRepositoryLoadsOnceAfterSeeding)
{
    // The test never seeds by itself, so load has to do it before reading. Category 1 answers
    // load(0, 0) and category 3 answers load(2, 0); 芳 carries condition 2 and must stay out of
    // both results.
    useList(QStringLiteral("h\n1,1,1,,李\n1,1,1,,欧阳\n1,2,1,1,伟\n1,2,1,2,芳\n1,1,3,,史密斯\n1,2,3,1,约翰\n10,1,,,青云\n10,2,,,门\n"));
    PersonNameRepository repository;
    QCoro::Task<PersonNameRepository::Generator> a = repository.load(0, 0);
    QCoro::Task<PersonNameRepository::Generator> b = repository.load(0, 0);
    const auto first = await(std::move(a));
    const auto second = await(std::move(b));
    // Both loads were started before either was awaited, and they must end in the same generator.
    EXPECT_EQ(first, second);
    QStringList names = first->generate(std::nullopt, {}, {}, std::nullopt);
    names.sort();
    EXPECT_EQ(names, (QStringList{"李伟", "欧阳伟"}));
    EXPECT_EQ(await(repository.load(2, 0))->generate(std::nullopt, {}, {}, std::nullopt), QStringList{"约翰·史密斯"});
    // One body and one suffix leave a single possible name, so the first entry is predictable.
    EXPECT_EQ(await(RandomNameLists::composedNames(QStringLiteral("10"), {})).first(), QStringLiteral("青云门"));
}
