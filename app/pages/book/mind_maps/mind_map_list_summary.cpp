/*
 * Walks the parsed JSON with a stack of pointers into it, and drops the partial count at the first
 * wrongly shaped part.
 */
#include "pages/book/mind_maps/mind_map_list_summary.h"

#include "core/json/json.h"

#include <vector>

MindMapListSummary MindMapListSummary::parse(const QString &documentJson)
{
    using Json = nlohmann::ordered_json;
    // With exceptions off, malformed text comes back as a discarded value, which the next check
    // turns into no count.
    const Json document = Json::parse(documentJson.toStdString(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) return {};
    const auto data = document.find("data");
    if (data == document.end() || !data->is_object()) return {};
    const auto root = data->find("nodeData");
    if (root == data->end() || !root->is_object()) return {};
    // An explicit stack: the list shows whatever another device stored, however deep.
    std::vector<const Json *> pending{&*root};
    int count = 0;
    while (!pending.empty()) {
        const Json *node = pending.back();
        pending.pop_back();
        ++count;
        const auto children = node->find("children");
        // A missing or null list marks a leaf, already counted: a root with two leaves gives 3.
        if (children == node->end() || children->is_null()) continue;
        if (!children->is_array()) return {};
        for (const Json &child : *children) {
            if (!child.is_object()) return {};
            pending.push_back(&child);
        }
    }
    return {count};
}
