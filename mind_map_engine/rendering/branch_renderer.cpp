#include "mind_map_engine/rendering/branch_renderer.h"

#include "mind_map_engine/rendering/render_text.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace mind_map {

namespace {

QRectF branchVirtualBounds(const QRectF &bounds, const ThemeVariables &v)
{
    return bounds.adjusted(-v.nodeGapX, -6, v.nodeGapX, 6);
}

QColor branchStrokeColour(const MindMapTheme &theme, int branchIndex, std::optional<Argb> branchColor, double opacity)
{
    QColor colour = argbColor(BranchRenderer::branchColour(theme, branchIndex, branchColor));
    const double clamped = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
    colour.setAlphaF(static_cast<float>(colour.alphaF() * clamped));
    return colour;
}

// Who a shared input was when a geometry was made. The weak pointer keeps the object's
// control block alive, so a later object at the same address is never taken for it.
template <class T>
struct BranchInputIdentity {
    std::weak_ptr<const T> owner;
    const T *object = nullptr;

    BranchInputIdentity() = default;
    explicit BranchInputIdentity(const std::shared_ptr<const T> &held) : owner(held), object(held.get()) {}
    bool is(const std::shared_ptr<const T> &held) const
    {
        return object == held.get() && !owner.owner_before(held) && !held.owner_before(owner);
    }
};

// The part of the world transform a geometry is stroked in: all of it but the
// translation, or all of it for a perspective one.
QTransform branchStrokeSpace(const QTransform &world)
{
    if (world.type() == QTransform::TxProject) return world;
    return QTransform(world.m11(), world.m12(), world.m21(), world.m22(), 0, 0);
}

} // namespace

// Branches flattened into lines, moved by an offset, gathered by colour: one call of plain
// segments, which the raster engine draws far faster than a stroked curve, and round ends
// as dots, left out where the line is too thin for a cap to show. With a cull rectangle,
// only the segments and ends that reach into it.
struct BranchLines {
    QList<QLineF> segments;
    QPolygonF ends;

    void add(const std::vector<QPolygonF> &lines, QPointF offset, const std::optional<QRectF> &cull)
    {
        for (const QPolygonF &flat : lines) {
            for (qsizetype i = 0; i + 1 < flat.size(); ++i) {
                const QLineF segment(flat[i] + offset, flat[i + 1] + offset);
                // A branch from the root to a far main node can run thousands of units out
                // of the view: only the segments that cross it are drawn.
                if (!cull
                    || cull->intersects(QRectF(segment.p1(), segment.p2()).normalized().adjusted(-1, -1, 1, 1)))
                    segments.append(segment);
            }
            if (!flat.isEmpty()) {
                if (!cull || cull->contains(flat.front() + offset)) ends << flat.front() + offset;
                if (!cull || cull->contains(flat.back() + offset)) ends << flat.back() + offset;
            }
        }
    }

    void draw(QPainter &painter, const QColor &colour, double width) const
    {
        if (segments.isEmpty() && ends.isEmpty()) return;
        QPen pen(colour, width);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLines(segments);
        if (width < 1.5) return;
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        for (const QPointF &end : ends) painter.drawEllipse(end, width / 2, width / 2);
    }
};

// One drawing's branches. Each branch's curve is built up front and flattened at the
// frame's scale the first time it is in view. A kept geometry also draws each small branch
// once into a picture (many to a page) at the frame's scale and sub-pixel offset and copies
// it on every frame after, so a repaint for a hover, a selection or a caret, or a pan by
// whole pixels, draws no line; a branch too large for a picture (one from the root to a
// far main node), and every branch of a one-off drawing, is drawn line by line; so is every
// branch while a zoom is under way (each frame at a new scale) or drawings replace one
// another on every frame, until one has lasted a frame. An unchanged view repaints to the
// same pixels from its second frame on, and from its first after a single change.
struct BranchGeometry {
    struct Branch {
        QRectF extent; // canvas coordinates
        int colour = 0;
        QPainterPath curve;           // canvas coordinates
        std::vector<QPolygonF> lines; // stroke space
        bool flattened = false;
        QRectF reach;     // stroke space: the lines and their width
        int page = -1;    // where its picture is, if it has one
        // Its part of the page: an image over the page's pixels, not a copy (the raster
        // engine copies a whole image faster than a part of a larger one).
        QImage picture;
        QPoint pictureAt; // where the picture's top left goes, less the whole part of the translation
    };

    // What it was made from (kept geometries only).
    BranchInputIdentity<NodeData> root;
    BranchInputIdentity<LayoutResult> layouts;
    BranchInputIdentity<QHash<QString, double>> opacities;
    std::optional<MindMapTheme> theme;
    int branchIndex = 0;
    int depth = 0;

    QTransform strokeSpace;
    double width = 2;            // two units on the canvas under the frame's scale
    std::vector<QColor> colours; // in the order first met over the whole tree
    std::vector<Branch> branches;

    bool keepPictures = false;
    std::vector<QImage> pages;
    std::vector<QImage> sparePages;
    QPointF picturePhase; // the sub-pixel part of the translation the pictures were drawn at
    double pictureRatio = 0;
    qint64 picturePixels = 0;
    int drawsAtScale = 0;
    bool zooming = false; // the scale before this one lasted a frame, or the drawing before this one did

    BranchGeometry(const NodePtr &node, const LayoutResult &nodeLayouts, const MindMapTheme &mapTheme,
                   int firstIndex, const QHash<QString, double> &nodeOpacities, int firstDepth,
                   const QTransform &world, const std::optional<QRectF> &within);

    // Whether the curves are those of this drawing, at whatever scale.
    bool madeFrom(const NodePtr &node, const std::shared_ptr<const LayoutResult> &nodeLayouts,
                  const MindMapTheme &mapTheme, int firstIndex,
                  const std::shared_ptr<const QHash<QString, double>> &nodeOpacities, int firstDepth) const
    {
        return root.is(node) && layouts.is(nodeLayouts) && opacities.is(nodeOpacities) && branchIndex == firstIndex
            && depth == firstDepth && theme && *theme == mapTheme;
    }

    // Takes the scale of `world`: what was flattened or pictured at another is let go.
    void rescale(const QTransform &world)
    {
        const QTransform space = branchStrokeSpace(world);
        if (space == strokeSpace) return;
        strokeSpace = space;
        width = 2 * std::sqrt(std::abs(strokeSpace.determinant()));
        // A scale that lasted one frame is a zoom under way: pictures wait until it rests.
        zooming = drawsAtScale <= 1;
        drawsAtScale = 0;
        for (Branch &branch : branches) {
            branch.lines.clear();
            branch.flattened = false;
        }
        dropPictures();
    }

    void dropPictures()
    {
        for (Branch &branch : branches) {
            branch.page = -1;
            branch.picture = QImage();
        }
        for (QImage &page : pages)
            if (sparePages.size() < 2) sparePages.push_back(std::move(page));
        pages.clear();
        picturePixels = 0;
    }

    void flatten(Branch &branch) const
    {
        branch.flattened = true;
        const QList<QPolygonF> polygons = branch.curve.toSubpathPolygons(strokeSpace);
        branch.lines.assign(polygons.begin(), polygons.end());
        QRectF bounds;
        for (const QPolygonF &line : branch.lines) bounds |= line.boundingRect();
        branch.reach = bounds.adjusted(-width / 2 - 2, -width / 2 - 2, width / 2 + 2, width / 2 + 2);
    }

    // Draws the branches onto pages, in rows, each at the sub-pixel offset the frame puts it
    // at. Pages are of one size, and those let go are filled again rather than made anew.
    void makePictures(std::vector<Branch *> wanted, double ratio)
    {
        const QSize pageSize(1024, 512); // logical units
        // Tallest first, so that a row holds pictures of about its height.
        std::stable_sort(wanted.begin(), wanted.end(),
                         [](const Branch *a, const Branch *b) { return a->reach.height() > b->reach.height(); });
        QPainter onPage;
        int x = 0, y = 0, rowHeight = 0;
        for (Branch *branch : wanted) {
            const QRect at = branch->reach.translated(picturePhase).toAlignedRect();
            if (at.width() > pageSize.width() || at.height() > pageSize.height()) continue; // drawn line by line
            if (x + at.width() > pageSize.width()) {
                x = 0;
                y += rowHeight + 1;
                rowHeight = 0;
            }
            if (!onPage.isActive() || y + at.height() > pageSize.height()) {
                if (onPage.isActive()) onPage.end();
                QImage page;
                if (!sparePages.empty()) {
                    page = std::move(sparePages.back());
                    sparePages.pop_back();
                }
                if (page.size() != pageSize * ratio) {
                    page = QImage(pageSize * ratio, QImage::Format_ARGB32_Premultiplied);
                    if (page.isNull()) return; // out of memory: the rest are drawn line by line
                }
                page.setDevicePixelRatio(ratio);
                page.fill(Qt::transparent);
                picturePixels += qint64(page.width()) * page.height();
                pages.push_back(std::move(page));
                onPage.begin(&pages.back());
                onPage.setRenderHint(QPainter::Antialiasing);
                x = 0;
                y = 0;
                rowHeight = 0;
            }
            const QImage &page = pages.back();
            branch->pictureAt = at.topLeft();
            branch->picture = QImage(page.constBits() + qsizetype(y * ratio) * page.bytesPerLine()
                                         + qsizetype(x * ratio) * 4,
                                     int(at.width() * ratio), int(at.height() * ratio), page.bytesPerLine(),
                                     page.format());
            branch->picture.setDevicePixelRatio(ratio);
            branch->page = static_cast<int>(pages.size()) - 1;
            x += at.width() + 1;
            rowHeight = std::max(rowHeight, at.height());
            BranchLines lines;
            lines.add(branch->lines, picturePhase - QPointF(at.topLeft()) + QPointF(x - at.width() - 1, y),
                      std::nullopt);
            lines.draw(onPage, colours[static_cast<std::size_t>(branch->colour)], width);
        }
        if (onPage.isActive()) onPage.end();
    }

    void draw(QPainter &painter, const std::optional<QRectF> &visible)
    {
        // Pictures above this many device pixels are not made, nor pages beyond a few
        // screenfuls (then they are let go and the branches in view drawn onto a new one).
        constexpr double kLargestPicture = 256 * 256;
        constexpr qint64 kPicturePixels = 4'000'000;
        const QTransform world = painter.transform();
        const bool projective = world.type() == QTransform::TxProject;
        const QPointF move = projective ? QPointF() : QPointF(world.dx(), world.dy());
        const QPointF whole(std::floor(move.x()), std::floor(move.y()));
        const QPointF phase = move - whole;
        // A picture lands on whole device pixels only under a whole pixel ratio.
        const double ratio = painter.device()->devicePixelRatio();
        const bool pictures = keepPictures && (!zooming || drawsAtScale > 0) && !projective
            && std::abs(whole.x()) < 1e6 && std::abs(whole.y()) < 1e6 && ratio >= 1 && ratio <= 4
            && ratio == std::round(ratio);
        ++drawsAtScale;
        if (pictures && (phase != picturePhase || ratio != pictureRatio || picturePixels > kPicturePixels)) {
            dropPictures();
            picturePhase = phase;
            pictureRatio = ratio;
        }
        std::vector<Branch *> inView;
        std::vector<Branch *> wanted;
        for (Branch &branch : branches) {
            if (visible && !visible->intersects(branch.extent)) continue;
            if (!branch.flattened) flatten(branch);
            inView.push_back(&branch);
            if (pictures && branch.page < 0 && branch.reach.width() * branch.reach.height() * ratio * ratio <= kLargestPicture)
                wanted.push_back(&branch);
        }
        if (!wanted.empty()) makePictures(std::move(wanted), ratio);
        const QRectF device = QRectF(0, 0, painter.device()->width(), painter.device()->height())
                                  .adjusted(-width - 2, -width - 2, width + 2, width + 2);
        // Pictures first, in drawing order, then the rest line by line, a colour at a time.
        std::vector<BranchLines> direct(colours.size());
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.resetTransform();
        for (Branch *branch : inView) {
            if (branch->page >= 0) {
                painter.drawImage(whole + QPointF(branch->pictureAt), branch->picture);
            } else {
                direct[static_cast<std::size_t>(branch->colour)].add(branch->lines, move, device);
            }
        }
        for (std::size_t i = 0; i < direct.size(); ++i) direct[i].draw(painter, colours[i], width);
        painter.restore();
    }
};

namespace {

// Gathers the branches below `node` into `geometry`; with `within`, only those that reach
// into it (a drawing painted once needs no others).
void collectBranchesBelow(BranchGeometry &geometry, QHash<QRgb, int> &colourSlots, const NodePtr &node,
                          const LayoutResult &layouts, const MindMapTheme &theme, int branchIndex,
                          const QHash<QString, double> &opacities, int depth, double height,
                          const std::optional<QRectF> &within)
{
    const NodeLayout *layout = node ? layouts.find(node->id) : nullptr;
    if (!layout) return;
    // A branch stays within its two nodes' boxes widened by the gap and the underline.
    const double reach = theme.variables().nodeGapX + 8;
    for (std::size_t i = 0; i < node->children.size(); ++i) {
        const NodePtr &child = node->children[i];
        const NodeLayout *childLayout = layouts.find(child->id);
        if (!childLayout) continue;
        const int index = branchIndex + static_cast<int>(i);
        const QRectF extent =
            layout->bounds().united(childLayout->bounds()).adjusted(-reach, -reach, reach, reach);
        // Colours are numbered over the whole tree, so that the order they are stacked in
        // is the same whatever part of the map a paint takes in (a band of an export, a
        // strip a pan uncovers): where two such paints meet, no seam shows.
        const QColor colour = branchStrokeColour(theme, index, child->branchColor, opacities.value(child->id, 1.0));
        const auto slot = colourSlots.constFind(colour.rgba());
        int colourIndex = 0;
        if (slot != colourSlots.constEnd()) {
            colourIndex = *slot;
        } else {
            colourIndex = static_cast<int>(geometry.colours.size());
            colourSlots.insert(colour.rgba(), colourIndex);
            geometry.colours.push_back(colour);
        }
        if (!within || within->intersects(extent)) {
            BranchGeometry::Branch branch;
            branch.extent = extent;
            branch.colour = colourIndex;
            branch.curve = BranchRenderer::branchPath(*layout, *childLayout, theme, height, depth == 1, depth == 0);
            geometry.branches.push_back(std::move(branch));
        }
        collectBranchesBelow(geometry, colourSlots, child, layouts, theme, index, opacities, depth + 1, height,
                             within);
    }
}

} // namespace

BranchGeometry::BranchGeometry(const NodePtr &node, const LayoutResult &nodeLayouts, const MindMapTheme &mapTheme,
                               int firstIndex, const QHash<QString, double> &nodeOpacities, int firstDepth,
                               const QTransform &world, const std::optional<QRectF> &within)
    : branchIndex(firstIndex), depth(firstDepth), strokeSpace(branchStrokeSpace(world)),
      width(2 * std::sqrt(std::abs(strokeSpace.determinant())))
{
    QHash<QRgb, int> colourSlots;
    // The container height is the same for every branch of one drawing: measured once.
    collectBranchesBelow(*this, colourSlots, node, nodeLayouts, mapTheme, firstIndex, nodeOpacities, firstDepth,
                         BranchRenderer::containerHeight(nodeLayouts), within);
}

BranchGeometryCache::BranchGeometryCache() = default;
BranchGeometryCache::~BranchGeometryCache() = default;

void BranchGeometryCache::clear()
{
    m_entries.clear();
}

double BranchRenderer::containerHeight(const LayoutResult &layouts)
{
    double top = std::numeric_limits<double>::infinity();
    double bottom = -std::numeric_limits<double>::infinity();
    for (const auto &[id, layout] : layouts.entries()) {
        top = std::min(top, layout.position.y());
        bottom = std::max(bottom, layout.position.y() + layout.size.height());
    }
    const double height = bottom - top;
    return std::isfinite(height) && height > 0 ? height : 1;
}

Argb BranchRenderer::branchColour(const MindMapTheme &theme, int branchIndex, std::optional<Argb> branchColor)
{
    if (branchColor) return *branchColor;
    const std::vector<Argb> &palette =
        theme.palette().empty() ? MindMapTheme::light().palette() : theme.palette();
    const int size = static_cast<int>(palette.size());
    return palette[static_cast<std::size_t>(((branchIndex % size) + size) % size)];
}

QPainterPath BranchRenderer::branchPath(const NodeLayout &parentLayout, const NodeLayout &childLayout,
                                        const MindMapTheme &theme, double height, bool parentIsMain,
                                        bool parentIsRoot)
{
    const ThemeVariables &v = theme.variables();
    const QRectF parent = parentLayout.bounds();
    const QRectF child = childLayout.bounds();
    const bool right = child.center().x() > parent.center().x();
    QPainterPath path;
    if (parentIsRoot) {
        const double y0 = parent.center().y();
        const double y1 = child.center().y();
        const double d = std::abs(y1 - y0);
        const double w = parent.width();
        const double h = height > 0 ? height : 1;
        const double offset = w / 10 + (1 - d / h) * 0.25 * (w / 2);
        const double startX = parent.left() + w / 2 + (right ? offset : -offset);
        const double endX = right ? child.left() : child.right();
        path.moveTo(startX, y0);
        path.quadTo(QPointF(startX, y1), QPointF(endX, y1));
        return path;
    }
    const double g = v.nodeGapX;
    const QRectF from = parentIsMain ? parent : branchVirtualBounds(parent, v);
    const QRectF to = branchVirtualBounds(child, v);
    const double y0 = parentIsMain ? from.center().y() : from.bottom();
    const double y1 = to.bottom();
    const double k = std::abs(y0 - y1) / 300 * g;
    if (right) {
        path.moveTo(from.right() - g, y0);
        path.cubicTo(QPointF(from.right(), y0), QPointF(from.right() - k, y1), QPointF(from.right() + g, y1));
        path.lineTo(to.right() - g, y1);
    } else {
        path.moveTo(from.left() + g, y0);
        path.cubicTo(QPointF(from.left(), y0), QPointF(from.left() + k, y1), QPointF(from.left() - g, y1));
        path.lineTo(to.left() + g, y1);
    }
    return path;
}

void BranchRenderer::drawBranch(QPainter &painter, const NodeLayout &parentLayout, const NodeLayout &childLayout,
                                const MindMapTheme &theme, int branchIndex, std::optional<Argb> branchColor,
                                double height, double opacity, bool parentIsMain, bool parentIsRoot)
{
    BranchGeometry geometry(nullptr, LayoutResult(), theme, branchIndex, {}, 0, painter.transform(), std::nullopt);
    geometry.colours.push_back(branchStrokeColour(theme, branchIndex, branchColor, opacity));
    BranchGeometry::Branch branch;
    branch.curve = branchPath(parentLayout, childLayout, theme, height, parentIsMain, parentIsRoot);
    geometry.branches.push_back(std::move(branch));
    geometry.draw(painter, std::nullopt);
}

void BranchRenderer::drawNodeBranches(QPainter &painter, const NodePtr &node, const LayoutResult &layouts,
                                      const MindMapTheme &theme, int branchIndex,
                                      const QHash<QString, double> &nodeOpacities, int depth,
                                      std::optional<QRectF> visible)
{
    BranchGeometry geometry(node, layouts, theme, branchIndex, nodeOpacities, depth, painter.transform(), visible);
    geometry.draw(painter, visible);
}

void BranchRenderer::drawNodeBranches(QPainter &painter, const NodePtr &node,
                                      const std::shared_ptr<const LayoutResult> &layouts, const MindMapTheme &theme,
                                      const std::shared_ptr<const QHash<QString, double>> &nodeOpacities,
                                      std::optional<QRectF> visible, BranchGeometryCache *cache)
{
    static const LayoutResult noLayouts;
    static const QHash<QString, double> noOpacities;
    const LayoutResult &laidOut = layouts ? *layouts : noLayouts;
    const QHash<QString, double> &opacities = nodeOpacities ? *nodeOpacities : noOpacities;
    if (!cache) {
        drawNodeBranches(painter, node, laidOut, theme, 0, opacities, 0, visible);
        return;
    }
    const QTransform world = painter.transform();
    auto &entries = cache->m_entries;
    // A zoom keeps the curves and flattens them again at the new scale.
    auto found = std::find_if(entries.begin(), entries.end(), [&](const std::unique_ptr<BranchGeometry> &entry) {
        return entry->madeFrom(node, layouts, theme, 0, nodeOpacities, 0);
    });
    if (found == entries.end()) {
        auto made = std::make_unique<BranchGeometry>(node, laidOut, theme, 0, opacities, 0, world, std::nullopt);
        made->root = BranchInputIdentity<NodeData>(node);
        made->layouts = BranchInputIdentity<LayoutResult>(layouts);
        made->opacities = BranchInputIdentity<QHash<QString, double>>(nodeOpacities);
        made->theme = theme;
        made->keepPictures = true;
        // A drawing that replaces one shown for a single frame (keys typed in a row, a drag)
        // is drawn line by line until it has lasted a frame, like a zoom under way.
        made->zooming = !entries.empty() && entries.front()->drawsAtScale <= 1;
        ++cache->m_builds;
        entries.insert(entries.begin(), std::move(made));
        if (entries.size() > BranchGeometryCache::kKept) entries.pop_back();
    } else if (found != entries.begin()) {
        std::rotate(entries.begin(), found, found + 1);
    }
    // Only the geometry in use keeps pictures.
    for (std::size_t i = 1; i < entries.size(); ++i) entries[i]->dropPictures();
    entries.front()->rescale(world);
    entries.front()->draw(painter, visible);
}

} // namespace mind_map
