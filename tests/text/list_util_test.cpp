/*
 * Tests how a list is cut into batches by record count and JSON size. A batch takes up to a
 * hundred records whatever their size, and then further ones as long as the sum of their JSON
 * bytes stays within 2 MiB. The records here have a chosen size, so the cut can be worked out by
 * hand, and their running ids show that none is lost, repeated or moved.
 */
#include "utils/list_util.h"

#include "await.h"

#include <QCoro/QCoroTask>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// A record whose compact JSON text is exactly `bytes` long (a string: quotes + body).
struct Record {
    int id = 0;
    int bytes = 0;
    // The two quotes are part of the size, so bytes must be at least 2. The letter x needs no
    // escaping and takes one byte, which keeps the length exact.
    nlohmann::ordered_json toJson() const { return std::string(std::size_t(bytes - 2), 'x'); }
};

// firstId lets a second run carry on the numbering, so that ids still match positions in a list
// built from several runs.
QList<Record> records(int count, int bytes, int firstId = 0)
{
    QList<Record> list;
    for (int i = 0; i < count; ++i) list.append(Record{firstId + i, bytes});
    return list;
}

QList<qsizetype> sizesOf(const QList<QList<Record>> &batches)
{
    QList<qsizetype> sizes;
    for (const auto &batch : batches) sizes.append(batch.size());
    return sizes;
}

struct SplitCase {
    const char *name;
    QList<Record> list;
    QList<qsizetype> expected;
};

TEST(ListUtilTest, SplitsByCountThenFillsUpTo2MiB)
{
    QList<Record> exact = records(100, 20000);
    exact.append(Record{100, 97152}); // brings the batch to exactly 2,097,152 bytes
    exact.append(records(3, 10, 101));
    QList<Record> oneOver = records(100, 20000);
    // 2,000,000 + 97,153 = 2,097,153, so this record opens the second batch and the three small
    // ones join it.
    oneOver.append(Record{100, 97153});
    oneOver.append(records(3, 10, 101));

    // A hundred records of 21,000 bytes make 2,100,000, already too much, yet they stay together
    // and the batch ends there. With 10,000 bytes each, 209 records make 2,090,000 and one more
    // would pass 2,097,152.
    const std::vector<SplitCase> cases = {
        {"empty", {}, {}},
        {"250 records filling 2 MiB per hundred", records(250, 21000), {100, 100, 50}},
        {"small records fill a batch past a hundred", records(250, 40), {250}},
        {"first hundred already past the limit", records(150, 30000), {100, 50}},
        {"400 records of 10,000 bytes", records(400, 10000), {209, 191}},
        {"a batch at exactly 2 MiB takes nothing more", exact, {101, 3}},
        {"one byte over starts a new batch", oneOver, {100, 4}},
    };
    for (const auto &c : cases) {
        const auto batches = testenv::await(ListUtil::splitListBySize(c.list));
        EXPECT_EQ(sizesOf(batches), c.expected) << c.name;
        // Every record once, in the given order.
        int next = 0;
        for (const auto &batch : batches) {
            for (const Record &record : batch) EXPECT_EQ(record.id, next++) << c.name;
        }
        // The loop above cannot notice records missing at the end; this count does.
        EXPECT_EQ(next, c.list.size()) << c.name;
    }
}

TEST(ListUtilTest, MeasuresUtf8BytesOfCompactJson)
{
    // Counted without spaces and with three bytes for 中: {"a":1, is 7 and "b":"中"} is 10.
    EXPECT_EQ(ListUtil::jsonByteLength(nlohmann::ordered_json{{"a", 1}, {"b", "中"}}), qint64(17));
    EXPECT_EQ(ListUtil::jsonByteLength(QJsonObject{{QStringLiteral("t"), QStringLiteral("😀")}}), qint64(12));
    EXPECT_EQ(ListUtil::jsonByteLength(QJsonValue(QStringLiteral("ab"))), qint64(4));
}

struct ThreadProbe {
    // Atomic because toJson may write it on another thread while the test reads it on its own. It
    // is shared by all probes, so the last one encoded sets the final value.
    static inline std::atomic<QThread *> encodedOn{nullptr};
    nlohmann::ordered_json toJson() const
    {
        encodedOn = QThread::currentThread();
        return 1;
    }
};

TEST(ListUtilTest, EncodesOffTheCallingThread)
{
    const QList<ThreadProbe> list(3);
    const auto batches = testenv::await(ListUtil::splitListBySize(list));
    ASSERT_EQ(batches.size(), 1);
    // Checked first because a null pointer would also differ from the current thread, and the next
    // check would then pass without toJson having run.
    EXPECT_NE(ThreadProbe::encodedOn.load(), nullptr);
    EXPECT_NE(ThreadProbe::encodedOn.load(), QThread::currentThread());
}

} // namespace
