#pragma once

// The rich-text document model of the memo bodies: a list of insert
// operations, each a text run or one embed, with optional ordered attributes. Qt Core and
// core/json only, so workers may parse and write it too.
//
// The JSON form is the one memo content is stored in: compact, "insert" before
// "attributes", UTF-8 without escapes (a lone surrogate, which UTF-8 cannot hold, is written
// as \uXXXX), attribute keys in their order, numbers in their form (18, 18.0 and "18" stay
// apart). Writing a parsed document and parsing it again gives the same bytes.
//
// Positions: every character of a text run is one unit (UTF-16 code unit), every embed one
// unit; the plain text writes an embed as U+FFFC, so offsets in the plain text are offsets
// in the document (what the memo search matches in).

#include "core/json/json.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

// Strings inside attribute and embed values are held as UTF-8 in which a lone surrogate is
// kept as its three-byte form (WTF-8), so that it comes back out unchanged.
namespace delta_text {
std::string toJsonString(QStringView text);
QString fromJsonString(const std::string &text);
// The value as text: a JSON string's text, else empty.
QString stringOf(const core::Json &value);
// Equal as stored: numbers of one form (integer or fraction) and value, containers
// element by element with keys in order.
bool sameValue(const core::Json &a, const core::Json &b);
} // namespace delta_text

// An ordered attribute map: the keys in their first order, a later set replaces in place.
class DeltaAttributes {
public:
    using Entry = std::pair<QString, core::Json>;

    bool isEmpty() const { return m_entries.isEmpty(); }
    qsizetype size() const { return m_entries.size(); }
    const QList<Entry> &entries() const { return m_entries; }
    bool contains(QStringView key) const { return value(key) != nullptr; }
    // The value of `key`, or null when absent.
    const core::Json *value(QStringView key) const;
    // Replaces the value in place, or appends the key.
    void set(const QString &key, core::Json value);
    bool remove(QStringView key);
    // Only the entries whose key passes `keep`.
    template<typename Pred>
    DeltaAttributes filtered(Pred keep) const
    {
        DeltaAttributes out;
        for (const Entry &e : m_entries)
            if (keep(e.first)) out.m_entries.append(e);
        return out;
    }

    // The map as compact JSON ("{}" when empty).
    QByteArray toJson() const;

    // Equal keys with equal values in the same order (order is part of the stored bytes).
    bool operator==(const DeltaAttributes &other) const;
    bool operator!=(const DeltaAttributes &other) const { return !(*this == other); }

private:
    QList<Entry> m_entries;
};

// An embed: the one key of the insert object ("image") and its value.
struct DeltaEmbed {
    QString type;
    core::Json value;

    QString valueText() const { return delta_text::stringOf(value); }
    bool operator==(const DeltaEmbed &other) const { return type == other.type && delta_text::sameValue(value, other.value); }
};

struct DeltaOp {
    QString text; // the run, when not an embed
    std::optional<DeltaEmbed> embed;
    DeltaAttributes attributes;

    bool isEmbed() const { return embed.has_value(); }
    qsizetype length() const { return embed ? 1 : text.size(); }
    bool operator==(const DeltaOp &other) const
    {
        return text == other.text && embed == other.embed && attributes == other.attributes;
    }
};

// Why a text is not a document: the operation it concerns (-1: the whole text) and what is
// wrong with it, in words.
struct DeltaParseError {
    int opIndex = -1;
    QString reason;

    QString message() const;
    bool operator==(const DeltaParseError &) const = default;
};

class Delta {
public:
    static constexpr qsizetype kMaxBytes = 16 * 1024 * 1024;
    static constexpr int kMaxDepth = 32;
    static constexpr char16_t kEmbedChar = u'\uFFFC';

    // The document of a stored text. Blank text and "[]" are the empty document; a missing
    // final line break is added; "\r\n", "\r" and U+2029 become "\n". Never throws: with
    // anything else than an array of operations (objects of a text or one-key-object
    // "insert" and an optional object "attributes"), over 16 MiB or over 32 levels deep,
    // it answers no document and fills `error`.
    static std::optional<Delta> parse(QStringView json, DeltaParseError *error = nullptr);
    static std::optional<Delta> parse(const QByteArray &utf8, DeltaParseError *error = nullptr);
    // As parse, but a fragment: nothing is added at the end and empty text is no error
    // (the clipboard's selection).
    static std::optional<Delta> parseFragment(QStringView json, DeltaParseError *error = nullptr);
    // Whether a stored text is within the size the reader accepts (16 MiB as UTF-8): a
    // larger one could be written but never read back.
    static bool withinSizeLimit(QStringView json);

    // Text as a document holds it: "\r\n", "\r" and U+2029 as "\n"; the noncharacters
    // U+FDD0 and U+FDD1 (QTextDocument's frame marks) as U+FFFD.
    static QString normalisedText(QString text);

    // Appends with the push rule: text merges into a last text op of equal attributes,
    // empty text is dropped, an embed is always its own op.
    void push(DeltaOp op);
    void push(const DeltaOp &op, qsizetype textHint);
    // Room for `ops` operations without growing the list.
    void reserve(qsizetype ops) { m_ops.reserve(ops); }
    // Replaces ops [first, first + count) with `replacement` as it is (no push rule: the
    // caller keeps neighbouring runs apart).
    void spliceOps(qsizetype first, qsizetype count, const QList<DeltaOp> &replacement);
    void insert(const QString &text, const DeltaAttributes &attributes = {});
    void insertEmbed(const DeltaEmbed &embed, const DeltaAttributes &attributes = {});
    // Adds "\n" unless the last op is text ending in one.
    void ensureFinalNewline();

    const QList<DeltaOp> &ops() const { return m_ops; }
    bool isEmpty() const { return m_ops.isEmpty(); }
    // Units: characters plus one per embed.
    qsizetype length() const;
    // The text with U+FFFC per embed.
    QString plainText() const;
    // Only "\n" (or nothing): what an editor shows as empty.
    bool isBlank() const;

    QByteArray toJson() const;
    QString toJsonString() const { return QString::fromUtf8(toJson()); }

    bool operator==(const Delta &other) const { return m_ops == other.m_ops; }

private:
    QList<DeltaOp> m_ops;
};

Q_DECLARE_METATYPE(DeltaAttributes)
Q_DECLARE_METATYPE(DeltaEmbed)
