#pragma once

// Chooses which markers' nodes the canvas shows at full strength (the others are dimmed).
// Every click takes effect at once: the change callback gets a fresh copy of the
// selection after each one; there is no confirm button. The ids and node counts are
// those of the moment the dialog opened.
//
//   BookMindMapMarkerFilterDialog{.config = config, .root = controller.data().nodeData,
//                                 .selection = selected, .onChanged = [](QSet<QString> s) { … }}.show();

#include "mind_map_engine/models/mind_map_data.h"
#include "utils/mind_map/mind_map_node_marker.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace mind_map_dialogs {
class DialogRow;
}

class BookMindMapMarkerFilterDialog {
public:
    static constexpr const char *kTag = "book-mind-map-marker-filter";

    MindMapNodeMarkerConfig config;
    mind_map::NodePtr root;
    // Filter ids: marker ids and "filter:unmarked".
    QSet<QString> selection;
    std::function<void(QSet<QString>)> onChanged;

    DialogHandle show() const;
};

class BookMindMapMarkerFilterDialogContent : public DialogCard {
public:
    BookMindMapMarkerFilterDialogContent(BookMindMapMarkerFilterDialog request, int maxCardHeight,
                                         QWidget *parent = nullptr);

    const QStringList &allIds() const { return m_allIds; }
    const QSet<QString> &selected() const { return m_selected; }
    const MindMapMarkerCounts &counts() const { return m_counts; }

    // "全选", then one row per filter id in order ("未标记" last).
    QList<mind_map_dialogs::DialogRow *> rows() const { return m_rows; }
    void toggleAll();
    void toggle(const QString &filterId);

    QSize sizeHint() const override;

private:
    void notify();
    void refreshRows();

    BookMindMapMarkerFilterDialog m_request;
    int m_maxCardHeight;
    QStringList m_allIds;
    QSet<QString> m_selected;
    MindMapMarkerCounts m_counts;
    QList<mind_map_dialogs::DialogRow *> m_rows;
    QWidget *m_body = nullptr;
};
