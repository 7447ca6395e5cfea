#include "utils/mind_map/mind_map_json_text.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace mind_map_json_text {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The four hex digits of a \u escape at `at` (the 'u'); -1 when not four hex digits.
int escapeCode(const char *data, qsizetype at, qsizetype size)
{
    if (at + 4 >= size) return -1;
    int code = 0;
    for (int i = 1; i <= 4; ++i) {
        const int digit = hexValue(data[at + i]);
        if (digit < 0) return -1;
        code = code * 16 + digit;
    }
    return code;
}

void appendUtf8(std::string &out, char32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

bool inRange(uchar c, uchar low, uchar high) { return c >= low && c <= high; }

// Whether a well-formed JSON number other than zero is at least 1 in magnitude: the
// position of its first significant digit against the decimal point, plus its exponent.
bool magnitudeAtLeastOne(const char *data, qsizetype begin, qsizetype end, qsizetype exponentAt)
{
    const qsizetype mantissaEnd = exponentAt < 0 ? end : exponentAt;
    qsizetype point = -1;
    qsizetype firstSignificant = -1;
    qsizetype digits = 0; // digits before the first significant one, after the point
    for (qsizetype i = begin; i < mantissaEnd; ++i) {
        const char c = data[i];
        if (c == '.') {
            point = i;
        } else if (c >= '1' && c <= '9') {
            firstSignificant = i;
            break;
        } else if (c == '0' && point >= 0) {
            ++digits;
        }
    }
    if (firstSignificant < 0) return false; // zero
    // The decimal exponent of the first significant digit.
    qsizetype magnitude = 0;
    if (point < 0) {
        qsizetype pointAt = mantissaEnd;
        for (qsizetype i = firstSignificant; i < mantissaEnd; ++i)
            if (data[i] == '.') pointAt = i;
        magnitude = pointAt - firstSignificant - 1;
    } else {
        magnitude = -(digits + 1);
    }
    if (exponentAt < 0) return magnitude >= 0;
    // Exponents beyond any double's range count only by their sign.
    qsizetype i = exponentAt + 1;
    bool negative = false;
    if (data[i] == '+' || data[i] == '-') negative = data[i++] == '-';
    long long exponent = 0;
    for (; i < end && exponent < 100'000'000; ++i) exponent = exponent * 10 + (data[i] - '0');
    return magnitude + (negative ? -exponent : exponent) >= 0;
}

} // namespace

void appendQuoted(std::string &out, std::string_view utf8)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (uchar(c) < 0x20) {
                out += "\\u00";
                out += hex[uchar(c) >> 4];
                out += hex[uchar(c) & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

std::string decode(const char *text, const TextString &string)
{
    if (!string.escaped) return std::string(text + string.begin, size_t(string.end - string.begin));
    std::string out;
    out.reserve(size_t(string.end - string.begin));
    for (qsizetype i = string.begin; i < string.end; ++i) {
        const char c = text[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        const char e = text[++i];
        switch (e) {
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            // The reader has checked the escape, its digits and its surrogate pair.
            char32_t code = char32_t(escapeCode(text, i, string.end));
            i += 4;
            if (code >= 0xD800 && code <= 0xDBFF) {
                const char32_t low = char32_t(escapeCode(text, i + 2, string.end));
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                i += 6;
            }
            appendUtf8(out, code);
            break;
        }
        default: out += e; // '"', '\\' and '/'
        }
    }
    return out;
}

bool equals(const char *text, const TextString &string, std::string_view word)
{
    if (!string.escaped)
        return std::string_view(text + string.begin, size_t(string.end - string.begin)) == word;
    return decode(text, string) == word;
}

bool Reader::begin()
{
    if (m_size > 0 && uchar(m_data[0]) == 0xEF) {
        if (m_size < 3 || uchar(m_data[1]) != 0xBB || uchar(m_data[2]) != 0xBF) return fail();
        m_pos = 3;
    }
    skipWhitespace();
    return true;
}

bool Reader::finish()
{
    skipWhitespace();
    if (m_pos == m_size) return true;
    if (m_data[m_pos] != '\0') return fail();
    // The tree parser stops at a NUL byte, but the nesting was counted on the whole text
    // before it: count the rest the same way (the text before has come back to level 0).
    if (nestingDepth(std::string_view(m_data + m_pos, size_t(m_size - m_pos)), kMaxLevels) > kMaxLevels) return fail();
    return true;
}

int nestingDepth(std::string_view text, int limit)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) return deepest;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return deepest;
}

bool Reader::kind(ValueKind &out)
{
    skipWhitespace();
    switch (peek()) {
    case '{': out = ValueKind::object; return true;
    case '[': out = ValueKind::array; return true;
    case '"': out = ValueKind::string; return true;
    case 't': out = ValueKind::literalTrue; return true;
    case 'f': out = ValueKind::literalFalse; return true;
    case 'n': out = ValueKind::literalNull; return true;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': out = ValueKind::number; return true;
    default: return fail();
    }
}

bool Reader::string(TextString &out)
{
    // At the opening quote.
    ++m_pos;
    out.begin = m_pos;
    out.escaped = false;
    qsizetype codePoints = 0;
    const char *data = m_data;
    const qsizetype size = m_size;
    qsizetype i = m_pos;
    for (;;) {
        // Plain ASCII runs first: the bulk of every text.
        while (i < size) {
            const uchar c = uchar(data[i]);
            if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
            ++i;
            ++codePoints;
        }
        if (i >= size) return fail();
        const uchar c = uchar(data[i]);
        if (c == '"') break;
        if (c < 0x20) return fail();
        if (c == '\\') {
            out.escaped = true;
            if (i + 1 >= size) return fail();
            const char e = data[i + 1];
            if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
                i += 2;
                ++codePoints;
                continue;
            }
            if (e != 'u') return fail();
            const int code = escapeCode(data, i + 1, size);
            if (code < 0) return fail();
            i += 6;
            if (code >= 0xDC00 && code <= 0xDFFF) return fail();
            if (code >= 0xD800 && code <= 0xDBFF) {
                if (i + 1 >= size || data[i] != '\\' || data[i + 1] != 'u') return fail();
                const int low = escapeCode(data, i + 1, size);
                if (low < 0xDC00 || low > 0xDFFF) return fail();
                i += 6;
            }
            ++codePoints;
            continue;
        }
        // A multi-byte UTF-8 sequence, well formed as RFC 3629 says.
        auto at = [&](qsizetype k) -> uchar { return k < size ? uchar(data[k]) : 0; };
        qsizetype length = 0;
        if (inRange(c, 0xC2, 0xDF)) {
            length = inRange(at(i + 1), 0x80, 0xBF) ? 2 : 0;
        } else if (c == 0xE0) {
            length = inRange(at(i + 1), 0xA0, 0xBF) && inRange(at(i + 2), 0x80, 0xBF) ? 3 : 0;
        } else if (inRange(c, 0xE1, 0xEC) || c == 0xEE || c == 0xEF) {
            length = inRange(at(i + 1), 0x80, 0xBF) && inRange(at(i + 2), 0x80, 0xBF) ? 3 : 0;
        } else if (c == 0xED) {
            length = inRange(at(i + 1), 0x80, 0x9F) && inRange(at(i + 2), 0x80, 0xBF) ? 3 : 0;
        } else if (c == 0xF0) {
            length = inRange(at(i + 1), 0x90, 0xBF) && inRange(at(i + 2), 0x80, 0xBF) &&
                             inRange(at(i + 3), 0x80, 0xBF)
                         ? 4
                         : 0;
        } else if (inRange(c, 0xF1, 0xF3)) {
            length = inRange(at(i + 1), 0x80, 0xBF) && inRange(at(i + 2), 0x80, 0xBF) &&
                             inRange(at(i + 3), 0x80, 0xBF)
                         ? 4
                         : 0;
        } else if (c == 0xF4) {
            length = inRange(at(i + 1), 0x80, 0x8F) && inRange(at(i + 2), 0x80, 0xBF) &&
                             inRange(at(i + 3), 0x80, 0xBF)
                         ? 4
                         : 0;
        }
        if (length == 0) return fail();
        i += length;
        ++codePoints;
    }
    out.end = i;
    out.codePoints = codePoints;
    m_pos = i + 1;
    return true;
}

bool Reader::number(qsizetype &begin, qsizetype &end)
{
    begin = m_pos;
    auto digitAt = [this](qsizetype k) { return k < m_size && m_data[k] >= '0' && m_data[k] <= '9'; };
    qsizetype i = m_pos;
    if (i < m_size && m_data[i] == '-') ++i;
    if (!digitAt(i)) return fail();
    if (m_data[i] == '0') {
        ++i;
    } else {
        while (digitAt(i)) ++i;
    }
    if (i < m_size && m_data[i] == '.') {
        ++i;
        if (!digitAt(i)) return fail();
        while (digitAt(i)) ++i;
    }
    qsizetype exponentAt = -1;
    if (i < m_size && (m_data[i] == 'e' || m_data[i] == 'E')) {
        exponentAt = i;
        ++i;
        if (i < m_size && (m_data[i] == '+' || m_data[i] == '-')) ++i;
        if (!digitAt(i)) return fail();
        while (digitAt(i)) ++i;
    }
    m_pos = i;
    end = i;
    // The tree parser refuses a number too large for a double (an integer beyond 64 bits
    // is read as one); one that is too small reads as zero. Only an exponent or some 300
    // digits can get there.
    if (exponentAt < 0 && end - begin <= 300) return true;
    double value = 0;
    const auto result = std::from_chars(m_data + begin + (m_data[begin] == '-' ? 1 : 0), m_data + end, value);
    if (result.ec == std::errc::result_out_of_range && magnitudeAtLeastOne(m_data, begin, end, exponentAt))
        return fail();
    return true;
}

bool Reader::literal(const char *word, qsizetype length)
{
    if (m_size - m_pos < length || std::string_view(m_data + m_pos, size_t(length)) != word) return fail();
    m_pos += length;
    return true;
}

bool Reader::open()
{
    if (++m_levels > kMaxLevels) return fail();
    ++m_pos;
    return true;
}

bool Reader::atClose(char closing)
{
    skipWhitespace();
    if (peek() != closing) return false;
    ++m_pos;
    return true;
}

bool Reader::next(char closing)
{
    skipWhitespace();
    const char c = peek();
    if (c == ',') {
        ++m_pos;
        return true;
    }
    if (c != closing) fail();
    else ++m_pos;
    return false;
}

bool Reader::skipValue()
{
    // Iterative: a hostile text nests as deep as it likes until the level limit.
    std::vector<char> closers;
    for (;;) {
        ValueKind k;
        if (!kind(k)) return false;
        switch (k) {
        case ValueKind::object:
            if (!open()) return false;
            if (atClose('}')) {
                close();
                break;
            }
            closers.push_back('}');
            {
                skipWhitespace();
                TextString key;
                if (peek() != '"' || !string(key) || !consume(':')) return fail();
            }
            continue; // read the member's value
        case ValueKind::array:
            if (!open()) return false;
            if (atClose(']')) {
                close();
                break;
            }
            closers.push_back(']');
            continue; // read the first element
        case ValueKind::string: {
            TextString s;
            if (!string(s)) return false;
            break;
        }
        case ValueKind::number: {
            qsizetype b, e;
            if (!number(b, e)) return false;
            break;
        }
        case ValueKind::literalTrue:
            if (!literal("true", 4)) return false;
            break;
        case ValueKind::literalFalse:
            if (!literal("false", 5)) return false;
            break;
        case ValueKind::literalNull:
            if (!literal("null", 4)) return false;
            break;
        }
        // A value has ended: close containers until one goes on.
        for (;;) {
            if (closers.empty()) return true;
            const char closing = closers.back();
            if (next(closing)) {
                if (closing == '}') {
                    skipWhitespace();
                    TextString key;
                    if (peek() != '"' || !string(key) || !consume(':')) return fail();
                }
                break;
            }
            if (m_failed) return false;
            close();
            closers.pop_back();
        }
    }
}

} // namespace mind_map_json_text
