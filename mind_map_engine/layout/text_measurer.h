#pragma once

// How the layout measures text: an injected seam, so tests can use a fixed-advance
// measurer and the application the UI toolkit's text layout.

#include <QString>

#include <memory>
#include <optional>

namespace mind_map {

struct MeasureFont {
    std::optional<QString> family; // none: the default font
    double size = 14;
    int weight = 400;
};

struct TextBlock {
    double width = 0;         // widest line
    double lastLineWidth = 0;
    double lastLineHeight = 0;
    double height = 0;        // all lines

    bool operator==(const TextBlock &) const = default;
};

class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // The text laid out left to right, wrapped at `maxWidth` (every break opportunity
    // used when it is 0).
    virtual TextBlock measure(const QString &text, const MeasureFont &font, double maxWidth) const = 0;
};

// The UI toolkit's text layout (QTextLayout with the application's fonts).
//
// Shaping every topic is most of a layout's cost, so a one-line text made only of
// characters whose advance does not depend on their neighbours (ideographs, kana, CJK
// and full-width punctuation, digits) is summed from advances learnt one character at a
// time; a font whose probe texts do not add up exactly, any other character, and any
// text that comes near its width limit take the full text layout. Not thread-safe: the
// caches are the measurer's own, so use one measurer per thread. The default font is
// the application font when a font is first used.
class QtTextMeasurer : public TextMeasurer {
public:
    QtTextMeasurer();
    ~QtTextMeasurer() override;

    TextBlock measure(const QString &text, const MeasureFont &font, double maxWidth) const override;

    // The full text layout, with no shortcut: what `measure` must always agree with.
    static TextBlock layoutText(const QString &text, const MeasureFont &font, double maxWidth);

private:
    struct Caches;
    std::unique_ptr<Caches> m_caches;
};

} // namespace mind_map
