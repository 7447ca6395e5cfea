/*
 * Moves entries between two stacks and hands each one to the caller, who has to apply its
 * operation to the document.
 */
#include "mind_map_engine/history/history_manager.h"

namespace mind_map {

void HistoryManager::recordOperation(std::shared_ptr<Operation> operation, QStringList selectionBefore,
                                     QStringList selectionAfter)
{
    m_undo.push_back({std::move(operation), std::move(selectionBefore), std::move(selectionAfter)});
    // A new edit starts another course, so undone edits can no longer be redone.
    m_redo.clear();
    // With capacity 50, the 51st entry pushes out the oldest.
    if (static_cast<int>(m_undo.size()) > m_capacity) m_undo.erase(m_undo.begin());
}

std::optional<HistoryEntry> HistoryManager::undo()
{
    if (m_undo.empty()) return std::nullopt;
    HistoryEntry entry = std::move(m_undo.back());
    m_undo.pop_back();
    m_redo.push_back(entry);
    return entry;
}

std::optional<HistoryEntry> HistoryManager::redo()
{
    if (m_redo.empty()) return std::nullopt;
    HistoryEntry entry = std::move(m_redo.back());
    m_redo.pop_back();
    m_undo.push_back(entry);
    return entry;
}

} // namespace mind_map
