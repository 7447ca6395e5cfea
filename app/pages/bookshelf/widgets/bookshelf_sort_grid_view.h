#pragma once

// The sort page's grid: the bookshelf's card grid whose cards are dragged to a new
// place. A drag starts on the press; the dragged card follows the pointer drawn 1.05
// times its size while the others make room; releasing drops it. Escape during a drag
// puts everything back.

#include "pages/bookshelf/widgets/bookshelf_grid_view.h"
#include "widget/reorder_drag.h"

class BookshelfSortGridView : public BookshelfGridView {
public:
    static constexpr double kDragScale = 1.05;
    // How near the top or bottom edge the pointer scrolls the grid while dragging.
    static constexpr int kAutoScrollMargin = 40;

    explicit BookshelfSortGridView(QWidget *parent = nullptr);

    std::function<void()> onDragStart;
    std::function<void()> onDragEnd;
    std::function<void(int from, int to)> onDrop;

    // The order to show; while a drag runs it is applied when the drag ends.
    void setOrder(QList<ShelfItem> items);
    void setDragEnabled(bool enabled);
    bool isDragEnabled() const { return m_enabled; }
    const ReorderDrag &drag() const { return m_drag; }

    // The pointer in viewport coordinates, as the mouse events give it.
    void pressAt(QPointF position);
    void moveTo(QPointF position);
    void releaseAt(QPointF position);
    void cancelDrag();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QPointF toContent(QPointF position) const;
    void showPreview();

    QList<ShelfItem> m_order;
    std::optional<QList<ShelfItem>> m_pending;
    ReorderDrag m_drag;
    bool m_enabled = true;
};
