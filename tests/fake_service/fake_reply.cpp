/*
 * Builds replies as plain values: envelope() goes through json(), which goes through bytes(), and
 * the modifiers change that same reply and return it for chaining. Their order matters, since
 * gzipped() compresses the body as it is at that moment. The gzip pair at the end does the
 * compression work with zlib.
 */
#include "fake_service/fake_reply.h"

#include <zlib.h>

#include <stdexcept>

namespace fake {

Reply Reply::envelope(int status, const QString &message, const nlohmann::ordered_json &data)
{
    nlohmann::ordered_json body;
    body["status"] = status;
    body["message"] = message.toStdString();
    body["data"] = data;
    // The given status is only in the body: envelope(401, ...) still goes out as HTTP 200.
    return json(200, body);
}

Reply Reply::json(int httpStatus, const nlohmann::ordered_json &body)
{
    return bytes(httpStatus, QByteArray::fromStdString(body.dump()));
}

Reply Reply::bytes(int httpStatus, const QByteArray &body, const QByteArray &contentType)
{
    Reply reply;
    reply.status = httpStatus;
    reply.body = body;
    // An empty content type leaves the header out altogether.
    if (!contentType.isEmpty()) reply.headers.append(qMakePair(QByteArray("Content-Type"), contentType));
    return reply;
}

Reply Reply::text(int httpStatus, const QString &text)
{
    return bytes(httpStatus, text.toUtf8(), "text/plain;charset=UTF-8");
}

Reply Reply::hold()
{
    Reply reply;
    reply.action = Action::hold;
    return reply;
}

Reply Reply::closeConnection()
{
    Reply reply;
    reply.action = Action::close;
    return reply;
}

Reply Reply::resetConnection()
{
    Reply reply;
    reply.action = Action::reset;
    return reply;
}

Reply &Reply::gzipped()
{
    body = gzip(body);
    headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
    return *this;
}

Reply &Reply::cutAfter(qsizetype count)
{
    action = Action::cut;
    // Shared with stallAfter(), so the later of the two calls decides both action and count.
    cutBytes = count;
    return *this;
}

Reply &Reply::stallAfter(qsizetype count)
{
    action = Action::stall;
    cutBytes = count;
    return *this;
}

Reply &Reply::withHeader(const QByteArray &name, const QByteArray &value)
{
    // Appends without replacing: a second Content-Type stands beside the first.
    headers.append(qMakePair(name, value));
    return *this;
}

Reply &Reply::withRawBody(const QByteArray &raw)
{
    // The headers stay, so after gzipped() the reply still announces gzip, whatever these bytes
    // are.
    body = raw;
    return *this;
}

QByteArray gzip(const QByteArray &bytes)
{
    z_stream stream{};
    // 31 is the largest window, 15, plus 16, which makes zlib write a gzip header and trailer.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("fake gzip: init failed");
    // deflateBound() gives the worst-case size, so one deflate() call with Z_FINISH can write
    // everything.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int rc = deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    // Freed before the result is checked, so the throw below leaks nothing.
    deflateEnd(&stream);
    if (rc != Z_STREAM_END) throw std::runtime_error("fake gzip: deflate failed");
    return out;
}

bool gunzip(const QByteArray &data, QByteArray *out)
{
    z_stream stream{};
    if (inflateInit2(&stream, 31) != Z_OK) return false;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    QByteArray result;
    char buffer[16384];
    int rc = Z_OK;
    // Each pass adds up to 16384 bytes: 40000 come out as 16384, 16384 and 7232. Input that stops
    // early makes inflate() return an error once it can make no progress, which ends the loop.
    while (rc == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        rc = inflate(&stream, Z_NO_FLUSH);
        result.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
    }
    // Bytes left after the end of the stream also count as damage. `out` is written only on
    // success.
    const bool ok = rc == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    if (ok) *out = result;
    return ok;
}

} // namespace fake
