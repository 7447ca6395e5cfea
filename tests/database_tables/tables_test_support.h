#pragma once

// Helpers of the table-mapper tests: a fixture on the guest's writer database (a real
// file under the test's own folders) with virtual time, record builders, and direct
// reads and writes that bypass the mappers under test.

#include "database/db_test_support.h"

#include "await.h"

#include "core/sqlite/sql_value.h"
#include "data/local/tb_base.h"
#include "entity/book/book_entity.h"
#include "entity/book/chapter_entity.h"
#include "entity/book/group_entity.h"
#include "entity/book/volume_entity.h"
#include "virtual_time.h"

#include <gtest/gtest.h>

namespace tables {

// Runs a task to its end (the database threads hand their results back through this
// thread's event loop) and gives its value or rethrows its error.
template<typename T>
T run(QCoro::Task<T> &&task)
{
    return testenv::await(std::move(task));
}

// 2026-01-05 09:00 UTC+8, the virtual clock's start.
inline constexpr qint64 kStartMs = 1767574800000;

class TablesTest : public ::testing::Test {
protected:
    void SetUp() override { time = testenv::VirtualTime::install(kStartMs); }

    qint64 now() const { return time->nowMs(); }

    // Statements through the current database, outside the mappers.
    static core::SqlRows query(const QString &sql, core::SqlArgs args = {})
    {
        return run(TBBase(dbtest::unscoped()).rawQuery(sql, std::move(args)));
    }
    static qint64 exec(const QString &sql, core::SqlArgs args = {})
    {
        return run(TBBase(dbtest::unscoped()).rawUpdate(sql, std::move(args)));
    }
    static qint64 scalar(const QString &sql, core::SqlArgs args = {})
    {
        const auto rows = query(sql, std::move(args));
        return rows.empty() ? 0 : rows.front().value(0).toInt64();
    }
    static core::SqlRow row(const QString &table, const QString &id)
    {
        const auto rows = query(QStringLiteral("SELECT * FROM %1 WHERE id=?").arg(table), core::sqlArgs(id));
        return rows.empty() ? core::SqlRow() : rows.front();
    }

    std::shared_ptr<testenv::VirtualTime> time;
};

inline BookEntity book(const QString &id, const QString &name = QStringLiteral("书"), const QString &groupId = {},
                       qint64 sort = 0)
{
    BookEntity b;
    b.id = id;
    b.name = name;
    b.groupId = groupId;
    b.sort = sort;
    return b;
}

inline GroupEntity group(const QString &id, const QString &name = QStringLiteral("分组"), qint64 sort = 0)
{
    GroupEntity g;
    g.id = id;
    g.name = name;
    g.sort = sort;
    return g;
}

inline VolumeEntity volume(const QString &id, const QString &bookId, qint64 sort = 0)
{
    VolumeEntity v;
    v.id = id;
    v.bookId = bookId;
    v.title = QStringLiteral("第一卷 ") + id;
    v.sort = sort;
    return v;
}

inline ChapterEntity chapter(const QString &id, const QString &bookId, const QString &volumeId = {}, qint64 sort = 0,
                             qint64 type = 0, qint64 wordCount = 0)
{
    ChapterEntity c;
    c.id = id;
    c.bookId = bookId;
    c.volumeId = volumeId;
    c.title = QStringLiteral("章节 ") + id;
    c.content = QStringLiteral("正文 ") + id;
    c.sort = sort;
    c.type = type;
    c.wordCount = wordCount;
    return c;
}

inline QStringList idsOf(const QList<ChapterEntityPtr> &list)
{
    QStringList ids;
    for (const auto &c : list) ids << c->id.value();
    return ids;
}

} // namespace tables
