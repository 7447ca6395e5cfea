/*
 * Changes the ordered id list and reports through emitSelection; apart from dispose, methods that
 * leave the list as it was stay silent.
 */
#include "mind_map_engine/interaction/selection_manager.h"

namespace mind_map {

void SelectionManager::emitSelection()
{
    if (m_onSelect) m_onSelect(m_ids);
    notifyListeners();
}

void SelectionManager::selectNode(const QString &id)
{
    if (m_ids.size() == 1 && m_ids.front() == id) return;
    m_ids = {id};
    emitSelection();
}

void SelectionManager::selectNodes(const QStringList &ids)
{
    if (m_ids == ids) return;
    m_ids = ids;
    emitSelection();
}

void SelectionManager::toggleSelection(const QString &id)
{
    // An id that was absent goes to the end, so the first selected node keeps its place.
    if (!m_ids.removeOne(id)) m_ids.append(id);
    emitSelection();
}

void SelectionManager::removeFromSelection(const QString &id)
{
    if (m_ids.removeAll(id) > 0) emitSelection();
}

void SelectionManager::removeAllFromSelection(const QSet<QString> &ids)
{
    // removeIf returns the number removed, which allows a single report for the whole batch.
    if (m_ids.removeIf([&](const QString &id) { return ids.contains(id); }) > 0) emitSelection();
}

void SelectionManager::clearSelection()
{
    if (m_ids.isEmpty()) return;
    m_ids.clear();
    emitSelection();
}

void SelectionManager::dispose()
{
    // Emptied without a report, unlike clearSelection.
    m_ids.clear();
    disposeNotifier();
}

} // namespace mind_map
