/*
 * Builds the default looks of a rich-text document, lays one style set over another, and judges
 * the document's attribute keys and values. A look starts as a set of optional fields or slots;
 * merging copies over what is set, and applyTo() writes the result into a Qt character format. The
 * defaults derive nearly all block looks from one base text look, so a change to that base reaches
 * the paragraph, headings, lists and quote together. The key functions at the end keep no state.
 */
#include "richtext/rich_text_style_set.h"

#include "utils/theme_util.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace {

// Presence decides, not the value: an `over` holding false or 0 still replaces `base`, so a look
// can switch italic off again. An empty `over` leaves `base` as it was.
template<typename T>
void richTextOver(std::optional<T> &base, const std::optional<T> &over)
{
    if (over) base = over;
}

// Points for one logical pixel on the primary screen. At 96 dpi this is 72 / 96 = 0.75, so a 16 px
// text becomes 12 pt. Without a screen, or with a dpi of zero or less, 96 is taken, which also
// keeps the division from failing.
double richTextPointsPerPixel()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return 72.0 / (dpi > 0 ? dpi : 96.0);
}

// The argument order is vertical, line, horizontal, unlike the order of the struct's fields. In
// `horizontal` the first number is the left inset and the second the right one: {16, 0} insets the
// left side only.
RichTextBlockStyle richTextBlock(RichTextTextStyle text, RichTextSpacing vertical = {}, RichTextSpacing line = {},
                                 RichTextSpacing horizontal = {})
{
    RichTextBlockStyle b;
    b.text = std::move(text);
    b.vertical = vertical;
    b.line = line;
    b.horizontal = horizontal;
    return b;
}

} // namespace

// Works field by field, unlike RichTextStyleSet::merged(), and changes neither operand. A field
// added to the struct needs its line here, or its override is lost.
RichTextTextStyle RichTextTextStyle::merged(const RichTextTextStyle &over) const
{
    RichTextTextStyle out = *this;
    richTextOver(out.family, over.family);
    richTextOver(out.size, over.size);
    richTextOver(out.weight, over.weight);
    richTextOver(out.italic, over.italic);
    richTextOver(out.underline, over.underline);
    richTextOver(out.strike, over.strike);
    richTextOver(out.lineHeight, over.lineHeight);
    richTextOver(out.letterSpacing, over.letterSpacing);
    richTextOver(out.color, over.color);
    richTextOver(out.background, over.background);
    richTextOver(out.decorationColor, over.decorationColor);
    return out;
}

// Unset fields leave what `f` already holds, so several looks can be applied one after another.
// `lineHeight` is not written, because it belongs to the block and not to the characters. A size
// of zero or less is passed over.
void RichTextTextStyle::applyTo(QTextCharFormat &f) const
{
    if (family) f.setFontFamilies(QStringList{*family});
    if (size && *size > 0) f.setFontPointSize(*size * richTextPointsPerPixel());
    if (weight) f.setFontWeight(*weight);
    if (italic) f.setFontItalic(*italic);
    if (underline) f.setFontUnderline(*underline);
    if (strike) f.setFontStrikeOut(*strike);
    if (letterSpacing) {
        // The type has to be absolute: a character format otherwise reads the spacing as a
        // percentage, and 2 would mean 2 % instead of 2 pixels.
        f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        f.setFontLetterSpacing(*letterSpacing);
    }
    if (color) f.setForeground(*color);
    if (background) f.setBackground(*background);
    if (decorationColor) f.setUnderlineColor(*decorationColor);
}

RichTextStyleSet RichTextStyleSet::defaults(bool dark)
{
    Q_UNUSED(dark); // ThemeUtil answers for the current appearance; the colours below follow it
    const QColor title = ThemeUtil::titleColor();
    const QColor muted = ThemeUtil::mutedTextColor();
    const QColor accent(0xFF0099FF);
    const QColor codeBg = dark ? QColor(0xFF363A43) : QColor(0xFFF2F3F5);
    const QColor inlineCodeBg = dark ? QColor(0xFF3E424C) : QColor(0xFFEDEEF1);
    const QString mono = QStringLiteral("monospace");
    const QString family = ThemeUtil::uiFontFamily();

    RichTextTextStyle base;
    base.family = family;
    base.size = 16;
    base.color = title;
    base.lineHeight = 1.3;
    base.weight = QFont::Normal;

    RichTextStyleSet s;
    // Index 0 is header level 1. The heights are multiples of the size: level 1 gets 34 x 1.083,
    // about 36.8 px a line, and 16 px above the run. Family and colour stay those of the base
    // look.
    const double headerSizes[6] = {34, 30, 24, 20, 18, 16};
    const double headerHeights[6] = {1.083, 1.067, 1.083, 1.1, 1.15, 1.15};
    const double headerTops[6] = {16, 8, 8, 6, 6, 4};
    for (int i = 0; i < 6; ++i) {
        RichTextTextStyle t = base;
        t.size = headerSizes[i];
        t.lineHeight = headerHeights[i];
        t.weight = QFont::DemiBold;
        s.headers[i] = richTextBlock(t, {headerTops[i], 0});
    }
    s.paragraph = richTextBlock(base);
    auto withHeight = [&](double h) {
        RichTextTextStyle t = base;
        t.lineHeight = h;
        return richTextBlock(t);
    };
    s.lineHeightNormal = withHeight(1.0);
    s.lineHeightTight = withHeight(1.15);
    s.lineHeightOneAndHalf = withHeight(1.5);
    s.lineHeightDouble = withHeight(2.0);
    // The named sizes set nothing but the size, so weight, colour and family of the text below
    // them remain.
    s.small = RichTextTextStyle{.size = 12};
    s.sizeSmall = RichTextTextStyle{.size = 10};
    s.sizeLarge = RichTextTextStyle{.size = 18};
    s.sizeHuge = RichTextTextStyle{.size = 22};

    RichTextInlineCodeStyle code;
    code.base = RichTextTextStyle{.family = mono, .size = 13, .color = title};
    code.header1 = RichTextTextStyle{.family = mono, .size = 32, .weight = QFont::Medium};
    code.header2 = RichTextTextStyle{.family = mono, .size = 22, .weight = QFont::Medium};
    code.header3 = RichTextTextStyle{.family = mono, .size = 18, .weight = QFont::Medium};
    code.background = inlineCodeBg;
    code.radius = 3;
    s.inlineCode = code;

    RichTextTextStyle placeholderText = base;
    placeholderText.color = ThemeUtil::placeholderColor();
    s.placeholder = richTextBlock(placeholderText);
    s.lists = richTextBlock(base, {0, 0}, {0, 0});
    RichTextTextStyle quoteText = base;
    quoteText.color = muted;
    RichTextBlockStyle quote = richTextBlock(quoteText, {6, 6}, {0, 0}, {16, 0});
    // The decoration is an optional, so it must be filled here before the next line reaches into
    // it to set the alpha.
    quote.decoration = RichTextBlockDecoration{.leftBorderWidth = 4, .leftBorderColor = accent.lighter(100)};
    quote.decoration->leftBorderColor.setAlphaF(0.45f);
    s.quote = quote;
    RichTextTextStyle codeText{.family = mono, .size = 13, .weight = QFont::Normal, .lineHeight = 1.15, .color = title};
    RichTextBlockStyle codeBlock = richTextBlock(codeText, {8, 8}, {0, 0}, {14, 14});
    codeBlock.decoration = RichTextBlockDecoration{.background = codeBg, .radius = 5};
    s.code = codeBlock;
    s.indent = richTextBlock(base);
    s.align = richTextBlock(base);
    s.leading = richTextBlock(base);

    s.bold = RichTextTextStyle{.weight = QFont::Bold};
    s.italic = RichTextTextStyle{.italic = true};
    s.underline = RichTextTextStyle{.underline = true};
    s.strike = RichTextTextStyle{.strike = true};
    // An empty look is still a set slot: laid over another set, it replaces the slot there.
    s.subscript = RichTextTextStyle{};
    s.superscript = RichTextTextStyle{};
    s.link = RichTextTextStyle{.underline = true, .color = accent, .decorationColor = accent};
    s.color = RichTextTextStyle{.color = title};
    s.indentWidth = 24;
    s.markerWidth = 26;
    return s;
}

RichTextStyleSet RichTextStyleSet::defaults()
{
    // Taking the flag from ThemeUtil keeps the code backgrounds chosen by `dark` in the same
    // appearance as the ThemeUtil colours.
    return defaults(ThemeUtil::isDarkMode());
}

// A set slot replaces the whole slot below it; its fields are not mixed. A `paragraph` in `over`
// with just a size set therefore drops the default family, colour and line height. To change one
// field, copy the present slot and merge its text look first. A new slot needs its line here.
RichTextStyleSet RichTextStyleSet::merged(const RichTextStyleSet &over) const
{
    RichTextStyleSet out = *this;
    for (int i = 0; i < 6; ++i) richTextOver(out.headers[i], over.headers[i]);
    richTextOver(out.paragraph, over.paragraph);
    richTextOver(out.lineHeightNormal, over.lineHeightNormal);
    richTextOver(out.lineHeightTight, over.lineHeightTight);
    richTextOver(out.lineHeightOneAndHalf, over.lineHeightOneAndHalf);
    richTextOver(out.lineHeightDouble, over.lineHeightDouble);
    richTextOver(out.small, over.small);
    richTextOver(out.sizeSmall, over.sizeSmall);
    richTextOver(out.sizeLarge, over.sizeLarge);
    richTextOver(out.sizeHuge, over.sizeHuge);
    richTextOver(out.inlineCode, over.inlineCode);
    richTextOver(out.placeholder, over.placeholder);
    richTextOver(out.lists, over.lists);
    richTextOver(out.quote, over.quote);
    richTextOver(out.code, over.code);
    richTextOver(out.indent, over.indent);
    richTextOver(out.align, over.align);
    richTextOver(out.leading, over.leading);
    richTextOver(out.bold, over.bold);
    richTextOver(out.italic, over.italic);
    richTextOver(out.underline, over.underline);
    richTextOver(out.strike, over.strike);
    richTextOver(out.subscript, over.subscript);
    richTextOver(out.superscript, over.superscript);
    richTextOver(out.link, over.link);
    richTextOver(out.color, over.color);
    richTextOver(out.indentWidth, over.indentWidth);
    richTextOver(out.markerWidth, over.markerWidth);
    // The hooks are plain functions, not optionals, so an empty one counts as unset.
    if (over.inlineStyle) out.inlineStyle = over.inlineStyle;
    if (over.listMarker) out.listMarker = over.listMarker;
    return out;
}

namespace richtext_keys {

bool isLineKey(QStringView key)
{
    return key == u"header" || key == u"list" || key == u"blockquote" || key == u"code-block" || key == u"indent"
        || key == u"align" || key == u"line-height" || key == u"direction";
}

bool isExclusiveLineKey(QStringView key)
{
    return key == u"header" || key == u"list" || key == u"blockquote" || key == u"code-block";
}

// Shares no key with isLineKey(): "code" is the inline look, "code-block" the line kind.
bool isKnownInlineKey(QStringView key)
{
    return key == u"bold" || key == u"italic" || key == u"underline" || key == u"strike" || key == u"script"
        || key == u"font" || key == u"size" || key == u"small" || key == u"color" || key == u"background"
        || key == u"code" || key == u"link";
}

std::optional<double> numericSize(const core::Json &value)
{
    double v = 0;
    if (value.is_number()) {
        v = value.get<double>();
    } else if (value.is_string()) {
        bool ok = false;
        v = delta_text::stringOf(value).trimmed().toDouble(&ok);
        if (!ok) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(v) || v <= 0) return std::nullopt;
    return v;
}

// A null pointer stands for a missing attribute and gives 0, as do 7, text such as "2" and other
// values that are not integers. Callers can thus treat 0 as "no heading".
int headerLevel(const core::Json *value)
{
    if (!value) return 0;
    int level = 0;
    if (value->is_number_integer()) level = int(value->get<std::int64_t>());
    else if (value->is_number_unsigned()) level = int(std::min<std::uint64_t>(value->get<std::uint64_t>(), 100));
    return level >= 1 && level <= 6 ? level : 0;
}

} // namespace richtext_keys
