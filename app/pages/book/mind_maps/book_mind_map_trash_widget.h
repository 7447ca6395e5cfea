/*
 * Declares the page widget and the flat model behind its list. The widget shares ownership of the
 * logic, whose rows it copies into the model on each refresh, so the model is for display and
 * changes go through the logic.
 */
#pragma once

// The catalogue's mind-map trash page: a header with the clean button and "完成", then
// the trashed maps with the time left before they are erased; a right click restores or
// erases one.

#include "entity/mind_map/book_mind_map_entity.h"

#include <QAbstractListModel>
#include <QWidget>

#include <functional>
#include <memory>

class BookMindMapTrashLogic;
class QLabel;
class QListView;
class QPushButton;
class QStackedLayout;

class BookMindMapTrashModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    // Shared with the row delegate, whose two text lines at fixed offsets end at 48; a smaller
    // value would cut into them.
    static constexpr int kRowHeight = 58;
    void setItems(QList<BookMindMapEntity> items);
    const QList<BookMindMapEntity> &items() const { return m_items; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<BookMindMapEntity> m_items;
};

class BookMindMapTrashWidget : public QWidget {
public:
    // Starts reading the trash at once; onBack runs on a click on the done button and may be
    // empty.
    BookMindMapTrashWidget(QString bookId, std::function<void()> onBack, QWidget *parent = nullptr);
    ~BookMindMapTrashWidget() override;

    const std::shared_ptr<BookMindMapTrashLogic> &logic() const { return m_logic; }
    BookMindMapTrashModel *model() const { return m_model; }
    QListView *listView() const { return m_list; }
    QPushButton *cleanButton() const { return m_clean; }
    QPushButton *doneButton() const { return m_done; }
    QLabel *emptyLabel() const { return m_empty; }
    bool showsList() const;

    // windowPos is in the coordinates of the top-level window, not of the list or its viewport.
    void showItemMenu(const BookMindMapEntity &row, QPoint windowPos);
    void confirmErase(const BookMindMapEntity &row);
    void confirmClean();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    void refresh();

    // Closed in the destructor, but it may live on until its running tasks end.
    std::shared_ptr<BookMindMapTrashLogic> m_logic;
    QPushButton *m_clean = nullptr;
    QPushButton *m_done = nullptr;
    // Shows one of three: the spinner, the empty label or the list.
    QStackedLayout *m_stack = nullptr;
    QWidget *m_spinner = nullptr;
    QLabel *m_empty = nullptr;
    QListView *m_list = nullptr;
    BookMindMapTrashModel *m_model = nullptr;
};
