#pragma once

// What the editor page needs of the stored documents, the presets and the node markers,
// in one place: opening a stored text (refusing one the page must not write over), the
// stored form of the open document, the limits, themes and marker filters.

#include "mind_map_engine/models/mind_map_data.h"
#include "utils/mind_map/mind_map_node_marker_config.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <stdexcept>

// A stored text the page must not open (and so never writes over).
class MindMapUnreadableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MindMapOpenedDocument {
    mind_map::MindMapData data;
    QString templateId = QStringLiteral("blank");
    QString style = QStringLiteral("minimal");
};

class MindMapEditorDocument {
public:
    static constexpr int kMaxNodes = 1000;
    static constexpr int kMaxLevels = 32;
    static constexpr qsizetype kMaxBytes = 2'097'152;
    // Past this depth a document is not opened at all.
    static constexpr int kHardDepthBound = 256;

    // An empty (or blank) text opens as a lone root; any other text must be a JSON
    // object whose parts the engine reads, else MindMapUnreadableError.
    static MindMapOpenedDocument decode(const QString &documentJson);
    static QString encode(const mind_map::MindMapData &data, const QString &style, const QString &templateId);

    // Root included; a lone root is one level.
    static int nodeCount(const mind_map::NodePtr &root);
    static int maxDepth(const mind_map::NodePtr &root);
    static mind_map::NodePtr findNode(const mind_map::NodePtr &root, const QString &id);
    // Rebuilds the tree bottom-up; `map` gets each node with its already mapped children.
    static mind_map::NodePtr mapNodes(const mind_map::NodePtr &root,
                                      const std::function<mind_map::NodePtr(const mind_map::NodePtr &)> &map);
    static QStringList bindingTargetIds(const mind_map::NodePtr &root);

    // The theme a style shows in, light or dark.
    static mind_map::MindMapTheme resolveTheme(const QString &style, bool dark);

    // Marker decoration and filtering: every filter id of a configuration, and the node
    // opacities for a filter. Nodes without markers count as "filter:unmarked".
    static QStringList allFilterIds(const MindMapNodeMarkerConfig &config);
    static mind_map::NodePtr decorateTree(const mind_map::NodePtr &root, const MindMapNodeMarkerConfig &config,
                                          const mind_map::MindMapTheme &theme);
    static QHash<QString, double> buildOpacityMap(const mind_map::NodePtr &root, const QSet<QString> &filter,
                                                  const QStringList &allFilterIds);
    static std::optional<QString> markerId(const mind_map::NodePtr &node);
};

struct MindMapStyleOption {
    QString id;
    QString label;
};

// Menu order.
const QList<MindMapStyleOption> &mindMapStyleOptions();
const QList<MindMapStyleOption> &mindMapLayoutOptions();
MindMapStyleOption mindMapStyle(const QString &id);
MindMapStyleOption mindMapLayout(const QString &id);
QString mindMapLayoutId(mind_map::LayoutDirection direction);
