#pragma once

// The catalogue's "伏笔" tab: a status filter over the live foreshadows of the open book,
// rows that open the edit dialog, jump buttons to the anchors, a menu per row and the
// way to the trash. While it exists it answers the catalogue's add and more buttons.

#include "entity/foreshadow/book_foreshadow_entity.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <memory>

class BookMenuPanelHooks;
class BookForeshadowListLogic;
class BookMenuLogic;
class QLabel;
class QListView;
class QStackedLayout;

class BookForeshadowListModel : public QAbstractListModel {
public:
    static constexpr int kForeshadowRole = Qt::UserRole + 1;
    using QAbstractListModel::QAbstractListModel;
    void setItems(QList<BookForeshadowEntity> items);
    const QList<BookForeshadowEntity> &items() const { return m_items; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<BookForeshadowEntity> m_items;
};

// Draws a row; also answers where its jump buttons lie.
class BookForeshadowRowDelegate : public QStyledItemDelegate {
public:
    static constexpr int kMinRowHeight = 68;
    using QStyledItemDelegate::QStyledItemDelegate;

    struct Layout {
        QRect bar, title, status, note, plantQuote, plantButton, payoffButton;
        bool showNote = false, showAnchorLine = false;
    };
    static Layout layoutFor(const BookForeshadowEntity &f, const QRect &rect);
    static int rowHeight(const BookForeshadowEntity &f);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
};

class BookForeshadowListWidget : public QWidget {
public:
    BookForeshadowListWidget(std::shared_ptr<BookMenuLogic> menu, QString bookId, bool reversed, QWidget *parent = nullptr);
    ~BookForeshadowListWidget() override;

    // The catalogue's rebuild: another book reloads; the order changes what is shown.
    void setParams(const QString &bookId, bool reversed);

    const std::shared_ptr<BookForeshadowListLogic> &logic() const { return m_logic; }
    QListView *listView() const { return m_list; }
    BookForeshadowListModel *model() const { return m_model; }
    QLabel *emptyLabel() const { return m_empty; }
    QWidget *filterTab(int filter) const;
    bool isSpinnerShown() const;

    void openCreate();
    void openEdit(const BookForeshadowEntity &foreshadow);
    void openAnchor(const BookForeshadowEntity &foreshadow, ForeshadowAnchorType type);
    void showItemMenu(const BookForeshadowEntity &foreshadow, QPoint windowPos);
    void showMore(QWidget *anchor);
    void confirmDelete(const BookForeshadowEntity &foreshadow);
    // A click at a point of the list's viewport (a row or one of its buttons).
    void clickAt(QPoint viewportPos, Qt::MouseButton button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    void refresh();

    std::shared_ptr<BookMenuLogic> m_menu;
    std::shared_ptr<BookForeshadowListLogic> m_logic;
    std::unique_ptr<BookMenuPanelHooks> m_menuHooks;
    QList<QWidget *> m_tabs;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_spinner = nullptr;
    QLabel *m_empty = nullptr;
    QListView *m_list = nullptr;
    BookForeshadowListModel *m_model = nullptr;
};
