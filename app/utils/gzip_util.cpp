#include "utils/gzip_util.h"

#include "entity/http/json_text.h"

#include <zlib.h>

#include <stdexcept>

namespace {
constexpr int kGzipWindowBits = 15 + 16; // 15-bit window, gzip header and trailer
constexpr int kChunk = 64 * 1024;
} // namespace

QByteArray GZipUtil::gzipEncodeData(const nlohmann::ordered_json &value)
{
    const std::string text = jsontext::compact(value);
    return gzipEncode(QByteArray::fromRawData(text.data(), qsizetype(text.size())));
}

QByteArray GZipUtil::gzipEncode(const QByteArray &bytes)
{
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, kGzipWindowBits, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("gzip: deflateInit2 failed");
    QByteArray out;
    out.resize(qsizetype(deflateBound(&stream, uLong(bytes.size()))));
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int rc = deflate(&stream, Z_FINISH);
    const auto written = qsizetype(stream.total_out);
    deflateEnd(&stream);
    if (rc != Z_STREAM_END) throw std::runtime_error("gzip: deflate failed");
    out.resize(written);
    return out;
}

std::optional<QByteArray> GZipUtil::gzipDecode(const QByteArray &bytes, qint64 maxBytes, bool *tooLarge)
{
    if (tooLarge) *tooLarge = false;
    if (bytes.size() < 2 || uchar(bytes[0]) != 0x1f || uchar(bytes[1]) != 0x8b) return std::nullopt;
    z_stream stream{};
    if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) return std::nullopt;
    QByteArray out;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    char buffer[kChunk];
    bool ok = false;
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = kChunk;
        const int rc = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, kChunk - qsizetype(stream.avail_out));
        if (maxBytes >= 0 && out.size() > maxBytes) {
            if (tooLarge) *tooLarge = true;
            break;
        }
        if (rc == Z_STREAM_END) {
            // Another member may follow; anything else after a member is damage.
            if (stream.avail_in == 0) {
                ok = true;
                break;
            }
            if (stream.avail_in < 2 || stream.next_in[0] != 0x1f || stream.next_in[1] != 0x8b) break;
            if (inflateReset(&stream) != Z_OK) break;
            continue;
        }
        if (rc != Z_OK) break;                                    // data error, or input ended early
        if (stream.avail_in == 0 && stream.avail_out != 0) break; // truncated
    }
    inflateEnd(&stream);
    if (!ok) return std::nullopt;
    return out;
}
