#pragma once

// What a row of the mind-map list says about its document: how many nodes it holds, or
// that it cannot be read as a mind map at all.

#include <QString>

#include <optional>

struct MindMapListSummary {
    // None: the stored document is not a readable mind map.
    std::optional<int> nodeCount;

    // Counts the nodes from data.nodeData through every "children" list, the root
    // included. A node whose "children" is present but not a list of objects makes the
    // whole document unreadable. Never throws.
    static MindMapListSummary parse(const QString &documentJson);

    bool operator==(const MindMapListSummary &) const = default;
};
