#pragma once

// Turns a node tree into rectangles: a size for every visible node from its content, and
// a place in a horizontal tree growing from the root to the left, the right or both.

#include "mind_map_engine/layout/text_measurer.h"
#include "mind_map_engine/models/mind_map_data.h"

#include <QHash>
#include <QRectF>
#include <QSizeF>

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mind_map {

struct NodeLayout {
    QPointF position;
    QSizeF size;

    QRectF bounds() const { return {position, size}; }
    bool operator==(const NodeLayout &) const = default;
    std::size_t hash() const;
    QString toString() const;
};

// Node id → layout, in entry order (root first, then depth-first, left side before right).
class LayoutResult {
public:
    void insert(const QString &id, const NodeLayout &layout);
    const NodeLayout *find(const QString &id) const;
    bool contains(const QString &id) const { return m_index.contains(id); }
    std::size_t size() const { return m_entries.size(); }
    const std::vector<std::pair<QString, NodeLayout>> &entries() const { return m_entries; }

private:
    std::vector<std::pair<QString, NodeLayout>> m_entries;
    QHash<QString, std::size_t> m_index;
};

class LayoutEngine {
public:
    // `measurer` must outlive the engine; none uses the UI toolkit's text layout.
    explicit LayoutEngine(const TextMeasurer *measurer = nullptr);

    LayoutResult calculateLayout(const NodePtr &root, const MindMapTheme &theme, LayoutDirection direction,
                                 const QHash<QString, double> &maxNodeWidths = {});

    // The measured size of a node at a depth, with an optional width limit.
    QSizeF measureNodeSize(const NodePtr &node, const MindMapTheme &theme, int depth,
                           std::optional<double> maxWidthOverride = {});

    // Sizes are kept per immutable node, depth and width limit while the theme stays the
    // same; an edited node is a new object and so is measured afresh.
    void clearCache();

private:
    struct CacheKey {
        const NodeData *node;
        int depth;
        double limit;
        bool operator==(const CacheKey &) const = default;
    };
    struct CacheKeyHash {
        std::size_t operator()(const CacheKey &k) const;
    };
    struct CacheEntry {
        NodePtr keepAlive;
        QSizeF size;
    };

    QSizeF measureUncached(const NodeData &node, const ThemeVariables &variables, int depth,
                           std::optional<double> maxWidthOverride) const;
    double subtreeHeight(const NodePtr &node, int depth, const MindMapTheme &theme,
                         const QHash<QString, double> &limits, std::unordered_map<const NodeData *, double> &heights);
    void placeChildren(const NodePtr &parent, const QRectF &parentBox, const std::vector<NodePtr> &group, bool left,
                       int childDepth, const MindMapTheme &theme, const QHash<QString, double> &limits,
                       std::unordered_map<const NodeData *, double> &heights, LayoutResult &result);
    QSizeF sizeOf(const NodePtr &node, int depth, const MindMapTheme &theme, const QHash<QString, double> &limits);

    std::unique_ptr<TextMeasurer> m_ownMeasurer;
    const TextMeasurer *m_measurer;
    std::size_t m_cacheTheme = 0;
    std::unordered_map<CacheKey, CacheEntry, CacheKeyHash> m_cache;
};

} // namespace mind_map
