/*
 * Writes a book as a text container and reads it back. Writing goes from the data to JSON, to gzip
 * bytes, to a digest and numbered base64 lines. Reading runs the same steps backwards and puts
 * each check before the step that would cost memory on bad input: line shapes and numbering, total
 * length, digest, inflated size, UTF-8, nesting and container count, and only then the JSON parse.
 * Text without the opening markers gives no value, while a fault after them throws FormatError.
 * The helpers keep no state between calls apart from constant tables built on first use.
 */
#include "utils/book_io/book_archive_codec.h"

#include "utils/book_io/strict_decimal.h"
#include "utils/format_error.h"
#include "utils/gzip_util.h"

#include <QCryptographicHash>
#include <QList>
#include <QSet>
#include <QStringView>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// The markers in UTF-16, made once.
struct ArchiveMarkers {
    QString magic = QString::fromLatin1(BookArchiveCodec::kMagicLine);
    QString begin = QString::fromLatin1(BookArchiveCodec::kBeginMarker);
    QString version = QString::fromLatin1(BookArchiveCodec::kVersionPrefix);
    QString digest = QString::fromLatin1(BookArchiveCodec::kDigestPrefix);
    QString data = QString::fromLatin1(BookArchiveCodec::kDataPrefix);
    QString end = QString::fromLatin1(BookArchiveCodec::kEndMarker);
};

const ArchiveMarkers &archiveMarkers()
{
    static const ArchiveMarkers markers;
    return markers;
}

// The longest base64 text whose bytes can stay within the compressed limit.
constexpr qsizetype kMaxArchiveBase64Length = (BookArchiveCodec::kMaxCompressedBytes + 2) / 3 * 4;

// Upper-case digits are refused because the digest is later compared as text with the output of
// toHex, which is lower-case.
bool isLowerHexDigest(QStringView text)
{
    if (text.size() != 64) return false;
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
    return true;
}

// "=" passes here wherever it stands. Its place can only be judged once the chunks are joined,
// which decodeArchiveBase64 does.
bool isArchiveBase64Char(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+'
           || c == u'/' || c == u'=';
}

// One data line's number and base64 piece. The text is a view into the archive text, so a chunk
// must not outlive that string.
struct ArchiveChunk {
    qint64 index = 0;
    QStringView text;
};

// "<i>/<n>#<chunk>" after the data prefix, or none when the line does not have that
// shape. The numbers are ASCII digits; one too long for 64 bits is a fault of its own.
std::optional<std::pair<ArchiveChunk, qint64>> parseArchiveDataLine(QStringView rest)
{
    // Gives the position of the first non-digit at or after `from`, or `from` itself when no digit
    // stands there. For "3/12#QUJD" the slash is found at 1 and the hash at 4, so the count is the
    // 4 - 1 - 1 = 2 characters between them and the chunk starts at 5.
    const auto digitsAt = [&rest](qsizetype from) {
        qsizetype to = from;
        while (to < rest.size() && rest[to] >= u'0' && rest[to] <= u'9') ++to;
        return to;
    };
    const qsizetype slash = digitsAt(0);
    if (slash == 0 || slash >= rest.size() || rest[slash] != u'/') return std::nullopt;
    const qsizetype hash = digitsAt(slash + 1);
    if (hash == slash + 1 || hash >= rest.size() || rest[hash] != u'#') return std::nullopt;
    const QStringView chunk = rest.sliced(hash + 1);
    if (chunk.isEmpty()) return std::nullopt;
    for (const QChar c : chunk)
        if (!isArchiveBase64Char(c.unicode())) return std::nullopt;
    const std::optional<qint64> index = parseStrictDecimal(rest.first(slash), DecimalSign::refused);
    const std::optional<qint64> count = parseStrictDecimal(rest.sliced(slash + 1, hash - slash - 1), DecimalSign::refused);
    if (!index || !count) throw FormatError(QStringLiteral("书籍归档分片序号超出整数范围"));
    return std::make_pair(ArchiveChunk{*index, chunk}, *count);
}

// Standard base64 with its padding, nothing else: a length that is a multiple of four
// and "=" only as the last one or two characters.
QByteArray decodeArchiveBase64(const QByteArray &text)
{
    // Maps a byte to its six-bit value, or to -1 outside the alphabet. "=" is also -1, so padding
    // has to pass the position check in the loop below.
    static const auto table = [] {
        std::array<qint8, 256> t{};
        t.fill(-1);
        const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) t[uchar(alphabet[i])] = qint8(i);
        return t;
    }();
    const auto fail = [](qsizetype at) {
        throw FormatError(QStringLiteral("书籍归档Base64数据无效: 位置 %1").arg(at));
    };
    const qsizetype size = text.size();
    if (size == 0 || size % 4 != 0) fail(size);
    qsizetype padding = 0;
    if (text.endsWith("==")) padding = 2;
    else if (text.endsWith('=')) padding = 1;
    // Eight characters ending in "==" give 8 / 4 * 3 - 2 = 4 bytes. The array can start
    // uninitialised because the loop fills exactly this many.
    QByteArray out(size / 4 * 3 - padding, Qt::Uninitialized);
    auto *o = reinterpret_cast<uchar *>(out.data());
    const auto *in = reinterpret_cast<const uchar *>(text.constData());
    qsizetype w = 0;
    for (qsizetype i = 0; i < size; i += 4) {
        const bool last = i + 4 == size;
        qint32 v[4];
        for (int k = 0; k < 4; ++k) {
            v[k] = table[in[i + k]];
            // "=" is accepted only in the last `padding` places of the last group. In "A===" the
            // padding counts as 2, so the "=" at position 1 fails.
            if (v[k] < 0 && !(last && in[i + k] == '=' && k >= 4 - padding)) fail(i + k);
        }
        // The -1 of a padding character becomes 0 here. "QUI=" has the values 16, 20, 8 and 0,
        // which make 0x414200. The output size is 2, so 0x41 and 0x42 are written and the empty
        // third byte is left out.
        const quint32 bits = quint32(v[0]) << 18 | quint32(v[1]) << 12 | quint32(std::max(v[2], 0)) << 6
                             | quint32(std::max(v[3], 0));
        o[w++] = uchar(bits >> 16);
        if (w < out.size()) o[w++] = uchar(bits >> 8);
        if (w < out.size()) o[w++] = uchar(bits);
    }
    return out;
}

// The offset of the first byte that breaks UTF-8 (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), or -1.
qsizetype firstInvalidUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const uchar c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        // These bounds hold for the second byte only; later bytes are checked against the plain
        // 0x80 to 0xBF. The narrowed cases keep out what the lead byte alone cannot: E0 80 would
        // be overlong, ED A0 a surrogate, F0 80 overlong and F4 90 above U+10FFFF.
        uchar low = 0x80;
        uchar high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            // Reached by continuation bytes without a lead, by C0 and C1, which could only start
            // overlong forms, and by F5 and above.
            return i;
        }
        // A character cut off by the end of the data is caught before its missing bytes are read.
        // The offset given is that of the lead byte, here and in the two checks below.
        if (i + length > size) return i;
        if (p[i + 1] < low || p[i + 1] > high) return i;
        for (int k = 2; k < length; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF) return i;
        i += length;
    }
    return -1;
}

// Calls `onBracket(c, offset)` for every bracket of a JSON text (UTF-8) that stands
// outside a string, until it answers true; gives that offset, or -1.
template<typename OnBracket>
qsizetype firstJsonBracketWhere(const QByteArray &bytes, OnBracket onBracket)
{
    // Going byte by byte is enough, since the bytes of a multi-byte UTF-8 character are all 0x80
    // or above and cannot look like a quote, backslash or bracket.
    const char *p = bytes.constData();
    bool inString = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = p[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if ((c == '[' || c == '{' || c == ']' || c == '}') && onBracket(c, i)) {
            return i;
        }
    }
    return -1;
}

} // namespace

// With a limit of 2, "[[[" gives offset 2. The kinds of brackets are not matched, which is left to
// the parser. A stray closing bracket takes the depth below zero, but the parser stops at that
// bracket and does not reach what follows it.
qsizetype BookArchiveCodec::_firstTooDeepJson(const QByteArray &bytes, int limit)
{
    int depth = 0;
    return firstJsonBracketWhere(bytes, [&depth, limit](char c, qsizetype) {
        if (c == ']' || c == '}') {
            --depth;
            return false;
        }
        return ++depth > limit;
    });
}

// Counts openings over the whole text, however shallow they are. With a limit of 2, "[[],[]]"
// gives offset 4, the third opening.
qsizetype BookArchiveCodec::_firstJsonContainerBeyond(const QByteArray &bytes, qsizetype limit)
{
    qsizetype containers = 0;
    return firstJsonBracketWhere(bytes, [&containers, limit](char c, qsizetype) {
        return (c == '[' || c == '{') && ++containers > limit;
    });
}

namespace {

// Copies stretches that need no escaping in one append and stops only at control characters,
// quotes and backslashes. Bytes from 0x80 up are part of such stretches, so UTF-8 text goes out
// unchanged.
void appendArchiveJsonString(std::string &out, const std::string &text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    const char *p = text.data();
    const size_t size = text.size();
    size_t run = 0; // start of the bytes not written yet
    for (size_t i = 0; i < size; ++i) {
        const auto c = uchar(p[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(p + run, i - run);
        run = i + 1;
        out.push_back('\\');
        switch (c) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '\b': out.push_back('b'); break;
        case '\f': out.push_back('f'); break;
        case '\n': out.push_back('n'); break;
        case '\r': out.push_back('r'); break;
        case '\t': out.push_back('t'); break;
        default:
            out.append("u00");
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
            break;
        }
    }
    out.append(p + run, size - run);
    out.push_back('"');
}

} // namespace

// Calls itself once per level of nesting, so the stack used grows with the depth of the value.
void BookArchiveCodec::_appendJson(std::string &out, const core::Json &value)
{
    switch (value.type()) {
    case core::Json::value_t::object: {
        out.push_back('{');
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) out.push_back(',');
            first = false;
            appendArchiveJsonString(out, it.key());
            out.push_back(':');
            _appendJson(out, it.value());
        }
        out.push_back('}');
        break;
    }
    case core::Json::value_t::array: {
        out.push_back('[');
        bool first = true;
        for (const core::Json &element : value) {
            if (!first) out.push_back(',');
            first = false;
            _appendJson(out, element);
        }
        out.push_back(']');
        break;
    }
    case core::Json::value_t::string:
        appendArchiveJsonString(out, value.get_ref<const std::string &>());
        break;
    case core::Json::value_t::number_integer:
        out.append(std::to_string(value.get<std::int64_t>()));
        break;
    // Kept apart from the signed case, since a value above 9,223,372,036,854,775,807 does not fit
    // std::int64_t.
    case core::Json::value_t::number_unsigned:
        out.append(std::to_string(value.get<std::uint64_t>()));
        break;
    default: // null, booleans, fractions, as the library writes them
        out.append(value.dump());
        break;
    }
}

QString BookArchiveCodec::encode(const BookArchiveData &data, int compressionLevel)
{
    std::string json;
    _appendJson(json, data.toJson());
    return _encodePayload(json, compressionLevel);
}

QString BookArchiveCodec::_encodePayload(const std::string &json, int compressionLevel)
{
    if (qsizetype(json.size()) > kMaxPayloadBytes) throw FormatError(QStringLiteral("书籍归档数据过大"));
    // Wraps the string's memory without copying it, so `json` must stay alive and unchanged while
    // `raw` is in use.
    const QByteArray raw = QByteArray::fromRawData(json.data(), qsizetype(json.size()));
    std::optional<QByteArray> compressed = GZipUtil::gzipEncodeCapped(raw, compressionLevel, kMaxCompressedBytes);
    // A book near the cap still goes into the format when the smallest level fits it.
    if (!compressed && compressionLevel < kCompressionLevel)
        compressed = GZipUtil::gzipEncodeCapped(raw, kCompressionLevel, kMaxCompressedBytes);
    if (!compressed) throw FormatError(QStringLiteral("书籍归档压缩数据过大"));
    // Taken over the gzip bytes rather than the JSON, which lets the reader check it before
    // inflating anything.
    const QByteArray digest = QCryptographicHash::hash(*compressed, QCryptographicHash::Sha256).toHex();
    const QByteArray base64 = compressed->toBase64();
    const qsizetype length = base64.size();
    // Rounds up: 4096 characters make one line and 4097 make two.
    const qsizetype count = std::max<qsizetype>(1, (length + kChunkLength - 1) / kChunkLength);

    QString text;
    // Room for the whole text at once. A data line adds 27 fixed characters and at most four
    // digits for each of its two numbers, 35 in all; the other four lines take 170 together.
    text.reserve(length + count * 40 + 200);
    const auto line = [&text](QLatin1StringView piece) {
        text.append(piece);
        text.append(QLatin1Char('\n'));
    };
    line(QLatin1StringView(kBeginMarker));
    text.append(QLatin1StringView(kVersionPrefix)).append(QString::number(kVersion)).append(QLatin1Char('\n'));
    text.append(QLatin1StringView(kDigestPrefix));
    line(QLatin1StringView(digest));
    const QString countText = QString::number(count);
    for (qsizetype i = 0; i < count; ++i) {
        text.append(QLatin1StringView(kDataPrefix)).append(QString::number(i + 1)).append(QLatin1Char('/'));
        text.append(countText).append(QLatin1Char('#'));
        const qsizetype from = i * kChunkLength;
        // The last piece may be shorter: 5000 characters are split into 4096 and 904.
        line(QLatin1StringView(base64.constData() + from, std::min(kChunkLength, length - from)));
    }
    line(QLatin1StringView(kEndMarker));
    return text;
}

std::optional<QByteArray> BookArchiveCodec::_decodePayload(const QString &text)
{
    const ArchiveMarkers &markers = archiveMarkers();
    const QStringView all(text);
    // Whatever stands before the first magic line is ignored, such as a byte-order mark or a note.
    const qsizetype found = all.indexOf(markers.magic);
    if (found < 0) return std::nullopt;
    qsizetype at = found + markers.magic.size();
    while (at < all.size() && (all[at] == u'\r' || all[at] == u'\n')) ++at;
    if (!all.sliced(at).startsWith(markers.begin)) return std::nullopt;
    const qsizetype bodyStart = at + markers.begin.size();
    // Text after the first end marker is not looked at.
    const qsizetype bodyEnd = all.indexOf(markers.end, bodyStart);
    if (bodyEnd < 0) throw FormatError(QStringLiteral("书籍归档结束标记缺失"));

    // Lines by their prefix; every other line (blank, a comment, the rest of the start
    // marker's line) is left alone.
    const QStringView versionPrefix = markers.version;
    const QStringView digestPrefix = markers.digest;
    const QStringView dataPrefix = markers.data;
    QList<QStringView> versions;
    QList<QStringView> digests;
    QList<QStringView> dataLines;
    const QStringView body = all.sliced(bodyStart, bodyEnd - bodyStart);
    for (qsizetype start = 0; start <= body.size();) {
        qsizetype stop = start;
        while (stop < body.size() && body[stop] != u'\n' && body[stop] != u'\r') ++stop;
        const QStringView line = body.sliced(start, stop - start);
        if (line.startsWith(versionPrefix)) versions << line;
        else if (line.startsWith(digestPrefix)) digests << line;
        else if (line.startsWith(dataPrefix)) dataLines << line;
        // CR LF counts as one line break; a lone CR or LF does too.
        if (stop < body.size() && body[stop] == u'\r' && stop + 1 < body.size() && body[stop + 1] == u'\n') ++stop;
        start = stop + 1;
    }
    if (versions.size() != 1 || digests.size() != 1 || dataLines.isEmpty())
        throw FormatError(QStringLiteral("书籍归档头信息不完整"));

    // A number that cannot be read leaves the optional empty, which also differs from kVersion, so
    // it is refused below and shown as "null".
    const std::optional<qint64> version = parseStrictDecimal(versions.front().sliced(versionPrefix.size()));
    if (version != kVersion)
        throw FormatError(QStringLiteral("不支持的书籍归档容器版本: ")
                          + (version ? QString::number(*version) : QStringLiteral("null")));
    const QStringView digest = digests.front().sliced(digestPrefix.size());
    if (!isLowerHexDigest(digest)) throw FormatError(QStringLiteral("书籍归档校验值无效"));

    QList<ArchiveChunk> chunks;
    QSet<qint64> seen;
    qint64 count = 0;
    for (const QStringView line : std::as_const(dataLines)) {
        const auto parsed = parseArchiveDataLine(line.sliced(dataPrefix.size()));
        if (!parsed) throw FormatError(QStringLiteral("书籍归档分片无效"));
        const auto &[chunk, n] = *parsed;
        // The first line sets the count and later ones must repeat it: "1/3" followed by "2/4" is
        // refused. A count of 0 can stand for "no line yet" because n is at least 1 once accepted.
        if (chunk.index < 1 || n < 1 || chunk.index > n || (count != 0 && n != count) || seen.contains(chunk.index))
            throw FormatError(QStringLiteral("书籍归档分片序号无效"));
        count = n;
        seen.insert(chunk.index);
        chunks << chunk;
    }
    // The indexes are distinct and within 1 … count: as many as count means all of them.
    if (qint64(chunks.size()) != count) throw FormatError(QStringLiteral("书籍归档分片缺失"));
    // Data lines may stand in any order in the file; the index decides where a chunk goes.
    std::sort(chunks.begin(), chunks.end(), [](const ArchiveChunk &a, const ArchiveChunk &b) { return a.index < b.index; });

    // Added up from the views, so a text that is too long is refused before its base64 is copied.
    // The chunks need not be 4096 characters long.
    qsizetype length = 0;
    for (const ArchiveChunk &chunk : std::as_const(chunks)) length += chunk.text.size();
    if (length > kMaxArchiveBase64Length) throw FormatError(QStringLiteral("书籍归档压缩数据过大"));
    QByteArray base64;
    base64.reserve(length);
    for (const ArchiveChunk &chunk : std::as_const(chunks)) base64.append(chunk.text.toLatin1());
    const QByteArray compressed = decodeArchiveBase64(base64);
    base64 = QByteArray();
    // The length check above works in whole groups of four: 27,962,028 characters can hold
    // 20,971,521 bytes, one more than the limit.
    if (compressed.size() > kMaxCompressedBytes) throw FormatError(QStringLiteral("书籍归档压缩数据过大"));
    if (QCryptographicHash::hash(compressed, QCryptographicHash::Sha256).toHex() != digest.toLatin1())
        throw FormatError(QStringLiteral("书籍归档校验失败"));

    GZipUtil::Inflated inflated = GZipUtil::gzipDecodeCapped(compressed, kMaxPayloadBytes);
    switch (inflated.status) {
    case GZipUtil::Inflated::Status::ok:
        return std::move(inflated.bytes);
    case GZipUtil::Inflated::Status::tooLarge:
        throw FormatError(QStringLiteral("书籍归档解压数据过大"));
    case GZipUtil::Inflated::Status::damaged:
        // Leaves the switch for the throw below it, which reports where in the gzip bytes decoding
        // stopped.
        break;
    }
    throw FormatError(QStringLiteral("书籍归档压缩数据损坏: 位置 %1").arg(inflated.inputOffset));
}

BookArchiveData BookArchiveCodec::_readPayload(const QByteArray &json)
{
    // The checks run on the raw bytes because a parsed tree is what they are meant to limit. UTF-8
    // comes first, since the bracket scans take valid text for granted.
    const qsizetype badByte = firstInvalidUtf8(json);
    if (badByte >= 0) throw FormatError(QStringLiteral("书籍归档文本编码无效: 位置 %1").arg(badByte));
    const qsizetype tooDeep = _firstTooDeepJson(json, kMaxJsonNesting);
    if (tooDeep >= 0) throw FormatError(QStringLiteral("书籍归档JSON层级过深: 位置 %1").arg(tooDeep));
    const qsizetype tooMany = _firstJsonContainerBeyond(json, kMaxJsonContainers);
    if (tooMany >= 0) throw FormatError(QStringLiteral("书籍归档条目过多: 位置 %1").arg(tooMany));
    core::Json value;
    // parse_error derives from the library's general exception, so its handler has to come first.
    // Only the error number and the byte position go into the message.
    try {
        value = core::Json::parse(json.constData(), json.constData() + json.size());
    } catch (const core::Json::parse_error &e) {
        throw FormatError(QStringLiteral("书籍归档JSON无效: 错误 %1, 位置 %2").arg(e.id).arg(qulonglong(e.byte)));
    } catch (const core::Json::exception &e) {
        // A number beyond what a double holds, say; the library's message quotes it.
        throw FormatError(QStringLiteral("书籍归档JSON无效: 错误 %1").arg(e.id));
    }
    return BookArchiveData::fromJson(value);
}

std::optional<BookArchiveData> BookArchiveCodec::decode(const QString &text)
{
    const std::optional<QByteArray> payload = _decodePayload(text);
    if (!payload) return std::nullopt;
    return _readPayload(*payload);
}

QString _encodeBookArchive(core::Json json, int compressionLevel)
{
    // A payload that breaks the archive's rules throws here, before any text is made.
    const BookArchiveData data = BookArchiveData::fromJson(json);
    json = core::Json(); // the map's memory goes before the text is made
    return BookArchiveCodec::encode(data, compressionLevel);
}
