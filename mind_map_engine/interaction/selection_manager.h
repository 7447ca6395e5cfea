#pragma once

// The selected nodes of a map, in the order they were selected. Each change is handed to
// the callback given at construction (the controller turns it into an event) and then
// told to this manager's own listeners.

#include "mind_map_engine/utils/change_notifier.h"

#include <QSet>
#include <QStringList>

#include <functional>

namespace mind_map {

class SelectionManager : public ChangeNotifier {
public:
    using OnSelect = std::function<void(const QStringList &)>;
    explicit SelectionManager(OnSelect onSelect = {}) : m_onSelect(std::move(onSelect)) {}

    QStringList selectedNodeIds() const { return m_ids; }
    void selectNode(const QString &id);
    void selectNodes(const QStringList &ids);
    void toggleSelection(const QString &id);
    void removeFromSelection(const QString &id);
    // Removes every one of the ids, with one notification when any was present.
    void removeAllFromSelection(const QSet<QString> &ids);
    void clearSelection();
    void dispose();

private:
    void emitSelection();

    QStringList m_ids;
    OnSelect m_onSelect;
};

} // namespace mind_map
