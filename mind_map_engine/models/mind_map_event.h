#pragma once

// What a mind map controller tells its canvas and host besides "something changed": ten
// kinds, most of them signals without a payload (listeners read the controller).

#include "mind_map_engine/models/mind_map_data.h"

#include <QStringList>

#include <optional>

namespace mind_map {

struct MindMapEvent {
    enum class Kind {
        beginEdit,        // nodeId
        finishEdit,       // nodeId
        selectNodes,      // selectedIds
        expandNode,
        moveNode,
        nodeOperation,
        hyperlinkClick,
        nodeBindingClick, // binding
        summaryCreated,
        arrowCreated,
    };
    Kind kind;
    QString nodeId;
    QStringList selectedIds;
    std::optional<NodeBindingData> binding;
};

} // namespace mind_map
