/*
 * Gives each visible node of a tree a size and a top-left position, with the root at (0, 0) and
 * the left side at negative x. It runs in two passes: subtreeHeight works out how much vertical
 * room each branch needs, then placeChildren stacks the branches beside their parents using those
 * heights. Both passes take node sizes from the same cached measurement, so they must ask with the
 * same depth and width limits. Children of a collapsed node take no room and get no entry in the
 * result.
 */
#include "mind_map_engine/layout/layout_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mind_map {

namespace {

constexpr double kUnboundedWidth = 1e9;
constexpr double kTagRowHeight = 21.6;
constexpr double kBindingBadgeHeight = 24;
// Going over this count empties the whole cache at the next measurement; single entries are not
// evicted.
constexpr std::size_t kMaxCachedSizes = 200'000;

bool isUsableSize(const std::optional<double> &value)
{
    // Guards the optional style sizes, so that a missing, infinite, NaN, zero or negative value
    // falls back to the default.
    return value && std::isfinite(*value) && *value > 0;
}

// An image size that cannot be drawn counts as the default 100.
double layoutImageSide(double value)
{
    return std::isfinite(value) && value > 0 ? value : 100;
}

// The root and the first level have fixed padding; the theme's topic padding applies from depth 2
// on.
EdgeInsets layoutPaddingFor(int depth, const ThemeVariables &variables)
{
    if (depth == 0) return {30, 10, 30, 10};
    if (depth == 1) return {25, 8, 25, 8};
    return variables.topicPadding;
}

// Starts from defaults for the depth, which the node's own style then overrides. An unusable font
// size in the style leaves the default in place, for example 16 at depth 1.
MeasureFont layoutFontFor(const NodeData &node, int depth)
{
    MeasureFont font;
    font.size = depth == 0 ? 25 : depth == 1 ? 16 : 14;
    font.weight = depth == 0 ? 700 : 400;
    if (node.style) {
        if (isUsableSize(node.style->fontSize)) font.size = *node.style->fontSize;
        if (node.style->fontWeight) font.weight = *node.style->fontWeight;
        font.family = node.style->fontFamily;
    }
    return font;
}

} // namespace

std::size_t NodeLayout::hash() const
{
    std::size_t seed = hashReal(position.x());
    hashCombine(seed, hashReal(position.y()));
    hashCombine(seed, hashReal(size.width()));
    hashCombine(seed, hashReal(size.height()));
    return seed;
}

QString NodeLayout::toString() const
{
    return QStringLiteral("NodeLayout(position: Offset(%1, %2), size: Size(%3, %4))")
        .arg(position.x(), 0, 'f', 1)
        .arg(position.y(), 0, 'f', 1)
        .arg(size.width(), 0, 'f', 1)
        .arg(size.height(), 0, 'f', 1);
}

void LayoutResult::insert(const QString &id, const NodeLayout &layout)
{
    // m_index maps an id to its place in m_entries, which keeps the order of insertion. Both must
    // grow together, and the place is read before the entry is appended.
    const auto it = m_index.constFind(id);
    if (it != m_index.constEnd()) {
        m_entries[*it].second = layout; // a duplicate id keeps its first place
        return;
    }
    m_index.insert(id, m_entries.size());
    m_entries.emplace_back(id, layout);
}

const NodeLayout *LayoutResult::find(const QString &id) const
{
    const auto it = m_index.constFind(id);
    // Null means the id was not laid out, as for a node below a collapsed one.
    return it == m_index.constEnd() ? nullptr : &m_entries[*it].second;
}

std::size_t LayoutEngine::CacheKeyHash::operator()(const CacheKey &k) const
{
    std::size_t seed = std::hash<const void *>{}(k.node);
    hashCombine(seed, std::hash<int>{}(k.depth));
    hashCombine(seed, hashReal(k.limit));
    return seed;
}

// A measurer passed in is not owned and must outlive the engine. Without one the engine creates
// its own, and m_ownMeasurer has to be declared before m_measurer because the second is
// initialised from the first.
LayoutEngine::LayoutEngine(const TextMeasurer *measurer)
    : m_ownMeasurer(measurer ? nullptr : std::make_unique<QtTextMeasurer>()),
      m_measurer(measurer ? measurer : m_ownMeasurer.get())
{
}

void LayoutEngine::clearCache()
{
    m_cache.clear();
}

QSizeF LayoutEngine::measureNodeSize(const NodePtr &node, const MindMapTheme &theme, int depth,
                                     std::optional<double> maxWidthOverride)
{
    // The cache holds sizes for one theme at a time. The theme is not part of the key, so a
    // changed hash has to empty the cache before the lookup.
    const std::size_t themeHash = theme.variables().hash();
    if (themeHash != m_cacheTheme || m_cache.size() > kMaxCachedSizes) {
        m_cache.clear();
        m_cacheTheme = themeHash;
    }
    // A limit that is not a number counts as none.
    const double limit = maxWidthOverride && !std::isnan(*maxWidthOverride) ? *maxWidthOverride : -1;
    // In the key -1 stands for no limit, while 0 is a real limit. NaN must not get in here, as it
    // never equals itself and its entry would never be found. The node is identified by address,
    // so a node changed in place still matches its old size until clearCache is called.
    const CacheKey key{node.get(), depth, limit};
    const auto it = m_cache.find(key);
    if (it != m_cache.end()) return it->second.size;
    const QSizeF size = measureUncached(*node, theme.variables(), depth,
                                        limit < 0 ? std::nullopt : std::optional<double>(limit));
    // The node is stored beside its size because the key holds nothing but its address.
    m_cache.emplace(key, CacheEntry{node, size});
    return size;
}

// Text, images, tags and badge are stacked, so the width comes from the widest part and the height
// from the sum of all parts, plus padding. The icons share the last text line when they fit.
QSizeF LayoutEngine::measureUncached(const NodeData &node, const ThemeVariables &variables, int depth,
                                     std::optional<double> maxWidthOverride) const
{
    const EdgeInsets padding = layoutPaddingFor(depth, variables);
    const MeasureFont font = layoutFontFor(node, depth);

    // The default limit grows with the font: size 14 allows 490. An override can only narrow it,
    // so 300 is used as it is and 600 still gives 490.
    double maxWidth = font.size * 35;
    if (maxWidthOverride) maxWidth = std::min(maxWidth, std::max(*maxWidthOverride, 0.0));
    double contentLimit = std::max(maxWidth - padding.left - padding.right, 0.0);
    std::optional<double> fixedWidth;
    if (node.style && isUsableSize(node.style->width)) {
        // A width set in the style is still held to the limit, and the text then wraps to what the
        // padding leaves of it.
        fixedWidth = std::max(std::min(*node.style->width, maxWidth), 0.0);
        contentLimit = std::max(*fixedWidth - padding.horizontal(), 0.0);
    }

    const TextBlock text = m_measurer->measure(node.topic, font, contentLimit);
    double textWidth = text.width;
    double textHeight = text.height;

    if (!node.icons.empty()) {
        QString joined;
        for (const QString &icon : node.icons) joined += icon;
        const double iconsWidth = m_measurer->measure(joined, font, kUnboundedWidth).width + 5;
        // With a limit of 200 and icons 65 wide, a last line of 100 leaves room for them, but one
        // of 150 does not, and the icons then add another line of the same height.
        if (text.lastLineWidth + iconsWidth > contentLimit) {
            textWidth = std::max(textWidth, std::min(iconsWidth, contentLimit));
            textHeight += text.lastLineHeight;
        } else {
            textWidth = std::max(textWidth, text.lastLineWidth + iconsWidth);
        }
    }

    double tagWidth = 0;
    int tagRows = 0;
    if (!node.tags.empty()) {
        double row = 0;
        bool rowEmpty = true;
        for (const TagData &tag : node.tags) {
            MeasureFont tagFont;
            tagFont.size = 12;
            if (tag.style) {
                if (isUsableSize(tag.style->fontSize)) tagFont.size = *tag.style->fontSize;
                if (tag.style->fontWeight) tagFont.weight = *tag.style->fontWeight;
                tagFont.family = tag.style->fontFamily;
            }
            // 8 widens the tag itself and 4 is the gap after it; the gap of the last tag in a row
            // is taken off again by row - 4.
            const double width = m_measurer->measure(tag.text, tagFont, kUnboundedWidth).width + 8 + 4;
            // A tag wraps only if the row already holds one, so a tag wider than the limit still
            // gets a row. With three tags of 62 and a limit of 150, two fill the first row (120
            // without the last gap) and the third starts a second.
            if (!rowEmpty && row + width > contentLimit) {
                tagWidth = std::max(tagWidth, row - 4);
                row = 0;
                rowEmpty = true;
            }
            if (rowEmpty) ++tagRows;
            row += width;
            rowEmpty = false;
        }
        tagWidth = std::max(tagWidth, row - 4);
        if (contentLimit > 0) tagWidth = std::min(tagWidth, contentLimit);
    }

    double imageWidth = 0;
    double imageHeight = 0;
    const std::vector<ImageData> images = node.effectiveImages();
    if (!images.empty()) {
        double row = 0;
        double rowHeight = 0;
        bool rowEmpty = true;
        for (const ImageData &image : images) {
            const double w = layoutImageSide(image.width);
            const double h = layoutImageSide(image.height);
            // Wraps like the tags, but a content limit of 0 keeps all images in one row, where
            // tags would take a row each. Three images of 100 by 80 with a limit of 220 make two
            // rows, 208 wide and 2 * (80 + 8) = 176 high.
            if (contentLimit > 0 && !rowEmpty && row + w > contentLimit) {
                imageWidth = std::max(imageWidth, row - 8);
                imageHeight += rowHeight + 8;
                row = rowHeight = 0;
                rowEmpty = true;
            }
            row += w + 8;
            rowHeight = std::max(rowHeight, h);
            rowEmpty = false;
        }
        imageWidth = std::max(imageWidth, row - 8);
        // The last row also gets the 8 below it, which separates the images from what follows.
        imageHeight += rowHeight + 8;
    }

    double badgeWidth = 0;
    if (node.binding) {
        MeasureFont badgeFont;
        badgeFont.size = 11;
        badgeFont.weight = 500;
        // Only the width depends on the label; the height added for a badge is fixed.
        badgeWidth = m_measurer->measure(node.binding->displayLabel(), badgeFont, kUnboundedWidth).width + 14;
    }

    double content = std::max({textWidth, tagWidth, imageWidth, badgeWidth});
    // A limit of 0 means there is no room left for content, and the cut is then left to maxWidth
    // below.
    if (contentLimit > 0) content = std::min(content, contentLimit);
    double width = content + padding.horizontal();
    if (maxWidth > 0) width = std::min(width, maxWidth);
    // A fixed width wins in both directions, so the node does not shrink to narrow content.
    if (fixedWidth) width = *fixedWidth;
    const double height = textHeight + imageHeight + tagRows * kTagRowHeight
        + (node.binding ? kBindingBadgeHeight : 0) + padding.vertical();
    return {width, height};
}

QSizeF LayoutEngine::sizeOf(const NodePtr &node, int depth, const MindMapTheme &theme,
                            const QHash<QString, double> &limits)
{
    // Limits are looked up by node id; a node without an entry is held only by the default limit.
    const auto limit = limits.constFind(node->id);
    return measureNodeSize(node, theme, depth,
                           limit == limits.constEnd() ? std::nullopt : std::optional<double>(*limit));
}

// Returns the height of the band a branch occupies: the larger of the node itself and its stacked
// children. A node 40 high with three children of 30 and a gap of 20 needs 3 * 30 + 2 * 20 = 130.
// Every visited node is recorded in heights for placeChildren to read.
double LayoutEngine::subtreeHeight(const NodePtr &node, int depth, const MindMapTheme &theme,
                                   const QHash<QString, double> &limits,
                                   std::unordered_map<const NodeData *, double> &heights)
{
    const double own = sizeOf(node, depth, theme, limits).height();
    double height = own;
    if (!node->children.empty() && node->expanded) {
        const ThemeVariables &v = theme.variables();
        // Must be the same gap that placeChildren uses for these children, or neighbouring
        // branches would overlap or drift apart.
        const double gap = depth == 0 ? v.mainGapY : v.nodeGapY + 12;
        double sum = 0;
        for (const NodePtr &child : node->children) sum += subtreeHeight(child, depth + 1, theme, limits, heights);
        sum += (static_cast<double>(node->children.size()) - 1) * gap;
        height = std::max(own, sum);
    }
    heights[node.get()] = height;
    return height;
}

// Places one group beside its parent and then goes down into each expanded child. The heights of
// the whole group must already be recorded, since a missing one would be read as 0.
void LayoutEngine::placeChildren(const NodePtr &parent, const QRectF &parentBox, const std::vector<NodePtr> &group,
                                 bool left, int childDepth, const MindMapTheme &theme,
                                 const QHash<QString, double> &limits,
                                 std::unordered_map<const NodeData *, double> &heights, LayoutResult &result)
{
    Q_UNUSED(parent);
    if (group.empty()) return;
    const ThemeVariables &v = theme.variables();
    const bool firstLevel = childDepth == 1;
    const double gapX = firstLevel ? v.mainGapX : 2 * v.nodeGapX;
    const double gapY = firstLevel ? v.mainGapY : v.nodeGapY + 12;
    double total = (static_cast<double>(group.size()) - 1) * gapY;
    for (const NodePtr &child : group) total += heights[child.get()];
    // The stack is centred on the middle of the parent. For a parent at y 0 with height 40 and two
    // bands of 30 with a gap of 20, the total is 80, so the bands start at -20 and 30.
    double y = parentBox.y() + parentBox.height() / 2 - total / 2;
    for (const NodePtr &child : group) {
        const QSizeF size = sizeOf(child, childDepth, theme, limits);
        const double band = heights[child.get()];
        // On the left, x depends on the child's own width, so siblings line up on their right
        // edges; on the right they line up on their left edges.
        const double x = left ? parentBox.x() - gapX - size.width() : parentBox.x() + parentBox.width() + gapX;
        // The box is centred in its band: a node 40 high in a band of 130 starts 45 below the top
        // of the band.
        const QRectF box(QPointF(x, y + (band - size.height()) / 2), size);
        result.insert(child->id, {box.topLeft(), size});
        if (!child->children.empty() && child->expanded)
            placeChildren(child, box, child->children, left, childDepth + 1, theme, limits, heights, result);
        // Moves on by the band, not the box, to leave room for the child's own descendants.
        y += band + gapY;
    }
}

LayoutResult LayoutEngine::calculateLayout(const NodePtr &root, const MindMapTheme &theme, LayoutDirection direction,
                                           const QHash<QString, double> &maxNodeWidths)
{
    LayoutResult result;
    // A null root gives an empty result.
    if (!root) return result;
    std::unordered_map<const NodeData *, double> heights;
    // Has to run before any placing, because it fills the heights placeChildren reads.
    subtreeHeight(root, 0, theme, maxNodeWidths, heights);
    const QSizeF rootSize = sizeOf(root, 0, theme, maxNodeWidths);
    result.insert(root->id, {QPointF(0, 0), rootSize});
    if (root->children.empty() || !root->expanded) return result;

    std::vector<NodePtr> leftGroup;
    std::vector<NodePtr> rightGroup;
    // A left or right layout overrides what the children ask for. Otherwise a child's own
    // direction decides, and a child without one joins the smaller group, or the right one on a
    // tie. Five children without a direction go right, left, right, left, right.
    for (const NodePtr &child : root->children) {
        if (direction == LayoutDirection::left) leftGroup.push_back(child);
        else if (direction == LayoutDirection::right) rightGroup.push_back(child);
        else if (child->direction == LayoutDirection::left) leftGroup.push_back(child);
        else if (child->direction == LayoutDirection::right) rightGroup.push_back(child);
        else if (rightGroup.size() > leftGroup.size()) leftGroup.push_back(child);
        else rightGroup.push_back(child);
    }
    const QRectF rootBox(QPointF(0, 0), rootSize);
    // Each group is centred on the root by itself, so the two sides may differ in height.
    placeChildren(root, rootBox, leftGroup, true, 1, theme, maxNodeWidths, heights, result);
    placeChildren(root, rootBox, rightGroup, false, 1, theme, maxNodeWidths, heights, result);
    return result;
}

} // namespace mind_map
