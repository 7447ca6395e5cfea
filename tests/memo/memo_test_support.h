#pragma once

// Helpers of the memo tests: every case runs on the guest's real writer database file in
// the test's private folders, with statements written and read through the raw mapper.

#include "await.h"
#include "database/db_test_support.h"
#include "data/local/tb_base.h"

#include <QString>

namespace memotest {

template<typename T>
T run(QCoro::Task<T> &&task)
{
    return testenv::await(std::move(task));
}

inline void exec(const QString &sql, core::SqlArgs args = {})
{
    run(TBBase(WriterSession::unscoped()).rawUpdate(sql, std::move(args)));
}

inline core::SqlRows rows(const QString &sql, core::SqlArgs args = {})
{
    return run(TBBase(WriterSession::unscoped()).rawQuery(sql, std::move(args)));
}

inline qint64 scalar(const QString &sql)
{
    const core::SqlRows found = rows(sql);
    return found.empty() ? -1 : found.front().value(0).toInt64();
}

// A live note, inserted as it stands.
inline void note(const QString &id, const QString &title, const QString &contentDelta, const QString &plainText,
                 qint64 updatedAt, const QString &groupId = QString())
{
    exec(QStringLiteral("INSERT INTO memo_note(id, groupId, title, contentDelta, plainText, pinnedAt, usn, dirty, "
                        "expunged, createdAt, updatedAt, deletedAt) VALUES(?, ?, ?, ?, ?, 0, 0, 1, 0, 1, ?, 0)"),
         core::sqlArgs(id, groupId, title, contentDelta, plainText, updatedAt));
}

// A delta of one text run (a line feed appended, as the editor keeps it).
QString textDelta(const QString &text);

} // namespace memotest
