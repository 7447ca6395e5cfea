#pragma once

// The memo body's look for the author's display preferences: the rich-text component's
// style set with the display scale, line height, paragraph and letter spacing and the
// loaded font laid over it, the inline look of explicit font sizes, and list markers that
// follow a line's first explicit size. Applied when a document is built; nothing of it is
// ever written into a note's delta.
//
// Each preference is an index into a fixed table; "none" leaves the component's own value.
//   display scale   0.9, 1.0, 1.1, 1.25, 1.5   every font size of the body
//   line height     none, 1.3, 1.5, 1.8        multiple of the font size (body text)
//   paragraph gap   none, 0, 6, 12 px          space below blocks and lines
//   letter spacing  none, 0, 0.5, 1, 2 px      all text but code
//   side margins    0.6, 1.0, 1.6              MemoEditorPreferences::horizontalPadding
//   bottom padding  0.5, 1.0, 2.0

#include "core/json/json.h"
#include "pages/memo/memo_editor_preferences.h"
#include "richtext/rich_text_style_set.h"

#include <QString>

#include <optional>

class MemoEditorStyles {
public:
    // Explicit sizes are held to this before scaling, as the component holds them.
    static constexpr double kMaxExplicitSize = 400;

    MemoEditorStyles(MemoEditorPreferences preferences, std::optional<QString> fontFamily);

    const MemoEditorPreferences &preferences() const { return m_preferences; }
    const std::optional<QString> &fontFamily() const { return m_fontFamily; }

    // The table values of the preferences (an index outside its table reads as its default).
    double displayScale() const;
    std::optional<double> lineHeight() const;
    std::optional<double> paragraphSpacing() const;
    std::optional<double> letterSpacing() const;
    double bottomPaddingFactor() const;

    // The style set the editor uses: every slot of `base` that the preferences touch is
    // rewritten, the others are kept; the inline-size and list-marker hooks are set.
    RichTextStyleSet resolve(const RichTextStyleSet &base) const;
    // The extra inline look of one attribute: only "size" with a usable value changes
    // anything (its scaled size).
    RichTextTextStyle attributeStyle(const QString &key, const core::Json &value) const;
    // A number, or a text holding one, above 0 and finite, times the display scale; none
    // otherwise (the named sizes "small", "large" and "huge" included).
    std::optional<double> scaledExplicitSize(const core::Json &value) const;
    // A marker at the scaled size of the line's first explicit size; none (the component's
    // own marker) at scale 1.0, for other lines and without such a size.
    std::optional<RichTextListMarker> leadingBuilder(const RichTextListMarkerContext &context) const;

private:
    struct TextFlags {
        bool code = false;
        bool explicitLineHeight = false;
        bool heading = false;
    };
    struct BlockFlags {
        bool code = false;
        bool explicitLineHeight = false;
        bool heading = false;
        bool paragraph = false;
    };
    RichTextTextStyle text(const RichTextTextStyle &style, TextFlags flags) const;
    RichTextTextStyle sizeOnly(const RichTextTextStyle &style) const;
    std::optional<RichTextBlockStyle> block(const std::optional<RichTextBlockStyle> &style, BlockFlags flags) const;

    MemoEditorPreferences m_preferences;
    std::optional<QString> m_fontFamily;
};
