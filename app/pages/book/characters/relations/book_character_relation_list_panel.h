#pragma once

// The two panels of the relation dialog's management pane: the list of relations in the
// current scope (where relations are created, opened for editing and deleted) and the
// searchable character selector (to focus a character in the graph or to fill a side
// of the relation form). Both are views over the records the dialog passes in; neither
// reads the database. Their rows are painted, so a cast of thousands costs nothing to
// show.

#include "entity/character/book_character_entity.h"
#include "entity/character/book_character_relation_entity.h"
#include "widget/text_block.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QWidget>

#include <functional>

class CenteredSingleLineTextField;
class QLabel;

// A small text link (with an optional icon in front): its colour while enabled, another
// under the pointer, the placeholder colour while disabled.
class CharacterLinkButton : public QAbstractButton {
public:
    struct Params {
        QString text;
        int pixelSize = 11;
        QFont::Weight weight = QFont::Normal;
        QColor (*color)() = nullptr; // default: the accent colour
        QColor (*hoverColor)() = nullptr; // default: the title colour
        QString icon{};
        int iconSize = 15;
        std::function<void()> onTap{};
    };
    explicit CharacterLinkButton(Params params, QWidget *parent = nullptr);
    QColor currentColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void changeEvent(QEvent *) override;

private:
    Params m_params;
    bool m_hovering = false;
};

// A scrolling list of painted rows of varying height, separated by 1-pixel lines.
class CharacterPaintedRowList : public QAbstractScrollArea {
public:
    struct Delegate {
        std::function<int(int row, int width)> height;
        std::function<void(QPainter &p, const QRect &rect, int row, bool hovered)> paint;
        std::function<bool(int row)> enabled{}; // none: every row
        std::function<void(int row)> onTap{};
        std::function<void(int row, QPoint windowPos)> onSecondaryTap{};
    };

    explicit CharacterPaintedRowList(Delegate delegate, QWidget *parent = nullptr);
    // The kit's thin scroll thumb, for this list and the character dialogs' scrolling bodies.
    static void thinScrollBar(QAbstractScrollArea *area);

    void setRowCount(int count);
    int rowCount() const { return m_count; }
    // The row under a point of the viewport, or -1; a row's place in the viewport.
    int rowAt(QPoint point) const;
    QRect rowRect(int row) const;
    int hoveredRow() const { return m_hovered; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void relayout();
    // Rows changed (or the width): start measuring again from the top.
    void ensureLaidOut() const;
    // Measures rows in order until one reaches past contentY; places every row.
    void measureUntil(int contentY);
    void measureThrough(int contentY);
    void measureNext();
    void measureMore();
    void placeRows();
    bool rowEnabled(int row) const;
    void setHovered(int row);

    Delegate m_delegate;
    int m_count = 0;
    QList<int> m_tops; // m_count + 1 entries
    QList<int> m_heights; // the first m_measured are measured
    int m_measured = 0;
    qint64 m_measuredHeight = 0; // their sum, for the estimate of the others
    bool m_measuring = false; // more measuring is queued
    bool m_stale = false; // rows changed: measuring starts again when the list shows
    int m_hovered = -1;
};

class BookCharacterRelationListPanel : public QWidget {
public:
    struct Params {
        QList<BookCharacterEntity> characters;
        QList<BookCharacterRelationEntity> relations;
        QString focusCharacterId;
        std::function<void()> onCreate{};
        std::function<void()> onShowAll{};
        std::function<void(const BookCharacterRelationEntity &)> onEdit{};
        std::function<void(const BookCharacterRelationEntity &)> onDelete{};
    };

    explicit BookCharacterRelationListPanel(QWidget *parent = nullptr);
    void setParams(Params params);
    const Params &params() const { return m_params; }

    // A character's name for the list, or "已删除角色".
    QString nameOf(const QString &characterId) const;
    // The texts of one item: title ("A ⇄ B" as "A|B"), the two direction lines, the description.
    QStringList itemTexts(int row) const;
    QString headerText() const;
    QString emptyText() const; // "" while relations are listed
    QWidget *createLink() const { return m_create; }
    QWidget *focusStrip() const { return m_strip; }
    CharacterPaintedRowList *list() const { return m_list; }

private:
    void refresh();
    int itemHeight(int row, int width) const;
    void paintItem(QPainter &p, const QRect &rect, int row, bool hovered) const;
    void openMenu(int row, QPoint windowPos);
    // Whether two relation lists show the same texts row by row (names aside).
    static bool sameRowTexts(const QList<BookCharacterRelationEntity> &a, const QList<BookCharacterRelationEntity> &b);

    Params m_params;
    QHash<QString, QString> m_names;
    // Row heights measured at m_heightsWidth (-1: not yet), with what measuring reads.
    mutable QList<int> m_heights;
    mutable int m_heightsWidth = -1;
    mutable TextBlock::Options m_directionOptions;
    mutable TextBlock::Options m_descriptionOptions;
    mutable int m_nameHeight = 0;
    mutable double m_directionSpacing = 0;
    mutable double m_descriptionSpacing = 0;
    // The painted rows' lines and shortened names at m_blocksWidth, by row.
    struct KeptItem {
        QList<TextBlock> blocks;
        QString a, b;
        int aWidth = 0, bWidth = 0, lineHeight = 0;
    };
    mutable QHash<int, KeptItem> m_blocks;
    mutable int m_blocksWidth = -1;
    QLabel *m_header = nullptr;
    QWidget *m_create = nullptr;
    QWidget *m_strip = nullptr;
    QLabel *m_stripText = nullptr;
    QLabel *m_empty = nullptr;
    CharacterPaintedRowList *m_list = nullptr;
};

class BookCharacterSelectorPanel : public QWidget {
public:
    struct Params {
        QList<BookCharacterEntity> characters;
        QString selectedId;
        QString otherSelectedId;
        std::function<void(const BookCharacterEntity &)> onSelect{};
    };

    explicit BookCharacterSelectorPanel(Params params, QWidget *parent = nullptr);

    // The characters matching a search text, in the given order.
    static QList<BookCharacterEntity> search(const QList<BookCharacterEntity> &characters, const QString &text);
    // The dot colour of a highlight colour text (the accent colour when it does not read).
    static QColor dotColor(const QString &highlightColor);
    // "别名：" line content: the first three enabled names other than the name.
    static QString aliasLine(const BookCharacterEntity &character);

    void setSearchText(const QString &text);
    QString searchText() const;
    const QList<BookCharacterEntity> &shown() const { return m_shown; }
    bool isBlocked(int row) const;
    bool isChosen(int row) const;
    QString emptyText() const; // "" while characters are listed
    CenteredSingleLineTextField *searchField() const { return m_field; }
    QWidget *clearButton() const { return m_clear; }
    CharacterPaintedRowList *list() const { return m_list; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void filter();
    void paintItem(QPainter &p, const QRect &rect, int row, bool hovered) const;

    Params m_params;
    QList<BookCharacterEntity> m_shown;
    CenteredSingleLineTextField *m_field = nullptr;
    QWidget *m_clear = nullptr;
    QWidget *m_clearGap = nullptr;
    QLabel *m_empty = nullptr;
    CharacterPaintedRowList *m_list = nullptr;
};
