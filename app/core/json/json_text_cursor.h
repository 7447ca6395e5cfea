#pragma once

// A pull reader over JSON text, for the few readers that go from a large text straight
// into their records without building the document first.
//
// It accepts exactly what core::Json::parse accepts or less: whatever it cannot vouch
// for (a grammar fault, bad UTF-8, a lone surrogate, a control character in a string, a
// number beyond a double's range, which the parser refuses as well) throws
// JsonTextError, and the caller hands the text to the document reader, which gives the
// parser's own outcome. A value the cursor has passed over can be parsed by itself
// (valueJson) and then reads the same as inside the whole document.
//
// Objects and arrays nested deeper than the cursor's limit throw JsonTextError as well
// (skipping a value recurses once per level), counted as jsonTextNestsDeeperThan counts.

#include "core/json/json.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace core {

class JsonTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class JsonTextCursor {
public:
    enum class Kind { object, array, string, number, boolean, null };

    // A number as it stands in the text.
    struct Number {
        const char *begin = nullptr;
        const char *end = nullptr;
        bool integer = true; // no fraction, no exponent
    };

    JsonTextCursor(const char *begin, const char *end, int maxNesting)
        : m_begin(begin), m_p(begin), m_end(end), m_maxNesting(maxNesting)
    {
    }

    // Where the cursor stands, to come back to with valueJson.
    struct Mark {
        const char *at = nullptr;
        int depth = 0;
    };
    Mark mark() const { return {m_p, m_depth}; }

    // The kind of the next value (whitespace skipped, nothing consumed).
    Kind peek();
    // Whitespace, then the end of the text.
    bool atEnd();

    // `{`, then the first key and its colon; false for an empty object (its `}` taken).
    bool firstMember();
    // `,` and the next key with its colon, or false at `}` (taken).
    bool nextMember();
    // The key the last firstMember/nextMember read, valid until the next string is read.
    std::string_view key() const { return m_key; }

    // `[`; false for an empty array (its `]` taken). Then a value.
    bool firstElement();
    // `,` (true, a value follows) or `]` (false, taken).
    bool nextElement();

    bool readBool();
    void readNull();
    Number readNumber();
    // The UTF-8 of a string value, valid until the next string is read.
    std::string_view readString();
    QString readQString();
    // Passes over one value, checking it.
    void skipValue();
    // The value that starts at `start` (passed over already, partly or not at all) as
    // the parser reads it on its own; the cursor then stands after it.
    Json valueJson(Mark start);

    // An integer number that fits a qint64; none for a fraction, an exponent or a
    // larger magnitude (the document keeps those as other kinds of number).
    static std::optional<qint64> integerOf(const Number &number);
    // The double the parser gives the number; none for an integer beyond a qint64.
    static std::optional<double> doubleOf(const Number &number);

private:
    [[noreturn]] void fail(const char *what) const;
    void skipWhitespace()
    {
        // Compact text has none: one look at the next byte.
        while (m_p < m_end && static_cast<unsigned char>(*m_p) <= ' ' &&
               (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }
    void expect(char c);
    void expectLiteral(const char *literal, size_t size);
    std::string_view scanString(std::string &scratch);
    void skipString();
    void checkFinite(const Number &number) const;
    void enter();

    const char *m_begin;
    const char *m_p;
    const char *m_end;
    int m_maxNesting;
    int m_depth = 0;
    std::string_view m_key;
    std::string m_keyScratch;
    std::string m_valueScratch;
};

} // namespace core
