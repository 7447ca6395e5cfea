#pragma once

// A small painted control of the bookshelf: tracks the pointer, calls back on a
// left click, and draws itself through a function that knows whether it is hovered.

#include <QPainter>
#include <QWidget>

#include <functional>

class BookshelfClickable : public QWidget {
public:
    using Paint = std::function<void(QPainter &p, const QRect &rect, bool hovered)>;

    BookshelfClickable(Paint paint, std::function<void()> onTap, QWidget *parent = nullptr);

    bool isHovered() const { return m_hovered; }
    void setOnTap(std::function<void()> onTap);
    // A tap as the pointer would make it (keyboard activation and checks).
    void tap();

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Paint m_paint;
    std::function<void()> m_onTap;
    bool m_hovered = false;
};
