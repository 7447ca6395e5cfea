#include "data/sync/sync_upload_ack.h"

#include "core/json/json_convert.h"
#include "core/worker_task.h"

#include <QHash>

#include <limits>
#include <stdexcept>

namespace {

// Rows per statement when the sent rows are read back and written.
constexpr qsizetype kUploadAckReadSlice = 300;

QString uploadAckPayloadId(const core::Json &payload)
{
    if (!payload.is_object()) return {};
    const auto it = payload.find("id");
    if (it == payload.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

bool uploadAckIsDeletion(const core::Json &payload)
{
    const auto it = payload.find("expunged");
    if (it == payload.end()) return false;
    return core::JsonConvert::asInt(*it) == 1;
}

// The reply's usn for `id`: an integer that fits and is not negative; none otherwise.
std::optional<qint64> uploadAckUsn(const core::Json &usnById, const QString &id)
{
    const auto it = usnById.find(id.toStdString());
    if (it == usnById.end()) return std::nullopt;
    if (it->is_number_unsigned()) {
        const auto value = it->get<quint64>();
        if (value > quint64(std::numeric_limits<qint64>::max())) return std::nullopt;
        return qint64(value);
    }
    if (!it->is_number_integer()) return std::nullopt;
    const qint64 value = it->get<qint64>();
    if (value < 0) return std::nullopt;
    return value;
}

// Unchanged since the upload: every key sent holds the same value in the stored row,
// except the user id (never stored) and, for a deletion, the keys sent emptied.
bool uploadAckUnchanged(const core::Json &sent, const core::Json &stored, bool deletion,
                        const QSet<QString> &deletedFields)
{
    for (auto it = sent.begin(); it != sent.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        if (key == QLatin1String("userId")) continue;
        if (deletion && deletedFields.contains(key)) continue;
        const auto mine = stored.find(it.key());
        if (mine == stored.end() || *mine != it.value()) return false;
    }
    return true;
}

// What the acknowledgement writes to one row that stays.
struct UploadAckWritten {
    QString id;
    qint64 usn;
    int dirty;
};

// Each payload's fate against the rows as they are now (`read`, let go here): a new usn
// and clean or still dirty, or (an unchanged deletion) removed. Throws
// kRowDeletedDuringUpload when a live row is gone.
void uploadAckDecide(const QList<core::Json> &payloads, core::SqlRows read, const core::Json &usnById,
                     const SyncUploadAck::ToPayload &toPayload, const QSet<QString> &deletedFields,
                     std::vector<UploadAckWritten> &updates, QStringList &deletions)
{
    QHash<QString, core::Json> stored;
    stored.reserve(qsizetype(read.size()));
    for (const core::SqlRow &row : read) {
        core::Json map = row.toJson();
        const QString id = uploadAckPayloadId(map);
        stored.insert(id, std::move(map));
    }
    core::SqlRows().swap(read);
    for (const core::Json &payload : payloads) {
        const QString id = uploadAckPayloadId(payload);
        const bool deletion = uploadAckIsDeletion(payload);
        const auto row = stored.constFind(id);
        if (row == stored.cend()) {
            if (deletion) continue;
            throw std::runtime_error(SyncUploadAck::kRowDeletedDuringUpload);
        }
        const bool unchanged = uploadAckUnchanged(payload, toPayload(row.value()), deletion, deletedFields);
        if (unchanged && deletion) {
            deletions << id;
            stored.remove(id);
            continue;
        }
        updates.push_back({id, *uploadAckUsn(usnById, id), unchanged ? 0 : 1});
    }
}

} // namespace

bool SyncUploadAck::covers(const QList<core::Json> &payloads, const core::Json &usnById)
{
    if (!usnById.is_object()) return false;
    for (const core::Json &payload : payloads) {
        const QString id = uploadAckPayloadId(payload);
        if (id.isEmpty()) return false;
        const std::optional<qint64> usn = uploadAckUsn(usnById, id);
        if (!usn) return false;
        if (*usn == 0 && !uploadAckIsDeletion(payload)) return false;
    }
    return true;
}

QCoro::Task<bool> SyncUploadAck::apply(ToPayload toPayload, QList<core::Json> payloads, QString table,
                                       core::Json usnById, Options options, WriterSession session)
{
    if (!covers(payloads, usnById)) co_return false;
    if (payloads.isEmpty()) co_return true;

    auto body = [&](WriterTransaction transaction) -> QCoro::Task<void> {
        const SyncUploadAck mapper(transaction);

        // The rows as they are now, read in slices of ids.
        core::SqlRows read;
        for (qsizetype start = 0; start < payloads.size(); start += kUploadAckReadSlice) {
            const qsizetype end = std::min(payloads.size(), start + kUploadAckReadSlice);
            QStringList marks;
            core::SqlArgs args;
            for (qsizetype i = start; i < end; ++i) {
                marks << QStringLiteral("?");
                args.emplace_back(uploadAckPayloadId(payloads[i]));
            }
            const QString sql =
                QStringLiteral("SELECT * FROM %1 WHERE id IN (%2)").arg(table, marks.join(QLatin1Char(',')));
            QCoro::Task<core::SqlRows> reading = mapper.rawQuery(sql, std::move(args));
            core::SqlRows rows = co_await reading;
            read.insert(read.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
        }

        // Decide every row first (in a worker: a batch of chapters is megabytes of text
        // to convert and compare); then write them in a few statements.
        std::vector<UploadAckWritten> updates;
        QStringList deletions;
        auto decide = [&payloads, &usnById, &toPayload, &options, &updates, &deletions,
                       read = std::move(read)]() mutable {
            uploadAckDecide(payloads, std::move(read), usnById, toPayload, options.deletedPayloadFields, updates,
                            deletions);
        };
        QCoro::Task<void> deciding = core::runInWorker(std::move(decide));
        co_await deciding;

        // usn = the larger of the stored and the replied one: a row's usn never goes down.
        for (std::size_t start = 0; start < updates.size(); start += std::size_t(kUploadAckReadSlice)) {
            const std::size_t end = std::min(updates.size(), start + std::size_t(kUploadAckReadSlice));
            QStringList rows;
            core::SqlArgs args;
            for (std::size_t i = start; i < end; ++i) {
                rows << QStringLiteral("(?,?,?)");
                args.emplace_back(updates[i].id);
                args.emplace_back(updates[i].usn);
                args.emplace_back(updates[i].dirty);
            }
            const QString sql = QStringLiteral("UPDATE %1 SET usn=MAX(COALESCE(CAST(%1.usn AS INTEGER),0),ack.column2), "
                                               "dirty=ack.column3 FROM (VALUES %2) AS ack WHERE %1.id=ack.column1")
                                    .arg(table, rows.join(QLatin1Char(',')));
            QCoro::Task<qint64> writing = mapper.rawUpdate(sql, std::move(args));
            co_await writing;
        }

        if (options.beforeDelete) {
            // Each row's hook runs just before that row goes, in upload order.
            const QString remove = QStringLiteral("DELETE FROM %1 WHERE id=?").arg(table);
            for (const QString &id : deletions) {
                QCoro::Task<void> preparing = options.beforeDelete(transaction, id);
                co_await preparing;
                QCoro::Task<qint64> deleting = mapper.rawDelete(remove, core::sqlArgs(id));
                co_await deleting;
            }
            co_return;
        }
        for (qsizetype start = 0; start < deletions.size(); start += kUploadAckReadSlice) {
            const QStringList slice = deletions.mid(start, kUploadAckReadSlice);
            core::SqlArgs args;
            for (const QString &id : slice) args.emplace_back(id);
            const QString sql = QStringLiteral("DELETE FROM %1 WHERE id IN (%2)")
                                    .arg(table, QStringList(slice.size(), QStringLiteral("?")).join(QLatin1Char(',')));
            QCoro::Task<qint64> deleting = mapper.rawDelete(sql, std::move(args));
            co_await deleting;
        }
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, {.session = std::move(session)});
    co_return co_await running;
}
