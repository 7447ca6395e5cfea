#pragma once

// One request as the fake service received it.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace fake {

struct Request {
    QByteArray method; // upper case
    QString path;      // percent-decoded
    QByteArray target; // the request target as sent (path and query, encoded)
    QList<QPair<QString, QString>> query;
    QList<QPair<QByteArray, QByteArray>> headers; // in the order sent
    QByteArray rawBody;                           // as on the wire
    QByteArray body;                              // inflated when Content-Encoding is gzip
    bool bodyInflated = false;                    // a gzip body that inflated cleanly
    bool bodyInflateFailed = false;               // a gzip body that did not
    int connection = 0;                           // the connection it came on: 1 for the service's first

    std::optional<QByteArray> header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const { return header(name).has_value(); }
    // The names of the headers in the order sent.
    QList<QByteArray> headerNames() const;
    std::optional<QString> queryValue(const QString &key) const;
    QStringList queryKeys() const;
    // The body parsed as JSON (keys in their order); null when it is not JSON.
    nlohmann::ordered_json json() const;
};

} // namespace fake
