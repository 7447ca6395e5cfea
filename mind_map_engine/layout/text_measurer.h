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
// text that comes near its width limit take the full text layout. What is learnt of a
// font (advances, pair kernings, probe results) is kept per thread and shared by every
// measurer, as the toolkit keeps its glyph caches: a new layout engine does not learn the
// fonts again. It is also offered to every other thread, so a map laid out once on a
// worker (as one being opened is) leaves the UI thread's layout nothing to shape.
class QtTextMeasurer : public TextMeasurer {
public:
    TextBlock measure(const QString &text, const MeasureFont &font, double maxWidth) const override;

    // The full text layout, with no shortcut: what `measure` must always agree with.
    static TextBlock layoutText(const QString &text, const MeasureFont &font, double maxWidth);
    // Forgets what every thread has learnt of fonts (a first layout in a new process).
    static void forgetFonts();
    // How many times this thread has run the toolkit's text layout for a measure.
    static int textLayoutsOnThisThread();

private:
    struct Caches;
    static Caches &threadCaches();
};

} // namespace mind_map
