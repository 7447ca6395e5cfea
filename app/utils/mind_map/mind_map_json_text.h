#pragma once

// Single-pass reading of a stored mind-map document's UTF-8 text, for the checks and
// rewrites that must not pay for a parsed tree of a 2 MiB document.
//
// The reader accepts exactly the texts the tree parser (nlohmann::json::parse without
// exceptions, comments not allowed) accepts: an optional UTF-8 byte order mark, one
// value, whitespace, and then the end of the text or a NUL byte (after which the tree
// parser reads nothing). Strings are checked for control characters, escapes, surrogate
// pairs and well-formed UTF-8; numbers follow the JSON grammar, and one too large for a
// double is refused (the tree parser refuses it as an overflow). Every opened object or
// array counts one level; past `kMaxLevels` the text is refused, as the tree path refuses
// it before parsing (the levels after a NUL byte are counted on the bare text, as there).
//
// A repeated key among those a caller looks at is not resolved here (the tree keeps the
// last value at the first key's place): the caller is told, and answers through the tree.

#include <QByteArray>

#include <string>
#include <string_view>

namespace mind_map_json_text {

// Text levels a readable document may nest (three document levels above data.nodeData
// and two per node level).
inline constexpr int kMaxLevels = 2 * 1000 + 3;

enum class Outcome {
    done,    // read to its end: the answer stands
    refused, // not a JSON text the tree path reads (syntax, nesting): the answer is "none"
    unsure,  // read, but a repeated key (or another rare form) asks for the tree path
};

// A string value or key as it stands in the text.
struct TextString {
    qsizetype begin = 0; // after the opening quote
    qsizetype end = 0;   // at the closing quote
    bool escaped = false;
    qsizetype codePoints = 0; // of the decoded string
};

enum class ValueKind { object, array, string, number, literalTrue, literalFalse, literalNull };

// A JSON string of `utf8` written as the tree encoder writes it (ensure_ascii off): only
// the quote, the backslash and control characters are escaped.
void appendQuoted(std::string &out, std::string_view utf8);

// The decoded bytes of a string of the text.
std::string decode(const char *text, const TextString &string);

class Reader {
public:
    Reader(const char *data, qsizetype size) : m_data(data), m_pos(0), m_size(size) {}

    const char *data() const { return m_data; }
    qsizetype pos() const { return m_pos; }

    // Skips the byte order mark and whitespace before the document's value.
    bool begin();
    // After the document's value: only whitespace, then the end or a NUL byte.
    bool finish();

    void skipWhitespace()
    {
        while (m_pos < m_size) {
            const char c = m_data[m_pos];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') break;
            ++m_pos;
        }
    }
    // The byte at the reading position; NUL at the end (both end the text for the parser).
    char peek() const { return m_pos < m_size ? m_data[m_pos] : '\0'; }
    bool consume(char c)
    {
        skipWhitespace();
        if (peek() != c) return false;
        ++m_pos;
        return true;
    }

    // What the next value is, without reading it (whitespace skipped); false at a byte
    // that starts no value.
    bool kind(ValueKind &out);

    // At '"': reads a string.
    bool string(TextString &out);
    // Reads any value, checking it fully.
    bool skipValue();
    // Reads a number and leaves its span.
    bool number(qsizetype &begin, qsizetype &end);

    // Containers: `open` at '{' or '[' counts a level (false past the limit); `close`
    // leaves it. Members and elements are read by the caller:
    //   open; if (!atClose('}')) do { key; ':'; value } while (nextMember('}'));
    bool open();
    void close() { --m_levels; }
    // Whitespace, then whether the container ends here (consumed).
    bool atClose(char closing);
    // After a member or element: true at ',' (consumed), false at the closing byte
    // (consumed); `m_failed` at anything else.
    bool next(char closing);
    bool failed() const { return m_failed; }
    bool fail()
    {
        m_failed = true;
        return false;
    }

private:
    bool literal(const char *word, qsizetype length);

    const char *m_data;
    qsizetype m_pos;
    qsizetype m_size;
    int m_levels = 0;
    bool m_failed = false;
};

// Whether a string of the text decodes to exactly `word` (ASCII).
bool equals(const char *text, const TextString &string, std::string_view word);

// The deepest nesting of objects and arrays in JSON text, counted outside strings (the
// quote and backslash bytes of UTF-8 are never part of a multi-byte sequence); the count
// stops as soon as it passes `limit`.
int nestingDepth(std::string_view text, int limit);

} // namespace mind_map_json_text
