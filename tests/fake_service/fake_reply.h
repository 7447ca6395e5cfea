#pragma once

// What the fake service answers: a normal HTTP reply, or a fault.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <nlohmann/json.hpp>

namespace fake {

class Reply {
public:
    enum class Action {
        respond, // status line, headers, body
        hold,    // nothing until the test releases the held reply
        close,   // close the connection without a reply
        reset,   // reset the connection (RST) without a reply
        cut,     // announce the whole body, send only `cutAfter` bytes of it, close
        stall,   // announce the whole body, send only `stallAfter` bytes of it, then nothing
    };

    // HTTP 200 with the service envelope {"status", "message", "data"}.
    static Reply envelope(int status, const QString &message = QStringLiteral("ok"),
                          const nlohmann::ordered_json &data = nullptr);
    // Any JSON value with any HTTP status (content type application/json).
    static Reply json(int httpStatus, const nlohmann::ordered_json &body);
    // Bytes with a content type of choice.
    static Reply bytes(int httpStatus, const QByteArray &body,
                       const QByteArray &contentType = "application/json;charset=UTF-8");
    // Plain text.
    static Reply text(int httpStatus, const QString &text);
    // No reply until released (see Service::heldReplies).
    static Reply hold();
    static Reply closeConnection();
    static Reply resetConnection();

    // Compresses the body (gzip) and announces it with Content-Encoding.
    Reply &gzipped();
    // Announces the whole body but sends only its first `bytes` bytes, then closes.
    Reply &cutAfter(qsizetype bytes);
    // Announces the whole body, sends its first `bytes` bytes, then keeps the
    // connection open and silent (a transfer that stops making progress).
    Reply &stallAfter(qsizetype bytes);
    Reply &withHeader(const QByteArray &name, const QByteArray &value);
    // Replaces the body bytes as they go out (after any compression).
    Reply &withRawBody(const QByteArray &body);

    Action action = Action::respond;
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    qsizetype cutBytes = 0;
};

// gzip of the fake's own (not the application's).
QByteArray gzip(const QByteArray &bytes);
// Inflates gzip data; false when it is damaged or incomplete.
bool gunzip(const QByteArray &data, QByteArray *out);

} // namespace fake
