#include "entity/replay/replay_codec.h"

#include "core/text_utf8.h"
#include "utils/format_error.h"

#include "core/json/json.h"

#include <QHash>
#include <QList>

#include <zlib.h>

#include <algorithm>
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

// Chapter-sized buffers of this thread, kept between frames: a baseline is written every
// few seconds while an author types, and fresh multi-megabyte buffers each time would
// only be returned to an allocator that keeps them anyway.
struct ReplayScratch {
    QByteArray utf8;
    QByteArray json;
};

ReplayScratch &replayScratch()
{
    thread_local ReplayScratch scratch;
    return scratch;
}

// Makes `buffer` hold at least `size` bytes without giving up its room.
char *replayRoom(QByteArray &buffer, qsizetype size)
{
    if (buffer.size() < size) buffer.resize(size);
    return buffer.data();
}

// The JSON string of `text` (quotes included), escaped as the JSON library writes it,
// written at `used` bytes into `out`; the new number of bytes used. `long_`: the text may
// be a whole chapter.
qsizetype appendJsonString(QByteArray &out, qsizetype used, const QString &text, bool long_)
{
    static const char hex[] = "0123456789abcdef";
    // A chapter's baseline converts eight units at a time into the thread's reused
    // buffer; a lone surrogate goes Qt's way, as it always did.
    QByteArray local;
    QByteArray &scratch = long_ ? replayScratch().utf8 : local;
    QByteArray fallback;
    const char *p = nullptr;
    qsizetype length = core::utf8::encodeWellFormed(text, replayRoom(scratch, text.size() * 3));
    if (length >= 0) {
        p = scratch.constData();
    } else {
        fallback = text.toUtf8();
        p = fallback.constData();
        length = fallback.size();
    }
    const char *end = p + length;
    // Every byte escaped at most as \u00XX, plus the quotes.
    char *o = replayRoom(out, used + length + 2 + 64) + used;
    char *limit = out.data() + out.size();
    auto ensure = [&](qsizetype more) {
        if (limit - o >= more) return;
        const qsizetype at = o - out.data();
        out.resize(std::max<qsizetype>(out.size() * 2, at + more + (end - p) + 64));
        o = out.data() + at;
        limit = out.data() + out.size();
    };
    *o++ = '"';
    const char *run = p;
    for (; p < end; ++p) {
        p = replayJsonNextSpecial(p, end);
        if (p == end) break;
        const unsigned char c = static_cast<unsigned char>(*p);
        ensure((p - run) + 6 + (end - p));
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
    ensure((end - run) + 2);
    std::memcpy(o, run, size_t(end - run));
    o += end - run;
    *o++ = '"';
    return o - out.data();
}

// The frame's JSON in this thread's reused buffer; valid until the next frame.
QByteArrayView replayFrameJson(const ReplayFrame &frame)
{
    QByteArray &out = replayScratch().json;
    qsizetype used = 0;
    auto append = [&](QByteArrayView bytes) {
        std::memcpy(replayRoom(out, used + bytes.size()) + used, bytes.data(), size_t(bytes.size()));
        used += bytes.size();
    };
    append("[1,");
    used = appendJsonString(out, used, frame.title, true);
    append(",");
    used = appendJsonString(out, used, frame.content, true);
    append(",");
    append(QByteArray::number(frame.caretOffset));
    append(",");
    append(QByteArray::number(frame.wordCount));
    append(",");
    append(QByteArray::number(frame.time));
    append("]");
    return QByteArrayView(out.constData(), used);
}

// Cuts: after an escaped line break whose preceding bytes hash to a multiple of 16, once
// the piece holds 16 KiB; and at 256 KiB whatever the text (a chapter without breaks).
constexpr qsizetype kReplayPieceMin = 16 * 1024;
constexpr qsizetype kReplayPieceMax = 256 * 1024;

QList<qsizetype> replayPieceEnds(QByteArrayView json)
{
    QList<qsizetype> ends;
    const auto *p = reinterpret_cast<const unsigned char *>(json.constData());
    const qsizetype n = json.size();
    qsizetype start = 0;
    while (start < n) {
        // The first qualifying line break at least the minimum in, else the maximum (or
        // the end of the text).
        const qsizetype limit = std::min(n, start + kReplayPieceMax);
        qsizetype end = limit;
        for (qsizetype i = start + kReplayPieceMin - 1; i < limit;) {
            const void *found = std::memchr(p + i, '\\', size_t(limit - i));
            if (!found) break;
            i = static_cast<const unsigned char *>(found) - p;
            if (i + 1 < n && p[i + 1] == 'n') {
                quint32 h = 2166136261u;
                for (qsizetype k = i - 32; k < i; ++k) h = (h ^ p[k]) * 16777619u;
                if ((h & 15u) == 0) {
                    end = i + 2;
                    break;
                }
            }
            i += 2;
        }
        ends.append(end);
        start = end;
    }
    return ends;
}

// The compressed pieces of the last frames written on this thread.
struct ReplayPieceCache {
    struct Piece {
        QByteArray input;
        QByteArray packed;
        uLong crc = 0; // of the input
    };
    using Set = QMultiHash<size_t, Piece>;
    Set current;
    Set previous;

    const Piece *find(size_t key, QByteArrayView input) const
    {
        for (const Set *set : {&current, &previous}) {
            for (auto it = set->constFind(key); it != set->cend() && it.key() == key; ++it)
                if (QByteArrayView(it->input) == input) return &it.value();
        }
        return nullptr;
    }
};

ReplayPieceCache &replayPieceCache()
{
    thread_local ReplayPieceCache cache;
    return cache;
}

// Pieces are told apart by their length and a few of their bytes; a candidate is then
// compared in full.
size_t replayPieceKey(QByteArrayView input)
{
    size_t key = size_t(input.size()) * 1099511628211ull;
    const qsizetype n = input.size();
    for (qsizetype at : {qsizetype(0), n / 4, n / 2, 3 * n / 4, n - 8}) {
        quint64 word = 0;
        if (at >= 0 && at + 8 <= n) std::memcpy(&word, input.data() + at, 8);
        key = (key ^ size_t(word)) * 1099511628211ull;
    }
    return key;
}

QByteArray deflatePiece(z_stream &zs, QByteArrayView input)
{
    QByteArray out(qsizetype(deflateBound(&zs, uLong(input.size()))) + 64, Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.data()));
    zs.avail_in = uInt(input.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_SYNC_FLUSH);
    if (rc != Z_OK || zs.avail_in != 0) throw std::runtime_error("gzip 压缩失败");
    out.truncate(out.size() - qsizetype(zs.avail_out));
    if (deflateReset(&zs) != Z_OK) throw std::runtime_error("gzip 压缩失败");
    return out;
}

QByteArray replayGzip(QByteArrayView json)
{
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

    ReplayPieceCache &cache = replayPieceCache();
    ReplayPieceCache::Set written;
    // Header: deflate, no name, no time, Unix.
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    out.reserve(json.size() / 2 + 64);
    qsizetype start = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    for (const qsizetype end : replayPieceEnds(json)) {
        const QByteArrayView input(json.constData() + start, end - start);
        const size_t key = replayPieceKey(input);
        ReplayPieceCache::Piece piece;
        if (const ReplayPieceCache::Piece *known = cache.find(key, input)) {
            piece = *known;
        } else {
            piece.input = input.toByteArray();
            piece.packed = deflatePiece(zs, input);
            piece.crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(input.data()), uInt(input.size()));
        }
        out.append(piece.packed);
        // The stream's check value from its pieces': a reused piece is not read again.
        crc = crc32_combine(crc, piece.crc, z_off_t(input.size()));
        written.insert(key, std::move(piece));
        start = end;
    }
    // The last block: empty, fixed codes, marked final.
    out.append("\x03\x00", 2);
    const quint32 size = quint32(json.size());
    for (int i = 0; i < 4; ++i) out.append(char((crc >> (8 * i)) & 0xFF));
    for (int i = 0; i < 4; ++i) out.append(char((size >> (8 * i)) & 0xFF));
    cache.previous = std::move(cache.current);
    cache.current = std::move(written);
    return out;
}

} // namespace

QByteArray ReplayCodec::encodeFrame(const ReplayFrame &frame)
{
    return replayGzip(replayFrameJson(frame));
}

ReplayFrame ReplayCodec::decodeFrame(const QByteArray &bytes)
{
    const QByteArray raw = gunzip(bytes);
    const Json array = Json::parse(raw.toStdString(), nullptr, false);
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
    QByteArray out;
    qsizetype used = 0;
    auto append = [&](QByteArrayView bytes) {
        std::memcpy(replayRoom(out, used + bytes.size()) + used, bytes.data(), size_t(bytes.size()));
        used += bytes.size();
    };
    auto number = [&](qint64 value) {
        append(",");
        append(QByteArray::number(value));
    };
    auto optional = [&](const std::optional<QString> &value) {
        append(",");
        if (value)
            used = appendJsonString(out, used, *value, false);
        else
            append("null");
    };
    out.resize(64 + 3 * (edit.removed.size() + edit.inserted.size()));
    append("[1");
    number(edit.start);
    append(",");
    used = appendJsonString(out, used, edit.removed, false);
    append(",");
    used = appendJsonString(out, used, edit.inserted, false);
    optional(edit.titleBefore);
    optional(edit.titleAfter);
    number(edit.caretBefore);
    number(edit.caretAfter);
    number(edit.wordsBefore);
    number(edit.wordsAfter);
    append("]");
    out.truncate(used);
    return out;
}

QString ReplayCodec::encodeEdit(const ReplayEdit &edit)
{
    return QString::fromUtf8(encodeEditUtf8(edit));
}

ReplayEdit ReplayCodec::decodeEdit(const QString &payload, qint64 sequence, qint64 time)
{
    const Json array = Json::parse(payload.toStdString(), nullptr, false);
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
