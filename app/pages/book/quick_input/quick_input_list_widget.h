#pragma once

// The rows of the phrase dialog, painted: the phrase on the left, a drag handle on the
// right, a separator under each row. Dragging a handle moves the row as it passes over
// others; its place is drawn empty while the row follows the pointer.

#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class BookQuickInputLogic;

class QuickInputListWidget : public QWidget {
public:
    static constexpr int kRowHeight = 44;
    static constexpr int kHandleWidth = 36;

    QuickInputListWidget(BookQuickInputLogic &logic, std::function<void(qint64 key, QPoint windowPos)> onMenu,
                         QWidget *parent = nullptr);

    void rowsChanged();
    QRect rowRect(int index) const;
    QRect handleRect(int index) const;
    std::optional<qint64> draggedKey() const { return m_dragKey; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int rowAt(QPointF point) const;

    BookQuickInputLogic &m_logic;
    std::function<void(qint64, QPoint)> m_onMenu;
    std::optional<qint64> m_dragKey;
    QPointF m_grab;
    QPointF m_pointer;
};
