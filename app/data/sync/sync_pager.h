#pragma once

// The page loop every pull of a record kind shares: ask the service for the rows after
// a sequence number (usn), one page at a time, hand each checked page to the kind, and
// move the cursor to the last row of a full page.
//
// A page is checked before anything of it is written: `data` must be a list; every
// row an object with a non-empty text id and a whole usn of 0 or more. A page that
// fails the check is refused as a whole ("事务操作失败"), so a damaged reply never
// half-applies. A full page whose last usn does not move the cursor forward would ask
// for the same page for ever: it is refused as a malformed reply instead.

#include "data/http/api.h"
#include "data/local/writer_session.h"

#include "core/json/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class SyncUtil;

struct SyncPagerSpec {
    API endpoint;
    // Rows asked for per page; a shorter page is the last.
    int count = 100;
    // Sends "isFull" with the page request (the trash does not).
    bool sendIsFull = true;
    // The key of a row's id; `idRequired` false lets a row without one through (the
    // trash leaves such entries out).
    QString idKey = QStringLiteral("id");
    bool idRequired = true;
    // "下载分组失败:", logged before a refused request's message; empty: no log line.
    QString requestFailureLog;
    // Further query values sent with every page request (an object; null: none).
    core::Json extraQuery = nullptr;
};

class SyncPager {
public:
    static constexpr const char *kPageRejected = "事务操作失败";

    // One checked, non-empty page: `rows` is its list, `message` the reply's message.
    // Gives true when the page was applied; false after the kind reported its failure.
    using ApplyPage = std::function<QCoro::Task<bool>(core::Json rows, QString message)>;

    // Pages from `afterUsn` until a short or empty page. True when every page was
    // applied (or there was none); false after exactly one failure was reported.
    static QCoro::Task<bool> run(std::shared_ptr<SyncUtil> engine, SyncPagerSpec spec, qint64 afterUsn, bool isFull,
                                 ApplyPage apply, WriterSession session);

    // Why the page cannot be applied; empty when every row is sound.
    static QString checkRows(const core::Json &rows, const SyncPagerSpec &spec);
    // A usn as the pager accepts it: a whole number of 0 or more.
    static std::optional<qint64> wholeUsn(const core::Json &row);
};
