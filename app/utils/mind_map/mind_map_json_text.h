#pragma once

// One pass over a stored mind-map document's text, for the checks and rewrites that must
// not pay for a parsed tree of a 2 MiB document: every value of the text is listed with
// where it stands (a container before what it holds), so a caller reads the document as
// the tree parser would and splices its changes into the caller's own text.
//
// The reading accepts exactly the texts the tree parser (nlohmann::json::parse of the
// text's UTF-8 form, without exceptions, comments not allowed) accepts: an optional byte
// order mark, one value, whitespace, and then the end of the text or a NUL (after which
// the tree parser reads nothing). Strings are checked for control characters, escapes and
// surrogate pairs (a lone surrogate of the text itself stands for the replacement
// character its UTF-8 form holds); numbers follow the JSON grammar, and one too large for
// a double is refused, as the tree parser refuses it. Every opened object or array counts
// one level; past `kMaxLevels` the text is refused, as the tree path refuses it before
// parsing (the levels after a NUL are counted on the bare text, as there).
//
// A key written more than once is answered as the tree keeps it: the last value, at the
// place of the first key (`member`).

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <vector>

namespace mind_map_json_text {

// Text levels a readable document may nest (three document levels above data.nodeData
// and two per node level).
inline constexpr int kMaxLevels = 2 * 1000 + 3;

enum class Kind : quint8 { object, array, string, number, literalTrue, literalFalse, literalNull };

// One value of the text.
struct Value {
    qsizetype begin = 0;  // its first unit (a quote, a bracket, a sign or digit, a letter)
    qsizetype end = 0;    // after its last unit
    qsizetype key = -1;   // a member of an object: its key's opening quote; otherwise -1
    qsizetype keyEnd = 0; // after the key's closing quote
    int next = -1;        // the next member or element of the same container
    int first = -1;       // a container's first member or element
    Kind kind = Kind::literalNull;
    bool escaped = false;    // a string holding escapes
    bool keyEscaped = false; // a key holding escapes
    // Where a member starts (its key's quote) or an element starts.
    qsizetype spanBegin() const { return key >= 0 ? key : begin; }
};

// The JSON string of `text` as the tree encoder writes it (ensure_ascii off): only the
// quote, the backslash and control characters are escaped; a lone surrogate becomes the
// replacement character.
QString quoted(const QString &text);

// A text as its UTF-8 form gives it back: a lone surrogate becomes the replacement
// character.
QString asStored(const QString &text);

// The deepest nesting of objects and arrays of a JSON text, counted outside strings; the
// count stops as soon as it passes `limit`.
int nestingDepth(QStringView text, int limit);

class Text {
public:
    // Reads the whole text; false when the tree parser would refuse it. The text must
    // outlive this object.
    bool read(QStringView text);

    QStringView text() const { return m_text; }
    const Value &at(int index) const { return m_values[size_t(index)]; }
    // The document's value (after a successful read).
    static constexpr int kRoot = 0;

    // The members of `object` under `keys`, as the tree keeps them: for each key the last
    // member written with it, or -1.
    void members(int object, std::initializer_list<QLatin1StringView> keys, int *out) const;
    int member(int object, QLatin1StringView key) const;
    // Whether a member's key is `key` (escapes decoded).
    bool keyIs(const Value &member, QLatin1StringView key) const;

    // A string value decoded, as the tree's UTF-8 text would give it back (a lone
    // surrogate as the replacement character).
    QString decoded(const Value &string) const;
    // Whether a string value decodes to exactly `word` (ASCII).
    bool equals(const Value &string, QLatin1StringView word) const;
    // The code points a string value decodes to, counted only up to `limit` + 1.
    qsizetype codePoints(const Value &string, qsizetype limit) const;
    // The tree's text of any value: a string decoded, any other value as the tree encoder
    // writes it (what a target that is not a text compares as).
    QString treeText(int index) const;

private:
    bool string(qsizetype &pos, bool &escaped) const;
    bool number(qsizetype &pos) const;

    QStringView m_text;
    std::vector<Value> m_values;
};

} // namespace mind_map_json_text
