#include "utils/book_io/book_import_text_decoder.h"

#include "utils/text_file_util.h"

#include <QStringDecoder>

namespace {

// Strict decoding stops at the first error instead of turning the rest of a 20 MiB GBK
// file into replacement characters first. The decoder carries its state from chunk to
// chunk (the caller has made sure no sequence is left open at the end).
std::optional<QString> decodeStrictlyInChunks(QStringDecoder &decoder, QByteArrayView bytes)
{
    constexpr qsizetype kChunkBytes = qsizetype(1) << 16;
    if (!decoder.isValid()) return std::nullopt;
    QString text(decoder.requiredSpace(bytes.size()), Qt::Uninitialized);
    QChar *out = text.data();
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype end = std::min(at + kChunkBytes, bytes.size());
        out = decoder.appendToBuffer(out, bytes.sliced(at, end - at));
        if (decoder.hasError()) return std::nullopt;
        at = end;
    }
    text.truncate(out - text.constData());
    if (text.capacity() > text.size() + text.size() / 4) text.squeeze();
    return text;
}

// The shape of code page 936: ASCII and 0x80 alone, a lead byte 0x81-0xFE followed by
// a trail byte 0x40-0xFE other than 0x7F. The platform's table maps 0xFF to a
// private-use character without reporting an error, and drops a lead byte at the very
// end silently; both are refused here.
bool hasGbkByteShape(QByteArrayView bytes)
{
    const auto *b = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const uchar lead = b[i];
        if (lead <= 0x80) continue;
        if (lead == 0xFF || i + 1 >= n) return false;
        const uchar trail = b[++i];
        if (trail < 0x40 || trail == 0x7F || trail == 0xFF) return false;
    }
    return true;
}

bool isImplausibleTextUnit(char16_t u)
{
    if (u < 0x20) return u != u'\t' && u != u'\n' && u != u'\r';
    return u == 0xFFFD;
}

} // namespace

bool BookImportTextDecoder::_startsWith(const QByteArray &bytes, QByteArrayView prefix)
{
    return bytes.size() >= prefix.size() && QByteArrayView(bytes).first(prefix.size()) == prefix;
}

std::optional<QString> BookImportTextDecoder::_decodeUtf8(QByteArrayView bytes)
{
    // A byte-order mark here is content: the caller has already taken off the one that
    // marked the encoding.
    return TextFileUtil::decodeUtf8Strictly(bytes);
}

std::optional<QString> BookImportTextDecoder::_decodeUtf16(const QByteArray &bytes, bool littleEndian)
{
    if (bytes.size() < 2 || bytes.size() % 2 != 0) return std::nullopt;
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype count = (bytes.size() - 2) / 2;
    QString text(count, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    bool expectLow = false;
    for (qsizetype i = 0; i < count; ++i) {
        const uchar b0 = b[2 + 2 * i];
        const uchar b1 = b[3 + 2 * i];
        const char16_t unit = littleEndian ? char16_t(b1 << 8 | b0) : char16_t(b0 << 8 | b1);
        const bool isHigh = unit >= 0xD800 && unit <= 0xDBFF;
        const bool isLow = unit >= 0xDC00 && unit <= 0xDFFF;
        if (expectLow != isLow) return std::nullopt; // a high unit without its low one, or a lone low one
        expectLow = isHigh;
        out[i] = unit;
    }
    if (expectLow) return std::nullopt;
    return text;
}

std::optional<QString> BookImportTextDecoder::_decodeGbk(const QByteArray &bytes)
{
    if (!hasGbkByteShape(bytes)) return std::nullopt;
    QStringDecoder decoder("GBK");
    std::optional<QString> text = decodeStrictlyInChunks(decoder, bytes);
    // A table that answers an unmapped byte with U+FFFD without an error is caught by
    // the plausibility test.
    return text;
}

bool BookImportTextDecoder::_looksLikeText(QStringView text)
{
    if (text.isEmpty()) return true;
    qsizetype implausible = 0;
    for (QChar c : text) implausible += isImplausibleTextUnit(c.unicode()) ? 1 : 0;
    // At most 1 %, compared without rounding.
    return implausible * 100 <= text.size();
}

std::optional<QString> BookImportTextDecoder::decode(const QByteArray &bytes)
{
    if (bytes.isEmpty()) return QString();
    std::optional<QString> text;
    if (_startsWith(bytes, "\xEF\xBB\xBF")) {
        // A file that says UTF-8 and is not is refused, never guessed as GBK.
        text = _decodeUtf8(QByteArrayView(bytes).sliced(3));
    } else if (_startsWith(bytes, "\xFF\xFE")) {
        text = _decodeUtf16(bytes, true);
    } else if (_startsWith(bytes, "\xFE\xFF")) {
        text = _decodeUtf16(bytes, false);
    } else {
        text = _decodeUtf8(bytes);
        if (!text) text = _decodeGbk(bytes);
    }
    if (!text || !_looksLikeText(*text)) return std::nullopt;
    const qsizetype mark = text->indexOf(QChar(0xFEFF));
    if (mark >= 0) text->remove(mark, 1);
    return text;
}
