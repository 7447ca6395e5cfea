#pragma once

// The scrolling list of the binding dialog: the bindable chapters or outlines of a book,
// grouped and collapsible, or as a flat list of matches while a search text is typed.
// It marks the selected target, reports clicks on targets, and after a change of kind,
// catalogue or selection scrolls the selected row to 76 below the top of the view.
//
// The dialog gives the inputs anew at every change (setInputs); the expanded groups and
// whether the first scroll was done survive every change.

#include "utils/mind_map/mind_map_binding_catalog.h"

#include <QAbstractListModel>
#include <QListView>
#include <QSet>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;

// One visible row: a group or a target, never both.
struct BookMindMapBindingListRow {
    const MindMapBindingGroup *group = nullptr;
    const MindMapBindingTarget *target = nullptr;
};

class BookMindMapBindingTargetModel : public QAbstractListModel {
public:
    enum Role {
        IsGroupRole = Qt::UserRole + 1,
        TitleRole,    // group label / target title
        SubtitleRole, // target subtitle
        CountRole,    // targets in a group
        ExpandedRole,
        SelectedRole,
        IdRole, // group id / target id
    };

    static constexpr int kGroupRowHeight = 38;
    static constexpr int kTargetRowHeight = 52;

    explicit BookMindMapBindingTargetModel(QObject *parent = nullptr);

    // Replaces every row (one model reset).
    void setRows(std::vector<BookMindMapBindingListRow> rows, MindMapBindingTargetKind kind,
                 const QSet<QString> &expanded, std::optional<QString> selectedId);
    const std::vector<BookMindMapBindingListRow> &rows() const { return m_rows; }
    const BookMindMapBindingListRow *rowAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    std::vector<BookMindMapBindingListRow> m_rows;
    MindMapBindingTargetKind m_kind = MindMapBindingTargetKind::chapter;
    QSet<QString> m_expanded;
    std::optional<QString> m_selectedId;
};

class BookMindMapBindingTargetDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class BookMindMapBindingTargetList : public QWidget {
public:
    struct Inputs {
        std::shared_ptr<const MindMapBindingCatalog> catalog;
        MindMapBindingTargetKind kind = MindMapBindingTargetKind::chapter;
        // As typed; the list trims it.
        QString searchText;
        std::optional<QString> selectedTargetId;
        std::function<void(const MindMapBindingTarget &)> onSelected;
    };

    static constexpr int kScrollInset = 76;
    static constexpr int kVerticalInset = 4;

    explicit BookMindMapBindingTargetList(Inputs inputs, QWidget *parent = nullptr);

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }

    QListView *view() const { return m_view; }
    BookMindMapBindingTargetModel *model() const { return m_model; }
    // The empty-list text while shown, else empty.
    QString emptyText() const;
    // The expanded group ids, in the order they were expanded.
    QStringList expandedGroupIds() const { return m_expandedOrder; }
    bool initialScrollDone() const { return m_initialScrollDone; }
    // The current scroll offset of the list.
    int scrollOffset() const;

    // A click on a row: toggles a group, reports a target.
    void activateRow(int row);

    // The visible rows of these inputs (group rows only without a search text).
    static std::vector<BookMindMapBindingListRow> visibleRows(const MindMapBindingCatalog &catalog,
                                                              MindMapBindingTargetKind kind,
                                                              const QString &searchText,
                                                              const QSet<QString> &expanded);

private:
    void rebuild();
    void ensureUsefulGroupExpanded(MindMapBindingTargetKind kind);
    void scheduleInitialScroll();
    void expand(const QString &groupId);

    Inputs m_inputs;
    QListView *m_view;
    QLabel *m_empty;
    BookMindMapBindingTargetModel *m_model;
    QStringList m_expandedOrder;
    QSet<QString> m_expanded;
    bool m_initialScrollDone = false;
};
