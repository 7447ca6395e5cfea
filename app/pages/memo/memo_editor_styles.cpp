/*
 * Turns preference indexes into numbers and lays them over a base style set. The private helpers
 * build on each other: text() changes one text style, block() calls it and adds the gaps, and
 * resolve() runs both over the slots the base set has filled, then merges the result over the
 * base. resolve() also sets two hooks that are called later, one for explicit sizes and one for
 * list markers; both get their size from scaledExplicitSize().
 */
#include "pages/memo/memo_editor_styles.h"

#include "utils/theme_util.h"

#include <QFont>

#include <cmath>

namespace {

// The count constants size these arrays. Too many values will not compile, while too few leave
// zeros at the end, and a display scale of 0 would turn sizes into 0.
constexpr double kMemoDisplayScales[MemoEditorPreferences::kDisplayScaleCount] = {0.9, 1.0, 1.1, 1.25, 1.5};
// 0 stands for "none": the component's own value stays.
constexpr double kMemoLineHeights[MemoEditorPreferences::kLineHeightCount] = {0, 1.3, 1.5, 1.8};
// Here and for letter spacing 0 is a real choice, so -1 stands for "none". The getters differ to
// match: these two test for >= 0, lineHeight() for > 0.
constexpr double kMemoParagraphSpacings[MemoEditorPreferences::kParagraphSpacingCount] = {-1, 0, 6, 12};
constexpr double kMemoLetterSpacings[MemoEditorPreferences::kLetterSpacingCount] = {-1, 0, 0.5, 1.0, 2.0};
constexpr double kMemoBottomFactors[MemoEditorPreferences::kBottomPaddingCount] = {0.5, 1.0, 2.0};
// The height a heading is taken to have when its style names none.
constexpr double kMemoHeadingHeight = 1.15;

// An index outside the table, such as 7 for the display scale, reads the fallback entry instead
// (1, hence 1.0). The fallback itself is not checked, so it has to lie within the table.
double memoStyleTable(const double *table, int count, int index, int fallback)
{
    return table[(index >= 0 && index < count) ? index : fallback];
}

} // namespace

MemoEditorStyles::MemoEditorStyles(MemoEditorPreferences preferences, std::optional<QString> fontFamily)
    : m_preferences(std::move(preferences)), m_fontFamily(std::move(fontFamily))
{
}

double MemoEditorStyles::displayScale() const
{
    return memoStyleTable(kMemoDisplayScales, MemoEditorPreferences::kDisplayScaleCount,
                          m_preferences.displayScaleIndex, 1);
}

std::optional<double> MemoEditorStyles::lineHeight() const
{
    const double v =
        memoStyleTable(kMemoLineHeights, MemoEditorPreferences::kLineHeightCount, m_preferences.lineHeightIndex, 0);
    return v > 0 ? std::optional<double>(v) : std::nullopt;
}

std::optional<double> MemoEditorStyles::paragraphSpacing() const
{
    const double v = memoStyleTable(kMemoParagraphSpacings, MemoEditorPreferences::kParagraphSpacingCount,
                                    m_preferences.paragraphSpacingIndex, 0);
    return v >= 0 ? std::optional<double>(v) : std::nullopt;
}

std::optional<double> MemoEditorStyles::letterSpacing() const
{
    const double v = memoStyleTable(kMemoLetterSpacings, MemoEditorPreferences::kLetterSpacingCount,
                                    m_preferences.letterSpacingIndex, 0);
    return v >= 0 ? std::optional<double>(v) : std::nullopt;
}

double MemoEditorStyles::bottomPaddingFactor() const
{
    return memoStyleTable(kMemoBottomFactors, MemoEditorPreferences::kBottomPaddingCount,
                          m_preferences.bottomPaddingIndex, 1);
}

RichTextTextStyle MemoEditorStyles::text(const RichTextTextStyle &style, TextFlags flags) const
{
    RichTextTextStyle out = style;
    if (!flags.code && m_fontFamily) out.family = *m_fontFamily;
    // A size of 16 at scale 1.25 becomes 20; a style that names no size stays without one.
    if (style.size) out.size = *style.size * displayScale();
    const std::optional<double> letters = letterSpacing();
    // Once a spacing is chosen, code keeps its own value or gets a plain 0, and other text takes
    // the chosen one.
    if (letters) out.letterSpacing = flags.code ? style.letterSpacing.value_or(0.0) : *letters;
    const std::optional<double> height = lineHeight();
    // A heading keeps its proportion to the chosen height. With 1.5 chosen, a heading at 1.38 gets
    // 1.38 * 1.5 / 1.15 = 1.8, and one that names no height gets 1.5.
    if (height && !flags.code && !flags.explicitLineHeight) {
        out.lineHeight = flags.heading ? style.lineHeight.value_or(kMemoHeadingHeight) * *height / kMemoHeadingHeight
                                       : *height;
    }
    return out;
}

// For the inline size styles, font, letter spacing and line height stay as the base has them.
RichTextTextStyle MemoEditorStyles::sizeOnly(const RichTextTextStyle &style) const
{
    RichTextTextStyle out = style;
    if (style.size) out.size = *style.size * displayScale();
    return out;
}

std::optional<RichTextBlockStyle> MemoEditorStyles::block(const std::optional<RichTextBlockStyle> &style,
                                                          BlockFlags flags) const
{
    // An empty slot stays empty: the preferences never create a block style the base does not
    // have.
    if (!style) return std::nullopt;
    RichTextBlockStyle out = *style;
    out.text = text(style->text, {.code = flags.code, .explicitLineHeight = flags.explicitLineHeight,
                                  .heading = flags.heading});
    const std::optional<double> spacing = paragraphSpacing();
    if (spacing && !flags.code && !flags.explicitLineHeight) {
        // A heading's top gap is raised to the chosen gap but never lowered. With 12 chosen, a top
        // of 8 becomes 12 and a top of 16 stays; the gap below is 12 in both cases.
        const double top = flags.heading ? std::max(style->vertical.top, *spacing) : style->vertical.top;
        out.vertical = RichTextSpacing{top, *spacing};
    }
    if (flags.paragraph && spacing) out.line = RichTextSpacing{style->line.top, *spacing};
    return out;
}

RichTextStyleSet MemoEditorStyles::resolve(const RichTextStyleSet &base) const
{
    RichTextStyleSet over;
    for (int i = 0; i < 6; ++i) over.headers[i] = block(base.headers[i], {.heading = true});
    over.paragraph = block(base.paragraph, {.paragraph = true});
    over.indent = block(base.indent, {.paragraph = true});
    over.align = block(base.align, {.paragraph = true});
    over.quote = block(base.quote, {});
    over.placeholder = block(base.placeholder, {});
    over.leading = block(base.leading, {});
    over.code = block(base.code, {.code = true});
    over.lineHeightNormal = block(base.lineHeightNormal, {.explicitLineHeight = true});
    over.lineHeightTight = block(base.lineHeightTight, {.explicitLineHeight = true});
    over.lineHeightOneAndHalf = block(base.lineHeightOneAndHalf, {.explicitLineHeight = true});
    over.lineHeightDouble = block(base.lineHeightDouble, {.explicitLineHeight = true});
    // Lists are treated as block() treats a block without flags: text and bottom gap change, the
    // top gap stays.
    if (base.lists) {
        RichTextBlockStyle lists = *base.lists;
        lists.text = text(base.lists->text, {});
        if (const std::optional<double> spacing = paragraphSpacing())
            lists.vertical = RichTextSpacing{base.lists->vertical.top, *spacing};
        over.lists = lists;
    }
    if (base.small) over.small = sizeOnly(*base.small);
    if (base.sizeSmall) over.sizeSmall = sizeOnly(*base.sizeSmall);
    if (base.sizeLarge) over.sizeLarge = sizeOnly(*base.sizeLarge);
    if (base.sizeHuge) over.sizeHuge = sizeOnly(*base.sizeHuge);
    if (base.inlineCode) {
        const RichTextInlineCodeStyle &code = *base.inlineCode;
        RichTextInlineCodeStyle scaled;
        scaled.base = text(code.base, {.code = true});
        if (code.header1) scaled.header1 = text(*code.header1, {.code = true});
        if (code.header2) scaled.header2 = text(*code.header2, {.code = true});
        if (code.header3) scaled.header3 = text(*code.header3, {.code = true});
        // The background is carried over by hand because `scaled` starts out empty.
        scaled.background = code.background;
        scaled.radius = 3;
        over.inlineCode = scaled;
    }
    // The hooks hold a copy of this object, not its address, so they can outlive it.
    const MemoEditorStyles self = *this;
    over.inlineStyle = [self](const QString &key, const core::Json &value) { return self.attributeStyle(key, value); };
    over.listMarker = [self](const RichTextListMarkerContext &context) { return self.leadingBuilder(context); };
    return base.merged(over);
}

std::optional<double> MemoEditorStyles::scaledExplicitSize(const core::Json &value) const
{
    std::optional<double> size;
    if (value.is_number()) {
        size = value.get<double>();
    } else if (value.is_string()) {
        bool ok = false;
        const double parsed = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        if (ok) size = parsed;
    }
    // Text such as "18px" does not parse and ends here as none. The cap comes before the scale, so
    // 500 at scale 1.5 gives 400 * 1.5 = 600.
    if (!size || !std::isfinite(*size) || *size <= 0) return std::nullopt;
    return std::min(*size, kMaxExplicitSize) * displayScale();
}

RichTextTextStyle MemoEditorStyles::attributeStyle(const QString &key, const core::Json &value) const
{
    if (key != u"size") return {};
    RichTextTextStyle out;
    out.size = scaledExplicitSize(value);
    return out;
}

std::optional<RichTextListMarker> MemoEditorStyles::leadingBuilder(const RichTextListMarkerContext &context) const
{
    // The scale comes straight from the table, so the exact comparison with 1.0 holds.
    if (displayScale() == 1.0) return std::nullopt;
    if (context.list != u"ordered" && context.list != u"bullet") return std::nullopt;
    const core::Json *size = context.firstRunAttributes.value(u"size");
    if (!size) return std::nullopt;
    const std::optional<double> scaled = scaledExplicitSize(*size);
    if (!scaled) return std::nullopt;
    QTextCharFormat format = context.textFormat;
    RichTextTextStyle{.size = scaled}.applyTo(format);
    RichTextListMarker marker;
    marker.text = context.numberText;
    marker.font = format.font();
    // A format without a foreground has no brush, and the colour of such a brush would be plain
    // black whatever the theme; the title colour is used then.
    marker.color = format.foreground().style() != Qt::NoBrush ? format.foreground().color() : ThemeUtil::titleColor();
    return marker;
}
