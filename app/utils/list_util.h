#pragma once

// Splitting long record lists into upload batches. Every record is encoded to JSON
// once, off the UI thread, because chapter and memo lists can be large.

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QVariant>
#include <QtConcurrent/QtConcurrentRun>

#include "core/json/json.h"
#include "core/worker_task.h"

#include <concepts>
#include <type_traits>

// What the batch-split worker is given.
template<typename T>
struct SplitParams {
    QList<T> list;
    qsizetype itemLimit = 100;
    qint64 byteLimit = 2097152; // 2 MiB
};

class ListUtil {
public:
    // The sizes of the batches for records whose JSON texts are `byteLengths` long:
    // each batch takes the next min(itemLimit, remaining) records unconditionally,
    // then further records only while the batch stays at or below `byteLimit`.
    static QList<qsizetype> batchSizes(const QList<qint64> &byteLengths, qsizetype itemLimit, qint64 byteLimit);

    // The UTF-8 length of a record's compact JSON text.
    static qint64 jsonByteLength(const nlohmann::ordered_json &json);
    static qint64 jsonByteLength(const nlohmann::json &json);
    static qint64 jsonByteLength(const QJsonObject &json);
    static qint64 jsonByteLength(const QJsonArray &json);
    static qint64 jsonByteLength(const QJsonValue &json);
    static qint64 jsonByteLength(const QVariantMap &map) { return jsonByteLength(QJsonObject::fromVariantMap(map)); }
    // A record with a toJson() member (the records' own encoders).
    template<typename T>
    requires requires(const T &record) { record.toJson(); }
    static qint64 jsonByteLength(const T &record)
    {
        return jsonByteLength(record.toJson());
    }

    // Splits `params.list` into batches that together hold every record once, in
    // order. Runs in a worker thread; the records' JSON encoders must therefore be
    // free of shared state (plain records are).
    // The batches come back as the awaiter's only copy (a future's result store would
    // keep a second one, freed on the UI thread whenever its watcher goes), and the
    // records handed in are let go in the worker: what to do with a long list's text is
    // then the caller's choice alone.
    template<typename T>
    static QCoro::Task<QList<QList<T>>> splitListBySize(SplitParams<T> params)
    {
        QList<QList<T>> batches;
        // Named locals, not temporaries inside the co_await: GCC 12 destroys a
        // temporary lambda of a co_await expression twice (its captured list with it).
        auto work = [&batches, params = std::move(params)]() mutable {
            batches = split(params);
            params.list = QList<T>();
        };
        QCoro::Task<void> splitting = core::runInWorker(std::move(work));
        co_await splitting;
        co_return batches;
    }
    template<typename T>
    static QCoro::Task<QList<QList<T>>> splitListBySize(QList<T> list)
    {
        return splitListBySize(SplitParams<T>{std::move(list)});
    }

    // The same work on the calling thread.
    template<typename T>
    static QList<QList<T>> split(const SplitParams<T> &params)
    {
        QList<qint64> lengths;
        lengths.reserve(params.list.size());
        for (const T &record : params.list) lengths.append(jsonByteLength(record));
        QList<QList<T>> batches;
        qsizetype next = 0;
        for (const qsizetype size : batchSizes(lengths, params.itemLimit, params.byteLimit)) {
            batches.append(params.list.mid(next, size));
            next += size;
        }
        return batches;
    }
};
