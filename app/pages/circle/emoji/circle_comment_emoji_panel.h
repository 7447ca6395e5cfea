#pragma once

// The emoji panel of the comment composer: the available packs (one label above the grid,
// or a row of pack chips), and a grid of the shown pack's emoji or stickers that fills
// the width, at most 220 high and scrolling inside that. A tap hands the emoji on.

#include "pages/circle/emoji/circle_comment_emoji.h"

#include <QList>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

class CircleCommentEmojiPanel : public QWidget {
    Q_OBJECT
public:
    struct Grid {
        int columns = 1;
        double side = 0;      // the picture's side
        double rowHeight = 0;
        int rows = 0;
        double height = 0;    // the grid box, at most 220
    };
    // The grid of `count` entries in `width`: columns of 96 (stickers) or 44 (inline)
    // within 1 … 8, the picture W / columns − 8 within 0 … 80 or 0 … 30, rows of 40 (or
    // the sticker, its label and spacing), rows × row height + 8 at most 220.
    static Grid gridFor(double width, bool stickers, int count, double textScale = 1.0);

    CircleCommentEmojiPanel(QList<CircleCommentEmojiPack> packs, std::function<void(const CircleCommentEmoji &)> onSelect,
                            QWidget *parent = nullptr);

    const CircleCommentEmojiPack *shownPack() const;
    void selectPack(const QString &packId);
    const Grid &grid() const { return m_grid; }
    // The grid's cells, in order.
    QList<QWidget *> cells() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void layoutGrid();

    QList<CircleCommentEmojiPack> m_packs;
    std::function<void(const CircleCommentEmoji &)> m_onSelect;
    QString m_selected;
    QVBoxLayout *m_column = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_gridBox = nullptr;
    QList<QWidget *> m_cells;
    Grid m_grid;
};
