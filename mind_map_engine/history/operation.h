#pragma once

// One undoable edit of a mind map's node tree: applied again (`execute`, on redo) and
// taken back (`undo`), each time on the document as it is at that moment, so that what
// was changed without history in between (a binding, a marker) is kept.

#include "mind_map_engine/models/mind_map_data.h"

namespace mind_map {

class Operation {
public:
    virtual ~Operation() = default;
    virtual MindMapData execute(const MindMapData &document) = 0;
    virtual MindMapData undo(const MindMapData &document) = 0;
};

} // namespace mind_map
