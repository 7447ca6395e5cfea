#include "entity/replay/replay_codec.h"

#include "core/memory_trim.h"
#include "core/text_utf8.h"
#include "utils/format_error.h"

#include "core/json/json.h"

#include <QHash>
#include <QList>

#include <zlib.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

using Json = nlohmann::json;

[[noreturn]] void unsupported()
{
    throw FormatError(QStringLiteral("不支持的回放数据版本"));
}

QString text(const Json &j)
{
    if (!j.is_string()) unsupported();
    return QString::fromStdString(j.get<std::string>());
}

qint64 integer(const Json &j)
{
    if (!j.is_number_integer()) unsupported();
    return j.get<qint64>();
}

// A baseline is one chapter's title and text as JSON; nothing an author writes comes
// near this. The bound keeps a damaged or hostile blob from inflating without end.
constexpr qsizetype kMaxFrameBytes = 128 * 1024 * 1024;

QByteArray gunzip(const QByteArray &packed)
{
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 16) != Z_OK) unsupported();
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.data()));
    zs.avail_in = uInt(packed.size());
    // Inflates straight into the result, which doubles as it fills, up to one byte past
    // the bound (a result that reaches it is refused).
    QByteArray out(std::clamp<qsizetype>(packed.size() * 4, 65536, kMaxFrameBytes + 1), Qt::Uninitialized);
    qsizetype produced = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (produced == out.size()) {
            if (out.size() > kMaxFrameBytes) break;
            out.resize(std::min<qsizetype>(out.size() * 2, kMaxFrameBytes + 1));
        }
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
        zs.avail_out = uInt(out.size() - produced);
        rc = inflate(&zs, Z_NO_FLUSH);
        produced = out.size() - qsizetype(zs.avail_out);
        if (rc == Z_BUF_ERROR && produced == out.size()) rc = Z_OK; // only the room ran out
    }
    inflateEnd(&zs);
    if (produced > kMaxFrameBytes) throw FormatError(QStringLiteral("回放数据过大，无法读取"));
    if (rc != Z_STREAM_END) unsupported();
    out.truncate(produced);
    return out;
}

// ---- writing a baseline ---------------------------------------------------------------
//
// A segment opens every 200 keystrokes or clock minute while an author types, and its
// baseline is the whole chapter: compressing a long chapter afresh each time would cost
// more than the typing itself. So the JSON is cut into pieces at paragraph ends chosen by
// their own bytes (an edit moves no cut but its neighbours'), each piece is compressed on
// its own (raw deflate, ended by a sync flush, so pieces join into one stream), and the
// pieces of the last frames are kept: a frame that differs from the last one in a few
// paragraphs compresses those paragraphs only. The result is one ordinary gzip stream of
// the same JSON, read as before.

// The first byte at or after `p` that JSON escapes (a control character, a quote or a
// backslash), or `end`: prose has one per paragraph, so sixteen bytes are checked at once.
const char *replayJsonNextSpecial(const char *p, const char *end)
{
#ifdef __SSE2__
    const __m128i controlMax = _mm_set1_epi8(0x1F);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    while (end - p >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(x, controlMax), controlMax);
        const __m128i special =
            _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)));
        if (const int mask = _mm_movemask_epi8(special)) return p + __builtin_ctz(unsigned(mask));
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == '"' || c == '\\') return p;
    }
    return end;
}

// Makes `buffer` hold at least `size` bytes without giving up its room; new room is
// not touched here, so it costs no memory until written.
char *replayRoom(QByteArray &buffer, qsizetype size)
{
    if (buffer.size() < size) buffer.resize(std::max(size, buffer.size() + buffer.size() / 2));
    return buffer.data();
}

// Where JSON bytes go: a buffer that may hand a finished prefix on (a baseline's
// pieces, packed as the JSON is written) before it grows, so a chapter's JSON is never
// held whole.
struct ReplayJsonSink {
    QByteArray &buffer;
    qsizetype used = 0;
    qsizetype flushAt = std::numeric_limits<qsizetype>::max();
    std::function<void(ReplayJsonSink &, bool last)> flush;

    // Room for `more` bytes at the end of what is used.
    char *room(qsizetype more)
    {
        if (used >= flushAt && flush) flush(*this, false);
        return replayRoom(buffer, used + more) + used;
    }
    void append(const char *bytes, qsizetype size)
    {
        std::memcpy(room(size), bytes, size_t(size));
        used += size;
    }
    void append(QByteArrayView bytes) { append(bytes.data(), bytes.size()); }
};

// The JSON string of `text` (quotes included), escaped as the JSON library writes it,
// appended to `sink`. The text goes to UTF-8 a few thousand units at a time through a
// small buffer.
void appendJsonString(ReplayJsonSink &sink, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    auto escape = [&](const char *p, const char *end) {
        // Room for the worst case (every byte a \u00XX) once, then plain pointer writes.
        char *const first = sink.room(6 * (end - p) + 2);
        char *o = first;
        const char *run = p;
        for (; p < end; ++p) {
            p = replayJsonNextSpecial(p, end);
            if (p == end) break;
            const unsigned char c = static_cast<unsigned char>(*p);
            std::memcpy(o, run, size_t(p - run));
            o += p - run;
            run = p + 1;
            switch (c) {
            case '"': *o++ = '\\'; *o++ = '"'; break;
            case '\\': *o++ = '\\'; *o++ = '\\'; break;
            case '\b': *o++ = '\\'; *o++ = 'b'; break;
            case '\f': *o++ = '\\'; *o++ = 'f'; break;
            case '\n': *o++ = '\\'; *o++ = 'n'; break;
            case '\r': *o++ = '\\'; *o++ = 'r'; break;
            case '\t': *o++ = '\\'; *o++ = 't'; break;
            default: {
                const char escaped[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                std::memcpy(o, escaped, 6);
                o += 6;
            }
            }
        }
        std::memcpy(o, run, size_t(end - run));
        o += end - run;
        sink.used += o - first;
    };
    sink.append("\"", 1);
    if (!core::utf8::wellFormedLength(text)) {
        // A lone surrogate goes Qt's way, as it always did.
        const QByteArray bytes = text.toUtf8();
        escape(bytes.constData(), bytes.constData() + bytes.size());
    } else {
        constexpr qsizetype kChunkUnits = 4096;
        char chunk[kChunkUnits * 3];
        const QStringView all(text);
        for (qsizetype at = 0; at < all.size();) {
            qsizetype units = std::min(kChunkUnits, all.size() - at);
            // A pair of surrogates stays in one chunk.
            if (at + units < all.size() && all[at + units - 1].isHighSurrogate()) --units;
            const qsizetype bytes = core::utf8::encodeWellFormed(all.mid(at, units), chunk);
            escape(chunk, chunk + std::max<qsizetype>(bytes, 0));
            at += units;
        }
    }
    sink.append("\"", 1);
}

// The frame's JSON, appended to `sink`.
void writeReplayFrameJson(ReplayJsonSink &sink, const ReplayFrame &frame)
{
    sink.append("[1,");
    appendJsonString(sink, frame.title);
    sink.append(",");
    appendJsonString(sink, frame.content);
    sink.append(",");
    sink.append(QByteArray::number(frame.caretOffset));
    sink.append(",");
    sink.append(QByteArray::number(frame.wordCount));
    sink.append(",");
    sink.append(QByteArray::number(frame.time));
    sink.append("]");
}

// Cuts: after an escaped line break whose preceding bytes hash to a multiple of 4, once
// the piece holds 16 KiB; and at 256 KiB whatever the text (a chapter without breaks).
// The cuts follow the text, not its offsets, so an edit changes the piece it falls in
// and the pieces after it cut as before; pieces of a few tens of KiB keep what a segment
// of typing stores small (the piece typed into is stored again), while a chapter of a
// million characters lists about a hundred.
constexpr qsizetype kReplayPieceMin = 16 * 1024;
constexpr qsizetype kReplayPieceMax = 256 * 1024;

// The end of the piece that starts at `start` in p[0, n); n is the end of the JSON, or
// at least a whole piece past `start` while more is to come.
qsizetype replayPieceEnd(const char *bytes, qsizetype start, qsizetype n)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    // The first qualifying line break at least the minimum in, else the maximum (or
    // the end of the text).
    const qsizetype limit = std::min(n, start + kReplayPieceMax);
    for (qsizetype i = start + kReplayPieceMin - 1; i < limit;) {
        const void *found = std::memchr(p + i, '\\', size_t(limit - i));
        if (!found) break;
        i = static_cast<const unsigned char *>(found) - p;
        if (i + 1 < n && p[i + 1] == 'n') {
            quint32 h = 2166136261u;
            for (qsizetype k = i - 32; k < i; ++k) h = (h ^ p[k]) * 16777619u;
            if ((h & 3u) == 0) return i + 2;
        }
        i += 2;
    }
    return limit;
}

// The compressed pieces of the last frames written on this thread, known by their text's
// length, CRC-32 and 64-bit hash (their texts are not kept: two different pieces that
// agree on all three are not a concern for an author's own text). The frame's JSON is
// written into one buffer kept for the next frame.
struct ReplayPieceId {
    qsizetype size = 0;
    uLong crc = 0;
    size_t hash = 0;
    bool operator==(const ReplayPieceId &) const = default;
};

size_t qHash(const ReplayPieceId &id, size_t seed = 0)
{
    return qHashMulti(seed, id.size, quint64(id.crc), id.hash);
}

// A 64-bit hash of a piece's text, eight bytes at a time (with its CRC-32 and length it
// tells pieces apart).
size_t replayPieceHash(QByteArrayView input)
{
    const char *p = input.data();
    const qsizetype n = input.size();
    quint64 a = 0x9E3779B97F4A7C15ull ^ quint64(n);
    quint64 b = 0xC2B2AE3D27D4EB4Full;
    qsizetype i = 0;
    for (; i + 16 <= n; i += 16) {
        quint64 x, y;
        std::memcpy(&x, p + i, 8);
        std::memcpy(&y, p + i + 8, 8);
        a = (a ^ x) * 0x100000001B3ull;
        b = (b ^ y) * 0xFF51AFD7ED558CCDull;
        a ^= a >> 29;
        b ^= b >> 31;
    }
    for (; i < n; ++i) a = (a ^ quint8(p[i])) * 0x100000001B3ull;
    quint64 h = a ^ (b * 0x9E3779B97F4A7C15ull);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return size_t(h);
}

struct ReplayPieceCache {
    using Set = QHash<ReplayPieceId, QByteArray>; // the packed bytes
    Set current;  // the last frame's pieces
    Set previous; // the one before
    QByteArray json;
    QByteArray packing; // deflate's output, copied to the piece at its size
    QByteArray output;  // the last result

    const QByteArray *find(const ReplayPieceId &id) const
    {
        for (const Set *set : {&current, &previous}) {
            const auto it = set->constFind(id);
            if (it != set->cend()) return &it.value();
        }
        return nullptr;
    }
};

ReplayPieceCache &replayPieceCache()
{
    thread_local ReplayPieceCache cache;
    thread_local bool registered = false;
    if (!registered) {
        registered = true;
        // The working buffers are a long chapter's size: a pause lets them go. The packed
        // pieces of a stream encoded whole stay, or the next one would pack the whole
        // chapter again (the store asks its own pieces instead, and keeps none here).
        core::keepBuffersUntilIdle([] {
            ReplayPieceCache &kept = replayPieceCache();
            kept.json = QByteArray();
            kept.packing = QByteArray();
            kept.output = QByteArray();
        });
    }
    return cache;
}

QByteArray deflatePiece(z_stream &zs, QByteArrayView input, QByteArray &packing)
{
    char *room = replayRoom(packing, qsizetype(deflateBound(&zs, uLong(input.size()))) + 64);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.data()));
    zs.avail_in = uInt(input.size());
    zs.next_out = reinterpret_cast<Bytef *>(room);
    zs.avail_out = uInt(packing.size());
    const int rc = deflate(&zs, Z_SYNC_FLUSH);
    if (rc != Z_OK || zs.avail_in != 0) throw std::runtime_error("gzip 压缩失败");
    const QByteArray out(room, packing.size() - qsizetype(zs.avail_out));
    if (deflateReset(&zs) != Z_OK) throw std::runtime_error("gzip 压缩失败");
    return out;
}

QString replayPieceKey(const ReplayPieceId &id)
{
    return QStringLiteral("%1-%2-%3")
        .arg(quint64(id.size), 0, 16)
        .arg(quint64(id.crc), 8, 16, QLatin1Char('0'))
        .arg(quint64(id.hash), 16, 16, QLatin1Char('0'));
}

constexpr char kReplayGzipHeader[] = "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03";
constexpr qsizetype kReplayGzipHeaderBytes = 10;
constexpr qsizetype kReplayTrailerBytes = 8;
// The last block: empty, fixed codes, marked final.
constexpr char kReplayFinalBlock[] = "\x03\x00";
constexpr qsizetype kReplayFinalBlockBytes = 2;

// Packs the frame's JSON piece by piece, handing each piece to `take` with its id; gives
// the stream's trailer. With `remember`, pieces packed for the last two frames are kept
// on this thread and reused; a piece `held` names is handed on unpacked (empty).
QByteArray replayPack(const ReplayFrame &frame, bool remember, const std::function<bool(const ReplayPieceId &)> &held,
                      const std::function<void(const ReplayPieceId &, const QByteArray &, bool)> &take)
{
    ReplayPieceCache &cache = replayPieceCache();
    z_stream zs{};
    // The fastest level: a chapter's first baseline is packed whole while the author
    // types (six times faster than the default level on Chinese prose, at a sixth more
    // bytes); later baselines reuse the packed pieces that did not change.
    if (deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("gzip 初始化失败");
    struct Ender {
        z_stream &zs;
        ~Ender() { deflateEnd(&zs); }
    } ender{zs};

    ReplayPieceCache::Set written;
    uLong crc = crc32(0L, Z_NULL, 0);
    qint64 total = 0;
    auto pack = [&](QByteArrayView input) {
        ReplayPieceId id;
        id.size = input.size();
        id.crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(input.data()), uInt(input.size()));
        id.hash = replayPieceHash(input);
        const bool isHeld = held && held(id);
        QByteArray packed;
        if (!isHeld) {
            const QByteArray *known = remember ? cache.find(id) : nullptr;
            packed = known ? *known : deflatePiece(zs, input, cache.packing);
        }
        take(id, packed, isHeld);
        // The stream's check value from its pieces'.
        crc = crc32_combine(crc, id.crc, z_off_t(input.size()));
        total += input.size();
        if (remember) written.insert(id, std::move(packed));
    };
    ReplayJsonSink sink{cache.json, 0, 0, {}};
    // Pieces are cut once the buffer holds two of the longest: the cut looks a whole
    // piece ahead.
    sink.flushAt = 2 * kReplayPieceMax + 2;
    sink.flush = [&](ReplayJsonSink &self, bool last) {
        qsizetype start = 0;
        while (start < self.used && (last || self.used - start >= kReplayPieceMax + 2)) {
            const qsizetype end = replayPieceEnd(self.buffer.constData(), start, self.used);
            pack(QByteArrayView(self.buffer.constData() + start, end - start));
            start = end;
        }
        std::memmove(self.buffer.data(), self.buffer.constData() + start, size_t(self.used - start));
        self.used -= start;
    };
    writeReplayFrameJson(sink, frame);
    sink.flush(sink, true);
    if (remember) {
        cache.previous = std::move(cache.current);
        cache.current = std::move(written);
    }
    QByteArray trailer;
    trailer.reserve(kReplayTrailerBytes);
    const quint32 size = quint32(total);
    for (int i = 0; i < 4; ++i) trailer.append(char((crc >> (8 * i)) & 0xFF));
    for (int i = 0; i < 4; ++i) trailer.append(char((size >> (8 * i)) & 0xFF));
    return trailer;
}

QByteArray replayGzip(const ReplayFrame &frame)
{
    ReplayPieceCache &cache = replayPieceCache();
    // The result is written into the buffer the last one used once its caller let go of
    // it (a shared buffer is left to its holder): a long chapter's baseline is megabytes.
    QByteArray &out = cache.output;
    if (!out.isDetached()) out = QByteArray();
    out.resize(0);
    // Chinese prose packs to about two bytes a character at this level.
    out.reserve(2 * frame.content.size() + 64);
    // Header: deflate, no name, no time, Unix.
    out.append(kReplayGzipHeader, kReplayGzipHeaderBytes);
    const QByteArray trailer =
        replayPack(frame, true, {}, [&out](const ReplayPieceId &, const QByteArray &packed, bool) { out.append(packed); });
    out.append(kReplayFinalBlock, kReplayFinalBlockBytes);
    out.append(trailer);
    return out;
}

} // namespace

QByteArray ReplayCodec::encodeFrame(const ReplayFrame &frame)
{
    return replayGzip(frame);
}

ReplayPackedFrame ReplayCodec::packFrame(const ReplayFrame &frame, const std::function<bool(const QString &)> &held)
{
    ReplayPackedFrame packed;
    const auto isHeld = [&held](const ReplayPieceId &id) { return held && held(replayPieceKey(id)); };
    packed.trailer = replayPack(frame, false, isHeld, [&packed](const ReplayPieceId &id, const QByteArray &bytes, bool wasHeld) {
        packed.pieces.append(ReplayPackedPiece{replayPieceKey(id), bytes, wasHeld});
    });
    return packed;
}

QByteArray ReplayCodec::joinPackedFrame(const QList<QByteArray> &pieces, const QByteArray &trailer)
{
    if (trailer.size() != kReplayTrailerBytes) unsupported();
    qsizetype size = kReplayGzipHeaderBytes + kReplayFinalBlockBytes + kReplayTrailerBytes;
    for (const QByteArray &piece : pieces) size += piece.size();
    QByteArray out;
    out.reserve(size);
    out.append(kReplayGzipHeader, kReplayGzipHeaderBytes);
    for (const QByteArray &piece : pieces) out.append(piece);
    out.append(kReplayFinalBlock, kReplayFinalBlockBytes);
    out.append(trailer);
    return out;
}

ReplayFrame ReplayCodec::decodeFrame(const QByteArray &bytes)
{
    const QByteArray raw = gunzip(bytes);
    const Json array = Json::parse(raw.toStdString(), nullptr);
    if (!array.is_array() || array.size() != 6 || array[0] != 1) unsupported();
    ReplayFrame frame;
    frame.title = text(array[1]);
    frame.content = text(array[2]);
    frame.caretOffset = integer(array[3]);
    frame.wordCount = integer(array[4]);
    frame.time = integer(array[5]);
    return frame;
}

QByteArray ReplayCodec::encodeEditUtf8(const ReplayEdit &edit)
{
    // Written by hand, byte for byte as the JSON library writes it: a drain writes a
    // hundred of these at a time.
    QByteArray out(64 + 3 * (edit.removed.size() + edit.inserted.size()), Qt::Uninitialized);
    ReplayJsonSink sink{out, 0, std::numeric_limits<qsizetype>::max(), {}};
    auto number = [&](qint64 value) {
        sink.append(",");
        sink.append(QByteArray::number(value));
    };
    auto optional = [&](const std::optional<QString> &value) {
        sink.append(",");
        if (value)
            appendJsonString(sink, *value);
        else
            sink.append("null");
    };
    sink.append("[1");
    number(edit.start);
    sink.append(",");
    appendJsonString(sink, edit.removed);
    sink.append(",");
    appendJsonString(sink, edit.inserted);
    optional(edit.titleBefore);
    optional(edit.titleAfter);
    number(edit.caretBefore);
    number(edit.caretAfter);
    number(edit.wordsBefore);
    number(edit.wordsAfter);
    sink.append("]");
    out.truncate(sink.used);
    return out;
}

QString ReplayCodec::encodeEdit(const ReplayEdit &edit)
{
    return QString::fromUtf8(encodeEditUtf8(edit));
}

ReplayEdit ReplayCodec::decodeEdit(const QString &payload, qint64 sequence, qint64 time)
{
    const Json array = Json::parse(payload.toStdString(), nullptr);
    if (!array.is_array() || array.size() != 10 || array[0] != 1) unsupported();
    auto optional = [](const Json &j) -> std::optional<QString> {
        if (j.is_null()) return std::nullopt;
        return text(j);
    };
    ReplayEdit edit;
    edit.sequence = sequence;
    edit.time = time;
    edit.start = integer(array[1]);
    edit.removed = text(array[2]);
    edit.inserted = text(array[3]);
    edit.titleBefore = optional(array[4]);
    edit.titleAfter = optional(array[5]);
    edit.caretBefore = integer(array[6]);
    edit.caretAfter = integer(array[7]);
    edit.wordsBefore = integer(array[8]);
    edit.wordsAfter = integer(array[9]);
    return edit;
}
