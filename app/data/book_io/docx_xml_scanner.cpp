/*
 * Turns raw UTF-8 bytes of DOCX XML into UTF-16 text and reads the attributes of a tag straight
 * from its bytes, without a parse tree. Text and attribute values both go through
 * appendCharacterData, which passes plain runs to appendUtf8 and decodes each reference between
 * them. The caller holds the `afterCr` flag, so a line end split between two calls still becomes
 * one newline; safeTextCut finds where a partial buffer may be cut so that neither a reference nor
 * a character is torn. Syntax faults are thrown through docxxml::fail with a byte offset.
 */
#include "data/book_io/docx_xml_scanner.h"

#include <algorithm>

namespace {

// The character a reference stands for ("amp", "#20013", "#x4E2D"); none for anything
// else, or a character XML does not allow.
std::optional<char32_t> docxReference(QByteArrayView name)
{
    if (name == "lt") return U'<';
    if (name == "gt") return U'>';
    if (name == "amp") return U'&';
    if (name == "apos") return U'\'';
    if (name == "quot") return U'"';
    if (name.size() < 2 || name[0] != '#') return std::nullopt;
    // Only a lower-case x marks hexadecimal: "#X41" is read as decimal, and the X then fails as a
    // digit.
    const bool hex = name[1] == 'x';
    const QByteArrayView digits = name.sliced(hex ? 2 : 1);
    // Eight digits at most keep the sum within 32 bits (FFFFFFFF at the largest), so it cannot
    // wrap round to an allowed character.
    if (digits.isEmpty() || digits.size() > 8) return std::nullopt;
    char32_t value = 0;
    for (const char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0) return std::nullopt;
        value = value * (hex ? 16 : 10) + char32_t(digit);
    }
    // The gap from D800 to DFFF shuts out lone surrogates, so "#xD800" gives none.
    const bool allowed = value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF)
                         || (value >= 0xE000 && value <= 0xFFFD) || (value >= 0x10000 && value <= 0x10FFFF);
    if (!allowed) return std::nullopt;
    return value;
}

void appendDocxCodePoint(QString &out, char32_t value)
{
    // Above FFFF a surrogate pair is needed: 1F600 less 10000 is F600, which gives D83D and DE00.
    if (value >= 0x10000) {
        out += QChar(char16_t(0xD800 + ((value - 0x10000) >> 10)));
        out += QChar(char16_t(0xDC00 + ((value - 0x10000) & 0x3FF)));
    } else {
        out += QChar(char16_t(value));
    }
}

// Grows `out` geometrically so that many small appends stay linear.
char16_t *growDocxText(QString &out, qsizetype extra)
{
    // Returns where the `extra` new code units begin. The pointer holds only until `out` changes
    // again, and the caller must fill the units or trim them off.
    const qsizetype size = out.size();
    if (out.capacity() < size + extra) out.reserve(std::max(out.capacity() * 2, size + extra));
    out.resize(size + extra);
    return reinterpret_cast<char16_t *>(out.data()) + size;
}

} // namespace

namespace docxxml {

// Always throws, so callers go on as if the checked condition held. The message begins with the
// text of DocxTextUtil::kMalformedXml.
void fail(const char *why, qint64 offset)
{
    throw FormatError(QStringLiteral("DOCX正文XML无效：") + QString::fromUtf8(why) + QStringLiteral("（第%1字节）").arg(offset));
}

// Expects UTF-8 that was checked before; continuation bytes are not tested here. CR and CR LF both
// become one newline. An empty run leaves `afterCr` as it was.
void appendUtf8(QString &out, const char *data, qsizetype size, bool &afterCr)
{
    if (size <= 0) return;
    const qsizetype start = out.size();
    // One code unit per input byte is always enough: sequences of one to three bytes give one
    // unit, and four bytes give two.
    char16_t *d = growDocxText(out, size);
    char16_t *const first = d;
    const auto *p = reinterpret_cast<const uchar *>(data);
    const uchar *const end = p + size;
    while (p < end) {
        const uchar c = *p;
        if (c < 0x80) {
            if (c == '\r') {
                *d++ = u'\n';
                afterCr = true;
                ++p;
                continue;
            }
            // An LF right after a CR is dropped, since the CR has already written the newline,
            // perhaps in an earlier call.
            if (!(c == '\n' && afterCr)) *d++ = char16_t(c);
            afterCr = false;
            ++p;
            continue;
        }
        afterCr = false;
        // Checked UTF-8: the lead byte says the length.
        if (c < 0xE0) {
            // A sequence cut off by the end of the run stops the loop and writes nothing.
            if (end - p < 2) break;
            *d++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (c < 0xF0) {
            if (end - p < 3) break;
            *d++ = char16_t(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
        } else {
            if (end - p < 4) break;
            const char32_t value = (char32_t(c & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6)
                                   | char32_t(p[3] & 0x3F);
            *d++ = char16_t(0xD800 + ((value - 0x10000) >> 10));
            *d++ = char16_t(0xDC00 + ((value - 0x10000) & 0x3FF));
            p += 4;
        }
    }
    // Trims the units that multi-byte characters and dropped LFs left unused.
    out.resize(start + (d - first));
}

// `offset` is the byte position of `data`, used only for messages: a fault is reported at its
// ampersand.
void appendCharacterData(QString &out, const char *data, qsizetype size, bool &afterCr, qint64 offset)
{
    qsizetype pos = 0;
    while (pos < size) {
        const auto *amp = static_cast<const char *>(std::memchr(data + pos, '&', size_t(size - pos)));
        const qsizetype plainEnd = amp ? amp - data : size;
        appendUtf8(out, data + pos, plainEnd - pos, afterCr);
        if (!amp) return;
        const auto *semicolon = static_cast<const char *>(std::memchr(amp, ';', size_t(size - plainEnd)));
        if (!semicolon) fail("引用未结束", offset + plainEnd);
        const std::optional<char32_t> value = docxReference(QByteArrayView(amp + 1, semicolon - amp - 1));
        if (!value) fail("未知的实体或字符引用", offset + plainEnd);
        // A referenced CR is kept as it is (it was not a line end of the source).
        appendDocxCodePoint(out, *value);
        // Without this reset, a literal LF after "&#13;" could be taken for the second half of a
        // line end and lost.
        afterCr = false;
        pos = semicolon - data + 1;
    }
}

// Returns the largest cut, at most `end`, that leaves no unfinished piece before it; the bytes
// from there on must be passed again with what follows. It equals `begin` when the whole range is
// one unfinished piece.
qsizetype safeTextCut(const char *data, qsizetype begin, qsizetype end, qint64 offset)
{
    // An unfinished reference waits for the rest.
    for (qsizetype i = end - 1; i >= begin && i >= end - 16; --i) {
        // A semicolon met first means that an ampersand before it is already closed. Sixteen bytes
        // back suffice, as the longest reference docxReference accepts takes 12 with its "&" and
        // ";".
        if (data[i] == ';') break;
        if (data[i] == '&') return i;
    }
    // So does an unfinished UTF-8 sequence.
    qsizetype lead = end;
    while (lead > begin && (uchar(data[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead > begin && uchar(data[lead - 1]) >= 0xC0) {
        const uchar c = uchar(data[lead - 1]);
        const qsizetype length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        // With E4 B8 at the end, the lead byte asks for three bytes and only two are there, so the
        // cut falls before E4.
        if (end - (lead - 1) < length) return lead - 1;
    }
    Q_UNUSED(offset);
    return end;
}

} // namespace docxxml

// Gives the value of the first attribute whose local name matches, or none. An attribute that is
// present but empty gives an empty string, not none. Syntax is not checked here, that is
// validate()'s part; the bounds tests merely keep the scan inside the bytes.
std::optional<QString> DocxXmlTag::attribute(QByteArrayView localName) const
{
    const char *const b = m_attributes.data();
    const qsizetype n = m_attributes.size();
    qsizetype i = 0;
    while (true) {
        while (i < n && docxxml::isSpace(b[i])) ++i;
        if (i >= n) return std::nullopt;
        const qsizetype nameStart = i;
        while (i < n && b[i] != '=' && !docxxml::isSpace(b[i])) ++i;
        const QByteArrayView name(b + nameStart, i - nameStart);
        while (i < n && b[i] != '=') ++i;
        ++i;
        while (i < n && docxxml::isSpace(b[i])) ++i;
        if (i >= n) return std::nullopt;
        const char quote = b[i++];
        const qsizetype valueStart = i;
        while (i < n && b[i] != quote) ++i;
        const qsizetype valueEnd = i++;
        // Values of other attributes are skipped undecoded, so a bad reference in one of them
        // raises nothing here.
        if (docxLocalName(name) != localName) continue;
        // Attribute values: references decoded, white space made spaces.
        QString value;
        bool afterCr = false;
        docxxml::appendCharacterData(value, b + valueStart, valueEnd - valueStart, afterCr, m_offset);
        for (QChar &c : value)
            if (c == u'\t' || c == u'\n' || c == u'\r') c = u' ';
        return value;
    }
}

// Checks that the bytes are a run of name="value" pairs, in either kind of quote, and throws at
// the first breach. Values are not decoded, so a bad reference shows only when attribute() reads
// it.
void DocxXmlTag::validate() const
{
    const char *const b = m_attributes.data();
    const qsizetype n = m_attributes.size();
    qsizetype i = 0;
    while (true) {
        const qsizetype before = i;
        while (i < n && docxxml::isSpace(b[i])) ++i;
        if (i >= n) return;
        // White space is required before the first attribute too, so the bytes must start with it
        // unless they are empty. In a="1"b="2" the scan stands at b without having moved, and
        // fails.
        if (i == before) docxxml::fail("属性之间缺少空白", m_offset);
        const qsizetype nameStart = i;
        while (i < n && b[i] != '=' && b[i] != '"' && b[i] != '\'' && !docxxml::isSpace(b[i])) ++i;
        if (i == nameStart) docxxml::fail("属性名无效", m_offset);
        while (i < n && docxxml::isSpace(b[i])) ++i;
        if (i >= n || b[i] != '=') docxxml::fail("属性缺少=", m_offset);
        ++i;
        while (i < n && docxxml::isSpace(b[i])) ++i;
        if (i >= n || (b[i] != '"' && b[i] != '\'')) docxxml::fail("属性值缺少引号", m_offset);
        const char quote = b[i++];
        // Only the quote that opened the value closes it, so "it's" is one value.
        const auto *close = static_cast<const char *>(std::memchr(b + i, quote, size_t(n - i)));
        if (!close) docxxml::fail("属性值未结束", m_offset);
        i = close - b + 1;
    }
}
