/*
 * Checks a JSON text while indexing it, without building a tree: each value becomes an entry in a
 * flat list, with its offsets in the text and the list index of its first child and next sibling.
 * Text::read fills that list and has to return true before the lookups and decoders are used,
 * since they trust its offsets and repeat none of its checks. The text is held as a view, so the
 * caller's characters must outlive the Text object. The free functions deal with plain strings:
 * quoting them for JSON, replacing lone surrogates and measuring nesting before anything is
 * parsed.
 */
#include "utils/mind_map/mind_map_json_text.h"

#include "core/json/json.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mind_map_json_text {

namespace {

// Stands in for each lone surrogate, one unit for one unit, so a repaired text keeps its length.
constexpr char16_t kReplacement = 0xFFFD;

// The mask keeps the top six bits, so this covers 0xD800 to 0xDBFF and isLow covers 0xDC00 to
// 0xDFFF.
bool isHigh(char16_t u) { return (u & 0xFC00) == 0xD800; }
bool isLow(char16_t u) { return (u & 0xFC00) == 0xDC00; }

int hexValue(char16_t c)
{
    // The ranges are disjoint, and both cases of the letters are accepted: 'b' and 'B' give 11.
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// The four hex digits of a \u escape at `at` (the 'u'); -1 when not four hex digits.
int escapeCode(const char16_t *data, qsizetype at, qsizetype size)
{
    // The last digit sits at `at` + 4, so that index must still lie inside the text.
    if (at + 4 >= size) return -1;
    // Each digit shifts the earlier ones up by four bits: for 00e9 the code goes 0, 0, 14, then 14
    // * 16 + 9 = 233.
    int code = 0;
    for (int i = 1; i <= 4; ++i) {
        const int digit = hexValue(data[at + i]);
        if (digit < 0) return -1;
        code = code * 16 + digit;
    }
    return code;
}

// ASCII digits only. QChar::isDigit would also accept the digits of other scripts, which JSON does
// not allow in a number.
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The four whitespace characters JSON knows; a no-break space, for one, makes the text unreadable.
bool isWhitespace(char16_t c) { return c == u' ' || c == u'\n' || c == u'\r' || c == u'\t'; }

// Whether a well-formed JSON number other than zero is at least 1 in magnitude: the
// position of its first significant digit against the decimal point, plus its exponent.
bool magnitudeAtLeastOne(const std::string &number, qsizetype exponentAt)
{
    const qsizetype end = qsizetype(number.size());
    const qsizetype mantissaEnd = exponentAt < 0 ? end : exponentAt;
    qsizetype point = -1;
    qsizetype firstSignificant = -1;
    qsizetype zeros = 0; // zeros after the point, before the first significant digit
    for (qsizetype i = 0; i < mantissaEnd; ++i) {
        const char c = number[size_t(i)];
        if (c == '.') {
            point = i;
        } else if (c >= '1' && c <= '9') {
            firstSignificant = i;
            break;
        } else if (c == '0' && point >= 0) {
            ++zeros;
        }
    }
    if (firstSignificant < 0) return false; // zero
    // The decimal exponent of the first significant digit.
    qsizetype magnitude = 0;
    // With no point seen yet, the first significant digit belongs to the integer part, so its
    // exponent is the count of integer digits after it: 123.4 has the point at 3 and gives 3 - 0 -
    // 1 = 2.
    if (point < 0) {
        qsizetype pointAt = mantissaEnd;
        for (qsizetype i = firstSignificant; i < mantissaEnd; ++i)
            if (number[size_t(i)] == '.') pointAt = i;
        magnitude = pointAt - firstSignificant - 1;
    } else {
        // The digit comes after the point: 0.0012 has two zeros there, which gives -3.
        magnitude = -(zeros + 1);
    }
    if (exponentAt < 0) return magnitude >= 0;
    // Exponents beyond any double's range count only by their sign.
    qsizetype i = exponentAt + 1;
    bool negative = false;
    if (number[size_t(i)] == '+' || number[size_t(i)] == '-') negative = number[size_t(i++)] == '-';
    long long exponent = 0;
    // Stopping at 100,000,000 keeps the sum from overflowing however many digits the exponent has,
    // and only the sign of the result matters by then.
    for (; i < end && exponent < 100'000'000; ++i) exponent = exponent * 10 + (number[size_t(i)] - '0');
    return magnitude + (negative ? -exponent : exponent) >= 0;
}

// Where a plain run of a string ends: at the first quote, backslash or control unit.
// Eight units at a time where the processor can: the long texts of a map (topics, notes)
// are most of a document.
qsizetype plainRunEnd(const char16_t *data, qsizetype i, qsizetype size)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi16(short(u'"'));
    const __m128i backslash = _mm_set1_epi16(short(u'\\'));
    // A unit below 0x20 has none of these bits set, so masking with them and comparing to zero
    // finds the control units.
    const __m128i aboveControl = _mm_set1_epi16(short(0xFFE0));
    const __m128i zero = _mm_setzero_si128();
    // Only whole blocks of eight are loaded, so nothing is read past `size`; the plain loop below
    // finishes the tail.
    for (; i + 8 <= size; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, quote), _mm_cmpeq_epi16(units, backslash)),
                                          _mm_cmpeq_epi16(_mm_and_si128(units, aboveControl), zero));
        const int mask = _mm_movemask_epi8(stop);
        // The byte mask has two bits per unit, hence the halving: a stop at the third unit sets
        // bits 4 and 5, and 4 >> 1 gives index 2.
        if (mask != 0) return i + (std::countr_zero(unsigned(mask)) >> 1);
    }
#endif
    while (i < size) {
        const char16_t u = data[i];
        if (u < 0x20 || u == u'"' || u == u'\\') break;
        ++i;
    }
    return i;
}

void appendWithoutLoneSurrogates(QString &out, QStringView text)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = text[i].unicode();
        // A well-formed pair is copied whole and both units are consumed; otherwise its low half
        // would be taken for a lone one on the next round.
        if (isHigh(u) && i + 1 < size && isLow(text[i + 1].unicode())) {
            out += text[i];
            out += text[++i];
        } else if (isHigh(u) || isLow(u)) {
            out += QChar(kReplacement);
        } else {
            out += text[i];
        }
    }
}

bool hasSurrogate(QStringView text)
{
    for (const QChar c : text)
        if (c.isSurrogate()) return true;
    return false;
}

} // namespace

QString asStored(const QString &text)
{
    // Text without surrogates, the usual case, is returned as it is, sharing its data instead of
    // being rebuilt.
    if (!hasSurrogate(text)) return text;
    QString out;
    out.reserve(text.size());
    appendWithoutLoneSurrogates(out, text);
    return out;
}

QString quoted(const QString &text)
{
    // Lower-case digits, as the JSON library writes them; upper-case ones would break the
    // byte-for-byte match with a re-encoded document.
    static const char hex[] = "0123456789abcdef";
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    // Lone surrogates are replaced before quoting, so the result can be spliced into a document.
    // The slash and everything from 0x20 up, apart from the quote and the backslash, stay
    // unescaped.
    for (const QChar c : asStored(text)) {
        switch (c.unicode()) {
        case u'"': out += QLatin1StringView("\\\""); break;
        case u'\\': out += QLatin1StringView("\\\\"); break;
        case u'\b': out += QLatin1StringView("\\b"); break;
        case u'\f': out += QLatin1StringView("\\f"); break;
        case u'\n': out += QLatin1StringView("\\n"); break;
        case u'\r': out += QLatin1StringView("\\r"); break;
        case u'\t': out += QLatin1StringView("\\t"); break;
        default:
            if (c.unicode() < 0x20) {
                out += QLatin1StringView("\\u00");
                out += QLatin1Char(hex[c.unicode() >> 4]);
                out += QLatin1Char(hex[c.unicode() & 0xF]);
            } else {
                out += c;
            }
        }
    }
    out += QLatin1Char('"');
    return out;
}

// Counts brackets outside strings and checks no other syntax, so it also works on malformed text.
// It stops at the first level past `limit`: a result above the limit means "too deep", not the
// full depth. {"a":[1]} gives 2.
int nestingDepth(QStringView text, int limit)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (inString) {
            // The unit after a backslash is skipped whatever it is, so an escaped quote does not
            // end the string and the second of two backslashes escapes nothing.
            if (escaped) escaped = false;
            else if (u == u'\\') escaped = true;
            else if (u == u'"') inString = false;
            continue;
        }
        if (u == u'"') {
            inString = true;
        } else if (u == u'{' || u == u'[') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) return deepest;
        } else if (u == u'}' || u == u']') {
            --depth;
        }
    }
    return deepest;
}

// At the opening quote: reads a string and leaves `pos` after its closing quote.
bool Text::string(qsizetype &pos, bool &escaped) const
{
    const auto *data = reinterpret_cast<const char16_t *>(m_text.data());
    const qsizetype size = m_text.size();
    qsizetype i = pos + 1;
    escaped = false;
    for (;;) {
        i = plainRunEnd(data, i, size);
        // The text ran out before a closing quote. On every failure `pos` keeps its old value.
        if (i >= size) return false;
        const char16_t u = data[i];
        if (u == u'"') break;
        if (u < 0x20) return false;
        // A backslash.
        escaped = true;
        if (i + 1 >= size) return false;
        const char16_t e = data[i + 1];
        if (e == u'"' || e == u'\\' || e == u'/' || e == u'b' || e == u'f' || e == u'n' || e == u'r' || e == u't') {
            i += 2;
            continue;
        }
        if (e != u'u') return false;
        const int code = escapeCode(data, i + 1, size);
        if (code < 0) return false;
        i += 6;
        // A low surrogate escape may only follow a high one, and a high one must be followed at
        // once by a low one. Lone surrogates written raw are let through here and replaced on
        // decoding.
        if (code >= 0xDC00 && code <= 0xDFFF) return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (i + 1 >= size || data[i] != u'\\' || data[i + 1] != u'u') return false;
            const int low = escapeCode(data, i + 1, size);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            i += 6;
        }
    }
    pos = i + 1;
    return true;
}

bool Text::number(qsizetype &pos) const
{
    const auto *data = reinterpret_cast<const char16_t *>(m_text.data());
    const qsizetype size = m_text.size();
    const qsizetype begin = pos;
    auto digitAt = [&](qsizetype k) { return k < size && isDigit(data[k]); };
    qsizetype i = pos;
    if (i < size && data[i] == u'-') ++i;
    if (!digitAt(i)) return false;
    // A leading zero ends the integer part. For 01 the reading stops before the 1, and the caller
    // refuses the text because neither a comma nor a closing bracket follows.
    if (data[i] == u'0') {
        ++i;
    } else {
        while (digitAt(i)) ++i;
    }
    if (i < size && data[i] == u'.') {
        ++i;
        if (!digitAt(i)) return false;
        while (digitAt(i)) ++i;
    }
    qsizetype exponentAt = -1;
    if (i < size && (data[i] == u'e' || data[i] == u'E')) {
        exponentAt = i - begin;
        ++i;
        if (i < size && (data[i] == u'+' || data[i] == u'-')) ++i;
        if (!digitAt(i)) return false;
        while (digitAt(i)) ++i;
    }
    pos = i;
    // The tree parser refuses a number too large for a double (an integer beyond 64 bits
    // is read as one); one that is too small reads as zero. Only an exponent or some 300
    // digits can get there.
    if (exponentAt < 0 && i - begin <= 300) return true;
    const std::string number = m_text.sliced(begin, i - begin).toLatin1().toStdString();
    const size_t sign = number[0] == '-' ? 1 : 0;
    double value = 0;
    const auto result = std::from_chars(number.data() + sign, number.data() + number.size(), value);
    // from_chars reports the same error for too large and too small, so the magnitude decides:
    // 1e999 is refused, 1e-999 is accepted. The sign was cut off, so the exponent's position moves
    // with it: in -1e999 it goes from 2 to 1.
    return !(result.ec == std::errc::result_out_of_range
             && magnitudeAtLeastOne(number.substr(sign), exponentAt < 0 ? -1 : exponentAt - qsizetype(sign)));
}

// Walks the text with an explicit stack instead of recursion. Values are listed in text order, a
// container before its contents: {"a":[1,2]} gives object 0, array 1 and numbers 2 and 3, with
// links 0 to 1, 1 to 2 and 2 to 3. After a false return the list is incomplete and must not be
// used. Another read clears it, so earlier indices no longer hold.
bool Text::read(QStringView text)
{
    m_text = text;
    m_values.clear();
    const auto *data = reinterpret_cast<const char16_t *>(text.data());
    const qsizetype size = text.size();
    qsizetype pos = 0;
    auto skipWhitespace = [&] {
        while (pos < size && isWhitespace(data[pos])) ++pos;
    };
    // The end of the text reads as NUL, which matches no token, so a text cut short fails in the
    // ordinary branches.
    auto peek = [&]() -> char16_t { return pos < size ? data[pos] : u'\0'; };
    struct Open {
        int index;
        int last;
    };
    std::vector<Open> open;
    // Kept outside the loop because readKey runs at the end of one round and the member's value
    // picks the key up at the start of the next.
    qsizetype key = -1, keyEnd = 0;
    bool keyEscaped = false;
    // After '{' or ',' in an object: the member's key and its colon.
    auto readKey = [&]() {
        skipWhitespace();
        if (peek() != u'"') return false;
        key = pos;
        if (!string(pos, keyEscaped)) return false;
        keyEnd = pos;
        skipWhitespace();
        if (peek() != u':') return false;
        ++pos;
        return true;
    };

    // A leading byte order mark is skipped; anywhere else outside a string it makes the text
    // unreadable.
    if (size > 0 && data[0] == 0xFEFF) pos = 1;
    for (;;) {
        // A value.
        skipWhitespace();
        const int index = int(m_values.size());
        Value value;
        value.begin = pos;
        // The new value is linked by the index it will get, before it is added, so nothing may be
        // added to the list between here and the push_back below.
        if (!open.empty()) {
            Open &parent = open.back();
            if (parent.last >= 0) m_values[size_t(parent.last)].next = index;
            else m_values[size_t(parent.index)].first = index;
            parent.last = index;
            if (m_values[size_t(parent.index)].kind == Kind::object) {
                value.key = key;
                value.keyEnd = keyEnd;
                value.keyEscaped = keyEscaped;
            }
        }
        bool ended = true;
        switch (peek()) {
        case u'{':
        case u'[': {
            // Checked before the bracket is consumed, so an empty container counts as a level too.
            if (int(open.size()) + 1 > kMaxLevels) return false;
            const bool object = data[pos] == u'{';
            value.kind = object ? Kind::object : Kind::array;
            ++pos;
            skipWhitespace();
            // An empty container is complete at once and never goes on the stack.
            if (peek() == (object ? u'}' : u']')) {
                ++pos;
                break;
            }
            open.push_back({index, -1});
            ended = false;
            if (object && !readKey()) return false;
            break;
        }
        case u'"':
            value.kind = Kind::string;
            if (!string(pos, value.escaped)) return false;
            break;
        case u't':
        case u'f':
        case u'n': {
            const char16_t first = data[pos];
            const QLatin1StringView word = first == u't'   ? QLatin1StringView("true")
                                           : first == u'f' ? QLatin1StringView("false")
                                                           : QLatin1StringView("null");
            if (size - pos < word.size() || text.sliced(pos, word.size()) != word) return false;
            value.kind = first == u't' ? Kind::literalTrue : first == u'f' ? Kind::literalFalse : Kind::literalNull;
            pos += word.size();
            break;
        }
        default:
            if (peek() != u'-' && !isDigit(peek())) return false;
            value.kind = Kind::number;
            if (!number(pos)) return false;
        }
        // Provisional for a container that stays open: its real end is set when its closing
        // bracket is met.
        value.end = pos;
        m_values.push_back(value);
        if (!ended) continue;
        // A value has ended: close containers until one goes on.
        for (;;) {
            skipWhitespace();
            if (open.empty()) {
                if (pos == size) return true;
                if (data[pos] != u'\0') return false;
                // The tree parser stops at a NUL, but the nesting was counted on the whole
                // text before it: count the rest the same way (the text before has come
                // back to level 0).
                return nestingDepth(text.sliced(pos), kMaxLevels) <= kMaxLevels;
            }
            const Open &parent = open.back();
            const bool object = m_values[size_t(parent.index)].kind == Kind::object;
            // After a comma a key or a value must follow, so a trailing comma, as in [1,], is
            // refused on the next step.
            if (peek() == u',') {
                ++pos;
                if (object && !readKey()) return false;
                break;
            }
            if (peek() != (object ? u'}' : u']')) return false;
            ++pos;
            // `parent` refers into the stack, so the end has to be stored before the pop.
            m_values[size_t(parent.index)].end = pos;
            open.pop_back();
        }
    }
}

bool Text::keyIs(const Value &member, QLatin1StringView key) const
{
    // The key's range includes its quotes: in {"a":1} it runs from 1 to 4, and the slice takes 1
    // unit from offset 2.
    const QStringView raw = m_text.sliced(member.key + 1, member.keyEnd - member.key - 2);
    if (!member.keyEscaped) return raw == key;
    Value asString;
    asString.begin = member.key;
    asString.end = member.keyEnd;
    asString.escaped = true;
    return decoded(asString) == key;
}

// Looks up several keys in one walk over the members. `out` needs room for one index per key, in
// the order of `keys`; a key that is absent gives -1. The walk does not stop at a match, so a
// repeated key ends with its last value: {"id":1,"id":2} gives index 2.
void Text::members(int object, std::initializer_list<QLatin1StringView> keys, int *out) const
{
    std::fill(out, out + keys.size(), -1);
    for (int at = m_values[size_t(object)].first; at >= 0; at = m_values[size_t(at)].next) {
        const Value &member = m_values[size_t(at)];
        int k = 0;
        for (const QLatin1StringView key : keys) {
            if (keyIs(member, key)) {
                out[k] = at;
                break;
            }
            ++k;
        }
    }
}

int Text::member(int object, QLatin1StringView key) const
{
    int found = -1;
    members(object, {key}, &found);
    return found;
}

// Expects a string value accepted by read. Its range includes both quotes, which the slice drops.
QString Text::decoded(const Value &string) const
{
    const QStringView raw = m_text.sliced(string.begin + 1, string.end - string.begin - 2);
    if (!string.escaped) {
        if (!hasSurrogate(raw)) return raw.toString();
        QString out;
        out.reserve(raw.size());
        appendWithoutLoneSurrogates(out, raw);
        return out;
    }
    // The reading has checked every escape, its digits and its surrogate pair.
    QString unescaped;
    unescaped.reserve(raw.size());
    const auto *data = reinterpret_cast<const char16_t *>(raw.data());
    const qsizetype size = raw.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i];
        if (c != u'\\') {
            unescaped += QChar(c);
            continue;
        }
        // There is always a unit after the backslash, because read has checked the escape.
        const char16_t e = data[++i];
        switch (e) {
        case u'b': unescaped += QChar(u'\b'); break;
        case u'f': unescaped += QChar(u'\f'); break;
        case u'n': unescaped += QChar(u'\n'); break;
        case u'r': unescaped += QChar(u'\r'); break;
        case u't': unescaped += QChar(u'\t'); break;
        case u'u':
            // An escaped pair is added as two units in two rounds, which is why lone surrogates
            // are looked for only after the whole string is unescaped.
            unescaped += QChar(char16_t(escapeCode(data, i, size)));
            i += 4;
            break;
        default: unescaped += QChar(e); // '"', '\\' and '/'
        }
    }
    if (!hasSurrogate(unescaped)) return unescaped;
    // Escaped pairs were checked; only a raw lone surrogate can be left.
    QString out;
    out.reserve(unescaped.size());
    appendWithoutLoneSurrogates(out, unescaped);
    return out;
}

bool Text::equals(const Value &string, QLatin1StringView word) const
{
    if (!string.escaped) return m_text.sliced(string.begin + 1, string.end - string.begin - 2) == word;
    return decoded(string) == word;
}

// Meant for comparing with `limit`, not as an exact count: a short unescaped string returns its
// UTF-16 units, an upper bound, and a longer one stops counting at `limit` + 1. With a limit of 2,
// "abcd" gives 3.
qsizetype Text::codePoints(const Value &string, qsizetype limit) const
{
    const qsizetype units = string.end - string.begin - 2;
    // Every code point takes at least one unit.
    if (!string.escaped && units <= limit) return units;
    const QString text = string.escaped ? decoded(string) : m_text.sliced(string.begin + 1, units).toString();
    qsizetype count = 0;
    const qsizetype size = text.size();
    // A surrogate pair advances two units but counts once.
    for (qsizetype i = 0; i < size && count <= limit; ++i, ++count)
        if (text[i].isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate()) ++i;
    return count;
}

QString Text::treeText(int index) const
{
    const Value &value = m_values[size_t(index)];
    if (value.kind == Kind::string) return decoded(value);
    // Rare (a number or an object where an id belongs): the tree encoder's own form.
    const std::string utf8 = m_text.sliced(value.begin, value.end - value.begin).toString().toStdString();
    // Exceptions are off, and the dump is compact and replaces invalid UTF-8 instead of throwing:
    // [1, 2] becomes [1,2].
    const core::Json parsed = core::Json::parse(utf8, nullptr, false);
    return QString::fromStdString(parsed.dump(-1, ' ', false, core::Json::error_handler_t::replace));
}

} // namespace mind_map_json_text
