#pragma once

// One node inside the rectangle the layout gave it: box, selection ring, images, topic
// (with the in-place edit selection and composing underline), icons, link mark, tags,
// binding badge and expand indicator; and where its small clickable parts lie.

#include "mind_map_engine/layout/layout_engine.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QRectF>

#include <optional>
#include <vector>

class QPainter;

namespace mind_map {

// Decoded node images by URL, exactly as stored in the document.
using NodeImages = QHash<QString, QImage>;

// A range of text positions (an edit selection or a composing range).
struct TextRange {
    int start = 0;
    int end = 0;
    bool operator==(const TextRange &) const = default;
};

// The complete look of a topic's text, the same for the drawn and the edited topic.
struct TopicTextStyle {
    QColor color;
    double fontSize = 14;
    int fontWeight = 400;
    std::optional<QString> fontFamily;
    TextDecoration decoration = TextDecoration::none;

    QFont font() const;
};

struct ImageFlow {
    std::vector<QRectF> rects; // relative to the content origin, in image order
    double height = 0;         // with the 8 below the last row; 0 without images
};

// Where a node's topic text stands and how wide it wraps, as the renderer lays it out.
struct TopicTextFrame {
    TopicTextStyle style;
    QPointF origin;          // canvas coordinates of the text's top left
    double wrapWidth = 0;
    double availableWidth = 0; // the content width inside the padding
    EdgeInsets padding;
};

class NodeRenderer {
public:
    static TopicTextFrame topicTextFrame(const NodeData &node, const NodeLayout &layout, const MindMapTheme &theme,
                                         int depth);

    static void drawNode(QPainter &painter, const NodeData &node, const NodeLayout &layout, const MindMapTheme &theme,
                         bool isSelected, int depth, double opacity, const NodeImages &nodeImages,
                         std::optional<bool> isLeftSide, bool showExpandedIndicator, bool showCollapsedIndicator,
                         std::optional<TextRange> composingRange = {}, std::optional<TextRange> selection = {},
                         std::optional<QColor> selectionColor = {});

    static TopicTextStyle resolveTopicTextStyle(const NodeData &node, const MindMapTheme &theme, int depth);

    // The 18 × 18 square on the expand indicator; none without children or at depth 0.
    static std::optional<QRectF> getExpandIndicatorBounds(const NodeData &node, const NodeLayout &layout,
                                                          const MindMapTheme &theme, int depth,
                                                          std::optional<bool> isLeftSide);
    static std::optional<QRectF> getHyperlinkIndicatorBounds(const NodeData &node, const NodeLayout &layout, int depth,
                                                             std::optional<bool> isLeftSide);
    static std::optional<QRectF> getBindingBadgeBounds(const NodeData &node, const NodeLayout &layout,
                                                       const MindMapTheme &theme, int depth);

    static ImageFlow layoutImages(const std::vector<ImageData> &images, double maxWidth);
    // Clamped to 0..length; none when empty, negative or reversed after clamping.
    static std::optional<std::pair<int, int>> normalizedTextRange(std::optional<TextRange> range, int length);
    static EdgeInsets contentPadding(int depth, const ThemeVariables &variables);
    // The text on a collapsed node's indicator: the child count, "99+" from 100.
    static QString collapsedCountText(std::size_t children);
};

} // namespace mind_map
