/*
 * Seeds and reads the trash tables with raw SQL through TBBase, so a test can set up and check
 * rows without the code it is testing. Each helper blocks in run until its statement has finished,
 * so statements take effect in call order. Seeded rows start dirty and not expunged; the caller
 * chooses usn and deletedAt, where a deletedAt of 0 means the row is not in the trash.
 */
#pragma once

// Helpers of the trash and secondary-table tests: every case runs on the guest's real
// writer database file in the test's private folders.

#include "await.h"
#include "database/db_test_support.h"
#include "data/local/account_session_source.h"
#include "data/local/tb_base.h"
#include "virtual_time.h"

#include <QString>

namespace trashtest {

// Takes the task by rvalue, so a task kept in a variable has to be passed with std::move.
template<typename T>
T run(QCoro::Task<T> &&task)
{
    return testenv::await(std::move(task));
}

inline void exec(const QString &sql)
{
    run(TBBase(dbtest::unscoped()).rawUpdate(sql));
}

// Returns the first column of the first row. With no row it gives -1, which a COUNT(*) never
// returns.
inline qint64 scalar(const QString &sql)
{
    const auto rows = run(TBBase(dbtest::unscoped()).rawQuery(sql));
    return rows.empty() ? -1 : rows.front().value(0).toInt64();
}

inline QString text(const QString &sql)
{
    const auto rows = run(TBBase(dbtest::unscoped()).rawQuery(sql));
    return rows.empty() ? QStringLiteral("<none>") : rows.front().value(0).toString();
}

// wordCount is always 3, so word totals follow from the number of chapters: two give 6.
inline void chapter(const QString &id, const QString &bookId, qint64 usn = 0, qint64 deletedAt = 0,
                    const QString &volumeId = QString())
{
    run(TBBase(dbtest::unscoped()).rawInsert(QStringLiteral("INSERT INTO book_chapter(id, bookId, volumeId, title, content, wordCount, "
                                          "type, sort, usn, conflict, dirty, expunged, createdAt, updatedAt, deletedAt) "
                                          "VALUES(?, ?, ?, ?, ?, 3, 0, 0, ?, 0, 1, 0, 1, 1, ?)"),
                           core::sqlArgs(id, bookId, volumeId, QStringLiteral("标题") + id,
                                         QStringLiteral("正文") + id, usn, deletedAt)));
}

inline void book(const QString &id, qint64 usn = 0, qint64 deletedAt = 0)
{
    run(TBBase(dbtest::unscoped()).rawInsert(QStringLiteral("INSERT INTO book(id, groupId, recentChapterId, name, sort, usn, dirty, "
                                          "expunged, createdAt, updatedAt, deletedAt) "
                                          "VALUES(?, '', '', ?, 0, ?, 1, 0, 1, 1, ?)"),
                           core::sqlArgs(id, QStringLiteral("书") + id, usn, deletedAt)));
}

// usn and expunged are written as text here, unlike in the other tables, so numeric checks on
// expunged cast it first.
inline void volume(const QString &id, const QString &bookId, qint64 usn = 0, qint64 deletedAt = 0)
{
    run(TBBase(dbtest::unscoped()).rawInsert(QStringLiteral("INSERT INTO book_volume(id, bookId, title, sort, usn, dirty, expunged, "
                                          "createdAt, updatedAt, deletedAt) VALUES(?, ?, '卷', 0, ?, 1, '0', 1, 1, ?)"),
                           core::sqlArgs(id, bookId, QString::number(usn), deletedAt)));
}

} // namespace trashtest
