#pragma once

// Whether one book, bookshelf group or memo note may be shown now: it exists, is not
// erased, and is not hidden under the author's show-hidden switch (the books' switch
// for books and groups, the memos' for memo notes). A book also counts as hidden when
// its live group is hidden; a book in the trash that is not erased still counts as
// visible. Ids are first resolved through the sync engine's identity repairs, so a
// view holding an id the sync replaced asks about the right row.
//
// The table name in the query comes only from the fixed map of the three target types.

#include "data/local/writer_session.h"

#include <QCoro/QCoroTask>
#include <QString>

class ContentVisibilityPolicy {
public:
    static constexpr const char *kUnsupportedType = "不支持的显隐类型";

    // The table of a target type; ArgumentError kUnsupportedType for any other type.
    static QString tableOf(const QString &targetType);
    // The identity-repair kind of a target type ("book", "group", "memoNote").
    static QString identityKind(const QString &targetType);
    // The newest id that replaced `targetId` for the logged-in user, else `targetId`.
    static QString resolveId(const QString &targetType, const QString &targetId);

    // Asked on the current database (the account's, or the guest's when logged out)
    // within `session`; a changed session fails with the session-changed error.
    static QCoro::Task<bool> isVisible(QString targetType, QString targetId, WriterSession session);
    static QCoro::Task<bool> isVisible(QString targetType, QString targetId);
};
