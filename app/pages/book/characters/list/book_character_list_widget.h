#pragma once

// The catalogue's "角色" tab: a search box over the open book's characters, the list in
// group sections (or flat while searching), each row with the character's colour, name,
// tags, summary and appearance statistics; a click opens the character card, a right
// click its menu. While it exists it answers the catalogue's + and ⋯ buttons.

#include "pages/book/characters/list/book_character_list_logic.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>

class BookMenuPanelHooks;
class BookMenuLogic;
class QLabel;
class QLineEdit;
class QListView;
class QStackedLayout;

class BookCharacterListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<BookCharacterListLogic::Row> rows, QList<BookCharacterEntity> characters);
    const QList<BookCharacterListLogic::Row> &rows() const { return m_rows; }
    const BookCharacterEntity *characterAt(int row) const;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<BookCharacterListLogic::Row> m_rows;
    QList<BookCharacterEntity> m_characters;
};

class BookCharacterRowDelegate : public QStyledItemDelegate {
public:
    static constexpr int kHeaderHeight = 32;
    using QStyledItemDelegate::QStyledItemDelegate;

    struct Layout {
        QRect dot, name, tags, summary, appearance, outlineLink;
        QList<QRect> chips;
        QStringList chipTexts;
    };
    static Layout layoutFor(const BookCharacterEntity &c, const QRect &rect);
    static int rowHeight(const BookCharacterEntity &c);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // Rows whose layout and shortened texts are kept (tests).
    int keptRows() const { return int(m_kept.size()); }

private:
    // A row's layout at the origin and its texts as shortened to fit, kept while the record's
    // shown fields, the width and the fonts stay: the list repaints its rows under every
    // frame of a dialog's fade and each pointer move.
    struct KeptRow {
        QString name, summary, tagsJson, outlineChapterId, fontFamily;
        qint64 mentionCount = 0, chapterCount = 0, scanStatus = 0;
        int width = -1;
        Layout layout;
        QString shownName, shownSummary, shownAppearance;
        QStringList shownChips;
        bool matches(const BookCharacterEntity &c, int width, const QString &fontFamily) const;
    };
    const KeptRow &keptRow(const BookCharacterEntity &c, int width) const;

    mutable QHash<QString, KeptRow> m_kept; // by character id
};

class BookCharacterListWidget : public QWidget {
public:
    BookCharacterListWidget(std::shared_ptr<BookMenuLogic> menu, QString bookId, bool reversed, QWidget *parent = nullptr,
                            BookCharacterListLogic::Reader reader = BookCharacterListLogic::Reader());
    ~BookCharacterListWidget() override;

    void setParams(const QString &bookId, bool reversed);

    const std::shared_ptr<BookCharacterListLogic> &logic() const { return m_logic; }
    QLineEdit *searchField() const { return m_search; }
    QListView *listView() const { return m_list; }
    BookCharacterListModel *model() const { return m_model; }
    QLabel *emptyLabel() const { return m_emptyText; }
    bool isSpinnerShown() const;
    bool isEmptyShown() const;

    void openCreate();
    void openEdit(const BookCharacterEntity &c);
    void openDetails(const BookCharacterEntity &c);
    void openOutline(const QString &outlineId);
    void showAppearances(const BookCharacterEntity &c);
    void confirmDelete(const BookCharacterEntity &c);
    void showItemMenu(const BookCharacterEntity &c, QPoint windowPos);
    void showMore(QWidget *anchor);
    // The more menu's items as shown (tests).
    QStringList moreTitles() const;
    void showHighlightSetting();
    void showStatisticsMenu();
    void confirmRebuild();
    // A click at a point of the list's viewport.
    void clickAt(QPoint viewportPos, Qt::MouseButton button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void openCard(std::optional<BookCharacterEntity> c, bool startEditing);

    std::shared_ptr<BookMenuLogic> m_menu;
    std::shared_ptr<BookCharacterListLogic> m_logic;
    std::unique_ptr<BookMenuPanelHooks> m_menuHooks;
    QLineEdit *m_search = nullptr;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_spinner = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptyText = nullptr;
    QListView *m_list = nullptr;
    BookCharacterListModel *m_model = nullptr;
};
