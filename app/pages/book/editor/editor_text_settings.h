#pragma once

// What the chapter text field and its pane take of the editor configuration, as a plain
// value: the editor page fills it from the configuration controller and hands it to
// each pane. The defaults are those a first start stores.

#include "pages/book/editor/rich_text_annotation.h" // EditorTextStyle

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

#include <optional>

// The caret: colour, stroke width, height as a factor of the line, corner radius and
// blinking.
struct EditorCaretSettings {
    enum class Blink { system, fade, step };

    QColor color = QColor::fromRgba(0xFF0099FF); // the system caret colour: the theme's primary
    qreal width = 2.0;
    qreal heightScale = 1.0;     // 1.0: the full line
    std::optional<qreal> radius; // none: square ends, as the platform draws them
    Blink blink = Blink::system;

    bool operator==(const EditorCaretSettings &) const = default;
};

struct EditorTextSettings {
    // The fixed value tables.
    static const QList<int> &emptyRowCountList(); // -1, 0, 1, 2, 3

    int fontSizeIndex = 6;   // font size = index + 11 logical pixels
    int rowSpacingIndex = 8; // line height factor 1.0 + index / 10
    int wordSpacingIndex = 1; // letter spacing 1.0 + index / 10 logical pixels
    bool isChapterFontBold = false;
    QColor fontColor = QColor::fromRgba(0xFF252A38);
    QString fontFamily; // empty: the default face

    bool isFormatIntent = true;
    int emptyRowCountIndex = 0; // -1: keep line breaks as typed
    bool isCompletePunctuation = false;
    bool isFormatRemoveSpace = false;

    int horizontalMarginIndex = 0;
    int bottomMarginIndex = 0;
    bool isAdaptiveEditorScroll = true;

    int characterHighlightModeIndex = 1; // 0 off, 1 text colour, 2 light background, 3 underline
    QColor chromeBrandTextColor = QColor::fromRgba(0xFF0099FF);
    QColor selectionColor = QColor::fromRgba(0x4D0099FF);

    EditorCaretSettings caret;
    // The platform asks for no animations: the caret does not fade.
    bool disableAnimations = false;

    bool operator==(const EditorTextSettings &) const = default;

    // Indexes outside their table are brought into range here, so a stored value that a
    // newer or older program wrote can never index past a table.
    int fontPixelSize() const;
    qreal lineHeightFactor() const;
    qreal lineHeight() const { return fontPixelSize() * lineHeightFactor(); }
    qreal letterSpacing() const;
    int emptyRowCount() const;
    int fontWeight() const { return isChapterFontBold ? 600 : 400; }
    // Each side's padding of the body: 10 × value + 20, at most (width − 160) / 2, not
    // below 0.
    qreal horizontalPadding(qreal width) const;
    // Free space below the text: value % of the visible height + 20.
    qreal bottomPadding(qreal visibleHeight) const;

    QFont contentFont() const;
    // The chapter title above the body: the body's family, bold in its own bold face.
    QFont titleFont(int pixelSize) const;
    // The base style of the body's runs.
    EditorTextStyle contentStyle() const;
};
