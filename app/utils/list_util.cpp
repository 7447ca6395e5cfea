#include "utils/list_util.h"

#include <algorithm>

QList<qsizetype> ListUtil::batchSizes(const QList<qint64> &byteLengths, qsizetype itemLimit, qint64 byteLimit)
{
    QList<qsizetype> sizes;
    const qsizetype count = byteLengths.size();
    const qsizetype firstTake = std::max<qsizetype>(1, itemLimit);
    qsizetype index = 0;
    while (index < count) {
        const qsizetype start = index;
        qint64 total = 0;
        // The first block goes in whole, even when it alone passes the byte limit.
        for (const qsizetype end = std::min(count, start + firstTake); index < end; ++index)
            total += byteLengths[index];
        while (total < byteLimit && index < count) {
            total += byteLengths[index];
            if (total > byteLimit) break; // this record starts the next batch
            ++index;
        }
        sizes.append(index - start);
    }
    return sizes;
}

qint64 ListUtil::jsonByteLength(const nlohmann::ordered_json &json)
{
    // Invalid UTF-8 in a string is replaced rather than thrown: the length only sizes
    // a batch, it is not what is sent.
    return qint64(json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).size());
}

qint64 ListUtil::jsonByteLength(const nlohmann::json &json)
{
    return qint64(json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).size());
}

qint64 ListUtil::jsonByteLength(const QJsonObject &json)
{
    return QJsonDocument(json).toJson(QJsonDocument::Compact).size();
}

qint64 ListUtil::jsonByteLength(const QJsonArray &json)
{
    return QJsonDocument(json).toJson(QJsonDocument::Compact).size();
}

qint64 ListUtil::jsonByteLength(const QJsonValue &json)
{
    if (json.isObject()) return jsonByteLength(json.toObject());
    if (json.isArray()) return jsonByteLength(json.toArray());
    // A scalar: wrap it in an array and drop the brackets.
    return QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact).size() - 2;
}
