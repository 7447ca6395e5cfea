#pragma once

// How the layout measures text: an injected seam, so tests can use a fixed-advance
// measurer and the application the UI toolkit's text layout.

#include <QString>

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
};

class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // The text laid out left to right, wrapped at `maxWidth` (every break opportunity
    // used when it is 0).
    virtual TextBlock measure(const QString &text, const MeasureFont &font, double maxWidth) const = 0;
};

// The UI toolkit's text layout (QTextLayout with the application's fonts).
class QtTextMeasurer : public TextMeasurer {
public:
    TextBlock measure(const QString &text, const MeasureFont &font, double maxWidth) const override;
};

} // namespace mind_map
