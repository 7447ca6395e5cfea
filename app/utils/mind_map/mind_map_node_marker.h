#pragma once

// Node markers on the engine's node tree: a marked node carries one tag whose className
// is "vrek-node-marker:<id>" and takes the marker's colours and weight as its own style.
// The tag's display colours are not stored, so a loaded tree is decorated again (and
// again whenever the theme or the book's markers change). Every operation returns new
// nodes and leaves the given ones alone.

#include "utils/mind_map/mind_map_node_marker_config.h"

#include "mind_map_engine/models/mind_map_data.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <optional>

// Marker id (or the unmarked filter id) → number of nodes, in first-met order.
struct MindMapMarkerCounts {
    QStringList ids;
    QHash<QString, int> counts;

    int value(const QString &id) const { return counts.value(id); }
};

class MindMapNodeMarker {
public:
    static constexpr const char *kClassPrefix = "vrek-node-marker:";
    static constexpr const char *kUnmarkedFilterId = "filter:unmarked";

    static bool isCustomId(const QString &id);
    // The id after the prefix when `className` is a marker class name.
    static std::optional<QString> markerIdOfClass(const QString &className);
    // The marker id of the node's first marker tag; none without one.
    static std::optional<QString> markerId(const mind_map::NodeData &node);
    // A built-in marker first, then the configuration's; none when neither has the id.
    static std::optional<MindMapNodeMarkerDefinition> definition(const QString &id,
                                                                 const MindMapNodeMarkerConfig &config);

    // The node with that marker (its tag last, after the node's other tags, and its
    // colours for the canvas of `theme`), or without any marker when `definition` is none.
    // Font size, family, width and decoration of the node's style always stay.
    static mind_map::NodePtr apply(const mind_map::NodePtr &node,
                                   const std::optional<MindMapNodeMarkerDefinition> &definition,
                                   const mind_map::MindMapTheme &theme);
    // Every marker of the tree rebuilt for the configuration and theme; a marker the book
    // no longer knows is removed together with its style.
    static mind_map::NodePtr decorateTree(const mind_map::NodePtr &root, const MindMapNodeMarkerConfig &config,
                                          const mind_map::MindMapTheme &theme);

    static MindMapMarkerCounts counts(const mind_map::NodePtr &root);
    // The built-in ids, the custom ids in item order, then the unmarked filter id.
    static QStringList allFilterIds(const MindMapNodeMarkerConfig &config);
    // Node id → opacity for a marker filter: empty when every filter id is selected;
    // otherwise 1.0 for a matching node, 0.62 for one with a matching descendant, 0.28
    // for the rest.
    static QHash<QString, double> buildOpacityMap(const mind_map::NodePtr &root, const QSet<QString> &selectedIds,
                                                  const QSet<QString> &allIds);
    // The first palette colour no custom marker has; when all are taken, the palette
    // colour at (number of custom markers) modulo 10.
    static QColor nextCustomColor(const MindMapNodeMarkerConfig &config);
    static const QList<QColor> &customPalette();

    // Whether the theme's background is dark (relative luminance below 0.42).
    static bool isDarkCanvas(const mind_map::MindMapTheme &theme);
};
