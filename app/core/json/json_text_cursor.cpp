/*
 * Reads JSON text in place, one value at a time, without building a tree. One position and one
 * depth count are shared by all the readers: peek tells the kind of the next value, the matching
 * reader consumes it, and containers are walked with a first call and then next calls until one
 * returns false. Each value must be read or skipped before the next call. Any breach of the
 * grammar throws JsonTextError with the byte offset. valueJson goes back to a mark and hands that
 * one value to the full parser.
 */
#include "core/json/json_text_cursor.h"

#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>

namespace core {

namespace {

bool jsonCursorIsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The UTF-8 form of one code point.
void jsonCursorAppendUtf8(std::string &out, quint32 cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // For U+20AC the three bytes are E2 82 AC: the top 4 bits, then 6, then 6.
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The length of the well-formed UTF-8 sequence that starts at `p` (its lead byte at or
// above 0x80), or 0: no overlong forms, no surrogates, nothing beyond U+10FFFF.
int jsonCursorUtf8Length(const unsigned char *p, const unsigned char *end)
{
    const unsigned char c = p[0];
    int extra = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF) {
        extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2;
        // The second byte's range is narrowed per lead byte: after E0 a lower one would be
        // overlong, after ED a higher one would encode a surrogate.
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3;
        // Likewise, after F0 a byte below 90 is overlong, and after F4 one above 8F passes
        // U+10FFFF.
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (end - p <= extra) return 0;
    if (p[1] < low || p[1] > high) return 0;
    for (int i = 2; i <= extra; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    return extra + 1;
}

// Whether the eight bytes at `p` are all plain string text: ASCII from 0x20 on, neither
// a quote nor a backslash.
bool jsonCursorPlainEight(const char *p)
{
    quint64 w = 0;
    // Copying avoids an unaligned read. The tests below ask only whether some byte matches, so
    // byte order does not matter.
    std::memcpy(&w, p, sizeof w);
    constexpr quint64 ones = 0x0101010101010101ULL;
    constexpr quint64 high = 0x8080808080808080ULL;
    // Bytes from 0x80 up go back to the byte loop, which validates UTF-8.
    if (w & high) return false;
    // With every byte below 0x80 these tests are exact.
    if ((w - ones * 0x20) & ~w & high) return false;
    // The XOR turns each quote into a zero byte; subtracting one from a zero byte borrows and sets
    // its high bit, which the mask picks out.
    const quint64 quote = w ^ (ones * '"');
    if ((quote - ones) & ~quote & high) return false;
    const quint64 backslash = w ^ (ones * '\\');
    if ((backslash - ones) & ~backslash & high) return false;
    return true;
}

int jsonCursorHexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

void JsonTextCursor::fail(const char *what) const
{
    throw JsonTextError(std::string(what) + " at " + std::to_string(m_p - m_begin));
}

void JsonTextCursor::expect(char c)
{
    skipWhitespace();
    if (m_p >= m_end || *m_p != c) fail("unexpected character");
    ++m_p;
}

// The length is compared first, so the view never reaches past the end. What follows is left to
// the next call: in [truex] nextElement fails at the x.
void JsonTextCursor::expectLiteral(const char *literal, size_t size)
{
    if (size_t(m_end - m_p) < size || std::string_view(m_p, size) != std::string_view(literal, size))
        fail("unexpected literal");
    m_p += size;
}

// Moves past whitespace but not past the value, so it can be called repeatedly. The first byte
// decides the kind; the rest is checked by the reader.
JsonTextCursor::Kind JsonTextCursor::peek()
{
    skipWhitespace();
    if (m_p >= m_end) fail("unexpected end");
    switch (*m_p) {
    case '{': return Kind::object;
    case '[': return Kind::array;
    case '"': return Kind::string;
    case 't':
    case 'f': return Kind::boolean;
    case 'n': return Kind::null;
    default:
        if (*m_p == '-' || jsonCursorIsDigit(*m_p)) return Kind::number;
        fail("unexpected character");
    }
}

bool JsonTextCursor::atEnd()
{
    skipWhitespace();
    return m_p >= m_end;
}

// The count goes down again only when a first or next call meets the closing bracket, so a
// container left halfway stays counted.
void JsonTextCursor::enter()
{
    if (++m_depth > m_maxNesting) fail("nested too deep");
}

// On true the cursor stands after the colon, ready for the member's value; on false the object was
// empty and is already closed.
bool JsonTextCursor::firstMember()
{
    expect('{');
    enter();
    skipWhitespace();
    if (m_p < m_end && *m_p == '}') {
        ++m_p;
        --m_depth;
        return false;
    }
    if (m_p >= m_end || *m_p != '"') fail("expected a key");
    // Keys have a scratch buffer of their own, so reading a string value does not overwrite an
    // unescaped key. A nested object's keys do reuse it.
    m_key = scanString(m_keyScratch);
    expect(':');
    return true;
}

bool JsonTextCursor::nextMember()
{
    skipWhitespace();
    if (m_p >= m_end) fail("unexpected end");
    if (*m_p == '}') {
        ++m_p;
        --m_depth;
        return false;
    }
    if (*m_p != ',') fail("expected , or }");
    ++m_p;
    skipWhitespace();
    // A key must follow the comma, which is what refuses a trailing one as in {"a":1,}.
    if (m_p >= m_end || *m_p != '"') fail("expected a key");
    m_key = scanString(m_keyScratch);
    expect(':');
    return true;
}

bool JsonTextCursor::firstElement()
{
    expect('[');
    enter();
    skipWhitespace();
    if (m_p < m_end && *m_p == ']') {
        ++m_p;
        --m_depth;
        return false;
    }
    return true;
}

// True promises only that a comma was passed. For [1,] it returns true, and reading the next value
// then fails at the bracket.
bool JsonTextCursor::nextElement()
{
    skipWhitespace();
    if (m_p >= m_end) fail("unexpected end");
    if (*m_p == ']') {
        ++m_p;
        --m_depth;
        return false;
    }
    if (*m_p != ',') fail("expected , or ]");
    ++m_p;
    return true;
}

bool JsonTextCursor::readBool()
{
    skipWhitespace();
    if (m_p < m_end && *m_p == 't') {
        expectLiteral("true", 4);
        return true;
    }
    // Whatever does not start with t is held to "false", so a value of another kind fails here.
    expectLiteral("false", 5);
    return false;
}

void JsonTextCursor::readNull()
{
    skipWhitespace();
    expectLiteral("null", 4);
}

JsonTextCursor::Number JsonTextCursor::readNumber()
{
    skipWhitespace();
    Number number;
    number.begin = m_p;
    if (m_p < m_end && *m_p == '-') ++m_p;
    if (m_p >= m_end) fail("bad number");
    // A leading zero ends the integer part: for 01 the number is 0, and the 1 is refused by
    // whatever reads on.
    if (*m_p == '0') {
        ++m_p;
    } else if (jsonCursorIsDigit(*m_p)) {
        while (m_p < m_end && jsonCursorIsDigit(*m_p)) ++m_p;
    } else {
        fail("bad number");
    }
    if (m_p < m_end && *m_p == '.') {
        // A fraction or an exponent makes the number a real even when its value is whole, as in
        // 1.0 or 1e2.
        number.integer = false;
        ++m_p;
        if (m_p >= m_end || !jsonCursorIsDigit(*m_p)) fail("bad number");
        while (m_p < m_end && jsonCursorIsDigit(*m_p)) ++m_p;
    }
    if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
        number.integer = false;
        ++m_p;
        if (m_p < m_end && (*m_p == '+' || *m_p == '-')) ++m_p;
        if (m_p >= m_end || !jsonCursorIsDigit(*m_p)) fail("bad number");
        while (m_p < m_end && jsonCursorIsDigit(*m_p)) ++m_p;
    }
    number.end = m_p;
    checkFinite(number);
    return number;
}

// The parser reads an integer too large for 64 bits, and any fraction, as a double and
// refuses one that is not finite.
void JsonTextCursor::checkFinite(const Number &number) const
{
    // Up to 19 characters of plain integer are far inside the range of a double, so the common
    // case skips the conversion.
    if (number.integer && number.end - number.begin <= 19) return;
    const char *p = number.begin;
    if (*p == '-') ++p;
    double value = 0;
    const auto result = std::from_chars(p, number.end, value, std::chars_format::general);
    if (result.ec == std::errc()) {
        if (!std::isfinite(value)) fail("number out of range");
        return;
    }
    if (result.ec != std::errc::result_out_of_range) fail("bad number");
    // Out of range either way: too large (refused) or too small (a zero or a subnormal).
    // The decimal exponent of the first significant digit tells which.
    long long exponent = 0;
    bool seenDigit = false;
    bool inFraction = false;
    // Leaves in exponent the power of ten of the first nonzero digit: 2 for 123, -3 for 0.001.
    // With the written exponent added, 123e400 gives 402 and is refused, while 0.001e-400 gives
    // -403 and passes.
    for (; p < number.end && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            inFraction = true;
            continue;
        }
        if (!seenDigit && *p == '0') {
            if (inFraction) --exponent;
            continue;
        }
        if (!seenDigit) {
            seenDigit = true;
            if (inFraction) --exponent;
            continue;
        }
        if (!inFraction) ++exponent;
    }
    if (p < number.end) {
        long long e = 0;
        bool negative = false;
        ++p;
        if (*p == '+' || *p == '-') negative = *p++ == '-';
        // Stops taking digits once e reaches 100000000, so an exponent of any length cannot
        // overflow.
        for (; p < number.end && e < 100000000; ++p) e = e * 10 + (*p - '0');
        exponent += negative ? -e : e;
    }
    if (seenDigit && exponent > 0) fail("number out of range");
}

std::optional<qint64> JsonTextCursor::integerOf(const Number &number)
{
    if (!number.integer) return std::nullopt;
    const char *p = number.begin;
    const bool negative = *p == '-';
    if (negative) ++p;
    // Nineteen digits are at most 9999999999999999999, which fits in 64 unsigned bits, so the sum
    // below cannot wrap.
    if (number.end - p > 19) return std::nullopt;
    quint64 value = 0;
    for (; p < number.end; ++p) value = value * 10 + quint64(*p - '0');
    if (negative) {
        // Allows a magnitude of 2^63 for negatives, the smallest qint64.
        if (value > quint64(std::numeric_limits<qint64>::max()) + 1) return std::nullopt;
        return qint64(0 - value);
    }
    if (value > quint64(std::numeric_limits<qint64>::max())) return std::nullopt;
    return qint64(value);
}

// Can give none for a number readNumber accepted: an integer outside the qint64 range, or a real
// too small for a double such as 1e-400.
std::optional<double> JsonTextCursor::doubleOf(const Number &number)
{
    if (number.integer) {
        const std::optional<qint64> value = integerOf(number);
        if (!value) return std::nullopt;
        return double(*value);
    }
    double value = 0;
    const auto result = std::from_chars(number.begin, number.end, value, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != number.end || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The cursor must stand on the opening quote; callers check that. The result points into the input
// when the string has no escape and into scratch otherwise, so it lasts only as long as that text
// or until scratch is used again.
std::string_view JsonTextCursor::scanString(std::string &scratch)
{
    ++m_p; // the opening quote
    const char *start = m_p;
    // Most strings have no escape: their text is the view itself.
    while (true) {
        while (m_end - m_p >= 8 && jsonCursorPlainEight(m_p)) m_p += 8;
        if (m_p >= m_end) fail("unterminated string");
        const auto c = static_cast<unsigned char>(*m_p);
        if (c == '"') {
            const std::string_view text(start, size_t(m_p - start));
            ++m_p;
            return text;
        }
        if (c == '\\') break;
        if (c < 0x20) fail("control character in string");
        if (c < 0x80) {
            ++m_p;
            continue;
        }
        const int length = jsonCursorUtf8Length(reinterpret_cast<const unsigned char *>(m_p),
                                                reinterpret_cast<const unsigned char *>(m_end));
        if (length == 0) fail("invalid UTF-8");
        m_p += length;
    }
    // The first escape ends the direct view: the text before it is copied, and the loop below goes
    // on from the backslash, appending decoded text.
    scratch.assign(start, size_t(m_p - start));
    while (true) {
        if (m_p >= m_end) fail("unterminated string");
        const auto c = static_cast<unsigned char>(*m_p);
        if (c == '"') {
            ++m_p;
            return scratch;
        }
        if (c < 0x20) fail("control character in string");
        if (c >= 0x80) {
            const int length = jsonCursorUtf8Length(reinterpret_cast<const unsigned char *>(m_p),
                                                    reinterpret_cast<const unsigned char *>(m_end));
            if (length == 0) fail("invalid UTF-8");
            scratch.append(m_p, size_t(length));
            m_p += length;
            continue;
        }
        if (c != '\\') {
            scratch += char(c);
            ++m_p;
            continue;
        }
        ++m_p;
        if (m_p >= m_end) fail("unterminated string");
        const char e = *m_p++;
        switch (e) {
        case '"': scratch += '"'; break;
        case '\\': scratch += '\\'; break;
        case '/': scratch += '/'; break;
        case 'b': scratch += '\b'; break;
        case 'f': scratch += '\f'; break;
        case 'n': scratch += '\n'; break;
        case 'r': scratch += '\r'; break;
        case 't': scratch += '\t'; break;
        case 'u': {
            // Reads the four digits after the u and moves past them; a surrogate pair needs it
            // twice.
            const auto hex4 = [this]() -> quint32 {
                if (m_end - m_p < 4) fail("bad escape");
                quint32 v = 0;
                for (int i = 0; i < 4; ++i) {
                    const int d = jsonCursorHexValue(m_p[i]);
                    if (d < 0) fail("bad escape");
                    v = (v << 4) | quint32(d);
                }
                m_p += 4;
                return v;
            };
            quint32 cp = hex4();
            if (cp >= 0xDC00 && cp <= 0xDFFF) fail("lone surrogate");
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u') fail("lone surrogate");
                m_p += 2;
                const quint32 low = hex4();
                if (low < 0xDC00 || low > 0xDFFF) fail("lone surrogate");
                // Each half carries 10 bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            // An escaped U+0000 adds a NUL byte; the view's length still covers the text after it.
            jsonCursorAppendUtf8(scratch, cp);
            break;
        }
        default: fail("bad escape");
        }
    }
}

// The view may lie in the value scratch buffer, which the next string read or skipped as a value
// can overwrite; copy it to keep it.
std::string_view JsonTextCursor::readString()
{
    skipWhitespace();
    if (m_p >= m_end || *m_p != '"') fail("expected a string");
    return scanString(m_valueScratch);
}

QString JsonTextCursor::readQString()
{
    const std::string_view text = readString();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Skipping still checks escapes and UTF-8, so bad text fails whether or not it is wanted. Expects
// the cursor on the quote, as peek leaves it.
void JsonTextCursor::skipString()
{
    scanString(m_valueScratch);
}

// Recurses once per level, which enter bounds by the nesting limit. Passing over objects replaces
// the current key, so a caller that needs it must use it first.
void JsonTextCursor::skipValue()
{
    switch (peek()) {
    case Kind::object:
        for (bool more = firstMember(); more; more = nextMember()) skipValue();
        return;
    case Kind::array:
        for (bool more = firstElement(); more; more = nextElement()) skipValue();
        return;
    case Kind::string: skipString(); return;
    case Kind::number: readNumber(); return;
    case Kind::boolean: readBool(); return;
    case Kind::null: readNull(); return;
    }
}

Json JsonTextCursor::valueJson(Mark start)
{
    m_p = start.at;
    // The depth goes back together with the position; otherwise levels entered since the mark
    // would count twice.
    m_depth = start.depth;
    skipValue();
    try {
        // skipValue has already found the value's end and held it to the nesting limit, so the
        // parser gets exactly this value, and the cursor is left just behind it.
        return Json::parse(start.at, m_p);
    } catch (const Json::exception &) {
        // Nothing the cursor passed should fail here; if it does, the caller's document
        // reader decides.
        fail("value the parser refuses");
    }
}

} // namespace core
