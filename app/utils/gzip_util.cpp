/*
 * Compresses and inflates gzip data in memory with zlib, under a cap on the output size. The
 * uncapped calls wrap the capped ones with a cap near the top of qsizetype, and turn their outcome
 * into an exception when encoding or an empty optional when decoding. Both loops work alike:
 * refill the input once zlib has used up the last slice, give it output room, run one step and
 * count what it produced. Nothing is kept between calls.
 */
#include "utils/gzip_util.h"

#include "entity/http/json_text.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

namespace {
constexpr int kGzipWindowBits = 15 + 16; // 15-bit window, gzip header and trailer
constexpr int kGzipMemoryLevel = 9;
constexpr int kGzipChunk = 64 * 1024;
// zlib counts its buffers in 32-bit lengths: longer inputs are handed over in slices.
constexpr qsizetype kGzipSlice = qsizetype(1) << 30;

// The size test runs first, so empty input is not read. The casts matter where char is signed:
// 0x8b would compare as a negative number.
bool startsAsGzip(const char *data, qsizetype size)
{
    return size >= 2 && uchar(data[0]) == 0x1f && uchar(data[1]) == 0x8b;
}

// The output size a single-member stream announces in its trailer (modulo 2^32): only
// a hint for the first allocation, never trusted beyond the caller's cap.
qsizetype announcedGzipSize(const QByteArray &bytes)
{
    // A member has at least a 10-byte header and an 8-byte trailer; anything shorter has no size
    // field to read.
    if (bytes.size() < 18) return 0;
    const auto *tail = reinterpret_cast<const uchar *>(bytes.constData() + bytes.size() - 4);
    // Little-endian: tail bytes 00 00 01 00 give 1 << 16 = 65536.
    return qsizetype(quint32(tail[0]) | quint32(tail[1]) << 8 | quint32(tail[2]) << 16 | quint32(tail[3]) << 24);
}

} // namespace

QByteArray GZipUtil::gzipEncodeData(const nlohmann::ordered_json &value)
{
    // fromRawData does not copy, so `text` has to outlive the encoding call.
    const std::string text = jsontext::compact(value);
    return gzipEncode(QByteArray::fromRawData(text.data(), qsizetype(text.size())));
}

QByteArray GZipUtil::gzipEncode(const QByteArray &bytes, int level)
{
    // One below the maximum, because the capped call computes maxOutput + 1.
    std::optional<QByteArray> out = gzipEncodeCapped(bytes, level, std::numeric_limits<qsizetype>::max() - 1);
    if (!out) throw std::runtime_error("gzip: deflate failed");
    return std::move(*out);
}

std::optional<QByteArray> GZipUtil::gzipEncodeCapped(const QByteArray &bytes, int level, qsizetype maxOutput)
{
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, kGzipWindowBits, kGzipMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("gzip: deflateInit2 failed");
    // deflateBound covers the worst case; one byte over the cap is enough to tell that
    // the cap was passed.
    const qsizetype room = std::min<qsizetype>(qsizetype(deflateBound(&stream, uLong(bytes.size()))), maxOutput + 1);
    // With a bound of 1000 and a cap of 100 the buffer gets 101 bytes; with a cap of 5000 it gets
    // 1000.
    QByteArray out;
    try {
        out.resize(room);
    } catch (...) {
        deflateEnd(&stream);
        throw;
    }
    qsizetype fed = 0;
    qsizetype written = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (stream.avail_in == 0 && fed < bytes.size()) {
            const qsizetype n = std::min(bytes.size() - fed, kGzipSlice);
            stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData() + fed));
            stream.avail_in = uInt(n);
            fed += n;
        }
        if (stream.avail_out == 0) {
            const qsizetype n = std::min(room - written, kGzipSlice);
            if (n == 0) break; // the cap was passed
            stream.next_out = reinterpret_cast<Bytef *>(out.data() + written);
            stream.avail_out = uInt(n);
        }
        const uInt before = stream.avail_out;
        // Z_FINISH is passed only once the last slice has been handed over. Empty input gets it on
        // the first step and yields a valid member with no content.
        rc = deflate(&stream, fed < bytes.size() ? Z_NO_FLUSH : Z_FINISH);
        written += qsizetype(before - stream.avail_out);
        if (rc == Z_BUF_ERROR && stream.avail_out == 0) rc = Z_OK; // out of room: the check above ends it
    }
    deflateEnd(&stream);
    if (rc != Z_STREAM_END) {
        // Only a buffer sized by the cap may report "too large"; running out of a buffer sized by
        // deflateBound counts as a zlib failure.
        if (written >= room && room == maxOutput + 1) return std::nullopt;
        throw std::runtime_error("gzip: deflate failed");
    }
    // The stream can end exactly in the spare byte: with a cap of 100, 101 bytes written is a
    // complete stream and still too long.
    if (written > maxOutput) return std::nullopt;
    out.resize(written);
    return out;
}

std::optional<QByteArray> GZipUtil::gzipDecode(const QByteArray &bytes)
{
    Inflated inflated = gzipDecodeCapped(bytes, std::numeric_limits<qsizetype>::max() / 2);
    // Damaged and too large look the same to this caller.
    if (inflated.status != Inflated::Status::ok) return std::nullopt;
    return std::move(inflated.bytes);
}

GZipUtil::Inflated GZipUtil::gzipDecodeCapped(const QByteArray &bytes, qsizetype maxOutput)
{
    Inflated result;
    if (!startsAsGzip(bytes.constData(), bytes.size())) return result;
    z_stream stream{};
    if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) throw std::bad_alloc();
    QByteArray out;
    try {
        // Deflate never shrinks data by more than about 1:1032, whatever the trailer says.
        const qsizetype plausible = bytes.size() > maxOutput / 1032 ? maxOutput : bytes.size() * 1032;
        // The smallest of the three wins: 100 input bytes whose trailer claims 4 GB reserve at
        // most 103200 bytes. A hint that is too low only costs regrowth in the loop.
        out.reserve(std::min({announcedGzipSize(bytes), maxOutput, plausible}));
    } catch (...) {
        inflateEnd(&stream);
        throw;
    }
    char buffer[kGzipChunk];
    qsizetype fed = 0;
    // Input handed to zlib less what it has not read yet, which is the offset of the next unread
    // byte.
    const auto position = [&stream, &fed]() { return fed - qsizetype(stream.avail_in); };
    result.status = Inflated::Status::damaged;
    try {
        for (;;) {
            if (stream.avail_in == 0 && fed < bytes.size()) {
                const qsizetype n = std::min(bytes.size() - fed, kGzipSlice);
                stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData() + fed));
                stream.avail_in = uInt(n);
                fed += n;
            }
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = kGzipChunk;
            const int rc = inflate(&stream, Z_NO_FLUSH);
            const qsizetype produced = kGzipChunk - qsizetype(stream.avail_out);
            // Tested before appending, and as a subtraction so that the sum cannot overflow.
            if (produced > maxOutput - out.size()) {
                result.status = Inflated::Status::tooLarge;
                break;
            }
            if (out.capacity() < out.size() + produced)
                out.reserve(std::min(std::max(out.capacity() * 2, out.size() + produced), maxOutput));
            out.append(buffer, produced);
            const qsizetype remaining = bytes.size() - position();
            if (rc == Z_STREAM_END) {
                // Another member may follow; anything else after a member is damage.
                if (remaining == 0) {
                    result.status = Inflated::Status::ok;
                    break;
                }
                const qsizetype at = position();
                // inflateReset keeps the unread input in place, so the next round goes straight on
                // with the following member.
                if (!startsAsGzip(bytes.constData() + at, remaining) || inflateReset(&stream) != Z_OK) break;
                continue;
            }
            if (rc != Z_OK) break;                                              // damaged, or input ended early
            // A full output buffer may mean that zlib still holds data, so only a step that left
            // room proves that the input ran dry.
            if (remaining == 0 && stream.avail_in == 0 && stream.avail_out != 0) break; // truncated
        }
    } catch (...) {
        inflateEnd(&stream);
        throw;
    }
    result.inputOffset = position();
    inflateEnd(&stream);
    // Output of a damaged or oversized stream is dropped, not returned in part.
    if (result.status == Inflated::Status::ok) result.bytes = std::move(out);
    return result;
}
