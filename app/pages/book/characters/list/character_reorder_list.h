#pragma once

// Rows of one height that the author reorders by dragging their handles: a press on a
// handle lifts the row, it follows the pointer, and the release drops it at the slot its
// middle is over. The owner hears the row's old and new index (nothing when it went back
// to its place) and rebuilds the rows in the new order.

#include <QWidget>

#include <functional>

class CharacterReorderList : public QWidget {
public:
    explicit CharacterReorderList(int rowHeight, QWidget *parent = nullptr);

    // The list takes the rows; each handle is a child of its row.
    void setRows(const QList<QWidget *> &rows, const QList<QWidget *> &handles);
    int rowCount() const { return int(m_rows.size()); }
    QWidget *row(int i) const { return m_rows.value(i); }
    bool isDragging() const { return m_dragging >= 0; }

    // The steps of a drag, in list coordinates (the mouse handlers use them too).
    void beginDrag(int index, int y);
    void moveDrag(int y);
    void endDrag();

    std::function<void(int from, int to)> onReorder;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void place();

    int m_rowHeight;
    QList<QWidget *> m_rows;
    QList<QWidget *> m_handles;
    int m_dragging = -1;
    int m_grabOffset = 0;
    int m_dragTop = 0;
};
