#pragma once

// The fixed choices a book mind map is made from: six templates (the first node tree),
// four styles (a theme with a light and a dark variant) and three layouts (the direction
// branches grow). Also the stored document's own form: {"schemaVersion":1, "template",
// "style", "data": {"nodeData", "direction"}}; the theme, arrows and summaries are never
// stored, the theme is rebuilt from "style" on every read.

#include "mind_map_engine/models/mind_map_data.h"

#include <QList>
#include <QString>

#include <functional>

struct MindMapPresetOption {
    QString id;
    QString label;
    QString description;

    bool operator==(const MindMapPresetOption &) const = default;
};

class MindMapPresets {
public:
    static constexpr const char *kDefaultTemplate = "blank";
    static constexpr const char *kDefaultStyle = "minimal";
    static constexpr const char *kDefaultLayout = "side";
    static constexpr const char *kDefaultRootTitle = "中心主题";

    // In display order.
    static const QList<MindMapPresetOption> &templates();
    static const QList<MindMapPresetOption> &styles();
    static const QList<MindMapPresetOption> &layouts();
    // The option with that id; "minimal" / "side" for an id not listed.
    static const MindMapPresetOption &style(const QString &id);
    static const MindMapPresetOption &layout(const QString &id);

    // The style's theme for the application's current appearance ("minimal" for an id
    // that is no style).
    static mind_map::MindMapTheme resolveTheme(const QString &style);
    // The style's theme for the given appearance.
    static mind_map::MindMapTheme themeFor(const QString &style, bool dark);
    // The application's dark mode, read afresh; light when the setting cannot be read.
    static bool safeDarkMode();
    // A theme of that name and palette from four colours and the fixed gaps and radii.
    static mind_map::MindMapTheme theme(mind_map::Argb background, const QString &name,
                                        std::vector<mind_map::Argb> palette, mind_map::Argb root,
                                        mind_map::Argb accent, mind_map::Argb text);

    // A fresh node tree (new ids, expanded) of the template under a root titled
    // `rootTitle`; the root alone for "blank" or an id not listed.
    static mind_map::NodePtr templateRoot(const QString &templateId, const QString &rootTitle);

    // The stored document of `data` (theme, arrows and summaries dropped).
    static QString encodeDocument(const mind_map::MindMapData &data, const QString &style, const QString &templateId);
    // The stored document of a new map: the template tree under the trimmed title (or
    // "中心主题"), direction left / right / otherwise side.
    static QString createDocument(const QString &layout, const QString &style, const QString &templateId,
                                  const QString &title);
    // The engine document of a decoded stored document: no arrows, no summaries, the
    // theme of its "style". Never throws: unreadable data gives a lone root "中心主题".
    static mind_map::MindMapData decodeData(const mind_map::Json &decoded);
    // The decoded top-level object of a stored document; an empty object when the text
    // is not a JSON object.
    static mind_map::Json decodeText(const QString &documentJson);

    // Depth first, pre-order: the first node with the id, or none.
    static mind_map::NodePtr findNode(const mind_map::NodePtr &root, const QString &id);
    // The tree rebuilt bottom-up: each node's children first, then `transform` of a copy
    // carrying the rebuilt children takes the node's place.
    static mind_map::NodePtr mapNodes(const mind_map::NodePtr &root,
                                      const std::function<mind_map::NodePtr(const mind_map::NodePtr &)> &transform);
    static int maxDepth(const mind_map::NodePtr &node);
    static int nodeCount(const mind_map::NodePtr &node);
};
