#pragma once

// The undo and redo stacks of one mind map, each entry with the node selection before
// and after its edit.

#include "mind_map_engine/history/operation.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace mind_map {

struct HistoryEntry {
    std::shared_ptr<Operation> operation;
    QStringList selectionBefore;
    QStringList selectionAfter;
};

class HistoryManager {
public:
    explicit HistoryManager(int capacity = 50) : m_capacity(capacity) {}

    void recordOperation(std::shared_ptr<Operation> operation, QStringList selectionBefore, QStringList selectionAfter);
    std::optional<HistoryEntry> undo();
    std::optional<HistoryEntry> redo();
    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }

private:
    int m_capacity;
    std::vector<HistoryEntry> m_undo; // newest last
    std::vector<HistoryEntry> m_redo;
};

} // namespace mind_map
