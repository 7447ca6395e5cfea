#pragma once

// How a rich-text document looks: the slots of the six heading
// levels, the paragraph, the four explicit line heights, small text and the named sizes,
// inline code, the placeholder, lists, quote, code block, indented and aligned lines and the
// list-marker block, plus the inline looks (bold … link). A slot left unset takes no part;
// `merged` lays one set over another slot by slot. Styles are applied when a document is
// built and by `restyle`; they are never written into the delta.

#include "core/json/json.h"
#include "richtext/delta.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextCharFormat>

#include <array>
#include <functional>
#include <optional>

// A text look; each unset field leaves what is below it.
struct RichTextTextStyle {
    std::optional<QString> family{};
    std::optional<double> size{}; // logical pixels
    std::optional<int> weight{}; // QFont::Weight
    std::optional<bool> italic{};
    std::optional<bool> underline{};
    std::optional<bool> strike{};
    std::optional<double> lineHeight{}; // a multiple of the font size (used by blocks)
    std::optional<double> letterSpacing{}; // logical pixels
    std::optional<QColor> color{};
    std::optional<QColor> background{};
    std::optional<QColor> decorationColor{};

    // The fields of `over` that are set win.
    RichTextTextStyle merged(const RichTextTextStyle &over) const;
    // Writes the set fields into a character format.
    void applyTo(QTextCharFormat &format) const;
    bool operator==(const RichTextTextStyle &) const = default;
};

struct RichTextSpacing {
    double top = 0;
    double bottom = 0;
    bool operator==(const RichTextSpacing &) const = default;
};

// Painted under the visible blocks of one run of lines of the same kind.
struct RichTextBlockDecoration {
    QColor background{}; // invalid: none
    double radius = 0;
    double leftBorderWidth = 0;
    QColor leftBorderColor{};
    bool operator==(const RichTextBlockDecoration &) const = default;
};

struct RichTextBlockStyle {
    RichTextTextStyle text;
    RichTextSpacing horizontal; // left, right inset (top = left, bottom = right)
    RichTextSpacing vertical; // space above and below a run of such lines
    RichTextSpacing line; // space above and below each line
    std::optional<RichTextBlockDecoration> decoration;
    bool operator==(const RichTextBlockStyle &) const = default;
};

struct RichTextInlineCodeStyle {
    RichTextTextStyle base;
    std::optional<RichTextTextStyle> header1, header2, header3;
    QColor background;
    double radius = 3;
    bool operator==(const RichTextInlineCodeStyle &) const = default;
};

// What a list-marker hook is told about one list line.
struct RichTextListMarkerContext {
    QString list; // "ordered", "bullet"
    DeltaAttributes lineAttributes;
    DeltaAttributes firstRunAttributes; // of the line's first op (for an explicit size)
    int indent = 0;
    int number = 0; // the line's number at its indent level (ordered)
    QString numberText; // "3." and the like
    QTextCharFormat textFormat; // the look of the line's text
    double width = 0;
};

struct RichTextListMarker {
    QString text;
    QFont font;
    QColor color;
};

class RichTextStyleSet {
public:
    std::array<std::optional<RichTextBlockStyle>, 6> headers{};
    std::optional<RichTextBlockStyle> paragraph;
    std::optional<RichTextBlockStyle> lineHeightNormal, lineHeightTight, lineHeightOneAndHalf, lineHeightDouble;
    std::optional<RichTextTextStyle> small, sizeSmall, sizeLarge, sizeHuge;
    std::optional<RichTextInlineCodeStyle> inlineCode;
    std::optional<RichTextBlockStyle> placeholder;
    std::optional<RichTextBlockStyle> lists;
    std::optional<RichTextBlockStyle> quote;
    std::optional<RichTextBlockStyle> code;
    std::optional<RichTextBlockStyle> indent;
    std::optional<RichTextBlockStyle> align;
    std::optional<RichTextBlockStyle> leading; // the list-marker block
    std::optional<RichTextTextStyle> bold, italic, underline, strike, subscript, superscript, link, color;
    std::optional<double> indentWidth; // per indent level
    std::optional<double> markerWidth; // room for a list marker

    // An extra look for one inline attribute (the memo editor's explicit sizes), laid over
    // the slots' look.
    std::function<RichTextTextStyle(const QString &key, const core::Json &value)> inlineStyle;
    // A marker of its own for a list line, or none for the default one.
    std::function<std::optional<RichTextListMarker>(const RichTextListMarkerContext &)> listMarker;

    // The defaults of an appearance (colours from ThemeUtil).
    static RichTextStyleSet defaults(bool dark);
    // The defaults of the current appearance.
    static RichTextStyleSet defaults();

    // Slot by slot: a slot set in `over` wins; hooks too.
    RichTextStyleSet merged(const RichTextStyleSet &over) const;

    double indentWidthOr() const { return indentWidth.value_or(24); }
    double markerWidthOr() const { return markerWidth.value_or(26); }
};

// The attribute vocabulary of the document format.
namespace richtext_keys {
bool isLineKey(QStringView key); // header, list, blockquote, code-block, indent, align, line-height, direction
bool isExclusiveLineKey(QStringView key); // header, list, blockquote, code-block
bool isKnownInlineKey(QStringView key);
// A size value as pixels: a number or numeric text, > 0 and finite; none otherwise.
std::optional<double> numericSize(const core::Json &value);
// The header level 1–6 of a value, or 0.
int headerLevel(const core::Json *value);
} // namespace richtext_keys
