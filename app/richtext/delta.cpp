/*
 * Turns a JSON array of insert operations into a Delta and writes a Delta back as compact JSON.
 * DeltaReader walks the text once, normalises line breaks in inserted text and hands each
 * operation to Delta::push, which drops empty text and merges neighbours with equal attributes;
 * toJson then writes the operations in order. Strings inside attribute and embed values are held
 * as WTF-8 bytes, so a lone surrogate survives the trip from reader to writer. Number forms and
 * attribute order are kept too, and both count when attributes are compared. A failed parse yields
 * no document, just the first error met.
 */
#include "richtext/delta.h"

#include <algorithm>
#include <charconv>
#include <cstring>

// ---- Strings in values (WTF-8) ------------------------------------------------------

namespace delta_text {

// Encodes UTF-16 by hand because a strict UTF-8 encoder would replace lone surrogates. A proper
// pair becomes one four-byte sequence: D83D DE00 joins to 1F600 and gives F0 9F 98 80. D83D alone
// gives ED A0 BD, which fromJsonString and deltaWriteJsonString both recognise.
std::string toJsonString(QStringView text)
{
    std::string out;
    out.reserve(size_t(text.size()));
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        if (c < 0x80) {
            out.push_back(char(c));
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            c = QChar::surrogateToUcs4(char16_t(c), text[i + 1].unicode());
            ++i;
        }
        if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) { // lone surrogates too: their three-byte form
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// The inverse of toJsonString. The lead byte picks the length, and the bounds test beside it keeps
// a sequence cut off at the end from being read past the buffer. Continuation bytes are masked,
// not checked, so an exact round trip rests on input in the form toJsonString makes.
QString fromJsonString(const std::string &text)
{
    QString out;
    out.reserve(qsizetype(text.size()));
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        char32_t c = 0;
        size_t len = 1;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0 && i + 1 < n) {
            c = ((b & 0x1F) << 6) | (p[i + 1] & 0x3F);
            len = 2;
        } else if ((b & 0xF0) == 0xE0 && i + 2 < n) {
            c = ((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
            len = 3;
        } else if ((b & 0xF8) == 0xF0 && i + 3 < n) {
            c = ((b & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
            len = 4;
        } else {
            // A stray continuation byte or a cut-off sequence becomes one replacement character,
            // and len stays 1, so decoding resumes at the very next byte.
            c = 0xFFFD;
        }
        if (c >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(c)));
            out.append(QChar(QChar::lowSurrogate(c)));
        } else {
            out.append(QChar(char16_t(c)));
        }
        i += len;
    }
    return out;
}

QString stringOf(const core::Json &value)
{
    return value.is_string() ? fromJsonString(value.get_ref<const std::string &>()) : QString();
}

bool sameValue(const core::Json &a, const core::Json &b)
{
    if (a.is_number() && b.is_number()) {
        // The library's == would call 18 and 18.0 equal, so integer against float is settled
        // first. Signed and unsigned integers of the same value still match.
        if (a.is_number_float() != b.is_number_float()) return false;
        return a == b;
    }
    if (a.type() != b.type()) return false;
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!sameValue(a[i], b[i])) return false;
        return true;
    }
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        // Equal sizes, checked above, let both iterators advance together without j running past
        // its end. Members are matched by position in iteration order, and nested values go
        // through sameValue so that the number rule holds at each level.
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
            if (i.key() != j.key() || !sameValue(i.value(), j.value())) return false;
        return true;
    }
    return a == b;
}

} // namespace delta_text

// ---- Attributes --------------------------------------------------------------------

const core::Json *DeltaAttributes::value(QStringView key) const
{
    // The result points into m_entries, so it must not be kept across a set or remove.
    for (const Entry &e : m_entries)
        if (e.first == key) return &e.second;
    return nullptr;
}

void DeltaAttributes::set(const QString &key, core::Json value)
{
    // An existing key keeps its position and a new one goes to the end. Position matters: toJson
    // writes entries in this order and operator== compares them in it.
    for (Entry &e : m_entries)
        if (e.first == key) {
            e.second = std::move(value);
            return;
        }
    m_entries.append({key, std::move(value)});
}

bool DeltaAttributes::remove(QStringView key)
{
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].first == key) {
            m_entries.removeAt(i);
            return true;
        }
    return false;
}

bool DeltaAttributes::operator==(const DeltaAttributes &other) const
{
    // Order counts: the same two attributes stored in opposite order are unequal, so push will not
    // merge runs that carry them.
    if (m_entries.size() != other.m_entries.size()) return false;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry &a = m_entries[i];
        const Entry &b = other.m_entries[i];
        if (a.first != b.first) return false;
        // Number forms are part of the bytes: 18 and 18.0 differ.
        if (!delta_text::sameValue(a.second, b.second)) return false;
    }
    return true;
}

QString DeltaParseError::message() const
{
    // A negative opIndex marks an error that belongs to the document as a whole, so no operation
    // is named.
    return opIndex >= 0 ? QStringLiteral("op %1: %2").arg(opIndex).arg(reason) : reason;
}

// ---- Reading -----------------------------------------------------------------------

namespace {

bool deltaIsBlank(QStringView s)
{
    // isSpace accepts more than the four characters skipWs skips, so input made only of, say,
    // no-break spaces counts as blank. Empty input does too.
    for (QChar c : s)
        if (!c.isSpace()) return false;
    return true;
}

// Units of the text as UTF-8 (lone surrogates as three bytes), stopping past `limit`.
qsizetype deltaUtf8Size(QStringView s, qsizetype limit)
{
    // The count stops soon after passing the limit, so a result above it means only "too large"
    // and is not the full size. This keeps the check cheap on huge input.
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < s.size() && bytes <= limit; ++i) {
        const char16_t c = s[i].unicode();
        if (c < 0x80) bytes += 1;
        else if (c < 0x800) bytes += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else bytes += 3;
    }
    return bytes;
}

void deltaNormaliseBreaks(QString &text)
{
    text = Delta::normalisedText(std::move(text));
}

// A recursive-descent JSON reader over UTF-16 text, meant for one read() per object since position
// and error state are not reset. It holds only a view, so the text must outlive it. Methods
// returning bool leave m_pos just after what they consumed on success; on false, m_error is
// already set and callers just return.
class DeltaReader {
public:
    explicit DeltaReader(QStringView s) : m_s(s) {}

    std::optional<Delta> read(bool fragment, DeltaParseError *error)
    {
        std::optional<Delta> out = readDocument(fragment);
        if (!out && error) *error = m_error;
        return out;
    }

private:
    std::optional<Delta> readDocument(bool fragment)
    {
        // Measured in UTF-8 bytes, not UTF-16 units, and before any parsing. The negative index
        // marks an error outside the operations.
        if (deltaUtf8Size(m_s, Delta::kMaxBytes) > Delta::kMaxBytes)
            return fail(-1, QStringLiteral("larger than 16 MiB"));
        Delta delta;
        if (deltaIsBlank(m_s)) {
            if (!fragment) delta.ensureFinalNewline();
            return delta;
        }
        skipWs();
        if (peek() != u'[') {
            // A well-formed value of another kind is read to its end first, so that {"a":1} is
            // reported as "not an array" while a broken {"a": is reported as bad JSON. It starts
            // at depth 1 because it stands where the array would.
            if (peek() == u'{' || peek() == u'"' || peek() == u'-' || (peek() >= u'0' && peek() <= u'9') || peek() == u't'
                || peek() == u'f' || peek() == u'n') {
                core::Json ignored;
                if (!value(ignored, 1)) return std::nullopt;
                skipWs();
                if (m_pos != m_s.size()) return syntax(QStringLiteral("text after the value"));
                return fail(-1, QStringLiteral("not an array"));
            }
            return syntax(QStringLiteral("not JSON"));
        }
        ++m_pos;
        skipWs();
        int index = 0;
        if (peek() == u']') {
            ++m_pos;
        } else {
            for (;;) {
                // Set before the element is looked at, so that errors from nested calls name the
                // operation they occurred in.
                m_op = index;
                skipWs();
                if (peek() != u'{') {
                    if (atEnd()) return syntax(QStringLiteral("unexpected end"));
                    core::Json ignored;
                    // As above, broken JSON takes precedence over a wrong shape; an array element
                    // sits at level 2.
                    if (!value(ignored, 2)) return std::nullopt;
                    return fail(index, QStringLiteral("not an object"));
                }
                DeltaOp op;
                if (!readOp(op)) return std::nullopt;
                // push may merge this operation into the last one or drop it when its text is
                // empty, so index counts operations in the source and can run ahead of the number
                // stored in delta.
                delta.push(std::move(op));
                ++index;
                bool closed = false;
                if (!next(u']', &closed)) return std::nullopt;
                if (closed) break;
            }
        }
        // Past the closing bracket, an error no longer belongs to the last operation.
        m_op = -1;
        skipWs();
        if (m_pos != m_s.size()) return syntax(QStringLiteral("text after the array"));
        if (!fragment) delta.ensureFinalNewline();
        return delta;
    }

    bool readOp(DeltaOp &op)
    {
        // Expects m_pos on the opening brace, which readDocument has checked. The keys may come in
        // either order; each may appear once, and insert must appear.
        ++m_pos; // {
        bool hasInsert = false;
        bool hasAttributes = false;
        skipWs();
        if (peek() == u'}') {
            ++m_pos;
            failOp(QStringLiteral("no insert"));
            return false;
        }
        for (;;) {
            QString key;
            if (!memberKey(key)) return false;
            skipWs();
            if (key == u"insert") {
                if (hasInsert) return failOp(QStringLiteral("insert given twice"));
                hasInsert = true;
                if (peek() == u'"') {
                    if (!string(op.text)) return false;
                    // Done before push, so the stored text has only \n as its line break,
                    // whichever form the source used.
                    deltaNormaliseBreaks(op.text);
                } else if (peek() == u'{') {
                    core::Json object;
                    // Level 3: the array is 1, the operation is 2, and this object is inside it.
                    if (!value(object, 3)) return false;
                    // The single key is the embed's type and its value the content, so an empty
                    // object or a second key has no meaning here.
                    if (object.size() != 1) return failOp(QStringLiteral("insert object has not exactly one key"));
                    const auto it = object.begin();
                    op.embed = DeltaEmbed{delta_text::fromJsonString(it.key()), it.value()};
                } else {
                    // Reading the value first lets malformed JSON be reported as such; only a
                    // well-formed value of the wrong kind gets the message below. At the end of
                    // the text there is nothing to read.
                    if (!atEnd()) {
                        core::Json ignored;
                        if (!value(ignored, 3)) return false;
                    }
                    return failOp(QStringLiteral("insert is neither text nor a one-key object"));
                }
            } else if (key == u"attributes") {
                if (hasAttributes) return failOp(QStringLiteral("attributes given twice"));
                hasAttributes = true;
                if (peek() != u'{') {
                    if (!atEnd()) {
                        core::Json ignored;
                        if (!value(ignored, 3)) return false;
                    }
                    return failOp(QStringLiteral("attributes is not an object"));
                }
                core::Json object;
                if (!value(object, 3)) return false;
                for (auto it = object.begin(); it != object.end(); ++it)
                    op.attributes.set(delta_text::fromJsonString(it.key()), it.value());
            } else if (key == u"retain" || key == u"delete") {
                // Refused on the key alone, before its value is read: these operations describe
                // changes, while a document consists of inserts.
                return failOp(QStringLiteral("%1 is not allowed in a document").arg(key));
            } else {
                return failOp(QStringLiteral("unknown key \"%1\"").arg(key));
            }
            bool closed = false;
            if (!next(u'}', &closed)) return false;
            if (closed) break;
        }
        // Reached by an operation that holds attributes but no insert.
        if (!hasInsert) return failOp(QStringLiteral("no insert"));
        return true;
    }

    // Any JSON value at nesting level `depth` (the top array is level 1).
    bool value(core::Json &out, int depth)
    {
        skipWs();
        if (atEnd()) return syntaxFalse(QStringLiteral("unexpected end"));
        const char16_t c = peek();
        if (c == u'{' || c == u'[') {
            // Bounds the recursion and so the stack. Only containers are tested: a number or
            // string directly inside the deepest permitted array is still accepted. Each nested
            // value is read with depth + 1, so an array inside an attribute of the level 3 object
            // is tested as level 4.
            if (depth > Delta::kMaxDepth) return failOp(QStringLiteral("deeper than 32 levels"));
            ++m_pos;
            const bool isObject = c == u'{';
            // Made a container before anything is read, so that {} and [] stay an empty object and
            // an empty array instead of null.
            out = isObject ? core::Json::object() : core::Json::array();
            skipWs();
            if (peek() == (isObject ? u'}' : u']')) {
                ++m_pos;
                return true;
            }
            for (;;) {
                skipWs();
                if (isObject) {
                    QString key;
                    if (!memberKey(key)) return false;
                    core::Json v;
                    if (!value(v, depth + 1)) return false;
                    const std::string k = delta_text::toJsonString(key);
                    // Checked before storing, since out[k] would silently overwrite the earlier
                    // value.
                    if (out.contains(k)) return failOp(QStringLiteral("key \"%1\" given twice").arg(key));
                    out[k] = std::move(v);
                } else {
                    core::Json v;
                    if (!value(v, depth + 1)) return false;
                    out.push_back(std::move(v));
                }
                bool closed = false;
                if (!next(isObject ? u'}' : u']', &closed)) return false;
                if (closed) return true;
            }
        }
        if (c == u'"') {
            QString s;
            if (!string(s)) return false;
            out = delta_text::toJsonString(s);
            return true;
        }
        if (c == u't') return literal(u"true", out, true);
        if (c == u'f') return literal(u"false", out, false);
        if (c == u'n') return literal(u"null", out, nullptr);
        if (c == u'-' || (c >= u'0' && c <= u'9')) return number(out);
        return syntaxFalse(QStringLiteral("unexpected character"));
    }

    template<typename T>
    bool literal(QStringView word, core::Json &out, T v)
    {
        // Only the word itself is compared. For "truex" this succeeds and the caller then fails on
        // the x, where it expects a comma, a close or the end. Near the end of the text mid()
        // returns a shorter view, which cannot match.
        if (m_s.mid(m_pos, word.size()) != word) return syntaxFalse(QStringLiteral("unexpected character"));
        m_pos += word.size();
        out = v;
        return true;
    }

    bool number(core::Json &out)
    {
        const qsizetype start = m_pos;
        auto digit = [this] { return !atEnd() && peek() >= u'0' && peek() <= u'9'; };
        if (peek() == u'-') ++m_pos;
        if (!digit()) return syntaxFalse(QStringLiteral("bad number"));
        // A leading zero stands alone in JSON. In "01" the number ends after the 0, and the caller
        // rejects the 1 that follows.
        if (peek() == u'0') ++m_pos;
        else while (digit()) ++m_pos;
        bool integer = true;
        if (!atEnd() && peek() == u'.') {
            integer = false;
            ++m_pos;
            if (!digit()) return syntaxFalse(QStringLiteral("bad number"));
            while (digit()) ++m_pos;
        }
        if (!atEnd() && (peek() == u'e' || peek() == u'E')) {
            integer = false;
            ++m_pos;
            if (!atEnd() && (peek() == u'+' || peek() == u'-')) ++m_pos;
            if (!digit()) return syntaxFalse(QStringLiteral("bad number"));
            while (digit()) ++m_pos;
        }
        std::string lexeme;
        lexeme.reserve(size_t(m_pos - start));
        // The scan above admitted only ASCII characters, so narrowing each unit to char loses
        // nothing.
        for (qsizetype i = start; i < m_pos; ++i) lexeme.push_back(char(m_s[i].unicode()));
        const char *b = lexeme.data();
        const char *e = b + lexeme.size();
        // Negative integers are kept as signed and the rest as unsigned 64-bit, which covers
        // values up to 18446744073709551615. One more than that fails from_chars and drops through
        // to double. A fraction or exponent skips this block, so 18.0 stays a float.
        if (integer) {
            if (lexeme[0] == '-') {
                std::int64_t v = 0;
                auto r = std::from_chars(b, e, v);
                if (r.ec == std::errc() && r.ptr == e) {
                    out = v;
                    return true;
                }
            } else {
                std::uint64_t v = 0;
                auto r = std::from_chars(b, e, v);
                if (r.ec == std::errc() && r.ptr == e) {
                    out = v;
                    return true;
                }
            }
        }
        double d = 0;
        auto r = std::from_chars(b, e, d);
        // Valid JSON syntax can still exceed a double, as 1e400 does; that is reported against the
        // operation and not as broken JSON.
        if (r.ec != std::errc() || r.ptr != e) return failOp(QStringLiteral("number out of range"));
        out = d;
        return true;
    }

    // Expects m_pos on the opening quote and leaves it after the closing one. The first loop
    // copies an escape-free string in one piece; at a backslash or control character it stops, and
    // the second loop continues from there.
    bool string(QString &out)
    {
        ++m_pos; // "
        const qsizetype start = m_pos;
        // Fast path: no escapes.
        while (m_pos < m_s.size()) {
            const char16_t c = m_s[m_pos].unicode();
            if (c == u'"') {
                out = m_s.mid(start, m_pos - start).toString();
                ++m_pos;
                return true;
            }
            if (c == u'\\' || c < 0x20) break;
            ++m_pos;
        }
        // Keeps the plain prefix already scanned; m_pos stays on the character that ended the fast
        // path.
        out = m_s.mid(start, m_pos - start).toString();
        while (m_pos < m_s.size()) {
            const char16_t c = m_s[m_pos].unicode();
            if (c == u'"') {
                ++m_pos;
                return true;
            }
            if (c < 0x20) return syntaxFalse(QStringLiteral("control character in a string"));
            if (c != u'\\') {
                // Plain text between escapes is appended as one run and not unit by unit. The run
                // ends on a quote, backslash or control character, which the next turn of the
                // outer loop deals with.
                const qsizetype runStart = m_pos;
                while (m_pos < m_s.size()) {
                    const char16_t d = m_s[m_pos].unicode();
                    if (d == u'"' || d == u'\\' || d < 0x20) break;
                    ++m_pos;
                }
                out.append(m_s.mid(runStart, m_pos - runStart));
                continue;
            }
            ++m_pos;
            // A backslash as the very last character leaves the loop and ends as an unterminated
            // string.
            if (atEnd()) break;
            const char16_t e = m_s[m_pos++].unicode();
            switch (e) {
            case u'"': out.append(u'"'); break;
            case u'\\': out.append(u'\\'); break;
            case u'/': out.append(u'/'); break;
            case u'b': out.append(u'\b'); break;
            case u'f': out.append(u'\f'); break;
            case u'n': out.append(u'\n'); break;
            case u'r': out.append(u'\r'); break;
            case u't': out.append(u'\t'); break;
            case u'u': {
                // All four digits must lie within the text before any is read, because the loop
                // below indexes without a check of its own.
                if (m_pos + 4 > m_s.size()) return syntaxFalse(QStringLiteral("bad \\u escape"));
                char16_t v = 0;
                for (int i = 0; i < 4; ++i) {
                    const char16_t h = m_s[m_pos++].unicode();
                    int d = -1;
                    if (h >= u'0' && h <= u'9') d = h - u'0';
                    else if (h >= u'a' && h <= u'f') d = h - u'a' + 10;
                    else if (h >= u'A' && h <= u'F') d = h - u'A' + 10;
                    if (d < 0) return syntaxFalse(QStringLiteral("bad \\u escape"));
                    // Shifts in one hex digit at a time: 00e9 goes 0, 0, 14, then 14 * 16 + 9 =
                    // 233. An escaped surrogate pair takes two passes through this case, and the
                    // two units appended side by side form the pair.
                    v = char16_t(v * 16 + d);
                }
                out.append(QChar(v)); // lone surrogates stay as they are
                break;
            }
            default: return syntaxFalse(QStringLiteral("bad escape"));
            }
        }
        return syntaxFalse(QStringLiteral("unterminated string"));
    }

    // `"key" :` of an object member.
    bool memberKey(QString &key)
    {
        skipWs();
        if (peek() != u'"') return syntaxFalse(QStringLiteral("expected a key"));
        if (!string(key)) return false;
        skipWs();
        if (peek() != u':') return syntaxFalse(QStringLiteral("expected :"));
        ++m_pos;
        return true;
    }

    // After a member or an element: a comma (another follows) or the close.
    bool next(char16_t close, bool *closed)
    {
        // After a comma *closed is false and the caller goes on to read another member or element.
        // That is how a trailing comma is caught: in [1,] the next value() meets the bracket and
        // fails.
        skipWs();
        *closed = peek() == close;
        if (*closed || peek() == u',') {
            ++m_pos;
            return true;
        }
        return syntaxFalse(atEnd() ? QStringLiteral("unexpected end") : QStringLiteral("expected , or %1").arg(QChar(close)));
    }

    void skipWs()
    {
        while (m_pos < m_s.size()) {
            const char16_t c = m_s[m_pos].unicode();
            // Exactly the four whitespace characters JSON allows; other Unicode spaces are syntax
            // errors here.
            if (c != u' ' && c != u'\n' && c != u'\r' && c != u'\t') return;
            ++m_pos;
        }
    }
    bool atEnd() const { return m_pos >= m_s.size(); }
    // Returns NUL at the end so callers can compare without a bounds test. A real NUL in the text
    // looks the same, hence atEnd() wherever the difference matters.
    char16_t peek() const { return atEnd() ? u'\0' : m_s[m_pos].unicode(); }

    std::nullopt_t fail(int op, const QString &reason)
    {
        // The first failure is the one kept; a later call cannot replace it with a less precise
        // reason.
        if (!m_failed) m_error = {op, reason};
        m_failed = true;
        return std::nullopt;
    }
    bool failOp(const QString &reason)
    {
        fail(m_op, reason);
        return false;
    }
    std::nullopt_t syntax(const QString &what)
    {
        // The offset counts UTF-16 units from the start of the text and is where scanning stopped,
        // which can lie after the start of the faulty token.
        return fail(m_op, QStringLiteral("not JSON: %1 at offset %2").arg(what).arg(m_pos));
    }
    bool syntaxFalse(const QString &what)
    {
        syntax(what);
        return false;
    }

    QStringView m_s;
    qsizetype m_pos = 0;
    // Index of the operation being read, or -1 outside the operations.
    int m_op = -1;
    bool m_failed = false;
    DeltaParseError m_error;
};

} // namespace

bool Delta::withinSizeLimit(QStringView json)
{
    return deltaUtf8Size(json, kMaxBytes) <= kMaxBytes;
}

std::optional<Delta> Delta::parse(QStringView json, DeltaParseError *error)
{
    return DeltaReader(json).read(false, error);
}

std::optional<Delta> Delta::parse(const QByteArray &utf8, DeltaParseError *error)
{
    // Tested on the raw bytes so that oversized input is refused before it is decoded. The reader
    // measures the decoded text again, which can be longer: an invalid byte turns into a
    // three-byte replacement character.
    if (utf8.size() > kMaxBytes) {
        if (error) *error = {-1, QStringLiteral("larger than 16 MiB")};
        return std::nullopt;
    }
    const QString text = QString::fromUtf8(utf8);
    return DeltaReader(text).read(false, error);
}

std::optional<Delta> Delta::parseFragment(QStringView json, DeltaParseError *error)
{
    return DeltaReader(json).read(true, error);
}

// ---- The document ------------------------------------------------------------------

QString Delta::normalisedText(QString text)
{
    // Looks before changing, so text that needs nothing is returned without a copy; as_const keeps
    // the loop from detaching the shared data.
    bool any = false;
    for (QChar c : std::as_const(text)) {
        const char16_t u = c.unicode();
        if (u == u'\r' || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1) {
            any = true;
            break;
        }
    }
    if (!any) return text;
    // Must come before the lone \r replacement; the other way round, a\r\nb would become a\n\nb,
    // with an extra line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QChar::ParagraphSeparator, u'\n');
    // The frame marks of QTextDocument cannot be text there.
    text.replace(QChar(0xFDD0), QChar(0xFFFD));
    text.replace(QChar(0xFDD1), QChar(0xFFFD));
    return text;
}

void Delta::push(DeltaOp op)
{
    // An embed also has empty text, so both conditions are needed to drop only the operations that
    // insert nothing.
    if (!op.embed && op.text.isEmpty()) return;
    if (!op.embed && !m_ops.isEmpty()) {
        DeltaOp &last = m_ops.last();
        // Neighbouring text with equal attributes is kept as one operation: "ab" then "c", both
        // bold, is stored as "abc". Embeds are not merged in either direction.
        if (!last.embed && last.attributes == op.attributes) {
            last.text.append(op.text);
            return;
        }
    }
    m_ops.append(std::move(op));
}

// As push, without copying what merges; a merged run grows geometrically, up to
// `textHint` characters (reading a whole document back).
void Delta::push(const DeltaOp &op, qsizetype textHint)
{
    if (!op.embed && op.text.isEmpty()) return;
    if (!op.embed && !m_ops.isEmpty()) {
        DeltaOp &last = m_ops.last();
        if (!last.embed && last.attributes == op.attributes) {
            const qsizetype need = last.text.size() + op.text.size();
            // Doubles the room but caps it at textHint, and never goes below need. With need 150
            // and a hint of 1000 it reserves 300; with a hint of 200 it reserves 200; with a hint
            // of 100 it reserves 150.
            if (last.text.capacity() < need) last.text.reserve(std::min(std::max(2 * need, qsizetype(64)), std::max(need, textHint)));
            last.text.append(op.text);
            return;
        }
    }
    m_ops.append(op);
}

// Replaces count operations from first on; that range must lie within m_ops. Shared places are
// overwritten, then the surplus is removed or a gap opened: 3 replaced by 5 overwrites 3, inserts
// 2 empty ones and fills them in the last loop. Nothing is merged or dropped here, unlike in push,
// so equal neighbours stay separate.
void Delta::spliceOps(qsizetype first, qsizetype count, const QList<DeltaOp> &replacement)
{
    const qsizetype common = std::min(count, replacement.size());
    for (qsizetype i = 0; i < common; ++i) m_ops[first + i] = replacement[i];
    if (count > common) m_ops.remove(first + common, count - common);
    else if (replacement.size() > common) m_ops.insert(first + common, replacement.size() - common, DeltaOp{});
    for (qsizetype i = common; i < replacement.size(); ++i) m_ops[first + i] = replacement[i];
}

// The text goes in as given, without normalisedText.
void Delta::insert(const QString &text, const DeltaAttributes &attributes)
{
    push(DeltaOp{text, std::nullopt, attributes});
}

void Delta::insertEmbed(const DeltaEmbed &embed, const DeltaAttributes &attributes)
{
    push(DeltaOp{QString(), embed, attributes});
}

void Delta::ensureFinalNewline()
{
    // A document that ends in an embed still needs the newline. The added one has no attributes,
    // so push joins it to a last run of plain text but gives it its own operation after a
    // formatted one.
    if (!m_ops.isEmpty() && !m_ops.last().embed && m_ops.last().text.endsWith(u'\n')) return;
    insert(QStringLiteral("\n"));
}

qsizetype Delta::length() const
{
    qsizetype n = 0;
    for (const DeltaOp &op : m_ops) n += op.length();
    return n;
}

QString Delta::plainText() const
{
    QString out;
    out.reserve(length());
    for (const DeltaOp &op : m_ops) {
        // An embed takes one placeholder character, whatever its type or content.
        if (op.embed) out.append(QChar(kEmbedChar));
        else out.append(op.text);
    }
    return out;
}

bool Delta::isBlank() const
{
    if (m_ops.isEmpty()) return true;
    // A lone newline with attributes, such as an empty list line, is not blank, because its
    // formatting would be lost if it were treated as nothing.
    return m_ops.size() == 1 && !m_ops[0].embed && m_ops[0].text == u"\n" && m_ops[0].attributes.isEmpty();
}

// ---- Writing -----------------------------------------------------------------------

namespace {

const char kDeltaHex[] = "0123456789abcdef";

void deltaEscapeUnit(QByteArray &out, char16_t c)
{
    switch (c) {
    case u'"': out.append("\\\"", 2); return;
    case u'\\': out.append("\\\\", 2); return;
    case u'\b': out.append("\\b", 2); return;
    case u'\f': out.append("\\f", 2); return;
    case u'\n': out.append("\\n", 2); return;
    case u'\r': out.append("\\r", 2); return;
    case u'\t': out.append("\\t", 2); return;
    default: break;
    }
    const char buf[6] = {'\\', 'u', kDeltaHex[(c >> 12) & 0xF], kDeltaHex[(c >> 8) & 0xF], kDeltaHex[(c >> 4) & 0xF],
                         kDeltaHex[c & 0xF]};
    out.append(buf, 6);
}

void deltaWriteText(QByteArray &out, QStringView s)
{
    // Written into room for the worst case (six bytes a unit), then cut to size.
    const qsizetype n = s.size();
    const qsizetype old = out.size();
    out.resize(old + 6 * n + 2);
    char *d = out.data() + old;
    const char16_t *p = reinterpret_cast<const char16_t *>(s.utf16());
    // Same escapes as deltaEscapeUnit, but written through d, which it advances by reference.
    auto escape = [&d](char16_t c) {
        switch (c) {
        case u'"': *d++ = '\\'; *d++ = '"'; return;
        case u'\\': *d++ = '\\'; *d++ = '\\'; return;
        case u'\b': *d++ = '\\'; *d++ = 'b'; return;
        case u'\f': *d++ = '\\'; *d++ = 'f'; return;
        case u'\n': *d++ = '\\'; *d++ = 'n'; return;
        case u'\r': *d++ = '\\'; *d++ = 'r'; return;
        case u'\t': *d++ = '\\'; *d++ = 't'; return;
        default: break;
        }
        *d++ = '\\';
        *d++ = 'u';
        *d++ = kDeltaHex[(c >> 12) & 0xF];
        *d++ = kDeltaHex[(c >> 8) & 0xF];
        *d++ = kDeltaHex[(c >> 4) & 0xF];
        *d++ = kDeltaHex[c & 0xF];
    };
    *d++ = '"';
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = p[i];
        if (c < 0x80) {
            if (c >= 0x20 && c != u'"' && c != u'\\') *d++ = char(c);
            else escape(char16_t(c));
        } else if (c < 0x800) {
            *d++ = char(0xC0 | (c >> 6));
            *d++ = char(0x80 | (c & 0x3F));
        } else if (QChar::isSurrogate(c)) {
            // A complete pair is written as a four-byte sequence, and the low half is skipped by
            // the extra increment.
            if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
                c = QChar::surrogateToUcs4(char16_t(c), p[i + 1]);
                *d++ = char(0xF0 | (c >> 18));
                *d++ = char(0x80 | ((c >> 12) & 0x3F));
                *d++ = char(0x80 | ((c >> 6) & 0x3F));
                *d++ = char(0x80 | (c & 0x3F));
                ++i;
            } else {
                escape(char16_t(c)); // a lone surrogate, which UTF-8 cannot hold
            }
        } else {
            *d++ = char(0xE0 | (c >> 12));
            *d++ = char(0x80 | ((c >> 6) & 0x3F));
            *d++ = char(0x80 | (c & 0x3F));
        }
    }
    *d++ = '"';
    // Cuts off the unused room, and must come last: d points into the buffer, and its distance
    // from the start is the final size.
    out.resize(d - out.constData());
}

void deltaWriteJsonString(QByteArray &out, const std::string &s)
{
    // WTF-8: copy valid UTF-8, escape controls, quotes and surrogate forms.
    out.append('"');
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    const size_t n = s.size();
    for (size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            if (b < 0x20 || b == '"' || b == '\\') deltaEscapeUnit(out, char16_t(b));
            else out.append(char(b));
            ++i;
        } else if (b == 0xED && i + 2 < n && p[i + 1] >= 0xA0) {
            const char16_t c = char16_t(((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F));
            deltaEscapeUnit(out, c);
            i += 3;
        } else {
            // Bytes of a longer sequence are copied one per turn; all are 80 or above, so none is
            // mistaken for a quote or backslash.
            out.append(char(b));
            ++i;
        }
    }
    out.append('"');
}

void deltaWriteValue(QByteArray &out, const core::Json &v)
{
    switch (v.type()) {
    case core::Json::value_t::null: out.append("null"); return;
    case core::Json::value_t::boolean: out.append(v.get<bool>() ? "true" : "false"); return;
    // Signed and unsigned are written apart so that both keep their full 64-bit range.
    case core::Json::value_t::number_integer: out.append(QByteArray::number(qlonglong(v.get<std::int64_t>()))); return;
    case core::Json::value_t::number_unsigned: out.append(QByteArray::number(qulonglong(v.get<std::uint64_t>()))); return;
    // dump() keeps the mark of a float, so 18.0 is written as 18.0 and is read back as a float.
    case core::Json::value_t::number_float: out.append(QByteArray::fromStdString(v.dump())); return;
    // Not dump(), which throws on bytes that are not valid UTF-8, as the stored form of a lone
    // surrogate is.
    case core::Json::value_t::string: deltaWriteJsonString(out, v.get_ref<const std::string &>()); return;
    case core::Json::value_t::array: {
        out.append('[');
        bool first = true;
        for (const core::Json &e : v) {
            if (!first) out.append(',');
            first = false;
            deltaWriteValue(out, e);
        }
        out.append(']');
        return;
    }
    case core::Json::value_t::object: {
        out.append('{');
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first) out.append(',');
            first = false;
            deltaWriteJsonString(out, it.key());
            out.append(':');
            deltaWriteValue(out, it.value());
        }
        out.append('}');
        return;
    }
    // Kinds that JSON text has no form for, such as binary; the reader above does not produce
    // them.
    default: out.append("null"); return;
    }
}

} // namespace

QByteArray DeltaAttributes::toJson() const
{
    QByteArray out;
    out.append('{');
    bool first = true;
    // Entries are written in stored order, so equal attributes give the same bytes.
    for (const auto &[key, value] : m_entries) {
        if (!first) out.append(',');
        first = false;
        deltaWriteText(out, key);
        out.append(':');
        deltaWriteValue(out, value);
    }
    out.append('}');
    return out;
}

QByteArray Delta::toJson() const
{
    QByteArray out;
    qsizetype estimate = 2;
    // Only a guess to save reallocations; the buffer still grows if it is short. One operation
    // with ten characters and one attribute counts 2 + 16 + 30 + 24 = 72. Embed content is not
    // counted.
    for (const DeltaOp &op : m_ops) estimate += 16 + op.text.size() * 3 + op.attributes.size() * 24;
    out.reserve(estimate);
    out.append('[');
    bool first = true;
    for (const DeltaOp &op : m_ops) {
        if (!first) out.append(',');
        first = false;
        out.append("{\"insert\":");
        if (op.embed) {
            out.append('{');
            deltaWriteText(out, op.embed->type);
            out.append(':');
            deltaWriteValue(out, op.embed->value);
            out.append('}');
        } else {
            deltaWriteText(out, op.text);
        }
        // Empty attributes are left out. The reader takes a missing member as none, so nothing is
        // lost, and a source with "attributes":{} is written back without it.
        if (!op.attributes.isEmpty()) {
            out.append(",\"attributes\":");
            out.append(op.attributes.toJson());
        }
        out.append('}');
    }
    out.append(']');
    return out;
}
