/*
 * Everything here starts from resolveGeometry, which turns a summary's index range into a bracket
 * extent by uniting the laid-out boxes of the covered subtrees. Painting, the summary bounds and
 * the label box all derive from that one result, so what is drawn and what is reported stay in
 * step. drawAllSummaries finds each parent and its depth with findNodeContext; other callers pass
 * the depth themselves, and it must be the real one because padding depends on it. No state is
 * kept, and a summary that cannot be resolved draws nothing and has no bounds.
 */
#include "mind_map_engine/rendering/summary_renderer.h"

#include "mind_map_engine/rendering/render_text.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>

namespace mind_map {

namespace {

// The widest label box, padding included; the text wraps within what the padding leaves.
constexpr double kSummaryLabelArea = 200;
constexpr double kSummaryHook = 10;
constexpr double kSummaryLabelGap = 20;
constexpr double kSummaryLabelSize = 16;
constexpr double kSummaryLineHeight = 16 * 1.2;

// Padding around a node's box by depth: none for the root, 10 on each side at depth 1, and the
// theme's horizontal gap with 6 above and below further down. A box 30 high becomes 50 high at
// depth 1 and 42 at depth 2.
QRectF summaryWrapperBounds(const QRectF &bounds, int depth, const ThemeVariables &v)
{
    if (depth == 0) return bounds;
    if (depth == 1) return bounds.adjusted(-10, -10, 10, 10);
    return bounds.adjusted(-v.nodeGapX, -6, v.nodeGapX, 6);
}

// Gives none only when the node itself has no layout. A descendant without one is left out
// together with its own subtree, and a collapsed node counts with its own box alone.
std::optional<QRectF> summarySubtreeBounds(const NodePtr &node, int depth, const LayoutResult &layouts,
                                           const ThemeVariables &v)
{
    const NodeLayout *layout = layouts.find(node->id);
    if (!layout) return std::nullopt;
    QRectF bounds = summaryWrapperBounds(layout->bounds(), depth, v);
    if (node->expanded)
        for (const NodePtr &child : node->children)
            if (const auto below = summarySubtreeBounds(child, depth + 1, layouts, v)) bounds = bounds.united(*below);
    return bounds;
}

// A vertical spine at the outer edge, with its ends curving back towards the nodes and a tick
// pointing away from them. With `right` at 300 the hooks start at 290, the spine stands at 300 and
// the tick ends at 310.
QPainterPath summaryBracketPath(const SummaryGeometry &g)
{
    // On the left the same shape, mirrored about x.
    const double x = g.isRightSide ? g.right : g.left;
    const double s = g.isRightSide ? 1 : -1;
    QPainterPath path(QPointF(x - s * kSummaryHook, g.top));
    path.cubicTo(QPointF(x - s * 5, g.top), QPointF(x, g.top + 5), QPointF(x, g.top + kSummaryHook));
    path.lineTo(x, g.bottom - kSummaryHook);
    path.cubicTo(QPointF(x, g.bottom - 5), QPointF(x - s * 5, g.bottom), QPointF(x - s * kSummaryHook, g.bottom));
    // A new subpath, so that no line joins the lower hook to the tick.
    path.moveTo(x, g.midY);
    path.lineTo(x + s * kSummaryHook, g.midY);
    return path;
}

RenderText summaryLabelText(const QString &text, const ThemeVariables &v)
{
    // The floor of 1 keeps the wrap width positive under a theme with very large padding. Padding
    // of 10 on both sides leaves 180.
    const double maxWidth = std::max(kSummaryLabelArea - v.topicPadding.left - v.topicPadding.right, 1.0);
    return RenderText(text, renderFont(kSummaryLabelSize, 400), maxWidth, kSummaryLineHeight);
}

// Centred on the bracket's middle and 20 away from the covered extent. On the left the width is
// subtracted too, so the box's right edge keeps the gap: `left` at 100 and a width of 80 put the
// box at 0.
QRectF summaryLabelBox(const SummaryGeometry &g, double textWidth, double textHeight, const ThemeVariables &v)
{
    const EdgeInsets &p = v.topicPadding;
    const double width = textWidth + p.left + p.right;
    const double height = textHeight + p.top + p.bottom;
    const double left = g.isRightSide ? g.right + kSummaryLabelGap : g.left - kSummaryLabelGap - width;
    return {left, g.midY - height / 2, width, height};
}

} // namespace

std::optional<std::pair<NodePtr, int>> SummaryRenderer::findNodeContext(const NodePtr &root, const QString &id)
{
    if (!root) return std::nullopt;
    // The stack holds pointers to the tree's own NodePtr objects, which saves copying them; the
    // tree must not change during the search.
    std::vector<std::pair<const NodePtr *, int>> stack{{&root, 0}};
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        if ((*node)->id == id) return std::pair{*node, depth};
        const auto &children = (*node)->children;
        // Pushed in reverse so that the first child is popped first. If an id occurs twice, the
        // first in document order wins.
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.emplace_back(&*it, depth + 1);
    }
    return std::nullopt;
}

std::optional<SummaryGeometry> SummaryRenderer::resolveGeometry(const SummaryData &summary, const NodePtr &parent,
                                                                const LayoutResult &layouts, int parentDepth,
                                                                bool parentIsNotRoot, const MindMapTheme &theme)
{
    if (!parent) return std::nullopt;
    const long long count = static_cast<long long>(parent->children.size());
    // Besides refusing bad ranges, this guarantees at least one rectangle for the front() and
    // back() calls below. A parent without children fails for any range.
    if (summary.startIndex < 0 || summary.startIndex > summary.endIndex || summary.endIndex >= count)
        return std::nullopt;
    const NodeLayout *parentLayout = layouts.find(parent->id);
    if (!parentLayout) return std::nullopt;
    const ThemeVariables &v = theme.variables();
    // The inset takes back some of the wrapper padding. A single leaf at depth 1 laid out from 100
    // to 140 is padded to 90 to 150, and the inset of 10 returns it to 100 to 140.
    const double inset = summary.startIndex == summary.endIndex ? 10 : 20;
    std::vector<QRectF> rects;
    for (long long i = summary.startIndex; i <= summary.endIndex; ++i) {
        const auto rect = summarySubtreeBounds(parent->children[static_cast<std::size_t>(i)], parentDepth + 1, layouts, v);
        if (!rect) return std::nullopt;
        rects.push_back(*rect);
    }
    SummaryGeometry g;
    // Top and bottom come from the first and last covered child, while left and right are the
    // extremes over the whole range, because a middle subtree may reach furthest sideways.
    g.top = rects.front().top() + inset;
    g.bottom = rects.back().bottom() - inset;
    g.left = rects.front().left();
    g.right = rects.front().right();
    for (const QRectF &rect : rects) {
        g.left = std::min(g.left, rect.left());
        g.right = std::max(g.right, rect.right());
    }
    if (!std::isfinite(g.left) || !std::isfinite(g.right)) return std::nullopt;
    // Moves the bracket down by 10 without changing its height.
    if (parentIsNotRoot) {
        g.top += 10;
        g.bottom += 10;
    }
    // Insets can use up the whole height: a leaf 8 high at depth 2 is padded to 20, and two insets
    // of 10 leave nothing. Written as a negation, the test also refuses NaN.
    if (!(g.bottom > g.top)) return std::nullopt;
    // Below the root the parent's own direction decides. Otherwise the side follows from where the
    // covered extent's centre lies relative to the parent's centre, and a tie goes left.
    if (parentIsNotRoot && parent->direction == LayoutDirection::left) g.isRightSide = false;
    else if (parentIsNotRoot && parent->direction == LayoutDirection::right) g.isRightSide = true;
    else g.isRightSide = (g.left + g.right) / 2 > parentLayout->bounds().center().x();
    g.midY = (g.top + g.bottom) / 2;
    return g;
}

void SummaryRenderer::drawSummary(QPainter &painter, const SummaryData &summary, const NodePtr &parent,
                                  const LayoutResult &layouts, const MindMapTheme &theme, bool isSelected,
                                  int parentDepth, bool parentIsNotRoot)
{
    const auto g = resolveGeometry(summary, parent, layouts, parentDepth, parentIsNotRoot, theme);
    if (!g) return;
    const ThemeVariables &v = theme.variables();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The bracket is an open path, which QPainter would fill if a brush were set.
    painter.setBrush(Qt::NoBrush);
    const QPainterPath bracket = summaryBracketPath(*g);
    // The halo is painted first and is 6 wide, so it shows 2 on either side of the line of 2 drawn
    // over it.
    if (isSelected) {
        painter.setPen(roundPen(argbColor(v.selectedColor, 0.45), 6));
        painter.drawPath(bracket);
    }
    const auto &style = summary.style;
    // An unset stroke falls back to the label colour and then to the theme; the label below does
    // the reverse, so setting either one colours both.
    const Argb stroke = style && style->stroke ? *style->stroke : style && style->labelColor ? *style->labelColor : v.color;
    painter.setPen(roundPen(argbColor(stroke), 2));
    painter.drawPath(bracket);
    if (summary.label && !summary.label->isEmpty()) {
        const Argb labelColour =
            style && style->labelColor ? *style->labelColor : style && style->stroke ? *style->stroke : v.color;
        const RenderText text = summaryLabelText(*summary.label, v);
        const QRectF box = summaryLabelBox(*g, text.width(), text.height(), v);
        if (isSelected) {
            QPainterPath rounded;
            rounded.addRoundedRect(box, 4, 4);
            painter.setPen(QPen(argbColor(v.selectedColor, 0.9), 1.5));
            painter.setBrush(argbColor(v.selectedColor, 0.12));
            painter.drawPath(rounded);
        }
        text.draw(painter, QPointF(box.left() + v.topicPadding.left, box.top() + v.topicPadding.top),
                  argbColor(labelColour));
    }
    painter.restore();
}

void SummaryRenderer::drawAllSummaries(QPainter &painter, const std::vector<SummaryData> &summaries,
                                       const NodePtr &root, const LayoutResult &layouts, const MindMapTheme &theme,
                                       const std::optional<QString> &selectedSummaryId)
{
    for (const SummaryData &summary : summaries) {
        // A summary whose parent is not in the tree is skipped and the rest are still drawn. The
        // depth found also tells whether the parent is the root, which has depth 0.
        const auto context = findNodeContext(root, summary.parentNodeId);
        if (!context) continue;
        const bool selected = selectedSummaryId && *selectedSummaryId == summary.id;
        drawSummary(painter, summary, context->first, layouts, theme, selected, context->second, context->second > 0);
    }
}

std::optional<QRectF> SummaryRenderer::getSummaryBounds(const SummaryData &summary, const NodePtr &parent,
                                                        const LayoutResult &layouts, int parentDepth,
                                                        bool parentIsNotRoot, const MindMapTheme &theme)
{
    const auto g = resolveGeometry(summary, parent, layouts, parentDepth, parentIsNotRoot, theme);
    if (!g) return std::nullopt;
    // Reaches 12 into the covered extent and 220 outwards, which equals the label gap of 20 plus
    // the label area of 200. With `right` at 300 it spans 288 to 520.
    if (g->isRightSide) return QRectF(QPointF(g->right - 12, g->top), QPointF(g->right + 220, g->bottom));
    return QRectF(QPointF(g->left - 220, g->top), QPointF(g->left + 12, g->bottom));
}

std::optional<QRectF> SummaryRenderer::getSummaryLabelBounds(const SummaryData &summary, const NodePtr &parent,
                                                             const LayoutResult &layouts, const MindMapTheme &theme,
                                                             const QString &text, int parentDepth,
                                                             bool parentIsNotRoot)
{
    const auto g = resolveGeometry(summary, parent, layouts, parentDepth, parentIsNotRoot, theme);
    if (!g) return std::nullopt;
    const ThemeVariables &v = theme.variables();
    // Empty text still gets a usable box, 64 wide and one line high before padding. The `text`
    // argument is measured, not the summary's stored label.
    if (text.isEmpty()) return summaryLabelBox(*g, 64, kSummaryLineHeight, v);
    const RenderText measured = summaryLabelText(text, v);
    return summaryLabelBox(*g, measured.width(), measured.height(), v);
}

} // namespace mind_map
