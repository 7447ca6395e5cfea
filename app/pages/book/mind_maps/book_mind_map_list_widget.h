#pragma once

// The catalogue's "脑图" tab: the live mind maps of the open book, 50-pixel rows that
// select a map, a menu per row (rename, duplicate, delete) and the order and trash
// entries. While it exists it answers the catalogue's add and more buttons.

#include "entity/mind_map/book_mind_map_entity.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class BookMenuPanelHooks;
class BookMenuLogic;
class BookMindMapListLogic;
class QLabel;
class QListView;
class QPushButton;
class QStackedLayout;

class BookMindMapListModel : public QAbstractListModel {
public:
    BookMindMapListModel(std::shared_ptr<BookMindMapListLogic> logic, QObject *parent);
    void setItems(QList<BookMindMapEntity> items);
    const QList<BookMindMapEntity> &items() const { return m_items; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // The row's second line (computed, and cached, only for rows asked about).
    QString summaryText(int row) const;
    bool isUnreadable(int row) const;

    std::function<std::optional<QString>()> selectedId;

private:
    std::shared_ptr<BookMindMapListLogic> m_logic;
    QList<BookMindMapEntity> m_items;
};

class BookMindMapRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
};

class BookMindMapListWidget : public QWidget {
public:
    BookMindMapListWidget(std::shared_ptr<BookMenuLogic> menu, QString bookId, bool reversed, QWidget *parent = nullptr);
    ~BookMindMapListWidget() override;

    // The catalogue's rebuild: another book reloads; another order keeps the selection in view.
    void setParams(const QString &bookId, bool reversed);

    const std::shared_ptr<BookMindMapListLogic> &logic() const { return m_logic; }
    QListView *listView() const { return m_list; }
    BookMindMapListModel *model() const { return m_model; }
    QWidget *currentState() const;
    QWidget *emptyState() const { return m_emptyState; }
    QWidget *failureState() const { return m_failureState; }

    // Where the list's scroll offset is kept while the book is open, so that a list made
    // again (another tab and back, a rebuild) opens where the author left it.
    static constexpr const char *kScrollStorageKey = "book-mind-map-list";
    static std::optional<int> storedScrollOffset(const QString &bookId);
    static void clearStoredScrollOffsets();

    void showCreate();
    void showMore(QWidget *anchor);
    void showItemMenu(const BookMindMapEntity &row, QPoint windowPos);
    void renameRow(const BookMindMapEntity &row);
    void confirmDelete(const BookMindMapEntity &row);
    // A click at a point of the list's viewport.
    void clickAt(QPoint viewportPos, Qt::MouseButton button);
    // Scrolls just enough for the row to be wholly visible.
    void reveal(const QString &mindMapId);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    std::shared_ptr<BookMenuLogic> m_menu;
    std::shared_ptr<BookMindMapListLogic> m_logic;
    std::unique_ptr<BookMenuPanelHooks> m_menuHooks;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_spinner = nullptr;
    QWidget *m_failureState = nullptr;
    QWidget *m_emptyState = nullptr;
    QListView *m_list = nullptr;
    BookMindMapListModel *m_model = nullptr;
    // The stored offset is applied once, when the first rows of a book are shown.
    bool m_restoreScroll = true;
    bool m_restoringScroll = false;
    // A stored offset beyond the list's range while the list is still being laid out:
    // applied once the range reaches it (or the author scrolls first).
    std::optional<int> m_pendingScroll;
};
