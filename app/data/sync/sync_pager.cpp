/*
 * Fetches records from one endpoint page by page and passes each checked page to a callback. Every
 * pass builds a request from the cursor, awaits the engine's reply and tests the whole page before
 * the callback sees it. The cursor is local to one run, so a later run starts from whatever number
 * its caller gives. Failures found in the loop fire an error event through the engine; a false
 * from the callback just ends the run.
 */
#include "data/sync/sync_pager.h"

#include "data/sync/sync_request.h"
#include "data/sync/sync_util.h"
#include "entity/http/response_entity.h"
#include "event/app_events.h"
#include "utils/log_util.h"

#include <limits>

// The unsigned test comes first because is_number_integer also holds for unsigned values; a number
// above the qint64 maximum is refused before the cast could turn it negative. 7 gives 7, while -1,
// 7.0 and the text "7" give none.
std::optional<qint64> SyncPager::wholeUsn(const core::Json &row)
{
    const auto it = row.find("usn");
    if (it == row.end()) return std::nullopt;
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value > std::uint64_t(std::numeric_limits<qint64>::max())) return std::nullopt;
        return qint64(value);
    }
    if (it->is_number_integer()) {
        const qint64 value = it->get<qint64>();
        if (value < 0) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

QString SyncPager::checkRows(const core::Json &rows, const SyncPagerSpec &spec)
{
    const std::string idKey = spec.idKey.toStdString();
    qsizetype index = 0;
    for (const core::Json &row : rows) {
        const QString where = QStringLiteral(" (第") + QString::number(index + 1) + QStringLiteral("条)");
        ++index;
        if (!row.is_object()) return QStringLiteral("数据不是对象") + where;
        const auto id = row.find(idKey);
        // A null id counts as missing. Where ids are optional, such a row must still pass the usn
        // test below, and an id that is present must still be non-empty text.
        if (id == row.end() || id->is_null()) {
            if (spec.idRequired) return QStringLiteral("缺少id") + where;
        } else if (!id->is_string() || id->get<std::string>().empty()) {
            return QStringLiteral("id无效") + where;
        }
        if (!wholeUsn(row)) return QStringLiteral("usn无效") + where;
    }
    return {};
}

QCoro::Task<bool> SyncPager::run(std::shared_ptr<SyncUtil> engine, SyncPagerSpec spec, qint64 afterUsn, bool isFull,
                                 ApplyPage apply, WriterSession session)
{
    qint64 cursor = afterUsn;
    for (;;) {
        SyncRequest request;
        request.queryParameters = core::Json::object();
        request.queryParameters["afterUsn"] = cursor;
        request.queryParameters["count"] = spec.count;
        if (spec.sendIsFull) request.queryParameters["isFull"] = isFull;
        if (spec.extraQuery.is_object())
            for (auto it = spec.extraQuery.begin(); it != spec.extraQuery.end(); ++it)
                request.queryParameters[it.key()] = it.value();
        QCoro::Task<ResponseEntity> asking = engine->_requestSync(spec.endpoint, request, session);
        const ResponseEntity reply = co_await asking;

        if (!reply.isSuccess() || !reply.data.is_array()) {
            // A reply the service called a success cannot be shown as its own failure.
            const QString message =
                reply.isSuccess() ? QString::fromUtf8(SyncUtil::kMalformedSyncReply) : reply.message;
            if (!spec.requestFailureLog.isEmpty()) LogUtil::e(spec.requestFailureLog + message);
            engine->_fireEvent(SyncStateUpdateEvent(message, SyncStatus::error), session);
            co_return false;
        }
        const core::Json &rows = reply.data;
        if (rows.empty()) co_return true;

        const QString damage = checkRows(rows, spec);
        if (!damage.isEmpty()) {
            LogUtil::e(QStringLiteral("云端数据格式异常，整页未应用 kind=") + spec.endpoint.url.section(u'/', -1) + QStringLiteral(", ") +
                       damage);
            engine->_fireEvent(SyncStateUpdateEvent(QString::fromUtf8(kPageRejected), SyncStatus::error), session);
            co_return false;
        }

        // With a count of 100, 99 rows end the loop after this page, while 100 rows ending in usn
        // 140 lead to a request with afterUsn=140. If the records end exactly on a full page, the
        // next reply is empty and ends the loop above.
        const bool full = qint64(rows.size()) >= spec.count;
        // The dereference relies on checkRows having accepted every row.
        const qint64 next = *wholeUsn(rows.back());
        if (full && next <= cursor) {
            // The same page would come back for ever.
            LogUtil::e(QStringLiteral("云端分页序号未前进 kind=") + spec.endpoint.url.section(u'/', -1) + QStringLiteral(", afterUsn=") +
                       QString::number(cursor) + QStringLiteral(", last=") + QString::number(next));
            engine->_fireEvent(SyncStateUpdateEvent(QString::fromUtf8(SyncUtil::kMalformedSyncReply), SyncStatus::error),
                               session);
            co_return false;
        }
        QCoro::Task<bool> applying = apply(rows, reply.message);
        const bool applied = co_await applying;
        if (!applied) co_return false;
        if (!full) co_return true;
        cursor = next;
    }
}
